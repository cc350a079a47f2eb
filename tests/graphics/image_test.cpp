// The Image class as games use it, run in the machine over a fixture jar with image resources:
// every factory, its checks and exception texts, copies, regions with transforms and pixel
// access. The probe prints one line per case and the test compares the whole output.
#include <gtest/gtest.h>

#include <string>

#include "../vm/run_support.h"

namespace kv {
namespace {

// Runs one Java probe to its end and holds its whole transcript to one literal, so the order of
// the lines counts as much as their content, and a case added to the probe needs its line here at
// the same place. Pixels appear in hexadecimal without leading zeros, with a bar between rows:
// 112233 is a pixel with alpha 0, ff112233 the same colour opaque. The line for pal.png over white
// shows the blend: 8000ff00 has alpha 128 of 255, so white's red and blue fall to 127, which gives
// ff7fff7f.
TEST(ImageClass, FactoriesChecksAndPixelAccessFollowTheMidpRules) {
  auto vm = test::fixture_machine("midlet_img");
  // Ends the test when there is no machine, since the next lines dereference vm.
  ASSERT_TRUE(vm);
  // The outcome is stored first because C++ leaves the order of the operands of + open: with both
  // calls in one expression the log could be taken before the program had written it.
  const std::string how = test::run_main(*vm, "img.ImageProbe");
  // The outcome text comes last, without a newline. 65536 x 65536 is 2^32 pixels, a count that is
  // 0 in 32-bit arithmetic, so those cases catch a size check made on the wrapped product. With
  // scan length -2 each row is stored two places before the one above it, hence 5 6 3 4 1 2.
  EXPECT_EQ(take_log_text(*vm) + how,
            "createImage(2, 1): 2x1 mutable | ffffffff ffffffff\n"
            "graphics of a mutable image: true\n"
            "createImage(0, 1): IllegalArgumentException\n"
            "createImage(1, -1): IllegalArgumentException\n"
            "createImage(65536, 65536): OutOfMemoryError\n"
            "resource pal.png: 3x1 immutable | ff0000 8000ff00 ff0000ff\n"
            "resource without a slash: 3x1 immutable | ff0000 8000ff00 ff0000ff\n"
            "graphics of a decoded image: IllegalStateException: immutable image\n"
            "resource missing: IOException: /img/none.png\n"
            "resource broken: IOException: bad image /img/broken.png\n"
            "resource null: NullPointerException\n"
            "gif: first frame over the screen: 3x2 immutable | 0 ff102030 a0b0c0 | 0 0 0\n"
            "bytes at offset 2: 3x1 immutable | ff0000 8000ff00 ff0000ff\n"
            "bytes 0, 1: IllegalArgumentException: bad image data\n"
            "bytes offset -1: ArrayIndexOutOfBoundsException\n"
            "bytes past the end: ArrayIndexOutOfBoundsException\n"
            "bytes with a wrapping sum: ArrayIndexOutOfBoundsException\n"
            "bytes null: NullPointerException\n"
            "stream in pieces: 3x1 immutable | ff0000 8000ff00 ff0000ff\n"
            "stream broken: IOException: bad image data\n"
            "stream null: NullPointerException\n"
            "copy of a mutable image: 2x1 immutable | ffffffff ffffffff / source 2x1 mutable | ff123456 ffffffff\n"
            "copy of an immutable image is itself: true\n"
            "pal.png over white: 3x1 mutable | ffffffff ff7fff7f ff0000ff\n"
            // The translucent source pixel lands on transparent black: alpha kept, red scaled.
            "region rotated 90: 3x2 immutable | 80800000 ff000003 ff000001 | ff000006 ff000004 ff000002\n"
            "region mirrored: 2x2 immutable | ff000004 ff000003 | ff000006 80800000\n"
            "region transform 9: IllegalArgumentException: transform\n"
            "region x -1: IllegalArgumentException\n"
            "region width 0: IllegalArgumentException\n"
            "region one past the height: IllegalArgumentException\n"
            "region with a wrapping sum: IllegalArgumentException\n"
            "region of null: NullPointerException\n"
            "rgb image without alpha: 2x1 immutable | ff112233 ff445566\n"
            "rgb image with alpha: 1x2 immutable | 112233 | 80445566\n"
            "rgb image too short: ArrayIndexOutOfBoundsException\n"
            "rgb image 65536 x 65536: ArrayIndexOutOfBoundsException\n"
            "rgb image width 0: IllegalArgumentException\n"
            "rgb image copies its data: true\n"
            "getRGB scan -2: 5 6 3 4 1 2\n"
            "getRGB of a sub-region: 0 4 6\n"
            "getRGB scan shorter than the width: IllegalArgumentException\n"
            "getRGB past the right edge: IllegalArgumentException\n"
            "getRGB past the array: ArrayIndexOutOfBoundsException: arraycopy: last source index out of bounds\n"
            "getRGB with a huge scan length: "
            "ArrayIndexOutOfBoundsException: arraycopy: last source index out of bounds\n"
            "getRGB null: NullPointerException\n"
            "finished");
}

}  // namespace
}  // namespace kv
