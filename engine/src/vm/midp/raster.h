// The drawing natives' view of an int[] ARGB surface (0xAARRGGBB, row after row) and the one
// blend rule every pixel write follows: shapes, text and image copies alike.
// A Raster is built afresh for each native call and points straight into the array's payload,
// which never moves while the array lives; it must not outlive the call, and nothing that can
// allocate may run while one is held. The clip window is already intersected with the surface
// (x0 <= x < x1, y0 <= y < y1 is always inside the array), and all coordinate arithmetic is
// signed 64-bit, so sums of game-chosen 32-bit values never wrap.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "vm/value.h"

namespace kv {

struct Vm;
struct DrawFieldSlots;

// Alpha 0 keeps the pixel, 255 overwrites, anything between mixes the colour channels without
// premultiplication; an opaque destination stays opaque.
inline void blend_pixel(uint32_t& dst, uint32_t src) {
  const uint32_t a = src >> 24;
  if (a == 0) return;
  if (a == 255) {
    dst = src;
    return;
  }
  const uint32_t ia = 255 - a;
  // x / 255 rounded to nearest, for x up to 255 * 255.
  auto div255 = [](uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; };
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t s = (src >> shift) & 0xFF;
    const uint32_t d = (dst >> shift) & 0xFF;
    out |= div255(s * a + d * ia) << shift;
  }
  const uint32_t da = dst >> 24;
  const uint32_t out_a = da == 255 ? 255 : a + div255(da * ia);
  dst = out | (out_a << 24);
}

// Stores the colour from p up to end, four words at a time where it can: GCC at -O2 leaves
// std::fill of words a store per pixel, a quarter of the speed, and a game clears its screen
// every frame.
inline void fill_words(uint32_t* p, uint32_t* end, uint32_t colour) {
  using Words4 = uint32_t __attribute__((vector_size(16)));
  const Words4 v = {colour, colour, colour, colour};
  for (; end - p >= 4; p += 4) std::memcpy(p, &v, sizeof v);
  for (; p != end; ++p) *p = colour;
}

struct Raster {
  uint32_t* pixels = nullptr;  // null: the surface is missing and nothing is drawn
  int64_t length = 0;
  int64_t stride = 1;  // max(width, 1)
  int64_t rows = 0;    // length / stride; an incomplete last row is never drawn
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  bool empty() const { return pixels == nullptr || x0 >= x1 || y0 >= y1; }
  bool inside(int64_t x, int64_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  uint32_t& at(int64_t x, int64_t y) const { return pixels[y * stride + x]; }

  // One blended pixel, dropped outside the clip window.
  void plot(int64_t x, int64_t y, uint32_t colour) const {
    if (pixels && inside(x, y)) blend_pixel(at(x, y), colour);
  }
  // The clipped rectangle; w or h <= 0 draws nothing. Opaque colours are block writes.
  void fill(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t colour) const {
    if (!pixels || w <= 0 || h <= 0) return;
    const int64_t left = std::max(x, x0), right = std::min(x + w, x1);
    const int64_t top = std::max(y, y0), bottom = std::min(y + h, y1);
    if (left >= right || top >= bottom || (colour >> 24) == 0) return;
    for (int64_t row = top; row < bottom; ++row) {
      uint32_t* p = &at(left, row);
      uint32_t* end = p + (right - left);
      if ((colour >> 24) == 255) {
        fill_words(p, end, colour);
      } else {
        for (; p != end; ++p) blend_pixel(*p, colour);
      }
    }
  }
};

// The raster of `pixels` (null or not an int[]: a raster that draws nothing) with the clip
// (cx, cy, cw, ch) in surface coordinates. A freed reference is the fatal "dangling object
// reference".
Raster make_raster(Vm& vm, ObjId pixels, int32_t width, int32_t cx, int32_t cy, int32_t cw, int32_t ch);

// The raster of a Graphics object: its surface, width and clip fields.
Raster graphics_raster(Vm& vm, ObjId graphics);

// The field slots of Graphics and Image, resolved on the first call of the machine. A library
// without those classes or fields is fatal.
const DrawFieldSlots& draw_field_slots(Vm& vm);

}  // namespace kv
