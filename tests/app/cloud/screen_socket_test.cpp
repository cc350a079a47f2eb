// The screen socket against the scripted server: its address, the two headers of the upgrade,
// refused and stalled upgrades, no server, TLS, the pings of an open socket, and the incoming
// limit with the end a late listener learns.
#include <gtest/gtest.h>

#include <QFile>
#include <QSslCertificate>
#include <QWebSocket>
#include <QWebSocketServer>

#include "account/account_exception.h"
#include "account/api_client.h"
#include "app/common/stand_in_account_controller.h"
#include "cloud/screen_socket.h"
#include "cloud_test_support.h"
#include "https_server.h"
#include "tls_files.h"
#include "ws_peer.h"

namespace {

using cloudtest::waitUntil;
using cloudtest::WsPeer;

// The failure an opening ended with.
AccountException openFailure(QFuture<std::shared_ptr<ScreenSocket>> future) {
  EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 20000));
  try {
    // waitForFinished rethrows the exception stored in the future, which is how a failed opening
    // reaches the catch below.
    future.waitForFinished();
  } catch (const AccountException& e) {
    return e;
  }
  // Reached only when the future held a socket. ADD_FAILURE marks the test as failed without
  // leaving the function, so an empty exception is returned and the caller's own comparisons still
  // run.
  ADD_FAILURE() << "the socket opened";
  return AccountException(QString(), QString());
}

TEST(ScreenSocket, TheAddressIsTheApiBaseWithWsAndTheTabIdAsAUriComponent) {
  struct Case {
    QString base;
    QString tab;
    bool viewOnly;
    QString want;
  };
  // "https" turns into "wss" because its first four letters become "ws" and the "s" stays. In the
  // id "a b/c?d" the space, slash and question mark become %20, %2F and %3F, so an id can neither
  // add a path segment nor start the query early. The third id holds punctuation that a URI
  // component leaves as it is, and "ạ" is escaped as its three UTF-8 bytes, E1 BA A1.
  const std::vector<Case> cases = {
      {"https://kavrilo.example/api", "t1", false, "wss://kavrilo.example/api/ws/emulators/t1/screen?mode=control"},
      {"http://127.0.0.1:8080", "a b/c?d", true, "ws://127.0.0.1:8080/ws/emulators/a%20b%2Fc%3Fd/screen?mode=view"},
      {"http://h", "x!~*'()-_.", false, "ws://h/ws/emulators/x!~*'()-_./screen?mode=control"},
      {"http://h", QString::fromUtf8("ạ"), false, "ws://h/ws/emulators/%E1%BA%A1/screen?mode=control"},
      // Only a leading, lower-case "http" becomes "ws".
      {"HTTPS://h", "t", false, "HTTPS://h/ws/emulators/t/screen?mode=control"},
  };
  for (const Case& c : cases) EXPECT_EQ(tabScreenUrl(c.base, c.tab, c.viewOnly), c.want);
}

TEST(ScreenSocket, TheUpgradeCarriesTheBearerTokenAndTheUserAgentOnly) {
  WsPeer peer;
  auto socket = cloudtest::await(openTabScreen(QStringLiteral("http://127.0.0.1:") + QString::number(peer.port()),
                                               QStringLiteral("Kavrilo/1.2 (Linux; 12)"), QStringLiteral("tab 7"),
                                               QStringLiteral("secret-token"), true));
  // ASSERT rather than EXPECT, since the lines below dereference the socket.
  ASSERT_TRUE(socket);
  EXPECT_TRUE(socket->isOpen());
  const auto request = peer.request();
  ASSERT_TRUE(request);
  // The id "tab 7" arrives escaped, and the final argument, true, is what selects mode=view.
  EXPECT_EQ(request->first, QStringLiteral("/ws/emulators/tab%207/screen?mode=view"));
  EXPECT_EQ(request->second.value("authorization").toString(), QStringLiteral("Bearer secret-token"));
  EXPECT_EQ(request->second.value("user-agent").toString(), QStringLiteral("Kavrilo/1.2 (Linux; 12)"));
  for (const char* device : {"x-device-mac", "x-device-name"}) EXPECT_FALSE(request->second.contains(device));
  // Messages go out whole, one each; after close nothing more is sent.
  socket->send(QByteArray("\x01\x02", 2));
  // The message must have arrived before the close below; otherwise the count at the end could not
  // tell a late first message from a forbidden second one.
  ASSERT_TRUE(waitUntil([&] { return peer.messages().size() == 1; }));
  EXPECT_EQ(peer.messages()[0], (rfbtest::Bytes{1, 2}));
  socket->close();
  // Sending on a closed socket must be harmless and silent. The count is read again only after the
  // peer has seen the close and the socket is gone, so a stray second message would have had its
  // chance to show.
  socket->send(QByteArray("\x03", 1));
  EXPECT_TRUE(peer.waitForEvent(QStringLiteral("close 1000")));
  socket.reset();
  cloudtest::flushDeletes();
  EXPECT_EQ(peer.messages().size(), 1u);
}

TEST(ScreenSocket, TheAccountOpensItWithItsTokenAndNeverRetriesARefusedUpgrade) {
  WsPeer peer;
  ApiClientConfig config;
  // The base ends in "/api", so the path expected at the peer below is "/api/ws/…" rather than
  // "/ws/…".
  config.baseUrl = QStringLiteral("http://127.0.0.1:") + QString::number(peer.port()) + QStringLiteral("/api");
  config.userAgent = QStringLiteral("Kavrilo/test");
  ApiClient api(config);
  StandInAccountController account;
  account.setApiClient(&api);
  // Signed out: no request at all.
  const AccountException out = openFailure(openTabScreen(account, QStringLiteral("t1")));
  // The failure carries status 401 although no server answered. That nothing was sent is proved by
  // the connection count at the end of the test.
  EXPECT_EQ(out.status(), 401);
  account.signIn(AccountUser{.id = QStringLiteral("u1"), .username = QStringLiteral("an"), .displayName = QStringLiteral("An")});
  auto socket = cloudtest::await(openTabScreen(account, QStringLiteral("t1")));
  ASSERT_TRUE(socket);
  ASSERT_TRUE(peer.request());
  EXPECT_EQ(peer.request()->first, QStringLiteral("/api/ws/emulators/t1/screen?mode=control"));
  EXPECT_EQ(peer.request()->second.value("authorization").toString(), QStringLiteral("Bearer stand-in"));
  EXPECT_EQ(peer.request()->second.value("user-agent").toString(), QStringLiteral("Kavrilo/test"));
  socket->close();
  socket.reset();
  // A refusal with 401 is a failure of status 0: no refresh, no second attempt.
  peer.upgrade("refuse 401");
  const AccountException refused = openFailure(openTabScreen(account, QStringLiteral("t1"), true));
  EXPECT_EQ(refused.message(), QStringLiteral("Không mở được màn hình tab: HTTP 401"));
  // The 401 stays in the message text only. Status 0 keeps it apart from the signed-out failure
  // above, whose status is 401.
  EXPECT_EQ(refused.status(), 0);
  // The refused connection has to be over before connections are counted.
  ASSERT_TRUE(peer.waitForEvent(QStringLiteral("eof")));
  // One accepted upgrade and one refused make two. A request while signed out, or a retry after
  // the refusal, would make three.
  EXPECT_EQ(peer.connections(), 2);
  cloudtest::flushDeletes();
}

TEST(ScreenSocket, ARefusedUpgradeReportsItsStatusOnce) {
  WsPeer peer;
  peer.upgrade("refuse 403");
  const AccountException e = openFailure(openScreenSocket(peer.url(), QStringLiteral("t"), ScreenSocketOptions{}));
  // The failure is classed as a network one, with the HTTP number found only in the message, so
  // code that looks at status() does not see 403.
  EXPECT_EQ(e.code(), QStringLiteral("NETWORK"));
  EXPECT_EQ(e.status(), 0);
  EXPECT_EQ(e.message(), QStringLiteral("Không mở được màn hình tab: HTTP 403"));
  cloudtest::flushDeletes();
}

TEST(ScreenSocket, AnUpgradeThatNeverComesGivesUpAfterFifteenSeconds) {
  // Declared before the opening so that its time limit is measured on the manual clock, and the
  // test need not really wait fifteen seconds.
  cloudtest::ManualTime time;
  WsPeer peer;
  peer.upgrade("stall");
  auto opening = openScreenSocket(peer.url(), QStringLiteral("t"), ScreenSocketOptions{});
  // The clock moves only after the peer has the request; this way the time limit is tested on a
  // stalled upgrade and not on a connection still being made.
  ASSERT_TRUE(peer.waitForEvent(QStringLiteral("request ")));
  // 14999 ms leaves the opening pending and one more makes 15000, which pins the limit to the
  // millisecond.
  time.clock.advance(14999);
  EXPECT_FALSE(opening.isFinished());
  time.clock.advance(1);
  const AccountException e = openFailure(opening);
  EXPECT_EQ(e.message(), QStringLiteral("Máy chủ không phản hồi. Thử lại sau."));
  // Giving up also drops the connection, which the peer sees as the end of its input.
  EXPECT_TRUE(peer.waitForEvent(QStringLiteral("eof")));
  cloudtest::flushDeletes();
}

TEST(ScreenSocket, NoServerIsANetworkFailure) {
  quint16 port;
  {
    // This peer lives just long enough to supply a port number. It is destroyed at the end of the
    // block, before the opening starts.
    WsPeer gone;
    port = gone.port();
  }
  const AccountException e = openFailure(openScreenSocket(
      QStringLiteral("ws://127.0.0.1:") + QString::number(port) + QStringLiteral("/s"), QStringLiteral("t"), {}));
  // The text differs from those for a refused upgrade and for a timeout, so the user can tell an
  // unreachable server from one that answered badly or not at all.
  EXPECT_EQ(e.message(), QStringLiteral("Không kết nối được máy chủ. Kiểm tra mạng rồi thử lại."));
  cloudtest::flushDeletes();
}

TEST(ScreenSocket, AnOpenSocketPingsEveryTwentyFiveSeconds) {
  cloudtest::ManualTime time;
  WsPeer peer;
  auto socket = cloudtest::await(openScreenSocket(peer.url(), QStringLiteral("t"), ScreenSocketOptions{}));
  time.clock.advance(24999);
  time.clock.advance(1);
  ASSERT_TRUE(peer.waitForEvent(QStringLiteral("ping")));
  time.clock.advance(25000);
  // The first ping stays in the event list, so the second is recognised by the count reaching two.
  EXPECT_TRUE(waitUntil([&] { return peer.events().filter(QStringLiteral("ping")).size() == 2; }));
  socket->close();
  // A full interval passes after the close. The count must still be two once the peer has seen the
  // close, which shows that closing stops the pings.
  time.clock.advance(25000);
  EXPECT_TRUE(peer.waitForEvent(QStringLiteral("close 1000")));
  EXPECT_EQ(peer.events().filter(QStringLiteral("ping")).size(), 2);
  socket.reset();
  cloudtest::flushDeletes();
}

TEST(ScreenSocket, WhatIsOverTheIncomingLimitEndsItAsBadDataAndALateListenerLearnsTheEnd) {
  WsPeer peer;
  // Listened to: a message of exactly the limit passes, one byte more ends the socket.
  {
    auto socket = cloudtest::await(openScreenSocket(peer.url(), QStringLiteral("t"), ScreenSocketOptions{}));
    socket->setIncomingLimit(1000);
    QList<QByteArray> got;
    int ended = 0;
    // Connecting to received makes this the listened-to case, where messages are delivered at once
    // instead of held. The socket is also the context object, so the connections end with it.
    QObject::connect(socket.get(), &ScreenSocket::received, socket.get(), [&](const QByteArray& b) { got << b; });
    QObject::connect(socket.get(), &ScreenSocket::ended, socket.get(), [&] { ++ended; });
    peer.send(rfbtest::Bytes(1000, 7));
    ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(socket->end(), ScreenSocketEnd::Open);
    // The 1000 bytes delivered earlier do not count here: for a listened-to socket the limit
    // applies to each message, and 1001 is over it by itself.
    peer.send(rfbtest::Bytes(1001, 7));
    ASSERT_TRUE(waitUntil([&] { return ended == 1; }));
    EXPECT_EQ(socket->end(), ScreenSocketEnd::BadData);
    EXPECT_FALSE(socket->isOpen());
    // The oversized message ends the socket without being delivered, even in part.
    EXPECT_EQ(got.size(), 1);
    EXPECT_TRUE(peer.waitForEvent(QStringLiteral("eof")));
    // Leaves time for a second ended signal to turn up before the count is checked again.
    cloudtest::spin(100);
    EXPECT_EQ(ended, 1) << "ended once";
    socket.reset();
    cloudtest::flushDeletes();
  }
  // Not yet listened to: what is held counts against the same limit.
  {
    auto socket = cloudtest::await(openScreenSocket(peer.url(), QStringLiteral("t"), ScreenSocketOptions{}));
    socket->setIncomingLimit(1000);
    // Nobody is connected to received, so both messages are held. Each is under 1000, but together
    // they make 1200, and the sum is what breaks the limit.
    peer.send(rfbtest::Bytes(600, 1));
    peer.send(rfbtest::Bytes(600, 2));
    ASSERT_TRUE(waitUntil([&] { return socket->end() != ScreenSocketEnd::Open; }));
    EXPECT_EQ(socket->end(), ScreenSocketEnd::BadData);
    // Going over the limit discards everything held, including the first message, which had
    // fitted.
    EXPECT_TRUE(socket->takeHeld().isEmpty());
    socket.reset();
    cloudtest::flushDeletes();
  }
  // A close before anyone listened: its code stays for the listener to come.
  {
    auto socket = cloudtest::await(openScreenSocket(peer.url(), QStringLiteral("t"), ScreenSocketOptions{}));
    peer.send(rfbtest::Bytes{9});
    // 4410 is an application close code. It must come through unchanged, with the end reported as
    // Closed and not as BadData.
    peer.close(4410);
    ASSERT_TRUE(waitUntil([&] { return socket->end() != ScreenSocketEnd::Open; }));
    EXPECT_EQ(socket->end(), ScreenSocketEnd::Closed);
    EXPECT_EQ(socket->closeCode(), 4410);
    // Unlike the overflow above, an ordinary close keeps the held bytes, so a listener that comes
    // late gets the data as well as the reason for the end.
    EXPECT_EQ(socket->takeHeld(), QList<QByteArray>{QByteArray(1, 9)}) << "what came before the close is kept";
    socket.reset();
    cloudtest::flushDeletes();
  }
}

TEST(ScreenSocket, WssIsCheckedAgainstTheTrustedCertificates) {
  const cloudtest::TlsFiles& tls = cloudtest::tlsFiles();
  WsPeer peer({QStringLiteral("--cert"), tls.cert, QStringLiteral("--key"), tls.key});
  ScreenSocketOptions trusted;
  // Starts from a copy of the default configuration and replaces its CA list with the test
  // certificate alone, so only this socket is affected.
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setCaCertificates(QSslCertificate::fromPath(tls.cert));
  trusted.tls = config;
  auto socket = cloudtest::await(openScreenSocket(peer.url(QStringLiteral("wss")), QStringLiteral("t"), trusted));
  ASSERT_TRUE(socket && socket->isOpen());
  socket->close();
  socket.reset();
  // Without the test's certificate the handshake fails.
  const AccountException e = openFailure(openScreenSocket(peer.url(QStringLiteral("wss")), QStringLiteral("t"), {}));
  EXPECT_EQ(e.message(), networkTlsText());
  cloudtest::flushDeletes();
}

}  // namespace

namespace {

// Over the local test service: the account's socket trusts what its API client trusts (the
// test CA here, given to the client only), so the remote screen works wherever the API does.
TEST(ScreenSocket, TheAccountsSocketTrustsWhatItsApiClientTrusts) {
  testservice::Server server;
  // This server never listens on a port. It is handed connections by the upgrade handler below and
  // only does the WebSocket handshake on them, hence the non-secure mode.
  QWebSocketServer sockets(QStringLiteral("screen"), QWebSocketServer::NonSecureMode);
  QList<QWebSocket*> accepted;
  QObject::connect(&sockets, &QWebSocketServer::newConnection, &sockets, [&] {
    while (QWebSocket* s = sockets.nextPendingConnection()) accepted << s;
  });
  server.upgrade("/ws/emulators/", [&](QTcpSocket* socket, const testservice::Request&) { sockets.handleConnection(socket); });
  ApiClientConfig config;
  config.baseUrl = server.baseUrl();
  // The test CA is given to the API client and nowhere else. openTabScreen receives no TLS options
  // below, so it can only connect if it takes its trust from the account's client.
  config.extraCaCertificates = testservice::Server::trustedCertificates();
  ApiClient api(config);
  StandInAccountController account;
  account.setApiClient(&api);
  account.signIn(AccountUser{.id = QStringLiteral("u1"), .username = QStringLiteral("an")});
  auto socket = cloudtest::await(openTabScreen(account, QStringLiteral("t1"), true));
  ASSERT_TRUE(socket);
  EXPECT_TRUE(socket->isOpen());
  // The opening has completed, so the upgrade is already recorded and is the newest request.
  const testservice::Request upgrade = server.requests().last();
  EXPECT_EQ(upgrade.target, "/api/ws/emulators/t1/screen?mode=view");
  EXPECT_EQ(upgrade.bearer(), "stand-in");
  socket->close();
  socket.reset();
  // Frees the server's ends after the client's socket has been closed and released.
  qDeleteAll(accepted);
  cloudtest::flushDeletes();
}

}  // namespace
