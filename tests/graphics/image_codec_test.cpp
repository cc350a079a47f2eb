// decode_image and encode_png over files built in the test: every PNG colour type, GIF frames
// and transparency, JPEG colour spaces, and damaged or oversized files of each format.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "image_support.h"
#include "vm/midp/image_codec.h"

namespace kv {
namespace {

using test::Bytes;
using test::cat;
using test::png_chunk;
using test::png_signature;
using ::testing::ElementsAreArray;

// A picture described in the file's own sample layout, and the ARGB values expected from it, row
// by row from the top.
struct PngCase {
  const char* name;
  test::PngSpec spec;
  std::vector<uint32_t> want;
};

png_color rgb(uint8_t r, uint8_t g, uint8_t b) { return png_color{r, g, b}; }

// The fields of each spec are width, height, bit depth, colour type, interlacing, packed rows
// without filter bytes, palette, palette alphas and colour key.
std::vector<PngCase> png_cases() {
  std::vector<PngCase> cases;
  // Alpha moves from last in the file to the top byte: 10, 20, 30, 40 becomes 0x280A141E. The
  // colour is not multiplied by it.
  cases.push_back({"rgba 8-bit", {2, 1, 8, PNG_COLOR_TYPE_RGBA, false, {10, 20, 30, 40, 50, 60, 70, 255}, {}, {}, {}},
                   {0x280A141E, 0xFF323C46}});
  cases.push_back({"rgb 8-bit", {2, 1, 8, PNG_COLOR_TYPE_RGB, false, {1, 2, 3, 4, 5, 6}, {}, {}, {}},
                   {0xFF010203, 0xFF040506}});
  // The pixel equal to the key gets alpha 0 but keeps its colour bits, so the result is 0x00010203
  // and not 0.
  cases.push_back({"rgb with a colour key",
                   {2, 1, 8, PNG_COLOR_TYPE_RGB, false, {1, 2, 3, 4, 5, 6}, {}, {}, png_color_16{0, 1, 2, 3, 0}},
                   {0x00010203, 0xFF040506}});
  cases.push_back({"grey 8-bit", {2, 1, 8, PNG_COLOR_TYPE_GRAY, false, {0x00, 0x80}, {}, {}, {}},
                   {0xFF000000, 0xFF808080}});
  // Samples are packed from the highest bit down, and the low four bits are padding. A 1 widens to
  // 255.
  cases.push_back({"grey 1-bit", {4, 1, 1, PNG_COLOR_TYPE_GRAY, false, {0b1010'0000}, {}, {}, {}},
                   {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000}});
  // The key is compared with the raw sample 5, not with the widened value. Widening multiplies by
  // 17, so 5 becomes 0x55 and 15 becomes 0xFF.
  cases.push_back({"grey 4-bit with a key",
                   {2, 1, 4, PNG_COLOR_TYPE_GRAY, false, {0x5F}, {}, {}, png_color_16{0, 0, 0, 0, 5}},
                   {0x00555555, 0xFFFFFFFF}});
  cases.push_back({"grey with alpha", {1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, {0x40, 0x80}, {}, {}, {}},
                   {0x80404040}});
  // 0x12FF scaled with rounding would be 0x13; simply dropping the low byte gives 0x12, and that
  // is what is expected.
  cases.push_back({"grey 16-bit keeps the high byte", {1, 1, 16, PNG_COLOR_TYPE_GRAY, false, {0x12, 0xFF}, {}, {}, {}},
                   {0xFF121212}});
  cases.push_back({"rgb 16-bit", {1, 1, 16, PNG_COLOR_TYPE_RGB, false, {0xAB, 1, 0xCD, 2, 0xEF, 3}, {}, {}, {}},
                   {0xFFABCDEF}});
  cases.push_back({"rgba 16-bit",
                   {1, 1, 16, PNG_COLOR_TYPE_RGBA, false, {0x11, 0xFF, 0x22, 0xFF, 0x33, 0xFF, 0x7F, 0x99}, {}, {}, {}},
                   {0x7F112233}});
  // The byte holds the indices 0, 1 and 2 and two bits of padding. The alpha table has only two
  // entries for three colours, and a colour without an entry is opaque.
  cases.push_back({"palette 2-bit with alpha per entry",
                   {3, 1, 2, PNG_COLOR_TYPE_PALETTE, false, {0b0001'1000},
                    {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)}, {0x00, 0x80}, {}},
                   {0x00FF0000, 0x8000FF00, 0xFF0000FF}});
  // The indices run 1, 0, so the output order differs from the palette order.
  cases.push_back({"palette 8-bit opaque",
                   {2, 1, 8, PNG_COLOR_TYPE_PALETTE, false, {1, 0}, {rgb(9, 8, 7), rgb(1, 2, 3)}, {}, {}},
                   {0xFF010203, 0xFF090807}});
  // Adam7 spreads a 5 × 3 picture over six passes; every pixel is distinct.
  test::PngSpec interlaced{5, 3, 8, PNG_COLOR_TYPE_RGBA, true, {}, {}, {}, {}};
  std::vector<uint32_t> want;
  // Each channel is computed from i, so a pixel put in the wrong place by the interlacing shows
  // up. The values stay in a byte: i * 16 ends at 224 and 200 + i at 214.
  for (uint8_t i = 0; i < 15; ++i) {
    interlaced.rows.insert(interlaced.rows.end(), {uint8_t(i * 16), uint8_t(255 - i), uint8_t(i), uint8_t(200 + i)});
    want.push_back(uint32_t(200 + i) << 24 | uint32_t(i * 16) << 16 | uint32_t(255 - i) << 8 | i);
  }
  cases.push_back({"interlaced rgba", interlaced, want});
  return cases;
}

TEST(ImageCodec, PngOfEveryColourTypeDecodesToExactArgb) {
  for (const PngCase& c : png_cases()) {
    SCOPED_TRACE(c.name);
    auto image = decode_image(test::png_file(c.spec));
    ASSERT_TRUE(image);
    // The size is checked as well as the pixels, since a flat pixel list alone would not tell 5 x
    // 3 from 3 x 5.
    EXPECT_EQ(image->width, c.spec.width);
    EXPECT_EQ(image->height, c.spec.height);
    EXPECT_THAT(image->pixels, ElementsAreArray(c.want));
  }
}

// Three by two RGBA pixels of four bytes each need 24 bytes of rows.
Bytes tiny_rgba_png() {
  return test::png_file({3, 2, 8, PNG_COLOR_TYPE_RGBA, false, Bytes(24, 0x7F), {}, {}, {}});
}

TEST(ImageCodec, DamagedPngIsRefused) {
  const Bytes good = tiny_rgba_png();
  // The undamaged file must decode first, otherwise the refusals below would prove nothing about
  // the damage.
  ASSERT_TRUE(decode_image(good));
  // Raw PNG data has one filter byte before each row: two rows of 1 + 3 * 4 bytes are 26. The zero
  // filter byte means no filtering.
  const Bytes idat = png_chunk("IDAT", test::zlib_bytes(Bytes(2 * (1 + 12), 0)));
  Bytes bad_zlib = test::zlib_bytes(Bytes(2 * (1 + 12), 0));
  bad_zlib[0] = 0x79;  // not a deflate stream header
  // The hand-made chunks below decode when nothing is spoilt.
  const Bytes header = cat({png_signature(), png_chunk("IHDR", test::ihdr_data(3, 2, 8, 6))});
  ASSERT_TRUE(decode_image(cat({header, idat, png_chunk("IEND", {})})));
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Most cases take the good file or its chunks and spoil one thing. Cutting 20 bytes removes the
  // 12-byte IEND chunk, the IDAT checksum and the last four data bytes. A raw length of 13 is one
  // row where the header asks for two. The last chunk claims 0x7FFFFFF0 bytes with none behind it.
  const Case cases[] = {
      {"empty", {}},
      {"one byte", {0x89}},
      {"not a PNG", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}},
      {"signature only", png_signature()},
      {"cut inside IDAT", Bytes(good.begin(), good.end() - 20)},
      {"IHDR with a wrong CRC",
       cat({png_signature(), png_chunk("IHDR", test::ihdr_data(3, 2, 8, 6), false), idat, png_chunk("IEND", {})})},
      {"IDAT with a wrong CRC",
       cat({png_signature(), png_chunk("IHDR", test::ihdr_data(3, 2, 8, 6)),
            png_chunk("IDAT", test::zlib_bytes(Bytes(26, 0)), false), png_chunk("IEND", {})})},
      {"IDAT that is no zlib stream",
       cat({png_signature(), png_chunk("IHDR", test::ihdr_data(3, 2, 8, 6)), png_chunk("IDAT", bad_zlib),
            png_chunk("IEND", {})})},
      {"IDAT one row short",
       cat({png_signature(), png_chunk("IHDR", test::ihdr_data(3, 2, 8, 6)),
            png_chunk("IDAT", test::zlib_bytes(Bytes(13, 0))), png_chunk("IEND", {})})},
      {"no IDAT", cat({png_signature(), png_chunk("IHDR", test::ihdr_data(3, 2, 8, 6)), png_chunk("IEND", {})})},
      {"width 0", cat({png_signature(), png_chunk("IHDR", test::ihdr_data(0, 2, 8, 6)), idat, png_chunk("IEND", {})})},
      {"bit depth 3",
       cat({png_signature(), png_chunk("IHDR", test::ihdr_data(3, 2, 3, 0)), idat, png_chunk("IEND", {})})},
      {"palette image without PLTE",
       cat({png_signature(), png_chunk("IHDR", test::ihdr_data(3, 2, 8, 3)), idat, png_chunk("IEND", {})})},
      {"chunk length beyond the file",
       cat({header, {0x7F, 0xFF, 0xFF, 0xF0, 't', 'E', 'X', 't'}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decode_image(c.bytes));
  }
}

TEST(ImageCodec, PngPixelLimitIsExactlySixteenMebipixels) {
  struct Case {
    uint32_t w, h;
    bool decodes;
  };
  // The limit is 16,777,216 pixels, which both 4096 x 4096 and 256 x 65,536 hit exactly. 256 x
  // 65,537 exceeds it by one row of 256 pixels, so the area counts and not the length of a side.
  constexpr Case cases[] = {{4096, 4096, true}, {4097, 4097, false}, {256, 65536, true}, {256, 65537, false},
                            {0x7FFFFFFF, 0x7FFFFFFF, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    // Sizes just over the limit come with all their rows; absurd ones only with a few bytes.
    const bool complete = uint64_t(c.w) * c.h <= 2 * kMaxImagePixels;
    // One-bit rows take (w + 7) / 8 bytes and a filter byte, 514 for width 4097. Supplying every
    // row for sizes just over the limit makes sure they are refused for their size and not for
    // missing data.
    const Bytes raw(complete ? c.h * (1 + (c.w + 7) / 8) : 64, 0);
    const Bytes file = cat({png_signature(), png_chunk("IHDR", test::ihdr_data(c.w, c.h, 1, 0)),
                            png_chunk("IDAT", test::zlib_bytes(raw)), png_chunk("IEND", {})});
    auto image = decode_image(file);
    ASSERT_EQ(image.has_value(), c.decodes);
    if (!image) continue;
    EXPECT_EQ(image->pixels.size(), uint64_t(c.w) * c.h);
    // Zero bits are black in a grey picture, and without a key the pixels are opaque. The first
    // and last pixel together show that the buffer was filled to its end.
    EXPECT_EQ(image->pixels.front(), 0xFF000000u);
    EXPECT_EQ(image->pixels.back(), 0xFF000000u);
  }
}

TEST(ImageCodec, PngDecoderWorkingMemoryStaysUnderSixtyFourMebibytes) {
  // A 16-bit RGBA row of 4 Mi pixels needs two 32 MiB row buffers inside the decoder: over the
  // limit. Half that width fits.
  for (uint32_t w : {1u << 22, 1u << 21}) {
    SCOPED_TRACE(w);
    const Bytes file = cat({png_signature(), png_chunk("IHDR", test::ihdr_data(w, 1, 16, 6)),
                            png_chunk("IDAT", test::zlib_bytes(Bytes(1 + size_t(w) * 8, 0))), png_chunk("IEND", {})});
    // Even the wider picture has only 4 Mi pixels, well under the pixel limit, so its refusal must
    // come from the memory limit. The raw data is complete in both cases: a filter byte and eight
    // bytes per pixel.
    EXPECT_EQ(decode_image(file).has_value(), w == (1u << 21));
  }
}

// ---- GIF

const std::vector<uint32_t> kGifPalette = {0x102030, 0x405060, 0x708090, 0xA0B0C0};

TEST(ImageCodec, GifFrameSmallerThanTheScreenLeavesTheRestTransparent) {
  // Screen 4 × 3; a 2 × 2 frame at (1, 1) whose index 3 is transparent.
  const Bytes file = cat({test::gif_header(4, 3, kGifPalette), test::gif_control(3),
                          test::gif_frame(1, 1, 2, 2, {0, 1, 2, 3}), test::gif_trailer()});
  auto image = decode_image(file);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 4u);
  EXPECT_EQ(image->height, 3u);
  // Two kinds of transparent pixel appear: screen the frame does not cover is plain 0, while the
  // transparent index keeps its palette colour under alpha 0, as in 0x00A0B0C0.
  EXPECT_THAT(image->pixels, ElementsAreArray<uint32_t>({
                                 0, 0, 0, 0,                               //
                                 0, 0xFF102030, 0xFF405060, 0,             //
                                 0, 0xFF708090, 0x00A0B0C0, 0,             //
                             }));
}

TEST(ImageCodec, GifFramesAndExtensionsFollowTheFirstFrameOnly) {
  struct Case {
    const char* name;
    Bytes file;
    uint32_t w, h;
    std::vector<uint32_t> want;
  };
  // In the first case the frame ends at column 1 + 3 = 4, so the canvas grows from 2 to 4 and
  // pixel 0 stays uncovered. In the interlaced case the stream 0, 2, 3, 1, 1 belongs to rows 0, 4,
  // 2, 1, 3, which read from the top give the indices 0, 1, 3, 1, 2.
  const Case cases[] = {
      {"frame beyond the screen widens the canvas",
       cat({test::gif_header(2, 1, kGifPalette), test::gif_frame(1, 0, 3, 1, {1, 2, 3}), test::gif_trailer()}), 4, 1,
       {0, 0xFF405060, 0xFF708090, 0xFFA0B0C0}},
      {"later frames are ignored",
       cat({test::gif_header(2, 1, kGifPalette), test::gif_frame(0, 0, 2, 1, {0, 1}), test::gif_control(0),
            test::gif_frame(0, 0, 2, 1, {2, 2}), test::gif_trailer()}),
       2, 1, {0xFF102030, 0xFF405060}},
      {"control block without the transparency flag",
       cat({test::gif_header(2, 1, kGifPalette), test::gif_control(std::nullopt), test::gif_frame(0, 0, 2, 1, {0, 3}),
            test::gif_trailer()}),
       2, 1, {0xFF102030, 0xFFA0B0C0}},
      {"interlaced rows come back in order",
       cat({test::gif_header(1, 5, kGifPalette),
            // Stream order of rows 0..4: pass 1 row 0, pass 2 row 4, pass 3 row 2, pass 4 rows 1, 3.
            test::gif_frame(0, 0, 1, 5, {0, 2, 3, 1, 1}, true), test::gif_trailer()}),
       1, 5, {0xFF102030, 0xFF405060, 0xFFA0B0C0, 0xFF405060, 0xFF708090}},
      {"no trailer after the first frame",
       cat({test::gif_header(1, 1, kGifPalette), test::gif_frame(0, 0, 1, 1, {2})}), 1, 1, {0xFF708090}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = decode_image(c.file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, c.w);
    EXPECT_EQ(image->height, c.h);
    EXPECT_THAT(image->pixels, ElementsAreArray(c.want));
  }
}

TEST(ImageCodec, DamagedOrOversizedGifIsRefused) {
  const Bytes header = test::gif_header(2, 2, kGifPalette);
  // The damaged frames are put together by hand: descriptor, then the minimum code size byte, then
  // the data blocks. The byte 2 fits the four-colour palette.
  Bytes early_end = test::gif_descriptor(0, 0, 2, 2);
  early_end.push_back(2);
  const Bytes short_code = test::gif_blocks(test::gif_lzw({1, 2}, 2));  // 2 of 4 pixels, then the end code
  early_end.insert(early_end.end(), short_code.begin(), short_code.end());

  Bytes wide_codes = test::gif_descriptor(0, 0, 2, 2);
  wide_codes.push_back(12);  // minimum code size beyond LZW's 12-bit codes
  // The bytes are a block length of 2, two data bytes and the 0 that ends the blocks, so the block
  // structure is sound and only the code size is wrong.
  wide_codes.insert(wide_codes.end(), {2, 0xFF, 0xFF, 0});

  Bytes cut_blocks = test::gif_descriptor(0, 0, 2, 2);
  cut_blocks.push_back(2);
  const Bytes all = test::gif_blocks(test::gif_lzw({0, 1, 2, 3}, 2), false);
  // Dropping the last two bytes leaves a block whose length byte promises more data than the file
  // still has. No trailer is added for this case, as its byte would be taken for data.
  cut_blocks.insert(cut_blocks.end(), all.begin(), all.end() - 2);

  // Codes are three bits wide and read from the low bits up: 0x3C is 00111100, which gives 100 and
  // then 111. After the clear code the table holds colours 0 to 3, clear 4 and end 5, so 7 has no
  // meaning yet.
  Bytes undefined_code = test::gif_descriptor(0, 0, 2, 2);
  // Code size 2; one block of 2 bytes: clear code 4, then code 7, which is not yet in the table.
  undefined_code.insert(undefined_code.end(), {2, 2, 0x3C, 0x00, 0});

  struct Case {
    const char* name;
    Bytes file;
  };
  // The size cases reach the pixel limit by three routes: the screen, the frame, and the frame's
  // position. A single pixel at (65535, 256) needs a canvas of 65,536 x 257 = 16,842,752 pixels,
  // just over 16,777,216.
  const Case cases[] = {
      {"only the signature", {'G', 'I', 'F', '8'}},
      {"code not yet in the table", cat({header, undefined_code, test::gif_trailer()})},
      {"no frame", cat({header, test::gif_trailer()})},
      {"header cut inside the colour table", Bytes(header.begin(), header.end() - 3)},
      {"end code before the last pixel", cat({header, early_end, test::gif_trailer()})},
      {"minimum code size 12", cat({header, wide_codes, test::gif_trailer()})},
      {"data blocks cut short", cat({header, cut_blocks})},
      {"screen of 65535 x 65535", cat({test::gif_header(65535, 65535, kGifPalette),
                                       test::gif_frame(0, 0, 1, 1, {0}), test::gif_trailer()})},
      {"frame of 4097 x 4097 in a 1 x 1 screen",
       cat({test::gif_header(1, 1, kGifPalette), test::gif_descriptor(0, 0, 4097, 4097), {2}, test::gif_blocks({0x04}),
            test::gif_trailer()})},
      {"frame placed past 16 Mi pixels", cat({test::gif_header(1, 1, kGifPalette),
                                              test::gif_frame(65535, 256, 1, 1, {0}), test::gif_trailer()})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decode_image(c.file));
  }
}

// ---- JPEG

TEST(ImageCodec, JpegDecodesOpaqueInEveryColourSpace) {
  constexpr int kSide = 16;
  struct Case {
    const char* name;
    int format;
    std::vector<uint8_t> sample;  // one pixel in the input format
    uint32_t want;                // ARGB, within a small tolerance per channel
  };
  // For CMYK each colour channel is multiplied by the fourth and divided by 255: 200, 100 and 50
  // with 128 become 100, 50 and 25.
  const Case cases[] = {
      {"rgb", TJPF_RGB, {0x33, 0x66, 0xCC}, 0xFF3366CC},
      {"grey", TJPF_GRAY, {0x90}, 0xFF909090},
      // Colour channels scaled by the fourth channel, as Adobe's inverted CMYK stores them.
      {"cmyk", TJPF_CMYK, {200, 100, 50, 128}, 0xFF000000u | (200 * 128 / 255) << 16 | (100 * 128 / 255) << 8 |
                                                    (50 * 128 / 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes raw;
    // A picture of one colour has no edges for the lossy coding to blur, which is what allows so
    // small a tolerance.
    for (int i = 0; i < kSide * kSide; ++i) raw.insert(raw.end(), c.sample.begin(), c.sample.end());
    // Grey has no colour channels and needs its own subsampling value; the others use 4:4:4, which
    // keeps colour at full resolution.
    const int subsampling = c.format == TJPF_GRAY ? TJSAMP_GRAY : TJSAMP_444;
    auto image = decode_image(test::jpeg_file(raw, kSide, kSide, c.format, subsampling, 100));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, uint32_t(kSide));
    ASSERT_EQ(image->height, uint32_t(kSide));
    for (uint32_t p : image->pixels) {
      // Alpha is not stored in the JPEG, so it must be exactly 255, while the colours may be off
      // by up to 3. The casts to int let the difference be negative.
      ASSERT_EQ(p >> 24, 0xFFu);
      for (int shift : {16, 8, 0}) {
        ASSERT_NEAR(int((p >> shift) & 0xFF), int((c.want >> shift) & 0xFF), 3) << std::hex << p;
      }
    }
  }
}

Bytes small_jpeg() {
  Bytes raw;
  // The values wrap in a byte and change from pixel to pixel, which gives the scan far more data
  // than a flat picture and leaves something to cut.
  for (int i = 0; i < 32 * 32; ++i) raw.insert(raw.end(), {uint8_t(i), uint8_t(i * 3), uint8_t(i * 7)});
  return test::jpeg_file(raw, 32, 32, TJPF_RGB, TJSAMP_420, 80);
}

// The size field of the first SOF0 marker.
size_t sof_size_at(const Bytes& jpeg) {
  // The bound keeps i + 8 inside the file, because callers write the four size bytes at i + 5 to i
  // + 8.
  for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
    // After the two marker bytes come two bytes of length and one of sample precision, so the
    // height starts at i + 5 and the width two bytes later.
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) return i + 5;
  }
  // ADD_FAILURE marks the test as failed but does not leave the function, so a value is still
  // returned.
  ADD_FAILURE() << "no SOF0";
  return 0;
}

TEST(ImageCodec, JpegWithBrokenMarkersOrHugeSizeIsRefused) {
  const Bytes good = small_jpeg();
  ASSERT_TRUE(decode_image(good));
  const size_t at = sof_size_at(good);
  Bytes huge = good;
  // Both sizes are stored high byte first: 0x10 and 0x01 make 0x1001, which is 4097. The scan data
  // stays as it was, so only the declared size is wrong.
  huge[at] = 0x10;  // height 4097
  huge[at + 1] = 0x01;
  huge[at + 2] = 0x10;  // width 4097
  huge[at + 3] = 0x01;
  Bytes zero = good;
  zero[at + 2] = 0;
  zero[at + 3] = 0;
  struct Case {
    const char* name;
    Bytes file;
  };
  // The size field lies five bytes after the start of the marker, so the cut at position at - 5
  // ends the file just before the SOF0 marker.
  const Case cases[] = {
      {"start marker only", {0xFF, 0xD8}},
      {"cut before the frame header", Bytes(good.begin(), good.begin() + long(at) - 5)},
      {"4097 x 4097", huge},
      {"width 0", zero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decode_image(c.file));
  }
}

TEST(ImageCodec, JpegCutInsideTheScanKeepsItsSizeAndStaysOpaque) {
  // A truncated scan is only a warning to the decoder, which fills the rest in.
  const Bytes good = small_jpeg();
  // Removing the last third leaves the headers in place, so the size is known although part of the
  // scan is gone.
  auto image = decode_image(Bytes(good.begin(), good.end() - long(good.size() / 3)));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 32u);
  EXPECT_EQ(image->height, 32u);
  // Pixels the decoder had to fill in must be opaque too; their colours are not checked.
  for (uint32_t p : image->pixels) ASSERT_EQ(p >> 24, 0xFFu);
}

// ---- encoding

// The chunk types of a PNG file in order.
std::vector<std::string> chunk_types(const Bytes& png) {
  std::vector<std::string> types;
  // The walk starts behind the 8-byte signature. Every chunk has 12 bytes around its data: length,
  // type and checksum. From 8, an IHDR of 13 bytes leads to 8 + 12 + 13 = 33.
  for (size_t at = 8; at + 12 <= png.size();) {
    // The length is stored high byte first and counts the data alone, not the type or the
    // checksum.
    const uint32_t n = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    types.emplace_back(png.begin() + long(at + 4), png.begin() + long(at + 8));
    at += 12 + n;
  }
  return types;
}

TEST(ImageCodec, EncodedPngIsOneIhdrOfEightBitRgbaThenDataThenEnd) {
  const uint32_t pixel = 0x80FF0000;
  auto png = encode_png(std::span(&pixel, 1), 1, 1);
  ASSERT_TRUE(png);
  // The signature and a full IHDR chunk take 33 bytes. This must hold before the slices below read
  // up to byte 29.
  ASSERT_GE(png->size(), 33u);
  const Bytes signature = png_signature();
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png->begin()));
  const std::vector<std::string> types = chunk_types(*png);
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(types.front(), "IHDR");
  EXPECT_EQ(types.back(), "IEND");
  // The data may be split over several IDAT chunks, so their number is left open, but no other
  // chunk type may stand between the header and the end.
  for (size_t i = 1; i + 1 < types.size(); ++i) EXPECT_EQ(types[i], "IDAT");
  // IHDR data: width 1, height 1, depth 8, colour type 6, compression 0, filter 0, interlace 0.
  EXPECT_EQ(Bytes(png->begin() + 16, png->begin() + 29), test::ihdr_data(1, 1, 8, 6, 0));
  // Decoding gives back 0x80FF0000 unchanged, so the half alpha neither scaled the red nor got
  // lost.
  auto back = decode_image(*png);
  ASSERT_TRUE(back);
  EXPECT_THAT(back->pixels, ElementsAreArray({pixel}));
}

TEST(ImageCodec, EncodeThenDecodeGivesTheSamePixels) {
  // The fixed seed makes the same pixels on every run, so a failure can be repeated.
  std::mt19937 random(7);
  // Two different odd sizes make swapped sides or a wrong row length visible.
  constexpr uint32_t kW = 37, kH = 23;
  std::vector<uint32_t> pixels(kW * kH);
  // All 32 bits are random, alpha included. Exact equality below therefore also demands that
  // colours under a low or zero alpha survive.
  for (uint32_t& p : pixels) p = random();
  auto png = encode_png(pixels, kW, kH);
  ASSERT_TRUE(png);
  auto back = decode_image(*png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, kW);
  EXPECT_EQ(back->height, kH);
  EXPECT_EQ(back->pixels, pixels);
}

TEST(ImageCodec, EncoderRefusesPixelCountsOtherThanWidthTimesHeight) {
  const std::vector<uint32_t> six(6, 0xFF000000);
  // Six pixels are too many for 2 x 2 and too few for 7 x 1. An empty picture is refused even
  // though its count of 0 equals 0 x 0.
  EXPECT_FALSE(encode_png(six, 2, 2));
  EXPECT_FALSE(encode_png(six, 7, 1));
  EXPECT_FALSE(encode_png({}, 0, 0));
  EXPECT_FALSE(encode_png(six, 0, 6));
  EXPECT_FALSE(encode_png(six, 0x80000000u, 0x80000000u));  // the product wraps in 32 bits to 0
  // The same six pixels pass with matching sides, so the refusals above come from the sizes and
  // not from the data.
  EXPECT_TRUE(encode_png(six, 3, 2));
}

}  // namespace
}  // namespace kv
