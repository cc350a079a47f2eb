/*
 * Runs a sign-in through the system's browser and takes its result back over a local socket. A
 * start opens the server first, because the start request carries its port, then keeps the answer,
 * arms the timer and opens the browser. The browser's callback passes from the socket through the
 * head parser to the sign-in object, which answers with a redirect and exchanges the grant once
 * that connection is gone. Callbacks are refused until the start answer is there and after one
 * grant has been accepted. Timeout, cancel, failure and a finished exchange all end in the same
 * stop step, which may run repeatedly.
 */
#include "account/browser_sign_in.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

#include "account/account_controller.h"
#include "account/account_exception.h"
#include "base/app_clock.h"
#include "base/app_log.h"
#include "base/coroutine.h"
#include "base/url_launcher.h"

// Splits the first line at single spaces into exactly three parts, so a doubled space is refused.
// "GET /callback?grant=a%2Bb HTTP/1.1" gives method GET, path "/callback" and grant "a+b". Without
// a "grant" item the field stays none, which differs from an empty grant.
std::optional<LoopbackRequest> parseLoopbackHead(const QByteArray& head) {
  const qsizetype lineEnd = head.indexOf("\r\n");
  const QByteArray line = lineEnd < 0 ? head : head.left(lineEnd);
  const QList<QByteArray> parts = line.split(' ');
  if (parts.size() != 3 || parts[0].isEmpty() || !parts[2].startsWith("HTTP/1.")) return std::nullopt;
  const QByteArray& target = parts[1];
  if (!target.startsWith('/')) return std::nullopt;
  LoopbackRequest request;
  request.method = parts[0];
  const qsizetype q = target.indexOf('?');
  request.path = QString::fromLatin1(q < 0 ? target : target.left(q));
  if (q >= 0) {
    const QUrlQuery query(QString::fromLatin1(target.mid(q + 1)));
    if (query.hasQueryItem(QStringLiteral("grant")))
      request.grant = query.queryItemValue(QStringLiteral("grant"), QUrl::FullyDecoded);
  }
  return request;
}

bool isGrantRequest(const LoopbackRequest& request) {
  return request.method == "GET" && request.path == QLatin1String("/callback") && request.grant &&
         !request.grant->isEmpty();
}

QString loopbackRedirectLocation(const QString& startUrl) {
  const QUrl url(startUrl);
  QString origin = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
  if (url.port() >= 0) {
    const int standard = url.scheme() == QLatin1String("https") ? 443 : url.scheme() == QLatin1String("http") ? 80 : -1;
    if (url.port() != standard) origin += QLatin1Char(':') + QString::number(url.port());
  }
  return origin + QStringLiteral("/app-login?done=1");
}

// An answer of 30 s waits 60 s, one of 900 s waits 600 s.
int browserWaitSeconds(int expiresInSeconds) { return std::clamp(expiresInSeconds, 60, 600); }

QString providerLabel(const QString& provider) {
  return provider == QLatin1String("apple") ? QStringLiteral("Apple") : QStringLiteral("Google");
}

// --- LoopbackServer

LoopbackServer::LoopbackServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_server(new QTcpServer(this)) {
  // A full backlog refuses at the socket; every accepted connection is read on its own.
  m_server->setMaxPendingConnections(kLoopbackConnectionLimit);
  connect(m_server, &QTcpServer::newConnection, this, &LoopbackServer::onConnection);
}

LoopbackServer::~LoopbackServer() { close(); }

bool LoopbackServer::listen() { return m_server->listen(QHostAddress(QHostAddress::LocalHost), 0); }

quint16 LoopbackServer::port() const { return m_server->isListening() ? m_server->serverPort() : 0; }

bool LoopbackServer::isListening() const { return m_server->isListening(); }

void LoopbackServer::close() {
  m_server->close();
  // A copy, since drop() removes entries from m_order during the loop.
  const QList<QTcpSocket*> open = m_order;
  for (QTcpSocket* socket : open) drop(socket);
  // Answers still going out are cut as well.
  for (QTcpSocket* socket : findChildren<QTcpSocket*>()) {
    socket->abort();
    socket->deleteLater();
  }
}

void LoopbackServer::onConnection() {
  while (QTcpSocket* socket = m_server->nextPendingConnection()) {
    // Taken over from the QTcpServer, so that close() also finds sockets that have left m_heads
    // and m_order but are still sending.
    socket->setParent(this);
    // Room is made before the new socket is added, so the two containers never hold more than the
    // limit.
    if (m_order.size() >= kLoopbackConnectionLimit) drop(m_order.first());
    m_heads.insert(socket, QByteArray());
    m_order.append(socket);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    // Errors of the stream only end that connection.
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
      if (m_heads.contains(socket)) drop(socket);
    });
    QPointer<QTcpSocket> ref(socket);
    // The time counts from the accept and is not extended by arriving bytes, so a slow trickle is
    // dropped too. A socket already being answered has left m_heads and is spared.
    QTimer::singleShot(kLoopbackIdleMs, this, [this, ref] {
      if (ref && m_heads.contains(ref.data())) drop(ref.data());
    });
    // Bytes may have arrived before readyRead was connected, and no further signal need come for
    // them.
    if (socket->bytesAvailable() > 0) onReadable(socket);
  }
}

void LoopbackServer::onReadable(QTcpSocket* socket) {
  auto it = m_heads.find(socket);
  if (it == m_heads.end()) {
    socket->readAll();  // a body after the head: not wanted
    return;
  }
  QByteArray& head = it.value();
  // The four extra bytes leave room for the blank line after a head of exactly the limit: with
  // 16384 bytes of head, the terminator starts at index 16384 and is still found. The buffer never
  // grows past 16388 bytes.
  head += socket->read(kLoopbackHeadLimit + 4 - head.size());
  const qsizetype end = head.indexOf("\r\n\r\n");
  if (end < 0 && head.size() <= kLoopbackHeadLimit) return;
  std::optional<LoopbackRequest> request;
  if (end >= 0 && end <= kLoopbackHeadLimit) request = parseLoopbackHead(head.left(end));
  // The socket leaves both containers before the handler runs: later bytes are then discarded
  // instead of parsed as a second request, and the idle timer and error handler no longer touch
  // it. The head reference is dead from here on; the request holds its own copies.
  m_heads.erase(it);
  m_order.removeOne(socket);
  answer(socket, request && m_handler ? m_handler(*request) : LoopbackAnswer{});
}

void LoopbackServer::answer(QTcpSocket* socket, const LoopbackAnswer& reply) {
  QByteArray out = reply.status == 302 ? QByteArray("HTTP/1.1 302 Found\r\n") : QByteArray("HTTP/1.1 404 Not Found\r\n");
  if (reply.status == 302) out += "location: " + reply.location.toUtf8() + "\r\n";
  out += "content-length: 0\r\nconnection: close\r\n\r\n";
  // The continuation runs once the answer is out (or the connection is gone): exactly once.
  auto once = std::make_shared<std::function<void()>>(reply.afterSent);
  auto fire = [once] {
    if (!*once) return;
    const std::function<void()> fn = std::exchange(*once, {});
    fn();
  };
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  // The application is the context rather than this server, so the continuation still runs when
  // close() aborts the socket or the server is deleted first. The disconnected signal leads here
  // through deleteLater.
  connect(socket, &QObject::destroyed, QCoreApplication::instance(), fire);
  socket->write(out);
  socket->disconnectFromHost();
}

void LoopbackServer::drop(QTcpSocket* socket) {
  m_heads.remove(socket);
  m_order.removeOne(socket);
  // Disconnected before the abort, so that signals from the abort cannot come back into this
  // object for a socket it has just forgotten.
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

// --- BrowserSignIn

BrowserSignIn::BrowserSignIn(AccountController* account, QString provider, Hooks hooks, QObject* parent)
    : QObject(parent), m_account(account), m_provider(std::move(provider)), m_hooks(std::move(hooks)) {
  // Quietly: the toolkit's launcher prints the sign-in address when it finds no browser.
  if (!m_hooks.openUrl) m_hooks.openUrl = [](const QUrl& url) { return openUrlQuietly(url); };
}

BrowserSignIn::~BrowserSignIn() { stop(); }

quint16 BrowserSignIn::port() const { return m_server ? m_server->port() : 0; }

// Resets the state of the previous try and raises m_generation, so that a start request still
// pending from that try finds a different number when it resumes and changes nothing. This is also
// the only place that clears m_exchanging.
void BrowserSignIn::start() {
  stop();
  m_starting = true;
  m_error = nullptr;
  m_start.reset();
  m_exchanging = false;
  m_waitSeconds = 0;
  m_browserOpened.reset();
  Q_EMIT changed();
  run(++m_generation);
}

QFuture<void> BrowserSignIn::run(quint64 generation) {
  try {
    auto* server = new LoopbackServer([this](const LoopbackRequest& r) { return handleCallback(r); }, this);
    if (!server->listen()) {
      delete server;
      throw AppError(QStringLiteral("không mở được cổng chờ trên máy"));
    }
    m_server = server;
    if (!m_account) throw AppError(QStringLiteral("không có tài khoản"));
    QFuture<DesktopLoginStart> request = m_account->startDesktopLogin(m_provider, server->port());
    const DesktopLoginStart answer = co_await request;
    // The page may have gone or started again during the wait; then this answer belongs to no
    // current try.
    if (m_detached || generation != m_generation) co_return;
    m_start = answer;
    m_waitSeconds = browserWaitSeconds(answer.expiresInSeconds);
    Q_EMIT changed();
    m_timer = appClock().singleShot(m_waitSeconds * 1000, this, [this] { onTimeout(); });
    openBrowser();
  } catch (...) {
    if (m_detached || generation != m_generation) co_return;
    m_error = std::current_exception();
    stop();
    appLogError(QStringLiteral("Đăng nhập trình duyệt"), apiErrorText(m_error));
  }
  if (generation == m_generation) {
    m_starting = false;
    Q_EMIT changed();
  }
}

void BrowserSignIn::openBrowser() {
  if (!m_start) return;
  bool opened = false;
  try {
    // Only a web address reaches here (the start request refuses others).
    opened = m_hooks.openUrl(QUrl(m_start->url));
  } catch (...) {
    opened = false;
  }
  // An unset m_browserOpened differs from both true and false, so the first try always emits
  // changed().
  const bool changedLook = m_browserOpened != opened;
  m_browserOpened = opened;
  if (m_detached) return;
  if (changedLook) Q_EMIT changed();
  if (!opened) Q_EMIT toast(QStringLiteral("Không Mở Được Trình Duyệt"));
}

void BrowserSignIn::cancel() {
  stop();
  if (!m_detached) Q_EMIT finished(false);
}

void BrowserSignIn::onTimeout() {
  stop();
  // Once a grant was accepted, the exchange reports the result itself; a timeout message here
  // would contradict it.
  if (m_detached || m_exchanging) return;
  Q_EMIT toast(QStringLiteral("Hết Thời Gian — Bấm Lại Nút ") + label());
  Q_EMIT finished(false);
}

void BrowserSignIn::detach() {
  m_detached = true;
  stop();
}

// Anything but the first valid grant gets the default 404. m_exchanging is set at once, before the
// reply goes out, so a reloaded callback page cannot start a second exchange.
LoopbackAnswer BrowserSignIn::handleCallback(const LoopbackRequest& request) {
  if (!isGrantRequest(request) || !m_start || m_exchanging) return {};
  m_exchanging = true;
  if (!m_detached) Q_EMIT changed();
  LoopbackAnswer reply;
  reply.status = 302;
  reply.location = loopbackRedirectLocation(m_start->url);
  // The continuation can outlive this object, hence the guarded pointer and the copied grant.
  QPointer<BrowserSignIn> self(this);
  const QString grant = *request.grant;
  reply.afterSent = [self, grant] {
    if (self) self->exchange(grant);
  };
  return reply;
}

void BrowserSignIn::exchange(QString grant) {
  if (!m_account || !m_start) return;
  // Not a member coroutine: the exchange and the window's focus go on when the page has gone.
  QFuture<void> job = m_account->exchangeDesktopGrant(*m_start, std::move(grant));
  QPointer<BrowserSignIn> self(this);
  // Copied out, because the focus hook must still be callable when this object is gone.
  const std::function<void()> focus = m_hooks.focusSelf;
  corofuture::whenSettled(job, [job, self, focus]() mutable {
    std::exception_ptr failure;
    try {
      // Called for its exception: a failed exchange throws here and is kept for the log and the
      // toast.
      corofuture::settledValue(job);
    } catch (...) {
      failure = std::current_exception();
    }
    if (self) self->stop();
    if (focus) focus();
    if (failure) appLogError(QStringLiteral("Đổi mã đăng nhập trình duyệt"), apiErrorText(failure));
    if (!self || self->m_detached) return;
    if (failure) Q_EMIT self->toast(apiErrorText(failure));
    Q_EMIT self->finished(!failure);
  });
}

// Leaves m_start and m_exchanging alone, so an exchange whose continuation fires while the sockets
// are being cut still finds its start answer. m_server is cleared before closing, so a nested call
// finds nothing left to close, and deleteLater keeps the server alive until the current call has
// returned.
void BrowserSignIn::stop() {
  m_timer.reset();
  if (LoopbackServer* server = std::exchange(m_server, nullptr)) {
    server->close();
    server->deleteLater();
  }
}
