// The WAV writer and the WAV reader (PCM and IMA ADPCM, mixed to one channel).
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "audio_render.h"

namespace kv::audio {
namespace {

// Turns mono 16-bit samples into a PCM WAV, and WAV bytes back into mono 16-bit samples. Reading
// walks the chunks for the format and data bodies, then format and bit depth choose one of three
// decoders, each averaging the channels. The put and get helpers work byte by byte, low byte
// first, whatever the host's byte order. They check no bounds, so a caller must know that the
// bytes exist before reading them.
void put_tag(std::vector<uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }
void put_u16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  put_u16(out, static_cast<uint16_t>(v));
  put_u16(out, static_cast<uint16_t>(v >> 16));
}

uint16_t get_u16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
// The high half is widened to unsigned before the shift; as a plain int, a value of 0x8000 or more
// would reach the sign bit.
uint32_t get_u32(std::span<const uint8_t> b, size_t at) {
  return get_u16(b, at) | (static_cast<uint32_t>(get_u16(b, at + 2)) << 16);
}
bool is_tag(std::span<const uint8_t> b, size_t at, std::string_view tag) {
  return std::memcmp(b.data() + at, tag.data(), 4) == 0;
}

// Indexes run from 0 to 88, which is why every index is clamped to 88 before a lookup.
constexpr std::array<int32_t, 89> kImaSteps = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the whole 4-bit code. Both halves are equal because bit 8 only gives the sign; small
// magnitudes lower the step index by one, larger ones raise it by 2 to 8.
constexpr std::array<int32_t, 16> kImaIndexMoves = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
  int32_t predictor = 0;
  int32_t index = 0;
  // Takes a code of 0 to 15 and carries its state to the next call. From predictor 0 and index 0,
  // code 7 gives step 7 and diff 0 + 7 + 3 + 1 = 11, so the sample is 11 and the index 8, making
  // the next step 16.
  int16_t decode(uint8_t code) {
    int32_t step = kImaSteps[static_cast<size_t>(index)];
    int32_t diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    predictor = std::clamp(code & 8 ? predictor - diff : predictor + diff, -32768, 32767);
    index = std::clamp(index + kImaIndexMoves[code], 0, 88);
    return static_cast<int16_t>(predictor);
  }
};

// PCM frames mix to the mean over their channels, truncated towards zero; a partial frame at
// the end is dropped.
std::vector<int16_t> mix_pcm8(std::span<const uint8_t> data, size_t channels) {
  std::vector<int16_t> out;
  size_t frames = data.size() / channels;
  out.reserve(frames);
  for (size_t f = 0; f < frames; ++f) {
    int64_t sum = 0;
    // Eight-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
    // 32512.
    for (size_t c = 0; c < channels; ++c) sum += int64_t{data[f * channels + c]} * 256 - 32768;
    // The divisor is made signed because an unsigned 64-bit one would turn a negative sum into a
    // huge positive number.
    out.push_back(static_cast<int16_t>(sum / static_cast<int64_t>(channels)));
  }
  return out;
}

std::vector<int16_t> mix_pcm16(std::span<const uint8_t> data, size_t channels) {
  std::vector<int16_t> out;
  size_t frame_bytes = 2 * channels;
  size_t frames = data.size() / frame_bytes;
  out.reserve(frames);
  for (size_t f = 0; f < frames; ++f) {
    int64_t sum = 0;
    // The cast restores the sign: bytes FF FF add -1, not 65535.
    for (size_t c = 0; c < channels; ++c) sum += static_cast<int16_t>(get_u16(data, f * frame_bytes + 2 * c));
    out.push_back(static_cast<int16_t>(sum / static_cast<int64_t>(channels)));
  }
  return out;
}

// Each block stands alone: a 4-byte header per channel, then groups of 4 code bytes per channel. A
// mono block of 256 bytes yields 1 + 252 * 2 = 505 samples.
std::optional<std::vector<int16_t>> decode_ima(std::span<const uint8_t> data, size_t channels, size_t block_align) {
  const size_t header = 4 * channels;
  // Such a block has no room for codes, and a block_align of 0 would keep the loop below from
  // advancing.
  if (block_align <= header) return std::nullopt;
  std::vector<int16_t> out;
  std::vector<ImaChannel> state(channels);
  std::vector<std::vector<int16_t>> decoded(channels);
  for (size_t at = 0; at < data.size();) {
    std::span<const uint8_t> block = data.subspan(at, std::min(block_align, data.size() - at));
    at += block.size();
    if (block.size() < header) break;
    for (size_t c = 0; c < channels; ++c) {
      state[c].predictor = static_cast<int16_t>(get_u16(block, 4 * c));
      // The index byte comes from the file and may exceed the step table, so it is capped.
      state[c].index = std::min<int32_t>(block[4 * c + 2], 88);
      // The header's predictor is itself the first sample; assign also discards the previous
      // block's samples.
      decoded[c].assign(1, static_cast<int16_t>(state[c].predictor));
    }
    // A group is as long as the header, so header serves as the stride too. An incomplete last
    // group is dropped.
    for (size_t group = header; group + header <= block.size(); group += header) {
      for (size_t c = 0; c < channels; ++c) {
        for (size_t i = 0; i < 4; ++i) {
          uint8_t b = block[group + 4 * c + i];
          // The low four bits hold the earlier sample; swapping these two calls would garble the
          // sound.
          decoded[c].push_back(state[c].decode(b & 0x0F));
          decoded[c].push_back(state[c].decode(b >> 4));
        }
      }
    }
    size_t length = decoded[0].size();
    for (const auto& d : decoded) length = std::min(length, d.size());
    for (size_t i = 0; i < length; ++i) {
      int64_t sum = 0;
      for (const auto& d : decoded) sum += d[i];
      out.push_back(static_cast<int16_t>(sum / static_cast<int64_t>(channels)));
    }
  }
  return out;
}

}  // namespace

std::vector<uint8_t> write_wav(std::span<const int16_t> samples, uint32_t sample_rate) {
  const auto data_bytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + size_t{data_bytes});
  put_tag(out, "RIFF");
  // Counts everything after this field: the other 36 header bytes plus the samples. Three samples
  // give 6 data bytes, 42 here and a 50-byte file.
  put_u32(out, 36 + data_bytes);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put_u32(out, 16);
  put_u16(out, 1);  // PCM
  put_u16(out, 1);  // one channel
  put_u32(out, sample_rate);
  put_u32(out, sample_rate * 2);  // bytes per second
  put_u16(out, 2);                // block align
  put_u16(out, 16);               // bits per sample
  put_tag(out, "data");
  put_u32(out, data_bytes);
  for (int16_t s : samples) put_u16(out, static_cast<uint16_t>(s));
  return out;
}

std::optional<Pcm> decode_wav(std::span<const uint8_t> bytes) {
  // The caller chose WAV because of "RIFF" ... "WAVE"; the header is not checked again.
  if (bytes.size() < 20) return std::nullopt;
  std::optional<std::span<const uint8_t>> fmt, data;
  // Starts after the 12-byte RIFF header. The 64-bit position keeps a chunk size near 4 GiB from
  // wrapping, and the condition guarantees a readable tag and size.
  for (uint64_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = get_u32(bytes, static_cast<size_t>(at) + 4);
    size_t start = static_cast<size_t>(at) + 8;
    // A chunk that claims more than the file holds is cut to what is there, so a truncated file
    // can still decode. If a tag repeats, its last chunk wins.
    std::span<const uint8_t> body = bytes.subspan(start, std::min<size_t>(size, bytes.size() - start));
    if (is_tag(bytes, static_cast<size_t>(at), "fmt ")) fmt = body;
    if (is_tag(bytes, static_cast<size_t>(at), "data")) data = body;
    // Advances by the declared size, not the cut one, so an overlong chunk ends the walk. A chunk
    // at 12 of size 5 starts its body at 20 and is followed by one at 26.
    at = start + uint64_t{size} + (size & 1);  // chunks are padded to even length
  }
  if (!fmt || !data || fmt->size() < 16) return std::nullopt;

  const uint16_t format = get_u16(*fmt, 0);
  // A channel count of 0 is read as 1, since the decoders divide by it.
  const size_t channels = std::max<uint16_t>(get_u16(*fmt, 2), 1);
  const uint32_t rate = std::clamp<uint32_t>(get_u32(*fmt, 4), 1000, 96000);
  const uint16_t block_align = get_u16(*fmt, 12);
  const uint16_t bits = get_u16(*fmt, 14);

  std::vector<int16_t> samples;
  if (format == 1 && bits == 8) {
    samples = mix_pcm8(*data, channels);
  } else if (format == 1 && bits == 16) {
    samples = mix_pcm16(*data, channels);
  } else if (format == 17 && bits == 4) {
    auto ima = decode_ima(*data, channels, block_align);
    if (!ima) return std::nullopt;
    samples = std::move(*ima);
  } else {
    return std::nullopt;
  }
  // A returned Pcm therefore holds at least one sample.
  if (samples.empty()) return std::nullopt;
  return Pcm{std::move(samples), rate};
}

}  // namespace kv::audio
