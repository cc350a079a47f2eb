// Image files to ARGB pixels and back: GIF, PNG and JPEG decoding and 8-bit RGBA PNG encoding,
// over byte spans and pixel spans only (no machine state, safe on any thread).
// Invariants: a decoded image is never empty and never larger than kMaxImagePixels, its pixel
// vector holds exactly width × height words 0xAARRGGBB; the size is checked against that limit
// from the header before any pixel is decoded or any pixel buffer allocated, and the PNG and
// GIF decoders never hold more than kDecoderMemoryLimit bytes of working memory besides the
// result. Damaged or hostile data gives none, never a crash or an exception.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kv {

inline constexpr uint64_t kMaxImagePixels = 16'777'216;
inline constexpr uint64_t kDecoderMemoryLimit = 67'108'864;

struct DecodedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, row after row
};

// The format is chosen by the first bytes: FF D8 is JPEG, "GIF8" is GIF, anything else is
// tried as PNG. An animated GIF gives its first frame over the logical screen.
std::optional<DecodedImage> decode_image(std::span<const uint8_t> bytes);

// A PNG file of exactly one IHDR (8-bit RGBA, not interlaced), the IDAT chunks and IEND. None
// when the pixel count is not width × height, a side is 0, or the encoder fails.
std::optional<std::vector<uint8_t>> encode_png(std::span<const uint32_t> argb, uint32_t width, uint32_t height);

}  // namespace kv
