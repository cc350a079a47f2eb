// The shape natives and the frame flush, pixel by pixel on small surfaces: the blend rule,
// the clip window (negative and huge values never wrap), fills, lines, triangles, arcs, rounded
// rectangles and the frame hand-over.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <string>

#include "../vm/machine_support.h"
#include "graphics_support.h"
#include "vm/fatal.h"
#include "vm/midp/graphics.h"
#include "vm/midp/raster.h"
#include "vm/midp/state.h"

namespace kv {
namespace {

using test::kInk;
using test::kPaper;
using test::Surface;

// The rule written out in floating point: round(x / 255) per channel, alpha kept opaque.
uint32_t reference_blend(uint32_t d, uint32_t s) {
  // Channels are stored unpremultiplied, so the source alpha weighs the source channel and 255 - a
  // the destination. The two early returns matter: alpha 0 leaves the destination whole, even its
  // hidden colour, and alpha 255 replaces it whole.
  const uint32_t a = s >> 24;
  if (a == 0) return d;
  if (a == 255) return s;
  uint32_t out = 0;
  // Shifts 0, 8 and 16 are blue, green and red. For 0x80FF0000 over 0xFF0000FF, blue is (0 * 128 +
  // 255 * 127) / 255 = 127 and red is 255 * 128 / 255 = 128, which gives 0x80007F below the alpha.
  for (int shift = 0; shift <= 16; shift += 8) {
    const double x = double((s >> shift) & 0xFF) * a + double((d >> shift) & 0xFF) * (255 - a);
    out |= uint32_t(std::lround(x / 255.0)) << shift;
  }
  // Alpha follows its own rule. An opaque destination stays at 255; otherwise the uncovered share
  // of the old alpha is added to a. With a = 128 over 0x40 that is 128 + round(64 * 127 / 255) =
  // 128 + 32 = 160.
  const uint32_t da = d >> 24;
  const uint32_t oa = da == 255 ? 255 : a + uint32_t(std::lround(double(da) * (255 - a) / 255.0));
  return out | oa << 24;
}

// Runs 256 alphas against five destinations and four colours. The destinations include opaque,
// fully transparent and partly transparent pixels, because alpha is computed differently for an
// opaque one.
TEST(Blend, EveryAlphaMatchesRoundedMixingWithoutPremultiplication) {
  constexpr std::array<uint32_t, 5> kDestinations = {0xFF000000, 0xFFFFFFFF, 0xFF123456, 0x00000000, 0x40FF8001};
  constexpr std::array<uint32_t, 4> kColours = {0x000000, 0xFFFFFF, 0x89ABCD, 0x7F80FF};
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t d : kDestinations) {
      for (uint32_t c : kColours) {
        const uint32_t s = a << 24 | c;
        uint32_t got = d;
        blend_pixel(got, s);
        ASSERT_EQ(got, reference_blend(d, s)) << std::hex << "src " << s << " dst " << d;
      }
    }
  }
}

// Fixed results next to the computed reference. The transparent pixel still takes part in the mix
// with its stored black, so red becomes 255 * 128 / 255 = 0x80 and not 0xFF.
TEST(Blend, HalfAlphaKeepsAnOpaquePixelOpaqueAndATransparentOneHalfTransparent) {
  uint32_t opaque = 0xFF0000FF, clear = 0x00000000;
  blend_pixel(opaque, 0x80FF0000);
  blend_pixel(clear, 0x80FF0000);
  EXPECT_EQ(opaque, 0xFF80007Fu);
  EXPECT_EQ(clear, 0x80800000u);
}

// One fill with its clip. The expected picture has the top row first and rows joined by a newline,
// as Surface::picture writes it.
struct ClipCase {
  const char* name;
  int32_t cx, cy, cw, ch;  // clip
  int32_t x, y, w, h;      // rectangle
  const char* picture;
};

TEST(Fill, CoversTheRectangleInsideTheClipWithoutWrapping) {
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  // The extreme cases put x + w beyond or just at the edge of 32 bits. A clip from 2 with width
  // INT32_MAX has an end that does not fit in int32_t and must still cover columns 2 and 3, while
  // INT32_MIN + INT32_MAX is -1, an end left of column 0.
  constexpr std::array<ClipCase, 10> kCases = {{
      {"whole surface", 0, 0, 4, 3, 0, 0, 4, 3, "####\n####\n####"},
      {"inner clip", 1, 1, 2, 1, 0, 0, 4, 3, "....\n.##.\n...."},
      {"clip left of the surface", -10, -10, 5, 5, 0, 0, 4, 3, "....\n....\n...."},
      {"clip of maximal size from inside", 2, 1, kMax, kMax, 0, 0, 4, 3, "....\n..##\n..##"},
      {"clip from the far right", kMax, 0, kMax, 3, 0, 0, 4, 3, "....\n....\n...."},
      {"clip ending just left of the surface", kMin, kMin, kMax, kMax, 0, 0, 4, 3, "....\n....\n...."},
      {"rectangle ending at -1", 0, 0, 4, 3, kMin, 0, kMax, 3, "....\n....\n...."},
      {"rectangle from far left over the surface", 0, 0, 4, 3, -5, 1, kMax, 1, "....\n####\n...."},
      {"rectangle from the far right", 0, 0, 4, 3, kMax, 0, kMax, 3, "....\n....\n...."},
      {"empty sizes", 0, 0, 4, 3, 1, 1, 0, -1, "....\n....\n...."},
  }};
  for (const ClipCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new surface per case keeps ink from an earlier fill out of the next picture.
    Surface s(4, 3);
    s.clip(c.cx, c.cy, c.cw, c.ch);
    s.call(n_Graphics_fill, {c.x, c.y, c.w, c.h, kInk});
    EXPECT_EQ(s.picture(), c.picture);
  }
}

TEST(Fill, OpaqueRowsOfEveryLengthAndStartEndWhereTheyShould) {
  // Opaque rows are written in blocks of four pixels and a rest: every length and start.
  for (int32_t x = 0; x < 4; ++x) {
    // From x = 0 the widths 1 to 11 give zero, one and two whole blocks with each possible rest of
    // 0 to 3 pixels. The bound 11 - x keeps the run inside the row, so the clip never shortens it.
    for (int32_t w = 1; w <= 11 - x; ++w) {
      SCOPED_TRACE("x " + std::to_string(x) + ", width " + std::to_string(w));
      Surface s(11, 2);
      s.call(n_Graphics_fill, {x, 1, w, 1, kInk});
      // Row 0 must stay paper and row 1 must have exactly w inked pixels after x untouched ones.
      // For x = 3 and w = 5 that row is "...#####...".
      EXPECT_EQ(s.picture(), std::string(11, '.') + "\n" + std::string(size_t(x), '.') + std::string(size_t(w), '#') +
                                 std::string(size_t(11 - x - w), '.'));
    }
  }
}

TEST(Fill, TranslucentColourBlendsOnceAndTransparentColourDrawsNothing) {
  Surface s(3, 1);
  // The two fills touch different pixels, so pixels 0 and 1 are blended once and pixel 2 meets
  // only the alpha 0 colour.
  s.call(n_Graphics_fill, {0, 0, 2, 1, 0x80000000});
  s.call(n_Graphics_fill, {2, 0, 1, 1, 0x00123456});
  // Half-transparent black over white gives 127 per channel. A second blend of the same pixel
  // would bring it down to 63, so this also catches a pixel visited twice.
  EXPECT_EQ(s.at(0, 0), reference_blend(kPaper, 0x80000000));
  EXPECT_EQ(s.at(1, 0), s.at(0, 0));
  EXPECT_EQ(s.at(2, 0), kPaper);
}

TEST(Fill, AnIncompleteLastRowIsNeverDrawn) {
  Vm vm;
  std::vector<Frame> frames;
  CallingThread caller{frames, 0};
  // Ten ints with a row width of 4 are two whole rows and two spare elements. The arguments are
  // built by hand because Surface allocates exactly width * height elements.
  ObjId array = heap_alloc(vm.heap, 0, ObjectData::array(DataKind::Int, 10));
  std::vector<Value> args = {Value::make_ref(array), Value::make_int(4)};
  // Clip (0, 0, 100, 100) and rectangle (-5, -5, 100, 100) both reach far past the data, so only
  // the array length can stop the fill. Elements 0 to 7 get ink, and 8 and 9 keep their 0.
  for (int32_t v : {0, 0, 100, 100, -5, -5, 100, 100, int32_t(kInk)}) args.push_back(Value::make_int(v));
  n_Graphics_fill(vm, caller, args);
  const int32_t* p = heap_entry(vm.heap, array).data.elements<int32_t>();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(uint32_t(p[i]), i < 8 ? kInk : 0u) << i;
}

TEST(Fill, NullOrNonIntDestinationIsANoOp) {
  Vm vm;
  std::vector<Frame> frames;
  CallingThread caller{frames, 0};
  ObjId bytes = heap_alloc(vm.heap, 0, ObjectData::array(DataKind::Byte, 16));
  // Object id 0 is the null reference. The byte array has 16 elements, enough for a 4 x 4 surface
  // by count, so it has to be turned down for its element kind and not for its length.
  for (ObjId destination : {ObjId(0), bytes}) {
    std::vector<Value> args = {Value::make_ref(destination)};
    for (int32_t v : {4, 0, 0, 4, 4, 0, 0, 4, 4, int32_t(kInk)}) args.push_back(Value::make_int(v));
    // The native returns normally here instead of raising a Java exception.
    EXPECT_EQ(n_Graphics_fill(vm, caller, args).kind, NativeOutcome::Return);
  }
  const int8_t* b = heap_entry(vm.heap, bytes).data.elements<int8_t>();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b[i], 0);
}

TEST(ShapeNatives, AnArgumentOfTheWrongKindIsFatal) {
  Surface s(2, 2);
  // Slots 0 to 5 are the surface, its width and the clip. The long sits where the first coordinate
  // belongs and the double where the colour belongs; the expected message names the long, the
  // earlier of the two.
  std::vector<Value> args = {Value::make_ref(s.array), Value::make_int(2), Value::make_int(0), Value::make_int(0),
                             Value::make_int(2),       Value::make_int(2), Value::make_long(5), Value::make_int(0),
                             Value::make_int(1),       Value::make_int(1), Value::make_double(2.0)};
  CallingThread caller{s.frames, 0};
  EXPECT_EQ(test::fatal_text([&] { n_Graphics_line(s.vm, caller, args); }), "expected int, got Long(5)");
  // The long and the double are still in the list, yet fill must complain about the surface, which
  // comes before them.
  args[0] = Value::make_int(1);
  EXPECT_EQ(test::fatal_text([&] { n_Graphics_fill(s.vm, caller, args); }), "expected reference, got Int(1)");
}

TEST(ShapeNatives, AFreedSurfaceIsFatal) {
  Surface s(2, 2);
  // Collecting with no roots frees the array, while s.array keeps its old id. Using that id must
  // stop the machine and not read whatever the slot holds now.
  collect_garbage(s.vm.heap, {});
  EXPECT_EQ(test::fatal_text([&] { s.call(n_Graphics_fill, {0, 0, 1, 1, kInk}); }), "dangling object reference");
}

// The points are x, y pairs. A line uses the first two pairs and leaves the rest zero; a triangle
// uses all three.
struct ShapeCase {
  const char* name;
  std::array<int32_t, 6> points;
  const char* picture;
};

TEST(Line, BresenhamDrawsBothEndsAndOnlyInsideTheClip) {
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  // In both slanted cases the start's row or column gets two points and the end's gets three, so
  // the place of the step depends on which end comes first. The last case spans more than 32 bits
  // can hold and starts so far left that the bounded walk ends before the surface.
  constexpr std::array<ShapeCase, 7> kCases = {{
      {"diagonal", {0, 0, 4, 4}, "#....\n.#...\n..#..\n...#.\n....#"},
      {"shallow", {0, 0, 4, 1}, "##...\n..###\n.....\n.....\n....."},
      {"steep backwards", {1, 4, 0, 0}, "#....\n#....\n#....\n.#...\n.#..."},
      {"single point", {2, 2, 2, 2}, ".....\n.....\n..#..\n.....\n....."},
      {"crossing the surface", {-3, 2, 7, 2}, ".....\n.....\n#####\n.....\n....."},
      {"both ends below", {0, 5, 4, 9}, ".....\n.....\n.....\n.....\n....."},
      {"longer than the walk reaches", {kMin, 1, kMax, 1}, ".....\n.....\n.....\n.....\n....."},
  }};
  for (const ShapeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Surface s(5, 5);
    s.call(n_Graphics_line, {c.points[0], c.points[1], c.points[2], c.points[3], kInk});
    EXPECT_EQ(s.picture(), c.picture);
  }
}

TEST(Line, ClipWindowCutsTheLineWhereItCrosses) {
  Surface s(5, 3);
  // The clip covers columns 1 to 3, since 1 + 3 is an exclusive end. Columns 0 and 4 are on the
  // surface and on the line but must stay paper.
  s.clip(1, 0, 3, 3);
  s.call(n_Graphics_line, {-3, 1, 7, 1, kInk});
  EXPECT_EQ(s.picture(), ".....\n.###.\n.....");
}

TEST(Line, StopsAfterTwentyThousandAndTwoPoints) {
  // The surface is wide enough for all 30,001 points, so the stop comes from the walk's own limit
  // and not from the clip. Points 0 to 20,001 make 20,002.
  Surface s(30'001, 1);
  s.call(n_Graphics_line, {0, 0, 30'000, 0, kInk});
  EXPECT_EQ(s.at(20'001, 0), kInk);
  EXPECT_EQ(s.at(20'002, 0), kPaper);
}

TEST(Triangle, FillsEdgesAndVerticesInEitherWinding) {
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  // Swapping two vertices flips the sign of the area but must not change the picture. The
  // collinear case has no area and still leaves its edge pixels. In the case beyond every edge the
  // coordinate differences are 2^32 - 1, and the product of two of them exceeds a signed 64-bit
  // integer.
  constexpr std::array<ShapeCase, 5> kCases = {{
      {"counter-clockwise", {0, 0, 0, 4, 4, 0}, "#####\n####.\n###..\n##...\n#...."},
      {"clockwise", {0, 0, 4, 0, 0, 4}, "#####\n####.\n###..\n##...\n#...."},
      {"collinear draws its two lines", {0, 0, 2, 2, 4, 4}, "#....\n.#...\n..#..\n...#.\n....#"},
      {"beyond every edge", {kMin, kMin, kMax, kMin, kMax, kMax}, "#####\n.####\n..###\n...##\n....#"},
      {"outside the surface", {6, 0, 9, 0, 6, 3}, ".....\n.....\n.....\n.....\n....."},
  }};
  for (const ShapeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Surface s(5, 5);
    s.call(n_Graphics_triangle, {c.points[0], c.points[1], c.points[2], c.points[3], c.points[4], c.points[5], kInk});
    EXPECT_EQ(s.picture(), c.picture);
  }
}

// Angles are in degrees, counter-clockwise from three o'clock, so 0 to 90 is the upper right
// quarter.
struct ArcCase {
  const char* name;
  int32_t x, y, w, h, start, extent;
  const char* picture;
};

TEST(Arc, FillTakesPixelCentresInsideTheEllipseAndTheSweep) {
  // The 5 x 5 circle has centre (2.5, 2.5) and squared radius 6.25. Pixel (0, 0) has its centre at
  // squared distance 8 and is out; pixel (1, 0) is at 5 and is in. The middle pixel belongs to the
  // quarter starting at 0 but not to the one starting at 90, as the first and last quarter
  // pictures show.
  constexpr std::array<ArcCase, 5> kCases = {{
      {"full circle", 0, 0, 5, 5, 0, 360, ".###.\n#####\n#####\n#####\n.###."},
      {"beyond a full turn", 0, 0, 5, 5, 45, -720, ".###.\n#####\n#####\n#####\n.###."},
      {"first quadrant", 0, 0, 5, 5, 0, 90, "..##.\n..###\n..###\n.....\n....."},
      {"negative extent runs from start + extent", 0, 0, 5, 5, 90, -90, "..##.\n..###\n..###\n.....\n....."},
      {"start taken modulo 360", 0, 0, 5, 5, -270, 90, ".##..\n###..\n##...\n.....\n....."},
  }};
  for (const ArcCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Surface s(5, 5);
    s.call(n_Graphics_arc, {c.x, c.y, c.w, c.h, c.start, c.extent, 1, kInk});
    EXPECT_EQ(s.picture(), c.picture);
  }
}

TEST(Arc, OutlineQuarterRunsFromThreeOClockToTwelve) {
  // An outline of size 8 x 8 reaches from pixel 0 to pixel 8, so the surface needs nine pixels
  // each way and the centre is (4, 4).
  Surface s(9, 9);
  s.call(n_Graphics_arc, {0, 0, 8, 8, 0, 90, 0, kInk});
  EXPECT_EQ(s.at(8, 4), kInk);
  EXPECT_EQ(s.at(4, 0), kInk);
  for (int32_t y = 0; y < 9; ++y) {
    for (int32_t x = 0; x < 9; ++x) {
      // Only the two end points and the three empty quarters are fixed. The pixels along the curve
      // between the ends are left open.
      if (x < 4 || y > 4) {
        EXPECT_EQ(s.at(x, y), kPaper) << x << "," << y;
      }
    }
  }
}

TEST(Arc, OutlinePointsAreSeparateAndBlendEachTime) {
  // A 0 x 0 box puts all of its minimum of 9 points on one pixel.
  Surface s(3, 3);
  s.call(n_Graphics_arc, {1, 1, 0, 0, 0, 360, 0, 0x40000000});
  uint32_t want = kPaper;
  // The expected value repeats the blend step by step because every step rounds: white goes to
  // 191, then to 143, and so on. One blend with a combined alpha need not give the same number.
  for (int i = 0; i < 9; ++i) blend_pixel(want, 0x40000000);
  EXPECT_EQ(s.at(1, 1), want);
  EXPECT_EQ(s.at(0, 0), kPaper);
}

TEST(Arc, AHugeOutlineHasABoundedPointCountAndStillReachesTheSurface) {
  // Centre (1e9, 0), radius 1e9: the point at 180 degrees is the pixel (0, 0). Unbounded, this
  // circle would take over six billion points.
  Surface s(4, 4);
  // Near (0, 0) so large a circle is almost a vertical line, and a gapless one would ink all of
  // column 0. A single inked pixel shows that the bounded points lie far apart.
  s.call(n_Graphics_arc, {0, -1'000'000'000, 2'000'000'000, 2'000'000'000, 0, 360, 0, kInk});
  EXPECT_EQ(s.picture(), "#...\n....\n....\n....");
  Surface widest(4, 4);
  // INT32_MIN + INT32_MAX is -1, so the whole box ends left of and above the surface, and its
  // centre and radii must be found without overflow.
  widest.call(n_Graphics_arc, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 360, 0, kInk});
  EXPECT_EQ(widest.picture(), "....\n....\n....\n....");
}

TEST(RoundRect, ZeroArcsGiveThePlainRectangleAndItsOutline) {
  Surface filled(7, 6), outline(7, 6);
  // The same arguments cover 5 x 4 pixels when filled but 6 x 5 as an outline, which includes the
  // far edge at x + w and y + h. The surface is one pixel larger each way to show anything drawn
  // beyond that.
  filled.call(n_Graphics_roundRect, {0, 0, 5, 4, 0, 0, 1, kInk});
  outline.call(n_Graphics_roundRect, {0, 0, 5, 4, 0, 0, 0, kInk});
  EXPECT_EQ(filled.picture(), "#####..\n#####..\n#####..\n#####..\n.......\n.......");
  EXPECT_EQ(outline.picture(), "######.\n#....#.\n#....#.\n#....#.\n######.\n.......");
}

TEST(RoundRect, FillCutsTheCornersWithQuarterEllipses) {
  Surface s(8, 6);
  // Arc sizes are diameters, so the corner radii are 2. Pixel (0, 0) lies 1.5 and 1.5 from the
  // corner ellipse's centre (2, 2), and 4.5 exceeds 4, so it is cut; pixel (1, 0) gives 2.5 and
  // stays.
  s.call(n_Graphics_roundRect, {0, 0, 8, 6, 4, 4, 1, kInk});
  EXPECT_EQ(s.picture(), ".######.\n########\n########\n########\n########\n.######.");
}

TEST(RoundRect, ArcSizesAreLimitedToTheBoxAndTheirMagnitudeCounts) {
  Surface big(8, 6), limited(8, 6), negative(8, 6);
  big.call(n_Graphics_roundRect, {0, 0, 8, 6, 1000, 1000, 1, kInk});
  limited.call(n_Graphics_roundRect, {0, 0, 8, 6, 8, 6, 1, kInk});
  // The magnitude of INT32_MIN does not fit in int32_t, so it has to be taken in a wider or
  // unsigned type before it is limited to 8 and 6.
  negative.call(n_Graphics_roundRect, {0, 0, 8, 6, INT32_MIN, INT32_MIN, 1, kInk});
  EXPECT_EQ(big.picture(), limited.picture());
  EXPECT_EQ(negative.picture(), limited.picture());
}

TEST(Flush, CopiesAWellFormedFrameAndRaisesTheCounter) {
  Surface s(3, 2, 0xFF00FF00);
  // The last pixel carries a partial alpha to show that the flush copies values as they are,
  // without blending or forcing them opaque.
  s.at(2, 1) = 0x12345678;
  ScreenFrame& frame = midp_state(s.vm).frame;
  // A longer old frame must shrink to the six new pixels, with no old values left at the end.
  frame.pixels.assign(100, 7);
  std::vector<Value> args = {Value::make_ref(s.array), Value::make_int(3), Value::make_int(2)};
  CallingThread caller{s.frames, 0};
  n_Midp_flush(s.vm, caller, args);
  EXPECT_EQ(frame.width, 3u);
  EXPECT_EQ(frame.height, 2u);
  EXPECT_EQ(frame.counter, 1u);
  EXPECT_EQ(frame.pixels, (std::vector<uint32_t>{0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0x12345678}));
}

TEST(Flush, AMalformedFrameLeavesThePreviousOneAndTheCounter) {
  Surface s(3, 2);
  ObjId bytes = heap_alloc(s.vm.heap, 0, ObjectData::array(DataKind::Byte, 6));
  struct Case {
    const char* name;
    ObjId pixels;
    int32_t width, height;
  };
  // The array has six elements. The size -3 x -2 also multiplies to 6, so each side must be
  // checked and not just the product, and 65,536 x 65,536 is 2^32, which becomes 0 in 32 bits.
  const std::array<Case, 7> kCases = {{
      {"null", 0, 3, 2},
      {"one pixel short", s.array, 7, 1},
      {"one pixel over", s.array, 5, 1},
      {"zero width", s.array, 0, 2},
      {"negative height", s.array, -3, -2},
      {"product wraps in 32 bits", s.array, 65'536, 65'536},
      {"not an int array", bytes, 3, 2},
  }};
  ScreenFrame& frame = midp_state(s.vm).frame;
  // One earlier frame of 2 x 1 with counter 5 serves all cases, so a single wrong acceptance would
  // show in the checks of its own case.
  frame = ScreenFrame{{1, 2}, 2, 1, 5};
  CallingThread caller{s.frames, 0};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Value> args = {Value::make_ref(c.pixels), Value::make_int(c.width), Value::make_int(c.height)};
    n_Midp_flush(s.vm, caller, args);
    EXPECT_EQ(frame.counter, 5u);
    EXPECT_EQ(frame.width, 2u);
    EXPECT_EQ(frame.pixels, (std::vector<uint32_t>{1, 2}));
  }
}

}  // namespace
}  // namespace kv
