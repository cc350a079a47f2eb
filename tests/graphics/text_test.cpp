// Text measuring and drawing with the embedded faces: sizes and baselines by height, widths
// against advances read independently from the installed font files, glyph placement and the
// blend rule against the cached coverage, clipping, the per-thread glyph cache, Vietnamese
// text, characters from the fallback faces, the three natives, and the Font class driven from
// Java.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "test_paths.h"
#include "vm/machine_support.h"
#include "vm/run_support.h"
#include "vm/heap.h"
#include "vm/native.h"
#include "vm/objects.h"
#include "vm/text.h"
#include "vm/midp/font_files.h"
#include "vm/midp/text_draw.h"
#include "vm/vm.h"

namespace kv {
namespace {

constexpr const char* kFontFiles[] = {"/usr/share/fonts/truetype/quicksand/Quicksand-Medium.ttf",
                                      "/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf"};

// Unscaled advances straight from the installed font file, as the oracle for widths.
class QuicksandFile {
 public:
  explicit QuicksandFile(bool bold) {
    FT_Init_FreeType(&library_);
    if (FT_New_Face(library_, kFontFiles[bold], 0, &face_) != 0) face_ = nullptr;
  }
  ~QuicksandFile() {
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  bool ok() const { return face_ != nullptr; }
  int32_t advance_units(char32_t c) const {
    FT_Load_Glyph(face_, FT_Get_Char_Index(face_, c), FT_LOAD_NO_SCALE);
    return int32_t(face_->glyph->advance.x);
  }
  bool has(char32_t c) const { return FT_Get_Char_Index(face_, c) != 0; }
  // The width rule: a 32-bit float pen summing advance × px / 1000 (no kern table), rounded.
  int32_t width(std::u32string_view s, int32_t height) const {
    float px = float(height) / 1.25f;
    float pen = 0;
    for (char32_t c : s) pen += float(advance_units(c)) * px / 1000.0f;
    return int32_t(std::round(pen));
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

std::string utf8(std::u32string_view s) {
  std::u16string u16;
  for (char32_t c : s) {
    if (c >= 0x10000) {
      u16 += char16_t(0xD800 + ((c - 0x10000) >> 10));
      u16 += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      u16 += char16_t(c);
    }
  }
  return utf16_to_string(test::units(u16));
}

// The natives' view of a surface: rows of max(width, 1), the clip cut to the complete rows.
Raster raster(int32_t* words, size_t length, int32_t width, int32_t cx, int32_t cy, int32_t cw, int32_t ch) {
  Raster r;
  r.pixels = reinterpret_cast<uint32_t*>(words);
  r.length = int64_t(length);
  r.stride = std::max<int64_t>(width, 1);
  r.rows = r.length / r.stride;
  r.x0 = std::max<int64_t>(cx, 0);
  r.y0 = std::max<int64_t>(cy, 0);
  r.x1 = std::min<int64_t>(r.stride, int64_t(cx) + std::max<int64_t>(cw, 0));
  r.y1 = std::min<int64_t>(r.rows, int64_t(cy) + std::max<int64_t>(ch, 0));
  return r;
}

// An ARGB surface filled with one colour, with guard words after its last pixel.
struct Surface {
  static constexpr size_t kGuard = 64;
  static constexpr int32_t kGuardWord = 0x5A5A5A5A;
  int32_t width, height;
  std::vector<int32_t> words;

  Surface(int32_t w, int32_t h, uint32_t fill) : width(w), height(h), words(size_t(w * h) + kGuard, kGuardWord) {
    std::fill_n(words.begin(), w * h, int32_t(fill));
  }
  Raster target() { return clipped(0, 0, width, height); }
  Raster clipped(int32_t cx, int32_t cy, int32_t cw, int32_t ch) {
    return raster(words.data(), size_t(width * height), width, cx, cy, cw, ch);
  }
  uint32_t at(int32_t x, int32_t y) const { return uint32_t(words[size_t(y * width + x)]); }
  bool guards_intact() const {
    return std::all_of(words.begin() + width * height, words.end(), [](int32_t w) { return w == kGuardWord; });
  }
};

struct Box {
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;  // inclusive
  bool empty() const { return x0 > x1; }
};

// The pixels that differ from the fill colour.
Box ink(const Surface& s, uint32_t fill) {
  Box b;
  for (int32_t y = 0; y < s.height; ++y) {
    for (int32_t x = 0; x < s.width; ++x) {
      if (s.at(x, y) == fill) continue;
      b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
      b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
    }
  }
  return b;
}

// round((s × a + d × (255 − a)) / 255) in exact arithmetic, the rule's own statement.
uint32_t blended(uint32_t src_rgb, uint32_t a, uint32_t dst) {
  if (a == 0) return dst;
  if (a == 255) return 0xFF000000u | src_rgb;
  auto mix = [&](int shift) {
    double x = double(src_rgb >> shift & 0xFF) * a + double(dst >> shift & 0xFF) * (255 - a);
    return uint32_t(std::floor(x / 255.0 + 0.5)) << shift;
  };
  uint32_t da = dst >> 24;
  uint32_t out_a = da == 255 ? 255 : a + uint32_t(std::floor(double(da) * (255 - a) / 255.0 + 0.5));
  return out_a << 24 | mix(16) | mix(8) | mix(0);
}

TEST(TextFaces, ReportTheDesignMetricsTheSizesAreDerivedFrom) {
  for (bool bold : {false, true}) {
    SCOPED_TRACE(bold);
    FaceMetrics m = face_metrics(bold);
    EXPECT_EQ(m.units_per_em, 1000);
    EXPECT_EQ(m.ascent, 1000);
    EXPECT_EQ(m.descent, -250);
    EXPECT_FALSE(m.has_kern);
  }
}

TEST(TextFaces, BytesThatAreNoFontAreTheFatalBrokenFontError) {
  std::vector<uint8_t> real = test::file_bytes(kFontFiles[0]);
  ASSERT_GT(real.size(), 1000u);
  const std::vector<std::vector<uint8_t>> cases = {
      {},                                              // nothing
      {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'},  // text
      {0x00, 0x01, 0x00, 0x00, 0x00, 0x10},            // TrueType version, 16 tables, then nothing
      std::vector<uint8_t>(real.begin(), real.begin() + 200),  // the table directory alone
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(test::fatal_text([&] { parse_face(cases[i]); }), "font nhúng hỏng");
  }
}

TEST(TextMetrics, BaselineIsTheRoundedAscentOfTheHeight) {
  struct Case {
    int32_t height, baseline;
  };
  // Heights 13, 16, 20 rasterise at 10.4, 12.8 and 16 px; the ascent is the whole em.
  constexpr std::array<Case, 6> cases = {{{13, 10}, {16, 13}, {20, 16}, {8, 6}, {1, 1}, {-7, 1}}};
  for (const Case& c : cases) {
    for (bool bold : {false, true}) {
      SCOPED_TRACE(testing::Message() << "height " << c.height << " bold " << bold);
      EXPECT_EQ(baseline(c.height, bold), c.baseline);
    }
  }
}

TEST(TextMetrics, WidthIsTheRoundedSumOfAdvancesAtFourFifthsOfTheHeight) {
  const std::u32string texts[] = {U"W", U"Hello, World!", U"iiiiiiiiii", U"0123456789 score", U"Tiếng Việt"};
  for (bool bold : {false, true}) {
    QuicksandFile file(bold);
    ASSERT_TRUE(file.ok());
    for (int32_t height : {13, 16, 20, 31}) {
      for (const std::u32string& t : texts) {
        SCOPED_TRACE(testing::Message() << utf8(t) << " height " << height << " bold " << bold);
        EXPECT_EQ(text_width(utf8(t), height, bold), file.width(t, height));
      }
    }
  }
}

TEST(TextMetrics, AStringIsMeasuredAsAWholeNotAsRoundedCharacters) {
  // 'i' is 2.9 pixels wide at height 16 in the regular face (an advance of 227 units):
  // ten of them are 29, not ten times 3.
  QuicksandFile file(false);
  ASSERT_TRUE(file.ok());
  ASSERT_EQ(file.advance_units(U'i'), 227);
  EXPECT_EQ(text_width("i", 16, false), 3);
  EXPECT_EQ(text_width("iiiiiiiiii", 16, false), 29);
}

TEST(TextMetrics, EmptyTextIsZeroWideAndBoldIsWider) {
  EXPECT_EQ(text_width("", 16, false), 0);
  EXPECT_EQ(text_width("", 16, true), 0);
  for (int32_t height : {13, 16, 20}) {
    SCOPED_TRACE(height);
    EXPECT_GT(text_width("Hello World", height, true), text_width("Hello World", height, false));
    EXPECT_LT(text_width("Hello World", 13, false), text_width("Hello World", 20, false));
  }
}

// Code points that no face has (unassigned, private use of plane 16) keep glyph 0 of the
// embedded face, and so do control characters, which are never looked up elsewhere.
TEST(TextMetrics, CharactersNoFaceHasUseGlyphZerosAdvance) {
  QuicksandFile file(false);
  ASSERT_TRUE(file.ok());
  int32_t notdef = file.advance_units(U'\U0010FFFD');
  float px = 12.8f;
  EXPECT_EQ(text_width("\u0378", 16, false), int32_t(std::round(float(notdef) * px / 1000.0f)));
  EXPECT_EQ(text_width("\u0378\U0010FFFD\u0379", 16, false), int32_t(std::round(3 * float(notdef) * px / 1000.0f)));
  EXPECT_EQ(text_width("\t", 16, false), text_width("\u0378", 16, false));
  EXPECT_EQ(text_width("\u0085", 16, false), text_width("\u0378", 16, false));
}

// The fallback faces found through fontconfig; the install script installs both.
TEST(TextFallback, ThePreferredFacesAreTheInstalledDejaVuAndWenQuanYi) {
  for (bool bold : {false, true}) {
    SCOPED_TRACE(bold);
    std::vector<kv::FontFile> faces = preferred_fallback_fonts(bold);
    ASSERT_EQ(faces.size(), 2u) << "run tools/install-deps.sh";
    EXPECT_EQ(faces[0].path, bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                                  : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    EXPECT_EQ(faces[1].path, "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
  }
  EXPECT_TRUE(fallback_font_for(U'Ж', false).has_value());
  EXPECT_FALSE(fallback_font_for(0x10FFFD, false).has_value());
}

// Characters the embedded face lacks come from a face of the system with real ink; the widths
// and the metrics of the embedded characters do not change around them.
TEST(TextFallback, MissingCharactersAreDrawnFromAFaceThatHasThem) {
  QuicksandFile file(false);
  ASSERT_TRUE(file.ok());
  for (char32_t c : {U'Ж', U'Ω', U'中', U'あ'}) {
    SCOPED_TRACE(uint32_t(c));
    ASSERT_FALSE(file.has(c));
    auto glyph = cached_glyph(c, 16, false);
    EXPECT_GT(glyph->width, 0);
    EXPECT_GT(glyph->advance, 0.0f);
    EXPECT_EQ(cached_glyph(c, 16, false), glyph);  // cached like any glyph
    EXPECT_NE(text_width(utf8(std::u32string(1, c)), 16, false), text_width("\u0378", 16, false));
  }
  // Distinct characters look distinct (none is the box of glyph 0).
  auto drawn = [](const std::string& t) {
    Surface s(40, 30, 0xFFFFFFFF);
    draw_text(t, 16, false, 0xFF000000, s.target(), 5, 5);
    return s.words;
  };
  EXPECT_NE(drawn("中"), drawn("文"));
  EXPECT_NE(drawn("Ж"), drawn("\u0378"));
  // The embedded characters of a mixed line measure as they do alone.
  EXPECT_EQ(text_width("Kavrilo", 16, false), file.width(U"Kavrilo", 16));
  EXPECT_EQ(text_width("AЖ", 16, false), text_width("A", 16, false) + text_width("Ж", 16, false));
  // The bold fallback is its own, wider face.
  EXPECT_GT(text_width("ЖЖЖЖ", 16, true), text_width("ЖЖЖЖ", 16, false));
  EXPECT_EQ(baseline(16, false), 13);
}

// A fallback face is scaled so that its ascent-to-descent span is the font's height, on the
// embedded face's baseline: capitals stand on the same row as Latin ones and every glyph stays
// inside the line.
TEST(TextFallback, FallbackGlyphsShareTheBaselineAndStayInsideTheLine) {
  auto ink_of = [](const std::string& t, int32_t height) {
    Surface s(80, 60, 0xFFFFFFFF);
    draw_text(t, height, false, 0xFF000000, s.target(), 10, 10);
    return ink(s, 0xFFFFFFFF);
  };
  for (int32_t height : {13, 16, 20, 30}) {
    SCOPED_TRACE(height);
    Box latin = ink_of("H", height), cyrillic = ink_of("Н", height), greek = ink_of("Σ", height);
    Box han = ink_of("中国", height);
    ASSERT_FALSE(latin.empty() || cyrillic.empty() || greek.empty() || han.empty());
    EXPECT_NEAR(cyrillic.y1, latin.y1, 1);
    EXPECT_NEAR(greek.y1, latin.y1, 1);
    for (const Box& b : {cyrillic, greek, han}) {
      EXPECT_GE(b.y0, 10);
      EXPECT_LT(b.y1, 10 + height);
    }
    // Capitals of a similar size: within a fifth of the Latin one's height.
    EXPECT_NEAR(cyrillic.y1 - cyrillic.y0, latin.y1 - latin.y0, (latin.y1 - latin.y0) / 5 + 1);
  }
}

// Draws one character alone and compares every pixel with its cached coverage, placed by the
// rounding rule and blended by the rule's own formula.
TEST(TextDrawing, EachCoverageByteIsBlendedOnceAtItsPlacedPixel) {
  struct Case {
    const char* name;
    uint32_t colour, background;
  };
  constexpr std::array<Case, 4> cases = {{
      {"opaque black on white", 0xFF000000, 0xFFFFFFFF},
      {"half red on opaque blue", 0x80FF0000, 0xFF0000FF},
      {"half red on transparent", 0x80FF0000, 0x00000000},
      {"quarter green on half grey", 0x4000FF00, 0x80808080},
  }};
  for (const Case& c : cases) {
    for (int32_t height : {13, 16, 20}) {
      for (char32_t ch : {U'W', U'g', U'ệ'}) {
        SCOPED_TRACE(testing::Message() << c.name << " height " << height << " U+" << std::hex << uint32_t(ch));
        Surface s(40, 40, c.background);
        constexpr int32_t x = 7, y = 5;
        draw_text(utf8(std::u32string(1, ch)), height, false, c.colour, s.target(), x, y);
        auto glyph = cached_glyph(ch, height, false);
        ASSERT_GT(glyph->width, 0);
        float ascent_px = float(height) / 1.25f;
        int32_t left = int32_t(std::round(float(glyph->xmin)));
        int32_t top = int32_t(std::round(ascent_px - float(glyph->ymin + glyph->height)));
        bool covered = false;
        for (int32_t py = 0; py < s.height; ++py) {
          for (int32_t px = 0; px < s.width; ++px) {
            int32_t r = py - y - top, k = px - x - left;
            uint32_t v = 0 <= r && r < glyph->height && 0 <= k && k < glyph->width
                             ? glyph->coverage[size_t(r * glyph->width + k)]
                             : 0;
            uint32_t a = (v * (c.colour >> 24) + 127) / 255;
            covered |= v != 0;
            ASSERT_EQ(s.at(px, py), blended(c.colour & 0xFFFFFF, a, c.background)) << px << "," << py;
          }
        }
        EXPECT_TRUE(covered);
        EXPECT_TRUE(s.guards_intact());
      }
    }
  }
}

TEST(TextDrawing, TranslucentFullCoverageIsBlendedNeverOverwritten) {
  Surface s(60, 30, 0xFF0000FF);
  draw_text("MW", 20, true, 0x80FF0000, s.target(), 2, 2);
  // Full coverage at alpha 128 over blue: red round(255 × 128 / 255), blue round(255 × 127 / 255).
  size_t full = 0;
  for (int32_t y = 0; y < s.height; ++y) {
    for (int32_t x = 0; x < s.width; ++x) {
      uint32_t p = s.at(x, y);
      EXPECT_NE(p, 0x80FF0000u);
      EXPECT_EQ(p >> 24, 0xFFu);
      full += p == 0xFF80007F;
    }
  }
  EXPECT_GT(full, 10u);
}

TEST(TextDrawing, AlphaZeroDrawsNothing) {
  Surface s(60, 30, 0xFF123456);
  draw_text("MW", 20, false, 0x00FFFFFF, s.target(), 2, 2);
  EXPECT_TRUE(ink(s, 0xFF123456).empty());
}

TEST(TextDrawing, InkStaysInsideTheLineBoxOfTheMeasuredWidthAndHeight) {
  const char* texts[] = {"Hello, World!", "jumpy quirk", "0123456789", "Xin chào các bạn"};
  for (bool bold : {false, true}) {
    for (int32_t height : {13, 16, 20}) {
      for (const char* t : texts) {
        SCOPED_TRACE(testing::Message() << t << " height " << height << " bold " << bold);
        Surface s(240, 40, 0xFFFFFFFF);
        constexpr int32_t x = 10, y = 8;
        draw_text(t, height, bold, 0xFF000000, s.target(), x, y);
        Box b = ink(s, 0xFFFFFFFF);
        ASSERT_FALSE(b.empty());
        int32_t w = text_width(t, height, bold);
        EXPECT_GE(b.x0, x - 1);
        EXPECT_LE(b.x1, x + w + 1);
        EXPECT_GT(b.x1 - b.x0, w * 3 / 4);
        EXPECT_GE(b.y0, y);
        EXPECT_LT(b.y1, y + height + 1);
        EXPECT_LT(b.y0, y + height / 2);  // capitals and ascenders reach the upper half
      }
    }
  }
}

TEST(TextDrawing, ClipWindowMasksTheDrawingExactly) {
  struct Clip {
    int32_t cx, cy, cw, ch;
  };
  constexpr std::array<Clip, 6> clips = {{
      {20, 10, 30, 8},               // a window through the middle of the line
      {-50, -50, 80, 70},            // starts off the surface
      {100, 20, 1000, 1000},         // runs past the right and bottom edges
      {0, 0, 0, 40},                 // empty
      {30, 30, -5, 10},              // negative width
      {0, 0, 2147483647, 2147483647},  // unbounded
  }};
  Surface full(120, 40, 0xFF202020);
  draw_text("Kavrilo ếch Ữ", 20, false, 0xFFFFCC00, full.target(), -3, 12);
  for (const Clip& c : clips) {
    SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy << " " << c.cw << "x" << c.ch);
    Surface s(120, 40, 0xFF202020);
    draw_text("Kavrilo ếch Ữ", 20, false, 0xFFFFCC00, s.clipped(c.cx, c.cy, c.cw, c.ch), -3, 12);
    int64_t x0 = std::max(c.cx, 0), y0 = std::max(c.cy, 0);
    int64_t x1 = std::min<int64_t>(120, int64_t(c.cx) + std::max(c.cw, 0));
    int64_t y1 = std::min<int64_t>(40, int64_t(c.cy) + std::max(c.ch, 0));
    for (int32_t y = 0; y < 40; ++y) {
      for (int32_t x = 0; x < 120; ++x) {
        bool inside = x0 <= x && x < x1 && y0 <= y && y < y1;
        ASSERT_EQ(s.at(x, y), inside ? full.at(x, y) : 0xFF202020u) << x << "," << y;
      }
    }
  }
}

TEST(TextDrawing, TextOffTheSurfaceTouchesNothingOutsideIt) {
  struct Case {
    int32_t width, height;
    size_t length;  // a last row shorter than the width is never drawn
    int64_t x, y;
  };
  constexpr std::array<Case, 6> cases = {{
      {50, 20, 1000, -30, 0},
      {50, 20, 1000, 40, 10},
      {50, 20, 1000, 0, -12},
      {50, 20, 1000, 0, 15},
      {50, 20, 990, 0, 10},
      {50, 20, 1000, INT64_C(1) << 40, INT64_C(-1) << 40},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " length " << c.length);
    std::vector<int32_t> words(c.length + 64, 0x5A5A5A5A);
    std::fill_n(words.begin(), c.length, int32_t(0xFFFFFFFF));
    draw_text("WWWWWWWW gggg", 16, true, 0xFF000000, raster(words.data(), c.length, c.width, 0, 0, 50, 20),
              c.x, c.y);
    size_t complete = c.length / size_t(c.width) * size_t(c.width);
    EXPECT_TRUE(std::all_of(words.begin() + complete, words.end(), [&](int32_t w) {
      return w == 0x5A5A5A5A || w == int32_t(0xFFFFFFFF);
    }));
    EXPECT_TRUE(std::all_of(words.begin() + c.length, words.end(), [](int32_t w) { return w == 0x5A5A5A5A; }));
  }
}

TEST(TextDrawing, VietnameseLettersPrecomposedOrCombiningDrawWithTheirMarks) {
  QuicksandFile file(false);
  ASSERT_TRUE(file.ok());
  for (char32_t c : {U'ạ', U'ệ', U'ữ', U'Đ', U'ơ', U'ư', U'\u0301', U'\u0302', U'\u0323'}) {
    SCOPED_TRACE(uint32_t(c));
    EXPECT_TRUE(file.has(c));
  }
  // Precomposed and decomposed "ế" measure alike, since combining marks do not advance.
  const std::string precomposed = "Tiếng Việt", decomposed = "Tie\u0302\u0301ng Vie\u0323\u0302t";
  EXPECT_EQ(text_width(decomposed, 16, false), text_width(precomposed, 16, false));
  EXPECT_EQ(text_width("e\u0302\u0301", 16, false), text_width("e", 16, false));

  auto ink_of = [](const std::string& t) {
    Surface s(60, 30, 0xFFFFFFFF);
    draw_text(t, 20, false, 0xFF000000, s.target(), 10, 4);
    return ink(s, 0xFFFFFFFF);
  };
  Box e = ink_of("e"), acute = ink_of("e\u0302\u0301"), dot = ink_of("e\u0323"), pre = ink_of("ế");
  ASSERT_FALSE(e.empty());
  EXPECT_LT(acute.y0, e.y0 - 2);  // the marks sit above the letter
  EXPECT_GT(dot.y1, e.y1 + 1);    // the dot below it
  EXPECT_GE(acute.x0, e.x0 - 1);  // over the letter, not after it
  EXPECT_LE(acute.x1, e.x1 + 3);
  EXPECT_LT(pre.y0, e.y0 - 2);
}

TEST(TextDrawing, CharactersNoFaceHasDrawGlyphZero) {
  auto drawn = [](const std::string& t) {
    Surface s(40, 30, 0xFFFFFFFF);
    draw_text(t, 16, false, 0xFF000000, s.target(), 5, 5);
    return s.words;
  };
  std::vector<int32_t> box = drawn("\u0378");
  EXPECT_NE(box, drawn(" "));  // glyph 0 has ink: a box
  EXPECT_EQ(box, drawn("\U0010FFFD"));
  EXPECT_EQ(box, drawn("\t"));
}

// The cache of a new thread starts empty; other tests of this thread have filled its own.
TEST(TextGlyphCache, HoldsAtMost4096GlyphsAndIsEmptiedWholeWhenFull) {
  std::thread([] {
    EXPECT_EQ(glyph_cache_size(), 0u);
    Surface s(20, 20, 0xFFFFFFFF);
    // Distinct keys: the character, the height and the weight each count.
    draw_text("A", 16, false, 0xFF000000, s.target(), 0, 0);
    draw_text("A", 16, true, 0xFF000000, s.target(), 0, 0);
    draw_text("A", 17, false, 0xFF000000, s.target(), 0, 0);
    draw_text("AAA", 16, false, 0xFF000000, s.target(), 0, 0);
    EXPECT_EQ(glyph_cache_size(), 3u);
    auto first = cached_glyph(U'A', 16, false);
    EXPECT_EQ(cached_glyph(U'A', 16, false), first);
    // Characters of a fallback face make entries of their own.
    for (char32_t c = 0x4E00; glyph_cache_size() < kGlyphCacheEntries; ++c) {
      draw_text(utf8(std::u32string(1, c)), 16, false, 0xFF000000, s.target(), 0, 0);
    }
    EXPECT_EQ(cached_glyph(U'A', 16, false), first);
    EXPECT_EQ(glyph_cache_size(), kGlyphCacheEntries);
    draw_text("Z", 16, false, 0xFF000000, s.target(), 0, 0);
    EXPECT_EQ(glyph_cache_size(), 1u);
    // A glyph held across the emptying stays whole; the cache makes a new one.
    auto again = cached_glyph(U'A', 16, false);
    EXPECT_NE(again, first);
    EXPECT_EQ(again->coverage, first->coverage);
    EXPECT_EQ(glyph_cache_size(), 2u);
  }).join();
}

TEST(TextGlyphCache, LargeFontsAreBoundedByCoverageBytesToo) {
  std::thread([] {
    Surface s(20, 20, 0xFFFFFFFF);
    // Glyphs at height 1500 are over half a megabyte each: the cache never holds 40 of them.
    for (char32_t c = U'A'; c <= U'Z'; ++c) draw_text(utf8(std::u32string(1, c)), 1500, true, 0xFF000000, s.target(), 0, 0);
    for (char32_t c = U'a'; c <= U'n'; ++c) draw_text(utf8(std::u32string(1, c)), 1500, true, 0xFF000000, s.target(), 0, 0);
    EXPECT_LT(glyph_cache_size(), 40u);
    // Sizes beyond any surface measure but are not rasterised.
    EXPECT_EQ(cached_glyph(U'W', 100000, false)->coverage.size(), 0u);
    EXPECT_GT(text_width("W", 100000, false), 50000);
    EXPECT_EQ(text_width("WWWW", 2147483647, true), 2147483647);
  }).join();
}

TEST(TextGlyphCache, ThreadsDrawAtOnceWithTheirOwnCaches) {
  auto work = [] {
    Surface s(240, 30, 0xFFFFFFFF);
    for (int i = 0; i < 50; ++i) draw_text("Điểm: " + std::to_string(i), 13 + i % 8, i % 2 == 1, 0xFF000000, s.target(), 0, 0);
    return glyph_cache_size();
  };
  std::vector<std::thread> threads;
  std::vector<size_t> sizes(4);
  for (size_t i = 0; i < sizes.size(); ++i) threads.emplace_back([&, i] { sizes[i] = work(); });
  for (auto& t : threads) t.join();
  for (size_t n : sizes) EXPECT_EQ(n, sizes[0]);
}

// The natives, called through the machine's native map as the Java classes call them.
class TextNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    vm = test::classlib_machine();
    ASSERT_TRUE(vm);
    vm->threads.emplace_back();
  }

  NativeOutcome call(const std::string& signature, std::vector<Value> args) {
    auto it = vm->natives.find(signature);
    if (it == vm->natives.end()) {
      ADD_FAILURE() << "no native " << signature;
      return NativeOutcome::make_return();
    }
    CallingThread caller{frames, 0};
    return it->second(*vm, caller, args);
  }
  ObjId pin(ObjId id) {
    vm->pinned.push_back(id);
    return id;
  }
  Value str(std::u16string_view s) { return Value::make_ref(pin(make_string(*vm, test::units(s)))); }
  Value int_array(size_t n, int32_t fill) {
    auto cls = load_class(*vm, "[I");
    EXPECT_TRUE(cls.ok());
    ObjId a = pin(alloc_array(*vm, cls.ok() ? *cls : 0, n));
    std::fill_n(heap_entry(vm->heap, a).data.elements<int32_t>(), n, fill);
    return Value::make_ref(a);
  }
  std::vector<int32_t> words(const Value& array) {
    const ObjectData& d = heap_entry(vm->heap, array.ref).data;
    return {d.elements<int32_t>(), d.elements<int32_t>() + d.length()};
  }
  int32_t int_result(const NativeOutcome& o) {
    EXPECT_EQ(o.kind, NativeOutcome::Return);
    return o.result ? as_int(*o.result) : INT32_MIN;
  }
  NativeOutcome text(const Value& pixels, int32_t width, const Value& s, int32_t x, int32_t y, int32_t height,
                     int32_t style, uint32_t colour, int32_t cw = 100) {
    auto I = [](int32_t v) { return Value::make_int(v); };
    return call("javax/microedition/lcdui/Graphics.text([IIIIIILjava/lang/String;IIIII)V",
                {pixels, I(width), I(0), I(0), I(cw), I(30), s, I(x), I(y), I(height), I(style), I(int32_t(colour))});
  }

  std::unique_ptr<Vm> vm;
  std::vector<Frame> frames;
};

TEST_F(TextNatives, TextDrawsTheStringInTheFaceOfStyleBitZero) {
  struct Case {
    int32_t style;
    bool bold;
  };
  constexpr std::array<Case, 4> cases = {{{0, false}, {1, true}, {2 | 4, false}, {1 | 2 | 4, true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Value pixels = int_array(100 * 30, int32_t(0xFFFFFFFF));
    NativeOutcome o = text(pixels, 100, str(u"Việt Nam"), 3, 4, 16, c.style, 0xFF102030, 60);
    EXPECT_EQ(o.kind, NativeOutcome::Return);
    EXPECT_FALSE(o.result);
    Surface want(100, 30, 0xFFFFFFFF);
    draw_text("Việt Nam", 16, c.bold, 0xFF102030, want.clipped(0, 0, 60, 30), 3, 4);
    want.words.resize(100 * 30);
    EXPECT_EQ(words(pixels), want.words);
  }
}

TEST_F(TextNatives, TextWithoutAnIntArraySurfaceOrStringDoesNothing) {
  EXPECT_EQ(text(Value::make_ref(0), 100, str(u"abc"), 0, 0, 16, 0, 0xFF000000).kind, NativeOutcome::Return);
  auto bytes_cls = load_class(*vm, "[B");
  ASSERT_TRUE(bytes_cls.ok());
  Value bytes = Value::make_ref(pin(alloc_array(*vm, *bytes_cls, 3000)));
  EXPECT_EQ(text(bytes, 100, str(u"abc"), 0, 0, 16, 0, 0xFF000000).kind, NativeOutcome::Return);
  EXPECT_THAT(std::vector<uint8_t>(heap_entry(vm->heap, bytes.ref).data.elements<uint8_t>(),
                                   heap_entry(vm->heap, bytes.ref).data.elements<uint8_t>() + 3000),
              testing::Each(0));
  Value pixels = int_array(100 * 30, 7);
  EXPECT_EQ(text(pixels, 100, Value::make_ref(0), 0, 0, 16, 0, 0xFF000000).kind, NativeOutcome::Return);
  EXPECT_THAT(words(pixels), testing::Each(7));
  // A zero or negative width is a surface of one-pixel rows.
  Value column = int_array(40, int32_t(0xFFFFFFFF));
  EXPECT_EQ(text(column, -5, str(u"|||"), 0, 0, 16, 0, 0xFF000000).kind, NativeOutcome::Return);
  EXPECT_THAT(words(column), testing::Not(testing::Each(int32_t(0xFFFFFFFF))));
}

TEST_F(TextNatives, MeasureAndBaselineFollowTheTextModule) {
  const char* measure = "javax/microedition/lcdui/Font.measure(Ljava/lang/String;II)I";
  const char* base = "javax/microedition/lcdui/Font.baseline(II)I";
  auto I = [](int32_t v) { return Value::make_int(v); };
  EXPECT_EQ(int_result(call(measure, {str(u"Xin chào"), I(16), I(0)})), text_width("Xin chào", 16, false));
  EXPECT_EQ(int_result(call(measure, {str(u"Xin chào"), I(20), I(5)})), text_width("Xin chào", 20, true));
  EXPECT_EQ(int_result(call(measure, {Value::make_ref(0), I(16), I(0)})), 0);
  EXPECT_EQ(int_result(call(measure, {str(u""), I(16), I(1)})), 0);
  // An unpaired surrogate measures as U+FFFD.
  EXPECT_EQ(int_result(call(measure, {str(u"\xD800"), I(16), I(0)})), text_width("\uFFFD", 16, false));
  EXPECT_EQ(int_result(call(base, {I(13), I(0)})), 10);
  EXPECT_EQ(int_result(call(base, {I(16), I(1)})), 13);
  EXPECT_EQ(int_result(call(base, {I(20), I(7)})), 16);
}

// The Font class from Java: one line of output per property.
TEST(FontClass, SizesStylesWidthsAndArgumentChecksSeenFromJava) {
  auto vm = test::fixture_machine("midlet_font");
  ASSERT_TRUE(vm);
  EXPECT_EQ(test::run_main(*vm, "FontProbe"), "finished");
  std::string out = take_log_text(*vm);
  const std::string want = std::string() +
                           "default is getFont(0,0,0): true\n"
                           "default: face 0 style 0 size 0 height 16 baseline 13 plain true\n"
                           "static text, input text: true true\n"
                           "getFont(2): IllegalArgumentException\n"
                           "getFont(-1): IllegalArgumentException\n"
                           "bold medium: new true height 16 baseline 13 bold true plain false\n"
                           "equal arguments, distinct objects: true\n"
                           "small: height 13 baseline 10\n"
                           "large: height 20 baseline 16\n"
                           "size 99: height 16 size 99\n"
                           "italic underlined: true true false\n"
                           "monospace face: 32\n"
                           "empty, null: 0 0\n"
                           "bold wider: true\n"
                           "charWidth W = stringWidth W: true\n"
                           "charsWidth middle = stringWidth: true\n"
                           "charsWidth(-1,1): ArrayIndexOutOfBoundsException\n"
                           "charsWidth(0,-1): ArrayIndexOutOfBoundsException\n"
                           "charsWidth(3,4): ArrayIndexOutOfBoundsException\n"
                           "charsWidth(1,MAX): ArrayIndexOutOfBoundsException\n"
                           "charsWidth(6,0): 0\n"
                           "substringWidth = stringWidth of substring: true\n"
                           "substringWidth(4,5): StringIndexOutOfBoundsException\n"
                           "large wider than small: true\n";
  EXPECT_EQ(out, want);
}

}  // namespace
}  // namespace kv
