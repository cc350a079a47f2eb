// MIDP tone sequences and the tone synthesiser.
#include <algorithm>
#include <array>
#include <cmath>

#include "audio_render.h"

namespace kv::audio {
namespace {

// Codes of the MIDP tone format (ToneControl), read as signed bytes.
constexpr int kSilence = -1, kTempo = -3, kResolution = -4, kBlockStart = -5, kPlayBlock = -7,
              kSetVolume = -8, kRepeat = -9;
constexpr uint8_t kBlockStartByte = 0xFB, kBlockEndByte = 0xFA;
constexpr int kMaxBlockDepth = 7;  // blocks below this depth may still play blocks: eight levels

// Half-open byte range of a block's body: the pairs that open and close it lie outside.
struct Block {
  size_t start = 0;
  size_t end = 0;  // position of the BLOCK_END pair, or the data's length when there is none
};

// Works in two passes over borrowed bytes: the constructor maps the blocks, so one may be played
// before it is defined, then run() reads the pairs. Good for a single run(), which moves the notes
// out.
class ToneParser {
 public:
  explicit ToneParser(std::span<const uint8_t> bytes) : bytes_(bytes) { find_blocks(); }

  std::vector<ToneNote> run() {
    parse(0, bytes_.size(), 0);
    // At least one note exists here, since append() stores the note before it sets the flag.
    if (too_long_) notes_.resize(1);
    return std::move(notes_);
  }
  bool too_long() const { return too_long_; }

 private:
  // Definitions do not nest: the scan resumes after each block's end.
  void find_blocks() {
    for (size_t at = 0; at + 1 < bytes_.size();) {
      if (bytes_[at] != kBlockStartByte) {
        at += 2;
        continue;
      }
      uint8_t number = bytes_[at + 1];
      size_t end = at + 2;
      while (end + 1 < bytes_.size() && !(bytes_[end] == kBlockEndByte && bytes_[end + 1] == number)) end += 2;
      // An unterminated block runs to the end of the data, and the scan then stops.
      if (end + 1 >= bytes_.size()) end = bytes_.size();
      blocks_[number] = Block{at + 2, end};
      at = end + 2;
    }
  }

  // Checked at every depth, so hitting a limit inside a nested block unwinds all its callers too.
  bool stopped() const { return too_long_ || notes_.size() >= kMaxToneNotes || steps_ >= kMaxToneSteps; }

  void append(int32_t note, int8_t value, int repeats) {
    // At the defaults, resolution 64 and tempo 120, a value of 16 lasts 16 * 240000 / 7680 = 500
    // ms. A negative value gives a note of no length.
    double ms = std::max<int>(value, 0) * 240000.0 / (static_cast<double>(resolution_) * tempo_);
    auto duration = static_cast<uint32_t>(std::clamp(ms, 0.0, 4294967295.0));
    for (int i = 0; i < repeats && !stopped(); ++i) {
      notes_.push_back(ToneNote{note, duration, volume_});
      total_ms_ += duration;
      // The outcome is fixed from here on (only the first note stays), so stop reading.
      if (total_ms_ > kMaxToneSequenceMs) too_long_ = true;
    }
  }

  // Tempo, resolution and volume are members, so a change made inside a played block stays in
  // force after it returns. The repeat count is local to each call and is not handed to a played
  // block.
  void parse(size_t at, size_t end, int depth) {
    end = std::min(end, bytes_.size());
    int repeats = 1;
    while (at + 2 <= end && !stopped()) {
      // Counts pairs that make no note as well, so blocks that only play each other still come to
      // an end.
      ++steps_;
      const int code = static_cast<int8_t>(bytes_[at]);
      const int8_t value = static_cast<int8_t>(bytes_[at + 1]);
      const auto number = static_cast<uint8_t>(value);
      at += 2;
      if ((code >= 0 && code <= 127) || code == kSilence) {
        append(code, value, repeats);
        repeats = 1;
      } else if (code == kRepeat) {
        // Waits for the next note or rest in this range, across other codes in between.
        repeats = value >= 2 ? value : 1;
      } else if (code == kSetVolume) {
        volume_ = static_cast<uint8_t>(std::clamp<int>(value, 0, 100));
      } else if (code == kPlayBlock) {
        if (depth <= kMaxBlockDepth && blocks_[number]) parse(blocks_[number]->start, blocks_[number]->end, depth + 1);
      } else if (code == kBlockStart) {
        // A definition is skipped where it stands.
        if (blocks_[number]) at = blocks_[number]->end + 2;
      } else if (code == kResolution) {
        // Never below 1, as append() divides by it.
        resolution_ = value >= 2 ? value : 1;
      } else if (code == kTempo) {
        // The byte holds a quarter of the tempo: 30 gives 120. The floor of 5 keeps it at 20 or
        // more.
        tempo_ = 4 * std::max<int>(value, 5);
      }
      // VERSION, BLOCK_END and every other code are ignored.
    }
  }

  std::span<const uint8_t> bytes_;
  std::array<std::optional<Block>, 256> blocks_{};
  std::vector<ToneNote> notes_;
  int tempo_ = 120;
  int resolution_ = 64;
  uint8_t volume_ = 100;
  uint64_t total_ms_ = 0;
  size_t steps_ = 0;
  bool too_long_ = false;
};

// NaN is caught first because converting it to an integer is undefined.
int16_t to_sample(float x) {
  if (std::isnan(x)) return 0;
  return static_cast<int16_t>(std::clamp(std::clamp(x, -1.0f, 1.0f) * 32767.0f, -32768.0f, 32767.0f));
}

}  // namespace

std::optional<std::vector<ToneNote>> parse_tone_sequence(std::span<const uint8_t> bytes) {
  ToneParser parser(bytes);
  std::vector<ToneNote> notes = parser.run();
  if (notes.empty()) return std::nullopt;
  // A single note may itself be longer than a sequence may last.
  if (parser.too_long()) notes[0].duration_ms = std::min<uint32_t>(notes[0].duration_ms, kMaxToneSequenceMs);
  return notes;
}

std::vector<int16_t> synth_tone(std::span<const ToneNote> notes) {
  uint64_t total = 0;
  // Rounded down per note exactly as in the loop below, so the reservation matches the output: 500
  // ms gives 11025 samples.
  for (const ToneNote& n : notes) total += uint64_t{n.duration_ms} * kSynthRate / 1000;
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(total));
  for (const ToneNote& n : notes) {
    const auto count = static_cast<size_t>(uint64_t{n.duration_ms} * kSynthRate / 1000);
    if (n.note < 0 || n.volume == 0) {
      out.insert(out.end(), count, 0);
      continue;
    }
    // Equal temperament around note 69 at 440 Hz; note 81 gives 880 Hz.
    const float frequency = 440.0f * std::pow(2.0f, static_cast<float>(int64_t{n.note} - 69) / 12.0f);
    // Sine (0.4) and square (0.6) sum to at most 1, so full volume peaks near 0.28 of full scale.
    const float amplitude = static_cast<float>(n.volume) * 0.28f / 100.0f;
    // Half the note's samples, at most 110 (about 5 ms): a 4 ms note of 88 samples fades over 44.
    // The minimum of 1 avoids dividing by zero.
    const auto fade = static_cast<float>(
        std::clamp<uint64_t>(uint64_t{n.duration_ms} * kSynthRate / 2000, 1, 110));
    for (size_t j = 0; j < count; ++j) {
      const float phase = frequency * static_cast<float>(j) / static_cast<float>(kSynthRate);
      const float square = phase - std::trunc(phase) < 0.5f ? 0.6f : -0.6f;
      // Distance to the nearer end, so the first and last samples are zero and notes join without
      // a click.
      const float edge = static_cast<float>(std::min(j, count - 1 - j));
      const float envelope = std::min(1.0f, edge / fade);
      const float x = (0.4f * std::sin(6.2831855f * phase) + square) * amplitude * envelope;
      out.push_back(to_sample(x));
    }
  }
  return out;
}

}  // namespace kv::audio
