// The one frame of a game session as its session thread sees it: 0xAARRGGBB words, row after
// row. The session thread owns it; runners fill it and frame sinks convert it, each only for
// the length of one call. Invariants: both sides are at least 1, the pixel count is
// width x height, and a new or resized buffer is opaque black.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// A game's screen is at most this many pixels a side; larger sizes would only ask for a
// framebuffer the game can never fill.
constexpr uint32_t kMaxScreenSide = 8192;
// ...and at most this many pixels in all (4096 x 4096, 64 MiB a picture): a session holds its
// picture several times over (the game's surface and flushed frame, the framebuffer, the
// converted frames on their way to the host), so 8192 x 8192 would take gigabytes.
constexpr uint64_t kMaxScreenPixels = 16'777'216;

inline bool screen_size_fits(uint64_t width, uint64_t height) { return width * height <= kMaxScreenPixels; }
// The start failure of a session whose screen is larger than kMaxScreenPixels.
std::string screen_too_large_text(uint32_t width, uint32_t height);

class Framebuffer {
 public:
  Framebuffer(uint32_t width, uint32_t height);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  std::vector<uint32_t>& pixels() { return pixels_; }
  const std::vector<uint32_t>& pixels() const { return pixels_; }

  // Keeps the picture when the size is unchanged; otherwise an all-black picture of the new size.
  void resize(uint32_t width, uint32_t height);
  // Clipped fill; alpha 255 stores the colour as is, other alphas blend into an opaque pixel.
  void fill_rect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);

 private:
  uint32_t width_;
  uint32_t height_;
  std::vector<uint32_t> pixels_;
};

// RGBA bytes (red, green, blue, alpha per pixel). The _into form reuses the caller's buffer.
void frame_to_rgba_into(const Framebuffer& frame, std::vector<uint8_t>& out);
std::vector<uint8_t> frame_to_rgba(const Framebuffer& frame);

}  // namespace kv
