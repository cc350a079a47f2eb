#include "vm/midp/text_draw.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "utf8.h"
#include "vm/fatal.h"
#include "vm/midp/font_files.h"

// The font files, placed in the library's read-only data by the build.
extern "C" const unsigned char kv_font_regular_start[];
extern "C" const unsigned char kv_font_regular_end[];
extern "C" const unsigned char kv_font_bold_start[];
extern "C" const unsigned char kv_font_bold_end[];

namespace kv {

// Everything but `library`/`face` is filled while parsing and only read afterwards, so
// measuring and cache hits never lock; the FreeType objects mutate on every glyph load and
// are reached only under `raster_lock`. Each face has its own library so the two faces never
// share rasteriser state.
struct FaceData {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FaceMetrics metrics;
  std::vector<uint16_t> bmp_glyphs;                           // code point < 0x10000 → glyph
  std::vector<std::pair<uint32_t, uint16_t>> astral_glyphs;  // sorted by code point
  std::vector<int32_t> advances;                              // font units, by glyph index
  mutable std::mutex raster_lock;
  mutable FT_F26Dot6 char_size = 0;  // the size last set on `face`, under raster_lock
};

void FaceDeleter::operator()(FaceData* f) const {
  if (!f) return;
  if (f->face) FT_Done_Face(f->face);
  if (f->library) FT_Done_FreeType(f->library);
  delete f;
}

namespace {

constexpr uint32_t kReplacement = 0xFFFD;
// Font data with more mapped characters than this is not one of ours.
constexpr size_t kMaxMappedChars = size_t(1) << 20;
// Glyphs of sizes beyond this are never rasterised (their advance still counts): no surface
// of a game is that tall, and it keeps one bitmap at a few megabytes.
constexpr float kMaxRasterPx = 2048.0f;
// Besides the entry bound, the cache is emptied before it holds more coverage than this, so
// large fonts cannot make 4096 huge bitmaps.
constexpr size_t kGlyphCacheBytes = size_t(16) << 20;

[[noreturn]] void broken_font() { fatal("font nhúng hỏng"); }

const FaceData& face_of(bool bold) {
  // Made once, on first use from any thread, and never released: session threads may still be
  // drawing while the process exits.
  static const std::pair<FaceData*, FaceData*> faces = [] {
    auto regular = parse_face({kv_font_regular_start, size_t(kv_font_regular_end - kv_font_regular_start)});
    auto bold_face = parse_face({kv_font_bold_start, size_t(kv_font_bold_end - kv_font_bold_start)});
    return std::pair{regular.release(), bold_face.release()};
  }();
  return bold ? *faces.second : *faces.first;
}

uint16_t glyph_index(const FaceData& f, uint32_t cp) {
  if (cp < f.bmp_glyphs.size()) return f.bmp_glyphs[cp];
  auto it = std::lower_bound(f.astral_glyphs.begin(), f.astral_glyphs.end(), cp,
                             [](const auto& e, uint32_t c) { return e.first < c; });
  return it != f.astral_glyphs.end() && it->first == cp ? it->second : 0;
}

struct Scale {
  float px = 0;
  float ascent_px = 0;
};

Scale scale_of(const FaceData& f, int32_t height) {
  const FaceMetrics& m = f.metrics;
  float h = float(std::max(height, 1));
  float em = float(m.units_per_em);
  float line = em > 0 ? float(m.ascent - m.descent) / em : 0.0f;
  Scale s;
  if ((m.ascent != 0 || m.descent != 0) && line > 0) {
    s.px = h / line;
    s.ascent_px = float(m.ascent) / em * s.px;
  } else {
    s.px = 0.8f * h;
    s.ascent_px = s.px;
  }
  return s;
}

// value × px / U, the one formula for advances and kerning so that drawing and measuring agree.
float to_px(int32_t units, const Scale& s, const FaceData& f) {
  return f.metrics.units_per_em > 0 ? float(units) * s.px / float(f.metrics.units_per_em) : 0.0f;
}

float kerning(const FaceData& f, uint16_t left, uint16_t right, const Scale& s) {
  if (!f.metrics.has_kern) return 0.0f;
  FT_Vector v{0, 0};
  {
    std::lock_guard lock(f.raster_lock);
    if (FT_Get_Kerning(f.face, left, right, FT_KERNING_UNSCALED, &v) != 0) return 0.0f;
  }
  return to_px(int32_t(std::clamp<FT_Pos>(v.x, -65536, 65536)), s, f);
}

float advance(const FaceData& f, uint16_t g, const Scale& s) {
  return to_px(g < f.advances.size() ? f.advances[g] : 0, s, f);
}

// Half away from zero, saturating.
int64_t round_i64(float v) {
  float r = std::round(v);
  if (!(r > -4.0e18f)) return int64_t(-4'000'000'000'000'000'000);
  if (!(r < 4.0e18f)) return int64_t(4'000'000'000'000'000'000);
  return int64_t(r);
}

int32_t round_i32(float v) {
  return int32_t(std::clamp<int64_t>(round_i64(v), std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

// One code point from UTF-8 at `i`, advancing it; an invalid sequence yields U+FFFD for its
// first byte.
uint32_t next_code_point(std::string_view s, size_t& i) {
  const kv::utf8::Decoded d = kv::utf8::decode(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()), i);
  i += d.ok ? d.length : 1;
  return d.ok ? d.code_point : kReplacement;
}

Glyph rasterise(const FaceData& f, uint16_t g, const Scale& s) {
  Glyph out;
  out.advance = advance(f, g, s);
  if (!(s.px <= kMaxRasterPx)) return out;
  std::lock_guard lock(f.raster_lock);
  FT_F26Dot6 size = std::max<FT_F26Dot6>(FT_F26Dot6(std::lround(s.px * 64.0f)), 64);
  if (f.char_size != size) {
    if (FT_Set_Char_Size(f.face, 0, size, 0, 0) != 0) return out;
    f.char_size = size;
  }
  if (FT_Load_Glyph(f.face, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return out;
  FT_GlyphSlot slot = f.face->glyph;
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return out;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.width == 0 || bm.rows == 0 || !bm.buffer) return out;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.pixel_mode != FT_PIXEL_MODE_MONO) return out;
  out.width = int32_t(bm.width);
  out.height = int32_t(bm.rows);
  out.xmin = slot->bitmap_left;
  out.ymin = slot->bitmap_top - out.height;
  out.coverage.resize(size_t(bm.width) * bm.rows);
  size_t pitch = size_t(bm.pitch < 0 ? -bm.pitch : bm.pitch);
  for (unsigned r = 0; r < bm.rows; ++r) {
    // A negative pitch means the rows are stored bottom first.
    const uint8_t* row = bm.buffer + pitch * (bm.pitch < 0 ? bm.rows - 1 - r : r);
    uint8_t* dst = out.coverage.data() + size_t(r) * bm.width;
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
      // Coverage levels other than 256 are scaled to 0-255.
      unsigned levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
      for (unsigned k = 0; k < bm.width; ++k) dst[k] = uint8_t(levels == 255 ? row[k] : std::min(255u, row[k] * 255u / levels));
    } else {
      for (unsigned k = 0; k < bm.width; ++k) dst[k] = (row[k >> 3] >> (7 - (k & 7)) & 1) ? 255 : 0;
    }
  }
  return out;
}

struct GlyphKey {
  uint32_t code_point;
  int32_t height;
  uint8_t bold;
  bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const {
    uint64_t v = (uint64_t(k.code_point) << 32 | uint32_t(k.height)) * 0x9E3779B97F4A7C15ull;
    return size_t(v ^ (v >> 29) ^ k.bold);
  }
};

struct GlyphCache {
  std::unordered_map<GlyphKey, std::shared_ptr<const Glyph>, GlyphKeyHash> map;
  size_t bytes = 0;
};

thread_local GlyphCache glyph_cache;

// The returned glyph stays alive at least until this thread's next lookup; the cache holds it
// by reference count so that a caller keeping it longer is safe across an emptying.
const std::shared_ptr<const Glyph>& lookup(const FaceData& f, uint32_t cp, uint16_t g, int32_t height, bool bold,
                                           const Scale& s) {
  GlyphKey key{cp, height, uint8_t(bold)};
  GlyphCache& cache = glyph_cache;
  if (auto it = cache.map.find(key); it != cache.map.end()) return it->second;
  auto glyph = std::make_shared<const Glyph>(rasterise(f, g, s));
  size_t size = glyph->coverage.size();
  if (cache.map.size() >= kGlyphCacheEntries || cache.bytes + size > kGlyphCacheBytes) {
    cache.map.clear();
    cache.bytes = 0;
  }
  cache.bytes += size;
  return cache.map.emplace(key, std::move(glyph)).first->second;
}

// ---- faces for the characters the embedded faces lack

std::unique_ptr<FaceData, FaceDeleter> open_face_file(const FontFile& file);

// Which fallback face serves each code point is decided once per weight for the process;
// each thread keeps a copy of the answers it used so that drawing takes no lock. Both maps are
// emptied when they grow past this (a game that draws a whole character table).
constexpr size_t kFallbackChoices = 65536;

struct Fallbacks {
  std::mutex lock;
  std::vector<std::pair<FontFile, const FaceData*>> opened;  // null: the file is no usable face
  std::array<bool, 2> preferred_loaded{};
  std::array<std::vector<const FaceData*>, 2> preferred;
  std::array<std::unordered_map<uint32_t, const FaceData*>, 2> chosen;  // null: no face has it
};

Fallbacks& fallbacks() {
  // Never released, as the embedded faces: session threads may still draw while the process exits.
  static Fallbacks* made = new Fallbacks;
  return *made;
}

const FaceData* open_once(Fallbacks& fb, const FontFile& file) {
  for (const auto& [known, face] : fb.opened) {
    if (known == file) return face;
  }
  const FaceData* face = open_face_file(file).release();
  fb.opened.emplace_back(file, face);
  return face;
}

const FaceData* choose_fallback(Fallbacks& fb, uint32_t cp, bool bold) {
  if (!fb.preferred_loaded[bold]) {
    fb.preferred_loaded[bold] = true;
    for (const FontFile& file : preferred_fallback_fonts(bold)) {
      if (const FaceData* face = open_once(fb, file)) fb.preferred[bold].push_back(face);
    }
  }
  for (const FaceData* face : fb.preferred[bold]) {
    if (glyph_index(*face, cp) != 0) return face;
  }
  if (auto file = fallback_font_for(cp, bold)) {
    const FaceData* face = open_once(fb, *file);
    if (face && glyph_index(*face, cp) != 0) return face;
  }
  return nullptr;
}

const FaceData* fallback_face(uint32_t cp, bool bold) {
  thread_local std::array<std::unordered_map<uint32_t, const FaceData*>, 2> seen;
  auto& mine = seen[bold];
  if (auto it = mine.find(cp); it != mine.end()) return it->second;
  const FaceData* face = nullptr;
  {
    Fallbacks& fb = fallbacks();
    std::lock_guard lock(fb.lock);
    auto& chosen = fb.chosen[bold];
    if (auto it = chosen.find(cp); it != chosen.end()) {
      face = it->second;
    } else {
      face = choose_fallback(fb, cp, bold);
      if (chosen.size() >= kFallbackChoices) chosen.clear();
      chosen.emplace(cp, face);
    }
  }
  if (mine.size() >= kFallbackChoices) mine.clear();
  mine.emplace(cp, face);
  return face;
}

// The face and glyph that draw a code point: the embedded face of the weight, unless it lacks
// the character and a face of the system has it. Control characters are never looked up.
struct Source {
  const FaceData* face;
  uint16_t glyph;
};

Source source_of(const FaceData& primary, uint32_t cp, bool bold) {
  uint16_t g = glyph_index(primary, cp);
  if (g != 0 || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return {&primary, g};
  if (const FaceData* face = fallback_face(cp, bold)) return {face, glyph_index(*face, cp)};
  return {&primary, 0};
}

// A fallback face is scaled by its own line metrics, so that its ascent-to-descent span is
// the font's height like the embedded face's; its glyphs sit on the embedded face's baseline.
Scale scale_for(const Source& src, const FaceData& primary, const Scale& primary_scale, int32_t height) {
  return src.face == &primary ? primary_scale : scale_of(*src.face, height);
}

void blit(const Glyph& glyph, uint32_t colour, const Raster& t, int64_t gx, int64_t gy) {
  int64_t k0 = std::max<int64_t>(0, t.x0 - gx), k1 = std::min<int64_t>(glyph.width, t.x1 - gx);
  int64_t r0 = std::max<int64_t>(0, t.y0 - gy), r1 = std::min<int64_t>(glyph.height, t.y1 - gy);
  if (k0 >= k1 || r0 >= r1) return;
  uint32_t ca = colour >> 24, rgb = colour & 0xFFFFFF;
  for (int64_t r = r0; r < r1; ++r) {
    const uint8_t* cov = glyph.coverage.data() + r * glyph.width;
    uint32_t* row = &t.at(gx, gy + r);
    for (int64_t k = k0; k < k1; ++k) {
      if (uint32_t v = cov[k]) blend_pixel(row[k], ((v * ca + 127) / 255) << 24 | rgb);
    }
  }
}

}  // namespace

namespace {

// Reads what measuring and drawing need from a face FreeType has opened; false when it is no
// face of ours to use (bitmap-only, no Unicode map, absurd sizes).
bool read_face(FaceData& f) {
  FT_Face face = f.face;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0 || face->num_glyphs <= 0 || face->num_glyphs > 65536 ||
      FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    return false;
  }
  f.metrics = {face->units_per_EM, face->ascender, face->descender, FT_HAS_KERNING(face) != 0};

  f.bmp_glyphs.assign(0x10000, 0);
  FT_UInt g = 0;
  size_t mapped = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &g); g != 0 && c <= 0x10FFFF; c = FT_Get_Next_Char(face, c, &g)) {
    if (++mapped > kMaxMappedChars) return false;
    if (c < 0x10000) {
      f.bmp_glyphs[c] = uint16_t(g);
    } else {
      f.astral_glyphs.emplace_back(uint32_t(c), uint16_t(g));
    }
  }

  f.advances.resize(size_t(face->num_glyphs));
  for (FT_Long i = 0; i < face->num_glyphs; ++i) {
    FT_Fixed a = 0;
    if (FT_Get_Advance(face, FT_UInt(i), FT_LOAD_NO_SCALE, &a) != 0) a = 0;
    f.advances[size_t(i)] = int32_t(std::clamp<FT_Fixed>(a, 0, 65535));
  }
  return true;
}

// A face of the system, or none when it cannot be read as one.
std::unique_ptr<FaceData, FaceDeleter> open_face_file(const FontFile& file) {
  std::unique_ptr<FaceData, FaceDeleter> f(new FaceData);
  if (FT_Init_FreeType(&f->library) != 0) {
    f->library = nullptr;
    return nullptr;
  }
  if (FT_New_Face(f->library, file.path.c_str(), file.index, &f->face) != 0) {
    f->face = nullptr;
    return nullptr;
  }
  if (!read_face(*f)) return nullptr;
  return f;
}

}  // namespace

std::unique_ptr<FaceData, FaceDeleter> parse_face(std::span<const uint8_t> data) {
  std::unique_ptr<FaceData, FaceDeleter> f(new FaceData);
  if (data.empty() || data.size() > size_t(std::numeric_limits<FT_Long>::max())) broken_font();
  if (FT_Init_FreeType(&f->library) != 0) {
    f->library = nullptr;
    broken_font();
  }
  if (FT_New_Memory_Face(f->library, data.data(), FT_Long(data.size()), 0, &f->face) != 0) {
    f->face = nullptr;
    broken_font();
  }
  if (!read_face(*f)) broken_font();
  return f;
}

FaceMetrics face_metrics(bool bold) { return face_of(bold).metrics; }

void draw_text(std::string_view text, int32_t height, bool bold, uint32_t colour, const Raster& target,
               int64_t x, int64_t y) {
  if (target.empty() || (colour >> 24) == 0) return;
  const FaceData& f = face_of(bold);
  Scale s = scale_of(f, height);
  float pen = 0;
  uint16_t prev = 0;
  bool prev_primary = false;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = next_code_point(text, i);
    Source src = source_of(f, cp, bold);
    bool primary = src.face == &f;
    // Kerning pairs exist only inside one face.
    if (primary && prev_primary) pen += kerning(f, prev, src.glyph, s);
    const Glyph* glyph = lookup(*src.face, cp, src.glyph, height, bold, scale_for(src, f, s, height)).get();
    if (glyph->width > 0 && glyph->height > 0) {
      int64_t left = round_i64(float(glyph->xmin) + pen);
      int64_t top = round_i64(s.ascent_px - float(glyph->ymin + glyph->height));
      blit(*glyph, colour, target, x + left, y + top);
    }
    pen += glyph->advance;
    prev = src.glyph;
    prev_primary = primary;
  }
}

int32_t text_width(std::string_view text, int32_t height, bool bold) {
  const FaceData& f = face_of(bold);
  Scale s = scale_of(f, height);
  float pen = 0;
  uint16_t prev = 0;
  bool prev_primary = false;
  for (size_t i = 0; i < text.size();) {
    Source src = source_of(f, next_code_point(text, i), bold);
    bool primary = src.face == &f;
    if (primary && prev_primary) pen += kerning(f, prev, src.glyph, s);
    pen += advance(*src.face, src.glyph, scale_for(src, f, s, height));
    prev = src.glyph;
    prev_primary = primary;
  }
  return round_i32(pen);
}

int32_t baseline(int32_t height, bool bold) { return round_i32(scale_of(face_of(bold), height).ascent_px); }

std::shared_ptr<const Glyph> cached_glyph(uint32_t code_point, int32_t height, bool bold) {
  const FaceData& f = face_of(bold);
  Source src = source_of(f, code_point, bold);
  Scale s = scale_of(f, height);
  return lookup(*src.face, code_point, src.glyph, height, bold, scale_for(src, f, s, height));
}

size_t glyph_cache_size() { return glyph_cache.map.size(); }

}  // namespace kv
