// Text layout and glyph drawing with the two embedded Quicksand faces (0 regular, 1 bold).
// The faces are parsed once per process on first use, whichever thread gets there first, and
// their metrics, character map and advances are read-only from then on; only the rasteriser
// itself is shared mutable state and runs under its face's lock, which a thread takes only on
// a glyph cache miss (or for kerning, in a face that has a kern table). Characters the
// embedded face lacks come from a face of the system (font_files.h), opened once per process
// and scaled so that its line spans the same height, on the same baseline; the widths of the
// embedded characters never depend on it. Each thread keeps its own glyph cache of at most
// 4096 glyphs (and a bounded number of coverage bytes), emptied as a whole when full. A font
// is a pixel height and a bold flag: every height maps to one rasterisation size per face,
// px = height / 1.25 with the embedded faces, and measuring never rasterises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "vm/midp/raster.h"

namespace kv {

// Draws UTF-8 text (invalid sequences read as U+FFFD) with its top-left corner at (x, y), each
// coverage byte v blended at alpha (v * colour alpha + 127) / 255 in the colour's RGB, inside
// the raster's clip window only.
void draw_text(std::string_view text, int32_t height, bool bold, uint32_t colour, const Raster& target,
               int64_t x, int64_t y);
// Width in pixels of the text laid out as a whole: the rounded sum of advances and kerning.
int32_t text_width(std::string_view text, int32_t height, bool bold);
// The baseline position below the top of a line of the given height.
int32_t baseline(int32_t height, bool bold);

// One rasterised character: the bitmap's left and bottom edges relative to the pen and the
// baseline (y up), its size, the advance in pixels and width * height coverage bytes, top
// row first.
struct Glyph {
  int32_t xmin = 0, ymin = 0;
  int32_t width = 0, height = 0;
  float advance = 0;
  std::vector<uint8_t> coverage;
};

// The glyph of a code point from this thread's cache, rasterised on a miss.
std::shared_ptr<const Glyph> cached_glyph(uint32_t code_point, int32_t height, bool bold);
// Glyphs held by this thread's cache.
size_t glyph_cache_size();
inline constexpr size_t kGlyphCacheEntries = 4096;

// A face's design metrics as the rasteriser reports them: units per em, ascent, descent
// (negative) and whether it has a kern table.
struct FaceMetrics {
  int32_t units_per_em = 0, ascent = 0, descent = 0;
  bool has_kern = false;
};
FaceMetrics face_metrics(bool bold);

// Parses one face from font data, which must outlive it; "font nhúng hỏng" (fatal) when it is
// no usable face. The embedded faces go through this once; tests hand it other bytes.
struct FaceData;
struct FaceDeleter {
  void operator()(FaceData* face) const;
};
std::unique_ptr<FaceData, FaceDeleter> parse_face(std::span<const uint8_t> data);

}  // namespace kv
