// MIDP tone sequences and the tone synthesiser.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "audio_render.h"
#include "audio_test_support.h"

namespace kv::test {
namespace {

using audio::ToneNote;

// Codes of the tone format, as the bytes a game writes.
constexpr uint8_t kVersion = 0xFE, kTempo = 0xFD, kResolution = 0xFC, kBlockStart = 0xFB, kBlockEnd = 0xFA,
                  kPlayBlock = 0xF9, kSetVolume = 0xF8, kRepeat = 0xF7, kSilence = 0xFF;

struct SequenceCase {
  const char* name;
  Bytes sequence;
  std::vector<ToneNote> notes;
};

TEST(ToneSequence, CodesSetTempoResolutionVolumeRepeatsAndBlocks) {
  const SequenceCase cases[] = {
      {"version 1, middle C for 16 units at tempo 120 and resolution 64", {kVersion, 1, 60, 16}, {{60, 500, 100}}},
      {"silence is a rest", {kSilence, 8}, {{-1, 250, 100}}},
      {"a negative length lasts nothing", {60, 0xF0}, {{60, 0, 100}}},
      {"tempo 15 is 60 bpm", {kTempo, 15, 60, 16}, {{60, 1000, 100}}},
      {"tempo below 5 counts as 5, 20 bpm", {kTempo, 1, 60, 16}, {{60, 3000, 100}}},
      {"resolution 32", {kResolution, 32, 60, 16}, {{60, 1000, 100}}},
      {"resolution below 2 is 1", {kResolution, 0, 60, 1}, {{60, 2000, 100}}},
      {"durations truncate", {kResolution, 7, 60, 1}, {{60, 285, 100}}},  // 240000 / 840 = 285.7
      {"volume holds until changed, capped at 100",
       {kSetVolume, 50, 60, 16, 62, 16, kSetVolume, 120, 64, 16, kSetVolume, 0x80, 65, 16},
       {{60, 500, 50}, {62, 500, 50}, {64, 500, 100}, {65, 500, 0}}},
      {"a repeat applies to the next note only",
       {kRepeat, 3, 60, 8, 62, 8},
       {{60, 250, 100}, {60, 250, 100}, {60, 250, 100}, {62, 250, 100}}},
      {"a repeat below 2 plays once", {kRepeat, 1, 60, 8}, {{60, 250, 100}}},
      {"a block sounds only when played",
       {kBlockStart, 0, 60, 8, 62, 8, kBlockEnd, 0, kPlayBlock, 0, kPlayBlock, 0},
       {{60, 250, 100}, {62, 250, 100}, {60, 250, 100}, {62, 250, 100}}},
      {"a block without its end runs to the end of the data", {kPlayBlock, 3, kBlockStart, 3, 60, 8}, {{60, 250, 100}}},
      {"an unknown block is ignored", {kPlayBlock, 9, 60, 8}, {{60, 250, 100}}},
      {"an odd last byte is no pair", {60, 8, 62}, {{60, 250, 100}}},
      {"settings made inside a block stay", {kBlockStart, 1, kSetVolume, 20, kBlockEnd, 1, kPlayBlock, 1, 60, 8},
       {{60, 250, 20}}},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto notes = audio::parse_tone_sequence(c.sequence);
    ASSERT_TRUE(notes.has_value());
    EXPECT_EQ(*notes, c.notes);
  }
}

TEST(ToneSequence, BlocksPlayingThemselvesStopAfterEightLevels) {
  const Bytes sequence = {kBlockStart, 1, kPlayBlock, 1, 60, 8, kBlockEnd, 1, kPlayBlock, 1};
  auto notes = audio::parse_tone_sequence(sequence);
  ASSERT_TRUE(notes.has_value());
  EXPECT_EQ(notes->size(), 8u);
}

TEST(ToneSequence, SequencesWithoutNotesAreFailures) {
  const Bytes cases[] = {{}, {60}, {kVersion, 1}, {kBlockStart, 0, 60, 8, kBlockEnd, 0}, {kPlayBlock, 0}};
  for (const Bytes& c : cases) {
    SCOPED_TRACE(c.size());
    EXPECT_FALSE(audio::parse_tone_sequence(c).has_value());
  }
}

TEST(ToneSequence, MoreThanFiveMinutesKeepsOnlyTheFirstNoteAtMostFiveMinutesLong) {
  // At 20 bpm a value of 127 lasts 23812 ms; thirteen of them pass 300000 ms.
  auto notes = audio::parse_tone_sequence(Bytes{kTempo, 5, kRepeat, 13, 60, 127});
  ASSERT_TRUE(notes.has_value());
  EXPECT_EQ(*notes, (std::vector<ToneNote>{{60, 23812, 100}}));
  // One note of 1524000 ms on its own is cut to five minutes.
  notes = audio::parse_tone_sequence(Bytes{kTempo, 5, kResolution, 1, 62, 127});
  ASSERT_TRUE(notes.has_value());
  EXPECT_EQ(*notes, (std::vector<ToneNote>{{62, 300000, 100}}));
}

// Block k plays block k+1 a hundred times: 100^8 notes if nothing stopped the expansion.
Bytes exploding_sequence(Bytes innermost_pair) {
  Bytes s;
  for (uint8_t block = 0; block < 8; ++block) {
    s.insert(s.end(), {kBlockStart, block});
    for (int i = 0; i < 100; ++i) {
      if (block < 7) {
        s.insert(s.end(), {kPlayBlock, static_cast<uint8_t>(block + 1)});
      } else {
        s.insert(s.end(), innermost_pair.begin(), innermost_pair.end());
      }
    }
    s.insert(s.end(), {kBlockEnd, block});
  }
  s.insert(s.end(), {kPlayBlock, 0});
  return s;
}

TEST(ToneSequence, SelfRepeatingBlocksAreCutOffWhileParsing) {
  // Silent notes of no length: stopped at the note limit.
  auto notes = audio::parse_tone_sequence(exploding_sequence({60, 0}));
  ASSERT_TRUE(notes.has_value());
  EXPECT_EQ(notes->size(), audio::kMaxToneNotes);
  // Notes of 31 ms: stopped as soon as five minutes are passed, only the first kept.
  notes = audio::parse_tone_sequence(exploding_sequence({60, 1}));
  ASSERT_TRUE(notes.has_value());
  EXPECT_EQ(*notes, (std::vector<ToneNote>{{60, 31, 100}}));
  // No notes at all: stopped by the limit of pairs read, and a failure.
  EXPECT_FALSE(audio::parse_tone_sequence(exploding_sequence({kVersion, 1})).has_value());
}

TEST(ToneSynth, A440ForOneSecondFadesInAndOutAndStaysUnderItsPeak) {
  const ToneNote a4[] = {{69, 1000, 100}};
  std::vector<int16_t> s = audio::synth_tone(a4);
  ASSERT_EQ(s.size(), 22050u);
  int peak = 0;
  int sign_changes = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    peak = std::max(peak, std::abs(int{s[i]}));
    if (i > 0 && (s[i] < 0) != (s[i - 1] < 0)) ++sign_changes;
  }
  EXPECT_LE(peak, 9174);  // 0.28 x (0.4 + 0.6) of full scale
  EXPECT_GE(peak, 9000);
  EXPECT_NEAR(sign_changes, 880, 10);  // two per cycle of 440 Hz
  EXPECT_EQ(s.front(), 0);
  EXPECT_EQ(s.back(), 0);
  for (size_t j = 0; j < 110; ++j) {
    SCOPED_TRACE(j);
    const double envelope = static_cast<double>(j) / 110;
    EXPECT_LE(std::abs(int{s[j]}), 9174 * envelope + 1);
    EXPECT_LE(std::abs(int{s[s.size() - 1 - j]}), 9174 * envelope + 1);
  }
  EXPECT_GT(rms(s, 110, s.size() - 110), 0.15);
}

TEST(ToneSynth, RestsAndSilentNotesLastTheirDurationAndShortNotesStillFade) {
  const ToneNote notes[] = {{-1, 100, 100}, {60, 100, 0}, {72, 1, 100}};
  std::vector<int16_t> s = audio::synth_tone(notes);
  ASSERT_EQ(s.size(), 2205u + 2205u + 22u);
  EXPECT_EQ(rms(s, 0, 4410), 0.0);
  // 1 ms: 22 samples, faded over 11 at each end, so only the middle reaches the top.
  const std::span<const int16_t> tail(s.data() + 4410, 22);
  EXPECT_EQ(tail[0], 0);
  EXPECT_EQ(tail[21], 0);
  EXPECT_GT(std::abs(int{tail[10]}), 4000);
}

}  // namespace
}  // namespace kv::test
