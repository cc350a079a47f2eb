/*
 * Runs one game page: it starts, takes over, resizes, hides and stops the game's session and keeps
 * window and game screen in step. start connects the page to the window, library, settings and
 * running games; a usable onLayout then leads to openSession, which adopts a session already
 * running in this window or lets startPlaySession create one. With an automatic size the canvas
 * area drives the session; with a fixed size the game's screen drives the window, and a user's
 * resize can change an app-wide fixed size. Much of this runs in coroutines and timers, so code
 * after a wait checks that the page is still mounted.
 */
#include "play/play_controller.h"

#include <QTimer>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>

#include "library/app_settings.h"
#include "base/coroutine.h"
#include "library/jar_inspection.h"
#include "base/json_file_store.h"
#include "library/library_store.h"
#include "play/keypad_controller.h"
#include "play/play_geometry.h"
#include "play/play_windows.h"
#include "play/window_sizes.h"
#include "base/keep_awake.h"
#include "base/app_log.h"
#include "startup/app_services.h"
#include "base/async.h"
#include "core_client/native_game_core.h"
#include "startup/running_games.h"
#include "startup/window_channel.h"
#include "startup/window_geometry.h"

namespace {

// Set by start for a page that is not standalone. dispose clears it only while it still points to
// that page, since a replacing page may have registered first.
PlayController* g_mainGamePage = nullptr;

// Holds the game id that switchGame is on its way to; the start of the page with that id empties
// it.
std::optional<QString>& pendingRouteSlot() {
  static std::optional<QString> slot;
  return slot;
}

// The app-wide screen size of the settings as the window geometry reads it; one per settings
// object, living as long as it (the geometry's futures keep the pointer).
class SettingsScreenSize final : public QObject, public ScreenSizeSettings {
 public:
  explicit SettingsScreenSize(AppSettings* settings) : QObject(settings), m_settings(settings) {}
  std::optional<QSize> screenSize() const override {
    const std::optional<ScreenSize> s = m_settings->screenSize();
    if (!s) return std::nullopt;
    return QSize(s->width, s->height);
  }
  void setScreenSize(std::optional<QSize> size, bool persist) override {
    m_settings->setScreenSize(size ? std::optional<ScreenSize>(ScreenSize{size->width(), size->height()}) : std::nullopt,
                              persist);
  }

 private:
  AppSettings* m_settings;
};

ScreenSizeSettings* screenSizeSettingsOf(AppSettings* settings) {
  auto* existing = settings->findChild<SettingsScreenSize*>(QString(), Qt::FindDirectChildrenOnly);
  return existing ? existing : new SettingsScreenSize(settings);
}

std::optional<QSize> toSize(const std::optional<ScreenSize>& s) {
  if (!s) return std::nullopt;
  return QSize(s->width, s->height);
}

// Keeps the session alive until its dispose has finished.
void disposeLater(std::shared_ptr<CoreSession> session) {
  if (!session) return;
  QFuture<void> done = session->dispose();
  // The last reference is let go through a queued call on the application object, so the session
  // is not destroyed inside the callback of its own dispose future.
  corofuture::whenSettled(done, [keep = std::move(session)]() mutable {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [k = std::move(keep)] {}, Qt::QueuedConnection);
  });
}

// Finishes when the future does or after ms, whichever comes first.
QFuture<void> withinMs(QFuture<void> work, int ms) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  auto done = std::make_shared<bool>(false);
  // Both the work and the timer call this, and the shared flag makes the second call do nothing.
  // Work that runs past the limit is not cancelled, merely no longer waited for.
  auto finish = [promise, done] {
    if (*done) return;
    *done = true;
    promise->finish();
  };
  corofuture::whenSettled(work, finish);
  auto timer = std::shared_ptr<TimerHandle>(appClock().singleShot(ms, QCoreApplication::instance(), finish));
  // The capture owns the timer handle until the result settles; without it the handle would be
  // dropped when this function returns.
  corofuture::whenSettled(promise->future(), [timer] {});
  return promise->future();
}

QString failureText(const std::exception& e) {
  if (const auto* app = dynamic_cast<const AppError*>(&e)) return app->text();
  return errorText(e);
}

}  // namespace

// Needs at least one character: "a-1_b" passes, while "" and "a/b" do not.
bool isSafeGameId(const QString& gameId) {
  static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]+$"));
  return safe.match(gameId).hasMatch();
}

// "/lib" and "g1" give "/lib/rms/g1". For a refused id there is no folder, and startPlaySession
// turns that into an open error.
std::optional<QString> recordStoreFolder(const QString& libraryFolder, const QString& gameId) {
  if (!isSafeGameId(gameId)) return std::nullopt;
  return libraryFolder + QStringLiteral("/rms/") + gameId;
}

// The order is the library's, not the order of starting, and nextGameAfterLeaving picks neighbours
// from it. The page's own game is listed even when it is not running; a running game that the
// library lacks is left out.
QList<GameEntry> runningGameEntries(AppServices* services, const QString& gameId) {
  QList<GameEntry> out;
  if (!services || !services->library) return out;
  const QList<GameEntry> games = services->library->games();
  for (const GameEntry& g : games)
    if (g.id == gameId || (services->runningGames && services->runningGames->isRunning(g.id))) out << g;
  return out;
}

PlayController* mainGamePage() { return g_mainGamePage; }
void setMainGamePage(PlayController* page) { g_mainGamePage = page; }
const std::optional<QString>& pendingGameRoute() { return pendingRouteSlot(); }
void setPendingGameRoute(std::optional<QString> gameId) { pendingRouteSlot() = std::move(gameId); }

// Connects nothing and starts no timer; that is left to start, and dispose looks at m_started to
// know whether there is such work to undo.
PlayController::PlayController(AppServices* services, QString gameId, bool standalone, bool emulator, PlayPlace place,
                               QObject* parent)
    : QObject(parent),
      m_services(services),
      m_gameId(std::move(gameId)),
      m_standalone(standalone),
      m_emulator(emulator),
      m_place(std::move(place)),
      m_keys(std::make_unique<KeyInput>(this)) {}

PlayController::~PlayController() { dispose(); }

// Falls back to the process-wide instance. start keeps the address it got here so that dispose
// disconnects from the same object.
WindowState& PlayController::windowState() const {
  return m_services && m_services->windowState ? *m_services->windowState : WindowState::instance();
}

std::optional<GameEntry> PlayController::currentGame() const {
  if (!m_services || !m_services->library) return std::nullopt;
  return m_services->library->findById(m_gameId);
}

// Takes effect once, and not on a page already disposed.
void PlayController::start() {
  if (m_started || m_disposed) return;
  m_started = true;
  if (!m_standalone) {
    setMainGamePage(this);
    // The requested page has arrived, so the request must not linger for a later one.
    if (pendingGameRoute() == m_gameId) setPendingGameRoute(std::nullopt);
  }
  m_windowState = &windowState();
  // Resizes counted before this page opened are taken as seen; refitWindow acts on its own only
  // when the count has moved on from here.
  m_fitGeneration = m_windowState->windowResizeCount();
  connect(m_windowState, &WindowState::windowResizeCountChanged, this, &PlayController::onResizeGeneration);
  noteGameScreenOpened();
  if (m_services && m_services->library) {
    connect(m_services->library, &LibraryStore::changed, this, [this] {
      if (!isMounted() || !currentGame()) return;
      applySoundSetting();
      Q_EMIT changed();
    });
  }
  if (m_services && m_services->settings)
    connect(m_services->settings, &AppSettings::changed, this, &PlayController::applyFixedSize);
  if (!m_standalone) {
    if (const std::optional<GameEntry> game = currentGame()) {
      setWindowTitle(game->name);
      if (game->iconPng && !game->iconPng->isEmpty()) setWindowIcon(*game->iconPng);
      else resetWindowIcon();
    }
  }
  // The page is not asleep yet, so this merely arms the first sleep timer.
  wake();
  if (m_services && m_services->runningGames)
    connect(m_services->runningGames, &RunningGames::changed, this, &PlayController::onRunningGamesChanged);
  // The suite's name, for games added before it was read.
  if (const std::optional<GameEntry> game = currentGame();
      game && game->jarPath && !game->jarPath->isEmpty() && game->midletName.isEmpty() && m_services->core) {
    // The answer may come after the library is gone, hence the guarded pointer.
    QPointer<LibraryStore> library = m_services->library;
    const QString id = m_gameId;
    m_services->core->inspectJar(*game->jarPath, std::nullopt).then(this, [library, id](QFuture<JarDetails> f) {
      try {
        // result rethrows a failed inspection. It is swallowed because the entry then keeps its
        // empty name and the next start of a page for it asks again.
        const QString name = f.result().name.trimmed();
        if (name.isEmpty() || !library) return;
        library->updateEntry(id, [name](const GameEntry& e) { return e.copyWith({.midletName = name}); });
      } catch (...) {
      }
    });
  }
  armStatsTimer();
}

void PlayController::armStatsTimer() {
  // A single shot that re-arms itself after the poll, so polls cannot pile up, and the chain ends
  // once the page is unmounted.
  m_statsTimer = appClock().singleShot(kStatsPollMs, this, [this] {
    pollStats();
    if (isMounted()) armStatsTimer();
  });
}

void PlayController::pollStats() {
  if (!isMounted() || !m_session) return;
  const CoreSessionStats stats = m_session->stats();
  // The log is taken in before a failure is noted, because noteGameFailure searches it for the
  // line about the error.
  keepGameLog(m_session->takeLog());
  // Acts on the step from no error to an error, so a failure that stays in the stats is not logged
  // again at the next poll.
  if (stats.error && !m_lastStats.error) noteGameFailure(*stats.error);
  const bool showStats = m_services && m_services->settings && m_services->settings->values().showStats;
  const bool same = stats.error == m_lastStats.error && stats.finished == m_lastStats.finished;
  m_lastStats = stats;
  // Listeners hear of a changed error or finished state; the plain numbers are announced with
  // every poll only while the stats are shown.
  if (!same || showStats) Q_EMIT changed();
}

// The order of the tests decides. A game missing from the library wins over everything, a session
// that was taken away counts as exited, and an error wins over finished when the stats carry both.
// With no session the page is starting unless opening has failed.
PlayController::View PlayController::view() const {
  if (!currentGame()) return View::Gone;
  if (m_sessionGone) return View::Exited;
  if (m_session) {
    if (m_lastStats.error) return View::OpenError;
    if (m_lastStats.finished) return View::Exited;
    return View::Running;
  }
  return m_openError ? View::OpenError : View::Starting;
}

void PlayController::keepGameLog(const QString& log) {
  if (log.isEmpty()) return;
  m_gameLog += log;
  // The oldest text is dropped and the end kept, which is where noteGameFailure looks first.
  if (m_gameLog.size() > kKeptGameLogChars) m_gameLog = m_gameLog.right(kKeptGameLogChars);
}

void PlayController::noteGameFailure(const QString& error) {
  // The session ends its log with "<error>: <what failed>"; that line is the detail.
  const QStringList lines = m_gameLog.split(u'\n', Qt::SkipEmptyParts);
  m_failureDetail.reset();
  // Searches backwards so that the latest matching line wins. With the error "E", the line "E: no
  // class X" yields "no class X"; the 2 skips the colon and the space.
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    if (lines[i].startsWith(error + QStringLiteral(": "))) {
      m_failureDetail = lines[i].mid(error.size() + 2).trimmed();
      break;
    }
  }
  appLog(QStringLiteral("Game ") + m_gameId + QStringLiteral(" dừng vì lỗi: ") + error +
         (m_gameLog.trimmed().isEmpty() ? QString() : QStringLiteral("\n") + m_gameLog.trimmed()));
}

// Needs a session whose last polled stats hold an error. A longer detail is cut so that the text
// with its ellipsis is kFailureDetailChars long.
std::optional<QString> PlayController::failureDetail() const {
  if (!m_session || !m_lastStats.error || !m_failureDetail || m_failureDetail->isEmpty()) return std::nullopt;
  // One short line on the error page; the application log has it whole.
  return m_failureDetail->size() > kFailureDetailChars ? m_failureDetail->left(kFailureDetailChars - 1) + u'…' : *m_failureDetail;
}

// An error of the current session comes before one left from opening; with neither the text is
// empty.
QString PlayController::openErrorText() const {
  if (m_session && m_lastStats.error) return *m_lastStats.error;
  return m_openError.value_or(QString());
}

// Reads the cached m_fixedSize without filling it, so until fixedScreenSize has run the answer is
// fit. With an automatic size the session follows the area, and the game's own scale setting does
// not apply.
ScaleMode PlayController::canvasScaleMode() const {
  const std::optional<GameEntry> game = currentGame();
  if (!game || !m_fixedSize) return ScaleMode::fit;
  return game->settings.scale;
}

// Swaps what the page shows and clears what belonged to the old session: log, failure detail and
// frame size. It does not stop the old session, so callers that end a game keep their own
// reference, and it leaves m_lastStats to them too.
void PlayController::setSession(std::shared_ptr<CoreSession> s) {
  if (m_session == s) return;
  m_session = std::move(s);
  m_gameLog.clear();
  m_failureDetail.reset();
  disconnect(m_frameWatch);
  m_gameFrameSize.reset();
  if (m_session) {
    // The size the game draws at reaches the size panels as it changes (not with every frame).
    m_frameWatch = m_session->subscribeFrames(this, [this](const FrameImage& frame) {
      if (frame.isNull()) return;
      const QSize size(frame.width(), frame.height());
      if (m_gameFrameSize == size) return;
      m_gameFrameSize = size;
      Q_EMIT sizeChanged();
    });
  }
  Q_EMIT sessionChanged();
}

// What the game was last seen drawing comes first, then the fixed size, then the size last given
// to the session.
std::optional<QSize> PlayController::gameScreenSize() {
  if (m_session && m_gameFrameSize) return m_gameFrameSize;
  if (const std::optional<QSize> fixed = fixedScreenSize()) return fixed;
  return m_sessionSize;
}

// A size fixed by the game's own settings does not count as fixed here, so the dialog then gets
// the canvas area, clamped.
std::optional<QSize> PlayController::screenSizeDialogSize() {
  if (isScreenSizeFixed()) return fixedScreenSize();
  if (m_canvasArea) return clampWindowSize(*m_canvasArea);
  return std::nullopt;
}

// A free coroutine whose parameters are taken by value, so they live in its frame while the page
// may vanish during a wait; the page is tested again before use. Once the id is reserved, an exit
// has to unreserve it, and m_opening has to be cleared if the page still exists, or onLayout would
// not start the game again.
QFuture<void> startPlaySession(QPointer<PlayController> page, QString id, GameEntry game) {
  PlayWindows& windows = playWindows();
  if (page->m_standalone) {
    // The lock is held from the check for other windows until the reservation has been followed by
    // a heartbeat. Another window taking the same lock therefore cannot pass its own check in
    // between.
    QFuture<std::shared_ptr<void>> locking = windows.acquireOpenLock();
    std::shared_ptr<void> lock;
    try {
      lock = co_await locking;
    } catch (...) {
      // The check goes on without the lock.
    }
    try {
      QFuture<void> beat = windows.heartbeat();
      co_await beat;
    } catch (const std::exception& e) {
      appLogError(QStringLiteral("Ghi nhịp cửa sổ"), errorText(e));
    }
    if (!page || !page->isMounted()) co_return;  // the lock goes with the frame
    std::optional<OtherWindow> other = windows.windowRunningGame(id);
    // A window that is still starting the game holds a reservation and has no running entry yet,
    // so both are asked.
    if (!other) other = windows.windowReservingGame(id);
    if (other) {
      // Released before the focus change and the possible process end, so others need not wait for
      // those.
      lock.reset();
      windows.focusWindow(*other);
      if (page->m_emulator) {
        // The emulator window goes back to its drop screen instead of ending.
        page->m_opening = false;
        page->m_sessionGone = true;
        Q_EMIT page->changed();
        if (page->m_place.closeFile) page->m_place.closeFile();
      } else {
        windows.shutdown();
        windows.exitProcess(0);
      }
      co_return;
    }
    const bool allowed = page->m_place.gate ? page->m_place.gate(game) : true;
    // The page may have gone while the gate was deciding.
    if (!page) co_return;
    if (!allowed) {
      lock.reset();
      page->m_opening = false;
      // With this flag view reports Exited and onLayout does not start the game again.
      page->m_sessionGone = true;
      Q_EMIT page->changed();
      co_return;
    }
    windows.reserve(id);
    try {
      QFuture<void> beat = windows.heartbeat();
      co_await beat;
    } catch (const std::exception& e) {
      appLogError(QStringLiteral("Ghi nhịp cửa sổ"), errorText(e));
    }
    lock.reset();
    if (!page) {
      windows.unreserve(id);
      co_return;
    }
  }

  try {
    if (page->fixedScreenSize()) {
      // The window is fitted before the game starts, but the wait is bounded: when the time runs
      // out the game starts and the fit goes on by itself.
      QFuture<void> fit = withinMs(page->applyScreenSize(page->m_standalone), kFixedFitWaitMs);
      co_await fit;
      if (!page || !page->isMounted()) {
        if (page) page->m_opening = false;
        windows.unreserve(id);
        co_return;
      }
    }
    // Before a first layout there is no area to compute from, so the size in the game's settings
    // is used as it stands.
    const QSize size = page->m_canvasArea ? page->resolveScreenSize(game.settings, *page->m_canvasArea)
                                          : QSize(game.settings.width, game.settings.height);
    page->m_sessionSize = size;
    AppServices* services = page->m_services;
    QFuture<void> identity = services->deviceIdentityReady;
    if (identity.isValid()) {
      try {
        co_await identity;
      } catch (...) {
        // The core then runs without the identity; games still start.
      }
    }
    if (!page || !page->isMounted()) {
      if (page) page->m_opening = false;
      windows.unreserve(id);
      co_return;
    }
    const std::optional<QString> rms = recordStoreFolder(services->library->libraryFolder(), id);
    // Caught below like a failed start, so the page shows it as its open error.
    if (!rms) throw AppError(QString::fromUtf16(kBadGameIdText));
    SessionGame sessionGame{game.jarPath.value_or(QString()), game.settings.width, game.settings.height, game.settings.fps};
    QFuture<std::shared_ptr<CoreSession>> starting =
        services->core->startSession(sessionGame, size.width(), size.height(), *rms);
    std::shared_ptr<CoreSession> session = co_await starting;
    if (!page || !page->isMounted()) {
      // Nobody else knows this session yet: it is not in the running list, so it has to be
      // disposed here.
      disposeLater(std::move(session));
      if (page) page->m_opening = false;
      windows.unreserve(id);
      co_return;
    }
    // Registered before the reservation is dropped, so the game is on record as either reserved or
    // running throughout. It also comes before setSession, because onRunningGamesChanged drops a
    // page session that the list does not hold.
    services->runningGames->add(RunningGame{id, session, size});
    windows.unreserve(id);
    services->runningGames->setFrontGameId(id);
    page->m_openError.reset();
    page->m_lastStats = CoreSessionStats{};
    page->setSession(session);
    page->m_opening = false;
    Q_EMIT page->changed();
    page->applySoundSetting();
    // The area may have changed while the core was starting; the size sent with the start was
    // computed before that wait.
    page->resizeSession();
    page->applyScreenSize(page->m_standalone);
    // Nothing waits on the save; its failure is logged.
    QFuture<void> played = services->library->markPlayed(id);
    corofuture::whenSettled(played, [played]() mutable {
      try {
        // The future has settled, so this does not block; it rethrows the error of a failed save.
        played.waitForFinished();
      } catch (const std::exception& e) {
        appLogError(QStringLiteral("Lưu lần chơi"), errorText(e));
      }
    });
  } catch (const std::exception& e) {
    windows.unreserve(id);
    if (page && page->isMounted()) {
      // While this is set onLayout makes no new attempt; restartGame clears it.
      page->m_openError = failureText(e);
      Q_EMIT page->changed();
    }
  }
  if (page) page->m_opening = false;
}

// Adopts the session if the game already runs in this window, otherwise starts one. It returns a
// finished future when the game or the services are missing.
QFuture<void> PlayController::openSession() {
  const std::optional<GameEntry> game = currentGame();
  if (!game || !m_services) {
    m_opening = false;
    Q_EMIT changed();
    return readyFuture();
  }
  if (RunningGame* running = m_services->runningGames->byId(m_gameId)) {
    // The game already runs in this window: the page takes it over.
    std::shared_ptr<CoreSession> s = running->session;
    // Taken from the running entry so that the later comparison in resizeSession is made against
    // the size the session really has.
    m_sessionSize = running->screenSize;
    s->setVisible(true);
    m_services->runningGames->setFrontGameId(m_gameId);
    m_openError.reset();
    // Set before setSession, so that listeners to its signal already see a view that matches this
    // session.
    m_lastStats = s->stats();
    setSession(s);
    Q_EMIT changed();
    applySoundSetting();
    m_opening = false;
    resizeSession();
    applyScreenSize(false);
    return m_services->library->markPlayed(m_gameId);
  }
  m_opening = true;
  return startPlaySession(QPointer<PlayController>(this), m_gameId, *game);
}

// A session that the running list holds under this id is closed through the list, so that its
// entry goes too. The sessions are compared as well as the id, since the entry may by now hold a
// newer one; otherwise this one is disposed directly.
QFuture<void> PlayController::stopSession(std::shared_ptr<CoreSession> s) {
  if (!s) return readyFuture();
  if (m_services && m_services->runningGames) {
    if (RunningGame* running = m_services->runningGames->byId(m_gameId); running && running->session == s)
      return m_services->runningGames->close(m_gameId);
  }
  auto holder = std::make_shared<std::shared_ptr<CoreSession>>(s);
  QFuture<void> done = s->dispose();
  // As in disposeLater, the last reference is released from the event loop and not from within
  // this callback.
  corofuture::whenSettled(done, [holder] {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [h = holder] {}, Qt::QueuedConnection);
  });
  return done;
}

void PlayController::releaseAllKeys(const std::shared_ptr<CoreSession>& s) { m_keys->releaseAllKeys(s); }

// A finished or failed game is stopped. One still in play is merely hidden and stays in the
// running list, where openSession finds it when its page is opened again.
void PlayController::stopOrKeep() {
  const std::shared_ptr<CoreSession> s = m_session;
  if (!s) return;
  releaseAllKeys(s);
  if (m_lastStats.finished || m_lastStats.error) {
    setSession(nullptr);
    stopSession(s);
  } else {
    s->setVisible(false);
  }
}

void PlayController::leavePage() {
  if (m_standalone) {
    exitGame();
    return;
  }
  // From here on changes of the running list, the window size and the layout no longer make the
  // page act.
  m_leaving = true;
  stopOrKeep();
  if (m_place.popRoute) m_place.popRoute();
}

QFuture<void> PlayController::exitGame() {
  // A second request while the emulator page is already closing is ignored.
  if (m_leaving && m_emulator) co_return;
  m_leaving = true;
  const std::shared_ptr<CoreSession> s = m_session;
  releaseAllKeys(s);
  // The page lets go first and the local reference carries the session through its stop, so
  // pollStats and the layout code no longer touch it.
  setSession(nullptr);
  Q_EMIT changed();
  QFuture<void> stopped = stopSession(s);
  try {
    co_await stopped;
  } catch (const std::exception& e) {
    appLogError(QStringLiteral("Dừng game"), errorText(e));
  }
  if (!m_emulator) {
    // The order matters: the window's bookkeeping is shut down, queued writes are waited for, and
    // only then does the process end.
    playWindows().shutdown();
    // Library and settings writes still queued reach the disk before the process ends.
    waitForQueuedWrites();
    playWindows().exitProcess(0);
    co_return;
  }
  if (m_place.closeFile) {
    QFuture<void> closed = m_place.closeFile();
    co_await closed;
  }
}

void PlayController::switchGame(const QString& gameId) {
  if (gameId == m_gameId) return;
  m_leaving = true;
  // Tells dispose to leave the window's title and icon alone, since the next page sets its own.
  m_handedOver = true;
  stopOrKeep();
  // Set before the route changes, because the new page's start is what clears it.
  setPendingGameRoute(gameId);
  if (m_place.replaceRoute) m_place.replaceRoute(gameId);
}

QFuture<void> PlayController::restartGame() {
  const std::shared_ptr<CoreSession> s = m_session;
  // Set before the session is let go; otherwise a layout arriving during the stop would find no
  // session and start a second one.
  m_opening = true;
  setSession(nullptr);
  m_openError.reset();
  m_sessionGone = false;
  m_lastStats = CoreSessionStats{};
  Q_EMIT changed();
  releaseAllKeys(s);
  QFuture<void> stopped = stopSession(s);
  try {
    co_await stopped;
  } catch (const std::exception& e) {
    appLogError(QStringLiteral("Dừng game"), errorText(e));
  }
  if (!isMounted()) {
    m_opening = false;
    co_return;
  }
  QFuture<void> opened = openSession();
  co_await opened;
}

// Picks the left neighbour, or the right one for the first game. With A, B and C listed, leaving B
// gives A and leaving A gives B; with A alone there is none.
std::optional<QString> PlayController::nextGameAfterLeaving() const {
  QStringList ids;
  for (const GameEntry& g : runningGameEntries(m_services, m_gameId)) ids << g.id;
  const qsizetype i = ids.indexOf(m_gameId);
  if (i >= 1) return ids[i - 1];
  if (ids.size() >= 2) return ids[1];
  return std::nullopt;
}

QFuture<void> PlayController::exitToNext() {
  if (!isMounted()) co_return;
  if (m_standalone) {
    QFuture<void> exited = exitGame();
    co_await exited;
    co_return;
  }
  QFuture<void> left = leaveToNext({});
  co_await left;
}

// Stops this game and then shows a neighbour, or pops the route if there is none. The neighbour is
// chosen before the stop but checked again after it, as it may have ended meanwhile.
QFuture<void> PlayController::leaveToNext(std::function<void()> afterStop) {
  m_leaving = true;
  const std::shared_ptr<CoreSession> s = m_session;
  releaseAllKeys(s);
  setSession(nullptr);
  Q_EMIT changed();
  const std::optional<QString> next = nextGameAfterLeaving();
  QFuture<void> stopped = stopSession(s);
  try {
    co_await stopped;
  } catch (const std::exception& e) {
    appLogError(QStringLiteral("Dừng game"), errorText(e));
  }
  // Runs before the mounted check, so the caller's follow-up happens even if the page went away
  // during the stop.
  if (afterStop) afterStop();
  if (!isMounted()) co_return;
  if (next && m_services->runningGames->isRunning(*next)) {
    m_handedOver = true;
    if (m_place.replaceRoute) m_place.replaceRoute(*next);
  } else if (m_place.popRoute) {
    m_place.popRoute();
  }
}

// Applies to native sessions; for another kind the cast gives null and nothing happens. Sound is
// on when the library no longer has the game.
void PlayController::applySoundSetting() {
  auto* native = dynamic_cast<NativeCoreSession*>(m_session.get());
  if (!native) return;
  const std::optional<GameEntry> game = currentGame();
  native->setSoundOn(game ? game->settings.sound : true);
}

void PlayController::onAppHidden(bool hidden) {
  if (!m_session) return;
  // Showing the window again must not wake a sleeping game or one behind the picker, so all three
  // conditions count.
  m_session->setVisible(!hidden && !m_asleep && !m_pickerOpen);
}

// Notices that the game was closed or replaced from elsewhere. The page then drops its session
// without stopping it; a stop begun by the page itself is excluded through m_leaving.
void PlayController::onRunningGamesChanged() {
  if (!isMounted() || !m_session || m_leaving) return;
  RunningGame* running = m_services->runningGames->byId(m_gameId);
  if (running && running->session == m_session) return;
  // The held keys are merely forgotten, as the session they were pressed in is no longer the
  // running one.
  m_keys->forgetHeldKeys();
  setSession(nullptr);
  m_sessionGone = true;
  Q_EMIT changed();
}

// Undoes start and may be called more than once. A running game outlives its page: it is hidden,
// not stopped, unless nothing else holds its session.
void PlayController::dispose() {
  if (m_disposed) return;
  const bool wasStarted = m_started;
  m_disposed = true;
  if (mainGamePage() == this) setMainGamePage(nullptr);
  if (m_windowState) disconnect(m_windowState, nullptr, this, nullptr);
  if (m_services) {
    if (m_services->library) disconnect(m_services->library, nullptr, this, nullptr);
    if (m_services->settings) disconnect(m_services->settings, nullptr, this, nullptr);
    if (m_services->runningGames) disconnect(m_services->runningGames, nullptr, this, nullptr);
  }
  if (wasStarted) releaseGamePage();
  m_statsTimer.reset();
  m_fitTimer.reset();
  m_windowSaveTimer.reset();
  m_sleepTimer.reset();
  // No key (nor the wheel's) stays down in a game that runs on unseen.
  m_keys->releaseAllKeys(m_session);
  if (!wasStarted) return;
  if (!m_standalone && !m_handedOver) {
    setWindowTitle(QStringLiteral("Kavrilo"));
    resetWindowIcon();
  }
  // When another page for the same game has already taken over, it uses the same running entry.
  // Clearing the front game or hiding the session here would then blank the new page.
  PlayController* main = mainGamePage();
  const bool replaced = main && main != this && main->isMounted() && main->gameId() == m_gameId;
  RunningGames* games = m_services ? m_services->runningGames : nullptr;
  if (games && !replaced && games->frontGameId() == m_gameId) games->setFrontGameId(std::nullopt);
  if (m_session) {
    RunningGame* running = games ? games->byId(m_gameId) : nullptr;
    // A session that is not the one in the running list would have no owner left, so it is
    // disposed; a listed one keeps running out of sight.
    if (!running || running->session != m_session) disposeLater(m_session);
    else if (!replaced) m_session->setVisible(false);
  }
}

// Sizing.

std::optional<QSize> PlayController::fixedScreenSize() {
  // The first answer is cached, and setWindowScreenSize and applyChangedSettings write the cache
  // directly. The app-wide size comes first; without one, a game with automatic size off and 240 x
  // 320 set yields 240 x 320; otherwise there is no fixed size.
  if (m_fixedSizeKnown) return m_fixedSize;
  const std::optional<QSize> app =
      m_services && m_services->settings ? toSize(m_services->settings->screenSize()) : std::nullopt;
  std::optional<QSize> result = app;
  if (!result) {
    if (const std::optional<GameEntry> game = currentGame(); game && !game->settings.autoSize)
      result = QSize(game->settings.width, game->settings.height);
  }
  m_fixedSize = result;
  m_fixedSizeFromGame = result.has_value() && !app.has_value();
  m_fixedSizeKnown = true;
  return result;
}

// True just for a size that is not from the game's own settings. This keeps a window resize from
// overwriting what the user set for one game.
bool PlayController::isScreenSizeFixed() { return fixedScreenSize().has_value() && !m_fixedSizeFromGame; }

QSize PlayController::resolveScreenSize(const GameSettings& settings, QSizeF area) {
  if (const std::optional<QSize> fixed = fixedScreenSize()) return *fixed;
  return autoScreenSize(settings.autoBase, area.width(), area.height());
}

bool PlayController::skipWindowFit() const { return m_covered; }

// Stores the area and then takes one of two paths: with a session it adjusts sizes, without one it
// may start the game.
void PlayController::onLayout(QSizeF area) {
  if (!isUsableArea(area)) return;
  m_canvasArea = area;
  const std::optional<GameEntry> game = currentGame();
  if (!game || m_leaving || m_disposed) return;
  if (m_session) {
    // Catches a resize that was counted but not yet fitted, for instance because the page was
    // covered when refitWindow ran.
    if (isScreenSizeFixed() && windowState().windowResizeCount() != m_fitGeneration &&
        !(m_fitTimer && m_fitTimer->isActive()) && !skipWindowFit()) {
      onResizeGeneration();
    }
    if (!fixedScreenSize()) {
      const QSize a = resolveScreenSize(game->settings, area);
      // Another layout with a differing size replaces the timer, so dragging the window edge ends
      // in one resize after it has rested for kFitDelayMs.
      if (!sameScreenSize(a, m_sessionSize)) m_fitTimer = appClock().singleShot(kFitDelayMs, this, [this] { resizeSession(); });
    }
    return;
  }
  // An earlier failure or a lost session blocks an automatic start; those wait for restartGame.
  if (!m_started || m_opening || m_openError || m_sessionGone) return;
  // An automatic size computed now would be that of an area about to change; the change's end
  // lays out again (layoutSettled), and a start already timed waits for that instead.
  if (areaChanging()) {
    if (m_startTimer) m_startTimer->stop();
    return;
  }
  // Without a keypad nothing grows the window at the start: the game starts after this frame.
  const bool keypadShown = m_keypadExtent && m_keypadExtent().size > 0;
  if (m_areaChanging && keypadShown && !fixedScreenSize()) {
    // Beside a keypad the window's growth reaches the layout only after the window system has
    // answered, which may be frames later on a busy machine: start once the area has kept its
    // size for the fit delay (each new layout waits again), not from the strip left before.
    // On the real clock: it waits for the window system, which an injected clock knows nothing of.
    if (!m_startTimer) {
      m_startTimer = new QTimer(this);
      m_startTimer->setSingleShot(true);
      connect(m_startTimer, &QTimer::timeout, this, [this] {
        if (!isMounted() || m_session || m_opening || m_openError || m_sessionGone || areaChanging()) return;
        m_opening = true;
        openSession();
      });
    }
    m_startTimer->start(kFitDelayMs);
    return;
  }
  // Set before the call is queued, so that a further layout does not queue a second start. If the
  // area turns out to be changing, the flag is cleared and layoutSettled can try again.
  m_opening = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The keypad may have begun to grow the window since this layout (it starts after the
        // page's first layout in a real window): the game then starts once that has settled,
        // not from the strip left meanwhile.
        if (isMounted() && !areaChanging()) openSession();
        else m_opening = false;
      },
      Qt::QueuedConnection);
}

// Replays the last area, which picks up a start or resize that onLayout put off while the area was
// changing.
void PlayController::layoutSettled() {
  if (m_canvasArea) onLayout(*m_canvasArea);
}

// Serves automatic sizes only. An unchanged result is dropped, so the core sees no needless
// resize.
void PlayController::resizeSession() {
  if (!isMounted() || !m_session || !m_canvasArea) return;
  const std::optional<GameEntry> game = currentGame();
  if (!game || fixedScreenSize()) return;
  const QSize a = resolveScreenSize(game->settings, *m_canvasArea);
  if (sameScreenSize(a, m_sessionSize)) return;
  m_sessionSize = a;
  // The running entry carries the size along, since a page that adopts this session later starts
  // from it.
  if (RunningGame* running = m_services->runningGames->byId(m_gameId)) running->screenSize = a;
  m_session->resize(a.width(), a.height());
  Q_EMIT sizeChanged();
  if (m_standalone) Q_EMIT changed();
}

// The counterpart for sizes already decided: it passes the size on as it is, to the running entry
// and the session.
void PlayController::setScreenSize(QSize size) {
  if (!m_session || m_sessionSize == size) return;
  m_sessionSize = size;
  if (RunningGame* running = m_services->runningGames->byId(m_gameId)) running->screenSize = size;
  m_session->resize(size.width(), size.height());
  Q_EMIT sizeChanged();
}

QFuture<void> PlayController::applyScreenSize(bool onScreen) {
  const std::optional<QSize> s = fixedScreenSize();
  // Recorded before the fit begins, so applyFixedSize does not start another one for the same
  // size.
  m_appliedWindowSize = s;
  if (!s) co_return;
  // The canvas already has this size, so the window stays untouched.
  if (m_canvasArea && clampWindowSize(*m_canvasArea) == *s) {
    setScreenSize(*s);
    co_return;
  }
  // A maximized window is left as it is. The game gets the size first, and the forced refit then
  // takes the size of the present area as the new fixed one.
  if (windowState().windowMaximized() && isScreenSizeFixed()) {
    setScreenSize(*s);
    refitWindow(true);
    co_return;
  }
  QFuture<void> fit = fitWindowToScreen(*s, onScreen, false);
  co_await fit;
}

// Notes the window's size before the page changes it, once, and not while maximized. Growth made
// for the keypad is taken off: 700 x 800 with a growth 200 wide is remembered as 500 x 800.
void PlayController::lendWindow() {
  if (!givesWindowBack() || playWindowLoan() || windowState().windowMaximized()) return;
  QSizeF home = displayLogicalSize();
  if (home.isEmpty()) return;
  if (const std::optional<KeypadGrowth>& g = keypadWindowGrowth())
    home = QSizeF(home.width() - g->width, home.height() - g->height);
  playWindowLoan() = WindowLoan{home, windowState().windowResizeCount()};
}

QFuture<void> PlayController::fitWindowToScreen(QSize size, bool onScreen, bool persist) {
  const KeypadExtent k = m_keypadExtent ? m_keypadExtent() : KeypadExtent{};
  std::optional<QSizeF> around = m_chromeAround ? m_chromeAround() : std::nullopt;
  if (around) {
    // The keypad as it is meant to stand, not as last laid out (a turn has just moved it).
    double w = around->width(), h = around->height();
    // Swaps the keypad's present room for the wanted one. If 180 x 90 surrounds the canvas with a
    // keypad 160 wide beside it, and 200 is wanted below, the surroundings become 20 x 290, and a
    // 240 x 320 game asks for 260 x 610.
    if (k.beside) w -= k.size;
    else h -= k.size;
    if (k.wantBeside) w += k.wanted;
    else h += k.wanted;
    around = QSizeF(std::max(0.0, w), std::max(0.0, h));
  }
  // The measured room wins over the nominal bar heights, which leave out the stats bar and the
  // canvas's soft keys (a 240 x 320 game was drawn at 0.86 in the window made for it).
  const QSizeF wanted = around ? QSizeF(size.width() + around->width(), size.height() + around->height())
                               : QSizeF(size.width() + (k.wantBeside ? k.wanted : 0),
                                        size.height() + playChromeHeight(m_standalone) + (k.wantBeside ? 0 : k.wanted));
  lendWindow();
  QFuture<std::optional<QSizeF>> resizing = setWindowSize(wanted.width(), wanted.height(), onScreen);
  const std::optional<QSizeF> got = co_await resizing;
  // During the wait a newer request may have changed the fixed size; the result of this one is
  // then out of date and is dropped.
  if (!isMounted() || m_leaving || fixedScreenSize() != size) co_return;
  // An app-wide size may give way to what the window could really get, while a size from the
  // game's own settings stays as it is.
  const QSize r = isScreenSizeFixed() ? fitSavedSize(size, wanted, got) : size;
  if (r != size) {
    // Both fields change before the settings do, so that applyFixedSize, called on the settings'
    // change, finds nothing left to do.
    m_fixedSize = r;
    m_appliedWindowSize = r;
    if (m_services->settings) m_services->settings->setScreenSize(ScreenSize{r.width(), r.height()}, persist);
    Q_EMIT sizeChanged();
    Q_EMIT changed();
  }
  setScreenSize(r);
}

// The opposite direction to fitWindowToScreen: the area the user left becomes the fixed size.
// Unless forced, it acts once per counted resize, and a covered page leaves the count unmarked so
// that a later layout can catch up.
void PlayController::refitWindow(bool force) {
  if (!isMounted() || m_leaving || !m_canvasArea) return;
  if (!isScreenSizeFixed()) return;
  const int generation = windowState().windowResizeCount();
  if (!force && generation == m_fitGeneration) return;
  if (skipWindowFit()) return;
  m_fitGeneration = generation;
  const QSize s = clampWindowSize(*m_canvasArea);
  if (s != m_fixedSize) {
    m_fixedSize = s;
    m_appliedWindowSize = s;
    if (m_services->settings) recordUserWindowSize(screenSizeSettingsOf(m_services->settings), s);
    Q_EMIT sizeChanged();
    Q_EMIT changed();
  }
  setScreenSize(s);
}

void PlayController::onResizeGeneration() {
  if (!isMounted() || m_leaving || !isScreenSizeFixed()) return;
  // A newer resize replaces the timer. When it fires, the refit is still queued, so events already
  // waiting are handled before the area is read.
  m_fitTimer = appClock().singleShot(kFitDelayMs, this, [this] {
    QMetaObject::invokeMethod(this, [this] { refitWindow(false); }, Qt::QueuedConnection);
  });
}

void PlayController::applyFixedSize() {
  if (!isMounted() || !m_session) return;
  const std::optional<QSize> s = fixedScreenSize();
  // Settings change for many reasons; without a new size there is nothing to do. This also stops
  // the page from answering its own writes.
  if (s == m_appliedWindowSize) return;
  m_appliedWindowSize = s;
  if (!s) {
    QMetaObject::invokeMethod(this, [this] { if (isMounted()) resizeSession(); }, Qt::QueuedConnection);
  } else {
    fitWindowToScreen(*s, true, true);
  }
  Q_EMIT sizeChanged();
  Q_EMIT changed();
}

// Bars or a keypad have changed the room around the canvas, so the window is resized to keep the
// game's size. A size not applied yet is left to applyFixedSize, and a maximized window is left
// alone.
void PlayController::onChromeChanged() {
  if (!isMounted() || m_leaving || !m_session || skipWindowFit()) return;
  const std::optional<QSize> s = fixedScreenSize();
  if (!s || s != m_appliedWindowSize || windowState().windowMaximized()) return;
  fitWindowToScreen(*s, true, false);
}

void PlayController::setWindowScreenSize(std::optional<QSize> size) {
  const std::optional<GameEntry> game = currentGame();
  if (!game) return;
  // Going back to automatic also turns on the game's own automatic size; otherwise its width and
  // height would still count as fixed at the next start.
  if (!size && !game->settings.autoSize)
    m_services->library->setGameSettings(m_gameId, game->settings.copyWith({.autoSize = true}));
  // The cache is written before the settings, whose change signal leads to applyFixedSize and must
  // find the new size there. The direct call at the end then returns early if that has already
  // happened.
  m_fixedSizeKnown = true;
  m_fixedSize = size;
  m_fixedSizeFromGame = false;
  if (m_services->settings)
    m_services->settings->setScreenSize(size ? std::optional<ScreenSize>(ScreenSize{size->width(), size->height()})
                                             : std::nullopt);
  applyFixedSize();
}

void PlayController::rememberWindowSize(QSizeF windowSize) {
  // Comparing with a negated "greater than" also turns away a width or height that is not a
  // number.
  if (!m_standalone || !(windowSize.width() > 0) || !(windowSize.height() > 0)) return;
  if (m_savedWindowSize == windowSize) return;
  // The same size reported again does not restart the delay, so repeated reports cannot keep
  // putting off the save.
  if (m_pendingWindowSize == windowSize && m_windowSaveTimer && m_windowSaveTimer->isActive()) return;
  m_pendingWindowSize = windowSize;
  m_windowSaveTimer = appClock().singleShot(kWindowSaveDelayMs, this, [this, windowSize] {
    // Asked after the delay, when the window has come to rest; the size of a filled window is not
    // saved.
    isWindowFilled().then(this, [this, windowSize](bool filled) {
      if (filled || !isMounted()) return;
      m_savedWindowSize = windowSize;
      if (const std::optional<QString> file = playWindows().windowSizesFile())
        saveWindowSize(*file, m_gameId, windowSize);
    });
  });
}

// Sleep.

bool PlayController::wake() {
  const bool was = m_asleep;
  if (m_asleep) {
    m_asleep = false;
    // Behind the open picker the game stays hidden; closeGamePicker shows it, as the sleep flag is
    // cleared by then.
    if (m_session && !m_pickerOpen) m_session->setVisible(true);
    Q_EMIT changed();
  }
  m_sleepTimer.reset();
  const bool autoSleep = !m_services || !m_services->settings || m_services->settings->values().autoSleep.value_or(true);
  if (autoSleep) m_sleepTimer = appClock().singleShot(kAutoSleepMs, this, [this] { sleep(false); });
  return was;
}

// A forced sleep ignores the setting and held keys, but like a timed one it needs a session and
// does nothing during the picker or keypad arranging.
void PlayController::sleep(bool forced) {
  if (!isMounted()) return;
  const bool autoSleep = !m_services || !m_services->settings || m_services->settings->values().autoSleep.value_or(true);
  if (!forced && !autoSleep) return;
  if (!m_session || m_pickerOpen || isArranging()) return;
  // A held key counts as playing, so the countdown starts anew instead of cutting the key off.
  if (!forced && m_keys->anyKeyHeld()) {
    m_sleepTimer = appClock().singleShot(kAutoSleepMs, this, [this] { sleep(false); });
    return;
  }
  m_sleepTimer.reset();
  // Keys go up while the game is still visible, so none stays pressed through the sleep.
  releaseAllKeys(m_session);
  m_asleep = true;
  Q_EMIT changed();
  m_session->setVisible(false);
}

// Gives nothing when no key map is stored or this key is not in it, which differs from a key
// mapped to some code.
std::optional<int> PlayController::mappedKeyCode(qint64 physical) const {
  if (!m_services || !m_services->settings) return std::nullopt;
  const auto& map = m_services->settings->values().keyMap;
  if (!map) return std::nullopt;
  const auto it = map->find(physical);
  if (it == map->end()) return std::nullopt;
  return mappableKeyCode(it->second.k);
}

// Compares the settings from before an edit with the library's present ones and chooses the
// mildest step: a restart for size or frame rate, a live resize for a new automatic base,
// otherwise nothing.
QFuture<void> PlayController::applyChangedSettings(std::optional<GameSettings> before) {
  const std::optional<GameEntry> game = currentGame();
  if (!isMounted() || !before || !game) return readyFuture();
  const GameSettings& after = game->settings;
  Q_EMIT changed();
  const bool sizeEdited = before->autoSize != after.autoSize || before->width != after.width || before->height != after.height;
  // The frame rate is handed to the core in SessionGame at the start, so a new one needs a
  // restart.
  if (sizeEdited || before->fps != after.fps) {
    if (sizeEdited) {
      // The cached size is replaced before the restart, so the new session starts with the edited
      // size, even where an app-wide one was in force.
      m_fixedSizeKnown = true;
      m_fixedSize = after.autoSize ? std::nullopt : std::optional<QSize>(QSize(after.width, after.height));
      m_fixedSizeFromGame = m_fixedSize.has_value();
    }
    return restartGame();
  }
  if (after.autoSize && before->autoBase != after.autoBase) resizeSession();
  return readyFuture();
}
