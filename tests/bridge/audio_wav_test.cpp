// The WAV writer and reader: header layout, PCM mixing to mono, IMA ADPCM, damaged files.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "audio_render.h"
#include "audio_test_support.h"

namespace kv::test {
namespace {

using audio::decode_wav;

// Builds RIFF files in memory and checks what the WAV writer and reader make of them. The helpers
// nest: put16 and put32 append little-endian numbers, fmt and le16s turn numbers into chunk
// bodies, chunk adds the id and size, and riff joins the chunks behind the file header. The reader
// tests hand the result to decode_wav and compare rate and mono samples, or expect an empty result
// for bad input. The writer test reads its output back with read_wav from the test support header,
// so decode_wav plays no part in it.
void put16(Bytes& b, uint16_t v) { b.insert(b.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
// Low half first, so 0x00010002 is stored as 02 00 01 00.
void put32(Bytes& b, uint32_t v) {
  put16(b, static_cast<uint16_t>(v));
  put16(b, static_cast<uint16_t>(v >> 16));
}

// One chunk; `declared` overrides the size field (to run past the end of the file).
Bytes chunk(const char* id, const Bytes& body, std::optional<uint32_t> declared = std::nullopt) {
  // Copies four characters and no terminator, so the id needs its full four: "fmt " keeps its
  // trailing space.
  Bytes b(id, id + 4);
  // An override changes the size field alone; the body is written as it is, for example 6 bytes
  // declared as 1000.
  put32(b, declared.value_or(static_cast<uint32_t>(body.size())));
  b.insert(b.end(), body.begin(), body.end());
  // The padding byte is not counted in the size field: a LIST body of 3 bytes declares 3 and takes
  // 12 bytes in the file.
  if (!declared && body.size() % 2) b.push_back(0);  // padding to even length
  return b;
}
// The 16-byte body of a fmt chunk. Values go in unchecked, so a case can ask for zero channels or
// an unsupported format.
Bytes fmt(uint16_t format, uint16_t channels, uint32_t rate, uint16_t block_align, uint16_t bits) {
  Bytes b;
  put16(b, format);
  put16(b, channels);
  put32(b, rate);
  put32(b, rate * block_align);
  put16(b, block_align);
  put16(b, bits);
  return b;
}
Bytes riff(std::initializer_list<Bytes> chunks) {
  Bytes body;
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b = {'R', 'I', 'F', 'F'};
  // The RIFF size also covers the word WAVE, hence the 4. A 24-byte fmt chunk and a 12-byte data
  // chunk give 40, in a file of 48 bytes.
  put32(b, static_cast<uint32_t>(body.size() + 4));
  b.insert(b.end(), {'W', 'A', 'V', 'E'});
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
Bytes le16s(std::initializer_list<int16_t> values) {
  Bytes b;
  // The cast keeps the bit pattern, so -7 becomes 0xFFF9 and is stored as F9 FF.
  for (int16_t v : values) put16(b, static_cast<uint16_t>(v));
  return b;
}

TEST(WavWriter, HeaderIsPcmMonoSixteenBitAtTheGivenRate) {
  const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768};
  Bytes wav = audio::write_wav(samples, 8000);
  // Stops here on a wrong length, because le32 below reads at offset 40 without a bounds check.
  ASSERT_EQ(wav.size(), 44u + 10);
  // The size field counts bytes, not samples: five samples take 10.
  EXPECT_EQ(le32(wav, 40), 10u);
  Wav back = read_wav(wav);
  EXPECT_EQ(back.rate, 8000u);
  EXPECT_EQ(back.samples, samples);
  // An empty file is still a whole header.
  EXPECT_EQ(read_wav(audio::write_wav({}, 22050)).samples.size(), 0u);
}

// One file with the rate and the mono samples expected from it, after channels are mixed.
struct WavCase {
  const char* name;
  Bytes file;
  uint32_t rate;
  std::vector<int16_t> samples;
};

TEST(WavReader, PcmIsMixedToMonoAtItsOwnRate) {
  // Eight-bit values are widened to 16 bits before the mean is taken: 127 and 128 become -256 and
  // 0, whose mean is -128. Averaging first would truncate -1 and 0 to 0. Two samples of 32767 add
  // up to 65534, so the sum needs more than 16 bits.
  const WavCase cases[] = {
      {"16-bit stereo: truncated mean of left and right",
       riff({chunk("fmt ", fmt(1, 2, 44100, 4, 16)), chunk("data", le16s({100, 201, -100, -201, 32767, 32767, 5, 6, 7}))}),
       44100, {150, -150, 32767, 5}},  // the odd trailing value is not a whole frame
      {"8-bit mono: unsigned bytes around 128",
       riff({chunk("fmt ", fmt(1, 1, 8000, 1, 8)), chunk("data", Bytes{0, 128, 255, 129})}), 8000,
       {-32768, 0, 32512, 256}},
      {"8-bit stereo: mean truncated towards zero",
       riff({chunk("fmt ", fmt(1, 2, 11025, 2, 8)), chunk("data", Bytes{127, 128, 128, 129, 0, 1})}), 11025,
       {-128, 128, -32640}},
      {"zero channels count as one",
       riff({chunk("fmt ", fmt(1, 0, 8000, 2, 16)), chunk("data", le16s({-7, 9}))}), 8000, {-7, 9}},
      {"rate below 1000 is written as 1000, not resampled",
       riff({chunk("fmt ", fmt(1, 1, 500, 2, 16)), chunk("data", le16s({1, 2}))}), 1000, {1, 2}},
      {"rate above 96000 is written as 96000",
       riff({chunk("fmt ", fmt(1, 1, 192000, 2, 16)), chunk("data", le16s({3}))}), 96000, {3}},
      {"data chunk running past the end uses the bytes there",
       riff({chunk("fmt ", fmt(1, 1, 8000, 2, 16)), chunk("data", le16s({4, 5, 6}), 1000)}), 8000, {4, 5, 6}},
      {"odd-sized chunks are padded; the last fmt and data chunks count",
       riff({chunk("fmt ", fmt(1, 1, 8000, 2, 16)), chunk("LIST", Bytes{1, 2, 3}), chunk("data", le16s({1})),
             chunk("fmt ", fmt(1, 1, 16000, 2, 16)), chunk("data", le16s({8, 9}))}),
       16000, {8, 9}},
  };
  for (const WavCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto pcm = decode_wav(c.file);
    // Ends the whole test on an empty result, since the next lines dereference it.
    ASSERT_TRUE(pcm.has_value());
    EXPECT_EQ(pcm->rate, c.rate);
    EXPECT_EQ(pcm->samples, c.samples);
  }
}

// IMA ADPCM, worked by hand from the step and index tables:
//   start 100, index 0 (step 7):  code 7 -> +11 = 111, index 8 (step 16)
//   code 7: +2+16+8+4 = +30 -> 141, index 16 (step 34)
//   code F: -(4+34+17+8) = -63 -> 78, index 24 (step 73)
//   code 0: +9 -> 87, index 23 (step 66)
//   code 3: +8+33+16 = +57 -> 144, index 22 (step 60)
//   code 8: -7 -> 137, index 21 (step 55)
//   code C: -(6+55) = -61 -> 76, index 23 (step 66)
//   code 1: +8+16 = +24 -> 100, index 22
const Bytes kMonoBlock = {
    0x64, 0x00,              // predictor 100
    0x00, 0x00,              // step index 0, reserved
    0x77, 0x0F, 0x83, 0x1C,  // codes 7 7 | F 0 | 3 8 | C 1, low nibble first
};
// Nine samples from eight bytes: the predictor in the header is the first, then each of the four
// data bytes gives two.
const std::vector<int16_t> kMonoSamples = {100, 111, 141, 78, 87, 144, 137, 76, 100};

TEST(WavReader, ImaAdpcmDecodesBlockByBlock) {
  const Bytes partial_block = {0x10, 0x27, 0x00, 0x00, 0x77, 0x77};  // predictor 10000, half a group
  Bytes two_blocks = kMonoBlock;
  // With a block align of 8 these 14 bytes split into one whole block and a last one of 6.
  two_blocks.insert(two_blocks.end(), partial_block.begin(), partial_block.end());
  std::vector<int16_t> two_samples = kMonoSamples;
  two_samples.push_back(10000);  // a block without a whole group gives its predictor only

  // Both channels stay at their predictors, since index 0 cannot go lower and each code 0 adds 0.
  // The mean of -101 and 0 is -50 when truncated; rounding down would give -51.
  const Bytes stereo_block = {
      0x9B, 0xFF, 0x00, 0x00,  // left: predictor -101, index 0
      0x00, 0x00, 0x00, 0x00,  // right: predictor 0, index 0
      0x00, 0x00, 0x00, 0x00,  // left codes 0 (step 7 adds 7 >> 3 = 0)
      0x00, 0x00, 0x00, 0x00,  // right codes 0
  };
  // The zero codes after the two sevens still add an eighth of a large step, so they too push
  // against the limit and all nine samples stay at 32767.
  const Bytes clamp_block = {
      0xFF, 0x7F, 0x58, 0x00,  // predictor 32767, step index 88 (step 32767)
      0x77, 0x00, 0x00, 0x00,  // code 7 twice: stays at the top
  };
  const WavCase cases[] = {
      {"mono block", riff({chunk("fmt ", fmt(17, 1, 8000, 8, 4)), chunk("data", kMonoBlock)}), 8000, kMonoSamples},
      {"a short last block", riff({chunk("fmt ", fmt(17, 1, 8000, 8, 4)), chunk("data", two_blocks)}), 8000,
       two_samples},
      {"stereo mixes with truncation towards zero",
       riff({chunk("fmt ", fmt(17, 2, 22050, 16, 4)), chunk("data", stereo_block)}), 22050,
       std::vector<int16_t>(9, -50)},
      {"the predictor clamps at 32767", riff({chunk("fmt ", fmt(17, 1, 8000, 8, 4)), chunk("data", clamp_block)}),
       8000, {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767}},
  };
  for (const WavCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto pcm = decode_wav(c.file);
    ASSERT_TRUE(pcm.has_value());
    EXPECT_EQ(pcm->rate, c.rate);
    EXPECT_EQ(pcm->samples, c.samples);
  }
}

TEST(WavReader, DamagedOrUnsupportedFilesAreFailures) {
  const Bytes pcm16 = fmt(1, 1, 8000, 2, 16);
  Bytes short_fmt = pcm16;
  // Cuts off the bits-per-sample field. chunk() then declares 14 bytes, so the file is consistent
  // apart from the short fmt body.
  short_fmt.resize(14);
  // Each case spoils one thing. A stereo ADPCM header takes 8 bytes, so a block align of 8 leaves
  // no room for codes, and the single data byte of the last case is half a 16-bit frame, its
  // padding not counting as data.
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"fewer than 20 bytes", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}},
      {"truncated before its data chunk", riff({chunk("fmt ", pcm16)})},
      {"no fmt chunk", riff({chunk("data", le16s({1, 2}))})},
      {"fmt shorter than 16 bytes", riff({chunk("fmt ", short_fmt), chunk("data", le16s({1}))})},
      {"24-bit PCM", riff({chunk("fmt ", fmt(1, 1, 8000, 3, 24)), chunk("data", Bytes{1, 2, 3})})},
      {"floating point", riff({chunk("fmt ", fmt(3, 1, 8000, 4, 32)), chunk("data", Bytes{0, 0, 0, 0})})},
      {"ADPCM of 8 bits", riff({chunk("fmt ", fmt(17, 1, 8000, 8, 8)), chunk("data", kMonoBlock)})},
      {"ADPCM block align not above the header", riff({chunk("fmt ", fmt(17, 2, 8000, 8, 4)), chunk("data", kMonoBlock)})},
      {"ADPCM data shorter than a header", riff({chunk("fmt ", fmt(17, 1, 8000, 8, 4)), chunk("data", Bytes{1, 2, 3})})},
      {"no whole frame", riff({chunk("fmt ", pcm16), chunk("data", Bytes{1})})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decode_wav(c.file).has_value());
  }
}

}  // namespace
}  // namespace kv::test
