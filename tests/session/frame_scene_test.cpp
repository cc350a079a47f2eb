// The built-in scene: its picture, pixel by pixel, and how keys, pointer, typing and time move it.
#include "frame_scene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <utility>

namespace kv {
namespace {

using std::chrono::milliseconds;

// Colours are 0xAARRGGBB and fully opaque, so a probe can compare the whole pixel value.
constexpr uint32_t kTileOdd = 0xff388e3c;
constexpr uint32_t kTileEven = 0xff2e7d32;
// The division rounds down: green 0x8e is 142, and 142 x 79 / 255 = 43.99 gives 43, or 0x2b.
constexpr uint32_t kTileOddDark = 0xff112b12;   // kTileOdd with each channel x 79 / 255
constexpr uint32_t kTileEvenDark = 0xff0e260f;  // kTileEven likewise
constexpr uint32_t kRoad = 0xffa1887f;
constexpr uint32_t kDash = 0xfffff3e0;
constexpr uint32_t kBlock = 0xffff9800;
constexpr uint32_t kBlockEdge = 0xff5d4037;
constexpr uint32_t kBlue = 0xff2962ff;
constexpr uint32_t kYellow = 0xffffeb3b;
constexpr uint32_t kWhite = 0xffffffff;
constexpr uint32_t kSoftHeld = 0xffc4b5fd;
constexpr uint32_t kSoftIdle = 0xff6d28d9;

struct Probe {
  int x, y;
  uint32_t want;
  const char* what;
};

// The frame starts at one pixel on purpose: copy_frame has to bring it to the scene's size.
Framebuffer draw(FrameScene& scene) {
  Framebuffer f(1, 1);
  scene.copy_frame(f);
  return f;
}

// Rows lie one after another without padding. There is no bounds check, so callers must stay
// inside the frame.
uint32_t pixel(const Framebuffer& f, int x, int y) { return f.pixels()[size_t(y) * f.width() + size_t(x)]; }

void expect_pixels(const Framebuffer& f, std::initializer_list<Probe> probes) {
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << p.what << " at " << p.x << "," << p.y);
    EXPECT_EQ(pixel(f, p.x, p.y), p.want) << std::hex << pixel(f, p.x, p.y);
  }
}

// The player's top-left corner: one pixel up and left of the first pixel of its fill.
std::optional<std::pair<int, int>> player_at(const Framebuffer& f) {
  // Scanning row by row meets the top-left pixel of the fill first: at the start that is (114,
  // 154), which gives the corner (113, 153). Both fill colours count, since firing changes blue to
  // yellow. This relies on nothing else in the scene using either colour.
  for (uint32_t y = 0; y < f.height(); ++y) {
    for (uint32_t x = 0; x < f.width(); ++x) {
      uint32_t p = pixel(f, int(x), int(y));
      if (p == kBlue || p == kYellow) return std::pair{int(x) - 1, int(y) - 1};
    }
  }
  // Without a player the result is empty, which compares unequal to any expected position instead
  // of crashing the test.
  return std::nullopt;
}

void send(FrameScene& scene, std::initializer_list<HostMessage> messages) {
  for (const HostMessage& m : messages) scene.handle_message(m);
}

// Probes sit on both sides of each edge, so a shift by one pixel fails. Tiles are 16 pixels wide
// and high, and their shade follows the parity of row + column: (100, 212) is row 13, column 6,
// sum 19, hence odd; (100, 233) is row 14, column 6, sum 20, hence even. The bars darken the tiles
// beneath them without changing that pattern.
TEST(FrameScene, StartPictureHasTheSceneLayout) {
  FrameScene scene(240, 320);
  Framebuffer f = draw(scene);
  ASSERT_EQ(f.width(), 240u);
  ASSERT_EQ(f.height(), 320u);
  expect_pixels(f, {
      {0, 32, kTileEven, "tile row 2 column 0"},
      {20, 40, kTileOdd, "tile row 2 column 1"},
      {20, 18, kTileEven, "first row below the top bar"},
      {20, 17, kTileEvenDark, "top bar"},
      {20, 0, kTileOddDark, "top bar, first row"},
      {100, 212, kTileOdd, "above the road"},
      {100, 213, kRoad, "road, first row (2H/3)"},
      {100, 232, kRoad, "road, last row"},
      {100, 233, kTileEven, "below the road"},
      {0, 222, kDash, "first dash"},
      {11, 223, kDash, "first dash, second row"},
      {12, 222, kRoad, "gap after the first dash"},
      {24, 222, kDash, "second dash"},
      {0, 221, kRoad, "above the dashes"},
      {0, 224, kRoad, "below the dashes"},
      {0, 112, kBlockEdge, "block corner (0, 7H/20)"},
      {11, 123, kBlockEdge, "block far corner"},
      {1, 113, kBlock, "block fill"},
      {10, 122, kBlock, "block fill, far end"},
      {12, 113, kTileOdd, "right of the block"},
      {113, 153, kWhite, "player corner (W/2-7, H/2-7)"},
      {126, 166, kWhite, "player far corner"},
      {114, 154, kBlue, "player fill"},
      {125, 165, kBlue, "player fill, far end"},
      {127, 160, kTileOdd, "right of the player"},
      {20, 301, kTileOdd, "above the bottom bar"},
      {20, 302, kTileOddDark, "bottom bar (H-18)"},
      {4, 306, kSoftIdle, "left soft key"},
      {33, 315, kSoftIdle, "left soft key, far corner"},
      {3, 306, kTileOddDark, "left of the left soft key"},
      {34, 306, kTileOddDark, "right of the left soft key"},
      {206, 306, kSoftIdle, "right soft key (W-34)"},
      {235, 315, kSoftIdle, "right soft key, far corner"},
      {236, 306, kTileOddDark, "right of the right soft key"},
      {4, 5, kTileEvenDark, "no typed marks yet"},
  });
}

TEST(FrameScene, ZeroSizeSceneDrawsIntoOnePixel) {
  FrameScene scene(0, 0);
  // Stepping before drawing makes the movement code run on a scene without a size as well.
  scene.step(milliseconds(100));
  Framebuffer f = draw(scene);
  ASSERT_EQ(f.width(), 1u);
  ASSERT_EQ(f.height(), 1u);
  // The 32 x 48 scene is clipped to its darkened first tile.
  EXPECT_EQ(f.pixels()[0], kTileEvenDark);
}

TEST(FrameScene, ResizeSetsTheFrameSizeCappedAt8192) {
  FrameScene scene(240, 320);
  send(scene, {Resize{50, 60}});
  Framebuffer f = draw(scene);
  EXPECT_EQ(f.width(), 50u);
  EXPECT_EQ(f.height(), 60u);
  // Each side is capped by itself: 100000 becomes 8192, while the height of 20 is kept.
  send(scene, {Resize{100000, 20}});
  scene.copy_frame(f);
  EXPECT_EQ(f.width(), 8192u);
  EXPECT_EQ(f.height(), 20u);
  // More pixels than a frame may have: the scene keeps its size.
  send(scene, {Resize{8192, 8192}});
  scene.copy_frame(f);
  EXPECT_EQ(f.width(), 8192u);
  EXPECT_EQ(f.height(), 20u);
  // 4096 x 4096 is 16,777,216 pixels and is accepted, whereas the 67,108,864 of 8192 x 8192 were
  // refused. The limit on the pixel count thus lies between them, apart from the limit on each
  // side.
  send(scene, {Resize{4096, 4096}});
  scene.copy_frame(f);
  EXPECT_EQ(f.width(), 4096u);
  EXPECT_EQ(f.height(), 4096u);
}

// At 90 pixels a second, 100 ms gives 9 pixels. Two keys for the same direction do not add up,
// opposite ones cancel, and a diagonal moves the full 9 pixels on both axes. A step of 2000 ms
// still moves only 9 pixels because long steps are cut short, which is why the other tests cover
// long times with many small steps.
TEST(FrameScene, HeldKeysMoveNinetyPixelsASecondCountingEachDirectionOnce) {
  struct Case {
    std::initializer_list<int32_t> keys;
    int dt_ms;
    int dx, dy;
  };
  const Case cases[] = {
      {{-3}, 100, -9, 0},       {{52}, 100, -9, 0},     {{-3, 52}, 100, -9, 0}, {{-3, -4}, 100, 0, 0},
      {{52, 54}, 100, 0, 0},    {{-1}, 100, 0, -9},     {{50}, 100, 0, -9},     {{56, -2}, 100, 0, 9},
      {{-4, 54, -2}, 100, 9, 9}, {{-4}, 2000, 9, 0},    {{-4}, 50, 4, 0},  // 4.5 pixels, truncated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first key " << *c.keys.begin() << ", dt " << c.dt_ms << " ms");
    FrameScene scene(240, 320);
    for (int32_t k : c.keys) scene.handle_message(KeyDown{k});
    scene.step(milliseconds(c.dt_ms));
    // Positions keep their fraction and are cut when drawn: 113 + 4.5 = 117.5 shows at 117, so dx
    // is 4.
    EXPECT_EQ(player_at(draw(scene)), std::pair(113 + c.dx, 153 + c.dy));
  }
}

TEST(FrameScene, ReleasingAKeyStopsItsMovement) {
  FrameScene scene(240, 320);
  // Both keys mean right. Releasing one must leave the other in force, so the player still moves
  // from 113 to 122.
  send(scene, {KeyDown{-4}, KeyDown{54}, KeyUp{-4}});
  scene.step(milliseconds(100));
  EXPECT_EQ(player_at(draw(scene)), std::pair(122, 153));
  send(scene, {KeyUp{54}});
  scene.step(milliseconds(100));
  EXPECT_EQ(player_at(draw(scene)), std::pair(122, 153));
}

TEST(FrameScene, PlayerStaysInsideTheSceneBelowTheTopBar) {
  FrameScene scene(240, 320);
  send(scene, {KeyDown{-1}, KeyDown{-3}});
  // 300 steps of 9 pixels are 2700, far more than either side, so the player is certain to reach
  // the limits.
  for (int i = 0; i < 300; ++i) scene.step(milliseconds(100));
  EXPECT_EQ(player_at(draw(scene)), std::pair(0, 18));
  send(scene, {KeyUp{-1}, KeyUp{-3}, KeyDown{-2}, KeyDown{-4}});
  for (int i = 0; i < 300; ++i) scene.step(milliseconds(100));
  // The corner stops one player size short of the right edge, at 226. Below, it stops at 288, so
  // that its 14 rows end just above the bottom bar at 302.
  EXPECT_EQ(player_at(draw(scene)), std::pair(240 - 14, 320 - 32));
}

TEST(FrameScene, FireTurnsThePlayerYellowForAThirdOfASecond) {
  for (int32_t key : {-5, 53}) {
    SCOPED_TRACE(key);
    FrameScene scene(240, 320);
    EXPECT_EQ(pixel(draw(scene), 114, 154), kBlue);
    // The key is released at once: the flash runs on its own time and does not depend on the key
    // being held.
    send(scene, {KeyDown{key}, KeyUp{key}});
    EXPECT_EQ(pixel(draw(scene), 114, 154), kYellow);
    // These add up to 330 ms, just under a third of a second; the 10 ms step below carries it
    // past.
    for (int ms : {100, 100, 100, 30}) scene.step(milliseconds(ms));
    EXPECT_EQ(pixel(draw(scene), 114, 154), kYellow) << "after 0.33 s";
    scene.step(milliseconds(10));
    EXPECT_EQ(pixel(draw(scene), 114, 154), kBlue) << "after 0.34 s";
  }
}

TEST(FrameScene, PointerMakesThePlayerHeadForItsCornerUntilWithinTwoPixels) {
  FrameScene scene(240, 320);
  // The player centres itself on the pointer, so its corner heads for the pointer minus half its
  // size: 100 - 7 = 93 on both axes.
  send(scene, {Pointer{PointerKind::Press, 100, 100}});
  // From (113, 153) towards (93, 93): 9 pixels along (-20, -60) / 63.25.
  scene.step(milliseconds(100));
  EXPECT_EQ(player_at(draw(scene)), std::pair(110, 144));
  // Each 20 ms step covers 1.8 pixels, less than the two-pixel stopping distance, so the player
  // cannot jump across the target. A hundred steps allow 180 pixels for the roughly 54 that are
  // left.
  for (int i = 0; i < 100; ++i) scene.step(milliseconds(20));
  auto arrived = player_at(draw(scene));
  ASSERT_TRUE(arrived);
  EXPECT_NEAR(arrived->first, 93, 2);
  EXPECT_NEAR(arrived->second, 93, 2);
  for (int i = 0; i < 10; ++i) scene.step(milliseconds(100));
  EXPECT_EQ(player_at(draw(scene)), arrived) << "stopped following";

  send(scene, {Pointer{PointerKind::Release, 200, 300}});
  scene.step(milliseconds(100));
  EXPECT_EQ(player_at(draw(scene)), arrived) << "a release does not start following";

  // The drag starts following again and the key ends it before any time passes. Key -5 does not
  // move the player itself, so any change of position would come from the pointer.
  send(scene, {Pointer{PointerKind::Drag, 200, 300}, KeyDown{-5}});
  scene.step(milliseconds(100));
  EXPECT_EQ(player_at(draw(scene)), arrived) << "a key press stops following at once";
}

TEST(FrameScene, DragFollowsTheNewestTarget) {
  FrameScene scene(240, 320);
  // The press alone would pull the player up and left; moving down and right shows that the drag
  // replaced its target.
  send(scene, {Pointer{PointerKind::Press, 0, 0}, Pointer{PointerKind::Drag, 140, 180}});
  scene.step(milliseconds(100));  // towards (133, 173): diagonally, 9 / sqrt 2 each way
  // 9 / sqrt 2 is 6.36, so (119.36, 159.36) is drawn at (119, 159).
  EXPECT_EQ(player_at(draw(scene)), std::pair(119, 159));
}

// Marks are 7 pixels wide and 8 high, 9 pixels apart from start to start, beginning at (4, 5).
// With 25 characters typed the last one is mark 19, at x = 4 + 9 x 19 = 175.
TEST(FrameScene, TypedCharactersShowAtMostTwentyMarks) {
  struct Case {
    int typed;
    int last_mark;  // index of the last white mark, -1 for none
  };
  const Case cases[] = {{0, -1}, {3, 2}, {25, 19}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    FrameScene scene(240, 320);
    for (int i = 0; i < c.typed; ++i) scene.handle_message(TypeChar{U'a'});
    Framebuffer f = draw(scene);
    // Goes two places past the twentieth mark to catch any drawn beyond the limit.
    for (int k = 0; k <= 21; ++k) {
      SCOPED_TRACE(k);
      bool lit = k <= c.last_mark;
      EXPECT_EQ(pixel(f, 4 + 9 * k, 5) == kWhite, lit);
      EXPECT_EQ(pixel(f, 10 + 9 * k, 12) == kWhite, lit);
      EXPECT_NE(pixel(f, 11 + 9 * k, 5), kWhite) << "gap after the mark";
      EXPECT_NE(pixel(f, 4 + 9 * k, 13), kWhite) << "row below the marks";
    }
  }
}

TEST(FrameScene, SoftKeyBoxesLightWhileTheirKeyIsHeld) {
  struct Case {
    std::initializer_list<int32_t> held;
    uint32_t left, right;
  };
  const Case cases[] = {
      {{}, kSoftIdle, kSoftIdle},
      {{-6}, kSoftHeld, kSoftIdle},
      {{-7}, kSoftIdle, kSoftHeld},
      {{-6, -7}, kSoftHeld, kSoftHeld},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.held.size() << " held");
    FrameScene scene(240, 320);
    for (int32_t k : c.held) scene.handle_message(KeyDown{k});
    Framebuffer f = draw(scene);
    EXPECT_EQ(pixel(f, 4, 306), c.left);
    EXPECT_EQ(pixel(f, 206, 306), c.right);
  }
  // A release must put the light out again, which the cases above do not cover.
  FrameScene scene(240, 320);
  send(scene, {KeyDown{-6}, KeyUp{-6}});
  EXPECT_EQ(pixel(draw(scene), 4, 306), kSoftIdle);
}

// In 100 ms the dashes move 3 pixels left and the block 5 pixels right. The first dash then covers
// columns -3 to 8 and is cut at the left edge.
TEST(FrameScene, DashesRunLeftAndTheBlockBouncesOffTheRightEdge) {
  FrameScene scene(240, 320);
  scene.step(milliseconds(100));
  Framebuffer f = draw(scene);
  expect_pixels(f, {
      {8, 222, kDash, "first dash, 3 pixels further left"},
      {9, 222, kRoad, "after the first dash"},
      {21, 222, kDash, "second dash"},
      {20, 222, kRoad, "before the second dash"},
      {5, 112, kBlockEdge, "block moved 5 pixels right"},
      {4, 112, kTileOdd, "left of the block"},
  });
  // 45 more steps reach 230, past the limit 228: clamped and turned round.
  for (int i = 0; i < 45; ++i) scene.step(milliseconds(100));
  // The limit 228 is the width of 240 less the block's 12 pixels.
  EXPECT_EQ(pixel(draw(scene), 228, 112), kBlockEdge);
  scene.step(milliseconds(100));
  f = draw(scene);
  // One step back from the clamped 228 is 223; turning at an unclamped 230 would have given 225.
  // The next check makes sure that 223 is the block's left edge.
  EXPECT_EQ(pixel(f, 223, 112), kBlockEdge);
  EXPECT_NE(pixel(f, 222, 112), kBlockEdge);
}

}  // namespace
}  // namespace kv
