// MIDI: the file reader's length, the render through FluidSynth over the system's TimGM6mb
// SoundFont, the level normalisation and the SoundFont slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "audio_render.h"
#include "audio_test_support.h"

namespace kv::test {
namespace {

// One note of `seconds` at 120 bpm (480 ticks a quarter, so 960 ticks a second).
Bytes one_note(double seconds, uint8_t key = 60) {
  const auto ticks = static_cast<uint32_t>(seconds * 960);
  return MidiFile{0, 480, {track({note_on(0, key), note_off(ticks, key), end_of_track(0)})}}.bytes();
}

std::shared_ptr<const audio::SoundFont> timgm6mb() {
  static std::shared_ptr<const audio::SoundFont> font = audio::load_soundfont(read_file(kTimGm6mb));
  return font;
}

TEST(MidiReader, LengthRunsToTheLastEventUnderTheTempoMap) {
  const struct {
    const char* name;
    Bytes file;
    double seconds;
  } cases[] = {
      {"a half-second note at the default tempo", one_note(0.5), 0.5},
      {"a slower tempo from the start",
       MidiFile{0, 480, {track({tempo(0, 1000000), note_on(0, 60), note_off(480, 60), end_of_track(0)})}}.bytes(), 1.0},
      {"a tempo change half-way, in another track",
       MidiFile{1, 480,
                {track({tempo(480, 250000), end_of_track(0)}),
                 track({note_on(0, 60), note_off(960, 60), end_of_track(0)})}}
           .bytes(),
       0.75},
      {"the longest track decides",
       MidiFile{1, 480, {track({note_on(0, 60), note_off(96, 60)}), track({note_on(0, 64), note_off(1920, 64)})}}.bytes(),
       2.0},
      {"the end of track counts as an event", MidiFile{0, 480, {track({note_on(0, 60), end_of_track(1440)})}}.bytes(),
       1.5},
      {"running status, sysex and program changes",
       MidiFile{0, 480,
                {track({event(0, {0xC0, 5}), event(0, {0xF0, 2, 0x7E, 0xF7}), note_on(0, 60), event(480, {62, 90}),
                        event(480, {0x80, 60, 0}), end_of_track(0)})}}
           .bytes(),
       1.0},
      {"SMPTE time: 25 frames of 40 ticks",
       MidiFile{0, static_cast<uint16_t>((0xE7 << 8) | 40), {track({note_on(0, 60), note_off(500, 60)})}}.bytes(), 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto seconds = audio::midi_length_seconds(c.file);
    ASSERT_TRUE(seconds.has_value());
    EXPECT_DOUBLE_EQ(*seconds, c.seconds);
  }
}

TEST(MidiReader, DamagedFilesAreFailures) {
  Bytes good = one_note(0.5);
  Bytes not_midi = good;
  not_midi[0] = 'X';
  Bytes short_header = good;
  short_header[7] = 5;  // header length 5
  Bytes no_tracks = good;
  no_tracks[11] = 0;  // track count 0
  Bytes cut = good;
  cut.resize(cut.size() - 5);  // the chunk's size runs past the end: the last events are cut off
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"no MThd", not_midi},
      {"header shorter than 6 bytes", short_header},
      {"no track count", no_tracks},
      {"no MTrk chunk", Bytes(good.begin(), good.begin() + 14)},
      {"cut off inside an event", cut},
      {"a data byte with no status", MidiFile{0, 480, {track({event(0, {60, 100})})}}.bytes()},
      {"a delta time longer than four bytes", MidiFile{0, 480, {Bytes{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}}}.bytes()},
      {"a system message inside the file", MidiFile{0, 480, {track({event(0, {0xF8})})}}.bytes()},
      {"division 0", MidiFile{0, 0, {track({note_on(0, 60)})}}.bytes()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(audio::midi_length_seconds(c.file).has_value());
    EXPECT_FALSE(audio::render_midi(c.file, nullptr).has_value());
  }
}

TEST(MidiRender, WithoutASoundFontIsSilenceOfThePiecesClampedLength) {
  const struct {
    double seconds;
    size_t samples;
  } cases[] = {{0.5, 11025}, {0.01, 1102}, {400, 300 * 22050}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    auto pcm = audio::render_midi(one_note(c.seconds), nullptr);
    ASSERT_TRUE(pcm.has_value());
    EXPECT_EQ(pcm->size(), c.samples);
    EXPECT_EQ(rms(*pcm, 0, pcm->size()), 0.0);
  }
}

TEST(MidiRender, StopsSixTenthsOfASecondAfterTheLastEvent) {
  ASSERT_TRUE(timgm6mb()) << kTimGm6mb;
  const struct {
    double seconds;
    size_t samples;
  } cases[] = {{1.0, 35280}, {0.01, 14332}};  // (1 + 0.6) and (0.05 + 0.6) seconds
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    auto pcm = audio::render_midi(one_note(c.seconds), timgm6mb());
    ASSERT_TRUE(pcm.has_value());
    EXPECT_EQ(pcm->size(), c.samples);
  }
}

TEST(MidiRender, SoundsWhereNotesPlayAndIsQuietBetweenThem) {
  ASSERT_TRUE(timgm6mb()) << kTimGm6mb;
  // A flute (program 73, no long release) for 0.5 s, 2 s of nothing, then 0.5 s again.
  Bytes file = MidiFile{0, 480,
                        {track({event(0, {0xC0, 73}), note_on(0, 72), note_off(480, 72), note_on(1920, 72),
                                note_off(480, 72), end_of_track(0)})}}
                   .bytes();
  auto pcm = audio::render_midi(file, timgm6mb());
  ASSERT_TRUE(pcm.has_value());
  ASSERT_EQ(pcm->size(), static_cast<size_t>((3.0 + 0.6) * 22050));
  const double first = rms(*pcm, 0, 11025);
  const double gap = rms(*pcm, 2 * 22050, static_cast<size_t>(2.5 * 22050));
  const double second = rms(*pcm, static_cast<size_t>(2.5 * 22050), 3 * 22050);
  EXPECT_GT(first, 0.05);
  EXPECT_GT(second, 0.05);
  EXPECT_LT(gap, first / 20);
  int peak = 0;
  for (int16_t s : *pcm) peak = std::max(peak, std::abs(int{s}));
  EXPECT_LE(peak, static_cast<int>(0.7 * 32767) + 1);  // raised towards 0.7, never past it
}

TEST(MidiMix, QuietMixesAreRaisedAtMostSixTimesAndLoudOnesOnlyClipped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    std::vector<float> in;
    std::vector<int16_t> out;
  } cases[] = {
      {"peak 0.35 doubled", {0.35f, -0.1f}, {22936, -6553}},
      {"peak 0.05 raised six times, not fourteen", {0.05f, -0.05f}, {9830, -9830}},
      {"peak 0.7 unchanged", {0.7f, 0.5f}, {22936, 16383}},
      {"loud: clipped, never lowered", {1.5f, -2.0f, 0.5f}, {32767, -32767, 16383}},
      {"near silence is not raised", {0.0001f, 0.0f}, {3, 0}},
      {"NaN is ignored and becomes 0", {nan, 0.35f}, {0, 22936}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(audio::mix_to_pcm(c.in), c.out);
  }
}

TEST(SoundFontSlot, OnlyASoundFontReplacesTheInstalledOne) {
  EXPECT_FALSE(audio::load_soundfont(Bytes{'R', 'I', 'F', 'F', 1, 2, 3}));
  EXPECT_FALSE(audio::load_soundfont(one_note(1)));
  ASSERT_TRUE(audio::install_soundfont(read_file(kTimGm6mb)));
  auto installed = audio::installed_soundfont();
  ASSERT_TRUE(installed);
  EXPECT_FALSE(audio::install_soundfont(Bytes(100, 0)));
  EXPECT_EQ(audio::installed_soundfont(), installed);
  // A render holds its own reference: replacing the SoundFont leaves it usable.
  ASSERT_TRUE(audio::install_soundfont(read_file(kTimGm6mb)));
  EXPECT_NE(audio::installed_soundfont(), installed);
  auto pcm = audio::render_midi(one_note(0.2), installed);
  ASSERT_TRUE(pcm.has_value());
  EXPECT_GT(rms(*pcm, 0, 4410), 0.01);
}

// A SoundFont whose structure is damaged is refused without the synthesiser: one table cut
// short by a record, and a version other than 2.
TEST(SoundFontSlot, DamagedStructuresAreRefused) {
  Bytes good = read_file(kTimGm6mb);
  ASSERT_TRUE(audio::load_soundfont(good));
  auto find = [&](const char* id) {
    auto at = std::search(good.begin(), good.end(), id, id + 4);
    EXPECT_NE(at, good.end()) << id;
    return size_t(at - good.begin());
  };
  Bytes short_table = good;
  short_table[find("pgen") + 4] ^= 1;  // a size that is no longer a multiple of the record
  EXPECT_FALSE(audio::load_soundfont(short_table));
  Bytes version = good;
  version[find("ifil") + 8] = 3;
  EXPECT_FALSE(audio::load_soundfont(version));
  Bytes truncated(good.begin(), good.begin() + ptrdiff_t(good.size() / 2));
  EXPECT_FALSE(audio::load_soundfont(truncated));
}

// The process maps the synthesiser only once a MIDI piece is rendered: installing the
// SoundFont (which the application does at start-up) does not load it. Run in a process of
// its own, since any earlier render in this one would have loaded it.
TEST(SoundFontSlotDeathTest, TheSynthesiserIsLoadedByTheFirstRenderOnly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (audio::fluidsynth_loaded()) std::_Exit(1);
        if (!audio::install_soundfont(read_file(kTimGm6mb)) || audio::fluidsynth_loaded()) std::_Exit(2);
        auto pcm = audio::render_midi(one_note(0.1), audio::installed_soundfont());
        if (!pcm || !audio::fluidsynth_loaded()) std::_Exit(3);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kv::test
