// The test service itself where the account tests do not reach it: a WebSocket request is
// handed over with its head unread, so that Qt's WebSocket server can take the connection (the
// place of the remote screen's endpoint).
#include <gtest/gtest.h>

#include <QWebSocket>
#include <QWebSocketServer>

#include "account_test_support.h"

using namespace accounttest;

namespace {

TEST(TestService, AWebSocketRequestIsHandedToQtsWebSocketServer) {
  testservice::Server server;
  QWebSocketServer sockets(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
  QList<QWebSocket*> accepted;
  QObject::connect(&sockets, &QWebSocketServer::newConnection, &sockets, [&] {
    while (QWebSocket* s = sockets.nextPendingConnection()) {
      accepted << s;
      QObject::connect(s, &QWebSocket::textMessageReceived, s, [s](const QString& text) { s->sendTextMessage(text + u'!'); });
    }
  });
  server.upgrade("/ws/emulators/", [&](QTcpSocket* socket, const testservice::Request&) { sockets.handleConnection(socket); });

  QWebSocket client;
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.addCaCertificates(testservice::Server::trustedCertificates());
  client.setSslConfiguration(tls);
  QString echoed;
  QObject::connect(&client, &QWebSocket::textMessageReceived, &client, [&](const QString& text) { echoed = text; });
  QObject::connect(&client, &QWebSocket::connected, &client, [&] { client.sendTextMessage(QStringLiteral("xin chào")); });
  client.open(QUrl(QStringLiteral("wss://127.0.0.1:%1/ws/emulators/t1/screen").arg(server.port())));
  ASSERT_TRUE(waitUntil([&] { return !echoed.isEmpty(); }));
  EXPECT_EQ(echoed, u8("xin chào!"));
  EXPECT_EQ(server.requests().last().path, "/ws/emulators/t1/screen");
  client.close();
  qDeleteAll(accepted);
}

}  // namespace
