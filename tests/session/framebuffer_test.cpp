// The session framebuffer: sizes, clipped and blended fills, RGBA conversion.
#include "framebuffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace kv {
namespace {

// Compares alpha as well, so a pixel of the right colour but the wrong opacity fails.
bool all_pixels(const Framebuffer& f, uint32_t v) {
  for (uint32_t p : f.pixels()) {
    if (p != v) return false;
  }
  return true;
}

TEST(Framebuffer, ZeroSidesBecomeOneAndStartOpaqueBlack) {
  Framebuffer f(0, 0);
  EXPECT_EQ(f.width(), 1u);
  EXPECT_EQ(f.height(), 1u);
  EXPECT_TRUE(all_pixels(f, 0xFF000000));
  // Resizing applies the same minimum of one pixel as the constructor.
  f.resize(0, 0);
  EXPECT_EQ(f.pixels().size(), 1u);
}

TEST(Framebuffer, ResizeKeepsThePictureOnlyAtTheSameSize) {
  Framebuffer f(4, 3);
  f.fill_rect(0, 0, 4, 3, 0xFF123456);
  f.resize(4, 3);
  EXPECT_TRUE(all_pixels(f, 0xFF123456));
  // 3 x 4 has as many pixels as 4 x 3, so this shows that the sides decide whether the picture is
  // cleared, not the pixel count.
  f.resize(3, 4);
  EXPECT_EQ(f.pixels().size(), 12u);
  EXPECT_TRUE(all_pixels(f, 0xFF000000));
}

TEST(Framebuffer, FillsOutsideTheBufferOrEmptyChangeNothing) {
  struct Case {
    int32_t x, y, w, h;
  };
  const Case cases[] = {
      {0, 0, 0, 5}, {0, 0, 5, 0}, {0, 0, -3, 5}, {-10, 0, 5, 5}, {10, 0, 5, 5}, {0, -10, 5, 5}, {0, 10, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    // A fresh buffer for each case, so a stray pixel is blamed on the fill that drew it.
    Framebuffer f(4, 4);
    f.fill_rect(c.x, c.y, c.w, c.h, 0xFFFFFFFF);
    EXPECT_TRUE(all_pixels(f, 0xFF000000));
  }
  Framebuffer f(4, 4);
  f.fill_rect(0, 0, 4, 4, 0x00FFFFFF);  // alpha 0
  EXPECT_TRUE(all_pixels(f, 0xFF000000));
}

TEST(Framebuffer, FillsAreCutAtTheEdgesWithoutWrapping) {
  Framebuffer f(4, 4);
  // 2 + INT_MAX does not fit in 32 bits; a wrapped right edge would be negative and nothing would
  // be drawn.
  f.fill_rect(2, 2, INT_MAX, INT_MAX, 0xFFFFFFFF);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_EQ(f.pixels()[y * 4 + x], (x >= 2 && y >= 2) ? 0xFFFFFFFFu : 0xFF000000u);
    }
  }
  // INT_MIN + INT_MAX is -1, so the fill ends left of column 0. Its rows -1 and 0 do reach the
  // buffer, which leaves the x range alone to keep it empty.
  Framebuffer g(4, 4);
  g.fill_rect(INT_MIN, -1, INT_MAX, 2, 0xFFFFFFFF);  // x + w saturates, still left of the buffer
  EXPECT_TRUE(all_pixels(g, 0xFF000000));
}

TEST(Framebuffer, OpaqueFillsStoreTheColourAndOthersBlendIntoOpaquePixels) {
  Framebuffer f(1, 1);
  f.fill_rect(0, 0, 1, 1, 0xFFFFFFFF);
  // Black at alpha 128 leaves 127/255 of the white: 255 x 127 / 255 = 127, or 0x7F.
  f.fill_rect(0, 0, 1, 1, 0x80000000);
  EXPECT_EQ(f.pixels()[0], 0xFF7F7F7Fu);
  // Written directly to get a transparent pixel; blending onto it must still end with alpha 0xFF.
  f.pixels()[0] = 0x00204060;
  f.fill_rect(0, 0, 1, 1, 0x80FF0000);
  EXPECT_EQ(f.pixels()[0] >> 24, 0xFFu);
  f.fill_rect(0, 0, 1, 1, 0xFF0A0B0C);
  EXPECT_EQ(f.pixels()[0], 0xFF0A0B0Cu);
}

TEST(Framebuffer, ConvertsToRgbaBytes) {
  Framebuffer f(2, 1);
  f.pixels()[0] = 0xFF102030;
  f.pixels()[1] = 0x00000000;
  std::vector<uint8_t> want = {0x10, 0x20, 0x30, 0xFF, 0, 0, 0, 0};
  EXPECT_EQ(frame_to_rgba(f), want);
  // Longer than needed and filled with junk: the conversion must shrink it to 8 bytes and
  // overwrite the rest.
  std::vector<uint8_t> reused(64, 0xAA);
  frame_to_rgba_into(f, reused);
  EXPECT_EQ(reused, want);

  // Pixels go four at a time and then one by one: every count up to three blocks and a rest.
  for (uint32_t n = 1; n <= 15; ++n) {
    SCOPED_TRACE("pixels " + std::to_string(n));
    Framebuffer g(n, 1);
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < n; ++i) {
      // Gives the channels different values, so swapped bytes show up. The first pixel is
      // 0x81C2E3F4 and must come out as C2 E3 F4 81.
      g.pixels()[i] = 0x01020304u * (i + 1) ^ 0x80C0E0F0u;
      const uint32_t p = g.pixels()[i];
      bytes.insert(bytes.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
    }
    EXPECT_EQ(frame_to_rgba(g), bytes);
  }
}

}  // namespace
}  // namespace kv
