// The RFB client against the scripted WebSocket server: the handshake it sends, what it refuses,
// continuous updates, paced requests on the manual clock, fences in step with the worker, input,
// close codes, and the bounds on what a server can make it hold.
#include <gtest/gtest.h>

#include <QSemaphore>

#include <atomic>
#include <memory>

#include "cloud/rfb_client.h"
#include "cloud/screen_socket.h"
#include "cloud_test_support.h"
#include "rfb_bytes.h"
#include "ws_peer.h"

namespace {

using namespace rfbtest;
using cloudtest::waitUntil;
using cloudtest::WsPeer;

// Each test plays the RFB server by hand: it sends byte-built messages through a WsPeer, then
// checks the bytes the client wrote back and the client's own state. Session owns one client and
// its socket, and connect() plays the opening turns for tests that start after ServerInit. take()
// consumes one ordered stream, so a test has to read replies in the order the client wrote them.
// Client and peer run asynchronously: an expected result is awaited, while silence is shown by
// provoking a known later message and finding nothing in front of it.
const Bytes kVersion = text("RFB 003.008\n");
const Bytes kPixelFormat{0, 0, 0, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 0, 8, 16, 0, 0, 0};
// ZRLE, CopyRect, Raw, DesktopSize.
const Bytes kPacedEncodings{2, 0, 0, 4, 0, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x21};
// ... and Fence, ContinuousUpdates.
const Bytes kContinuousEncodings{2,    0,    0,    6,    0,    0,    0,    16,   0,    0,    0,    1,   0,   0,
                                 0,    0,    0xFF, 0xFF, 0xFF, 0x21, 0xFF, 0xFF, 0xFE, 0xC8, 0xFF, 0xFF, 0xFE, 0xC7};

// Bytes the client sends before it needs anything but the version: 12 for its version, 1 security
// choice, 1 ClientInit, 20 pixel format, then 28 for six encodings or 20 for four (4 + 4 each).
// The 10-byte early request exists only if both initial sides are positive. With 240 x 320 and no
// interval that is 12 + 1 + 1 + 20 + 28 + 10 = 72.
std::size_t handshakeSize(const RfbAttachOptions& o) {
  return 12 + 1 + 1 + 20 + (o.frameIntervalMs == 0 ? 28 : 20) + (o.initialWidth > 0 && o.initialHeight > 0 ? 10 : 0);
}

// One client on a scripted server of its own, or on one shared by the cases of a table.
class Session {
 public:
  explicit Session(RfbAttachOptions options = {}, const std::function<void(RfbClient&)>& setup = {})
      : Session(nullptr, options, setup) {}
  explicit Session(WsPeer& shared, RfbAttachOptions options = {}, const std::function<void(RfbClient&)>& setup = {})
      : Session(&shared, options, setup) {}
  // The client is closed and destroyed before the socket reference is dropped. An own server
  // outlives both, because m_own is a member and goes only after this body has run.
  ~Session() {
    client->close();
    client.reset();
    socket.reset();
    cloudtest::flushDeletes();
  }

 private:
  Session(WsPeer* shared, RfbAttachOptions options, const std::function<void(RfbClient&)>& setup)
      : m_own(shared ? nullptr : std::make_unique<WsPeer>()), peer(shared ? *shared : *m_own), m_options(options) {
    // Waiting for the peer's "open" event as well makes sure the server side has the connection
    // before a test scripts anything on it.
    socket = cloudtest::await(openScreenSocket(peer.url(), QStringLiteral("token"), ScreenSocketOptions{}));
    EXPECT_TRUE(peer.waitForEvent(QStringLiteral("open")));
    client = std::make_unique<RfbClient>();
    // Setup comes before attach() and run(), so limits and worker hooks are in place before the
    // client handles its first byte.
    if (setup) setup(*client);
    // Connected after setup, so notified counts only what happens from attach() on. The client is
    // also the context object, which ends the connection together with it.
    QObject::connect(client.get(), &RfbClient::changed, client.get(), [this] { ++notified; });
    client->attach(socket, options);
    client->run();
  }
  // Has to stay declared before peer: members are initialised in declaration order, and peer binds
  // to *m_own when no shared server is given.
  std::unique_ptr<WsPeer> m_own;

 public:
  // The server's turns up to ServerInit; the client's handshake is taken from the stream.
  void connect(unsigned w, unsigned h) {
    peer.send(kVersion);
    // The whole handshake is expected in answer to the version alone, before any security message
    // is sent. A failed ASSERT leaves only connect(), so the calling test still runs on.
    ASSERT_EQ(peer.take(handshakeSize(m_options)).size(), handshakeSize(m_options));
    peer.send(securityNone());
    peer.send(securityOk());
    peer.send(serverInit(w, h));
    ASSERT_TRUE(waitUntil([&] { return client->state() == RfbState::Connected; }));
    // A second request is due only when ServerInit names another size than the one asked for up
    // front. Taking it here leaves the stream empty for the test that follows.
    if (int(w) != m_options.initialWidth || int(h) != m_options.initialHeight)
      ASSERT_EQ(peer.take(10), request(false, w, h));
  }
  bool waitClosed() { return waitUntil([&] { return client->state() == RfbState::Closed; }); }
  QString reason() const { return client->closeReason().value_or(QStringLiteral("<none>")); }
  // What the client sent before a pointer event sent now (the client's own order).
  Bytes upToMarker() {
    // Needs a connected session, since earlier input is dropped. The marker itself is consumed
    // too, so the call can be repeated. It proves nothing about server messages still on their
    // way; wait for their effect first, or use sync().
    client->sendPointer(0, 0, false);
    return peer.takeUntil(pointerEvent(0, 0, 0));
  }
  // What the client sent before answering a fence sent now: by then it has also handled
  // everything the server sent earlier.
  Bytes sync() {
    // The top flag bit asks for a reply, which echoes the two payload bytes with the flags
    // cleared. As replies wait for the worker, updates sent before this fence are decoded by then
    // as well.
    peer.send(fence(0x80000000u, {0xA5, 0x5A}));
    return peer.takeUntil(Bytes{248, 0, 0, 0, 0, 0, 0, 0, 2, 0xA5, 0x5A});
  }

  WsPeer& peer;
  std::shared_ptr<ScreenSocket> socket;
  std::unique_ptr<RfbClient> client;
  int notified = 0;

 private:
  RfbAttachOptions m_options;
};

// A nonzero interval is what makes a session paced: it offers four encodings instead of six and
// decodes in place rather than in the worker.
RfbAttachOptions paced(int ms = 3000) {
  RfbAttachOptions o;
  o.frameIntervalMs = ms;
  return o;
}

const QString kStrange = QStringLiteral("Dữ Liệu Màn Hình Lạ");

TEST(RfbClient, SendsItsFixedHandshakeAsSeparateMessagesOnceTheServerSaid38) {
  RfbAttachOptions options;
  options.initialWidth = 240;
  options.initialHeight = 320;
  Session s(options);
  EXPECT_EQ(s.client->state(), RfbState::Connecting);
  s.peer.send(kVersion);
  // Six messages arrive although the server has sent only its version, so the client does not wait
  // for the security types or their result.
  ASSERT_TRUE(waitUntil([&] { return s.peer.messages().size() == 6; }));
  EXPECT_EQ(s.peer.messages()[0], kVersion);
  EXPECT_EQ(s.peer.messages()[1], Bytes{1});
  EXPECT_EQ(s.peer.messages()[2], Bytes{1});
  EXPECT_EQ(s.peer.messages()[3], kPixelFormat);
  EXPECT_EQ(s.peer.messages()[4], kContinuousEncodings);
  EXPECT_EQ(s.peer.messages()[5], request(false, 240, 320));
  s.peer.take(handshakeSize(options));
  // The server offers [2, 1]: the client has already chosen None.
  s.peer.send(Bytes{2, 2, 1});
  s.peer.send(securityOk());
  s.peer.send(serverInit(176, 208, "Kavrilo tab"));
  ASSERT_TRUE(waitUntil([&] { return s.client->state() == RfbState::Connected; }));
  // ServerInit's 176 x 208 wins over the 240 x 320 from the options, so a second full request goes
  // out for the real size.
  EXPECT_EQ(s.peer.take(10), request(false, 176, 208));
  EXPECT_EQ(s.client->framebufferWidth(), 176);
  EXPECT_EQ(s.client->pictureHeight(), 208);
  const QImage picture = s.client->pictureImage();
  EXPECT_EQ(picture.size(), QSize(176, 208));
  EXPECT_EQ(picture.pixel(100, 100), qRgba(0, 0, 0, 255));
  EXPECT_EQ(s.notified, 1);
  // The version, the security list of 3, the result of 4, the fixed 24 bytes of ServerInit and the
  // 11 letters of the name: 54 in all.
  EXPECT_EQ(s.client->bytesReceived(), 12 + 3 + 4 + 24 + 11);
}

TEST(RfbClient, APacedSessionOffersNeitherFencesNorContinuousUpdatesAndAsksAfterServerInit) {
  Session s(paced());
  s.peer.send(kVersion);
  ASSERT_TRUE(waitUntil([&] { return s.peer.messages().size() == 5; }));
  EXPECT_EQ(s.peer.messages()[4], kPacedEncodings);
  s.peer.take(handshakeSize(paced()));
  // Three server turns in one WebSocket message: the client must parse a byte stream and not rely
  // on message boundaries.
  s.peer.send(cat({securityNone(), securityOk(), serverInit(64, 32)}));
  EXPECT_EQ(s.peer.take(10), request(false, 64, 32));
  EXPECT_EQ(s.client->state(), RfbState::Connected);
}

TEST(RfbClient, RefusesServersThatAreNot38AndClosesItsSocket) {
  WsPeer peer;
  // Lower, higher, non-numeric and entirely foreign versions end alike. The HTTP line has 13
  // bytes, one more than a version, so the client has enough to decide on and is not left waiting.
  for (const char* version : {"RFB 003.007\n", "RFB 003.003\n", "RFB 004.001\n", "RFB 003.00x\n", "HTTP/1.1 200\n"}) {
    SCOPED_TRACE(version);
    Session s(peer);
    s.peer.send(text(version));
    ASSERT_TRUE(s.waitClosed());
    EXPECT_EQ(s.reason(), QStringLiteral("Máy Chủ Màn Hình Không Đúng"));
    // Nothing was sent, and the client closed the socket itself.
    EXPECT_TRUE(s.peer.waitForEvent(QStringLiteral("close 1000")));
    EXPECT_TRUE(s.peer.messages().empty());
  }
}

TEST(RfbClient, SecurityFailuresEndTheSessionWithTheirTexts) {
  WsPeer peer;
  struct Case {
    const char* name;
    Bytes server;
    QString text;
  };
  // No security types, then a reason length of 0xFFFFFFFF with no reason behind it. The session
  // must end on the length alone; a client waiting for the text would never close.
  Bytes reasonLong{0, 0xFF, 0xFF, 0xFF, 0xFF};
  const std::vector<Case> cases = {
      {"password only", {1, 2}, QStringLiteral("Máy Chủ Màn Hình Đòi Mật Khẩu")},
      {"no types, a reason", cat({{0, 0, 0, 0, 9}, text("no access")}), QStringLiteral("no access")},
      {"a refused result", cat({{1, 1, 0, 0, 0, 1, 0, 0, 0, 4}, text("busy")}), QStringLiteral("busy")},
      {"a reason of 4 GiB", reasonLong, kStrange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(peer);
    s.peer.send(kVersion);
    s.peer.send(c.server);
    ASSERT_TRUE(s.waitClosed());
    EXPECT_EQ(s.reason(), c.text);
    // Ending during the handshake raises changed() exactly once, so an owner sees a single
    // transition to Closed.
    EXPECT_EQ(s.notified, 1);
  }
}

TEST(RfbClient, ServerInitOverTheLimitsIsStrangeData) {
  WsPeer peer;
  struct Case {
    const char* name;
    Bytes init;
  };
  Bytes hugeName = serverInit(8, 8, "");
  // The name length follows two 2-byte sides and a 16-byte pixel format, hence offsets 20 to 23.
  // No name bytes follow, so the announced length itself has to be refused.
  hugeName[20] = hugeName[21] = hugeName[22] = hugeName[23] = 0xFF;
  // 4097 x 1 is a tiny area, so its refusal shows that a single side is limited too, not just the
  // product.
  const std::vector<Case> cases = {
      {"65535 x 65535", serverInit(65535, 65535)},
      {"4097 wide", serverInit(4097, 1)},
      {"a name of 4 GiB", hugeName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(peer);
    s.peer.send(cat({kVersion, securityNone(), securityOk(), c.init}));
    ASSERT_TRUE(s.waitClosed());
    EXPECT_EQ(s.reason(), kStrange);
  }
}

TEST(RfbClient, UnknownEncodingsAndMessagesEndTheSession) {
  WsPeer peer;
  struct Case {
    const char* name;
    Bytes message;
    QString text;
  };
  // The rectangles carry headers only. Each case therefore has to fail on the header, before the
  // client waits for pixels or allocates a picture of that size.
  const std::vector<Case> cases = {
      {"encoding 5", updateMessage(1, rect(0, 0, 1, 1, 5)), QStringLiteral("Mã Hóa Màn Hình Lạ (5)")},
      {"encoding -224", updateMessage(1, rect(0, 0, 1, 1, -224)), QStringLiteral("Mã Hóa Màn Hình Lạ (-224)")},
      {"message type 7", {7}, kStrange},
      {"a rectangle 65535 wide", updateMessage(1, rect(0, 0, 65535, 1, 0)), kStrange},
      {"a desktop size of 65535 x 65535", updateMessage(1, rect(0, 0, 65535, 65535, -223)), kStrange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(peer, paced());
    s.connect(16, 16);
    s.peer.send(c.message);
    ASSERT_TRUE(s.waitClosed());
    EXPECT_EQ(s.reason(), c.text);
    EXPECT_EQ(s.client->frames(), 0);
  }
}

TEST(RfbClient, ColourMapsBellsAndCutTextAreSkippedAsTheyArrive) {
  Session s(paced(), [](RfbClient& c) {
    RfbLimits limits;
    // Below the 200 KiB of the cut text, so a client that gathered the text before skipping it
    // would hit this limit and close.
    limits.maxHeldBytes = 64 * 1024;
    c.setLimitsForTesting(limits);
  });
  s.connect(4, 4);
  // Two colours of three 16-bit values make the 12 bytes appended next; a wrong skip length would
  // misread the bell after them.
  Bytes colourMap{1, 0, 0, 0, 0, 2};
  append(colourMap, Bytes(12, 7));
  s.peer.send(cat({colourMap, {2}}));
  // A cut text of 200 KiB in pieces of 16 KiB: never held whole.
  Bytes cut{3, 0, 0, 0};
  put32(cut, 200 * 1024);
  s.peer.send(cut);
  for (int i = 0; i < 12; ++i) s.peer.send(Bytes(16 * 1024, 'x'));
  // The 12 pieces gave 192 KiB, and these 8 KiB complete the text. The update shares the message,
  // so skipping has to stop on the exact byte where the text ends.
  s.peer.send(cat({Bytes(8 * 1024, 'x'), updateMessage(1, cat({rect(0, 0, 1, 1, 0), rawFill(1, 1, 9, 8, 7)}))}));
  // Also stops on Closed, so a failure reports the close reason at once instead of running into
  // the timeout.
  ASSERT_TRUE(waitUntil([&] { return s.client->frames() == 1 || s.client->state() == RfbState::Closed; }));
  EXPECT_EQ(s.client->state(), RfbState::Connected) << s.reason().toStdString();
  EXPECT_EQ(s.client->pictureImage().pixel(0, 0), qRgba(9, 8, 7, 255));
}

TEST(RfbClient, ContinuousUpdatesAreSwitchedOnByTheServersFirstEndAndRequestedAgainWhenItStopsThem) {
  Session s;
  s.connect(8, 8);
  s.peer.send({150});
  EXPECT_EQ(s.peer.take(10), enableContinuous(true, 8, 8));
  ASSERT_TRUE(waitUntil([&] { return s.client->continuousActive(); }));
  s.peer.send(updateMessage(1, cat({rect(0, 0, 1, 1, 0), rawFill(1, 1, 1, 2, 3)})));
  ASSERT_TRUE(waitUntil([&] { return s.client->frames() == 1; }));
  // upToMarker() is enough here: the frame count has already shown that the update was handled.
  EXPECT_EQ(s.upToMarker(), Bytes{});  // nothing requested while the server pushes
  // The server stops them: one incremental request.
  s.peer.send({150});
  EXPECT_EQ(s.peer.take(10), request(true, 8, 8));
  EXPECT_FALSE(s.client->continuousActive());
  // Its answer to a later disable is ignored (confirmed already).
  s.peer.send({150});
  // sync() rather than upToMarker(), because silence means something only once the client has
  // handled the third end message.
  EXPECT_EQ(s.sync(), Bytes{});
}

TEST(RfbClient, ADesktopSizeWhileContinuousSendsTheNewSizeBeforeTheUpdateIsDecoded) {
  Session s;
  s.connect(8, 8);
  s.peer.send({150});
  s.peer.take(10);
  // The update comes in two messages; the first ends after the DesktopSize rectangle.
  const Bytes full = updateMessage(2, cat({rect(0, 0, 12, 6, -223), rect(0, 0, 1, 1, 0), rawFill(1, 1, 5, 5, 5)}));
  // 16 bytes are the 4-byte update header and one 12-byte rectangle header. The client must act on
  // the new size while the rest is outstanding, which the zero submitted frames confirm.
  s.peer.send(Bytes(full.begin(), full.begin() + 16));
  EXPECT_EQ(s.peer.take(10), enableContinuous(true, 12, 6));
  EXPECT_EQ(s.client->framesSubmitted(), 0);
  s.peer.send(Bytes(full.begin() + 16, full.end()));
  ASSERT_TRUE(waitUntil([&] { return s.client->pictureWidth() == 12; }));
  EXPECT_EQ(s.client->framebufferHeight(), 6);
  EXPECT_EQ(s.client->pictureImage().pixel(0, 0), qRgba(5, 5, 5, 255));
}

TEST(RfbClient, AServerWithoutContinuousUpdatesGetsAnIncrementalRequestRightAfterEachUpdate) {
  Session s;
  s.connect(4, 2);
  for (int i = 1; i <= 2; ++i) {
    s.peer.send(updateMessage(1, cat({rect(0, 0, 4, 2, 0), rawFill(4, 2, 1, 1, 1)})));
    EXPECT_EQ(s.peer.take(10), request(true, 4, 2));
  }
  // The request does not show that decoding is over, since the worker does that on its own thread;
  // the count is awaited separately.
  EXPECT_TRUE(waitUntil([&] { return s.client->frames() == 2; }));
  EXPECT_TRUE(s.client->decodesInWorker());
}

TEST(RfbClient, PausingAndResumingSwitchesContinuousUpdatesOffAndOn) {
  Session s;
  s.connect(8, 8);
  // Paused when the server's first end arrives: switched on only when resumed.
  s.client->setPaused(true);
  s.peer.send({150});
  EXPECT_EQ(s.sync(), Bytes{});
  s.client->setPaused(false);
  // Resuming sends two messages of 10 bytes: the switch-on, then a full request (not incremental),
  // so that the picture is brought up to date after the pause.
  EXPECT_EQ(s.peer.take(20), cat({enableContinuous(true, 8, 8), request(false, 8, 8)}));
  s.client->setPaused(true);
  EXPECT_EQ(s.peer.take(10), enableContinuous(false, 8, 8));
  s.client->setPaused(true);  // no change, nothing sent
  s.client->setPaused(false);
  // This also proves the repeated pause silent: a stray message from it would stand at the front
  // of these 20 bytes.
  EXPECT_EQ(s.peer.take(20), cat({enableContinuous(true, 8, 8), request(false, 8, 8)}));
}

TEST(RfbClient, APacedSessionAsksNoSoonerThanOneIntervalAfterItsLastRequest) {
  // Declared before the session, so the manual clock is in place when the client is created and
  // outlives it.
  cloudtest::ManualTime time;
  Session s(paced(3000));
  s.connect(4, 4);  // the full request after ServerInit starts the clock
  s.peer.send(updateMessage(1, cat({rect(0, 0, 1, 1, 0), rawFill(1, 1, 1, 1, 1)})));
  ASSERT_TRUE(waitUntil([&] { return s.client->frames() == 1; }));
  // One millisecond short of the interval counted from the request in connect(), not from the
  // update. The next step reaches 3000 exactly, and that is already enough.
  time.clock.advance(2999);
  EXPECT_EQ(s.upToMarker(), Bytes{});
  time.clock.advance(1);
  EXPECT_EQ(s.peer.take(10), request(true, 4, 4));
  // An update that comes after the interval is answered at once.
  time.clock.advance(5000);
  // An update without rectangles still counts as an answer. 5000 ms have passed since the last
  // request, so there is nothing left to wait for.
  s.peer.send(updateMessage(0, {}));
  EXPECT_EQ(s.peer.take(10), request(true, 4, 4));
  EXPECT_FALSE(s.client->decodesInWorker());
}

TEST(RfbClient, PausingAPacedSessionSendsNothingAndResumingAsksForAFullUpdate) {
  cloudtest::ManualTime time;
  Session s(paced(3000));
  s.connect(4, 4);
  s.client->setPaused(true);
  s.peer.send(updateMessage(0, {}));
  ASSERT_TRUE(waitUntil([&] { return s.client->frames() == 1; }));
  // The interval runs out during the pause. The client must neither send then nor save up an
  // incremental request: the resume below yields one full request.
  time.clock.advance(3000);
  EXPECT_EQ(s.upToMarker(), Bytes{});
  s.client->setPaused(false);
  EXPECT_EQ(s.peer.take(10), request(false, 4, 4));
}

TEST(RfbClient, RequestedFencesAreAnsweredWithBlockFlagsOnlyAndOthersAreNot) {
  Session s;
  s.connect(4, 4);
  // Flags 0x80000007 hold the request bit and the three lowest bits. Only the two lowest come
  // back, giving 3 in the reply.
  s.peer.send(fence(0x80000007u, {1, 2, 3}));
  EXPECT_EQ(s.peer.take(12), (Bytes{248, 0, 0, 0, 0, 0, 0, 3, 3, 1, 2, 3}));
  s.peer.send(fence(0x00000003u, {9}));
  EXPECT_EQ(s.sync(), Bytes{});
}

// A gate on the worker's decoding, opened by the test.
struct Gate {
  // Shared, so that the copy held by a hook keeps the semaphore alive even if the worker outlasts
  // the Gate.
  std::shared_ptr<QSemaphore> open = std::make_shared<QSemaphore>(0);
  RfbWorkerHooks hooks() const {
    RfbWorkerHooks h;
    // Each decode takes one permit, so release(1) lets exactly one update through and the worker
    // stops again before the next.
    h.beforeDecode = [open = open] { open->acquire(); };
    return h;
  }
};

TEST(RfbClient, AFenceReplyWaitsUntilTheWorkerHasDecodedTheUpdatesBeforeIt) {
  Gate gate;
  Session s({}, [&](RfbClient& c) { c.setWorkerHooksForTesting(gate.hooks()); });
  s.connect(4, 4);
  s.peer.send({150});
  s.peer.take(10);
  const Bytes one = updateMessage(1, cat({rect(0, 0, 1, 1, 0), rawFill(1, 1, 1, 1, 1)}));
  // Both updates and the fence travel together, so the fence is read while the gate still holds
  // the first update.
  s.peer.send(cat({one, one, fence(0x80000000u, {7})}));
  ASSERT_TRUE(waitUntil([&] { return s.client->queuedFenceReplies() == 1; }));
  EXPECT_EQ(s.upToMarker(), Bytes{});
  gate.open->release(1);
  ASSERT_TRUE(waitUntil([&] { return s.client->framesDone() == 1; }));
  // One of two updates is decoded, and the reply must still be held back: it depends on the last
  // update before the fence, not on the first progress.
  EXPECT_EQ(s.upToMarker(), Bytes{});
  gate.open->release(1);
  EXPECT_EQ(s.peer.take(10), (Bytes{248, 0, 0, 0, 0, 0, 0, 0, 1, 7}));
  EXPECT_EQ(s.client->framesDone(), 2);
}

TEST(RfbClient, FloodsWhileTheWorkerIsBehindEndTheSession) {
  struct Case {
    const char* name;
    Bytes flood;
  };
  const Bytes empty = updateMessage(0, {});
  // Two updates go first because the gate stops the worker on them; without pending updates the
  // fences would be answered at once and never queue. Ten fences then meet a limit of four.
  Bytes fences = cat({empty, empty});
  for (int i = 0; i < 10; ++i) append(fences, fence(0x80000000u, {std::uint8_t(i)}));
  Bytes updates;
  // 100 updates of 4 bytes are only 400 on the wire, far below the 8 KiB set here. The session
  // still has to end, so waiting updates cannot be weighed by their payload alone.
  for (int i = 0; i < 100; ++i) append(updates, empty);
  const std::vector<Case> cases = {{"fences waiting for replies", fences}, {"empty updates", updates}};
  WsPeer peer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gate gate;
    Session s(peer, {}, [&](RfbClient& client) {
      client.setWorkerHooksForTesting(gate.hooks());
      RfbLimits limits;
      limits.maxQueuedFences = 4;
      limits.maxHeldBytes = 8 * 1024;
      client.setLimitsForTesting(limits);
    });
    s.connect(4, 4);
    s.peer.send(c.flood);
    // EXPECT and not ASSERT, so that a failure still reaches the release below. It frees a worker
    // blocked in the gate before the session is torn down.
    EXPECT_TRUE(s.waitClosed());
    EXPECT_EQ(s.reason(), kStrange);
    gate.open->release(1000);
  }
}

TEST(RfbClient, PointerIsClampedAndShiftedKeysAreWrappedInShiftL) {
  Session s;
  s.connect(240, 320);
  s.client->sendPointer(500, -3, true);
  // x is clamped to width - 1 (500 becomes 239) and y to 0.
  EXPECT_EQ(s.peer.take(6), pointerEvent(1, 239, 0));
  s.client->sendKey('A', true);
  s.client->sendKey('A', false);
  EXPECT_EQ(s.peer.take(32), cat({keyEvent(true, 0xFFE1), keyEvent(true, 'A'), keyEvent(false, 'A'),
                                  keyEvent(false, 0xFFE1)}));
  s.client->sendKey('"', true);
  EXPECT_EQ(s.peer.take(16), cat({keyEvent(true, 0xFFE1), keyEvent(true, '"')}));
  s.client->sendKey('a', true);
  s.client->sendKey('5', false);
  // sendKeyDown() sends the bare key: no ShiftL goes before this 'A', unlike with sendKey().
  s.client->sendKeyDown('A');
  EXPECT_EQ(s.peer.take(24), cat({keyEvent(true, 'a'), keyEvent(false, '5'), keyEvent(true, 'A')}));
}

TEST(RfbClient, InputBeforeTheSessionIsConnectedIsNotSent) {
  Session s;
  s.client->sendPointer(1, 1, true);
  s.client->sendKey('a', true);
  s.connect(4, 4);
  // Earlier input is dropped, not queued for later: a stored event would appear here, and one sent
  // early would upset the exact reads in connect().
  EXPECT_EQ(s.upToMarker(), Bytes{});
}

TEST(RfbClient, EachCloseCodeOfTheSocketHasItsText) {
  WsPeer peer;
  struct Case {
    int code;
    QByteArray reason;
    QString text;
  };
  // The reason text matters only with 4401, where it separates a replaced session from an expired
  // one. The last row sends the same reason with 4000 and gets the general text.
  const std::vector<Case> cases = {
      {4401, "session_replaced", QStringLiteral("Tài Khoản Đã Đăng Nhập App Ở Máy Khác")},
      {4401, "expired", QStringLiteral("Phiên Đăng Nhập Hết Hạn — Đăng Nhập Lại")},
      {4403, "", QStringLiteral("Không Có Quyền Xem Tab Này")},
      {4404, "", QStringLiteral("Không Tìm Thấy Tab")},
      {4410, "", QStringLiteral("Hết Quyền Xem Tab")},
      {4423, "", QStringLiteral("Tab Đang Bị Khóa")},
      {4503, "", QStringLiteral("Cloud Chạy Tab Đang Mất Kết Nối")},
      {4504, "", QStringLiteral("Cloud Không Phản Hồi — Thử Lại")},
      {4505, "", QStringLiteral("Tab Đang Tắt — Bật Tab Rồi Xem Lại")},
      {1000, "", QStringLiteral("Đã Ngắt Kết Nối Màn Hình")},
      {4000, "session_replaced", QStringLiteral("Đã Ngắt Kết Nối Màn Hình")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Session s(peer);
    s.peer.close(c.code, c.reason);
    ASSERT_TRUE(s.waitClosed());
    EXPECT_EQ(s.reason(), c.text);
  }
}

TEST(RfbClient, ABrokenConnectionIsALostConnection) {
  Session s;
  s.connect(4, 4);
  s.peer.command("drop");
  ASSERT_TRUE(s.waitClosed());
  EXPECT_EQ(s.reason(), QStringLiteral("Mất Kết Nối"));
  // The last picture stays.
  EXPECT_EQ(s.client->pictureWidth(), 4);
}

TEST(RfbClient, ASocketThatEndsAfterTheClientWasClosedChangesNothing) {
  Session s;
  s.connect(4, 4);
  // Taken after connect(), which has already raised changed(); only notifications from close() or
  // the late socket end would alter it.
  const int before = s.notified;
  s.client->close();
  EXPECT_TRUE(s.peer.waitForEvent(QStringLiteral("close 1000")));
  s.peer.close(4404);
  EXPECT_TRUE(s.peer.waitForEvent(QStringLiteral("eof")));
  cloudtest::flushDeletes();
  // A close by the owner leaves no reason, and the server's later 4404 must not fill one in.
  EXPECT_EQ(s.client->closeReason(), std::nullopt);
  EXPECT_EQ(s.notified, before);
}

TEST(RfbClient, TextMessagesAreIgnoredAndNotCounted) {
  Session s;
  s.peer.command("text RFB 003.008");
  s.peer.send(kVersion);
  ASSERT_EQ(s.peer.take(handshakeSize({})).size(), handshakeSize({}));
  // Only the 12 bytes of the binary version are counted. Had the text message entered the stream,
  // the version would have been misread and no handshake sent.
  EXPECT_EQ(s.client->bytesReceived(), 12);
  EXPECT_EQ(s.client->state(), RfbState::Connecting);
}

TEST(RfbClient, WhatAServerCanMakeItHoldIsBounded) {
  WsPeer peer;
  struct Case {
    const char* name;
    RfbLimits limits;
    std::function<Bytes()> message;
  };
  RfbLimits smallUpdate;
  // A 16 x 16 raw rectangle needs 16 * 16 * 4 = 1024 bytes, just over this limit. No pixels are
  // sent, so the header alone decides.
  smallUpdate.maxUpdateBytes = 1000;
  RfbLimits smallHeld;
  smallHeld.maxHeldBytes = 32 * 1024;
  const std::vector<Case> cases = {
      {"a raw rectangle over the update limit", smallUpdate,
       [] { return cat({{0, 0, 0, 1}, rect(0, 0, 16, 16, 0)}); }},
      {"zrle data longer than its rectangle can need", RfbLimits{},
       [] {
         Bytes r = cat({{0, 0, 0, 1}, rect(0, 0, 1, 1, 16)});
         // Far more compressed data than one pixel can need. Only the length is sent, so the
         // client must refuse it instead of waiting for 100000 bytes.
         put32(r, 100000);
         return r;
       }},
      {"bytes piling up while a paced session waits", smallHeld,
       [] {
         Bytes b = updateMessage(0, {});
         append(b, Bytes(40 * 1024, 2));  // bells the client does not read before its next request
         return b;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock never advances, so the paced client never reaches its next request, and the 40 KiB
    // of bells stay unread against a limit of 32 KiB.
    cloudtest::ManualTime time;
    Session s(peer, paced(), [&](RfbClient& client) { client.setLimitsForTesting(c.limits); });
    s.connect(16, 16);
    s.peer.send(c.message());
    ASSERT_TRUE(s.waitClosed());
    EXPECT_EQ(s.reason(), kStrange);
  }
}

TEST(RfbClient, ZrleGivesTheSamePictureInPlaceAndInTheWorker) {
  WsPeer peer;
  Deflater deflater;
  Bytes tiles;
  for (int t = 0; t < 4; ++t) {
    tiles.push_back(0);
    // Red and blue follow the position inside the tile and green the tile number, so swapped
    // tiles, shifted rows or mixed-up channels change the picture.
    for (int i = 0; i < 64 * 64; ++i) append(tiles, cpixel(std::uint8_t(i), std::uint8_t(t * 60), std::uint8_t(i >> 4)));
  }
  const Bytes message = updateMessage(1, zrleRect(0, 0, 128, 128, deflater, tiles));
  QImage pictures[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    cloudtest::ManualTime time;
    Session s(peer, i == 0 ? paced() : RfbAttachOptions{});
    s.connect(128, 128);
    s.peer.send(message);
    ASSERT_TRUE(waitUntil([&] { return s.client->frames() == 1 && s.client->picture(); }));
    // A black picture exists from ServerInit on, so a non-null picture is not enough. The last
    // pixel has i = 4095 in tile 3 and becomes (255, 180, 255), which shows that the decoded
    // picture has arrived.
    ASSERT_TRUE(waitUntil([&] { return s.client->pictureImage().pixel(127, 127) != qRgba(0, 0, 0, 255); }));
    // A deep copy, as the comparison takes place after the session that produced the image is
    // gone.
    pictures[i] = s.client->pictureImage().copy();
    EXPECT_EQ(s.client->decodesInWorker(), i == 1);
    EXPECT_GT(s.client->decodeMicros(), 0);
  }
  EXPECT_EQ(pictures[0], pictures[1]);
  // (5, 70) is pixel 6 * 64 + 5 of the third tile.
  EXPECT_EQ(pictures[0].pixel(5, 70), qRgba(133, 120, 24, 255));
}

TEST(RfbClient, AWorkerThatCannotStartLeavesTheSessionDecodingInPlace) {
  RfbWorkerHooks failing;
  // Throwing before the worker reports ready makes its start fail. That must cost only the extra
  // thread: the update below is decoded in place and the session stays connected.
  failing.beforeReady = [] { throw 1; };
  Session s({}, [&](RfbClient& c) { c.setWorkerHooksForTesting(failing); });
  s.connect(2, 2);
  s.peer.send(updateMessage(1, cat({rect(1, 1, 1, 1, 0), rawFill(1, 1, 4, 5, 6)})));
  ASSERT_TRUE(waitUntil([&] { return s.client->frames() == 1; }));
  EXPECT_FALSE(s.client->decodesInWorker());
  EXPECT_EQ(s.client->pictureImage().pixel(1, 1), qRgba(4, 5, 6, 255));
  EXPECT_EQ(s.client->state(), RfbState::Connected);
}

TEST(RfbClient, BrokenZlibDataEndsTheSessionWithTheGeneralText) {
  WsPeer peer;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "in place" : "in the worker");
    cloudtest::ManualTime time;
    // The paced run decodes in place and the other in the worker, so the error reaches the client
    // by two paths and must end in the same text and the same socket close.
    Session s(peer, i == 0 ? paced() : RfbAttachOptions{});
    s.connect(4, 4);
    Bytes r = cat({{0, 0, 0, 1}, rect(0, 0, 4, 4, 16)});
    put32(r, 4);
    append(r, {0xde, 0xad, 0xbe, 0xef});
    s.peer.send(r);
    ASSERT_TRUE(s.waitClosed());
    EXPECT_EQ(s.reason(), QStringLiteral("Lỗi Giải Mã Màn Hình"));
    EXPECT_TRUE(s.peer.waitForEvent(QStringLiteral("close 1000")));
  }
}

}  // namespace
