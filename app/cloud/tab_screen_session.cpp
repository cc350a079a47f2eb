/*
 * Drives the full screen page of one tab. start opens a socket through connectScreen, opened wraps
 * it in an RfbClient, and onClientChanged passes its frames to the pacer and reports changes of
 * state or size. Pointer, PC key and keypad input travels the other way as remote events. A
 * restart action leads back to connectScreen after a wait. The generation rejects sockets of older
 * attempts, and close is final: nothing connects after it.
 */
#include "cloud/tab_screen_session.h"

#include <QPointer>
#include <QPromise>

#include <algorithm>
#include <cmath>
#include <exception>

#include "account/account_exception.h"
#include "base/app_clock.h"
#include "base/app_log.h"
#include "base/async.h"
#include "base/coroutine.h"
#include "base/keep_awake.h"
#include "base/text_case.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/screen_socket.h"

namespace {

// X11 keysym values, the numbering that RFB key events use.
constexpr std::uint32_t kUp = 0xFF52, kDown = 0xFF54, kLeft = 0xFF51, kRight = 0xFF53;
constexpr std::uint32_t kReturn = 0xFF0D, kBackSpace = 0xFF08, kF1 = 0xFFBE, kF2 = 0xFFBF;

// The tab as confirmations and toasts name it.
QString tabLabel(const CloudTab& tab) {
  // A name of blanks counts as none: tab number 7 is then called "#7".
  const QString name = tab.name.trimmed();
  return name.isEmpty() ? QStringLiteral("#") + QString::number(tab.number) : name;
}

// Rethrowing is how the stored exception's type is found, so the pointer must not be null.
QString failureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const AccountException& e) {
    return titleCase(e.message());
  } catch (const std::exception& e) {
    return titleCase(QString::fromUtf8(e.what()));
  } catch (...) {
    return QStringLiteral("Mất Kết Nối");
  }
}

// Lets a call that throws at once follow the same path as one that fails later. Without finish the
// future would never settle.
template <typename T>
QFuture<T> failedWith(std::exception_ptr failure) {
  QPromise<T> promise;
  promise.start();
  promise.setException(failure);
  promise.finish();
  return promise.future();
}

}  // namespace

// Dividing by the scale undoes the zoom, and clamping keeps the point inside the picture. At scale
// 1.5 and width 240, view x 100 gives 66, x 400 gives 266 and is cut to 239, and a negative x
// gives 0. Clamping comes before the cast, so a far-off value cannot overflow int.
QPoint screenPointAt(double viewX, double viewY, double scale, int pictureWidth, int pictureHeight) {
  if (scale <= 0 || pictureWidth < 1 || pictureHeight < 1) return {0, 0};
  const auto side = [scale](double v, int size) {
    return int(std::clamp(std::floor(v / scale), 0.0, double(size - 1)));
  };
  return {side(viewX, pictureWidth), side(viewY, pictureHeight)};
}

// The tighter side decides, so the whole picture fits: an area of 480 by 600 and a picture of 240
// by 320 give 2 and 1.875, hence 1.875. The result 0 means no usable picture, and screenPointAt
// accepts it.
double screenFitScale(double areaWidth, double areaHeight, int pictureWidth, int pictureHeight) {
  if (pictureWidth < 1 || pictureHeight < 1) return 0;
  return std::max(0.0, std::min(areaWidth / pictureWidth, areaHeight / pictureHeight));
}

// The second value tells pcKey whether the keyboard's auto-repeat is passed on. Character keys
// have no rule here; pcKey handles them by their text.
std::optional<PcKeyRule> pcKeyRule(int qtKey, bool keypadModifier) {
  switch (qtKey) {
    case Qt::Key_Up: return PcKeyRule{kUp, true};
    case Qt::Key_Down: return PcKeyRule{kDown, true};
    case Qt::Key_Left: return PcKeyRule{kLeft, true};
    case Qt::Key_Right: return PcKeyRule{kRight, true};
    case Qt::Key_Return: return PcKeyRule{kReturn, !keypadModifier};
    case Qt::Key_Enter: return PcKeyRule{kReturn, false};  // the numpad's
    case Qt::Key_Backspace: return PcKeyRule{kBackSpace, false};
    case Qt::Key_F1: return PcKeyRule{kF1, true};
    case Qt::Key_F2: return PcKeyRule{kF2, true};
    default: return std::nullopt;
  }
}

std::optional<std::uint32_t> keypadKeysym(int code) {
  switch (code) {
    case -1: return kUp;
    case -2: return kDown;
    case -3: return kLeft;
    case -4: return kRight;
    case -5: return kReturn;
    case -6: return kF1;
    case -7: return kF2;
    case -8:
    case 127: return kBackSpace;
    default: break;
  }
  // Printable ASCII codes equal their keysyms, so "5" is sent as 53.
  if (code >= 32 && code <= 126) return std::uint32_t(code);
  return std::nullopt;
}

TabScreenSession::TabScreenSession(AccountController& account, CloudTab tab, QObject* parent)
    : TabScreenSession([&account](const QString& tabId) { return openTabScreen(account, tabId, false); },
                       [&account](const QString& tabId, CloudTabAction action) {
                         return runTabAction(account, tabId, action);
                       },
                       std::move(tab), parent) {}

TabScreenSession::TabScreenSession(Opener opener, ActionRunner runAction, CloudTab tab, QObject* parent)
    : QObject(parent),
      m_opener(std::move(opener)),
      m_runAction(std::move(runAction)),
      m_tab(std::move(tab)),
      m_pacer([this] { return double(m_pageClock.nsecsElapsed()) / 1e6; }) {
  // The pacer reads this clock in milliseconds, so it must run from construction on; start sets it
  // back to zero.
  m_pageClock.start();
  m_pacer.setKeysHeld([this] { return !m_held.isEmpty(); });
  // The overlay over a new connection goes with its first picture.
  connect(&m_pacer, &FramePacer::presented, this, [this](bool first) {
    if (first) Q_EMIT changed();
  });
}

TabScreenSession::~TabScreenSession() { close(); }

void TabScreenSession::start() {
  if (m_started || m_closed) return;
  m_started = true;
  // Paired with releaseGamePage in close, which is called just when m_started is set.
  noteGameScreenOpened();
  m_pageClock.restart();
  m_statsTimer = appClock().singleShot(kStatsMs, this, [this] { statsTick(); });
  connectScreen();
}

void TabScreenSession::statsTick() {
  const bool active = !m_closed && m_client && m_client->state() == RfbState::Connected && m_showStats;
  const std::optional<QString> before = m_stats.line();
  ScreenStatsSample sample;
  if (active) {
    // The client's counters belong to one connection, so the serial goes along to tell a new
    // connection from a continued one. The last value is in microseconds.
    sample = {m_client->bytesReceived(), m_clientSerial, m_client->decodeMicros(), m_client->frames(),
              m_pacer.presentedCount(), m_pageClock.nsecsElapsed() / 1000};
  }
  m_stats.update(active, sample);
  if (m_stats.line() != before) Q_EMIT changed();
  // Tested after the notification, since a listener may have closed the session, and a new timer
  // would undo the reset in close.
  if (!m_closed) m_statsTimer = appClock().singleShot(kStatsMs, this, [this] { statsTick(); });
}

void TabScreenSession::setShowStats(bool show) {
  if (show == m_showStats) return;
  m_showStats = show;
  if (show) return;
  const bool hadLine = m_stats.line().has_value();
  m_stats.clear();
  if (hadLine) Q_EMIT changed();
}

// The test for a picture since the last clear keeps one left from an earlier connection from
// passing as the new one's.
bool TabScreenSession::showsPicture() const {
  return !m_error && m_client && m_client->state() == RfbState::Connected && m_pacer.presentedSinceClear() &&
         !m_pacer.presentedPicture().isNull();
}

void TabScreenSession::connectScreen() {
  if (m_closed) return;
  // A reconnect by hand replaces the one still waiting after a restart action.
  m_restartWait.reset();
  dropClient();
  m_pacer.clearFrameQueue();
  m_error.reset();
  // With no last look, the new client's first notification reports a change even if state and size
  // match the old ones.
  m_lastLook.reset();
  Q_EMIT changed();
  const int g = ++m_generation;
  QFuture<std::shared_ptr<ScreenSocket>> opening;
  try {
    opening = m_opener(m_tab.id);
  } catch (...) {
    opening = failedWith<std::shared_ptr<ScreenSocket>>(std::current_exception());
  }
  QPointer<TabScreenSession> self(this);
  corofuture::whenSettled(opening, [self, g, opening]() mutable {
    // If attempt 5 starts while 4 is still opening, the socket of 4 arrives with an old number and
    // is closed here; a failure of 4 is ignored and does not become the page's error.
    if (!self || self->m_closed || g != self->m_generation) {
      // A connection nobody waits for any more.
      try {
        if (auto socket = corofuture::settledValue(opening)) socket->close();
      } catch (...) {
      }
      return;
    }
    self->opened(g, opening);
  });
}

void TabScreenSession::opened(int, QFuture<std::shared_ptr<ScreenSocket>> opening) {
  std::shared_ptr<ScreenSocket> socket;
  try {
    socket = corofuture::settledValue(opening);
  } catch (...) {
    m_error = failureText(std::current_exception());
    appLogError(QStringLiteral("RFB"), *m_error);
    Q_EMIT changed();
    return;
  }
  if (!socket) {
    m_error = QStringLiteral("Đã Ngắt Kết Nối Màn Hình");
    Q_EMIT changed();
    return;
  }
  auto* client = new RfbClient();
  client->attach(socket, RfbAttachOptions{.initialWidth = m_tab.screenWidth, .initialHeight = m_tab.screenHeight});
  connect(client, &RfbClient::changed, this, &TabScreenSession::onClientChanged);
  // The client did not exist when the application was hidden, so the remembered state is applied
  // before run.
  if (m_appHidden) client->setPaused(true);
  m_client = client;
  ++m_clientSerial;
  // A press made on the old connection must not send its release to this one.
  m_pendingPointer.reset();
  Q_EMIT changed();
  client->run();
}

void TabScreenSession::dropClient() {
  RfbClient* client = std::exchange(m_client, nullptr);
  if (!client) return;
  // Cut before close, so that closing on purpose does not reach onClientChanged and appear as an
  // error.
  disconnect(client, nullptr, this, nullptr);
  client->close();
  // It may be the sender of the notification that brought us here.
  client->deleteLater();
}

void TabScreenSession::onClientChanged() {
  if (!m_client || m_closed) return;
  if (m_client->state() == RfbState::Closed) {
    // The closed client stays in m_client until the next connectScreen or close; m_error is what
    // makes showsPicture false meanwhile.
    m_error = m_client->closeReason().value_or(QStringLiteral("Đã Ngắt Kết Nối Màn Hình"));
    if (m_error->isEmpty()) m_error = QStringLiteral("Đã Ngắt Kết Nối Màn Hình");
    appLogError(QStringLiteral("RFB"), *m_error);
    Q_EMIT changed();
    return;
  }
  m_pacer.takeFrame(*m_client);
  const Look look{m_client->state(), m_client->pictureWidth(), m_client->pictureHeight()};
  // Frames reach the pacer at each notification, but the page is told just when state or size
  // differs, which spares it a rebuild for each frame.
  if (m_lastLook != look) {
    m_lastLook = look;
    Q_EMIT changed();
  }
}

QString TabScreenSession::sizeText() const {
  if (m_client && m_client->pictureWidth() >= 1)
    return QString::number(m_client->pictureWidth()) + u'×' + QString::number(m_client->pictureHeight());
  if (m_tab.screenWidth > 0) return QString::number(m_tab.screenWidth) + u'×' + QString::number(m_tab.screenHeight);
  return {};
}

void TabScreenSession::pointerPress(QPoint at) {
  if (!m_client) return;
  m_pacer.noteInput();
  m_pendingPointer = at;
  m_client->sendPointer(at.x(), at.y(), true);
}

void TabScreenSession::pointerRelease() {
  // Taking the point out makes a second release do nothing, so close and setAppHidden can call
  // this without knowing whether a press is open. The release is sent where the press was.
  const std::optional<QPoint> at = std::exchange(m_pendingPointer, std::nullopt);
  if (at && m_client) m_client->sendPointer(at->x(), at->y(), false);
}

// Returns whether the key was consumed; false leaves it to the caller.
bool TabScreenSession::pcKey(int qtKey, bool keypadModifier, const QString& text, bool down, bool autoRepeat) {
  m_pacer.noteInput();
  const std::optional<PcKeyRule> rule = pcKeyRule(qtKey, keypadModifier);
  // A repeated Up sends another key down with no release between; a repeated Backspace or letter
  // is swallowed but still counts as consumed.
  if (autoRepeat) {
    if (rule && rule->repeats && down && m_client) m_client->sendKeyDown(rule->keysym);
    return true;
  }
  if (rule) {
    if (m_client) m_client->sendKey(rule->keysym, down);
    return true;
  }
  if (text.size() != 1 || text[0].unicode() < 32 || text[0].unicode() > 126) return false;
  // A character is sent as a full press and release when it goes down, so its later key-up sends
  // nothing.
  if (down && m_client) {
    m_client->sendKey(text[0].unicode(), true);
    m_client->sendKey(text[0].unicode(), false);
  }
  return true;
}

void TabScreenSession::keypadKey(int code, bool down) {
  const std::optional<std::uint32_t> keysym = keypadKeysym(code);
  if (!keysym || !m_client) return;
  m_pacer.noteInput();
  // Both a press and a release end the running repeat. After a release the key is gone from
  // m_held, which the pacer reads as no longer held.
  if (auto timer = m_held.take(*keysym)) timer->cancel();
  m_client->sendKey(*keysym, down);
  if (down) repeatKey(*keysym, kRepeatDelayMs);
}

// The first repeat waits kRepeatDelayMs and later ones kRepeatMs. Inserting replaces the fired
// timer under the same key, so the key counts as held between repeats. With no client the repeat
// goes on without sending.
void TabScreenSession::repeatKey(std::uint32_t keysym, int delayMs) {
  m_held.insert(keysym, appClock().singleShot(delayMs, this, [this, keysym] {
    if (m_client) m_client->sendKeyDown(keysym);
    repeatKey(keysym, kRepeatMs);
  }));
}

void TabScreenSession::setAppHidden(bool hidden) {
  m_appHidden = hidden;
  // Released before pausing, so the tab is not left with the pointer down while hidden.
  if (hidden) pointerRelease();
  if (m_client) m_client->setPaused(hidden);
}

void TabScreenSession::runAction(CloudTabAction action) {
  // One action at a time; m_busy is cleared on success and on failure alike.
  if (m_busy || m_closed) return;
  m_busy = true;
  Q_EMIT changed();
  QFuture<void> running;
  try {
    running = m_runAction(m_tab.id, action);
  } catch (...) {
    running = failedWith<void>(std::current_exception());
  }
  QPointer<TabScreenSession> self(this);
  corofuture::whenSettled(running, [self, running, action]() mutable {
    if (!self || self->m_closed) return;
    self->m_busy = false;
    const QString label = tabLabel(self->m_tab);
    try {
      corofuture::settledValue(running);
    } catch (...) {
      Q_EMIT self->toast(failureText(std::current_exception()), false);
      Q_EMIT self->changed();
      return;
    }
    Q_EMIT self->changed();
    // Stopping ends the page; any other action is treated as a restart and reconnects later.
    if (action == CloudTabAction::stop) {
      Q_EMIT self->toast(QStringLiteral("Đã Tắt Tab ") + label, true);
      Q_EMIT self->closeRequested();
      return;
    }
    Q_EMIT self->toast(QStringLiteral("Đang Khởi Động Lại Tab ") + label, true);
    self->m_restartWait = appClock().singleShot(kRestartWaitMs, self, [s = self.data()] {
      // connectScreen resets m_restartWait, so the timer is moved out first and lives until its
      // own callback has ended.
      auto fired = std::move(s->m_restartWait);
      s->connectScreen();
    });
  });
}

void TabScreenSession::close() {
  if (m_closed) return;
  // Set first, so that whatever the steps below trigger finds the session closed.
  m_closed = true;
  ++m_generation;
  // Has to come before dropClient, as the release needs the client.
  pointerRelease();
  m_pacer.close();
  m_statsTimer.reset();
  m_stats.clear();
  m_restartWait.reset();
  if (m_started) releaseGamePage();
  for (const auto& timer : std::as_const(m_held)) timer->cancel();
  m_held.clear();
  dropClient();
}
