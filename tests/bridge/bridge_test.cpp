// kavrilo_core driven end to end through dlopen and its exports, in the application's call
// order: retain before every call that passes a handle, stop, then release.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <thread>

#include "core_client.h"
#include "test_paths.h"

namespace kv::test {
namespace {

using testing::HasSubstr;

// Calls the library's exported functions and compares the replies, often byte for byte. A message
// starts with its kind: 0 is success, 1 an error, 2 the end of a stream, 3 a panic. A typical test
// gets a handle from start(), opens streams with subscribe(), decodes their items with
// next_frame() or frame_size(), polls stats(), and ends with stop(), which also gives back the
// test's own reference. Sessions keep running while a test waits, so the effects of queued input
// are awaited with eventually() or log_until() and not checked at once.
std::string bridge_jar() { return fixtures_dir() + "/midlet_bridge.jar"; }

// Builds the complete message expected for a panic, so the tests that compare against it fix the
// wording of the text too.
Bytes panic(const std::string& text) {
  wire::Writer w(wire::MessageKind::Panic);
  w.text(text);
  return w.take();
}

// Starts a session and returns its handle, with one reference owned by the caller. Arguments are
// written in the order the function reads them. Success here does not mean the game loaded: a
// missing jar still yields a handle, and the failure shows later in stats(). The checks are EXPECT
// because gtest's ASSERT cannot be used in a function that returns a value.
uint64_t start(const std::string& jar, uint32_t w, uint32_t h, const std::string& folder = "") {
  Bytes reply = core().wait(core().async(KV_FN_GameSession_start, args([&](wire::Writer& a) {
    a.text(jar);
    a.text(folder);
    a.u32(w);
    a.u32(h);
    a.u32(60);
  })));
  wire::Reader r(reply, "start result");
  EXPECT_EQ(r.byte("kind"), 0);
  uint64_t handle = r.u64("handle");
  EXPECT_EQ(r.i32("size hint"), 168);
  r.finish();
  return handle;
}

// Stop on the pool, then give back the application's own reference.
void stop(uint64_t handle) {
  // The stop call uses a reference of its own, so the one from start() is still held afterwards
  // and has to be released separately.
  EXPECT_EQ(core().wait(core().async_on(handle, KV_FN_GameSession_stop)), kUnit);
  core().release(handle);
}

// A stream sink travels as the port number in decimal text, not as an integer.
Bytes sink(int64_t port) {
  return args([&](wire::Writer& a) { a.text(std::to_string(port)); });
}

// Subscribes a stream function; returns the stream's port.
int64_t subscribe(uint64_t handle, int32_t id) {
  // A fresh port for each stream keeps its items apart from the reply to the subscribing call,
  // which arrives on a port of its own.
  int64_t port = Mailbox::get().new_port();
  EXPECT_EQ(core().wait(core().async_on(handle, id, sink(port))), kUnit);
  return port;
}

// One whole frame, four bytes per pixel: 64 x 48 gives 12288 bytes of rgba.
struct FrameData {
  uint32_t width = 0, height = 0;
  Bytes rgba;
  uint64_t seq = 0;
};

// Waits for the next item of a whole-frame stream. The stream must still be open: its end is the
// single byte 2, which fails the kind check.
FrameData next_frame(int64_t port) {
  Bytes m = core().wait(port);
  wire::Reader r(m, "frame item");
  EXPECT_EQ(r.byte("kind"), 0);
  FrameData f;
  f.width = r.u32("width");
  f.height = r.u32("height");
  f.rgba = r.bytes("rgba");
  f.seq = r.u64("seq");
  r.finish();
  EXPECT_EQ(f.rgba.size(), size_t{4} * f.width * f.height);
  return f;
}

// Decodes a kind byte and two u32 values, 9 bytes in all. Items of the size-only stream and
// answers of copy_frame share this layout.
std::pair<uint32_t, uint32_t> frame_size(const Bytes& m) {
  wire::Reader r(m, "frame size");
  EXPECT_EQ(r.byte("kind"), 0);
  uint32_t w = r.u32("width");
  uint32_t h = r.u32("height");
  r.finish();
  return {w, h};
}

// A snapshot of the session. last_key stays empty until the session has taken a key, and error is
// empty unless something failed.
struct Stats {
  uint64_t frames;
  float fps;
  std::optional<int32_t> last_key;
  std::string typed;
  bool visible, running;
  std::optional<std::string> error;
  bool finished;
};

// Fields are read in wire order. An optional value is preceded by a presence flag, and its value
// is read only if the flag is set, or later fields would be read from the wrong place.
Stats stats(uint64_t handle) {
  Bytes m = core().sync_on(handle, KV_FN_GameSession_stats);
  wire::Reader r(m, "stats");
  EXPECT_EQ(r.byte("kind"), 0);
  Stats s;
  s.frames = r.u64("frames");
  s.fps = r.f32("fps");
  if (r.presence("last key")) s.last_key = r.i32("last key");
  s.typed = r.text("typed");
  s.visible = r.boolean("visible");
  s.running = r.boolean("running");
  if (r.presence("error")) s.error = r.text("error");
  s.finished = r.boolean("finished");
  r.finish();
  return s;
}

// Polls up to 400 times, 25 ms apart, so it gives up after about 10 seconds. The result has to be
// checked by the caller, as a timeout just returns false.
template <class Pred>
bool eventually(Pred pred) {
  for (int i = 0; i < 400; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(25ms);
  }
  return false;
}

// A single i32 argument. Besides key codes it serves for other functions that take one i32, such
// as ui_screen and ui_image.
Bytes key(int32_t code) { return args([&](wire::Writer& a) { a.i32(code); }); }
Bytes flag(bool v) { return args([&](wire::Writer& a) { a.boolean(v); }); }

TEST(BridgeEntries, FingerprintAndSettingsAnswerAsFixed) {
  EXPECT_EQ(core().api_hash(), 979626302);
  // Asked twice to show that the answer stays the same from call to call.
  EXPECT_EQ(core().api_hash(), 979626302);
  EXPECT_EQ(core().sync(KV_FN_set_ui_dark, flag(true)), kUnit);
  EXPECT_EQ(core().sync(KV_FN_set_ui_dark, flag(false)), kUnit);
  EXPECT_EQ(core().sync(KV_FN_ui_set_native, flag(false)), kUnit);
  EXPECT_EQ(core().sync(KV_FN_set_device_info, args([](wire::Writer& a) {
              a.text(" id ");
              a.text("model");
              a.text("10.0");
            })),
            kUnit);
  // A capacity beyond the data length is allowed.
  uint8_t* b = core().buffer_new(8);
  b[0] = 1;
  // The call takes over the argument buffer, while the result belongs to the caller. Its bytes are
  // copied out before free_sync_result ends their life.
  KvSyncResult r = core().dispatch_sync(KV_FN_set_ui_dark, b, 8, 1);
  EXPECT_EQ(Bytes(r.ptr, r.ptr + r.len), kUnit);
  core().free_sync_result(r);
  // Puts the dark setting back to false, since the call above turned it on.
  core().sync(KV_FN_set_ui_dark, flag(false));
}

TEST(BridgeEntries, BuffersGrowWithZeroBytes) {
  uint8_t* b = core().buffer_new(2);
  b[0] = 7;
  b[1] = 8;
  // The returned pointer replaces the old one, which must not be used after the resize.
  b = core().buffer_resize(b, 2, 5);
  EXPECT_EQ(Bytes(b, b + 5), (Bytes{7, 8, 0, 0, 0}));
  // A negative size gives null and does not end the process.
  EXPECT_EQ(core().buffer_new(-1), nullptr);
  core().free_sync_result(core().dispatch_sync(KV_FN_set_ui_dark, b, 5, 1));  // the library frees b
}

using BridgeEntriesDeathTest = testing::Test;
// The ids cover three mistakes: 25 names no function, start is asynchronous but called
// synchronously, and key_down the reverse. Unlike malformed arguments, which are answered with a
// panic message, these end the process, so each runs in a child process.
TEST(BridgeEntriesDeathTest, AnIdOfNoFunctionOrOfTheOtherModeEndsTheProcess) {
  // This style runs the test binary afresh for each death check. A plain fork would copy a process
  // whose other threads are gone, perhaps with their locks held.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(core().sync(25, {}), "internal error: entered unreachable code");
  EXPECT_DEATH(core().sync(KV_FN_GameSession_start, {}), "internal error: entered unreachable code");
  EXPECT_DEATH(core().async(KV_FN_GameSession_key_down, {}), "internal error: entered unreachable code");
}

TEST(BridgeCalls, MalformedSyncArgumentsArePanicsAndPostNothing) {
  uint64_t h = start("", 64, 48);
  // Puts the handle in front of the given bytes, so a case lists only what follows it.
  auto with_h = [&](Bytes rest) { return Core::with_handle(h, rest); };
  struct Case {
    const char* name;
    int32_t id;
    Bytes args;
    std::string want;
  };
  // The integers are little-endian: FF FF FF FF is -1 and FE FF FF FF is -2. A key code needs four
  // bytes, so three are too short and five leave one over.
  const std::array<Case, 7> cases = {{
      {"key code cut short", KV_FN_GameSession_key_down, with_h({49, 0, 0}),
       "arguments of GameSession_key_down: too short: key code"},
      {"trailing byte", KV_FN_GameSession_key_down, with_h({49, 0, 0, 0, 0}),
       "arguments of GameSession_key_down: 1 byte left after the last value"},
      {"pointer kind 3", KV_FN_GameSession_pointer, with_h({3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}),
       "internal error: entered unreachable code: Invalid variant for PointerKind: 3"},
      {"pointer kind -1", KV_FN_GameSession_pointer, with_h({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 1, 0, 0, 0}),
       "internal error: entered unreachable code: Invalid variant for PointerKind: -1"},
      // length 1, then the lone continuation byte 0x80
      {"text not UTF-8", KV_FN_GameSession_type_char, with_h({1, 0, 0, 0, 0x80}),
       "arguments of GameSession_type_char: text is not UTF-8: text"},
      {"negative length", KV_FN_GameSession_type_char, with_h({0xFE, 0xFF, 0xFF, 0xFF}),
       "arguments of GameSession_type_char: negative length: text"},
      {"handle cut short", KV_FN_GameSession_stats, {1, 0, 0, 0}, "arguments of GameSession_stats: too short: session handle"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // sync() is given finished argument bytes, so the reference for the call is taken by hand
    // here.
    core().retain(h);
    EXPECT_EQ(core().sync(c.id, c.args), panic(c.want));
  }
  // Data longer than the buffer's capacity is refused before anything is read.
  core().retain(h);
  Bytes good = with_h({49, 0, 0, 0});
  // The arguments are 12 bytes, a u64 handle and an i32 key, but the capacity is stated as 4.
  KvSyncResult r = core().dispatch_sync(KV_FN_GameSession_key_down, core().buffer(good), 4, 12);
  EXPECT_EQ(Bytes(r.ptr, r.ptr + r.len),
            panic("arguments of GameSession_key_down: data length 12 does not fit a buffer of capacity 4"));
  core().free_sync_result(r);

  // Nothing reached the session, and each failed call gave its reference back: the handle
  // still works with the one reference the application holds.
  Stats s = stats(h);
  EXPECT_EQ(s.last_key, std::nullopt);
  EXPECT_EQ(s.typed, "");
  // Key 50 differs from the 49 of the refused calls, so seeing it proves that this call got
  // through.
  EXPECT_EQ(core().sync_on(h, KV_FN_GameSession_key_down, key(50)), kUnit);
  EXPECT_TRUE(eventually([&] { return stats(h).last_key == 50; }));
  stop(h);
}

TEST(BridgeCalls, MalformedAsyncArgumentsArePanicsOnTheReplyPort) {
  // init_app must consume its arguments exactly: one byte is too many.
  EXPECT_EQ(core().wait(core().async(16, {0})), panic("arguments of init_app: 1 byte left after the last value"));
  uint64_t h = start("", 64, 48);
  // Three texts that are not port numbers: one with a trailing space, an empty one, and 2^63, one
  // more than an int64_t can hold.
  for (std::string text : {"17 ", "", "9223372036854775808"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(core().wait(core().async_on(h, KV_FN_GameSession_frames, args([&](wire::Writer& a) { a.text(text); }))),
              panic("arguments of GameSession_frames: stream sink is not a port number \"" + text +
                    "\": stream sink"));
  }
  // A sink decoded before the failure is dropped, which ends its stream.
  int64_t stream = Mailbox::get().new_port();
  Bytes extra = sink(stream);
  // The sink itself is valid and is decoded first; the extra byte then makes the call fail.
  extra.push_back(0);
  EXPECT_EQ(core().wait(core().async_on(h, KV_FN_GameSession_frames, extra)),
            panic("arguments of GameSession_frames: 1 byte left after the last value"));
  EXPECT_EQ(core().wait(stream), Bytes{2});
  stop(h);
}

TEST(BridgeHandles, UnknownAndReleasedHandlesArePanicsOthersUnaffected) {
  uint64_t a = start("", 64, 48);
  uint64_t b = start("", 64, 48);
  EXPECT_NE(a, b);
  // Gives back the last reference to a, so its handle is unknown from here on, while b must go on
  // working.
  stop(a);
  core().retain(a);  // retaining an unknown handle changes nothing
  // The argument bytes are well-formed, so the panic comes from looking up the handle. The
  // synchronous and asynchronous paths answer with the same text.
  EXPECT_EQ(core().sync(KV_FN_GameSession_stats, Core::with_handle(a, {})), panic("unknown session handle " + std::to_string(a)));
  EXPECT_EQ(core().wait(core().async(KV_FN_GameSession_stop, Core::with_handle(a, {}))),
            panic("unknown session handle " + std::to_string(a)));
  EXPECT_TRUE(stats(b).running);
  EXPECT_TRUE(stats(b).running);  // the retained call gave its reference back
  stop(b);
}

TEST(BridgeHandles, ACallRefusedBeforeItsHandleIsReadGivesItsReferenceBack) {
  uint64_t h = start("", 64, 48);
  // Data lengths that do not fit the buffer, on both paths: each call was retained for.
  for (int32_t data_len : {13, -1}) {
    SCOPED_TRACE(data_len);
    core().retain(h);
    Bytes good = Core::with_handle(h, key(49));
    KvSyncResult r = core().dispatch_sync(KV_FN_GameSession_key_down, core().buffer(good), int32_t(good.size()), data_len);
    EXPECT_EQ(Bytes(r.ptr, r.ptr + r.len).at(0), 3);  // a panic
    core().free_sync_result(r);
  }
  core().retain(h);
  Bytes stop_args = Core::with_handle(h, {});
  int64_t port = Mailbox::get().new_port();
  // Claims 100 bytes for an 8-byte buffer. The stop is refused and not carried out, which is why
  // the real one below still finds its session.
  core().dispatch_async(KV_FN_GameSession_stop, port, core().buffer(stop_args), int32_t(stop_args.size()), 100);
  EXPECT_EQ(core().wait(port).at(0), 3);
  // The application's own reference is the last one: releasing it frees the session.
  EXPECT_EQ(core().wait(core().async_on(h, KV_FN_GameSession_stop)), kUnit);
  core().release(h);
  // This shows that no reference leaked: had one of the three refused calls kept its own, the
  // handle would still be known after the release.
  EXPECT_EQ(core().sync(KV_FN_GameSession_stats, Core::with_handle(h, {})), panic("unknown session handle " + std::to_string(h)));
}

TEST(BridgeHandles, ReleasingWhileAQueuedCallHoldsTheHandleEndsAfterTheCall) {
  uint64_t h = start("", 64, 48);
  int64_t reply = core().async_on(h, KV_FN_GameSession_stop);
  core().release(h);  // the application's own reference; the call still holds one
  EXPECT_EQ(core().wait(reply), kUnit);
  // The session may be freed a moment after the reply is posted, so the handle is polled until it
  // is unknown.
  EXPECT_TRUE(eventually([&] {
    return core().sync(KV_FN_GameSession_stats, Core::with_handle(h, {})) == panic("unknown session handle " + std::to_string(h));
  }));
}

TEST(BridgeFrames, SizeOnlyStreamFillsTheFrontFrameForCopies) {
  uint64_t h = start("", 64, 48, "/nonexistent-folder");  // no jar: the frame scene, folder ignored
  // The destination travels as an address in an i64, followed by its capacity in bytes. The answer
  // is the size of the front frame whether or not pixels were written.
  auto copy = [&](uint8_t* dest, uint32_t capacity) {
    return frame_size(core().sync_on(h, KV_FN_GameSession_copy_frame, args([&](wire::Writer& a) {
      a.i64(static_cast<int64_t>(reinterpret_cast<intptr_t>(dest)));
      a.u32(capacity);
    })));
  };
  // A fill of 0xAB makes a stray write visible.
  Bytes dest(64 * 48 * 4, 0xAB);
  // No stream has filled the front frame yet, so its size is 0 x 0 and the buffer stays untouched.
  EXPECT_EQ(copy(dest.data(), static_cast<uint32_t>(dest.size())), std::make_pair(0u, 0u));
  EXPECT_EQ(dest, Bytes(dest.size(), 0xAB));

  int64_t sizes = subscribe(h, KV_FN_GameSession_frame_events);
  auto [w, hgt] = frame_size(core().wait(sizes));
  ASSERT_EQ(std::make_pair(w, hgt), std::make_pair(64u, 48u));
  uint32_t exact = 4 * w * hgt;
  // A null destination asks for the size alone.
  EXPECT_EQ(copy(nullptr, exact), std::make_pair(w, hgt));
  EXPECT_EQ(copy(dest.data(), exact - 1), std::make_pair(w, hgt));  // too small: nothing written
  EXPECT_EQ(dest, Bytes(dest.size(), 0xAB));
  EXPECT_EQ(copy(dest.data(), exact), std::make_pair(w, hgt));
  // Every fourth byte is an alpha value and must be opaque. It also proves the copy reached the
  // last pixel, as the fill was 0xAB.
  for (size_t i = 3; i < dest.size(); i += 4) ASSERT_EQ(dest[i], 0xFF) << "alpha of pixel " << i / 4;

  // Replacing the size-only stream ends it; the front frame keeps its last picture.
  int64_t whole = subscribe(h, KV_FN_GameSession_frames);
  Bytes m;
  while ((m = core().wait(sizes)) != Bytes{2}) EXPECT_EQ(m.size(), 9u);
  EXPECT_EQ(copy(nullptr, 0), std::make_pair(w, hgt));
  // Frames delivered as sizes do not use up sequence numbers, so the first whole frame is number
  // 1.
  EXPECT_EQ(next_frame(whole).seq, 1u);
  stop(h);
}

TEST(BridgeFrames, WholeFramesAreNumberedAcrossSubscriptions) {
  uint64_t h = start("", 64, 48);
  int64_t first = subscribe(h, KV_FN_GameSession_frames);
  uint64_t last = 0;
  for (uint64_t want = 1; want <= 3; ++want) {
    FrameData f = next_frame(first);
    EXPECT_EQ(f.seq, want);
    EXPECT_EQ(std::make_pair(f.width, f.height), std::make_pair(64u, 48u));
    last = f.seq;
  }
  // A new subscription replaces the first stream, but the numbering belongs to the session and
  // goes on.
  int64_t second = subscribe(h, KV_FN_GameSession_frames);
  // The first stream ends after whatever it still delivered.
  for (Bytes m; (m = core().wait(first)) != Bytes{2};) {
    wire::Reader r(m, "frame");
    // These values are read just to get past them; seq comes last in the message.
    r.byte("kind"), r.u32("w"), r.u32("h"), r.bytes("rgba");
    last = r.u64("seq");
  }
  // Continues from the last number the first stream delivered, with no gap and no repeat.
  EXPECT_EQ(next_frame(second).seq, last + 1);

  // Stop posts the stream's end before its own answer.
  int64_t reply = core().async_on(h, KV_FN_GameSession_stop);
  Bytes answer = core().wait(reply);
  EXPECT_EQ(answer, kUnit);
  std::optional<Posted> end;
  // A timeout of 0 ms takes only what is already in the mailbox. With the answer in hand, the end
  // of the stream must be there too, behind any frames not yet read.
  while ((end = Mailbox::get().next(second, 0ms)) && end->bytes != Bytes{2}) {
  }
  ASSERT_TRUE(end.has_value()) << "no stream end before the stop's answer";
  // The session is already stopped, so just the reference is given back; the stop() helper would
  // stop it again.
  core().release(h);
}

TEST(BridgeSession, KeysPointerTextAndResizeReachTheGame) {
  uint64_t h = start(bridge_jar(), 120, 90);
  std::string log;
  // Input is sent only after the game has logged its start.
  log_until(h, "start", log);
  ASSERT_THAT(log, HasSubstr("start"));
  int64_t frames = subscribe(h, KV_FN_GameSession_frames);

  EXPECT_EQ(core().sync_on(h, KV_FN_GameSession_key_down, key(49)), kUnit);
  EXPECT_EQ(core().sync_on(h, KV_FN_GameSession_key_up, key(49)), kUnit);
  EXPECT_THAT(log_until(h, "released 49", log), HasSubstr("pressed 49"));
  FrameData f;
  // Frames drawn before the key press may still be queued, so they are skipped until the top left
  // pixel is pure red.
  do {
    f = next_frame(frames);
  } while (!(f.rgba[0] == 0xFF && f.rgba[1] == 0 && f.rgba[2] == 0));
  EXPECT_EQ(std::make_pair(f.width, f.height), std::make_pair(120u, 90u));

  // Kind 0 arrives in the game as a press and kind 2 as a release, as the log lines below show.
  auto pointer = [&](int32_t kind, int32_t x, int32_t y) {
    return core().sync_on(h, KV_FN_GameSession_pointer, args([&](wire::Writer& a) {
      a.i32(kind);
      a.i32(x);
      a.i32(y);
    }));
  };
  EXPECT_EQ(pointer(0, 12, 30), kUnit);
  EXPECT_EQ(pointer(2, 12, 30), kUnit);
  EXPECT_THAT(log_until(h, "pointer released 12 30", log), HasSubstr("pointer pressed 12 30"));

  // Sizes are bounded to 16..8192 before the game sees them.
  auto resize = [&](uint32_t w, uint32_t hh) {
    return core().sync_on(h, KV_FN_GameSession_resize, args([&](wire::Writer& a) {
      a.u32(w);
      a.u32(hh);
    }));
  };
  // The width is raised from 1 to 16; the height of 100 is within bounds and stays.
  EXPECT_EQ(resize(1, 100), kUnit);
  EXPECT_THAT(log_until(h, "size 16x100", log), HasSubstr("size 16x100"));

  // Of each text the first character is taken: "ab" adds "a", the empty text adds nothing, and the
  // four-byte UTF-8 sequence counts as one character and is not split.
  EXPECT_EQ(core().sync_on(h, KV_FN_GameSession_type_char, args([](wire::Writer& a) { a.text("ab"); })), kUnit);
  EXPECT_EQ(core().sync_on(h, KV_FN_GameSession_type_char, args([](wire::Writer& a) { a.text(""); })), kUnit);
  EXPECT_EQ(core().sync_on(h, KV_FN_GameSession_type_char, args([](wire::Writer& a) { a.text("\xF0\x9D\x84\x9E"); })), kUnit);
  EXPECT_TRUE(eventually([&] { return stats(h).typed == "a\xF0\x9D\x84\x9E"; }));

  Stats s = stats(h);
  EXPECT_EQ(s.last_key, 49);
  EXPECT_TRUE(s.running);
  EXPECT_TRUE(s.visible);
  EXPECT_EQ(s.error, std::nullopt);
  EXPECT_FALSE(s.finished);
  EXPECT_GT(s.frames, 0u);

  Bytes path = core().sync_on(h, KV_FN_GameSession_jar_path);
  wire::Reader r(path, "jar path");
  r.byte("kind");
  EXPECT_EQ(r.text("path"), bridge_jar());
  EXPECT_EQ(core().sync_on(h, KV_FN_ui_slots).size(), 5u);  // success and a u32
  // An image that does not exist is a success whose second byte is 0, not an error.
  EXPECT_EQ(core().sync_on(h, KV_FN_ui_image, key(1)), (Bytes{0, 0}));
  stop(h);
}

TEST(BridgeSession, StartBoundsTheSizeBeforeAnythingIsMade) {
  // Each side is bounded on its own: 0 becomes 16 and 20000 becomes 8192.
  uint64_t h = start(bridge_jar(), 0, 20000);
  int64_t sizes = subscribe(h, KV_FN_GameSession_frame_events);
  EXPECT_EQ(frame_size(core().wait(sizes)), std::make_pair(16u, 8192u));
  stop(h);
}

// 8192 x 8192 is within the sides' bound, but its frames would take gigabytes: the session
// refuses to start with a text that names the size.
TEST(BridgeSession, AScreenOfMorePixelsThanAFrameMayHaveIsAStartFailure) {
  // 8192 x 8192 is 67108864 pixels, four times the limit of 16777216. start() still returns a
  // handle, and the refusal is found in stats().
  uint64_t h = start(bridge_jar(), 8192, 8192);
  ASSERT_TRUE(eventually([&] { return !stats(h).running; }));
  EXPECT_EQ(stats(h).error, "Không Mở Được Game: màn hình 8192 × 8192 quá lớn (tối đa 16.777.216 điểm ảnh, như 4096 × 4096)");
  // A failed start leaves running false and error set, but does not count as a finished game.
  EXPECT_FALSE(stats(h).finished);
  stop(h);
}

TEST(BridgeSession, PauseAndVisibilityHoldFramesBack) {
  uint64_t h = start("", 64, 48);
  // Waits until frames are flowing, as a count that stands still would otherwise prove nothing.
  ASSERT_TRUE(eventually([&] { return stats(h).frames > 2; }));

  EXPECT_EQ(core().sync_on(h, KV_FN_GameSession_set_paused, flag(true)), kUnit);
  // Leaves time for a frame already under way to be counted before the number to hold is read.
  std::this_thread::sleep_for(100ms);
  uint64_t held = stats(h).frames;
  EXPECT_EQ(core().sync_on(h, KV_FN_GameSession_key_down, key(53)), kUnit);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(stats(h).frames, held);
  EXPECT_EQ(stats(h).last_key, std::nullopt);  // queued, not taken while paused
  EXPECT_EQ(core().sync_on(h, KV_FN_GameSession_set_paused, flag(false)), kUnit);
  // The key sent during the pause is not lost: it is taken once the session resumes, and frames
  // count up again.
  EXPECT_TRUE(eventually([&] { return stats(h).last_key == 53 && stats(h).frames > held; }));

  EXPECT_EQ(core().sync_on(h, KV_FN_GameSession_set_visible, flag(false)), kUnit);
  // Visibility shows in stats() at once, while the frame count below needs the same settling time
  // as after a pause.
  EXPECT_FALSE(stats(h).visible);
  std::this_thread::sleep_for(100ms);
  held = stats(h).frames;
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(stats(h).frames, held);
  EXPECT_EQ(core().sync_on(h, KV_FN_GameSession_set_visible, flag(true)), kUnit);
  EXPECT_TRUE(eventually([&] { return stats(h).frames > held; }));
  stop(h);
}

TEST(BridgeSession, MissingJarIsAStartFailureOfTheSession) {
  uint64_t h = start("/nonexistent/game.jar", 64, 48);
  // The jar's failure is reported through the session and not by the start call, so the test waits
  // for running to turn false.
  ASSERT_TRUE(eventually([&] { return !stats(h).running; }));
  EXPECT_EQ(stats(h).error, "Không Đọc Được File Jar: No such file or directory");
  EXPECT_FALSE(stats(h).finished);
  stop(h);
}

TEST(BridgeSession, AJarThatIsNoFileIsAStartFailureAtOnce) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const std::string dir = ::testing::TempDir() + "kv-bridge-nonfiles-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string pipe = dir + "/pipe.jar";
  // mkfifo fails if the path exists, so a pipe left by an earlier run is removed first.
  std::filesystem::remove(pipe);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string want;
  };
  // None of these can be read like a jar: opening a pipe for reading can wait for a writer that
  // never comes, /dev/zero has no end, and a folder has its own error text.
  const Case cases[] = {
      {pipe, "Không Đọc Được File Jar: Not a regular file"},
      {"/dev/zero", "Không Đọc Được File Jar: Not a regular file"},
      {dir, "Không Đọc Được File Jar: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    uint64_t h = start(c.path, 64, 48);
    ASSERT_TRUE(eventually([&] { return !stats(h).running; }));
    EXPECT_EQ(stats(h).error, c.want);
    stop(h);
  }
  // Inspections of pipes never hold a worker: more of them than there are workers all answer,
  // and so does the next call.
  std::vector<int64_t> ports;
  // hardware_concurrency may return 0 when the number is unknown; the 8 still leaves some calls to
  // make.
  for (int i = 0; i < 3 * int(std::thread::hardware_concurrency()) + 8; ++i) {
    ports.push_back(core().async(KV_FN_inspect_jar_file, args([&](wire::Writer& a) { a.text(pipe); })));
  }
  wire::Writer refused(wire::MessageKind::Error);
  refused.text("Not a regular file");
  for (int64_t port : ports) EXPECT_EQ(core().wait(port), refused.data());
  // A further call, init_app without arguments, must still be answered after the pipes.
  EXPECT_EQ(core().wait(core().async(16, {})), Bytes{0});
  std::filesystem::remove_all(dir);
}

TEST(BridgeSession, SeveralSessionsRunAtOnceEachWithItsOwnFrames) {
  constexpr std::array<std::pair<uint32_t, uint32_t>, 3> sizes = {{{64, 48}, {80, 60}, {100, 120}}};
  std::array<uint64_t, 3> handles{};
  std::vector<std::thread> starters;
  for (size_t i = 0; i < sizes.size(); ++i)
    starters.emplace_back([&, i] { handles[i] = start("", sizes[i].first, sizes[i].second); });
  // The handles are written by the starter threads, each to its own element, and may be read once
  // these have been joined.
  for (auto& t : starters) t.join();
  std::array<int64_t, 3> streams{};
  for (size_t i = 0; i < sizes.size(); ++i) streams[i] = subscribe(handles[i], KV_FN_GameSession_frames);
  for (size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(i);
    for (int n = 0; n < 3; ++n) {
      FrameData f = next_frame(streams[i]);
      // Differing sizes tell the sessions apart, so a frame sent to the wrong stream would show
      // here.
      EXPECT_EQ(std::make_pair(f.width, f.height), sizes[i]);
    }
  }
  EXPECT_NE(handles[0], handles[1]);
  EXPECT_NE(handles[1], handles[2]);
  for (uint64_t h : handles) stop(h);
}

TEST(BridgeSession, ScreenPollsAndSoundAnswerWithoutHostScreens) {
  uint64_t h = start("", 64, 48);
  EXPECT_EQ(core().sync_on(h, KV_FN_ui_screen, key(0)), (Bytes{0, 0}));  // nothing new since serial 0
  // Serial 5 is not the session's current one, so this time an answer comes: success, a 1, then
  // eight zero bytes.
  EXPECT_EQ(core().sync_on(h, KV_FN_ui_screen, key(5)), (Bytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(core().sync_on(h, KV_FN_ui_slots), (Bytes{0, 0, 0, 0, 0}));

  int64_t sound = subscribe(h, KV_FN_vm_audio_events);
  int64_t again = subscribe(h, KV_FN_vm_audio_events);  // a second worker is never started
  // The second subscription is accepted, but its stream ends at once.
  EXPECT_EQ(core().wait(again), Bytes{2});
  // The first stream has received nothing, not even an end, so the second subscription did not
  // replace it as it would for frames.
  EXPECT_EQ(Mailbox::get().pending(sound), 0u);
  stop(h);
  // Three bytes that are no sound font give a success carrying 0, neither an error nor a panic.
  // The call takes no handle, so it works after the session has stopped.
  EXPECT_EQ(core().wait(core().async(KV_FN_vm_audio_soundfont, args([](wire::Writer& a) { a.bytes(Bytes{1, 2, 3}); }))),
            (Bytes{0, 0}));
}

TEST(BridgeJars, InspectionsGiveSummariesOrErrorTexts) {
  Bytes summary = core().wait(core().async(KV_FN_inspect_jar_file, args([](wire::Writer& a) { a.text(bridge_jar()); })));
  // The summary's fields are read in wire order, with the optional icon last. This jar has none,
  // so its presence flag ends the message.
  wire::Reader r(summary, "summary");
  EXPECT_EQ(r.byte("kind"), 0);
  EXPECT_EQ(r.text("name"), "Bridge Game");
  EXPECT_EQ(r.text("vendor"), "Kavrilo Tests");
  EXPECT_EQ(r.text("version"), "1.2");
  EXPECT_EQ(r.text("profile"), "MIDP-2.0");
  EXPECT_EQ(r.text("configuration"), "CLDC-1.1");
  EXPECT_EQ(r.i32("midlets"), 1);
  EXPECT_EQ(r.text("midlet"), "Board");
  EXPECT_FALSE(r.presence("icon"));
  r.finish();

  wire::Writer missing(wire::MessageKind::Error);
  missing.text("No such file or directory");
  EXPECT_EQ(core().wait(core().async(KV_FN_inspect_jar_file, args([](wire::Writer& a) { a.text("/nonexistent.jar"); }))),
            missing.data());
  // The wording for bytes that are no jar is left open; just the message kind is checked.
  Bytes garbage = core().wait(core().async(KV_FN_inspect_jar_bytes, args([](wire::Writer& a) { a.bytes(Bytes{1, 2, 3}); })));
  EXPECT_EQ(garbage.at(0), 1);  // an error message, not a panic
}

}  // namespace
}  // namespace kv::test
