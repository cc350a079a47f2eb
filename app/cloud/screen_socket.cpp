#include "cloud/screen_socket.h"

#include <QMetaMethod>
#include <QNetworkRequest>
#include <QPromise>
#include <QRegularExpression>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <utility>

#include "account/account_controller.h"
#include "account/account_exception.h"
#include "base/app_clock.h"
#include "base/host_memory.h"
#include "base/tls_trust.h"
#include "cloud/rfb_client.h"

namespace {

// encodeURIComponent: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) is percent-encoded.
QString uriComponent(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~*'()")); }

AccountException networkError(QString message) { return AccountException(QStringLiteral("NETWORK"), std::move(message)); }

// The close codes of a WebSocket that refused what it was sent: the socket gives them when it
// refuses a frame (an oversized one, reserved bits or opcode, text that is not UTF-8). An int:
// servers send codes the toolkit's enumeration does not name.
bool badDataCode(int code) {
  return code == QWebSocketProtocol::CloseCodeProtocolError ||
         code == QWebSocketProtocol::CloseCodeDatatypeNotSupported ||
         code == QWebSocketProtocol::CloseCodeWrongDatatype || code == QWebSocketProtocol::CloseCodeTooMuchData;
}

}  // namespace

QString tabScreenUrl(const QString& apiBaseUrl, const QString& tabId, bool viewOnly) {
  QString url = apiBaseUrl.startsWith(QLatin1String("http")) ? QStringLiteral("ws") + apiBaseUrl.mid(4) : apiBaseUrl;
  return url + QStringLiteral("/ws/emulators/") + uriComponent(tabId) + QStringLiteral("/screen?mode=") +
         (viewOnly ? QStringLiteral("view") : QStringLiteral("control"));
}

ScreenSocket::ScreenSocket(QWebSocket* socket, int pingIntervalMs)
    : m_socket(socket), m_pingIntervalMs(pingIntervalMs), m_incomingLimit(RfbLimits{}.maxHeldBytes) {
  m_socket->setParent(this);
  // Set before the socket opens: a frame's length is checked as soon as its header is read.
  setIncomingLimit(m_incomingLimit);
  m_queueCheck.setInterval(kQueueCheckMs);
  connect(&m_queueCheck, &QTimer::timeout, this, &ScreenSocket::checkQueue);
}

ScreenSocket::~ScreenSocket() {
  const bool hostile = m_end == ScreenSocketEnd::Broken || m_end == ScreenSocketEnd::BadData;
  delete m_socket;
  // What a broken or hostile connection was made to hold goes back to the system with it.
  if (hostile) giveBackFreedMemory();
}

void ScreenSocket::setIncomingLimit(qint64 bytes) {
  m_incomingLimit = std::max<qint64>(1, bytes);
  m_socket->setMaxAllowedIncomingFrameSize(quint64(m_incomingLimit));
  m_socket->setMaxAllowedIncomingMessageSize(quint64(m_incomingLimit));
}

void ScreenSocket::opened() {
  m_open = true;
  // The server may speak first (the RFB greeting) before the client has attached to the socket:
  // what comes until then is held for it, not lost, up to the incoming limit.
  connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& bytes) {
    if (!m_open) return;
    if (isSignalConnected(QMetaMethod::fromSignal(&ScreenSocket::received))) {
      Q_EMIT received(bytes);
    } else if (m_heldBytes + bytes.size() <= m_incomingLimit) {
      m_heldBytes += bytes.size();
      m_held.append(bytes);
    } else {
      m_held.clear();
      m_heldBytes = 0;
      finish(ScreenSocketEnd::BadData);
    }
  });
  connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
          [this](QAbstractSocket::SocketError) { finish(ScreenSocketEnd::Broken); });
  // The closing handshake has begun without this side asking: the server's close frame, or the
  // socket's answer to a frame it refused. The session is over now, not once the server has
  // also dropped the connection.
  connect(m_socket, &QWebSocket::aboutToClose, this, [this] {
    finish(badDataCode(int(m_socket->closeCode())) ? ScreenSocketEnd::BadData : ScreenSocketEnd::Closed);
  });
  connect(m_socket, &QWebSocket::disconnected, this, [this] { finish(ScreenSocketEnd::Closed); });
  schedulePing();
  m_queueCheck.start();
}

void ScreenSocket::finish(ScreenSocketEnd end) {
  if (m_end != ScreenSocketEnd::Open || m_closing) return;
  m_end = end;
  m_open = false;
  m_ping.reset();
  m_queueCheck.stop();
  m_closeCode = int(m_socket->closeCode());
  m_closeReason = m_socket->closeReason();
  // What was held stays for a listener still to come: the server's last words (a failure
  // reason before its close) are read before the end.
  // Nothing more is read, and what waits to be written is dropped; the connection itself ends
  // once the socket's own handler that brought us here has returned.
  disconnect(m_socket, nullptr, this, nullptr);
  QMetaObject::invokeMethod(m_socket, &QWebSocket::abort, Qt::QueuedConnection);
  Q_EMIT ended();
}

void ScreenSocket::checkQueue() {
  if (m_open && m_socket->bytesToWrite() > kMaxQueuedBytes) finish(ScreenSocketEnd::Broken);
}

void ScreenSocket::schedulePing() {
  m_ping = appClock().singleShot(m_pingIntervalMs, this, [this] {
    if (!m_open) return;
    m_socket->ping();
    schedulePing();
  });
}

void ScreenSocket::send(const QByteArray& bytes) {
  // The queue is looked at by its timer, not here: the sender is in the middle of its own work.
  if (m_open && m_socket->state() == QAbstractSocket::ConnectedState) m_socket->sendBinaryMessage(bytes);
}

void ScreenSocket::close() {
  m_ping.reset();
  m_queueCheck.stop();
  if (m_open) {
    m_closing = true;
    disconnect(m_socket, nullptr, this, nullptr);
    // A server that stopped reading would keep the close frame, and the queue before it, for ever.
    if (m_socket->bytesToWrite() > kMaxQueuedBytes) m_socket->abort();
    else m_socket->close();
  }
  m_open = false;
  m_held.clear();
  m_heldBytes = 0;
}

bool ScreenSocket::isOpen() const { return m_open; }

QList<QByteArray> ScreenSocket::takeHeld() {
  m_heldBytes = 0;
  return std::exchange(m_held, {});
}

// One opening in progress: settles its promise once, with the socket or with the first failure.
class ScreenSocketOpening final : public QObject {
 public:
  ScreenSocketOpening(QWebSocket* socket, ScreenSocketOptions options)
      : m_socket(std::shared_ptr<ScreenSocket>(new ScreenSocket(socket, options.pingIntervalMs),
                                               [](ScreenSocket* s) { s->deleteLater(); })) {
    m_promise.start();
    connect(socket, &QWebSocket::connected, this, [this] {
      auto open = m_socket;
      settle([&] {
        open->opened();
        m_promise.addResult(open);
      });
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket](QAbstractSocket::SocketError error) {
      // A refused upgrade names its status in the toolkit's text; only the number is kept.
      static const QRegularExpression status(QStringLiteral("status code: (\\d+)"));
      const QRegularExpressionMatch match = status.match(socket->errorString());
      if (match.hasMatch())
        fail(networkError(QStringLiteral("Không mở được màn hình tab: HTTP ") + match.captured(1)));
      else if (error == QAbstractSocket::SslHandshakeFailedError)
        fail(networkError(networkTlsText()));
      else
        fail(networkError(networkFailureText()));
    });
    connect(socket, &QWebSocket::disconnected, this, [this] { fail(networkError(networkFailureText())); });
    m_limit = appClock().singleShot(options.openLimitMs, this, [this] { fail(networkError(networkTimeoutText())); });
  }

  QFuture<std::shared_ptr<ScreenSocket>> future() { return m_promise.future(); }

 private:
  template <typename F>
  void settle(F&& fn) {
    if (m_settled) return;
    m_settled = true;
    m_limit.reset();
    // The opening's own handlers are done; the open socket keeps only its own.
    disconnect(m_socket->m_socket, nullptr, this, nullptr);
    fn();
    m_promise.finish();
    std::shared_ptr<ScreenSocket> keep = std::move(m_socket);
    deleteLater();
  }
  void fail(const AccountException& error) {
    settle([&] {
      m_socket->m_socket->abort();
      m_promise.setException(error);
    });
  }

  std::shared_ptr<ScreenSocket> m_socket;
  QPromise<std::shared_ptr<ScreenSocket>> m_promise;
  std::unique_ptr<TimerHandle> m_limit;
  bool m_settled = false;
};

QFuture<std::shared_ptr<ScreenSocket>> openScreenSocket(const QString& url, const QString& accessToken,
                                                        ScreenSocketOptions options) {
  // The socket takes the default TLS configuration as it is made.
  waitForTlsTrust();
  auto* socket = new QWebSocket();
  if (options.tls) socket->setSslConfiguration(*options.tls);
  QNetworkRequest request{QUrl(url)};
  request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
  request.setRawHeader("User-Agent", options.userAgent.toUtf8());
  auto* opening = new ScreenSocketOpening(socket, std::move(options));
  QFuture<std::shared_ptr<ScreenSocket>> future = opening->future();
  socket->open(request);
  return future;
}

QFuture<std::shared_ptr<ScreenSocket>> openTabScreen(const QString& apiBaseUrl, const QString& userAgent,
                                                     const QString& tabId, const QString& accessToken, bool viewOnly) {
  ScreenSocketOptions options;
  options.userAgent = userAgent;
  return openScreenSocket(tabScreenUrl(apiBaseUrl, tabId, viewOnly), accessToken, std::move(options));
}

QFuture<std::shared_ptr<ScreenSocket>> openTabScreen(AccountController& account, const QString& tabId, bool viewOnly) {
  ApiClient* api = account.apiClient();
  if (!api) return failedFuture<std::shared_ptr<ScreenSocket>>(networkError(networkFailureText()));
  const QString baseUrl = api->config().baseUrl;
  // The service's own trust: the system's roots and the CA certificates the client was given.
  ScreenSocketOptions options;
  options.userAgent = api->config().userAgent;
  options.tls = api->tlsConfiguration();
  return account.authorized<std::shared_ptr<ScreenSocket>>([baseUrl, options, tabId, viewOnly](const QString& token) {
    return openScreenSocket(tabScreenUrl(baseUrl, tabId, viewOnly), token, options);
  });
}
