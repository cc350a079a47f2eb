// The Graphics class as games use it, run in the machine: drawing state, argument checks,
// clip arithmetic, the shapes through translation, and the pixel copies of drawRGB and
// copyArea. Each probe prints one line per property and the test compares the whole output.
#include <gtest/gtest.h>

#include <string>

#include "../vm/run_support.h"

namespace kv {
namespace {

// The probes live in the library's own package to reach the package-private surface
// constructor, so their jar joins the library on the boot path.
std::string run_probe(const std::string& cls) {
  auto jar = open_jar_bytes(test::file_bytes(test::fixtures_dir() + "/midlet_gfx.jar"));
  if (!jar) return "no fixture jar: " + jar.error();
  std::vector<ClassPathEntry> boot = open_classlib();
  boot.push_back(std::move(*jar));
  auto vm = test::machine(ClassPath{std::move(boot), {}});
  if (!vm) return "no machine";
  std::string how = test::run_main(*vm, cls);
  return take_log_text(*vm) + how;
}

TEST(GraphicsClass, StateChecksAndShapesFollowTheMidpRules) {
  EXPECT_EQ(run_probe("javax.microedition.lcdui.GfxState"),
            "colour 345678 argb ff345678 rgb 52 86 120 grey 86 display 123456\n"
            "grey 17: ff111111\n"
            "setColor(256, 0, 0): IllegalArgumentException\n"
            "setColor(0, -1, 0): IllegalArgumentException\n"
            "setGrayScale(300): IllegalArgumentException\n"
            "setStrokeStyle(2): IllegalArgumentException\n"
            "colour after refusals ff111111\n"
            "dotted 1 drawn solid: #####\n"
            "drawRect 0x0: .../.#./...\n"
            "empty sizes: .../.../...\n"
            "drawRect 3x2: ####./#..#./####./.....\n"
            "drawRect 2x1: .###./.###./...../.....\n"
            "translate 3,2: ...../..#../...../##...\n"
            "triangle translated: ...../.###./.##../.#...\n"
            "fillArc translated: ....../..###./.#####/.#####/.#####/..###.\n"
            "drawRoundRect translated: ......./.######/.#....#/.#....#/.#....#/.######\n"
            "setClip(-10, -10, 5, 5): 0,0 0x0\n"
            "nothing drawn: ...../...../...../.....\n"
            "clipRect: 2,1 1x2\n"
            "inside the clip: ...../..#../..#../.....\n"
            "widest clip: 0,0 4x3\n"
            "clipRect with widest: 0,0 4x3\n"
            "clip ending left of the surface: -1,0 0x2\n"
            "reset: 0,0 0,0 4x2 ff000000 0 true\n"
            "setFont(null) gives the default: true\n"
            "drawString(null): NullPointerException\n"
            "drawString empty: no exception\n"
            "drawSubstring(null): NullPointerException\n"
            "drawSubstring 2+5 of 6: StringIndexOutOfBoundsException\n"
            "drawSubstring -1: StringIndexOutOfBoundsException\n"
            "drawSubstring length -1: StringIndexOutOfBoundsException\n"
            "drawSubstring wrapping sum: StringIndexOutOfBoundsException\n"
            "drawChars(null): NullPointerException\n"
            "drawChars 2+2 of 3: ArrayIndexOutOfBoundsException\n"
            "drawChars wrapping sum: ArrayIndexOutOfBoundsException\n"
            "drawRGB(null): NullPointerException\n"
            "surface untouched: ..../....\n"
            "finished");
}

TEST(GraphicsClass, PixelCopiesAnchorClipAndPaintMissingPixelsBlack) {
  std::string out = run_probe("javax.microedition.lcdui.GfxCopies");
  if (out.find("UnsatisfiedLinkError") != std::string::npos) GTEST_SKIP() << "the rgb native is not built: " << out;
  EXPECT_EQ(out,
            "drawRGB opaque: #.../##..\n"
            "drawRGB alpha: ..../?#..\n"
            "drawRGB past the data: .##./....\n"
            "copyArea anchored: #.../..#./....\n"
            "copyArea past the edge: .#../##../....\n"
            "copyArea centred: #.../.#../....\n"
            "copyArea clipped: #.../#.../....\n"
            "copyArea of huge blocks: ####/####/####\n"
            "finished");
}

}  // namespace
}  // namespace kv
