// The fallback core's placeholder scene: its picture at a fixed time, its timer, keys,
// pointer and size rules.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "app_test_support.h"
#include "core_client/fallback_game_core.h"
#include "test_paths.h"

namespace {

// The pictures lie in the source tree, so an update rewrites the ones kept with the sources.
QString goldenPath(const char* name) {
  return QString::fromStdString(kv::test::source_dir()) + QStringLiteral("/tests/golden/app/") + QLatin1String(name);
}

// Compares with the golden picture; KV_UPDATE_GOLDENS=1 rewrites it instead.
void expectGolden(const QImage& got, const char* name) {
  const QString path = goldenPath(name);
  // In this mode nothing is compared, and the test passes once the picture is saved.
  if (qgetenv("KV_UPDATE_GOLDENS") == "1") {
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(got.save(path, "PNG"));
    return;
  }
  QImage want(path);
  ASSERT_FALSE(want.isNull()) << "no golden picture " << path.toStdString() << "; run with KV_UPDATE_GOLDENS=1";
  want = want.convertToFormat(QImage::Format_RGBA8888);
  // The sizes must agree first, because the loop reads both pictures at the same coordinates.
  ASSERT_EQ(want.size(), got.size());
  // Counts every differing pixel instead of stopping at the first, so that a failure tells how far
  // the pictures are apart.
  int differing = 0;
  for (int y = 0; y < got.height(); ++y)
    for (int x = 0; x < got.width(); ++x) differing += want.pixel(x, y) != got.pixel(x, y);
  EXPECT_EQ(differing, 0) << "pixels differ from " << path.toStdString();
}

// A session whose time is the field now and whose frames are collected in order. Both callbacks
// capture this, so a Scene must not be copied or moved.
struct Scene {
  qint64 now = 0;
  PlaceholderSession session;
  std::vector<FrameImage> frames;
  Scene(int w, int h, int fps = 30) : session(w, h, fps, [this] { return now; }, false) {
    session.subscribeFrames(&session, [this](const FrameImage& f) { frames.push_back(f); });
  }
  void at(qint64 ms) {
    // The time is set first because the session reads it through the callback while it ticks.
    now = ms;
    session.tick();
  }
};

// The picture depends on these exact keys, times and their order; changing one calls for a new
// golden picture.
TEST(PlaceholderSession, DrawsTheSceneOfItsGolden) {
  Scene s(240, 320);
  s.session.keyDown(-6);     // the left soft key lights up
  s.session.keyDown(-4);     // the player moves right
  s.at(100);
  s.at(200);
  s.session.keyDown(53);     // and flashes yellow
  s.at(1234);
  ASSERT_EQ(s.frames.size(), 3u);
  const FrameImage& f = s.frames.back();
  ASSERT_EQ(f.width(), 240);
  ASSERT_EQ(f.height(), 320);
  expectGolden(f.toImage(), "placeholder_scene.png");
}

TEST(PlaceholderSession, TicksAtTheFrameRateWithinOneToSixty) {
  struct Case {
    int fps;
    int want;
  };
  // The interval is 1000 ÷ fps, rounded: 33.3 becomes 33 and 16.7 becomes 17. A rate of 0 counts
  // as 1, and 500 as 60.
  for (const Case& c : {Case{0, 1000}, Case{1, 1000}, Case{30, 33}, Case{60, 17}, Case{500, 17}}) {
    SCOPED_TRACE(c.fps);
    EXPECT_EQ(PlaceholderSession(240, 320, c.fps, {}, false).intervalMs(), c.want);
  }
}

TEST(PlaceholderSession, TheFlashOfKeyFiveFadesWithinAThirdOfASecond) {
  Scene s(240, 320);
  s.session.keyDown(53);
  EXPECT_DOUBLE_EQ(s.session.flash(), 1.0);
  s.at(100);
  s.at(200);
  EXPECT_GT(s.session.flash(), 0.0);
  s.at(300);
  s.at(334);
  // Exactly 0, so the fading has to stop there and not run below it.
  EXPECT_DOUBLE_EQ(s.session.flash(), 0.0);
}

TEST(PlaceholderSession, ThePointerPlacesThePlayerInsideThePicture) {
  Scene s(240, 320);
  struct Case {
    PointerPhase phase;
    int x, y;
    double wantX, wantY;
  };
  // The cases build on each other, as the last expects the position of the one before. The player
  // is placed 7 left of and above the pointer: 100 gives 93. The limits are 0 to 226 across (240 −
  // 14) and 18 to 288 down, which leaves 18 free at the top and, below the player's 14, at the
  // bottom.
  const Case cases[] = {
      {PointerPhase::Down, 100, 100, 93, 93},
      {PointerPhase::Move, -50, 5, 0, 18},
      {PointerPhase::Move, 1000, 1000, 226, 288},
      {PointerPhase::Up, 10, 10, 226, 288},  // up moves nothing
  };
  for (const Case& c : cases) {
    s.session.pointer(c.phase, c.x, c.y);
    EXPECT_DOUBLE_EQ(s.session.playerX(), c.wantX);
    EXPECT_DOUBLE_EQ(s.session.playerY(), c.wantY);
  }
}

TEST(PlaceholderSession, ResizeClampsEachSideAndKeepsThePositions) {
  Scene s(240, 320);
  const double x = s.session.playerX();
  s.session.resize(10, 10000);
  EXPECT_EQ(s.session.width(), 16);
  EXPECT_EQ(s.session.height(), 8192);
  // Four bytes a pixel; the buffer has its new size at once, before any tick.
  EXPECT_EQ(s.session.framebuffer().size(), 16 * 8192 * 4);
  // The position stays even though the picture is now only 16 wide.
  EXPECT_DOUBLE_EQ(s.session.playerX(), x);
  s.at(50);
  EXPECT_EQ(s.frames.back().width(), 16);
}

TEST(PlaceholderSession, HiddenOrPausedItDrawsNothingAndDisposeEndsItsFrames) {
  Scene s(96, 96);
  // The key stays down, so the player would be moving; otherwise an unchanged position would prove
  // nothing when paused.
  s.session.keyDown(-2);
  s.at(40);
  ASSERT_EQ(s.frames.size(), 1u);
  s.session.setVisible(false);
  s.at(80);
  EXPECT_EQ(s.frames.size(), 1u);
  EXPECT_EQ(s.session.stats().fps, 0.0);
  EXPECT_EQ(s.session.stats().lastKey, -2);
  // Read after the hidden tick at 80, so that only the paused tick lies between the two readings.
  const double y = s.session.playerY();
  s.session.setPaused(true);
  s.at(120);
  EXPECT_DOUBLE_EQ(s.session.playerY(), y);  // paused: nothing moves either
  // Both switches are undone first, which leaves dispose as the only reason for no frame at 200.
  s.session.setPaused(false);
  s.session.setVisible(true);
  EXPECT_TRUE(apptest::waitFinished(s.session.dispose()));
  s.at(200);
  EXPECT_EQ(s.frames.size(), 1u);
  EXPECT_FALSE(s.session.latestFrame().has_value());
}

TEST(PlaceholderSession, ReportsItsFrameRateOverEachSecond) {
  Scene s(96, 96);
  // Eleven ticks make ten steps of 100 ms, one full second, hence 10 frames a second.
  for (int t = 100; t <= 1100; t += 100) s.at(t);
  EXPECT_NEAR(s.session.stats().fps, 10.0, 0.01);
  EXPECT_FALSE(s.session.stats().error.has_value());
  EXPECT_FALSE(s.session.stats().finished);
}

TEST(FallbackGameCore, StartsPlaceholdersOfTheGamesSizeAndReadsJarsThroughTheLibrarysReader) {
  FallbackGameCore core;
  // The game asks for 200 × 300. The 320 replaces its width, and the nullopt after it leaves the
  // height at 300.
  QFuture<std::shared_ptr<CoreSession>> f = core.startSession(SessionGame{QString(), 200, 300, 60}, 320, std::nullopt, {});
  ASSERT_TRUE(apptest::waitFinished(f));
  // The plain pointer stays valid because the future f keeps the shared session.
  auto* p = dynamic_cast<PlaceholderSession*>(f.result().get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width(), 320);
  EXPECT_EQ(p->height(), 300);
  EXPECT_EQ(p->intervalMs(), 17);
  apptest::waitFinished(p->dispose());

  QFuture<JarDetails> none = core.inspectJar(std::nullopt, std::nullopt);
  ASSERT_TRUE(apptest::waitFinished(none));
  try {
    // The future is already finished; this call rethrows the error it holds, and ADD_FAILURE is
    // reached only if there was none.
    none.waitForFinished();
    ADD_FAILURE();
  } catch (const AppError& e) {
    EXPECT_EQ(e.text(), QStringLiteral("Cần Đường Dẫn Hoặc Nội Dung File"));
  }
  // This reader returns the bytes as the name, so "Stars" coming back shows that they reached it
  // and that its answer was passed on.
  core.setJarReader([](const QByteArray& b) { return JarDetails{QString::fromUtf8(b), {}, {}, {}, {}, {}}; });
  QFuture<JarDetails> read = core.inspectJar(std::nullopt, QByteArray("Stars"));
  ASSERT_TRUE(apptest::waitFinished(read));
  EXPECT_EQ(read.result().name, QStringLiteral("Stars"));
}

}  // namespace
