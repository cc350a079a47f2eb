// The sound channel, the sound worker and its events, in-process (the test's own copy of the
// bridge, posting into the same mailbox as the library's copy), and the SoundFont through
// the library's exports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "audio.h"
#include "audio_test_support.h"
#include "core_client.h"
#include "runtime.h"
#include "test_paths.h"

namespace kv::test {
namespace {

using bridge::AudioEvent;

// Sets only what the player commands use. The sound fields keep their defaults, and open() and
// tone() fill them in on top of this.
AudioCommand command(AudioCommand::Kind kind, int32_t player, int32_t value = 0) {
  AudioCommand c;
  c.kind = kind;
  c.player = player;
  c.value = value;
  return c;
}
// The content number picks the conversion: 0 is MIDI, 1 WAV and 2 a tone sequence, while 3 is
// passed on as it is.
AudioCommand open(int32_t player, uint8_t content, Bytes bytes) {
  AudioCommand c = command(AudioCommand::Open, player);
  c.content = content;
  c.bytes = std::move(bytes);
  return c;
}
// A tone belongs to no player, so it travels with player 0, and its event has id 0 too.
AudioCommand tone(int32_t note, int32_t duration, int32_t volume) {
  AudioCommand c = command(AudioCommand::Tone, 0);
  c.note = note;
  c.duration = duration;
  c.volume = volume;
  return c;
}

// Decodes one stream item. The reads must follow the order in which the fields were written, since
// the message carries no names. The checks are EXPECT because gtest's ASSERT cannot be used in a
// function that returns a value.
AudioEvent read_event(const Bytes& message) {
  wire::Reader r(message, "sound event");
  EXPECT_EQ(r.byte("kind"), 0);
  AudioEvent e;
  e.id = r.i32("id");
  e.kind = r.byte("event kind");
  e.value = r.i32("value");
  // A presence flag comes before the optional bytes. Without it, an event with no sound could not
  // be told from one with an empty sound.
  if (r.presence("bytes")) e.bytes = r.bytes("bytes");
  r.finish();
  return e;
}

// A WAV file truncated before its "data" chunk.
const Bytes kWavWithoutData = {'R', 'I', 'F', 'F', 28, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                               1,   0,   1,   0,   0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0};

TEST(AudioConvert, PlayerCommandsCarryTheirValuesUnchanged) {
  // These kinds carry no sound, so the event has no bytes. Negative play counts such as -1 and -7
  // pass through untouched, and interpreting them is left to the receiver.
  const struct {
    AudioCommand in;
    uint8_t kind;
    int32_t value;
  } cases[] = {
      {command(AudioCommand::Play, 5, -1), 2, -1},   {command(AudioCommand::Play, 5, -7), 2, -7},
      {command(AudioCommand::Stop, 6), 3, 0},        {command(AudioCommand::Close, 7), 4, 0},
      {command(AudioCommand::Volume, 8, 42), 5, 42}, {command(AudioCommand::Seek, 9, 5000), 6, 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    AudioEvent e = bridge::convert_audio_command(c.in);
    EXPECT_EQ(e.id, c.in.player);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.value, c.value);
    EXPECT_FALSE(e.bytes.has_value());
  }
}

TEST(AudioConvert, TonesAreClampedInSoundButNotInValue) {
  // Lengths follow from 22050 samples a second: 0 ms is raised to 1 ms, or 22 samples, and 9000 ms
  // is cut to 5000 ms, or 110250. A volume or note below 0 gives silence of the full length, not a
  // missing sound.
  const struct {
    AudioCommand in;
    size_t samples;
    bool silent;
  } cases[] = {
      {tone(69, 1000, 150), 22050, false},  // plays at volume 100
      {tone(69, 0, 100), 22, false},        // 1 ms
      {tone(69, 9000, 100), 5000 * 22050 / 1000, false},
      {tone(69, 200, -5), 4410, true},
      {tone(-3, 200, 100), 4410, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.duration);
    AudioEvent e = bridge::convert_audio_command(c.in);
    EXPECT_EQ(e.id, 0);
    EXPECT_EQ(e.kind, 7);
    // The value is the volume as it was asked for, 150 or -5, even though the samples were made
    // with the clamped one.
    EXPECT_EQ(e.value, c.in.volume);
    ASSERT_TRUE(e.bytes.has_value());
    Wav wav = read_wav(*e.bytes);
    EXPECT_EQ(wav.rate, 22050u);
    EXPECT_EQ(wav.samples.size(), c.samples);
    EXPECT_EQ(rms(wav.samples, 0, wav.samples.size()) == 0, c.silent);
  }
  // The sample count says nothing about loudness, so the clamping to 100 is shown by comparing the
  // samples themselves.
  Wav loud = read_wav(*bridge::convert_audio_command(tone(69, 1000, 150)).bytes);
  Wav full = read_wav(*bridge::convert_audio_command(tone(69, 1000, 100)).bytes);
  EXPECT_EQ(loud.samples, full.samples);
}

TEST(AudioConvert, OpenedSoundsBecomeWavAndFailuresTheirTenthOfASecondOfSilence) {
  // Without a SoundFont the MIDI case would render as silence and without the 0.6 s tail, so both
  // its length and its silent flag would be wrong.
  ASSERT_TRUE(audio::install_soundfont(read_file(kTimGm6mb)));
  const Bytes midi = MidiFile{0, 480, {track({note_on(0, 60), note_off(960, 60), end_of_track(0)})}}.bytes();
  Bytes pcm16 = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                 1,   0,   1,   0,   0x11, 0x2B, 0, 0, 0x22, 0x56, 0, 0, 2, 0, 16, 0,   // 11025 Hz
                 'd', 'a', 't', 'a', 4,   0,   0, 0, 0x10, 0, 0xF0, 0xFF};              // 16, -16
  // The MIDI note lasts 960 ticks, which is 1 s at 480 ticks a quarter and 120 bpm. With the tail
  // that makes 1.6 x 22050 = 35280 samples. The three damaged inputs give 2205 samples, a tenth of
  // a second.
  const struct {
    const char* name;
    AudioCommand in;
    uint32_t rate;
    size_t samples;
    bool silent;
  } cases[] = {
      {"MIDI", open(1, 0, midi), 22050, 35280, false},
      {"WAV at its own rate", open(2, 1, pcm16), 11025, 2, false},
      {"tone sequence", open(3, 2, Bytes{0xFE, 1, 60, 16}), 22050, 11025, false},
      {"damaged MIDI", open(4, 0, Bytes{'M', 'T', 'h', 'd', 0, 0}), 22050, 2205, true},
      {"WAV truncated before its data", open(5, 1, kWavWithoutData), 22050, 2205, true},
      {"tone sequence without notes", open(6, 2, Bytes{0xFE, 1}), 22050, 2205, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioEvent e = bridge::convert_audio_command(c.in);
    EXPECT_EQ(e.id, c.in.player);
    // A failed conversion has the same kind as a good one, so the player still gets something it
    // can open and play.
    EXPECT_EQ(e.kind, 1);
    EXPECT_EQ(e.value, 0);
    ASSERT_TRUE(e.bytes.has_value());
    Wav wav = read_wav(*e.bytes);
    EXPECT_EQ(wav.rate, c.rate);
    EXPECT_EQ(wav.samples.size(), c.samples);
    EXPECT_EQ(rms(wav.samples, 0, wav.samples.size()) == 0, c.silent);
  }
  const Bytes mp3 = {'I', 'D', '3', 4, 0, 0, 9, 9};
  // Content 3 has a kind of its own and the bytes come back unchanged. They hold no playable
  // sound, which shows that no decoding is tried.
  AudioEvent raw = bridge::convert_audio_command(open(7, 3, mp3));
  EXPECT_EQ(raw.kind, 8);
  EXPECT_EQ(raw.id, 7);
  EXPECT_EQ(raw.bytes, mp3);
}

TEST(AudioChannel, PendingCommandsAreBoundedInNumberAndBytes) {
  auto ends = bridge::make_audio_channel();
  for (size_t i = 0; i < bridge::kAudioQueueCommands; ++i) ASSERT_TRUE(ends.sender->send(command(AudioCommand::Stop, 1)));
  // A full channel refuses at once instead of blocking the sender, and the refused command is
  // lost. Receiving one command makes room for one more.
  EXPECT_FALSE(ends.sender->send(command(AudioCommand::Play, 2, 1)));
  ASSERT_TRUE(ends.receiver.receive().has_value());
  EXPECT_TRUE(ends.sender->send(command(AudioCommand::Play, 3, 1)));

  auto bytes = bridge::make_audio_channel();
  // Four of these use up the byte limit exactly, so that a single byte more is refused while the
  // number of commands is still far from its own limit.
  const size_t quarter = bridge::kAudioQueueBytes / 4;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(bytes.sender->send(open(i + 1, 3, Bytes(quarter, 1))));
  EXPECT_FALSE(bytes.sender->send(open(9, 3, Bytes(1, 1))));
  EXPECT_TRUE(bytes.sender->send(command(AudioCommand::Play, 1, 1)));  // no bytes: still fits
  auto first = bytes.receiver.receive();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->player, 1);
  // The bytes are released when a command is received, and the quarter taken by the first one fits
  // again.
  EXPECT_TRUE(bytes.sender->send(open(10, 3, Bytes(quarter, 1))));  // its bytes were given back
}

TEST(AudioChannel, EndsWhenEverySenderIsGoneAndRefusesOnceTheReceiverIs) {
  auto ends = bridge::make_audio_channel();
  ASSERT_TRUE(ends.sender->send(command(AudioCommand::Stop, 4)));
  // This was the only sender. What is already queued is still delivered, and only then does
  // receive() report the end.
  ends.sender.reset();
  auto last = ends.receiver.receive();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->player, 4);
  EXPECT_FALSE(ends.receiver.receive().has_value());

  auto other = bridge::make_audio_channel();
  { bridge::AudioReceiver gone = std::move(other.receiver); }
  // The block above moved the receiver into a local and destroyed it. A send now fails instead of
  // filling a queue that nobody reads.
  EXPECT_FALSE(other.sender->send(command(AudioCommand::Stop, 1)));
}

class AudioWorker : public testing::Test {
 protected:
  // The post function is stored once for the process and must be in place before a sink posts
  // anything. Messages then land in the mailbox that the tests read from.
  static void SetUpTestSuite() { bridge::store_post_function(&Mailbox::post); }
  Mailbox& mail() { return Mailbox::get(); }
};

TEST_F(AudioWorker, CommandsQueuedBeforeTheStartArriveConvertedAndInOrderThenTheStreamEnds) {
  auto ends = bridge::make_audio_channel();
  ASSERT_TRUE(ends.sender->send(command(AudioCommand::Play, 5, 3)));
  ASSERT_TRUE(ends.sender->send(tone(69, 0, 150)));
  ASSERT_TRUE(ends.sender->send(open(6, 1, kWavWithoutData)));
  const int64_t port = mail().new_port();
  // The receiver moves into the worker and the test keeps just the sender. Three commands are
  // already waiting, and a fourth follows while the worker runs.
  bridge::start_audio_worker(std::move(ends.receiver), bridge::StreamSink(port));
  ASSERT_TRUE(ends.sender->send(command(AudioCommand::Close, 5)));

  // In the order of sending. The tone of 0 ms has 22 samples and its unclamped volume, and the WAV
  // without data arrives as 2205 samples of silence. A sample count of 0 means the event has no
  // bytes.
  const struct {
    int32_t id;
    uint8_t kind;
    int32_t value;
    size_t samples;  // of the WAV file, when there is one
  } want[] = {{5, 2, 3, 0}, {0, 7, 150, 22}, {6, 1, 0, 2205}, {5, 4, 0, 0}};
  for (const auto& w : want) {
    SCOPED_TRACE(w.kind);
    auto posted = mail().next(port);
    ASSERT_TRUE(posted.has_value());
    AudioEvent e = read_event(posted->bytes);
    EXPECT_EQ(e.id, w.id);
    EXPECT_EQ(e.kind, w.kind);
    EXPECT_EQ(e.value, w.value);
    EXPECT_EQ(e.bytes.has_value(), w.samples != 0);
    if (e.bytes) {
      EXPECT_EQ(read_wav(*e.bytes).samples.size(), w.samples);
    }
  }
  ends.sender.reset();  // the session's sink is gone
  auto end = mail().next(port);
  ASSERT_TRUE(end.has_value());
  // A lone 2 marks the end of a stream, where an item begins with 0. It comes last because the
  // worker drains the channel before it lets go of its sink.
  EXPECT_EQ(end->bytes, Bytes{2});
}

TEST_F(AudioWorker, AClosedPortEndsTheWorkerAndLaterCommandsAreDropped) {
  auto ends = bridge::make_audio_channel();
  const int64_t port = mail().new_port();
  mail().close(port);
  bridge::start_audio_worker(std::move(ends.receiver), bridge::StreamSink(port));
  // The worker is waiting for a command, and a failed post is what tells it that the port is
  // closed. This first command is therefore still accepted.
  ASSERT_TRUE(ends.sender->send(command(AudioCommand::Stop, 1)));
  bool refused = false;
  // The worker stops on its own thread, so the refusal comes at an unknown moment. The loop allows
  // about 5 s (1000 x 5 ms) and leaves at the first refusal.
  for (int i = 0; i < 1000 && !refused; ++i) {
    refused = !ends.sender->send(command(AudioCommand::Stop, 1));
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(refused);
}

// The application closes a stream's port when it stops listening, before the stream's end is
// posted: that end is dropped quietly. A call's result that nobody receives is still reported.
TEST_F(AudioWorker, TheEndOfAStreamWhosePortWasClosedIsDroppedWithoutAWarning) {
  const int64_t port = mail().new_port();
  mail().close(port);
  testing::internal::CaptureStderr();
  { bridge::StreamSink sink(port); }
  // The sink posts the end of its stream when it is destroyed at the close of the block above.
  // This capture has to be read before the next one starts, since gtest allows only one at a time.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const uint8_t result = 0;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(bridge::post_to_port(port, std::span<const uint8_t>(&result, 1)));
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("was not delivered"));
}

TEST(AudioThroughTheLibrary, TheSoundFontIsTakenOnlyWhenItIsOne) {
  Core& core = Core::get();
  // The reply is a 0 for a completed call, then 1 or 0 for whether the font was taken. A refused
  // font is thus an answer and not an error.
  auto install = [&](const Bytes& font) {
    return core.wait(core.async(KV_FN_vm_audio_soundfont, args([&](wire::Writer& a) { a.bytes(font); })));
  };
  EXPECT_EQ(install(Bytes(64, 7)), (Bytes{0, 0}));
  EXPECT_EQ(install(read_file(kTimGm6mb)), (Bytes{0, 1}));
  EXPECT_EQ(install(Bytes{'R', 'I', 'F', 'F'}), (Bytes{0, 0}));
}

// A session of the sound fixture, its sound stream subscribed after the game has queued.
struct SoundSession {
  Core& core = Core::get();
  uint64_t handle = 0;

  SoundSession() {
    // The arguments have no names on the wire, so they must be written in the order in which the
    // export reads them.
    Bytes reply = core.wait(core.async(KV_FN_GameSession_start, args([](wire::Writer& a) {
      a.text(fixtures_dir() + "/midlet_sound.jar");
      a.text("");
      a.u32(64);
      a.u32(48);
      a.u32(60);
    })));
    wire::Reader r(reply, "start result");
    EXPECT_EQ(r.byte("kind"), 0);
    handle = r.u64("handle");
  }
  ~SoundSession() {
    // The stop is waited for before the handle is released, because the call is addressed through
    // that handle.
    core.wait(core.async_on(handle, KV_FN_GameSession_stop));
    core.release(handle);
  }
  // Gathers the log piece by piece and searches the whole, so a text split over two replies is
  // still found. After about 10 s (400 x 25 ms) it returns what it has, and the caller must check
  // the result.
  std::string log_until(const std::string& text) {
    std::string log;
    for (int i = 0; i < 400 && log.find(text) == std::string::npos; ++i) {
      Bytes m = core.sync_on(handle, KV_FN_GameSession_take_log);
      wire::Reader r(m, "log");
      r.byte("kind");
      log += r.text("log");
      if (log.find(text) == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return log;
  }
  // The port number is sent as text. The reply only confirms the subscription, and the events
  // arrive at the returned port.
  int64_t subscribe() {
    const int64_t port = Mailbox::get().new_port();
    EXPECT_EQ(core.wait(core.async_on(handle, KV_FN_vm_audio_events, args([&](wire::Writer& a) { a.text(std::to_string(port)); }))),
              Bytes{0});
    return port;
  }
};

TEST(AudioThroughTheLibrary, AGamesSoundsArriveRenderedInOrderAndTheEndReachesItsPlayer) {
  Core& core = Core::get();
  // The library has its own copy of the bridge, so a SoundFont installed directly by another test
  // does not count here.
  ASSERT_EQ(core.wait(core.async(KV_FN_vm_audio_soundfont, args([&](wire::Writer& a) { a.bytes(read_file(kTimGm6mb)); }))), (Bytes{0, 1}));
  SoundSession game;
  // Waits until the game has queued its sounds, so that the subscription really comes after them.
  ASSERT_THAT(game.log_until("queued"), testing::HasSubstr("started\nqueued"));
  const int64_t port = game.subscribe();  // the commands waited in the channel
  const int64_t again = game.subscribe();
  // The second subscription ends at once and the first keeps the events. If no message comes, the
  // empty Posted fails the comparison instead of crashing.
  EXPECT_EQ(Mailbox::get().next(again).value_or(Posted{}).bytes, Bytes{2});

  const struct {
    int32_t id;
    uint8_t kind;
    int32_t value;
    uint32_t rate;   // of the WAV file, when there is one
    size_t samples;
  } want[] = {
      {1, 1, 0, 22050, 24255},  // MIDI: 0.5 s and the 0.6 s tail
      {1, 2, 2, 0, 0},          // play twice
      {2, 1, 0, 8000, 800},     // stereo WAV mixed to mono at its own rate
      {2, 5, 40, 0, 0},
      {3, 1, 0, 22050, 11025},  // tone sequence: middle C for 500 ms
      {3, 2, 1, 0, 0},
      {0, 7, 100, 22050, 4410},  // Manager.playTone for 200 ms
  };
  for (const auto& w : want) {
    SCOPED_TRACE(testing::Message() << "player " << w.id << " kind " << int{w.kind});
    auto posted = Mailbox::get().next(port);
    ASSERT_TRUE(posted.has_value());
    AudioEvent e = read_event(posted->bytes);
    EXPECT_EQ(e.id, w.id);
    EXPECT_EQ(e.kind, w.kind);
    EXPECT_EQ(e.value, w.value);
    // Stops the test on a mismatch, as the lines below rely on the bytes and the sample count
    // agreeing.
    ASSERT_EQ(e.bytes.has_value(), w.samples != 0);
    if (!e.bytes) continue;
    Wav wav = read_wav(*e.bytes);
    EXPECT_EQ(wav.rate, w.rate);
    EXPECT_EQ(wav.samples.size(), w.samples);
    // Only the first half is measured, because the MIDI piece fades out in its tail: half of 24255
    // samples is 0.55 s, just past the 0.5 s note.
    EXPECT_GT(rms(wav.samples, 0, wav.samples.size() / 2), 0.01);
  }

  // Reports the end of player 1 back to the session. The game's own log then shows that its
  // listener was told.
  EXPECT_EQ(core.sync_on(game.handle, KV_FN_vm_audio_ended, args([](wire::Writer& a) { a.u32(1); })), Bytes{0});
  EXPECT_THAT(game.log_until("endOfMedia"), testing::HasSubstr("endOfMedia"));
}

}  // namespace
}  // namespace kv::test
