// The viewer's session with a tab: the pointer map, its keys and keypad keys as RFB input on
// the scripted WebSocket server, the generations of its connects (a socket that opens late is
// closed), a close in the middle of the handshake, restart and stop, the pause while hidden,
// and a picture of Xtigervnc behind websockify that reaches the screen.
#include <gtest/gtest.h>

#include <QPromise>

#include <memory>

#include "account/account_exception.h"
#include "cloud/screen_socket.h"
#include "cloud/tab_screen_session.h"
#include "cloud_test_support.h"
#include "rfb_bytes.h"
#include "vnc_peers.h"
#include "ws_peer.h"

namespace {

using cloudtest::waitUntil;
using cloudtest::WsPeer;
using namespace rfbtest;

const Bytes kVersion38 = text("RFB 003.008\n");
constexpr std::size_t kHandshake = 12 + 1 + 1 + 20 + 28 + 10;  // with the tab's size asked for

CloudTab screenTab() {
  CloudTab t;
  t.id = QStringLiteral("t7");
  t.number = 7;
  t.screenWidth = 240;
  t.screenHeight = 320;
  return t;
}

TabScreenSession::Opener openerOf(const QString& url) {
  return [url](const QString&) { return openScreenSocket(url, QStringLiteral("token"), ScreenSocketOptions{}); };
}

// The tab actions, answered by the test.
struct Actions {
  TabScreenSession::ActionRunner runner() {
    return [this](const QString& tabId, CloudTabAction action) {
      asked.append({tabId, action});
      promise = std::make_shared<QPromise<void>>();
      promise->start();
      return promise->future();
    };
  }
  QList<std::pair<QString, CloudTabAction>> asked;
  std::shared_ptr<QPromise<void>> promise;
};

// A session on the scripted server, connected up to ServerInit at 240 × 320.
struct Scripted {
  explicit Scripted(bool handshake = true) : session(openerOf(peer.url()), actions.runner(), screenTab()) {
    QObject::connect(&session, &TabScreenSession::toast, &session,
                     [this](const QString& text, bool ok) { toasts.append({text, ok}); });
    QObject::connect(&session, &TabScreenSession::closeRequested, &session, [this] { ++closeRequests; });
    session.start();
    if (!handshake) return;
    EXPECT_TRUE(waitUntil([&] { return session.client() != nullptr; }));
    peer.send(kVersion38);
    EXPECT_EQ(peer.take(kHandshake).size(), kHandshake);
    peer.send(securityNone());
    peer.send(securityOk());
    peer.send(serverInit(240, 320));
    EXPECT_TRUE(waitUntil([&] { return session.client()->state() == RfbState::Connected; }));
  }
  ~Scripted() {
    session.close();
    cloudtest::flushDeletes();
  }
  WsPeer peer;
  Actions actions;
  TabScreenSession session;
  QList<std::pair<QString, bool>> toasts;
  int closeRequests = 0;
};

TEST(TabScreenSession, ThePictureFitsTheAreaAndPositionsMapNearestPixel) {
  struct Case {
    double x, y;
    QPoint at;
  };
  const double scale = screenFitScale(600, 500, 240, 320);
  EXPECT_DOUBLE_EQ(scale, 1.5625);
  EXPECT_DOUBLE_EQ(240 * scale, 375);
  for (const Case& c : {Case{374, 10, {239, 6}}, Case{0, 0, {0, 0}}, Case{-5, 900, {0, 319}}, Case{1.5, 1.57, {0, 1}}})
    EXPECT_EQ(screenPointAt(c.x, c.y, scale, 240, 320), c.at) << c.x << "," << c.y;
  EXPECT_DOUBLE_EQ(screenFitScale(100, 100, 0, 0), 0);
  EXPECT_DOUBLE_EQ(screenFitScale(-10, 100, 10, 10), 0);
}

TEST(TabScreenSession, KeysAndThePointerAreSentAsTheViewerMapsThem) {
  cloudtest::ManualTime time;
  Scripted s;
  const auto key = [](bool down, std::uint32_t k) { return keyEvent(down, k); };
  const Bytes shiftDown = key(true, 0xFFE1), shiftUp = key(false, 0xFFE1);
  // Keypad 2 held: a key down every 80 ms after 400 ms, then the release.
  s.session.keypadKey('2', true);
  EXPECT_EQ(s.peer.take(8), key(true, 0x32));
  time.clock.advance(400);
  time.clock.advance(80);
  time.clock.advance(80);
  s.session.keypadKey('2', false);
  EXPECT_EQ(s.peer.take(32), cat({key(true, 0x32), key(true, 0x32), key(true, 0x32), key(false, 0x32)}));
  time.clock.advance(1000);
  // * is wrapped in Shift_L, its repeats are not.
  s.session.keypadKey('*', true);
  time.clock.advance(400);
  s.session.keypadKey('*', false);
  EXPECT_EQ(s.peer.take(40), cat({shiftDown, key(true, 0x2A), key(true, 0x2A), key(false, 0x2A), shiftUp}));
  // Soft keys, ok and Del; codes the keypad does not send are ignored.
  for (int code : {-6, -7, -5, 127, 200, -9}) {
    s.session.keypadKey(code, true);
    s.session.keypadKey(code, false);
  }
  EXPECT_EQ(s.peer.take(64), cat({key(true, 0xFFBE), key(false, 0xFFBE), key(true, 0xFFBF), key(false, 0xFFBF),
                                  key(true, 0xFF0D), key(false, 0xFF0D), key(true, 0xFF08), key(false, 0xFF08)}));
  // PC keys: A typed at key down, nothing at key up; Backspace does not repeat, Left does.
  EXPECT_TRUE(s.session.pcKey(Qt::Key_A, false, QStringLiteral("A"), true, false));
  EXPECT_TRUE(s.session.pcKey(Qt::Key_A, false, QStringLiteral("A"), false, false));
  EXPECT_TRUE(s.session.pcKey(Qt::Key_Backspace, false, {}, true, false));
  EXPECT_TRUE(s.session.pcKey(Qt::Key_Backspace, false, {}, true, true));
  EXPECT_TRUE(s.session.pcKey(Qt::Key_Backspace, false, {}, false, false));
  EXPECT_TRUE(s.session.pcKey(Qt::Key_Left, false, {}, true, false));
  EXPECT_TRUE(s.session.pcKey(Qt::Key_Left, false, {}, true, true));
  EXPECT_TRUE(s.session.pcKey(Qt::Key_Left, false, {}, false, false));
  EXPECT_TRUE(s.session.pcKey(Qt::Key_Enter, true, {}, true, true));  // numpad Enter: no repeat
  EXPECT_FALSE(s.session.pcKey(Qt::Key_Shift, false, {}, true, false));
  EXPECT_FALSE(s.session.pcKey(Qt::Key_Eacute, false, QStringLiteral("é"), true, false));
  EXPECT_EQ(s.peer.take(72), cat({shiftDown, key(true, 'A'), key(false, 'A'), shiftUp, key(true, 0xFF08),
                                  key(false, 0xFF08), key(true, 0xFF51), key(true, 0xFF51), key(false, 0xFF51)}));
  // A press and a drag, then exactly one release at the last position.
  s.session.pointerPress(screenPointAt(374, 10, 1.5625, 240, 320));
  s.session.pointerPress({100, 200});
  s.session.pointerRelease();
  s.session.pointerRelease();
  EXPECT_EQ(s.peer.take(18), cat({pointerEvent(1, 239, 6), pointerEvent(1, 100, 200), pointerEvent(0, 100, 200)}));
  EXPECT_FALSE(s.session.pointerHeld());
}

TEST(TabScreenSession, TenKeysHeldRepeatEachAndClosingStopsEveryRepeat) {
  cloudtest::ManualTime time;
  Scripted s;
  const std::string keys = "0123456789";
  for (char c : keys) s.session.keypadKey(c, true);
  EXPECT_EQ(s.session.heldKeypadKeys(), 10);
  EXPECT_TRUE(s.session.pacer().interacting());
  time.clock.advance(400);
  Bytes expected;
  for (char c : keys) append(expected, keyEvent(true, std::uint8_t(c)));
  for (char c : keys) append(expected, keyEvent(true, std::uint8_t(c)));
  EXPECT_EQ(s.peer.take(160), expected);
  // The pointer is held too: closing releases it once and cancels all ten repeats.
  s.session.pointerPress({3, 4});
  EXPECT_EQ(s.peer.take(6), pointerEvent(1, 3, 4));
  s.session.close();
  EXPECT_EQ(s.session.heldKeypadKeys(), 0);
  EXPECT_EQ(s.peer.take(6), pointerEvent(0, 3, 4));
  time.clock.advance(2000);
  EXPECT_EQ(time.clock.pendingTimers(), 0);
  EXPECT_TRUE(s.peer.waitForEvent(QStringLiteral("eof")));
}

TEST(TabScreenSession, ASocketOpeningForAnOlderConnectOrAClosedViewerIsClosed) {
  Scripted s(false);
  // A second connect while the first socket opens: only the second one is used.
  s.session.connectScreen();
  ASSERT_TRUE(waitUntil([&] { return s.session.client() != nullptr; }, 20000));
  ASSERT_TRUE(waitUntil([&] { return s.peer.connections() == 2; }, 20000));
  EXPECT_EQ(s.session.generation(), 2);
  // Closed while the next one opens: it is closed once it opens, and nothing shows an error.
  s.session.connectScreen();
  s.session.close();
  ASSERT_TRUE(waitUntil([&] { return s.peer.connections() == 3; }, 20000));
  EXPECT_TRUE(s.peer.waitForEvent(QStringLiteral("eof"), 20000));
  EXPECT_EQ(s.session.client(), nullptr);
  EXPECT_FALSE(s.session.errorText());
}

TEST(TabScreenSession, AnEndBeforeTheFirstPictureShowsItsTextAndARefusedOpenItsMessage) {
  {
    Scripted s(false);
    ASSERT_TRUE(waitUntil([&] { return s.session.client() != nullptr; }));
    s.peer.send(kVersion38);
    s.peer.close(1011, "x");
    ASSERT_TRUE(waitUntil([&] { return s.session.errorText().has_value(); }));
    EXPECT_EQ(*s.session.errorText(), rfbCloseText(1011, QStringLiteral("x")));
    EXPECT_EQ(s.session.pacer().presentedCount(), 0);
  }
  {
    WsPeer peer;
    peer.upgrade("refuse 403");
    Actions actions;
    TabScreenSession session(openerOf(peer.url()), actions.runner(), screenTab());
    session.start();
    ASSERT_TRUE(waitUntil([&] { return session.errorText().has_value(); }, 20000));
    EXPECT_EQ(*session.errorText(), QStringLiteral("Không Mở Được Màn Hình Tab: HTTP 403"));
    EXPECT_EQ(session.client(), nullptr);
  }
}

TEST(TabScreenSession, RestartReconnectsAfterFourSecondsAndStopAsksToClose) {
  cloudtest::ManualTime time;
  Scripted s;
  s.session.runAction(CloudTabAction::restart);
  EXPECT_TRUE(s.session.busy());
  s.actions.promise->finish();
  ASSERT_TRUE(waitUntil([&] { return !s.session.busy(); }));
  ASSERT_EQ(s.toasts.size(), 1);
  EXPECT_EQ(s.toasts[0], std::make_pair(QStringLiteral("Đang Khởi Động Lại Tab #7"), true));
  EXPECT_TRUE(s.session.restartWaiting());
  time.clock.advance(3999);
  EXPECT_EQ(s.session.generation(), 1);
  time.clock.advance(1);
  EXPECT_EQ(s.session.generation(), 2);
  EXPECT_EQ(s.session.client(), nullptr);  // "Đang Mở Màn Hình Tab…" meanwhile
  ASSERT_TRUE(waitUntil([&] { return s.session.client() != nullptr; }, 20000));
  EXPECT_EQ(s.peer.connections(), 2);
  // A failed stop: its message as an error toast, the screen kept.
  s.session.runAction(CloudTabAction::stop);
  s.actions.promise->setException(std::make_exception_ptr(AccountException(QStringLiteral("X"), QStringLiteral("tab bận"))));
  s.actions.promise->finish();
  ASSERT_TRUE(waitUntil([&] { return s.toasts.size() == 2; }));
  EXPECT_EQ(s.toasts[1], std::make_pair(QStringLiteral("Tab Bận"), false));
  EXPECT_EQ(s.closeRequests, 0);
  s.session.runAction(CloudTabAction::stop);
  s.actions.promise->finish();
  ASSERT_TRUE(waitUntil([&] { return s.closeRequests == 1; }));
  EXPECT_EQ(s.toasts[2], std::make_pair(QStringLiteral("Đã Tắt Tab #7"), true));
  EXPECT_EQ(s.actions.asked.size(), 3);
}

TEST(TabScreenSession, ClosingDuringTheRestartWaitReconnectsNothing) {
  cloudtest::ManualTime time;
  Scripted s;
  s.session.runAction(CloudTabAction::restart);
  s.actions.promise->finish();
  ASSERT_TRUE(waitUntil([&] { return s.session.restartWaiting(); }));
  s.session.close();
  time.clock.advance(5000);
  cloudtest::spin(300);
  EXPECT_EQ(s.peer.connections(), 1);
  EXPECT_EQ(s.session.client(), nullptr);
}

TEST(TabScreenSession, HiddenPausesAndShownAsksForAFullUpdate) {
  Scripted s;
  s.peer.send({150});  // the server's first end of continuous updates
  ASSERT_EQ(s.peer.take(10), enableContinuous(true, 240, 320));
  s.session.pointerPress({1, 1});
  EXPECT_EQ(s.peer.take(6), pointerEvent(1, 1, 1));
  s.session.setAppHidden(true);
  EXPECT_EQ(s.peer.take(16), cat({pointerEvent(0, 1, 1), enableContinuous(false, 240, 320)}));
  s.session.setAppHidden(false);
  EXPECT_EQ(s.peer.take(20), cat({enableContinuous(true, 240, 320), request(false, 240, 320)}));
}

TEST(TabScreenSession, APictureOfXtigervncIsPresentedWithItsStatistics) {
  auto server = cloudtest::startXtigervnc(240, 320);
  ASSERT_TRUE(server);
  auto bridge = cloudtest::startBridge(server->socket);
  ASSERT_TRUE(bridge);
  Actions actions;
  TabScreenSession session(openerOf(bridge->url(false)), actions.runner(), screenTab());
  session.setShowStats(true);
  session.start();
  ASSERT_TRUE(waitUntil([&] { return session.pacer().presentedCount() >= 1; }, 30000));
  EXPECT_EQ(session.pacer().presentedPicture().size(), QSize(240, 320));
  EXPECT_EQ(session.sizeText(), QStringLiteral("240×320"));
  // The statistics line comes after the first whole second.
  ASSERT_TRUE(waitUntil([&] { return session.statsLine().has_value(); }, 30000));
  EXPECT_TRUE(session.statsLine()->contains(QStringLiteral(" KB/s · ")));
  EXPECT_FALSE(session.errorText());
  session.close();
  EXPECT_FALSE(session.statsLine());
  cloudtest::flushDeletes();
}

TEST(TabScreenSession, ASizeChangeInEveryUpdateIsFollowed) {
  Scripted s;
  int rebuilds = 0;
  QObject::connect(&s.session, &TabScreenSession::changed, &s.session, [&] { ++rebuilds; });
  const QList<QSize> sizes = {{200, 150}, {320, 240}, {16, 16}, {240, 320}};
  for (int i = 0; i < sizes.size(); ++i) {
    const QSize z = sizes[i];
    const unsigned w = unsigned(z.width()), h = unsigned(z.height());
    s.peer.send(updateMessage(2, cat({rect(0, 0, w, h, -223), rect(0, 0, w, h, 0), rawFill(w, h, 10 * i, 0, 0)})));
    const QString want = QString::number(w) + u'×' + QString::number(h);
    ASSERT_TRUE(waitUntil([&] { return s.session.sizeText() == want; })) << want.toStdString();
    ASSERT_TRUE(waitUntil([&] { return s.session.pacer().presentedPicture().size() == z; })) << want.toStdString();
  }
  EXPECT_GE(rebuilds, sizes.size());
  EXPECT_FALSE(s.session.errorText());
}

}  // namespace
