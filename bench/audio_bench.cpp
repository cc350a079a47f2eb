// MIDI rendering speed: a 60 s four-track piece (melody, bass, string chords, drums) through
// FluidSynth over the system's TimGM6mb SoundFont, reported as a real-time factor (render
// time divided by the piece's length; below 1 is faster than real time). Loading the
// SoundFont into the synthesiser is part of every render, as it is for a game's sound.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "audio_render.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kTicksPerBeat = 480;
constexpr uint32_t kBeats = 120;  // at the default 120 bpm: 60 s

// Events in any order; serialised sorted by tick with delta times.
struct Track {
  std::vector<std::pair<uint32_t, Bytes>> events;
  void at(uint32_t tick, std::initializer_list<uint8_t> body) { events.emplace_back(tick, Bytes(body)); }
  void note(uint32_t tick, uint32_t length, uint8_t channel, uint8_t key, uint8_t velocity) {
    at(tick, {static_cast<uint8_t>(0x90 | channel), key, velocity});
    at(tick + length, {static_cast<uint8_t>(0x80 | channel), key, 0});
  }
  Bytes bytes() {
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Bytes out;
    uint32_t last = 0;
    for (const auto& [tick, body] : events) {
      uint32_t delta = tick - last;
      last = tick;
      Bytes v = {static_cast<uint8_t>(delta & 0x7F)};
      while (delta >>= 7) v.insert(v.begin(), static_cast<uint8_t>(0x80 | (delta & 0x7F)));
      out.insert(out.end(), v.begin(), v.end());
      out.insert(out.end(), body.begin(), body.end());
    }
    return out;
  }
};

Bytes sixty_second_piece() {
  const uint8_t scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
  const uint8_t roots[] = {48, 53, 55, 48};
  Track melody, bass, chords, drums;
  melody.at(0, {0xC0, 0});
  bass.at(0, {0xC1, 33});
  chords.at(0, {0xC2, 48});
  const uint32_t eighth = kTicksPerBeat / 2;
  for (uint32_t i = 0; i < kBeats * 2; ++i) melody.note(i * eighth, eighth - 20, 0, scale[(i * 3) % 8], 90);
  for (uint32_t beat = 0; beat < kBeats; ++beat) {
    bass.note(beat * kTicksPerBeat, kTicksPerBeat - 40, 1, static_cast<uint8_t>(roots[(beat / 4) % 4] - 12), 100);
  }
  for (uint32_t bar = 0; bar < kBeats / 4; ++bar) {
    const uint32_t t = bar * 4 * kTicksPerBeat;
    const uint8_t root = roots[bar % 4];
    for (uint8_t k : {root, static_cast<uint8_t>(root + 4), static_cast<uint8_t>(root + 7)}) {
      chords.at(t, {0x92, k, 70});
    }
    for (uint8_t k : {root, static_cast<uint8_t>(root + 4), static_cast<uint8_t>(root + 7)}) {
      chords.at(t + 4 * kTicksPerBeat - 10, {0x82, k, 0});
    }
  }
  for (uint32_t i = 0; i < kBeats * 2; ++i) {
    drums.note(i * eighth, 60, 9, 42, 70);                       // closed hi-hat
    if (i % 4 == 0) drums.note(i * eighth, 60, 9, 36, 110);      // kick
    if (i % 4 == 2) drums.note(i * eighth, 60, 9, 38, 100);      // snare
  }
  Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 4, kTicksPerBeat >> 8, kTicksPerBeat & 0xFF};
  for (Track* t : {&melody, &bass, &chords, &drums}) {
    t->at(kBeats * kTicksPerBeat, {0xFF, 0x2F, 0});
    const Bytes body = t->bytes();
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    for (int shift : {24, 16, 8, 0}) file.push_back(static_cast<uint8_t>(body.size() >> shift));
    file.insert(file.end(), body.begin(), body.end());
  }
  return file;
}

void BM_RenderSixtySecondMidi(benchmark::State& state) {
  std::ifstream in("/usr/share/sounds/sf2/TimGM6mb.sf2", std::ios::binary);
  auto font = kv::audio::load_soundfont(Bytes(std::istreambuf_iterator<char>(in), {}));
  if (!font) {
    state.SkipWithError("TimGM6mb.sf2 is not installed");
    return;
  }
  const Bytes piece = sixty_second_piece();
  const double seconds = kv::audio::midi_length_seconds(piece).value_or(0);
  for (auto _ : state) {
    auto pcm = kv::audio::render_midi(piece, font);
    benchmark::DoNotOptimize(pcm);
  }
  state.counters["real_time_factor"] = benchmark::Counter(
      seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RenderSixtySecondMidi)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
