// The core client against kavrilo_core as the application loads it (from beside the
// executable) and against a fake library for the failures the real one never shows.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app_test_support.h"
#include "core_client/core_api.h"
#include "core_client/core_lib.h"
#include "core_client/core_loader.h"
#include "core_client/fallback_game_core.h"
#include "core_client/native_game_core.h"
#include "library/jar_inspection.h"
#include "../library/jar_builder.h"
#include "test_paths.h"

namespace {

using apptest::waitFinished;
using apptest::waitFor;
using testing::HasSubstr;

// Gives the absolute path of a file in the tests' fixture folder.
QString fixture(const char* name) { return QString::fromStdString(kv::test::fixtures_dir()) + QLatin1Char('/') + QLatin1String(name); }

// The failure a future ended with.
template <class T>
std::optional<CoreError> failureOf(QFuture<T> f) {
  // A future that never ends becomes an error of kind State here, because waitForFinished() below
  // would block the test for good.
  if (!waitFinished(f)) return CoreError(CoreError::Kind::State, QStringLiteral("timed out"));
  try {
    // The future is already finished, so this returns at once; it is called because it rethrows
    // the exception stored in the future. A CoreError comes back as it is, while an AppError keeps
    // its text but gets kind Error.
    f.waitForFinished();
  } catch (const CoreError& e) {
    return e;
  } catch (const AppError& e) {
    return CoreError(CoreError::Kind::Error, e.text());
  }
  return std::nullopt;
}

// The steering entries of a fake library.
struct FakeCore {
  explicit FakeCore(const char* path) : path(QString::fromUtf8(path)) {
    // Opening a file that is already loaded yields the same library with the same globals. That is
    // how a mode set through this object also steers the CoreLib that opens the same path, and how
    // its calls can be counted here.
    handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    // The pointer type is taken from the member that receives the symbol, so nothing checks it
    // against the library: the member declarations below must be kept equal to the fake's exported
    // signatures by hand.
    auto sym = [this](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
      EXPECT_NE(fn, nullptr) << name;
    };
    sym(setMode, "fake_core_set_mode");
    sym(references, "fake_core_references");
    sym(lastArgs, "fake_core_last_args");
    sym(calls, "fake_core_calls");
    sym(callLog, "fake_core_call_log");
    sym(reset, "fake_core_reset");
    // The steering state sits in the library and not in this object, so it is reset before a test
    // picks its mode. A test must therefore call setMode after the constructor, never before.
    reset();
  }
  // This gives back only the reference taken in the constructor; a CoreLib that opened the same
  // file holds its own. The function pointers must not be called afterwards.
  ~FakeCore() { dlclose(handle); }
  // The buffer is cut to the length that lastArgs reports, so at most 256 bytes of a call can be
  // compared. They are the raw arguments in little-endian order, one after another.
  std::vector<uint8_t> args(int32_t id) const {
    std::vector<uint8_t> b(256);
    b.resize(size_t(lastArgs(id, b.data(), 256)));
    return b;
  }
  // Entries stand in the order the calls were made, which lets a test check that one call came
  // after another. Up to 4096 of them are read.
  std::vector<int32_t> log() const {
    std::vector<int32_t> b(4096);
    b.resize(size_t(callLog(b.data(), 4096)));
    return b;
  }

  QString path;
  void* handle = nullptr;
  void (*setMode)(int32_t) = nullptr;
  int32_t (*references)(uint64_t) = nullptr;
  int32_t (*lastArgs)(int32_t, uint8_t*, int32_t) = nullptr;
  int32_t (*calls)(int32_t) = nullptr;
  int32_t (*callLog)(int32_t*, int32_t) = nullptr;
  void (*reset)() = nullptr;
};

// These numbers go to the library as they are, so they must equal the ones the fake understands.
// kRelease is no mode: it is the entry that a released handle leaves in the call log, among the
// numbers of the ordinary calls.
enum FakeMode { kHealthy = 0, kWrongFingerprint = 1, kPanicSessionCalls = 2, kBadFrames = 3, kPanicInit = 4 };
constexpr int32_t kRelease = 1000;

// A fake library, loaded and linked by a CoreLib of its own.
struct LinkedFake {
  // The mode is set before init() because a wrong fingerprint or a panic at init has to be in
  // place while the library is being linked. The outcome stays in init for the test to look at.
  // Members are destroyed in reverse order, so the fake's own reference to the library goes last.
  explicit LinkedFake(int mode = kHealthy) : fake(KV_FAKE_CORE) {
    fake.setMode(mode);
    init = lib.init(fake.path);
    waitFinished(init);
  }
  FakeCore fake;
  CoreLib lib;
  QFuture<void> init;
};

// The real library, linked once for the process.
CoreLib& realCore() {
  // A function-local static runs the loading once, however many tests ask for it. The CoreLib is
  // never deleted, so no destructor of it runs at process exit. A failed load is not reported
  // here; the tests see it through initialised().
  static CoreLib* lib = [] {
    auto* l = new CoreLib();
    QFuture<void> f = l->init(CoreLib::defaultLibraryPath());
    waitFinished(f);
    return l;
  }();
  return *lib;
}

// Starts a session and runs the event loop until it is there. result() rethrows if the start
// failed, so the calling test fails with that exception instead of going on with a null session.
std::shared_ptr<CoreSession> startSession(GameCore& core, const SessionGame& game) {
  QFuture<std::shared_ptr<CoreSession>> f = core.startSession(game, std::nullopt, std::nullopt, QString());
  EXPECT_TRUE(waitFinished(f));
  return f.result();
}

// The game log of a session until it holds text (or 10 s passed).
QString logUntil(NativeCoreSession& s, const QString& text, QString* log) {
  // Each piece taken is appended to the caller's log, so a text split over two polls is still
  // found and later waits keep what earlier ones read. After a timeout the text gathered so far is
  // returned, and the caller's own check then fails with it in the message.
  waitFor([&] {
    *log += s.takeLog();
    return log->contains(text);
  });
  return *log;
}

TEST(CoreLibLoading, EveryFailureLeavesTheBridgeUninitialised) {
  QTemporaryDir dir;
  const QString notALibrary = dir.filePath(QStringLiteral("libkavrilo_core.so"));
  QFile text(notALibrary);
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a library\n");
  text.close();
  // This object stays alive through the whole loop, which keeps the library loaded in its
  // wrong-fingerprint mode until the case with the same path opens it.
  FakeCore wrong(KV_FAKE_CORE);
  wrong.setMode(kWrongFingerprint);
  struct Case {
    const char* name;
    QString path;
    CoreError::Kind kind;
    QString want;
  };
  const QString noHash = QString::fromUtf8(KV_FAKE_CORE_NOHASH);
  const std::vector<Case> cases = {
      {"missing file", dir.filePath(QStringLiteral("absent.so")), CoreError::Kind::Load, QStringLiteral("No such file")},
      {"not a library", notALibrary, CoreError::Kind::Load, QStringLiteral("file too short")},
      {"relative path", QStringLiteral("libkavrilo_core.so"), CoreError::Kind::Load, QStringLiteral("not an absolute path")},
      {"other fingerprint", wrong.path, CoreError::Kind::State,
       QStringLiteral("the API fingerprint of the application (979626302) differs from the library's (12345)")},
      {"no fingerprint entry", noHash, CoreError::Kind::Lookup,
       QStringLiteral("\nDebug information of the external library: by open(") + noHash + QLatin1Char(')')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new CoreLib, so no state of an earlier failure can decide the next one.
    CoreLib lib;
    std::optional<CoreError> e = failureOf(lib.init(c.path));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->kind(), c.kind);
    EXPECT_THAT(e->text().toStdString(), HasSubstr(c.want.toStdString()));
    EXPECT_FALSE(lib.initialised());
    // After a failed init the API is refused by an exception, so a caller cannot reach half-linked
    // functions.
    EXPECT_THROW(lib.api(), CoreError);
  }
}

TEST(CoreLibLoading, AMissingOrForeignLibraryGivesTheFallbackCoreAndALogLine) {
  FakeCore wrong(KV_FAKE_CORE);
  wrong.setMode(kWrongFingerprint);
  for (const QString& path : {QStringLiteral("/nonexistent/libkavrilo_core.so"), wrong.path}) {
    SCOPED_TRACE(path.toStdString());
    CoreLib lib;
    // The capture begins before loadCore because the log line is written while loading. It is
    // ended in every round, since gtest allows only one capture of stderr at a time.
    testing::internal::CaptureStderr();
    QFuture<GameCore*> f = loadCore(nullptr, lib, path);
    ASSERT_TRUE(waitFinished(f));
    const std::string log = testing::internal::GetCapturedStderr();
    // The future carries a plain pointer that the receiver owns; the unique_ptr takes it over so
    // that the core is deleted at the end of the round.
    std::unique_ptr<GameCore> core(f.result());
    EXPECT_FALSE(core->isNative());
    EXPECT_NE(dynamic_cast<FallbackGameCore*>(core.get()), nullptr);
    EXPECT_THAT(log, HasSubstr("[app] Nạp lõi kavrilo_core lỗi: "));
    // No session, dark-mode or screen call reaches the library.
    std::shared_ptr<CoreSession> s = startSession(*core, SessionGame{});
    EXPECT_NE(dynamic_cast<PlaceholderSession*>(s.get()), nullptr);
    core->setUiDark(true);
    EXPECT_FALSE(s->uiScreen(0).has_value());
    waitFinished(s->dispose());
  }
  EXPECT_EQ(wrong.log(), std::vector<int32_t>{});
}

TEST(CoreLibLoading, ALibraryThatPanicsAtInitGivesTheFallbackCore) {
  FakeCore fake(KV_FAKE_CORE);
  // Here the library is found and linked, and only its init call, number 16 in the message below,
  // panics. The outcome must be the same as for a file that cannot be loaded: a fallback core and
  // a log line with the cause.
  fake.setMode(kPanicInit);
  CoreLib lib;
  testing::internal::CaptureStderr();
  QFuture<GameCore*> f = loadCore(nullptr, lib, fake.path);
  ASSERT_TRUE(waitFinished(f));
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Nạp lõi kavrilo_core lỗi: fake panic of call 16"));
  std::unique_ptr<GameCore> core(f.result());
  EXPECT_FALSE(core->isNative());
}

TEST(CoreLibLoading, TheRealLibraryLoadsFromBesideTheExecutableAndOnlyOnce) {
  CoreLib& lib = realCore();
  ASSERT_TRUE(lib.initialised());
  EXPECT_EQ(CoreLib::defaultLibraryPath(), QCoreApplication::applicationDirPath() + QStringLiteral("/libkavrilo_core.so"));
  // The second init must fail without touching what the first one linked; the inspection below
  // goes through the same CoreLib to show that it still works.
  std::optional<CoreError> again = failureOf(lib.init(CoreLib::defaultLibraryPath()));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->text(), QStringLiteral("the core bridge must not be initialised twice"));
  // The first initialisation stays in force.
  QFuture<JarSummary> summary = lib.api().inspectJarFile(fixture("midlet_bridge.jar"));
  ASSERT_TRUE(waitFinished(summary));
  EXPECT_EQ(summary.result().name, QStringLiteral("Bridge Game"));
}

TEST(CoreLibLoading, AMissingEntryFailsOnlyWhereItIsFirstUsed) {
  FakeCore fake(KV_FAKE_CORE_NORETAIN);
  CoreLib lib;
  // Linking succeeds although the library lacks the retain entry, because that symbol is looked up
  // at its first use. Starting a session does not need it; the first key does, as the handle is
  // retained before the call goes out. So the lookup fails first and call 5 is never made.
  ASSERT_FALSE(failureOf(lib.init(fake.path)).has_value());
  QFuture<std::shared_ptr<GameSession>> started = lib.api().gameSessionStart(QString(), QString(), 240, 320, 30);
  ASSERT_TRUE(waitFinished(started));
  std::shared_ptr<GameSession> s = started.result();
  try {
    lib.api().gameSessionKeyDown(*s, 5);
    ADD_FAILURE() << "the key went out";
  } catch (const CoreError& e) {
    EXPECT_EQ(e.kind(), CoreError::Kind::Lookup);
    EXPECT_THAT(e.text().toStdString(), HasSubstr("game_session_retain"));
  }
  EXPECT_EQ(fake.calls(5), 0);
}

TEST(GameSessionHandle, EveryCallIsRetainedAndDisposeReleasesOnce) {
  LinkedFake f;
  ASSERT_FALSE(failureOf(f.init).has_value());
  CoreApi& api = f.lib.api();
  QFuture<std::shared_ptr<GameSession>> started = api.gameSessionStart(QStringLiteral("a.jar"), QString(), 240, 320, 30);
  ASSERT_TRUE(waitFinished(started));
  std::shared_ptr<GameSession> s = started.result();
  EXPECT_EQ(s->handle(), 7u);
  EXPECT_EQ(s->externalSize(), 168);
  // The new session holds one reference. A key press retains the handle for the time of the call,
  // and the count is back at 1 afterwards; a count of 2 would mean a reference lost with each
  // call.
  EXPECT_EQ(f.fake.references(7), 1);
  api.gameSessionKeyDown(*s, 49);
  EXPECT_EQ(f.fake.references(7), 1);
  // The handle 7 takes eight bytes and the key 49 four, both with the lowest byte first.
  EXPECT_EQ(f.fake.args(5), (std::vector<uint8_t>{7, 0, 0, 0, 0, 0, 0, 0, 49, 0, 0, 0}));
  s->dispose();
  // The second dispose must do nothing: another release would take the count below 0. Any later
  // use is refused with an Argument error before it reaches the library, so call 6 stays at 0.
  s->dispose();
  EXPECT_EQ(f.fake.references(7), 0);
  try {
    api.gameSessionKeyUp(*s, 49);
    ADD_FAILURE() << "a disposed session was used";
  } catch (const CoreError& e) {
    EXPECT_EQ(e.kind(), CoreError::Kind::Argument);
    EXPECT_THAT(e.text().toStdString(), HasSubstr("GameSession"));
  }
  EXPECT_EQ(f.fake.calls(6), 0);
}

TEST(NativeGameCore, StartsWithTheGamesSettingsAndSendsDarkModeOnlyWhenItChanges) {
  LinkedFake f;
  NativeGameCore core(f.lib.api());
  std::shared_ptr<CoreSession> s = startSession(core, SessionGame{QStringLiteral("a.jar"), 240, 320, 30});
  // Texts go as a four-byte length and their bytes: 5 and "a.jar", then a length of 0 for the
  // empty second text. The numbers follow in four bytes each, lowest first: 240 is F0, 320 is
  // 0x140 and so 40 01, and 30 is 1E.
  EXPECT_EQ(f.fake.args(11), (std::vector<uint8_t>{0x05, 0, 0, 0, 'a', '.', 'j', 'a', 'r', 0, 0, 0, 0, 0xF0, 0, 0, 0,
                                                   0x40, 0x01, 0, 0, 0x1E, 0, 0, 0}));
  // Without the flags nothing of screens, dark mode or sound reaches the library.
  EXPECT_FALSE(s->uiScreen(0).has_value());
  EXPECT_FALSE(s->uiImage(1).has_value());
  s->uiAction(3, 1, 0, std::nullopt);
  core.setUiDark(true);
  EXPECT_EQ(f.fake.calls(20) + f.fake.calls(21) + f.fake.calls(22) + f.fake.calls(23) + f.fake.calls(29), 0);
  // The true given while the flag was off must not count as sent. With the flag on, the first true
  // goes out, the second changes nothing and false goes out, which makes two calls. Had the early
  // true been remembered as sent, there would be only one.
  core.engineReady().dark = true;
  core.setUiDark(true);
  core.setUiDark(true);
  core.setUiDark(false);
  EXPECT_EQ(f.fake.calls(20), 2);
  waitFinished(s->dispose());
}

TEST(NativeGameCore, DisposeStopsTheSessionAndThenGivesItsHandleBack) {
  LinkedFake f;
  NativeGameCore core(f.lib.api());
  core.engineReady().frameEvents = true;
  std::shared_ptr<CoreSession> s = startSession(core, SessionGame{});
  QFuture<void> disposed = s->dispose();
  ASSERT_TRUE(waitFinished(disposed));
  const std::vector<int32_t> log = f.fake.log();
  // Call 13 is the stop. Counting from there leaves out any release logged earlier; exactly one
  // must follow and it must be the last entry, because a handle given back before the stop would
  // leave the stop without a session.
  const auto stop = std::find(log.begin(), log.end(), 13);
  ASSERT_NE(stop, log.end());
  EXPECT_EQ(std::count(stop, log.end(), kRelease), 1);
  EXPECT_EQ(log.back(), kRelease);
  EXPECT_EQ(f.fake.references(7), 0);
}

TEST(NativeGameCore, APanicEndsOnlyThatGameWithItsErrorShown) {
  LinkedFake f(kPanicSessionCalls);
  NativeGameCore core(f.lib.api());
  core.engineReady() = EngineReady{true, true, true, false};
  testing::internal::CaptureStderr();
  std::shared_ptr<CoreSession> broken = startSession(core, SessionGame{});
  // A session of the fallback core runs in the same event loop as a witness: its frames must keep
  // coming and its stats stay free of errors while the other game fails.
  FallbackGameCore fallback;
  std::shared_ptr<CoreSession> other = startSession(fallback, SessionGame{});
  int otherFrames = 0;
  other->subscribeFrames(other.get(), [&](const FrameImage&) { ++otherFrames; });
  // None of these calls may throw at the caller although the library panics in them. The failure
  // appears in stats() instead, which is why the test waits for it there.
  broken->keyDown(5);
  broken->pointer(PointerPhase::Down, 1, 2);
  EXPECT_FALSE(broken->uiScreen(0).has_value());
  ASSERT_TRUE(waitFor([&] { return broken->stats().error.has_value(); }));
  EXPECT_EQ(*broken->stats().error, QStringLiteral("Lõi Gặp Lỗi Khi Chạy Game"));
  EXPECT_TRUE(waitFor([&] { return otherFrames >= 2; }));
  EXPECT_FALSE(other->stats().error.has_value());
  // The failed stop is reported by dispose; the handle goes back anyway.
  std::optional<CoreError> stop = failureOf(broken->dispose());
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("[app] Phiên game lỗi: "));
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->kind(), CoreError::Kind::Panic);
  EXPECT_EQ(f.fake.references(7), 0);
  waitFinished(other->dispose());
}

TEST(NativeGameCore, AFrameWhoseBytesDoNotMatchItsSizeEndsTheGame) {
  for (bool frameEvents : {true, false}) {
    SCOPED_TRACE(frameEvents ? "frame copies" : "whole frames");
    // The fake's bad frame differs by mode. With frame copies it claims 100000 x 1 pixels, which
    // is refused by size; with whole frames it gives 3 bytes for 2 x 2 pixels, where four bytes a
    // pixel need 16. Either way the subscriber must see no frame.
    LinkedFake f(kBadFrames);
    NativeGameCore core(f.lib.api());
    core.engineReady().frameEvents = frameEvents;
    testing::internal::CaptureStderr();
    std::shared_ptr<CoreSession> s = startSession(core, SessionGame{});
    int frames = 0;
    s->subscribeFrames(s.get(), [&](const FrameImage&) { ++frames; });
    ASSERT_TRUE(waitFor([&] { return s->stats().error.has_value(); }));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr(frameEvents ? "a frame of 100000 x 1 pixels is larger than any game screen"
                                           : "a frame of 2 x 2 pixels came with 3 bytes"));
    EXPECT_EQ(frames, 0);
    // A NativeGameCore hands out its sessions as CoreSession; the cast reaches the counters that
    // only the native class has.
    auto* native = static_cast<NativeCoreSession*>(s.get());
    EXPECT_EQ(native->copyCapacity(), 0u);  // nothing was allocated for the impossible frame
    waitFinished(s->dispose());
  }
}

TEST(NativeGameCore, DeviceIdentityReachesTheLibraryAndItsFailureIsLogged) {
  LinkedFake f;
  NativeGameCore core(f.lib.api());
  QFuture<void> passed = passDeviceIdentityToCore(
      &core, readyFuture(CoreDeviceIdentity{QStringLiteral("d1"), QStringLiteral("Windows PC"), QStringLiteral("11")}));
  ASSERT_TRUE(waitFinished(passed));
  // Three texts, each behind its four-byte length: 2 for "d1", 10 for "Windows PC" and 2 for "11".
  EXPECT_EQ(f.fake.args(19), (std::vector<uint8_t>{2, 0, 0, 0, 'd', '1', 10, 0, 0, 0, 'W', 'i', 'n', 'd', 'o', 'w', 's',
                                                   ' ', 'P', 'C', 2, 0, 0, 0, '1', '1'}));
  testing::internal::CaptureStderr();
  // An identity that could not be read must still let the returned future finish, with the cause
  // only logged.
  QFuture<void> failed = passDeviceIdentityToCore(&core, failedFuture<CoreDeviceIdentity>(AppError(QStringLiteral("no id"))));
  ASSERT_TRUE(waitFinished(failed));
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("[app] Đưa mã máy xuống lõi lỗi: no id"));
}

// ---- the real library ---------------------------------------------------------------------

class RealSession : public testing::TestWithParam<bool> {};

TEST_P(RealSession, AGameRunsWithFramesKeysPointerStatsAndLog) {
  CoreLib& lib = realCore();
  ASSERT_TRUE(lib.initialised());
  NativeGameCore core(lib.api());
  core.engineReady().frameEvents = GetParam();
  std::shared_ptr<CoreSession> s = startSession(core, SessionGame{fixture("midlet_bridge.jar"), 240, 320, 30});
  auto* native = static_cast<NativeCoreSession*>(s.get());
  std::vector<FrameImage> frames;
  std::vector<quint64> callsAtFrame;
  std::vector<QByteArray> bytesAtFrame;  // each frame's pixels as it arrived
  // The copy count and the pixels are noted inside the callback, since more frames may have come
  // by the time the test looks. The frames themselves are kept too, so that the held images can be
  // compared with these notes later.
  s->subscribeFrames(s.get(), [&](const FrameImage& f) {
    frames.push_back(f);
    callsAtFrame.push_back(native->copyCalls());
    bytesAtFrame.push_back(f.bytes());
  });
  ASSERT_TRUE(waitFor([&] { return !frames.empty(); }));
  EXPECT_EQ(frames[0].width(), 240);
  EXPECT_EQ(frames[0].height(), 320);
  if (GetParam()) {
    // The buffer starts empty: the first frame takes two copies, and the buffer grew once.
    EXPECT_EQ(callsAtFrame[0], 2u);
    EXPECT_EQ(native->copyCapacity(), 240u * 320 * 4);
  }
  // The game's state is read from the colour of the first pixel: dark blue at the start, red after
  // key 49 and green after key 50.
  auto pixel = [](const FrameImage& f) {
    const uchar* p = f.rgba();
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  ASSERT_TRUE(waitFor([&] { return pixel(frames.back()) == std::vector<int>{0, 0, 0x80, 255}; }));

  QString log;
  // Waiting for the game's own start line makes sure that it is running before the first key is
  // sent.
  logUntil(*native, QStringLiteral("start"), &log);
  s->keyDown(49);
  s->keyUp(49);
  ASSERT_TRUE(waitFor([&] { return pixel(frames.back()) == std::vector<int>{255, 0, 0, 255}; }));
  s->pointer(PointerPhase::Down, 12, 300);
  s->pointer(PointerPhase::Up, 12, 300);
  // The four lines are matched as one piece, so this also proves that keys and pointer events
  // arrive in the order they were sent, with nothing logged between them.
  EXPECT_THAT(logUntil(*native, QStringLiteral("pointer released 12 300"), &log).toStdString(),
              HasSubstr("pressed 49\nreleased 49\npointer pressed 12 300\npointer released 12 300"));

  if (GetParam()) {
    // Both counts are taken with no turn of the event loop between them, so they describe the same
    // moment and their growth can be compared frame for frame.
    const quint64 before = native->copyCalls();
    const size_t seen = frames.size();
    s->keyDown(50);
    ASSERT_TRUE(waitFor([&] { return pixel(frames.back()) == std::vector<int>{0, 255, 0, 255}; }));
    // Later frames of the same size take one copy each.
    EXPECT_EQ(native->copyCalls() - before, quint64(frames.size() - seen));
  }

  s->resize(480, 640);
  ASSERT_TRUE(waitFor([&] { return frames.back().width() == 480; }));
  EXPECT_EQ(frames.back().height(), 640);
  if (GetParam()) {
    // The larger screen needs a larger buffer: 480 x 640 x 4 is 1228800 bytes, against 307200 for
    // 240 x 320.
    EXPECT_EQ(native->copyCapacity(), 480u * 640 * 4);
  }
  EXPECT_THAT(logUntil(*native, QStringLiteral("size 480x640"), &log).toStdString(), HasSubstr("size 480x640"));

  // Frames that are held keep their pixels while later frames come (frame copies go to a buffer
  // that no held frame shows); the session keeps only a few buffers for itself.
  for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(frames[i].bytes(), bytesAtFrame[i]) << "frame " << i;
  if (GetParam()) {
    EXPECT_LE(native->copyBuffers(), int(kKeptCopyBuffers));
  }

  // A late subscriber gets the latest frame at once.
  int late = 0;
  // No event loop runs between this call and the check, so the count of 1 can only come from a
  // callback made inside subscribeFrames itself.
  s->subscribeFrames(s.get(), [&](const FrameImage& f) { late += f.width() == 480; });
  EXPECT_EQ(late, 1);

  const CoreSessionStats stats = s->stats();
  EXPECT_FALSE(stats.error.has_value());
  EXPECT_FALSE(stats.finished);
  // Key 50 is pressed only in the frame copy mode above; in the other mode 49 is still the last
  // one.
  EXPECT_EQ(stats.lastKey, GetParam() ? 50 : 49);
  std::optional<SessionStats> whole = native->libraryStats();
  ASSERT_TRUE(whole.has_value());
  EXPECT_GT(whole->frames, 0u);
  EXPECT_TRUE(whole->running);

  QFuture<void> disposed = s->dispose();
  ASSERT_TRUE(waitFinished(disposed));
  EXPECT_NO_THROW(disposed.waitForFinished());
  EXPECT_TRUE(native->gameSession().disposed());
  const size_t afterDispose = frames.size();
  // These passes deliver whatever was still queued when the session ended; none of it may reach
  // the subscriber after dispose.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(frames.size(), afterDispose);
}

INSTANTIATE_TEST_SUITE_P(BothFrameModes, RealSession, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "FrameCopies" : "WholeFrames"; });

TEST(RealLibrary, AFatalMachineErrorOrAMissingJarEndsOnlyThatGame) {
  CoreLib& lib = realCore();
  NativeGameCore core(lib.api());
  core.engineReady().frameEvents = true;
  std::shared_ptr<CoreSession> scene = startSession(core, SessionGame{});  // the built-in frame scene
  std::shared_ptr<CoreSession> fatal = startSession(core, SessionGame{fixture("app_midlet_fatal.jar"), 240, 320, 30});
  std::shared_ptr<CoreSession> missing = startSession(core, SessionGame{QStringLiteral("/nonexistent/game.jar"), 240, 320, 30});
  // Both failures are awaited while the scene runs beside them in the same library. The scene is
  // subscribed to only afterwards, so its three frames show that it outlived them.
  ASSERT_TRUE(waitFor([&] { return fatal->stats().error.has_value() && missing->stats().error.has_value(); }));
  EXPECT_THAT(missing->stats().error->toStdString(), HasSubstr("Không Đọc Được File Jar: "));
  EXPECT_FALSE(fatal->stats().error->isEmpty());
  // The detail is in the game's log, ending with the error's own line.
  const QString log = fatal->takeLog();
  EXPECT_THAT(log.toStdString(), HasSubstr((*fatal->stats().error + QStringLiteral(": ")).toStdString()));
  EXPECT_THAT(log.toStdString(), HasSubstr("fatal/Fatal.startApp"));
  int frames = 0;
  scene->subscribeFrames(scene.get(), [&](const FrameImage&) { ++frames; });
  EXPECT_TRUE(waitFor([&] { return frames >= 3; }));
  EXPECT_FALSE(scene->stats().error.has_value());
  for (auto& s : {scene, fatal, missing}) EXPECT_TRUE(waitFinished(s->dispose()));
}

TEST(RealLibrary, JarsAreInspectedAndFailuresCarryTheLibrarysText) {
  NativeGameCore core(realCore().api());
  QFuture<JarDetails> file = core.inspectJar(fixture("midlet_bridge.jar"), std::nullopt);
  ASSERT_TRUE(waitFinished(file));
  EXPECT_EQ(file.result().name, QStringLiteral("Bridge Game"));
  EXPECT_EQ(file.result().vendor, QStringLiteral("Kavrilo Tests"));
  EXPECT_EQ(file.result().version, QStringLiteral("1.2"));
  EXPECT_EQ(file.result().profile, QStringLiteral("MIDP-2.0"));
  QFile jar(fixture("midlet_bridge.jar"));
  ASSERT_TRUE(jar.open(QIODevice::ReadOnly));
  // The jar is given either by path or by content, with the other argument left empty; both ways
  // must end in the same reader.
  QFuture<JarDetails> bytes = core.inspectJar(std::nullopt, jar.readAll());
  ASSERT_TRUE(waitFinished(bytes));
  EXPECT_EQ(bytes.result().configuration, QStringLiteral("CLDC-1.1"));
  std::optional<CoreError> notZip = failureOf(core.inspectJar(std::nullopt, QByteArray("plain text")));
  ASSERT_TRUE(notZip.has_value());
  EXPECT_EQ(notZip->kind(), CoreError::Kind::Format);
  EXPECT_THAT(notZip->text().toStdString(), HasSubstr("zip"));
}

TEST(RealLibrary, TheSoundFontAssetIsHandedOverAndBadOnesAreLogged) {
  CoreApi& api = realCore().api();
  // The capture starts before the good load, so the check further down also proves that a
  // successful load logs nothing about its file.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(waitFinished(loadSoundFont(api)));  // the asset copied beside the executable
  QTemporaryDir dir;
  const QString empty = dir.filePath(QStringLiteral("empty.sf2"));
  // Opening for writing creates the file with no bytes in it. It can be read but is no sound font,
  // so it gives the format message, while the absent file gives the one for a failed load.
  QFile(empty).open(QIODevice::WriteOnly);
  ASSERT_TRUE(waitFinished(loadSoundFont(api, empty)));
  ASSERT_TRUE(waitFinished(loadSoundFont(api, dir.filePath(QStringLiteral("absent.sf2")))));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, testing::Not(HasSubstr("vqx_gm.sf2")));
  EXPECT_THAT(log, HasSubstr("[app] Bộ tiếng MIDI lỗi định dạng\n"));
  EXPECT_THAT(log, HasSubstr("[app] Chưa nạp được bộ tiếng MIDI: "));
  EXPECT_THAT(log, HasSubstr("absent.sf2"));
  // Put the application's bank back for the tests that play MIDI.
  ASSERT_TRUE(waitFinished(loadSoundFont(api)));
}

TEST(RealLibrary, AGamesSoundsPlayAndTheirEndsReachTheGame) {
  NativeGameCore core(realCore().api());
  apptest::FakeClock clock;
  apptest::FakeOutput output(clock);
  core.engineReady() = EngineReady{true, true, true, true};
  // The output and the clock are only borrowed here, so both must live until the session is
  // disposed of.
  core.setSoundEnvironment(SoundEnvironment{[&output]() -> SoundOutput& { return output; }, &clock});
  // The silent mode is static and shared by the whole process, so the test sets it itself and does
  // not rely on what ran before.
  GameSoundPlayer::setSilentMode(false);
  std::shared_ptr<CoreSession> s = startSession(core, SessionGame{fixture("midlet_sound.jar"), 64, 48, 60});
  auto* native = static_cast<NativeCoreSession*>(s.get());
  // The MIDI tune (player 1), the WAV (player 2), the tone sequence (player 3) and one tone.
  ASSERT_TRUE(waitFor([&] { return output.players.size() >= 4; }));
  EXPECT_THAT(output.players[0]->name.toStdString(), testing::MatchesRegex("vqx-1-[0-9]+"));
  EXPECT_EQ(output.players[3]->name, QString());
  EXPECT_EQ(output.players[1]->volume, 0.4);
  // The first run ends at 1100 ms and starts the second, whose timer falls due at 2200, still
  // within the 2300, because advance() also fires timers that were set on the way. So there are
  // two plays but a single endOfMedia, after the last one.
  clock.advance(2300);  // the 1.1 s tune twice (the game listens to this player only)
  QString log;
  EXPECT_TRUE(waitFor([&] {
    log += native->takeLog();
    return log.contains(QStringLiteral("endOfMedia"));
  })) << log.toStdString();
  EXPECT_EQ(log.count(QStringLiteral("endOfMedia")), 1);
  EXPECT_EQ(output.players[0]->plays, 2);
  ASSERT_TRUE(waitFinished(s->dispose()));
  EXPECT_TRUE(output.players[0]->disposed);
  EXPECT_TRUE(native->soundPlayer()->folder().isEmpty());
}

}  // namespace

namespace {

// A jar that is no game fails its inspection with the whole text the user reads, through the
// engine as through the application's own reader.
void expectWholeInspectionTexts(GameCore& core) {
  using libtest::JarBuilder;
  QTemporaryDir dir;
  struct Case {
    const char* name;
    QByteArray jar;
    const char16_t* want;
  };
  const Case cases[] = {
      {"no zip", QByteArray("just some text, no archive"), kNotZipText},
      {"no manifest", JarBuilder().add("a/Game.class", QByteArray("\xca\xfe\xba\xbe", 4), false).build(), kNoManifestText},
      {"no MIDlet-1",
       JarBuilder().add("META-INF/MANIFEST.MF", QByteArray("Manifest-Version: 1.0\r\nMIDlet-Name: Rắn\r\n"), false).build(),
       kNoMidletText},
  };
  // The inspector wraps whichever core is given, so the same cases serve the native and the
  // fallback core.
  GameCoreJarInspector inspector(&core);
  for (const Case& c : cases) {
    const QString path = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".jar"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.jar);
    f.close();
    for (const bool byPath : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (byPath ? " by path" : " by bytes"));
      QFuture<JarDetails> inspection = byPath ? inspector.inspectJar(path, std::nullopt) : inspector.inspectJar(std::nullopt, c.jar);
      ASSERT_TRUE(waitFinished(inspection));
      try {
        // This rethrows the stored failure; the next line is reached only if the jar was accepted.
        // The text is compared in full, not as a part, so no prefix or detail of the engine may be
        // added to what the user reads.
        inspection.waitForFinished();
        ADD_FAILURE() << "inspected as a game";
      } catch (const FormatError& e) {
        EXPECT_EQ(e.text(), QString::fromUtf16(c.want));
      }
    }
  }
  const QString game = dir.filePath(QStringLiteral("game.jar"));
  QFile f(game);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A good jar comes last to show that the inspector does not refuse everything. Its name has
  // letters outside ASCII, so a wrong text encoding on the way would show as well.
  f.write(libtest::simpleGame(QStringLiteral("Rắn Săn Mồi")));
  f.close();
  QFuture<JarDetails> inspection = inspector.inspectJar(game, std::nullopt);
  ASSERT_TRUE(waitFinished(inspection));
  EXPECT_EQ(inspection.result().name, QStringLiteral("Rắn Săn Mồi"));
}

}  // namespace

TEST(JarInspectionTexts, TheRealCoreGivesTheWholeTexts) {
  NativeGameCore core(realCore().api());
  expectWholeInspectionTexts(core);
}

TEST(JarInspectionTexts, TheFallbackCoreReadsJarsWithTheLibrarysReader) {
  // The reader is set for the whole process and must be in place before the fallback core is asked
  // to inspect a jar.
  setFallbackJarReader(&readJarSummary);
  CoreLib lib;
  testing::internal::CaptureStderr();
  QFuture<GameCore*> loaded = loadCore(nullptr, lib, QStringLiteral("/nonexistent/libkavrilo_core.so"));
  ASSERT_TRUE(waitFinished(loaded));
  // Ends the capture and drops the expected line about the library that could not be loaded, which
  // another test checks.
  testing::internal::GetCapturedStderr();
  std::unique_ptr<GameCore> core(loaded.result());
  ASSERT_FALSE(core->isNative());
  expectWholeInspectionTexts(*core);
}
