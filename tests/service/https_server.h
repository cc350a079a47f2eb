// The local test service: an HTTP/1.1 server on 127.0.0.1 (HTTPS by default, with the test
// certificates) that answers each request by the handler of its path and closes the
// connection. The service's API lives under "/api", as the real one does: baseUrl() ends in
// "/api" and handlers are routed by the path below it. Modules of the service (account,
// notifications, ...) register their handlers on a Server; a test adds its own routes beside
// them or in their place (the last route of a path wins).
//
// A handler may answer as a broken peer would (silence, a body cut off or reset half-way, bytes
// that are not HTTP), and a path can be held so that its answers wait until the test releases
// them. A WebSocket endpoint takes the socket over through upgrade(). UI thread only: the
// server runs on the test's event loop, beside the client under test.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

class QTcpServer;
class QTcpSocket;

namespace testservice {

using Json = nlohmann::ordered_json;

struct Request {
  QByteArray method;
  QByteArray target;  // as sent: the whole path with the query
  QByteArray path;    // below "/api" (as sent when it does not start there), without the query
  QByteArray query;   // after "?", still encoded
  QHash<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;

  QByteArray header(const QByteArray& lowerCaseName) const { return headers.value(lowerCaseName); }
  // The decoded value of a query parameter; none when absent.
  std::optional<QString> queryValue(const QString& name) const;
  // The body as JSON (null when it is not JSON).
  Json json() const;
  // The bearer token of the authorization header; empty without one.
  QByteArray bearer() const;
};

struct Response {
  enum class Fault {
    None,
    Silent,        // the request is read and never answered; the connection stays open
    StallMidBody,  // the head (announcing the whole body) and half the body, then nothing
    ResetMidBody,  // the head and half the body, then the connection is cut
  };

  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";
  bool sendLength = true;  // without: the end of the connection ends the body
  bool drop = false;       // close the connection without answering
  Fault fault = Fault::None;
  std::optional<QByteArray> raw{};  // sent as it is in place of an HTTP answer
  QList<std::pair<QByteArray, QByteArray>> headers{};

  // {"success": true, "data": data} (with "meta" when given).
  static Response data(const Json& data, const std::optional<Json>& meta = std::nullopt);
  // {"success": false, "error": {"code", "message"}} with the status.
  static Response error(int status, const QString& code, const QString& message);
};

enum class Tls {
  Valid,        // the test CA's leaf for 127.0.0.1
  Expired,      // the same names, no longer valid
  WrongHost,    // a valid leaf for another host name
  Untrusted,    // a leaf of a CA the client does not trust
  NoHandshake,  // connections are accepted and then left alone: no TLS, no answer
  Plain,        // HTTP without TLS
};

class Server final : public QObject {
 public:
  using Handler = std::function<Response(const Request&)>;
  // Gets the socket of a WebSocket request, with the request's head still unread, for
  // QWebSocketServer::handleConnection; the handler owns the socket from then on.
  using UpgradeHandler = std::function<void(QTcpSocket* socket, const Request& head)>;

  explicit Server(Tls tls = Tls::Valid, QObject* parent = nullptr);
  ~Server() override;
  Q_DISABLE_COPY_MOVE(Server)

  quint16 port() const;
  QString origin() const;   // "https://127.0.0.1:<port>" ("http" for Plain)
  QString baseUrl() const;  // origin() + "/api"
  // The CA the client must trust for Valid, Expired and WrongHost, and its PEM file.
  static QList<QSslCertificate> trustedCertificates();
  static QString trustedCaFile();

  // The handler of the path below "/api" (exact); one registered later replaces it.
  void route(const QByteArray& path, Handler handler);
  // For paths that start with the prefix (after the exact routes; the longest prefix wins).
  void routePrefix(const QByteArray& prefix, Handler handler);
  // WebSocket requests (an "Upgrade: websocket" header) whose path starts with the prefix.
  void upgrade(const QByteArray& prefix, UpgradeHandler handler);

  // While a path is held, its requests are read and logged but answered only by release().
  void hold(const QByteArray& path);
  // Answers the held requests of the path (each by its handler, as of now) and stops holding.
  void release(const QByteArray& path);
  int heldCount(const QByteArray& path) const;
  // Answers the held request at that place in the order they came; the others stay held.
  void releaseAt(const QByteArray& path, int index);

  const QList<Request>& requests() const { return m_requests; }
  int countFor(const QByteArray& path) const;
  // The last request of the path; none when there was none.
  std::optional<Request> lastFor(const QByteArray& path) const;
  // Connections accepted (for NoHandshake: TCP connections; for TLS: after the handshake).
  int connections() const { return m_connections; }
  void close();

 private:
  struct Connection;
  void accept(QTcpSocket* socket);
  void onData(const std::shared_ptr<Connection>& c);
  void dispatch(const std::shared_ptr<Connection>& c);
  void answer(QTcpSocket* socket, const Response& response);
  const Handler* handlerFor(const QByteArray& path) const;

  Tls m_tls;
  QTcpServer* m_server = nullptr;
  QHash<QByteArray, Handler> m_routes;
  QList<std::pair<QByteArray, Handler>> m_prefixRoutes;
  QList<std::pair<QByteArray, UpgradeHandler>> m_upgrades;
  QHash<QByteArray, QList<std::pair<QPointer<QTcpSocket>, Request>>> m_held;
  QList<QByteArray> m_holding;
  QList<QPointer<QTcpSocket>> m_parked;  // sockets left open on purpose
  QList<Request> m_requests;
  int m_connections = 0;
};

}  // namespace testservice
