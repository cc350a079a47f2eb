/*
 * Holds a session's picture as packed colour words, draws clipped rectangles into it and turns it
 * into RGBA bytes. Both RGBA functions go through convert, which swaps red and blue four pixels at
 * a time where the byte order allows and one at a time otherwise. The constructor and resize both
 * raise a zero side to 1, so width times height always matches the pixel store.
 */
#include "framebuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace kv {

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000;

// Adds in 64 bits and clamps, because signed overflow is undefined: 2147483647 + 10 gives
// 2147483647, which fill_rect then cuts to the picture's edge.
int32_t saturating_add(int32_t a, int32_t b) {
  int64_t s = int64_t(a) + int64_t(b);
  return int32_t(std::clamp<int64_t>(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Swaps red and blue and keeps alpha and green: 0xFF112233 becomes 0xFF332211, whose lowest byte
// first order is 11 22 33 FF, that is R, G, B, A.
uint32_t rgba_word(uint32_t p) { return (p & 0xFF00FF00u) | ((p << 16) & 0x00FF0000u) | ((p >> 16) & 0x000000FFu); }

// Four pixels at a time: GCC at -O2 leaves a pixel loop scalar, and byte by byte it cost more
// than half a millisecond per frame of 505 x 360. The bytes are written in memory order.
using Words4 = uint32_t __attribute__((vector_size(16)));

void store_rgba(uint8_t* out, uint32_t w) {
  const uint8_t bytes[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
  std::memcpy(out, bytes, 4);
}

void convert(const std::vector<uint32_t>& pixels, uint8_t* out) {
  const size_t n = pixels.size();
  const uint32_t* in = pixels.data();
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 4 <= n; i += 4) {
      Words4 p;
      // Copying through memcpy keeps this valid for an output pointer that is not aligned to 16
      // bytes.
      std::memcpy(&p, in + i, sizeof p);
      const Words4 w = (p & 0xFF00FF00u) | ((p << 16) & 0x00FF0000u) | ((p >> 16) & 0x000000FFu);
      std::memcpy(out + 4 * i, &w, sizeof w);
    }
  }
  // Finishes the zero to three pixels left over by the vector loop, or does the whole picture on a
  // machine that is not little-endian.
  for (; i < n; ++i) store_rgba(out + 4 * i, rgba_word(in[i]));
}

}  // namespace

Framebuffer::Framebuffer(uint32_t width, uint32_t height)
    : width_(std::max(width, 1u)), height_(std::max(height, 1u)), pixels_(size_t(width_) * height_, kOpaqueBlack) {}

void Framebuffer::resize(uint32_t width, uint32_t height) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  pixels_.assign(size_t(width_) * height_, kOpaqueBlack);
}

void Framebuffer::fill_rect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  // Clipping keeps the part inside the picture: x = -5 with w = 10 fills columns 0 to 4. A zero or
  // negative size leaves an empty range and draws nothing.
  int64_t x0 = std::max(x, 0);
  int64_t x1 = std::min<int64_t>(width_, saturating_add(x, w));
  int64_t y0 = std::max(y, 0);
  int64_t y1 = std::min<int64_t>(height_, saturating_add(y, h));
  if (x0 >= x1 || y0 >= y1) return;
  uint32_t alpha = colour >> 24;
  if (alpha == 0) return;
  for (int64_t row = y0; row < y1; ++row) {
    uint32_t* p = pixels_.data() + size_t(row) * width_;
    if (alpha == 255) {
      std::fill(p + x0, p + x1, colour);
      continue;
    }
    for (int64_t col = x0; col < x1; ++col) {
      uint32_t old = p[col];
      uint32_t out = 0xFF000000u;
      for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t s = (colour >> shift) & 0xFF;
        uint32_t o = (old >> shift) & 0xFF;
        // Weighted mean of new and old, rounded down: 200 over 100 at alpha 128 gives (200 * 128 +
        // 100 * 127) / 255 = 150. The weights add up to 255, so a channel cannot spill into its
        // neighbour.
        out |= ((s * alpha + o * (255 - alpha)) / 255) << shift;
      }
      p[col] = out;
    }
  }
}

void frame_to_rgba_into(const Framebuffer& frame, std::vector<uint8_t>& out) {
  out.resize(frame.pixels().size() * 4);
  convert(frame.pixels(), out.data());
}

std::vector<uint8_t> frame_to_rgba(const Framebuffer& frame) {
  std::vector<uint8_t> out(frame.pixels().size() * 4);
  convert(frame.pixels(), out.data());
  return out;
}

std::string screen_too_large_text(uint32_t width, uint32_t height) {
  return "Không Mở Được Game: màn hình " + std::to_string(width) + " × " + std::to_string(height) +
         " quá lớn (tối đa 16.777.216 điểm ảnh, như 4096 × 4096)";
}

}  // namespace kv
