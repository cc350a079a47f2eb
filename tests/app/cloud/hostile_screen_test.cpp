// What a hostile remote-screen server can do to a session, against a real one on 127.0.0.1
// (hostile_ws_server.h): every way it ends the connection, at any moment, reaches the client's
// close reason in time, what it makes the process hold stays bounded, and the socket is let go
// of (deleted, its connection ended) as soon as the session has failed.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <memory>

#include "cloud/rfb_client.h"
#include "cloud/screen_socket.h"
#include "cloud/tab_preview_state.h"
#include "cloud/tab_screen_session.h"
#include "cloud_test_support.h"
#include "hostile_ws_server.h"

namespace hostilescreen {

using cloudtest::HostileAttack;
using cloudtest::HostileWsServer;
using cloudtest::residentBytes;
using cloudtest::waitUntil;

const QString kStrange = QStringLiteral("Dữ Liệu Màn Hình Lạ");
const QString kLost = QStringLiteral("Mất Kết Nối");
const QString kNoTab = QStringLiteral("Không Tìm Thấy Tab");
const QString kNotRfb = QStringLiteral("Máy Chủ Màn Hình Không Đúng");
constexpr qint64 kMiB = qint64(1) << 20;
// A flood's bound: what the socket may queue, the kernel's buffers, and the churn of its many
// small messages, which the address sanitizer's quarantine keeps resident (up to its default
// 256 MiB) for a while.
#ifdef KV_SANITIZED
constexpr qint64 kFloodGrowth = 320 * kMiB;
#else
constexpr qint64 kFloodGrowth = 96 * kMiB;
#endif

RfbLimits smallLimits() {
  RfbLimits limits;
  limits.maxUpdateBytes = 2 * kMiB;
  limits.maxHeldBytes = 4 * kMiB;
  return limits;
}

struct HostileCase {
  const char* name;
  HostileAttack attack;
  bool rfbHandshake;   // the server has reached ServerInit first
  int attachAfterMs;   // the client attaches this long after the socket opened
  int frameIntervalMs; // 0: the viewer's continuous session; 3000: a card's paced one
  RfbLimits limits;
  QString text;
  int limitMs;
  qint64 maxGrowth;
};

std::vector<HostileCase> hostileCases() {
  return {
      {"a 1.5 GiB frame, in a viewer", HostileAttack::HugeFrame, true, 0, 0, RfbLimits{}, kStrange, 5000, 64 * kMiB},
      {"a 1.5 GiB frame, in a card", HostileAttack::HugeFrame, true, 0, 3000, RfbLimits{}, kStrange, 5000,
       64 * kMiB},
      {"a 1.5 GiB frame before the handshake", HostileAttack::HugeFrame, false, 200, 0, RfbLimits{}, kStrange, 5000,
       64 * kMiB},
      {"endless continuation frames", HostileAttack::EndlessContinuation, true, 0, 0, smallLimits(), kStrange, 5000,
       64 * kMiB},
      {"endless continuation frames, in a card", HostileAttack::EndlessContinuation, false, 0, 3000, smallLimits(),
       kStrange, 5000, 64 * kMiB},
      {"a ping flood whose pongs are never read", HostileAttack::PingFloodNotReading, true, 0, 0, RfbLimits{}, kLost,
       8000, kFloodGrowth},
      {"a close right after the 101", HostileAttack::CloseAfter101, false, 0, 0, RfbLimits{}, kNoTab, 5000,
       16 * kMiB},
      {"a close right after the 101, attached late", HostileAttack::CloseAfter101, false, 300, 0, RfbLimits{}, kNoTab,
       5000, 16 * kMiB},
      {"a close after ServerInit, attached late", HostileAttack::CloseAfter101, true, 300, 3000, RfbLimits{}, kNoTab,
       5000, 16 * kMiB},
      {"a drop right after the 101, attached late", HostileAttack::DropAfter101, false, 300, 0, RfbLimits{}, kLost,
       5000, 16 * kMiB},
      {"a drop after ServerInit", HostileAttack::DropAfter101, true, 0, 3000, RfbLimits{}, kLost, 5000, 16 * kMiB},
      // The toolkit's WebSocket unmasks what a server masked: what it carries is judged as RFB.
      {"a masked frame", HostileAttack::MaskedFrame, false, 0, 0, RfbLimits{}, kNotRfb, 5000, 16 * kMiB},
      {"a masked frame after ServerInit, attached late", HostileAttack::MaskedFrame, true, 300, 3000, RfbLimits{},
       kStrange, 5000, 16 * kMiB},
      {"reserved bits", HostileAttack::RsvBits, false, 0, 0, RfbLimits{}, kStrange, 5000, 16 * kMiB},
      {"reserved bits, attached late", HostileAttack::RsvBits, true, 300, 0, RfbLimits{}, kStrange, 5000, 16 * kMiB},
      {"an unknown opcode", HostileAttack::UnknownOpcode, false, 0, 3000, RfbLimits{}, kStrange, 5000, 16 * kMiB},
      {"an unknown opcode, attached late", HostileAttack::UnknownOpcode, true, 300, 0, RfbLimits{}, kStrange, 5000,
       16 * kMiB},
  };
}

TEST(HostileScreenServer, EveryEndReachesTheSessionInTimeAndWhatItHoldsIsBounded) {
  for (const HostileCase& c : hostileCases()) {
    SCOPED_TRACE(c.name);
    HostileWsServer server(c.attack, c.rfbHandshake);
    const qint64 before = residentBytes();
    std::shared_ptr<ScreenSocket> socket;
    try {
      socket = cloudtest::await(openScreenSocket(server.url(), QStringLiteral("t"), ScreenSocketOptions{}));
    } catch (...) {
      ADD_FAILURE() << "the socket did not open";
      continue;
    }
    QPointer<ScreenSocket> watched(socket.get());
    QElapsedTimer clock;
    clock.start();
    if (c.attachAfterMs > 0) cloudtest::spin(c.attachAfterMs);
    RfbClient client;
    client.setLimitsForTesting(c.limits);
    client.attach(std::exchange(socket, nullptr), RfbAttachOptions{.frameIntervalMs = c.frameIntervalMs});
    client.run();
    qint64 peak = before;
    const bool ended = waitUntil(
        [&] {
          peak = std::max(peak, residentBytes());
          return client.state() == RfbState::Closed;
        },
        c.limitMs);
    EXPECT_TRUE(ended) << "still " << int(client.state()) << " after " << clock.elapsed() << " ms";
    EXPECT_EQ(client.closeReason().value_or(QStringLiteral("<none>")), c.text);
    EXPECT_LT(peak - before, c.maxGrowth) << "grew by " << (peak - before) / kMiB << " MiB";
    // The failed session keeps nothing of its connection.
    cloudtest::flushDeletes();
    EXPECT_TRUE(watched.isNull()) << "the socket is kept";
    EXPECT_TRUE(waitUntil([&] { return server.clientGone() || c.attack == HostileAttack::DropAfter101; }, 5000))
        << "the connection is kept";
    client.close();
    cloudtest::flushDeletes();
    // ... and what the connection was made to hold goes back to the system.
    EXPECT_LT(residentBytes() - before, 32 * kMiB) << "kept " << (residentBytes() - before) / kMiB << " MiB";
  }
}

CloudTab hostileTab() { return cloudtest::runningTab(QStringLiteral("t1"), 1, 8, 8); }

std::function<QFuture<std::shared_ptr<ScreenSocket>>(const QString&)> openerOf(const HostileWsServer& server) {
  const QString url = server.url();
  return [url](const QString&) { return openScreenSocket(url, QStringLiteral("t"), ScreenSocketOptions{}); };
}

// What the viewer and a card meet: the attacks with the session's own (default) limits.
struct EndCase {
  const char* name;
  HostileAttack attack;
  bool rfbHandshake;
  QString text;
  qint64 maxGrowth;
};

std::vector<EndCase> endCases() {
  return {
      {"a 1.5 GiB frame", HostileAttack::HugeFrame, true, kStrange, 64 * kMiB},
      {"a ping flood whose pongs are never read", HostileAttack::PingFloodNotReading, true, kLost, kFloodGrowth},
      {"a close right after the 101", HostileAttack::CloseAfter101, false, kNoTab, 16 * kMiB},
      {"a close after ServerInit", HostileAttack::CloseAfter101, true, kNoTab, 16 * kMiB},
      {"a drop right after the 101", HostileAttack::DropAfter101, false, kLost, 16 * kMiB},
      {"a masked frame", HostileAttack::MaskedFrame, false, kNotRfb, 16 * kMiB},
      {"reserved bits", HostileAttack::RsvBits, false, kStrange, 16 * kMiB},
      {"reserved bits after ServerInit", HostileAttack::RsvBits, true, kStrange, 16 * kMiB},
      {"an unknown opcode", HostileAttack::UnknownOpcode, false, kStrange, 16 * kMiB},
  };
}

TEST(HostileScreenServer, TheViewerShowsEveryEndWithItsTextInTime) {
  for (const EndCase& c : endCases()) {
    SCOPED_TRACE(c.name);
    HostileWsServer server(c.attack, c.rfbHandshake);
    const qint64 before = residentBytes();
    TabScreenSession session(openerOf(server), [](const QString&, CloudTabAction) { return QFuture<void>(); },
                             hostileTab());
    session.start();
    qint64 peak = before;
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(waitUntil(
        [&] {
          peak = std::max(peak, residentBytes());
          return session.errorText().has_value();
        },
        8000))
        << "still opening after " << clock.elapsed() << " ms";
    EXPECT_EQ(session.errorText().value_or(QStringLiteral("<none>")), c.text);
    EXPECT_FALSE(session.showsPicture());
    EXPECT_LT(peak - before, c.maxGrowth) << "grew by " << (peak - before) / kMiB << " MiB";
    EXPECT_TRUE(waitUntil([&] { return server.clientGone() || c.attack == HostileAttack::DropAfter101; }, 5000))
        << "the connection is kept";
    session.close();
    cloudtest::flushDeletes();
  }
}

TEST(HostileScreenServer, ACardDropsEveryBadConnectionInTime) {
  for (const EndCase& c : endCases()) {
    SCOPED_TRACE(c.name);
    HostileWsServer server(c.attack, c.rfbHandshake);
    const qint64 before = residentBytes();
    TabPreviewState preview(openerOf(server));
    bool sawClient = false;
    QObject::connect(&preview, &TabPreviewState::changed, &preview, [&] { sawClient |= preview.client() != nullptr; });
    preview.update(hostileTab(), true);
    qint64 peak = before;
    EXPECT_TRUE(waitUntil(
        [&] {
          peak = std::max(peak, residentBytes());
          return sawClient && !preview.client() && !preview.connecting();
        },
        8000))
        << "the card still holds its connection";
    EXPECT_LT(peak - before, c.maxGrowth) << "grew by " << (peak - before) / kMiB << " MiB";
    EXPECT_TRUE(waitUntil([&] { return server.clientGone() || c.attack == HostileAttack::DropAfter101; }, 5000))
        << "the connection is kept";
    // Nothing reconnects until the page rebuilds.
    EXPECT_EQ(server.connections(), 1);
    cloudtest::flushDeletes();
  }
}

// A flood of pings whose answers the server does read: the answers keep up or the connection
// ends as lost; either way memory stays bounded.
TEST(HostileScreenServer, APingFloodTheServerReadsKeepsMemoryBounded) {
  HostileWsServer server(HostileAttack::PingFloodReading, true, 3000);
  const qint64 before = residentBytes();
  TabScreenSession session(openerOf(server), [](const QString&, CloudTabAction) { return QFuture<void>(); },
                           hostileTab());
  session.start();
  qint64 peak = before;
  cloudtest::spin(100);
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 3500 && !session.errorText()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    peak = std::max(peak, residentBytes());
  }
  EXPECT_LT(peak - before, kFloodGrowth) << "grew by " << (peak - before) / kMiB << " MiB";
  if (session.errorText()) EXPECT_EQ(*session.errorText(), kLost);
  session.close();
  cloudtest::flushDeletes();
}

}  // namespace hostilescreen
