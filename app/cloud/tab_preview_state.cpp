/*
 * Keeps a small picture of a tab fresh while it is wanted. A change of tab, live switch or
 * application visibility ends in sync, which opens a socket or drops the client. An opened socket
 * gets an RfbClient, whose notifications lead to takeFrame; that copies the pixels, converts them
 * on a worker and stores the image here. The generation ties late results to the connection that
 * asked for them.
 */
#include "cloud/tab_preview_state.h"

#include <QPointer>
#include <QtConcurrent>

#include <cstring>
#include <exception>

#include "account/account_exception.h"
#include "base/app_log.h"
#include "base/coroutine.h"
#include "cloud/rfb_client.h"
#include "cloud/screen_socket.h"
#include "cloud/tab_card_rules.h"
#include "startup/app_visibility.h"

// The controller is captured by reference and used at each connect, so it must outlive this
// object.
TabPreviewState::TabPreviewState(AccountController& account, QObject* parent)
    : TabPreviewState([&account](const QString& tabId) { return openTabScreen(account, tabId, true); }, parent) {}

TabPreviewState::TabPreviewState(Opener opener, QObject* parent) : QObject(parent), m_opener(std::move(opener)) {
  // The current value is read here because the connection carries later changes; with no
  // AppVisibility instance the application counts as shown.
  if (AppVisibility* visibility = AppVisibility::instance()) {
    m_appHidden = visibility->hidden();
    connect(visibility, &AppVisibility::hiddenChanged, this, &TabPreviewState::setAppHidden);
  }
}

TabPreviewState::~TabPreviewState() {
  // A socket still opening is closed when it arrives: the generation has moved on and the
  // opening's handler finds this object gone.
  disconnectSocket();
}

void TabPreviewState::update(const CloudTab& tab, bool live) {
  m_tab = tab;
  m_live = live;
  sync();
}

bool TabPreviewState::wantsLive() const { return m_live && !m_appHidden && tabPreviewIsLive(m_tab); }

void TabPreviewState::setAppHidden(bool hidden) {
  m_appHidden = hidden;
  sync();
}

// While a socket is opening neither branch applies. If the preview stops being wanted then, the
// handler in connectSocket closes the socket on arrival; if it is wanted again before that, the
// same opening is used.
void TabPreviewState::sync() {
  const bool wants = wantsLive();
  if (wants && !m_client && !m_connecting) connectSocket();
  else if (!wants && m_client) {
    disconnectSocket();
    Q_EMIT changed();
  }
}

void TabPreviewState::connectSocket() {
  const int g = ++m_generation;
  m_connecting = true;
  QFuture<std::shared_ptr<ScreenSocket>> opening;
  try {
    opening = m_opener(m_tab.id);
  } catch (...) {
    // An opener that throws becomes a failed future, so both kinds of failure reach the one
    // handler below.
    opening = failedFuture<std::shared_ptr<ScreenSocket>>(AppError(QStringLiteral("không mở được")));
  }
  QPointer<TabPreviewState> self(this);
  corofuture::whenSettled(opening, [self, g, opening]() mutable {
    std::shared_ptr<ScreenSocket> socket;
    std::exception_ptr failure;
    try {
      socket = corofuture::settledValue(opening);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) {
      if (socket) socket->close();
      return;
    }
    self->m_connecting = false;
    if (failure) {
      QString text;
      try {
        std::rethrow_exception(failure);
      } catch (const AccountException& e) {
        text = e.message();
      } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
      } catch (...) {
        text = QStringLiteral("?");
      }
      appLogError(QStringLiteral("RFB"), text);
      // Given up; the page's next rebuild tries again.
      if (g == self->m_generation) {
        ++self->m_generation;
        Q_EMIT self->changed();
      }
      return;
    }
    if (!socket) return;
    if (g != self->m_generation || !self->wantsLive()) {
      socket->close();
      return;
    }
    auto* client = new RfbClient();
    client->attach(socket, RfbAttachOptions{.frameIntervalMs = kFrameIntervalMs});
    connect(client, &RfbClient::changed, self, &TabPreviewState::onClientChanged);
    self->m_client = client;
    self->m_lastFrame = 0;  // the new session counts its updates from 0
    Q_EMIT self->changed();
    client->run();
  });
}

void TabPreviewState::disconnectSocket() {
  ++m_generation;
  // m_client is emptied and the signal cut before close, so a notification caused by closing
  // cannot come back into onClientChanged.
  RfbClient* client = std::exchange(m_client, nullptr);
  if (!client) return;
  disconnect(client, nullptr, this, nullptr);
  client->close();
  // It may be the sender of the notification that brought us here.
  client->deleteLater();
}

void TabPreviewState::onClientChanged() {
  if (!m_client) return;
  if (m_client->state() == RfbState::Closed) {
    disconnectSocket();
    Q_EMIT changed();
    return;
  }
  takeFrame();
}

void TabPreviewState::takeFrame() {
  if (!m_client || m_decoding) return;
  const std::shared_ptr<const PixelBlock>& picture = m_client->picture();
  const int width = m_client->pictureWidth();
  const int height = m_client->pictureHeight();
  const int n = m_client->frames();
  if (!picture || n == m_lastFrame || width <= 0 || height <= 0) return;
  const std::size_t words = std::size_t(width) * std::size_t(height);
  // A 240 by 320 picture needs 76800 words; with a smaller block the copy below would read past
  // its end.
  if (picture->size() < words) return;
  m_decoding = true;
  const int g = m_generation;
  // The in-place decoder writes its next update into these pixels on this thread, so they are
  // copied here; the image is made from the copy off the UI thread.
  auto pixels = std::make_shared<std::vector<std::uint32_t>>(picture->words(), picture->words() + words);
  QFuture<QImage> decode = QtConcurrent::run([pixels, width, height] {
    // The view borrows the copied words, four bytes a pixel with no row padding. Converting to
    // another format gives the result its own memory, so it may outlive the buffer.
    const QImage view(reinterpret_cast<const uchar*>(pixels->data()), width, height, width * 4,
                      QImage::Format_RGBA8888);
    return view.convertToFormat(QImage::Format_RGB32);
  });
  QPointer<TabPreviewState> self(this);
  corofuture::whenSettled(decode, [self, decode, g, n]() mutable {
    QImage image;
    try {
      image = corofuture::settledValue(decode);
    } catch (...) {
    }
    if (!self) return;  // the new image goes with this handler
    self->m_decoding = false;
    if (image.isNull()) return;
    self->m_image = std::move(image);
    // An image from an earlier connection is still shown, but its number must not be compared with
    // the new session's count.
    if (g == self->m_generation) self->m_lastFrame = n;
    Q_EMIT self->changed();
    // Frames that came during the conversion were turned away by m_decoding. If 4 was converted
    // while 5 and 6 came, 6 differs from 4 and is taken now; 5 is skipped.
    if (self->m_client && self->m_client->frames() != self->m_lastFrame) self->takeFrame();
  });
}
