#include "framebuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kv {

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000;

int32_t saturating_add(int32_t a, int32_t b) {
  int64_t s = int64_t(a) + int64_t(b);
  return int32_t(std::clamp<int64_t>(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

uint32_t rgba_word(uint32_t p) { return (p & 0xFF00FF00u) | ((p << 16) & 0x00FF0000u) | ((p >> 16) & 0x000000FFu); }

void convert(const std::vector<uint32_t>& pixels, uint8_t* out) {
  for (size_t i = 0; i < pixels.size(); ++i) {
    uint32_t w = rgba_word(pixels[i]);
    out[4 * i] = uint8_t(w);
    out[4 * i + 1] = uint8_t(w >> 8);
    out[4 * i + 2] = uint8_t(w >> 16);
    out[4 * i + 3] = uint8_t(w >> 24);
  }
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

}  // namespace kv
