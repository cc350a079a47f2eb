// The game layers (Sprite, TiledLayer, LayerManager) through small Java programs run in the
// machine over the class library: each program prints what it observes and carries its
// expected output as "// expect: " comments beside the code that prints it.
#include <gtest/gtest.h>

#include <string>

#include "vm/machine_support.h"
#include "vm/run_support.h"
#include "vm/vm.h"

namespace kv {
namespace {

// The "// expect: " lines of a program of the layers fixture, each ended by a newline.
std::string expected_output(const std::string& cls) {
  auto bytes = test::file_bytes(test::source_dir() + "/tests/fixtures/midlet_layers/layers/" + cls + ".java");
  std::string source(bytes.begin(), bytes.end()), want;
  for (size_t at = source.find("// expect: "); at != std::string::npos; at = source.find("// expect: ", at + 1)) {
    size_t begin = at + 11, end = source.find('\n', begin);
    want += source.substr(begin, end - begin) + "\n";
  }
  return want;
}

// Runs layers.<cls> to its end in a fresh machine and compares what it printed.
void expect_program_output(const std::string& cls) {
  SCOPED_TRACE(cls);
  std::string want = expected_output(cls);
  ASSERT_FALSE(want.empty()) << "no expected lines in " << cls;
  auto vm = test::fixture_machine("midlet_layers");
  ASSERT_TRUE(vm);
  EXPECT_EQ(test::run_main(*vm, "layers." + cls), "finished");
  EXPECT_EQ(take_log_text(*vm), want);
}

TEST(SpriteProgram, FramesSequencesCopiesAndImageChangesFollowTheirChecks) { expect_program_output("Frames"); }

TEST(SpriteProgram, TransformsKeepTheReferencePixelAndTurnCollisionBoxAndPixels) {
  expect_program_output("Transforms");
}

TEST(SpriteProgram, CollisionsNeedOverlappingRectanglesAndAtPixelLevelBothOpaque) {
  expect_program_output("Collide");
}

TEST(TiledLayerProgram, CellsAnimatedTilesAndTileSetsAreCheckedAndKept) { expect_program_output("Tiles"); }

TEST(LayerManagerProgram, OrderMovesAndRefusalsLeaveTheListConsistent) { expect_program_output("Manager"); }

TEST(LayerPainting, SpritesTilesAndViewWindowDrawWhereTheyBelong) { expect_program_output("Paint"); }

}  // namespace
}  // namespace kv
