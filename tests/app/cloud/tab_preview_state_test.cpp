// A card's live preview over the account's view-only screen socket: against Xtigervnc showing
// `xclock -update 1` behind websockify (whose record of each connection tells when the client
// asked for frames), and against the scripted WebSocket server for the faults: opens that
// arrive too late are closed, one open at a time, a refused open gives up and a later sync
// tries again, a connection the server ends is dropped with the picture kept.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <memory>

#include "app/common/stand_in_account_controller.h"
#include "account/api_client.h"
#include "cloud/rfb_client.h"
#include "cloud/tab_preview_state.h"
#include "cloud_test_support.h"
#include "rfb_bytes.h"
#include "vnc_peers.h"
#include "ws_peer.h"

namespace {

using cloudtest::waitUntil;
using cloudtest::WsPeer;
using namespace rfbtest;

CloudTab liveTab() { return cloudtest::runningTab(QStringLiteral("t1"), 1, 240, 320); }

// A signed-in account whose API lives on 127.0.0.1:port, so that its screen sockets go there.
struct Account {
  explicit Account(quint16 port) {
    ApiClientConfig config;
    config.baseUrl = QStringLiteral("http://127.0.0.1:") + QString::number(port) + QStringLiteral("/api");
    config.userAgent = QStringLiteral("Kavrilo/test");
    api = std::make_unique<ApiClient>(config);
    account.setApiClient(api.get());
    account.signIn(AccountUser{.id = QStringLiteral("u1"), .username = QStringLiteral("an")});
  }
  std::unique_ptr<ApiClient> api;
  StandInAccountController account;
};

// One message of a websockify record: when (ms after the connection began), which way, the bytes.
struct Recorded {
  int ms;
  bool fromClient;
  QByteArray bytes;
};

// The frames of a record file once its connection has ended (its last line is 'EOF'); none
// while it has not. Lines look like '}1234}<bytes>', (client to server) or '{1234{<bytes>',
// with the bytes written as Python's unicode_escape of their Latin-1 text.
std::optional<QList<Recorded>> readRecord(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray all = file.readAll();
  if (!all.contains("'EOF'")) return std::nullopt;
  QList<Recorded> out;
  static const QRegularExpression line(QStringLiteral(R"(^'([{}])(\d+)[{}](.*)',$)"));
  for (const QByteArray& raw : all.split('\n')) {
    const QRegularExpressionMatch m = line.match(QString::fromLatin1(raw));
    if (!m.hasMatch()) continue;
    const QByteArray text = m.captured(3).toLatin1();
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i] != '\\' || i + 1 >= text.size()) {
        bytes.append(text[i]);
        continue;
      }
      const char c = text[++i];
      if (c == 'x' && i + 2 < text.size()) {
        bytes.append(char(text.mid(i + 1, 2).toInt(nullptr, 16)));
        i += 2;
      } else if (c == 'n') bytes.append('\n');
      else if (c == 'r') bytes.append('\r');
      else if (c == 't') bytes.append('\t');
      else bytes.append(c);
    }
    out.append({m.captured(2).toInt(), m.captured(1) == QLatin1String("}"), bytes});
  }
  return out;
}

// Xtigervnc with a clock that ticks every second, behind a recording websockify.
struct ClockScreen {
  ClockScreen() {
    server = cloudtest::startXtigervnc(240, 320);
    cloudtest::startOn(*server, clock, QStringLiteral("xclock"),
                       {QStringLiteral("-update"), QStringLiteral("1"), QStringLiteral("-geometry"),
                        QStringLiteral("240x320+0+0")});
    QFile::remove(record + QStringLiteral(".1"));
    QFile::remove(record + QStringLiteral(".2"));
    bridge = cloudtest::startBridge(server->socket, {}, {}, record);
  }
  const QString record = QDir::tempPath() + QStringLiteral("/preview-record");
  std::unique_ptr<cloudtest::VncServer> server;
  cloudtest::Child clock;
  std::unique_ptr<cloudtest::Bridge> bridge;
};

TEST(TabPreviewState, ALivePreviewAsksAFrameEveryThreeSecondsAndStopsWhenThePageSays) {
  ClockScreen screen;
  Account a(screen.bridge->port);
  TabPreviewState preview(a.account);
  QList<QImage> seen;
  QObject::connect(&preview, &TabPreviewState::changed, &preview, [&] {
    if (!preview.image().isNull() && (seen.isEmpty() || seen.last().cacheKey() != preview.image().cacheKey()))
      seen << preview.image();
  });
  preview.update(liveTab(), true);
  EXPECT_TRUE(preview.connecting());
  // Three pictures of the ticking clock: the first update and two paced ones.
  ASSERT_TRUE(waitUntil([&] { return seen.size() >= 3; }, 60000)) << seen.size();
  EXPECT_FALSE(preview.decoding());
  ASSERT_NE(preview.client(), nullptr);
  EXPECT_EQ(preview.lastFrame(), preview.client()->frames());
  EXPECT_EQ(seen.last().size(), QSize(240, 320));
  EXPECT_NE(seen.last(), seen.first()) << "the clock's hands moved";

  // The page turns previews off: the connection ends at once, the picture stays.
  preview.update(liveTab(), false);
  EXPECT_EQ(preview.client(), nullptr);
  EXPECT_FALSE(preview.image().isNull());
  std::optional<QList<Recorded>> frames;
  ASSERT_TRUE(waitUntil([&] { return (frames = readRecord(screen.record + QStringLiteral(".1"))).has_value(); }, 20000));
  // The client's update requests: one full request after ServerInit, then incremental ones, each
  // at least one frame interval after the one before (the record's clock counts milliseconds).
  QList<int> incremental;
  int full = 0;
  for (const Recorded& r : *frames) {
    if (!r.fromClient || r.bytes.size() != 10 || r.bytes[0] != 3) continue;
    if (r.bytes[1] == 0) ++full;
    else incremental << r.ms;
  }
  EXPECT_EQ(full, 1);
  ASSERT_GE(incremental.size(), 2);
  for (qsizetype i = 1; i < incremental.size(); ++i) EXPECT_GE(incremental[i] - incremental[i - 1], 2990) << i;
  // No second connection: nothing reconnects while previews are off.
  cloudtest::spin(500);
  EXPECT_FALSE(QFile::exists(screen.record + QStringLiteral(".2")));
}

TEST(TabPreviewState, AHostGoingOfflineDisconnectsAndComingBackConnectsAgain) {
  ClockScreen screen;
  Account a(screen.bridge->port);
  TabPreviewState preview(a.account);
  preview.update(liveTab(), true);
  ASSERT_TRUE(waitUntil([&] { return !preview.image().isNull(); }, 60000));
  CloudTab offline = liveTab();
  offline.hostOnline = false;
  preview.update(offline, true);
  EXPECT_FALSE(preview.wantsLive());
  EXPECT_EQ(preview.client(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return readRecord(screen.record + QStringLiteral(".1")).has_value(); }, 20000))
      << "the socket was closed";
  // The host is back: the next rebuild connects again.
  preview.update(liveTab(), true);
  EXPECT_TRUE(preview.connecting());
  ASSERT_TRUE(waitUntil([&] { return preview.client() && preview.client()->state() == RfbState::Connected; }, 30000));
}

// The server's turns of a handshake for a paced client without an initial size.
void serveHandshake(WsPeer& peer, unsigned w, unsigned h) {
  peer.send(text("RFB 003.008\n"));
  ASSERT_EQ(peer.take(12 + 1 + 1 + 20 + 20).size(), 54u);
  peer.send(securityNone());
  peer.send(securityOk());
  peer.send(serverInit(w, h));
  ASSERT_EQ(peer.take(10), request(false, w, h));
}

TEST(TabPreviewState, ASocketThatOpensForAnOldGenerationIsClosedAtOnce) {
  WsPeer peer;
  Account a(peer.port());
  // Previews turned off while the socket opens: it is closed when it arrives.
  {
    TabPreviewState preview(a.account);
    preview.update(liveTab(), true);
    EXPECT_TRUE(preview.connecting());
    const int g = preview.generation();
    preview.sync();
    preview.update(liveTab(), false);
    ASSERT_TRUE(waitUntil([&] { return !preview.connecting(); }, 20000));
    EXPECT_EQ(preview.client(), nullptr);
    EXPECT_EQ(preview.generation(), g);
    ASSERT_TRUE(peer.waitForEvent(QStringLiteral("close")) || peer.hasEvent(QStringLiteral("eof")));
    EXPECT_EQ(peer.connections(), 1) << "one open at a time";
  }
  // The preview is gone before the socket opens.
  {
    auto preview = std::make_unique<TabPreviewState>(a.account);
    preview->update(liveTab(), true);
    preview.reset();
    ASSERT_TRUE(waitUntil([&] { return peer.connections() == 2; }, 20000));
    ASSERT_TRUE(peer.waitForEvent(QStringLiteral("close")) || peer.hasEvent(QStringLiteral("eof")));
    EXPECT_TRUE(peer.waitForEvent(QStringLiteral("eof")));
  }
  // The application hidden while it opens: the same.
  {
    TabPreviewState preview(a.account);
    preview.update(liveTab(), true);
    preview.setAppHidden(true);
    EXPECT_TRUE(preview.appHidden());
    ASSERT_TRUE(waitUntil([&] { return !preview.connecting(); }, 20000));
    EXPECT_EQ(preview.client(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return peer.connections() == 3; }, 20000));
    EXPECT_TRUE(peer.waitForEvent(QStringLiteral("eof")));
    // Shown again: it connects.
    preview.setAppHidden(false);
    EXPECT_TRUE(preview.connecting());
    ASSERT_TRUE(waitUntil([&] { return preview.client() != nullptr; }, 20000));
  }
  cloudtest::flushDeletes();
}

TEST(TabPreviewState, ARefusedOpenGivesUpAndTheNextSyncTriesAgain) {
  WsPeer peer;
  Account a(peer.port());
  TabPreviewState preview(a.account);
  int changes = 0;
  QObject::connect(&preview, &TabPreviewState::changed, &preview, [&] { ++changes; });
  peer.upgrade("refuse 503");
  preview.update(liveTab(), true);
  ASSERT_TRUE(waitUntil([&] { return !preview.connecting(); }, 20000));
  EXPECT_EQ(preview.client(), nullptr);
  EXPECT_EQ(preview.generation(), 2) << "the attempt was given up";
  EXPECT_GE(changes, 1);
  EXPECT_EQ(peer.connections(), 1);
  // Nothing retries by itself...
  cloudtest::spin(300);
  EXPECT_EQ(peer.connections(), 1);
  // ... the page's next rebuild does.
  peer.upgrade("ok");
  preview.update(liveTab(), true);
  ASSERT_TRUE(waitUntil([&] { return preview.client() != nullptr; }, 20000));
  EXPECT_EQ(peer.connections(), 2);
  cloudtest::flushDeletes();
}

TEST(TabPreviewState, AConnectionTheServerEndsIsDroppedAndThePictureStays) {
  WsPeer peer;
  Account a(peer.port());
  TabPreviewState preview(a.account);
  preview.update(liveTab(), true);
  ASSERT_TRUE(waitUntil([&] { return preview.client() != nullptr; }, 20000));
  ASSERT_NO_FATAL_FAILURE(serveHandshake(peer, 4, 2));
  // The black picture of ServerInit is not taken; the first update is.
  cloudtest::spin(200);
  EXPECT_TRUE(preview.image().isNull());
  peer.send(updateMessage(1, cat({rect(0, 0, 4, 2, 0), rawFill(4, 2, 200, 10, 20)})));
  ASSERT_TRUE(waitUntil([&] { return !preview.image().isNull(); }, 20000));
  EXPECT_FALSE(preview.decoding());
  EXPECT_EQ(preview.image().pixel(3, 1) & 0xFFFFFF, 0xC80A14u);
  EXPECT_EQ(preview.lastFrame(), 1);
  peer.close(4503);
  ASSERT_TRUE(waitUntil([&] { return preview.client() == nullptr; }, 20000));
  EXPECT_FALSE(preview.image().isNull());
  EXPECT_FALSE(preview.connecting()) << "no reconnect until the page rebuilds";
  // The next rebuild connects again; a new session's counting starts afresh, so its first
  // update replaces the picture though it is again update 1.
  preview.update(liveTab(), true);
  ASSERT_TRUE(waitUntil([&] { return preview.client() != nullptr; }, 20000));
  ASSERT_NO_FATAL_FAILURE(serveHandshake(peer, 4, 2));
  peer.send(updateMessage(1, cat({rect(0, 0, 4, 2, 0), rawFill(4, 2, 10, 200, 20)})));
  ASSERT_TRUE(waitUntil([&] { return (preview.image().pixel(3, 1) & 0xFFFFFF) == 0x0AC814u; }, 20000));
  cloudtest::flushDeletes();
}

}  // namespace
