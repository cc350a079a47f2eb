// Where frames are drawn, which game pixel a pointer reaches, and the automatic screen size.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "play/play_geometry.h"

namespace {

// Checks the functions that place a frame in an area, turn a pointer position into a game pixel
// and choose the automatic screen size, using tables of inputs and results without a window.
// Placement and pointer mapping meet in FrameRect, which holds four edges and not a width and
// height: the pointer test passes the rectangle from fitGameRect on to mapPointer. Empty areas,
// missing frames and sizes that are not finite have cases of their own.
struct RectCase {
  const char* name;
  double aw, ah;
  int fw, fh;
  ScaleMode mode;
  FrameRect want;
};

TEST(FitGameRect, PlacesTheFrameByScaleMode) {
  // For 500 by 640 the possible scales are 2.083 and 2; the smaller one gives a width of 480 and
  // leaves 10 on each side. A width of 485 is only 1.04 % over 480, so the frame is stretched
  // across it, while 490 is 2.08 % over and keeps its borders.
  const RectCase cases[] = {
      {"same aspect fills", 480, 640, 240, 320, ScaleMode::fit, {0, 0, 480, 640}},
      {"4 % wider: scale 2, centred", 500, 640, 240, 320, ScaleMode::fit, {10, 0, 490, 640}},
      {"2.1 % wider: still outside 2 %", 490, 640, 240, 320, ScaleMode::fit, {5, 0, 485, 640}},
      {"1 % wider: the whole area", 485, 640, 240, 320, ScaleMode::fit, {0, 0, 485, 640}},
      {"integer rounds down", 500, 700, 240, 320, ScaleMode::integer, {10, 30, 490, 670}},
      {"stretch uses the area", 333, 999, 240, 320, ScaleMode::stretch, {0, 0, 333, 999}},
      {"zero width", 0, 640, 240, 320, ScaleMode::fit, {}},
      {"zero height", 480, 0, 240, 320, ScaleMode::stretch, {}},
      {"no frame", 480, 640, 0, 0, ScaleMode::fit, {}},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameRect r = fitGameRect(c.aw, c.ah, c.fw, c.fh, c.mode);
    EXPECT_NEAR(r.left, c.want.left, 1e-9);
    EXPECT_NEAR(r.top, c.want.top, 1e-9);
    EXPECT_NEAR(r.right, c.want.right, 1e-9);
    EXPECT_NEAR(r.bottom, c.want.bottom, 1e-9);
  }
  // Integer in screen pixels: at 1.5 screen pixels per logical pixel, 240 × 320 in 500 × 700
  // takes 3 screen pixels per game pixel (2 logical), in 340 × 440 two (1.333 logical, not 1),
  // starting on a screen pixel.
  const FrameRect zoomed = fitGameRect(500, 700, 240, 320, ScaleMode::integer, 1.5);
  EXPECT_NEAR(zoomed.right - zoomed.left, 480, 1e-9);
  const FrameRect two = fitGameRect(340, 440, 240, 320, ScaleMode::integer, 1.5);
  // The width allows 340 / 240 * 1.5 = 2.125 screen pixels per game pixel and the height 2.0625,
  // so both round down to 2, and 240 * 2 = 480.
  EXPECT_NEAR((two.right - two.left) * 1.5, 480, 1e-9);
  EXPECT_NEAR((two.bottom - two.top) * 1.5, 640, 1e-9);
  EXPECT_NEAR(two.left * 1.5, std::round(two.left * 1.5), 1e-9);
  EXPECT_NEAR(two.top * 1.5, std::round(two.top * 1.5), 1e-9);
  // A scale below 1 stays unrounded.
  const FrameRect small = fitGameRect(200, 300, 240, 320, ScaleMode::integer);
  // The scale is 200 / 240 = 0.833, which would round down to 0 and leave no picture. The height
  // becomes 266.67, with 16.67 above and below.
  EXPECT_NEAR(small.left, 0, 1e-9);
  EXPECT_NEAR(small.top, 16.6667, 1e-3);
  EXPECT_NEAR(small.right, 200, 1e-9);
  EXPECT_NEAR(small.bottom, 283.3333, 1e-3);
}

TEST(MapPointer, PressesOnTheBorderReachNoGameAndDragsStickToTheEdge) {
  // A position is mapped by subtracting the edge and dividing by the scale: 489.9 gives 239.95, so
  // pixel 239. A drag at x = 2 gives -4 and is held at 0.
  const FrameRect r = fitGameRect(500, 640, 240, 320, ScaleMode::fit);  // (10, 0, 490, 640), scale 2
  struct Case {
    const char* name;
    double x, y;
    PointerPhase phase;
    std::optional<QPoint> want;
  } cases[] = {
      {"inside", 11, 1, PointerPhase::Down, QPoint(0, 0)},
      {"last pixel", 489.9, 639.9, PointerPhase::Down, QPoint(239, 319)},
      {"press on the left border", 5, 100, PointerPhase::Down, std::nullopt},
      {"press on the right border", 495, 100, PointerPhase::Down, std::nullopt},
      {"drag out to the left", 2, 100, PointerPhase::Move, QPoint(0, 50)},
      {"release far right and below", 900, 900, PointerPhase::Up, QPoint(239, 319)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mapPointer(r, 240, 320, c.x, c.y, c.phase), c.want);
  }
  EXPECT_FALSE(mapPointer(FrameRect{}, 240, 320, 1, 1, PointerPhase::Down));
  // Even a move, which otherwise sticks to the edge, gives no pixel when the frame has no size.
  EXPECT_FALSE(mapPointer(r, 0, 0, 11, 1, PointerPhase::Move));
}

TEST(AutoScreenSize, FollowsTheAreaAndTheResolution) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    int base;
    double w, h;
    QSize want;
  } cases[] = {
      {360, 800, 600, {480, 360}},   {0, 300, 1200, {350, 1400}}, {0, 1000, 500, {1000, 500}},
      {0, 2000, 1000, {1440, 720}},  {360, 0, 0, {240, 320}},     {360, inf, 500, {240, 320}},
      {360, std::nan(""), 10, {240, 320}}, {240, 100, 2000, {240, 960}}, {360, 360, 360, {360, 360}},
  };
  // With base 360, 800 by 600 keeps its shape with a short side of 360. With base 0, 300 by 1200
  // grows to 350 by 1400 and 2000 by 1000 shrinks to 1440 by 720. The very tall 100 by 2000 stops
  // at four times its short side, 240 by 960. Zero, infinite or NaN sizes give 240 by 320.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.base << " " << c.w << "x" << c.h);
    EXPECT_EQ(autoScreenSize(c.base, c.w, c.h), c.want);
  }
}

TEST(ScreenSizeLimits, TwoPixelsIsTheSameSizeThreeIsNot) {
  EXPECT_TRUE(sameScreenSize({240, 320}, QSize(242, 318)));
  EXPECT_FALSE(sameScreenSize({240, 320}, QSize(243, 320)));
  EXPECT_FALSE(sameScreenSize({240, 320}, QSize(240, 317)));
  EXPECT_FALSE(sameScreenSize({240, 320}, std::nullopt));
  // 399.4 becomes 400 and not 399, so this is not plain rounding to the nearest number.
  EXPECT_EQ(clampWindowSize({399.4, 299.5}), QSize(400, 300));
  EXPECT_EQ(clampWindowSize({9000, 640.5}), QSize(8192, 641));
  EXPECT_EQ(playChromeHeight(true), 58);
  EXPECT_EQ(playChromeHeight(false), 100);
}

}  // namespace
