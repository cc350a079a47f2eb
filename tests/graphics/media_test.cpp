// Sound: the natives that queue sound commands for the host, called directly, and the media
// players of the class library driven by small Java programs (tests/fixtures/midlet_media),
// each compared by its printed output and the commands it left in the machine's outbox.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vm/idle_run.h"
#include "vm/midp/audio.h"
#include "vm/midp/events.h"
#include "vm/midp/state.h"
#include "vm/objects.h"
#include "vm/run_support.h"

namespace kv {
namespace {

using test::without_frames;

using namespace std::chrono_literals;
using test::Bytes;

// Checks sound at two levels that meet in one queue, the machine's audio outbox. The lower tests
// pass hand-made bytes and heap objects to the sniffer and the natives; the upper ones run Java
// programs and compare both their log and the commands they caused. Commands are compared as text,
// and taking the outbox empties it, so each comparison sees just what was queued since the last
// one. The final fixture goes the other way: it posts host events into a waiting program and
// checks how its players react.
constexpr int32_t kAudioEnd = 16;

// The table is indexed by the content code, so its order has to follow the numeric values of the
// kMedia constants. A code of 4 or more prints as "kind 4" instead of reading past the array.
std::string kind_name(uint8_t content) {
  static constexpr std::array<const char*, 4> kNames = {"midi", "wav", "tone", "other"};
  return content < kNames.size() ? kNames[content] : "kind " + std::to_string(content);
}

// One line per command: "open <id> <kind> <size>", "play <id> <loops>", "tone <note> <ms> <volume>"...
std::string describe(const AudioCommand& c) {
  const std::string id = std::to_string(c.player);
  switch (c.kind) {
    // Prints the number of bytes, not the bytes, so a test that cares about the content has to
    // look at the queued command before the outbox is taken.
    case AudioCommand::Open: return "open " + id + " " + kind_name(c.content) + " " + std::to_string(c.bytes.size());
    case AudioCommand::Play: return "play " + id + " " + std::to_string(c.value);
    case AudioCommand::Stop: return "stop " + id;
    case AudioCommand::Close: return "close " + id;
    case AudioCommand::Volume: return "volume " + id + " " + std::to_string(c.value);
    case AudioCommand::Seek: return "seek " + id + " " + std::to_string(c.value);
    case AudioCommand::Tone:
      return "tone " + std::to_string(c.note) + " " + std::to_string(c.duration) + " " + std::to_string(c.volume);
  }
  // Reached just for a kind without a case above; the "?" then shows up as a mismatch in the
  // compared text.
  return "?";
}

std::string take_outbox(Vm& vm) {
  std::string out;
  // std::exchange leaves an empty queue behind and hands over the old one, which lives until the
  // loop ends. A second call without new commands therefore gives an empty string.
  for (const AudioCommand& c : std::exchange(midp_state(vm).audio_outbox, {})) out += describe(c) + "\n";
  return out;
}

// Takes the characters without a closing zero, so "MThd" is exactly 4 bytes. A literal ends at its
// first zero byte, which is why the tests append binary parts with concat.
Bytes ascii(std::string_view s) { return {s.begin(), s.end()}; }

// The first argument is taken by value, so the caller's bytes stay as they were.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- The natives -------------------------------------------------------------------------

struct SniffCase {
  const char* what;
  Bytes bytes;
  // The media type declared for the bytes, which may contradict them on purpose.
  const char* type;
  // Empty when the data must be refused.
  std::optional<uint8_t> want;
};

TEST(AudioSniff, KnowsSoundByItsBytesAndTakesTheTypeOnlyForToneSequences) {
  // Twelve bytes: "RIFF", a four-byte size and "WAVE" at offset 8. Dropping the last byte gives
  // the 11-byte case below.
  const Bytes riff_wave = concat(ascii("RIFF"), concat({0x24, 0, 0, 0}, ascii("WAVE")));
  // Each bad MPEG header spoils one field of FF FB 90 00. DB is 1101 1011, so the eleven sync bits
  // are not all set; EB is 1110 1011, with version bits 01; F9 is 1111 1001, with layer bits 00.
  // In the third byte F0 has bitrate 1111, and 9C, 1001 1100, has sample rate 11.
  const std::vector<SniffCase> cases = {
      {"MIDI header whatever the type", ascii("MThd"), "audio/x-wav", kMediaMidi},
      {"MIDI header beats the tone-sequence type", concat(ascii("MThd"), {0, 0, 0, 6}), "audio/x-tone-seq", kMediaMidi},
      {"three bytes of a MIDI header", ascii("MTh"), "audio/midi", std::nullopt},
      {"RIFF with WAVE at 8, type empty", riff_wave, "", kMediaWav},
      {"RIFF with WAVE cut at 11 bytes", Bytes(riff_wave.begin(), riff_wave.end() - 1), "audio/x-wav", std::nullopt},
      {"RIFF of another form", concat(ascii("RIFF"), concat({0, 0, 0, 0}, ascii("AVI "))), "audio/x-wav", std::nullopt},
      {"ID3 tag", ascii("ID3"), "audio/midi", kMediaOther},
      // 0xFF 0xFB: sync, MPEG-1 layer III; 0x90: 128 kbit/s at 44.1 kHz.
      {"MPEG audio frame", {0xFF, 0xFB, 0x90, 0x00}, "audio/midi", kMediaOther},
      {"MPEG frame header cut at 3 bytes", {0xFF, 0xFB, 0x90}, "audio/mpeg", std::nullopt},
      {"MPEG sync too short", {0xFF, 0xDB, 0x90, 0x00}, "audio/mpeg", std::nullopt},
      {"MPEG reserved version 01", {0xFF, 0xEB, 0x90, 0x00}, "audio/mpeg", std::nullopt},
      {"MPEG reserved layer 00", {0xFF, 0xF9, 0x90, 0x00}, "audio/mpeg", std::nullopt},
      {"MPEG bad bitrate 1111", {0xFF, 0xFB, 0xF0, 0x00}, "audio/mpeg", std::nullopt},
      {"MPEG reserved sample rate 11", {0xFF, 0xFB, 0x9C, 0x00}, "audio/mpeg", std::nullopt},
      {"tone sequence by its type", {0xFE, 0x01, 0x3C, 0x08}, "audio/x-tone-seq", kMediaToneSequence},
      {"empty tone sequence", {}, "audio/x-tone-seq", std::nullopt},
      {"tone-sequence type in other case", {0xFE, 0x01}, "audio/X-Tone-Seq", std::nullopt},
      {"unknown bytes typed MIDI", {0x12, 0x34, 0x56, 0x78}, "audio/midi", std::nullopt},
  };
  for (const SniffCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sniff_media_type(c.bytes, c.type), c.want);
  }
}

// A machine over the class library whose sound natives the tests call as the interpreter would.
class AudioNatives : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests use vm_ without
  // checking it.
  void SetUp() override {
    vm_ = test::classlib_machine();
    ASSERT_TRUE(vm_);
  }

  ObjId byte_array(const Bytes& bytes) {
    ObjId a = alloc_array(*vm_, vm_->byte_array_class, bytes.size());
    std::copy(bytes.begin(), bytes.end(), heap_entry(vm_->heap, a).data.elements<uint8_t>());
    return a;
  }

  // No text becomes reference 0, the null of the machine, which lets a test pass a missing media
  // type.
  ObjId text(std::optional<std::string_view> s) { return s ? make_string_utf8(*vm_, *s) : 0; }

  // Expects a normal return even for refused data, which the native reports as id 0 and not as an
  // exception. The -999 marks a missing result, so it cannot pass for a refusal or for an id the
  // tests expect.
  int32_t open(ObjId data, ObjId type) {
    const std::array<Value, 2> args = {Value::make_ref(data), Value::make_ref(type)};
    NativeOutcome o = n_Midp_audioOpen(*vm_, caller_, args);
    EXPECT_EQ(o.kind, NativeOutcome::Return);
    return o.result ? as_int(*o.result) : -999;
  }

  // Serves the natives that take three ints and give nothing back; a result of any kind is a
  // failure here.
  void call(NativeFn fn, int32_t a, int32_t b, int32_t c) {
    const std::array<Value, 3> args = {Value::make_int(a), Value::make_int(b), Value::make_int(c)};
    NativeOutcome o = fn(*vm_, caller_, args);
    EXPECT_EQ(o.kind, NativeOutcome::Return);
    EXPECT_FALSE(o.result);
  }

  std::unique_ptr<Vm> vm_;
  // Has to stay above caller_, which is built from it: members are initialised in the order of
  // their declaration.
  std::vector<Frame> frames_;
  CallingThread caller_{frames_, 0};
};

TEST_F(AudioNatives, OpenQueuesACopyUnderTheNextIdAndRefusesUnknownData) {
  const Bytes midi = concat(ascii("MThd"), {0, 0, 0, 6});
  const ObjId midi_array = byte_array(midi);
  EXPECT_EQ(open(midi_array, text("audio/x-wav")), 1);
  heap_entry(vm_->heap, midi_array).data.elements<uint8_t>()[0] = 'X';  // the queued copy keeps "MThd"
  // The dots stand where the size field would be and the data is still accepted as WAV, with no
  // media type to help.
  EXPECT_EQ(open(byte_array(ascii("RIFF....WAVE")), text(std::nullopt)), 2);
  EXPECT_EQ(open(byte_array({1, 2, 3, 4}), text("audio/midi")), 0);
  EXPECT_EQ(open(0, text("audio/midi")), 0);
  // A char array is refused even under the tone-sequence type, which accepts any non-empty bytes
  // that no header claims: the data has to be a byte array.
  EXPECT_EQ(open(alloc_array(*vm_, vm_->char_array_class, 8), text("audio/x-tone-seq")), 0);
  EXPECT_EQ(open(text("MThd"), text("audio/midi")), 0);
  // Gets id 3 straight after id 2, so the four refusals in between used up no id.
  EXPECT_EQ(open(byte_array({0xFE, 0x01}), text("audio/x-tone-seq")), 3);

  // Guards the index below, and shows that refused opens queue nothing.
  ASSERT_EQ(midp_state(*vm_).audio_outbox.size(), 3u);
  // Has to come before the next line, which empties the outbox.
  EXPECT_EQ(midp_state(*vm_).audio_outbox[0].bytes, midi);
  EXPECT_EQ(take_outbox(*vm_), "open 1 midi 8\nopen 2 wav 12\nopen 3 tone 2\n");
  EXPECT_EQ(midp_state(*vm_).player_counter, 3u);
}

TEST_F(AudioNatives, PlayerIdsSkipZeroWhenTheCounterWraps) {
  // The next id is 0xFFFFFFFF, read as -1 in a signed int. The one after wraps to 0, which means
  // refusal, so the counter moves on to 1.
  midp_state(*vm_).player_counter = 0xFFFFFFFEu;  // the last id given was -2
  const ObjId id3 = byte_array(ascii("ID3"));
  EXPECT_EQ(open(id3, 0), -1);
  EXPECT_EQ(open(id3, 0), 1);
  EXPECT_EQ(take_outbox(*vm_), "open -1 other 3\nopen 1 other 3\n");
}

TEST_F(AudioNatives, CommandsQueueTheirRecordOnlyForPositiveIdsAndKnownOperations) {
  struct Case {
    int32_t id, op, arg;
    const char* want;
  };
  // The operations are 1 play, 2 stop, 3 close, 4 volume and 5 seek; 0, 6 and 9 queue nothing. A
  // play argument of 0 becomes 1 while negative counts pass unchanged, volume is held to 0..100
  // (250 gives 100), and a negative seek becomes 0. Stop and close drop their argument, so 99
  // leaves no trace.
  static constexpr std::array<Case, 17> kCases = {{
      {5, 1, 0, "play 5 1\n"},
      {5, 1, -1, "play 5 -1\n"},
      {5, 1, -7, "play 5 -7\n"},
      {5, 1, 3, "play 5 3\n"},
      {5, 2, 99, "stop 5\n"},
      {5, 3, 99, "close 5\n"},
      {5, 4, 250, "volume 5 100\n"},
      {5, 4, -1, "volume 5 0\n"},
      {5, 4, 37, "volume 5 37\n"},
      {5, 5, -20, "seek 5 0\n"},
      {5, 5, 5000, "seek 5 5000\n"},
      {5, 0, 1, ""},
      {5, 6, 1, ""},
      {5, 9, 1, ""},
      {0, 1, 1, ""},
      {-3, 2, 0, ""},
      {INT32_MIN, 4, 50, ""},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.id) + " op " + std::to_string(c.op) + " arg " + std::to_string(c.arg));
    call(n_Midp_audioCmd, c.id, c.op, c.arg);
    EXPECT_EQ(take_outbox(*vm_), c.want);
  }
}

// The native sets no limits of its own. The checks sit in the Java layer: in the Tones program
// below, volume 300 reaches the queue as 100 and -5 as 0.
TEST_F(AudioNatives, TonesAreQueuedExactlyAsPassed) {
  call(n_Midp_audioTone, 60, 200, 100);
  call(n_Midp_audioTone, -5, 0, 300);
  call(n_Midp_audioTone, INT32_MAX, INT32_MIN, -1);
  EXPECT_EQ(take_outbox(*vm_), "tone 60 200 100\ntone -5 0 300\ntone 2147483647 -2147483648 -1\n");
}

// ---- The media players -------------------------------------------------------------------

struct ProbeRun {
  // Ends with the outcome of main, "finished" for a normal end, without a newline.
  std::string log;
  std::string commands;
};

// Every call builds its own machine, so host player ids start at 1 again in each probe.
ProbeRun run_probe(const std::string& cls) {
  auto vm = test::fixture_machine("midlet_media");
  // Reports the failure as text because a fatal gtest assertion cannot be used in a function that
  // returns a value; the comparison in the caller then fails.
  if (!vm) return {"no machine", ""};
  std::string how = test::run_main(*vm, cls);
  return {without_frames(take_log_text(*vm)) + how, take_outbox(*vm)};
}

// The numbers are the Player states: 100 unrealized, 200 realized, 300 prefetched, 400 started, 0
// closed. Deallocating the started player stops it first, hence "p stopped" before state 200 and a
// "stop 1"; doing it again sends nothing. After the close each further call throws and no command
// follows "close 1".
TEST(MediaPlayer, WalksTheStatesAndTellsItsHostPlayerAndListeners) {
  ProbeRun r = run_probe("mt.States");
  EXPECT_EQ(r.log,
            "created 100\n"
            "realized 200\n"
            "prefetched 300\n"
            "p started 0s\n"
            "started 400\n"
            "p stopped 0s\n"
            "stopped 300\n"
            "p started 0s\n"
            "p stopped 0s\n"
            "deallocated 200\n"
            "deallocated again 200\n"
            "p closed null\n"
            "closed 0\n"
            "realize java.lang.IllegalStateException: Player closed\n"
            "prefetch java.lang.IllegalStateException: Player closed\n"
            "start java.lang.IllegalStateException: Player closed\n"
            "stop java.lang.IllegalStateException: Player closed\n"
            "deallocate java.lang.IllegalStateException: Player closed\n"
            "setMediaTime java.lang.IllegalStateException: Player closed\n"
            "finished");
  // Deallocating keeps the host player; only close lets it go.
  EXPECT_EQ(r.commands, "open 1 midi 34\nplay 1 1\nvolume 1 50\nstop 1\nplay 1 -1\nstop 1\nclose 1\n");
}

TEST(MediaPlayer, ListenersRunInOrderAndOneThatThrowsDoesNotStopTheOthers) {
  ProbeRun r = run_probe("mt.Listeners");
  // The text of a's exception stands between a's line and b's, which shows that the exception is
  // logged and the next listener still gets the same event.
  EXPECT_EQ(r.log,
            "a started 0s\n"
            "java.lang.RuntimeException: listener started\n"
            "b started 0s\n"
            "a stopped 0s\n"
            "java.lang.RuntimeException: listener stopped\n"
            "a closed null\n"
            "java.lang.RuntimeException: listener closed\n"
            "done\n"
            "finished");
  EXPECT_EQ(r.commands, "");  // the MIDI device never gets a host player
}

TEST(MediaPlayer, VolumeMuteSeekAndLoopCountsReachTheHostAsTheGameSetsThem) {
  ProbeRun r = run_probe("mt.Controls");
  // Media times are in microseconds. The refused loop count 3 is one set while the player is
  // started; the player keeps -4 for that run.
  EXPECT_EQ(r.log,
            "before realize: muted true level 70\n"
            "level 250 gives 100\n"
            "level -3 gives 0\n"
            "level 40 while muted gives 40, muted true\n"
            "seek 5000000 gives 5000000\n"
            "seek -7 gives 0\n"
            "seek max gives 9223372036854775807\n"
            "time while realized 2500000\n"
            "loop count 0 java.lang.IllegalArgumentException\n"
            "loop count -4 ok\n"
            "p started 2s\n"
            "time while started at least 2500000: true\n"
            "loop count 3 while started java.lang.IllegalStateException\n"
            "p stopped 2s\n"
            "p started 2s\n"
            "p stopped 2s\n"
            "VolumeControl player\n"
            "javax.microedition.media.control.ToneControl player\n"
            "MIDIControl null\n"
            "control null java.lang.IllegalArgumentException\n"
            "controls 1 true\n"
            "duration -1 type audio/x-wav\n"
            "system time base true\n"
            "own time base 42\n"
            "system again true\n"
            "system time base is the wall clock true\n"
            "p closed null\n"
            "finished");
  // Seeks reach the host in milliseconds: 5000000 becomes 5000, and the largest long, still far
  // too big after division by 1000, is capped at 2147483647. Level 40, set while muted, is sent
  // only by the unmuting.
  EXPECT_EQ(r.commands,
            "open 1 wav 60\n"
            "volume 1 0\n"   // muted before it had a host player
            "volume 1 70\n"  // unmuted
            "volume 1 100\n"
            "volume 1 0\n"
            "volume 1 0\n"  // muted; the level set meanwhile sends nothing
            "volume 1 40\n"
            "seek 1 5000\n"
            "seek 1 0\n"
            "seek 1 2147483647\n"
            "seek 1 2500\n"
            "play 1 -4\n"
            "stop 1\n"
            "play 1 3\n"
            "stop 1\n"
            "close 1\n");
}

TEST(MediaPlayer, ToneSequencesReopenTheHostPlayerAndSingleTonesAreChecked) {
  ProbeRun r = run_probe("mt.Tones");
  // Single tones need a note in 0..127 and a duration above 0, and a refused one leaves no
  // command. Volume is clamped instead of refused.
  EXPECT_EQ(r.log,
            "type audio/x-tone-seq\n"
            "unrealized sequence set\n"
            "sequence null java.lang.IllegalArgumentException\n"
            "sequence while prefetched java.lang.IllegalStateException\n"
            "t started 0s\n"
            "t closed null\n"
            "midi player 400 audio/midi\n"
            "tone 60 200 300 ok\n"
            "tone 0 1 -5 ok\n"
            "tone 127 1000 50 ok\n"
            "tone 60 0 50 java.lang.IllegalArgumentException\n"
            "tone 128 10 50 java.lang.IllegalArgumentException\n"
            "tone -1 10 50 java.lang.IllegalArgumentException\n"
            "tone 60 -1 50 java.lang.IllegalArgumentException\n"
            "finished");
  // The nested sequence goes to the host as it is; the renderer bounds its expansion.
  EXPECT_EQ(r.commands,
            "open 1 tone 8\n"
            "close 1\n"
            "open 2 tone 26\n"
            "play 2 1\n"
            "close 2\n"
            "open 3 midi 34\n"
            "close 3\n"
            "tone 60 200 100\n"
            "tone 0 1 0\n"
            "tone 127 1000 50\n");
}

// Sixteen log lines show state 400, but only six players are opened at the host: a player without
// usable sound still walks through its states and just queues nothing. The type can come from the
// name alone, in any letter case, as a.MP3 shows, so it proves nothing about the data.
TEST(MediaManager, PlayersComeFromResourcesStreamsAndSourcesAndUnplayableOnesStaySilent) {
  ProbeRun r = run_probe("mt.Sources");
  EXPECT_EQ(r.log,
            "resource:snd/tune.mid: audio/midi 400\n"
            "resource:/snd/BEEP.WAV: audio/x-wav 400\n"
            "/snd/tune.mid: audio/midi 400\n"
            "snd/tune.mid: audio/midi 400\n"
            "http://example.com/a.MP3: audio/mpeg 400\n"
            "file:///x.amr: audio/amr 400\n"
            "/snd/missing.wav: audio/x-wav 400\n"
            "/snd/noise.bin: audio/midi 400\n"
            "device://midi: audio/midi 400\n"
            "device://tone: audio/x-tone-seq 400\n"
            "locator null java.lang.IllegalArgumentException\n"
            "stream of 10000: audio/midi 400\n"
            "stream ending at a read of 0: audio/mpeg 400\n"
            "empty stream: audio/midi 400\n"
            "junk stream: audio/x-wav 400\n"
            "junk tone sequence: audio/x-tone-seq 400\n"
            "stream null java.lang.IllegalArgumentException\n"
            "data source: audio/x-wav 400\n"
            "data source null java.lang.IllegalArgumentException\n"
            "audio/midi audio/x-wav audio/mpeg audio/amr audio/x-tone-seq\n"
            "device resource http\n"
            "finished");
  EXPECT_EQ(r.commands,
            "open 1 midi 34\nplay 1 1\nclose 1\n"
            "open 2 wav 60\nplay 2 1\nclose 2\n"
            "open 3 midi 34\nplay 3 1\nclose 3\n"
            "open 4 midi 10000\nplay 4 1\nclose 4\n"
            "open 5 other 3\nplay 5 1\nclose 5\n"
            "open 6 tone 8\nplay 6 1\nclose 6\n");
}

// The Ended fixture: host player 1 started with two loops, 2 prefetched, 3 closed; then the
// display's event loop waits for host events.
class MediaEndOfMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    vm_ = test::fixture_machine("midlet_media");
    ASSERT_TRUE(vm_);
    // Only starts the program; its code runs when a test calls run().
    ASSERT_TRUE(start_main(*vm_, "mt.Ended", {}).ok());
  }

  // Steps until every thread waits (sleepers in real time), then the log written meanwhile.
  std::string run() {
    return without_frames(test::run_until_idle(*vm_, std::chrono::milliseconds(2000)));
  }

  std::unique_ptr<Vm> vm_;
};

TEST_F(MediaEndOfMedia, OnlyAStartedOpenPlayerEndsWhenTheHostReportsItsSound) {
  // Takes the start-up output first, so that the steps below compare just what their own event
  // causes.
  EXPECT_EQ(run(), "p1 started 0s\np3 started 0s\np3 closed null\nwaiting\n");
  // Player 2 has an open but no play, which makes it the prefetched case of the steps.
  EXPECT_EQ(take_outbox(*vm_), "open 1 midi 34\nplay 1 2\nopen 2 wav 60\nopen 3 midi 34\nplay 3 1\nclose 3\n");

  struct Step {
    const char* what;
    int32_t id;
    const char* log;
    const char* commands;
  };
  // The order matters, since all steps share one machine. The state is already 300 when endOfMedia
  // arrives, so the listener can start the player again, and "play 1 2" shows that the loop count
  // of 2 survived. After the last step nothing restarts it.
  static constexpr std::array<Step, 6> kSteps = {{
      {"a prefetched player", 2, "", ""},
      {"a closed player", 3, "", ""},
      {"an id never given", 7, "", ""},
      {"no id", 0, "", ""},
      {"the started player ends and its listener starts it again",
       1,
       "p1 endOfMedia 0 state 300 time 0\np1 started 0s\n",
       "play 1 2\n"},
      {"and ends again", 1, "p1 endOfMedia 0 state 300 time 0\n", ""},
  }};
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    // The event carries its kind and the host player id; run() then lets the waiting program
    // handle it before log and outbox are compared.
    post_host_event(*vm_, {kAudioEnd, step.id, 0, 0});
    EXPECT_EQ(run(), step.log);
    EXPECT_EQ(take_outbox(*vm_), step.commands);
  }
  // Player 1 ended in the last step and was not restarted, so a repeated report must not reach its
  // listener.
  post_host_event(*vm_, {kAudioEnd, 1, 0, 0});
  EXPECT_EQ(run(), "") << "an end of a player no longer started is ignored";
}

}  // namespace
}  // namespace kv
