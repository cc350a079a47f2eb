// Helpers of the sound tests: reading back the WAV files the renderers write, measuring
// their level, and building MIDI files byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace kv::test {

using Bytes = std::vector<uint8_t>;

inline constexpr char kTimGm6mb[] = "/usr/share/sounds/sf2/TimGM6mb.sf2";

inline Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline uint32_t le32(std::span<const uint8_t> b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

// The samples of a WAV file as write_wav lays it out; fails the test on any other header.
struct Wav {
  uint32_t rate = 0;
  std::vector<int16_t> samples;
};
inline Wav read_wav(std::span<const uint8_t> b) {
  Wav w;
  EXPECT_GE(b.size(), 44u);
  if (b.size() < 44) return w;
  const uint32_t data = le32(b, 40);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(le32(b, 4), 36 + data);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(b, 16), 16u);
  EXPECT_EQ(le32(b, 20), 0x00010001u);  // PCM, one channel
  w.rate = le32(b, 24);
  EXPECT_EQ(le32(b, 28), 2 * w.rate);
  EXPECT_EQ(le32(b, 32), 0x00100002u);  // block align 2, 16 bits
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(b.size(), 44u + data);
  for (size_t at = 44; at + 1 < b.size(); at += 2) w.samples.push_back(static_cast<int16_t>(b[at] | (b[at + 1] << 8)));
  return w;
}

// Root mean square of samples [from, to), as a fraction of full scale.
inline double rms(std::span<const int16_t> s, size_t from, size_t to) {
  to = std::min(to, s.size());
  if (from >= to) return 0;
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(to - from)) / 32768.0;
}

// A Standard MIDI File: header chunk plus one MTrk chunk per track (event bytes as given).
struct MidiFile {
  uint16_t format = 1;
  uint16_t division = 480;
  std::vector<Bytes> tracks;

  Bytes bytes() const {
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    for (uint16_t v : {format, static_cast<uint16_t>(tracks.size()), division}) {
      out.push_back(static_cast<uint8_t>(v >> 8));
      out.push_back(static_cast<uint8_t>(v));
    }
    for (const Bytes& t : tracks) {
      out.insert(out.end(), {'M', 'T', 'r', 'k'});
      for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<uint8_t>(t.size() >> shift));
      out.insert(out.end(), t.begin(), t.end());
    }
    return out;
  }
};

// Track events: a delta time as a variable-length quantity, then the event's bytes.
inline Bytes vlq(uint32_t v) {
  Bytes out = {static_cast<uint8_t>(v & 0x7F)};
  while (v >>= 7) out.insert(out.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
  return out;
}
inline Bytes event(uint32_t delta, Bytes body) {
  Bytes out = vlq(delta);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
inline Bytes track(std::initializer_list<Bytes> events) {
  Bytes out;
  for (const Bytes& e : events) out.insert(out.end(), e.begin(), e.end());
  return out;
}
inline Bytes note_on(uint32_t delta, uint8_t key) { return event(delta, {0x90, key, 100}); }
inline Bytes note_off(uint32_t delta, uint8_t key) { return event(delta, {0x80, key, 0}); }
inline Bytes tempo(uint32_t delta, uint32_t us_per_quarter) {
  return event(delta, {0xFF, 0x51, 3, static_cast<uint8_t>(us_per_quarter >> 16),
                       static_cast<uint8_t>(us_per_quarter >> 8), static_cast<uint8_t>(us_per_quarter)});
}
inline Bytes end_of_track(uint32_t delta) { return event(delta, {0xFF, 0x2F, 0}); }

}  // namespace kv::test
