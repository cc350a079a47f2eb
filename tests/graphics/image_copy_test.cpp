// The image natives called directly on Graphics and Image objects of a machine over the class
// library: the eight transforms, anchors, clip and translation, blending, copies of an array
// onto itself, the raw blit and ARGB data copies, the argument checks and their texts, and
// Image.decode's handling of slices and size arrays.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "../vm/run_support.h"
#include "graphics_support.h"
#include "image_support.h"
#include "vm/midp/image_codec.h"
#include "vm/midp/image.h"
#include "vm/midp/raster.h"

namespace kv {
namespace {

using test::kPaper;

// Calls the image natives with arguments built by hand and compares what they leave in int arrays
// with expected values, often written as small text pictures. The fixture allocates pixel arrays
// in its machine's heap and either wraps them in Graphics and Image objects for the instance
// natives or passes the bare arrays to the static ones. call() turns an outcome into a string, so
// a plain return and a thrown exception are checked the same way; picture() then reads the surface
// back. The decode tests bypass call() because they need the returned reference. Tables of cases
// drive many of the tests, with fresh destination arrays for each row.
constexpr int32_t kHCenter = 1, kVCenter = 2, kLeft = 4, kRight = 8, kTop = 16, kBottom = 32, kBaseline = 64;

// Opaque colour number i, shown as the letter 'a' + i.
constexpr uint32_t letter(int i) { return 0xFF000000u | uint32_t(i + 1) * 0x030507u; }

// GoogleTest builds a new fixture for each test, so heap objects and their ids belong to one
// test's machine and must not be kept beyond it.
class ImageCopy : public ::testing::Test {
 protected:
  std::unique_ptr<Vm> vm = test::classlib_machine();
  // Handed to each CallingThread. The helpers push nothing here, so the natives run without a
  // calling Java frame.
  std::vector<Frame> frames;

  // Takes unsigned values because ARGB colours with alpha 0x80 or more do not fit a positive
  // int32_t. The bits are stored unchanged in a Java int[].
  ObjId ints(const std::vector<uint32_t>& values) {
    auto cls = load_class(*vm, "[I");
    EXPECT_TRUE(cls.ok());
    ObjId a = alloc_array(*vm, *cls, values.size());
    std::copy(values.begin(), values.end(), pixels(a));
    return a;
  }
  // Looks the array up in the heap on each call, so the tests hold ids and ask for the pointer
  // again after a native has run. Reading int32_t elements as uint32_t is allowed, as the types
  // differ only in sign.
  uint32_t* pixels(ObjId array) {
    return reinterpret_cast<uint32_t*>(heap_entry(vm->heap, array).data.elements<int32_t>());
  }

  // A w × h surface of paper and a Graphics over it in the reset state.
  ObjId surface(int32_t w, int32_t h) { return ints(std::vector<uint32_t>(size_t(w) * size_t(h), kPaper)); }
  // Only the width is stored as a surface size; h goes into the clip height and nowhere else.
  // Translation and clip origin are not written here, so they keep the zero that a new Java
  // object's int fields start with.
  ObjId graphics(ObjId pixels_array, int32_t w, int32_t h) {
    const DrawFieldSlots& s = draw_field_slots(*vm);
    ObjId g = alloc_object(*vm, test::class_index(*vm, "javax/microedition/lcdui/Graphics"));
    set_field(*vm, g, s.graphics_pixels, Value::make_ref(pixels_array));
    set_field(*vm, g, s.graphics_width, Value::make_int(w));
    set_field(*vm, g, s.graphics_color, Value::make_int(int32_t(0xFF000000)));
    set_int(g, s.graphics_cw, w);
    set_int(g, s.graphics_ch, h);
    return g;
  }
  void set_int(ObjId object, size_t slot, int32_t v) { set_field(*vm, object, slot, Value::make_int(v)); }
  // Overwrites the stored offset rather than adding to it, so a second call replaces the first.
  void translate(ObjId g, int32_t x, int32_t y) {
    set_int(g, draw_field_slots(*vm).graphics_tx, x);
    set_int(g, draw_field_slots(*vm).graphics_ty, y);
  }
  // Replaces the full-surface clip that graphics() sets, so it has to run after graphics() and
  // before the draw.
  void clip(ObjId g, int32_t x, int32_t y, int32_t w, int32_t h) {
    const DrawFieldSlots& s = draw_field_slots(*vm);
    set_int(g, s.graphics_cx, x);
    set_int(g, s.graphics_cy, y);
    set_int(g, s.graphics_cw, w);
    set_int(g, s.graphics_ch, h);
  }
  // Does not compare the array with w * h. Tests use this to make images whose array is null or
  // too short for the size they claim.
  ObjId image(ObjId pixels_array, int32_t w, int32_t h) {
    const DrawFieldSlots& s = draw_field_slots(*vm);
    ObjId i = alloc_object(*vm, test::class_index(*vm, "javax/microedition/lcdui/Image"));
    set_field(*vm, i, s.image_pixels, Value::make_ref(pixels_array));
    set_int(i, s.image_width, w);
    set_int(i, s.image_height, h);
    return i;
  }
  // A w × h image whose pixel (x, y) is letter y * w + x.
  ObjId lettered_image(int32_t w, int32_t h) {
    // Keep w * h at 26 or less when the result goes through picture(), which knows only the
    // letters a to z.
    std::vector<uint32_t> p;
    for (int32_t i = 0; i < w * h; ++i) p.push_back(letter(i));
    return image(ints(p), w, h);
  }

  // "" when the native returned, else the thrown class and message.
  std::string call(NativeFn fn, std::vector<Value> args) {
    CallingThread caller{frames, 0};
    NativeOutcome out = fn(*vm, caller, args);
    if (out.kind == NativeOutcome::Throw) return test::throwable_text(*vm, out.thrown);
    // An outcome that is neither a throw nor a return fails the test here, so the empty string
    // below cannot pass it off as success.
    EXPECT_EQ(out.kind, NativeOutcome::Return);
    return "";
  }
  std::string draw_image(ObjId g, ObjId img, int32_t x, int32_t y, int32_t anchor) {
    return call(n_Graphics_drawImage, {Value::make_ref(g), Value::make_ref(img), Value::make_int(x), Value::make_int(y),
                                       Value::make_int(anchor)});
  }
  std::string draw_region(ObjId g, ObjId img, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t transform,
                          int32_t x, int32_t y, int32_t anchor) {
    // The receiver comes first, then the arguments in the order of the Java signature, with the
    // transform between the source region and the destination point.
    std::vector<Value> args = {Value::make_ref(g), Value::make_ref(img)};
    for (int32_t v : {sx, sy, sw, sh, transform, x, y, anchor}) args.push_back(Value::make_int(v));
    return call(n_Graphics_drawRegion, args);
  }
  // A static native: the surface and its clip, then references or ints as given.
  std::string call_static(NativeFn fn, ObjId surface_array, int32_t width, std::vector<Value> rest) {
    // The clip starts at (0, 0) and is INT32_MAX wide and high, so only the surface limits the
    // copy. No height is passed: the array length has to give it, as in 12 pixels at width 4
    // making 3 rows.
    std::vector<Value> args = {Value::make_ref(surface_array), Value::make_int(width), Value::make_int(0),
                               Value::make_int(0), Value::make_int(INT32_MAX), Value::make_int(INT32_MAX)};
    args.insert(args.end(), rest.begin(), rest.end());
    return call(fn, args);
  }

  // One character per pixel: '.' paper, a letter for letter(i), '?' anything else.
  std::string picture(ObjId array, int32_t w, int32_t h) {
    // The array must hold at least w * h pixels, as the loop reads it without a bounds check. Rows
    // are joined by '/', so a 2 × 2 surface reads like "ab/..".
    std::string out;
    const uint32_t* p = pixels(array);
    for (int32_t y = 0; y < h; ++y) {
      if (y) out += '/';
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t v = p[y * w + x];
        char c = v == kPaper ? '.' : '?';
        // Compares the whole ARGB value, so a letter's colour with a different alpha shows as '?'
        // and not as the letter.
        for (int i = 0; i < 26; ++i) {
          if (v == letter(i)) c = char('a' + i);
        }
        out += c;
      }
    }
    return out;
  }
};

Value i32(int32_t v) { return Value::make_int(v); }
Value ref(ObjId v) { return Value::make_ref(v); }

// The region (1, 1, 3, 2) of a 5 × 4 lettered image is   g h i
//                                                         l m n
struct TransformCase {
  int32_t transform;
  const char* want;  // on a 4 × 4 surface, drawn at (0, 0)
};
// From 4 on the placed size is swapped: the 3 × 2 region covers 2 × 3 pixels, leaving columns 2
// and 3 and the last row as paper. Transform 4 is a plain transposition: destination (x, y) takes
// region pixel (y, x), so (1, 0) shows l, which sits at (0, 1) in the region.
constexpr TransformCase kTransforms[] = {
    {0, "ghi./lmn./..../...."},  // none
    {1, "lmn./ghi./..../...."},  // mirror, rotated 180
    {2, "ihg./nml./..../...."},  // mirror
    {3, "nml./ihg./..../...."},  // rotated 180
    {4, "gl../hm../in../...."},  // mirror, rotated 270
    {5, "lg../mh../ni../...."},  // rotated 90: the top-left pixel is the bottom-left source pixel
    {6, "in../hm../gl../...."},  // rotated 270
    {7, "ni../mh../lg../...."},  // mirror, rotated 90
};

TEST_F(ImageCopy, EachTransformPlacesTheRegionAsTheMidpTableSays) {
  const ObjId img = lettered_image(5, 4);
  const ObjId img_pixels = as_ref(get_field(*vm, img, draw_field_slots(*vm).image_pixels));
  for (const TransformCase& c : kTransforms) {
    SCOPED_TRACE(c.transform);
    const ObjId s = surface(4, 4);
    ASSERT_EQ(draw_region(graphics(s, 4, 4), img, 1, 1, 3, 2, c.transform, 0, 0, kTop | kLeft), "");
    EXPECT_EQ(picture(s, 4, 4), c.want);
    // blit takes the same region and transform without an anchor.
    const ObjId b = surface(4, 4);
    // The static native gets the bare pixel array, so the source width 5 has to be passed along;
    // without it the rows of the region could not be found.
    ASSERT_EQ(call_static(n_Graphics_blit, b, 4, {ref(img_pixels), i32(5), i32(1), i32(1), i32(3), i32(2),
                                                   i32(c.transform), i32(0), i32(0)}),
              "");
    EXPECT_EQ(picture(b, 4, 4), c.want);
  }
}

TEST_F(ImageCopy, AnchorsMoveTheCornerAndAreNeverRejected) {
  struct Case {
    const char* name;
    int32_t anchor;
    const char* want;  // a 3 × 2 image drawn at (3, 2) on a 6 × 4 surface
  };
  // The anchor moves the top left corner away from (3, 2). Horizontal centring gives x = 3 - 1 = 2
  // and right gives 3 - 3 = 0; vertical centring gives y = 2 - 1 = 1 and bottom gives 2 - 2 = 0.
  // With conflicting bits the centre is taken on either axis, which is why 0x7F, all seven
  // constants together, lands at (2, 1).
  constexpr Case cases[] = {
      {"none", 0, "....../....../...abc/...def"},
      {"top left", kTop | kLeft, "....../....../...abc/...def"},
      {"baseline is top", kBaseline | kLeft, "....../....../...abc/...def"},
      {"centre: 3 / 2 truncates to 1", kHCenter | kVCenter, "....../..abc./..def./......"},
      {"bottom right", kBottom | kRight, "abc.../def.../....../......"},
      {"centre wins over right", kHCenter | kRight | kTop, "....../....../..abc./..def."},
      {"vcentre wins over bottom", kVCenter | kBottom | kLeft, "....../...abc/...def/......"},
      {"every bit", 0x7F, "....../..abc./..def./......"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ObjId s = surface(6, 4);
    ASSERT_EQ(draw_image(graphics(s, 6, 4), lettered_image(3, 2), 3, 2, c.anchor), "");
    EXPECT_EQ(picture(s, 6, 4), c.want);
  }
  // drawRegion anchors the placed size: a rotated 3 × 2 region is 2 wide and 3 high.
  const ObjId s = surface(4, 4);
  // The placed size 2 × 3 puts the corner at (4 - 2, 4 - 3) = (2, 1). Anchoring by the source size
  // would give (1, 2) and cut off the last row.
  ASSERT_EQ(draw_region(graphics(s, 4, 4), lettered_image(3, 2), 0, 0, 3, 2, 5, 4, 4, kRight | kBottom), "");
  EXPECT_EQ(picture(s, 4, 4), "..../..da/..eb/..fc");
}

TEST_F(ImageCopy, CopiesFollowTranslationAndClipAndNeverWrap) {
  struct Case {
    const char* name;
    int32_t tx, ty, cx, cy, cw, ch, x, y;
    const char* want;  // a 3 × 3 lettered image on a 5 × 4 surface
  };
  // The two extreme x rows catch 32-bit wrap-around. INT32_MAX + INT32_MAX would wrap to -2 and
  // show the image's last column at x = 0, and INT32_MIN + INT32_MIN would wrap to 0 and show the
  // whole image. For the negative clip origin, -3 + 5 = 2 leaves columns and rows 0 and 1 visible.
  constexpr Case cases[] = {
      {"translated", 1, 1, 0, 0, 5, 4, 0, 0, "...../.abc./.def./.ghi."},
      {"clipped to 2 x 1", 0, 0, 1, 1, 2, 1, 0, 0, "...../.ef../...../....."},
      {"hanging over the top left", 0, 0, 0, 0, 5, 4, -2, -1, "f..../i..../...../....."},
      {"hanging over the bottom right", 0, 0, 0, 0, 5, 4, 3, 2, "...../...../...ab/...de"},
      {"negative clip origin", 0, 0, -3, -3, 5, 5, 0, 0, "ab.../de.../...../....."},
      {"clip larger than the surface", 0, 0, 0, 0, INT32_MAX, INT32_MAX, 2, 1, "...../..abc/..def/..ghi"},
      {"x + translation past 2^31", INT32_MAX, 0, 0, 0, 5, 4, INT32_MAX, 0, "...../...../...../....."},
      {"x at the far left", INT32_MIN, 0, 0, 0, 5, 4, INT32_MIN, 0, "...../...../...../....."},
      {"empty clip", 0, 0, 1, 1, 0, 3, 0, 0, "...../...../...../....."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ObjId s = surface(5, 4);
    const ObjId g = graphics(s, 5, 4);
    translate(g, c.tx, c.ty);
    clip(g, c.cx, c.cy, c.cw, c.ch);
    ASSERT_EQ(draw_image(g, lettered_image(3, 3), c.x, c.y, 0), "");
    EXPECT_EQ(picture(s, 5, 4), c.want);
  }
}

TEST_F(ImageCopy, RegionChecksThrowInTheirOrderWithTheirTexts) {
  const ObjId img = lettered_image(4, 3);
  struct Case {
    const char* name;
    int32_t sx, sy, sw, sh, transform;
    const char* want;
  };
  // A region may end exactly on the image's edge, so x = 4 with width 0 passes on a 4 wide image,
  // while 1 + 4 = 5 does not. The height case uses transform 4 on purpose: its 1 × 3 region would
  // fit if the sizes were swapped before the check. INT32_MAX + 1 would turn negative in 32 bits
  // and slip past a simple comparison.
  constexpr Case cases[] = {
      {"transform 8", 0, 0, 1, 1, 8, "java/lang/IllegalArgumentException: transform"},
      {"transform -1", 0, 0, 1, 1, -1, "java/lang/IllegalArgumentException: transform"},
      {"transform before region", -1, 0, 1, 1, 8, "java/lang/IllegalArgumentException: transform"},
      {"one past the width", 1, 0, 4, 1, 0, "java/lang/IllegalArgumentException: region outside image"},
      {"one past the height", 0, 1, 1, 3, 4, "java/lang/IllegalArgumentException: region outside image"},
      {"negative x", -1, 0, 1, 1, 0, "java/lang/IllegalArgumentException: region outside image"},
      {"negative height", 0, 0, 1, -1, 0, "java/lang/IllegalArgumentException: region outside image"},
      {"sum past 2^31", INT32_MAX, 0, 1, 1, 0, "java/lang/IllegalArgumentException: region outside image"},
      {"width 0 draws nothing", 4, 0, 0, 3, 0, ""},
      {"height 0 draws nothing", 0, 3, 4, 0, 7, ""},
      {"the whole image", 0, 0, 4, 3, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ObjId s = surface(4, 3);
    EXPECT_EQ(draw_region(graphics(s, 4, 3), img, c.sx, c.sy, c.sw, c.sh, c.transform, 0, 0, 0), c.want);
    // Only the zero-sized regions must leave the surface blank; the whole-image row also returns
    // normally but does draw.
    if (std::string(c.want).empty() && (c.sw == 0 || c.sh == 0)) {
      EXPECT_EQ(picture(s, 4, 3), "..../..../....");
    }
  }
  const ObjId s = surface(2, 2);
  EXPECT_EQ(draw_image(graphics(s, 2, 2), 0, 0, 0, 0), "java/lang/NullPointerException");
  // Transform 8 is invalid as well, so this also fixes the order: the null image is reported
  // before the transform.
  EXPECT_EQ(draw_region(graphics(s, 2, 2), 0, 0, 0, 1, 1, 8, 0, 0, 0), "java/lang/NullPointerException");
}

TEST_F(ImageCopy, MissingArraysDrawNothing) {
  const ObjId s = surface(2, 1);
  EXPECT_EQ(draw_image(graphics(0, 2, 1), lettered_image(1, 1), 0, 0, 0), "");
  EXPECT_EQ(draw_image(graphics(s, 2, 1), image(0, 1, 1), 0, 0, 0), "");
  // In blit's order after the source array: source width 1, region (0, 0, 1, 1), transform 0,
  // destination (0, 0). With a usable source this would paint one pixel.
  const std::vector<Value> unit_region = {i32(1), i32(0), i32(0), i32(1), i32(1), i32(0), i32(0), i32(0)};
  auto blit_from = [&](ObjId source) {
    std::vector<Value> args = {ref(source)};
    args.insert(args.end(), unit_region.begin(), unit_region.end());
    return call_static(n_Graphics_blit, s, 2, args);
  };
  EXPECT_EQ(blit_from(0), "");
  EXPECT_EQ(call_static(n_Graphics_rgb, s, 2, {ref(0), i32(0), i32(1), i32(0), i32(0), i32(1), i32(1), i32(0)}), "");
  // A byte[] where an int[] belongs is no surface and no source either.
  const ObjId bytes = alloc_array(*vm, vm->byte_array_class, 8);
  // Eight bytes are enough storage for two ints, so the element type has to turn the array away;
  // its size would not.
  EXPECT_EQ(blit_from(bytes), "");
  EXPECT_EQ(call_static(n_Graphics_rgb, bytes, 2, {ref(s), i32(0), i32(1), i32(0), i32(0), i32(1), i32(1), i32(0)}),
            "");
  // One look at the end is enough, because no call in this test may write to s, whether it serves
  // as destination or as source.
  EXPECT_EQ(picture(s, 2, 1), "..");
}

TEST_F(ImageCopy, TranslucentPixelsBlendAndOpaqueRowsStayExact) {
  // One row through the block path's neighbour: opaque, half, clear, opaque.
  const ObjId img = image(ints({letter(0), 0x80FF0000, 0x00123456, letter(1)}), 4, 1);
  // An opaque blue backdrop makes both sides of the mix visible. For 0x80FF0000, red is 255 * 128
  // / 255 = 128 = 0x80 and the blue that remains is 255 * 127 / 255 = 127 = 0x7F.
  const ObjId on_blue = ints(std::vector<uint32_t>(4, 0xFF0000FF));
  ASSERT_EQ(draw_image(graphics(on_blue, 4, 1), img, 0, 0, 0), "");
  EXPECT_EQ(pixels(on_blue)[0], letter(0));
  EXPECT_EQ(pixels(on_blue)[1], 0xFF80007Fu);  // opaque stays opaque, channels mixed and rounded
  EXPECT_EQ(pixels(on_blue)[2], 0xFF0000FFu);  // alpha 0 leaves the pixel
  EXPECT_EQ(pixels(on_blue)[3], letter(1));

  // On a fully transparent surface nothing is mixed in from below, so the half-transparent red
  // keeps alpha 0x80 and its red becomes 255 * 128 / 255 = 0x80.
  const ObjId clear = ints(std::vector<uint32_t>(4, 0));
  ASSERT_EQ(draw_image(graphics(clear, 4, 1), img, 0, 0, 0), "");
  EXPECT_EQ(pixels(clear)[1], 0x80800000u);  // alpha kept, colour scaled by it
  EXPECT_EQ(pixels(clear)[2], 0u);
}

TEST_F(ImageCopy, AnImageDrawnOntoItselfReadsThePixelsBeforeTheCopy) {
  struct Case {
    const char* name;
    int32_t x, y, transform;
    const char* want;  // the 4 × 2 lettered image after drawing itself
  };
  // Each row would come out differently if pixels were read after being overwritten. A
  // left-to-right shift in place would give "aaaa" instead of "aabc", and mirroring in place would
  // give "dccd", since the right half would read the new left half.
  constexpr Case cases[] = {
      {"shifted right", 1, 0, 0, "aabc/eefg"},
      {"shifted left", -1, 0, 0, "bcdd/fghh"},
      {"shifted down", 0, 1, 0, "abcd/abcd"},
      {"mirrored in place", 0, 0, 2, "dcba/hgfe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ObjId img = lettered_image(4, 2);
    const ObjId p = as_ref(get_field(*vm, img, draw_field_slots(*vm).image_pixels));
    // The Graphics is built over the image's own pixel array, so source and destination are the
    // same heap object.
    ASSERT_EQ(draw_region(graphics(p, 4, 2), img, 0, 0, 4, 2, c.transform, c.x, c.y, 0), "");
    EXPECT_EQ(picture(p, 4, 2), c.want);
  }
  const ObjId img = lettered_image(4, 2);
  const ObjId p = as_ref(get_field(*vm, img, draw_field_slots(*vm).image_pixels));
  // The same overlap through the static native: transform 3 swaps the first pixel with the last,
  // so every pixel is both read and written.
  ASSERT_EQ(call_static(n_Graphics_blit, p, 4,
                        {ref(p), i32(4), i32(0), i32(0), i32(4), i32(2), i32(3), i32(0), i32(0)}),
            "");
  EXPECT_EQ(picture(p, 4, 2), "hgfe/dcba");
}

TEST_F(ImageCopy, SourceIndicesOutsideTheArrayAreSkippedOneByOne) {
  // An image that claims 3 × 2 over only 4 pixels: the last two are missing.
  const ObjId short_image = image(ints({letter(0), letter(1), letter(2), letter(3)}), 3, 2);
  const ObjId s = surface(3, 2);
  // Pixel (x, y) is read from index y * 3 + x, so (1, 1) and (2, 1) ask for indices 4 and 5 of a
  // four-element array and stay paper, while d at index 3 is still drawn.
  ASSERT_EQ(draw_image(graphics(s, 3, 2), short_image, 0, 0, 0), "");
  EXPECT_EQ(picture(s, 3, 2), "abc/d..");
  // The raw blit checks nothing: a region left of the array's start skips what lies before it,
  // and a transform outside 1..7 is the plain copy.
  const ObjId src = ints({letter(0), letter(1), letter(2), letter(3)});
  for (int32_t transform : {0, 8, -3}) {
    SCOPED_TRACE(transform);
    const ObjId b = surface(3, 2);
    // The source index is y * 2 + x - 1. Row 0 reads -1, 0, 1 and gives ".ab"; row 1 reads 1, 2, 3
    // and gives "bcd". Only the ends of the array count, not those of a source row, so b appears
    // twice.
    ASSERT_EQ(call_static(n_Graphics_blit, b, 3, {ref(src), i32(2), i32(-1), i32(0), i32(3), i32(2), i32(transform),
                                                  i32(0), i32(0)}),
              "");
    EXPECT_EQ(picture(b, 3, 2), ".ab/bcd");
  }
}

struct RgbCase {
  const char* name;
  // Column c of row r is read from data[offset + r * scan + c]; x, y, w and h place the block on
  // the surface.
  int32_t offset, scan, x, y, w, h;
  bool process_alpha;
  const char* want;  // 4 × 3 surface; data is letters a..f, then one half-transparent pixel
};
// With offset 3 and scan -3, row 0 starts at index 3 (def) and row 1 at 0 (abc). With offset -2,
// row 0 reads -2, -1, 0 and only a exists. With offset 4 and scan 2, the second row reads index 6,
// the transparent red that turns opaque and shows as '?', while index 7 is past the data.
constexpr RgbCase kRgbCases[] = {
    {"rows of three", 0, 3, 0, 0, 3, 2, false, "abc./def./...."},
    {"scan longer than the width", 0, 3, 1, 1, 2, 2, false, "..../.ab./.de."},
    {"negative scan stores rows upwards", 3, -3, 0, 0, 3, 2, false, "def./abc./...."},
    {"offset past the data draws what exists", 4, 2, 0, 0, 2, 3, false, "ef../?.../...."},
    {"negative offset skips the missing part", -2, 3, 0, 0, 3, 2, false, "..a./bcd./...."},
    {"clipped by the surface", 0, 3, 2, 2, 3, 2, false, "..../..../..ab"},
    {"w 0 draws nothing", 0, 3, 0, 0, 0, 2, false, "..../..../...."},
};

TEST_F(ImageCopy, RgbDataIsCopiedRowByRowAndSkipsMissingIndices) {
  const ObjId data = ints({letter(0), letter(1), letter(2), letter(3), letter(4), letter(5), 0x00FF0000});
  for (const RgbCase& c : kRgbCases) {
    SCOPED_TRACE(c.name);
    const ObjId s = surface(4, 3);
    ASSERT_EQ(call_static(n_Graphics_rgb, s, 4, {ref(data), i32(c.offset), i32(c.scan), i32(c.x), i32(c.y), i32(c.w),
                                                 i32(c.h), i32(c.process_alpha)}),
              "");
    EXPECT_EQ(picture(s, 4, 3), c.want);
  }
}

TEST_F(ImageCopy, RgbProcessAlphaDecidesBetweenOpaqueAndBlended) {
  // The second pixel has alpha 0 and separates the two modes most clearly: it becomes black when
  // alpha is ignored and leaves the backdrop alone when it is blended.
  const ObjId data = ints({0x80FF0000, 0x00000000, 0x12345678});
  for (bool process_alpha : {false, true}) {
    SCOPED_TRACE(process_alpha);
    const ObjId s = ints(std::vector<uint32_t>(3, 0xFF0000FF));
    ASSERT_EQ(call_static(n_Graphics_rgb, s, 3, {ref(data), i32(0), i32(3), i32(0), i32(0), i32(3), i32(1),
                                                 i32(process_alpha)}),
              "");
    const uint32_t* p = pixels(s);
    if (process_alpha) {
      EXPECT_EQ(p[0], 0xFF80007Fu);
      EXPECT_EQ(p[1], 0xFF0000FFu);
    } else {
      // Without alpha processing the top byte is replaced by 0xFF and the colour is not scaled, so
      // 0x12345678 is stored as 0xFF345678.
      EXPECT_EQ(p[0], 0xFFFF0000u);
      EXPECT_EQ(p[1], 0xFF000000u);
      EXPECT_EQ(p[2], 0xFF345678u);
    }
  }
}

TEST_F(ImageCopy, RgbFromTheSurfaceItselfReadsTheOldPixels) {
  const ObjId s = ints({letter(0), letter(1), letter(2), letter(3), letter(4), letter(5)});
  // Both rows copied one pixel right: reading the array while writing it would smear "aaa".
  ASSERT_EQ(call_static(n_Graphics_rgb, s, 3, {ref(s), i32(0), i32(3), i32(1), i32(0), i32(3), i32(2), i32(0)}), "");
  // Column 0 is outside the target and keeps a and d. The last pixel of either row, c and f, would
  // land past the right edge and is dropped.
  EXPECT_EQ(picture(s, 3, 2), "aab/dde");
}

// ---- Image.decode

TEST_F(ImageCopy, DecodeReadsTheSliceAndFillsTheSizeArray) {
  // Half-transparent, fully transparent and opaque pixels together, since the decoded array is
  // compared bit for bit, alpha included.
  const uint32_t argb[] = {0x80FF0000, 0xFF00FF00, 0xFF0000FF, 0x00000000, 0xFFFFFFFF, 0xFF123456};
  auto png = encode_png(argb, 3, 2);
  ASSERT_TRUE(png);
  // The surrounding bytes are no part of the file, so decoding succeeds only if offset and length
  // are both honoured.
  test::Bytes padded = {1, 2, 3};  // three bytes before the file, two after
  padded.insert(padded.end(), png->begin(), png->end());
  padded.insert(padded.end(), {4, 5});
  const ObjId data = alloc_array(*vm, vm->byte_array_class, padded.size());
  std::copy(padded.begin(), padded.end(), heap_entry(vm->heap, data).data.elements<uint8_t>());
  const int32_t n = int32_t(png->size());

  struct Case {
    const char* name;
    int32_t offset, length, size_length;
    bool decodes;
  };
  // Must lie below any length meant literally: values up to -100 are read relative to the file,
  // while -1 in the table is passed on as it stands.
  constexpr int kWhole = -100;  // stands for the file's own length
  // The negative offset fails because index 0 holds the padding, not the PNG signature. Offset 6
  // with the full length ends one byte past the array, which is n + 5 long.
  const Case cases[] = {
      {"the file inside the array", 3, kWhole, 2, true},
      {"a longer size array", 3, kWhole, 5, true},
      {"a short size array is left alone", 3, kWhole, 1, true},
      {"cut inside the image data", 3, kWhole - 20, 2, false},
      {"past the array's end", 6, kWhole, 2, false},
      {"negative offset counts as 0", -7, kWhole, 2, false},
      {"negative length counts as 0", 3, -1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A whole file gives n + 0, and kWhole - 20 gives n - 20. That drops the 12-byte IEND chunk,
    // the 4-byte CRC before it and 4 more bytes.
    const int32_t length = c.length <= kWhole ? n + (c.length - kWhole) : c.length;
    // Filled with 7 so that a size array the native leaves alone can be told from one it has
    // written.
    const ObjId size = ints(std::vector<uint32_t>(size_t(c.size_length), 7));
    CallingThread caller{frames, 0};
    NativeOutcome out =
        n_Image_decode(*vm, caller, std::vector<Value>{ref(data), i32(c.offset), i32(length), ref(size)});
    // Data that cannot be decoded must still give a normal return with a null reference, not an
    // exception.
    ASSERT_EQ(out.kind, NativeOutcome::Return);
    const ObjId result = as_ref(*out.result);
    ASSERT_EQ(result != 0, c.decodes);
    if (!c.decodes) continue;
    EXPECT_TRUE(std::equal(std::begin(argb), std::end(argb), pixels(result)));
    EXPECT_EQ(heap_entry(vm->heap, result).data.length(), 6u);
    // Width and height are stored only when both fit. With a single element nothing is written,
    // not even the width, yet the image is still decoded.
    if (c.size_length >= 2) {
      EXPECT_EQ(pixels(size)[0], 3u);
      EXPECT_EQ(pixels(size)[1], 2u);
    } else {
      EXPECT_EQ(pixels(size)[0], 7u);
    }
  }
}

TEST_F(ImageCopy, DecodeOfNullOrNonByteArraysGivesNull) {
  const ObjId size = ints({0, 0});
  const ObjId not_bytes = ints({1, 2, 3});
  // The last pair is a new byte[4], all zeros and so no image, with a null size array. None of the
  // three combinations may throw.
  for (auto [data, size_array] : {std::pair<ObjId, ObjId>{0, size}, {not_bytes, size},
                                  {alloc_array(*vm, vm->byte_array_class, 4), 0}}) {
    CallingThread caller{frames, 0};
    NativeOutcome out = n_Image_decode(*vm, caller, std::vector<Value>{ref(data), i32(0), i32(3), ref(size_array)});
    ASSERT_EQ(out.kind, NativeOutcome::Return);
    EXPECT_EQ(as_ref(*out.result), 0u);
  }
}

}  // namespace
}  // namespace kv
