/*
 * Runs a small HTTP/1.1 server on a local port, over TLS or plain, that can also act out network
 * failures. accept() gives a socket its Connection, onData() gathers head and body over as many
 * reads as it takes, and dispatch() logs the request and passes it to a handler, whose response
 * answer() writes. Requests to a held path wait in m_held until release() or releaseAt(). Paths
 * are stored and compared without "/api" and without the query, so routes, holds and counts must
 * be given in that form. A socket serves one request at most.
 */
#include "https_server.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include "test_certificates.h"

namespace testservice {
namespace {

// The peek in onData() asks for four bytes more, room for the blank line that ends a head of just
// this size.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;

// A code without an entry, such as the 409 of a full rental, goes out with the reason "Status";
// clients go by the number.
QByteArray statusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Null means that no TLS server is set up. NoHandshake is among these: its plain socket takes the
// connection and never replies to the client's TLS greeting.
const Leaf* leafFor(Tls tls) {
  const Certificates& c = Certificates::shared();
  switch (tls) {
    case Tls::Valid: return &c.valid;
    case Tls::Expired: return &c.expired;
    case Tls::WrongHost: return &c.wrongHost;
    case Tls::Untrusted: return &c.untrusted;
    case Tls::NoHandshake:
    case Tls::Plain: return nullptr;
  }
  return nullptr;
}

}  // namespace

// Tells an absent item from an empty one: "a=" gives an empty string for a, a query without it
// nullopt. "%20" is decoded to a space, but "+" stays a plus.
std::optional<QString> Request::queryValue(const QString& name) const {
  const QUrlQuery q(QString::fromUtf8(query));
  if (!q.hasQueryItem(name)) return std::nullopt;
  return q.queryItemValue(name, QUrl::FullyDecoded);
}

// Doesn't throw: an empty or malformed body gives a discarded value, for which is_object() and
// is_array() are false, so handlers test the type before they read.
Json Request::json() const { return Json::parse(body.toStdString(), nullptr, false); }

QByteArray Request::bearer() const {
  const QByteArray value = header("authorization");
  return value.startsWith("Bearer ") ? value.mid(7) : QByteArray();
}

Response Response::data(const Json& data, const std::optional<Json>& meta) {
  Json envelope = {{"success", true}, {"data", data}};
  if (meta) envelope["meta"] = *meta;
  return Response{200, QByteArray::fromStdString(envelope.dump())};
}

Response Response::error(int status, const QString& code, const QString& message) {
  const Json envelope = {{"success", false}, {"error", {{"code", code.toStdString()}, {"message", message.toStdString()}}}};
  return Response{status, QByteArray::fromStdString(envelope.dump())};
}

// What is known of one request while it arrives, kept alive by the readyRead connection that
// captures it. The QPointer turns null once the socket is deleted.
struct Server::Connection {
  QPointer<QTcpSocket> socket;
  bool headRead = false;
  qsizetype bodyLength = 0;
  Request request;
};

Server::Server(Tls tls, QObject* parent) : QObject(parent), m_tls(tls) {
  if (const Leaf* leaf = leafFor(tls)) {
    auto* ssl = new QSslServer(this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(leaf->chain);
    config.setPrivateKey(leaf->key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    ssl->setSslConfiguration(config);
    m_server = ssl;
  } else {
    m_server = new QTcpServer(this);
  }
  // QSslServer reports a connection once its handshake is done, so accept() gets sockets ready for
  // HTTP. The loop takes all that are waiting, as one signal may stand for several.
  connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) accept(socket);
  });
  // Port 0 lets the system choose a free port, which port() then reports.
  m_server->listen(QHostAddress::LocalHost, 0);
}

Server::~Server() {
  for (const QPointer<QTcpSocket>& s : std::as_const(m_parked))
    if (s) s->abort();
}

quint16 Server::port() const { return m_server->serverPort(); }

QString Server::origin() const {
  const bool plain = m_tls == Tls::Plain;
  return (plain ? QStringLiteral("http://127.0.0.1:") : QStringLiteral("https://127.0.0.1:")) + QString::number(port());
}

QString Server::baseUrl() const { return origin() + QStringLiteral("/api"); }

QList<QSslCertificate> Server::trustedCertificates() { return {Certificates::shared().ca}; }

QString Server::trustedCaFile() { return Certificates::shared().caFile; }

void Server::route(const QByteArray& path, Handler handler) { m_routes.insert(path, std::move(handler)); }

void Server::routePrefix(const QByteArray& prefix, Handler handler) {
  m_prefixRoutes.removeIf([&](const auto& r) { return r.first == prefix; });
  m_prefixRoutes.append({prefix, std::move(handler)});
}

// Prefixes are tried in the order added and the first match wins, unlike routePrefix(), where the
// longest does.
void Server::upgrade(const QByteArray& prefix, UpgradeHandler handler) { m_upgrades.append({prefix, std::move(handler)}); }

void Server::hold(const QByteArray& path) {
  if (!m_holding.contains(path)) m_holding.append(path);
}

// The hold is lifted and the list taken out before handlers run, so a handler may hold the path
// anew. Handlers are looked up now, not on arrival: a route changed in the meantime gives the
// answer.
void Server::release(const QByteArray& path) {
  m_holding.removeAll(path);
  const auto held = m_held.take(path);
  for (const auto& [socket, request] : held) {
    if (!socket) continue;
    const Handler* handler = handlerFor(request.path);
    answer(socket, handler ? (*handler)(request) : Response{404, R"({"success":false})"});
  }
}

// Answers one waiting request while the path stays held. Later ones move up: after releasing index
// 0 of three, the former 1 is the new 0.
void Server::releaseAt(const QByteArray& path, int index) {
  auto it = m_held.find(path);
  if (it == m_held.end() || index < 0 || index >= it->size()) return;
  const auto [socket, request] = it->takeAt(index);
  if (!socket) return;
  const Handler* handler = handlerFor(request.path);
  answer(socket, handler ? (*handler)(request) : Response{404, R"({"success":false})"});
}

int Server::heldCount(const QByteArray& path) const { return int(m_held.value(path).size()); }

// Requests still held and those passed to an upgrade handler count too, as they are logged before
// either happens.
int Server::countFor(const QByteArray& path) const {
  int n = 0;
  for (const Request& r : m_requests)
    if (r.path == path) ++n;
  return n;
}

std::optional<Request> Server::lastFor(const QByteArray& path) const {
  for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it)
    if (it->path == path) return *it;
  return std::nullopt;
}

void Server::close() { m_server->close(); }

void Server::accept(QTcpSocket* socket) {
  ++m_connections;
  socket->setParent(this);
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  if (m_tls == Tls::NoHandshake) {
    m_parked.append(socket);
    return;
  }
  auto c = std::make_shared<Connection>();
  c->socket = socket;
  connect(socket, &QTcpSocket::readyRead, this, [this, c] { onData(c); });
  // Bytes that came before readyRead was connected raise no new signal, so they are handled at
  // once.
  if (socket->bytesAvailable() > 0) onData(c);
}

void Server::onData(const std::shared_ptr<Connection>& c) {
  QTcpSocket* socket = c->socket;
  if (!socket) return;
  if (!c->headRead) {
    // Peeked, not read: a WebSocket endpoint gets the socket with the head still in it.
    const QByteArray seen = socket->peek(qMin<qint64>(socket->bytesAvailable(), kMaxHeadBytes + 4));
    const qsizetype end = seen.indexOf("\r\n\r\n");
    if (end < 0) {
      if (seen.size() > kMaxHeadBytes) socket->abort();
      return;
    }
    const QList<QByteArray> lines = seen.left(end).split('\n');
    Request& r = c->request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.target = first.value(1);
    const qsizetype q = r.target.indexOf('?');
    QByteArray path = q < 0 ? r.target : r.target.left(q);
    r.query = q < 0 ? QByteArray() : r.target.mid(q + 1);
    // "/api/v1/x" becomes "/v1/x" and "/api" an empty path, while "/apix" is left whole.
    if (path == "/api" || path.startsWith("/api/")) path = path.mid(4);
    r.path = path;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    if (r.header("upgrade").toLower() == "websocket") {
      for (const auto& [prefix, handler] : std::as_const(m_upgrades)) {
        if (!r.path.startsWith(prefix)) continue;
        m_requests << r;
        // From here the handler owns the socket: the server's slots, the deletion on disconnect
        // and the parent are all taken off, or the server would go on reading or delete it.
        disconnect(socket, nullptr, this, nullptr);
        disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->setParent(nullptr);
        handler(socket, r);
        return;
      }
    }
    // Takes the peeked head and its blank line out of the socket, so that the next read starts at
    // the body.
    socket->read(end + 4);
    c->headRead = true;
    c->bodyLength = r.header("content-length").toLongLong();
  }
  // Only what has come: read(n) sets n bytes aside before it copies, and n is the whole rest of
  // a large upload at every piece of it.
  const qint64 want = qMin<qint64>(socket->bytesAvailable(), c->bodyLength - c->request.body.size());
  if (want > 0) c->request.body += socket->read(want);
  if (c->request.body.size() < c->bodyLength) return;
  // Further bytes must not dispatch the same request a second time.
  disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
  dispatch(c);
}

void Server::dispatch(const std::shared_ptr<Connection>& c) {
  const Request& request = c->request;
  m_requests << request;
  if (m_holding.contains(request.path)) {
    m_held[request.path].append({c->socket, request});
    return;
  }
  const Handler* handler = handlerFor(request.path);
  answer(c->socket, handler ? (*handler)(request) : Response{404, R"({"success":false})"});
}

// An exact route beats a prefix, and among prefixes the longest wins whatever the order: "/a/b/"
// is chosen over "/a/" for "/a/b/c". The pointer is good only until the routes change.
const Server::Handler* Server::handlerFor(const QByteArray& path) const {
  const auto it = m_routes.constFind(path);
  if (it != m_routes.constEnd()) return &*it;
  const Handler* best = nullptr;
  qsizetype bestLength = -1;
  for (const auto& [prefix, handler] : m_prefixRoutes) {
    if (path.startsWith(prefix) && prefix.size() > bestLength) {
      best = &handler;
      bestLength = prefix.size();
    }
  }
  return best;
}

void Server::answer(QTcpSocket* socket, const Response& response) {
  if (!socket) return;
  if (response.drop) {
    socket->abort();
    return;
  }
  if (response.fault == Response::Fault::Silent) {
    m_parked.append(socket);
    return;
  }
  if (response.raw) {
    socket->write(*response.raw);
    socket->disconnectFromHost();
    return;
  }
  QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " " + statusText(response.status) +
                    "\r\nContent-Type: " + response.contentType + "\r\nConnection: close\r\n";
  // Without a length the client can tell the end of the body only by the closing of the
  // connection.
  if (response.sendLength) head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  head += "\r\n";
  if (response.fault == Response::Fault::StallMidBody || response.fault == Response::Fault::ResetMidBody) {
    // The head still announces the full length: of a body of 200 bytes 100 are sent, and the
    // client is left waiting or cut off.
    socket->write(head + response.body.left(response.body.size() / 2));
    if (response.fault == Response::Fault::StallMidBody) {
      m_parked.append(socket);
      return;
    }
    // What was written goes out before the cut.
    socket->flush();
    socket->waitForBytesWritten(1000);
    socket->abort();
    return;
  }
  // disconnectFromHost() closes only after the pending bytes are written, where abort() would
  // discard them.
  socket->write(head + response.body);
  socket->disconnectFromHost();
}

}  // namespace testservice
