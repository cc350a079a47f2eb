// A small HTTP/1.1 server on 127.0.0.1 for the tests of the network clients: each request is
// answered by the handler of its path (without query) and the connection is closed. GET
// without body only, which is all the clients under test send.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <memory>

namespace loopback {

struct Request {
  QByteArray method;
  QByteArray target;  // path and query as sent
  QByteArray path;    // without query
  QHash<QByteArray, QByteArray> headers;  // names in lower case
};

struct Response {
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";
  bool sendLength = true;  // without: the end of the connection ends the body
  bool drop = false;       // close the connection without answering
};

class Server final : public QObject {
 public:
  using Handler = std::function<Response(const Request&)>;

  Server() {
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = m_server.nextPendingConnection()) accept(socket);
    });
    m_server.listen(QHostAddress::LocalHost, 0);
  }
  quint16 port() const { return m_server.serverPort(); }
  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:") + QString::number(port()); }
  void route(const QByteArray& path, Handler handler) { m_routes.insert(path, std::move(handler)); }
  const QList<Request>& requests() const { return m_requests; }
  int countFor(const QByteArray& path) const {
    int n = 0;
    for (const Request& r : m_requests)
      if (r.path == path) ++n;
    return n;
  }
  void close() { m_server.close(); }

 private:
  void accept(QTcpSocket* socket) {
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
      *buffer += socket->readAll();
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      if (end < 0) return;
      answer(socket, buffer->left(end));
      buffer->clear();
    });
  }

  void answer(QTcpSocket* socket, const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    request.path = request.target.left(request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    m_requests << request;
    const auto it = m_routes.constFind(request.path);
    Response response = it != m_routes.constEnd() ? (*it)(request) : Response{404, R"({"success":false})"};
    if (response.drop) {
      socket->abort();
      socket->deleteLater();
      return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\nContent-Type: " + response.contentType +
                     "\r\nConnection: close\r\n";
    if (response.sendLength) out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "\r\n" + response.body;
    socket->write(out);
    socket->disconnectFromHost();
  }

  QTcpServer m_server;
  QHash<QByteArray, Handler> m_routes;
  QList<Request> m_requests;
};

}  // namespace loopback
