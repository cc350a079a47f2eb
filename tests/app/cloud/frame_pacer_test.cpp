// The viewer's frame pacer and statistics line on a manual clock: what arrivals teach it, when
// buffering lets a picture through, input that skips to the newest picture, the ticker that
// runs only while pictures come, and the statistics line of one second.
#include <gtest/gtest.h>

#include <vector>

#include "base/app_clock.h"
#include "cloud/frame_pacer.h"

namespace {

// A 2×2 picture whose pixels all carry the mark in red.
QImage pacedPicture(int mark) {
  QImage image(2, 2, QImage::Format_RGBA8888);
  image.fill(QColor(mark, 0, 0));
  return image;
}

int pacedMark(const QImage& image) { return image.isNull() ? -1 : qRed(image.pixel(0, 0)); }

class FramePacerTest : public ::testing::Test {
 protected:
  void SetUp() override { setAppClockForTesting(&clock); }
  void TearDown() override { setAppClockForTesting(nullptr); }
  ManualClock clock;
  bool keysHeld = false;
  FramePacer pacer{[this] { return double(clock.now()); }};
};

TEST_F(FramePacerTest, ArrivalsTeachAverageJitterAndDepth) {
  struct Case {
    const char* name;
    std::vector<qint64> arrivals;
    double average;
    double jitter;
    int depth;
  };
  std::vector<Case> cases = {
      {"every 33 ms", {0, 33, 66, 99, 132, 165, 198, 231}, 33.0, 0.0, 0},
      {"one late by 100 ms", {0, 100}, 36.35, 63.65, 2},
      {"5 ms counts as 8", {0, 5}, 31.75, -0.4, 0},
      {"300 ms changes nothing", {0, 300}, 33.0, 0.0, 1},
      {"the first picture changes nothing", {0}, 33.0, 0.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualClock local;
    setAppClockForTesting(&local);
    FramePacer p([&] { return double(local.now()); });
    int frames = 0;
    for (qint64 t : c.arrivals) {
      local.advance(int(t - local.now()));
      ++frames;
      p.takeFrame(frames, pacedPicture(frames));
    }
    EXPECT_NEAR(p.averageInterval(), c.average, 1e-9);
    EXPECT_NEAR(p.jitter(), c.jitter, 1e-9);
    EXPECT_EQ(p.targetDepth(), c.depth);
    p.close();
  }
  setAppClockForTesting(&clock);
}

TEST_F(FramePacerTest, PicturesWithoutANewFrameCountAreNotTaken) {
  pacer.takeFrame(0, pacedPicture(1));
  pacer.takeFrame(1, QImage());
  EXPECT_EQ(pacer.queued(), 0);
  pacer.takeFrame(1, pacedPicture(1));
  pacer.takeFrame(1, pacedPicture(1));
  EXPECT_EQ(pacer.queued(), 1);
  EXPECT_TRUE(pacer.tickerRunning());
}

TEST_F(FramePacerTest, BufferingWaitsForDepthTimesAverageOrAFullerQueue) {
  // Depth 2 and an average of 33: the newest picture must be 71 ms old (2 × 33 + 5), unless more
  // than two are queued.
  struct Case {
    const char* name;
    int queued;     // all arriving at time 0
    int tickAt;     // the tick checked
    bool presents;
  };
  const std::vector<Case> cases = {
      {"one picture 70 ms old waits", 1, 70, false},
      {"two pictures 70 ms old wait", 2, 70, false},
      {"two pictures 71 ms old go", 2, 71, true},
      {"three pictures go at once", 3, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualClock local;
    setAppClockForTesting(&local);
    FramePacer p([&] { return double(local.now()); });
    p.setLearnedForTesting(33.0, 40.0, 2);
    for (int i = 1; i <= c.queued; ++i) p.takeFrame(i, pacedPicture(i));
    local.advance(c.tickAt);  // the ticker's own ticks on the way wait too
    EXPECT_EQ(p.presentedCount(), 0);
    p.presentTick();
    EXPECT_EQ(p.presentedCount(), c.presents ? 1 : 0);
    EXPECT_EQ(p.buffering(), !c.presents);
    p.close();
  }
  setAppClockForTesting(&clock);
}

TEST_F(FramePacerTest, ThePaceDrainsTheQueueEvenly) {
  pacer.setLearnedForTesting(33.0, 0.0, 0);
  for (int i = 1; i <= 5; ++i) pacer.takeFrame(i, pacedPicture(i));
  std::vector<qint64> shownAt;
  QObject::connect(&pacer, &FramePacer::presented, [&](bool) { shownAt.push_back(clock.now()); });
  clock.advance(400);
  ASSERT_EQ(shownAt.size(), 5u);
  EXPECT_EQ(pacedMark(pacer.presentedPicture()), 5);
  // Oldest first, the first at the first tick, none two ticks in a row while the queue is short.
  EXPECT_EQ(shownAt[0], FramePacer::kTickMs);
  for (size_t i = 1; i < shownAt.size(); ++i) EXPECT_GT(shownAt[i], shownAt[i - 1]);
  EXPECT_GE(shownAt[4] - shownAt[3], 32);
}

TEST_F(FramePacerTest, HeldKeysKeepDepthOneAndTheQueueAtFour) {
  pacer.setKeysHeld([this] { return keysHeld; });
  keysHeld = true;
  clock.advance(5000);
  pacer.setLearnedForTesting(33.0, 100.0, 3);
  for (int i = 1; i <= 6; ++i) pacer.takeFrame(i, pacedPicture(i));
  EXPECT_EQ(pacer.queued(), 6);
  EXPECT_TRUE(pacer.interacting());
  pacer.presentTick();
  // Two oldest dropped, then the next presented at once: depth 1 < the four queued.
  EXPECT_EQ(pacedMark(pacer.presentedPicture()), 3);
  EXPECT_EQ(pacer.queued(), 3);
  keysHeld = false;
  EXPECT_FALSE(pacer.interacting());
}

TEST_F(FramePacerTest, InputAfterAPauseShowsTheNewestAtOnce) {
  clock.advance(2000);
  pacer.setLearnedForTesting(33.0, 100.0, 3);
  for (int i = 1; i <= 3; ++i) pacer.takeFrame(i, pacedPicture(i));
  pacer.noteInput();
  EXPECT_EQ(pacer.presentedCount(), 1);
  EXPECT_EQ(pacedMark(pacer.presentedPicture()), 3);
  EXPECT_EQ(pacer.queued(), 0);
  EXPECT_FALSE(pacer.buffering());
  // Input while already interacting skips nothing.
  pacer.takeFrame(4, pacedPicture(4));
  pacer.takeFrame(5, pacedPicture(5));
  pacer.noteInput();
  EXPECT_EQ(pacer.queued(), 2);
}

TEST_F(FramePacerTest, TheTickerStopsASecondAfterTheLastPictureAndComesBack) {
  pacer.setLearnedForTesting(33.0, 0.0, 0);
  pacer.takeFrame(1, pacedPicture(1));
  clock.advance(FramePacer::kTickMs);
  EXPECT_EQ(pacer.presentedCount(), 1);
  clock.advance(900);
  EXPECT_TRUE(pacer.tickerRunning());
  clock.advance(200);
  EXPECT_FALSE(pacer.tickerRunning());
  EXPECT_EQ(clock.pendingTimers(), 0);
  pacer.takeFrame(2, pacedPicture(2));
  EXPECT_TRUE(pacer.tickerRunning());
  clock.advance(FramePacer::kTickMs);
  EXPECT_EQ(pacedMark(pacer.presentedPicture()), 2);
}

TEST_F(FramePacerTest, APictureIsCopiedBeforeItsBufferGoesBack) {
  QImage shared = pacedPicture(7);
  pacer.setLearnedForTesting(33.0, 0.0, 0);
  pacer.takeFrame(1, shared);
  shared.fill(QColor(9, 0, 0));  // the worker writes the next picture into the same buffer
  clock.advance(FramePacer::kTickMs);
  EXPECT_EQ(pacedMark(pacer.presentedPicture()), 7);
}

TEST_F(FramePacerTest, ClearingKeepsThePresentedPictureAndStartsBufferingAgain) {
  pacer.setLearnedForTesting(33.0, 0.0, 0);
  pacer.takeFrame(1, pacedPicture(1));
  clock.advance(FramePacer::kTickMs);
  pacer.takeFrame(2, pacedPicture(2));
  pacer.clearFrameQueue();
  EXPECT_EQ(pacer.queued(), 0);
  EXPECT_FALSE(pacer.tickerRunning());
  EXPECT_TRUE(pacer.buffering());
  EXPECT_EQ(pacedMark(pacer.presentedPicture()), 1);
  // Held, but not the next connection's: its first picture is a first again.
  EXPECT_FALSE(pacer.presentedSinceClear());
  QList<bool> firsts;
  QObject::connect(&pacer, &FramePacer::presented, &pacer, [&](bool first) { firsts << first; });
  // The frame count starts over with the next client.
  pacer.takeFrame(1, pacedPicture(3));
  EXPECT_EQ(pacer.queued(), 1);
  clock.advance(FramePacer::kTickMs * 4);
  ASSERT_FALSE(firsts.isEmpty());
  EXPECT_TRUE(firsts.first());
  EXPECT_TRUE(pacer.presentedSinceClear());
  EXPECT_EQ(pacedMark(pacer.presentedPicture()), 3);
  pacer.takeFrame(2, pacedPicture(4));
  clock.advance(FramePacer::kTickMs * 4);
  EXPECT_EQ(firsts, (QList<bool>{true, false}));
  pacer.close();
  EXPECT_TRUE(pacer.presentedPicture().isNull());
}

TEST(ScreenStatsLine, OneSecondOfFigures) {
  struct Case {
    const char* name;
    ScreenStatsSample prev;
    ScreenStatsSample next;
    std::optional<QString> line;
  };
  const std::vector<Case> cases = {
      {"a second", {0, 1, 0, 0, 0, 0}, {1048576, 1, 62000, 31, 30, 1000000},
       QStringLiteral("30/31 · 1024 KB/s · 2,0 ms")},
      {"halves away from zero", {0, 1, 0, 0, 0, 0}, {1024, 1, 2500, 1, 3, 2000000},
       QStringLiteral("2/1 · 1 KB/s · 2,5 ms")},
      {"no frames decoded", {0, 1, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 1000000}, QStringLiteral("0/0 · 0 KB/s · 0,0 ms")},
      {"rates over two seconds", {1000, 1, 100, 10, 10, 1000000}, {1000 + 3 * 1024, 1, 100 + 4500, 13, 15, 3000000},
       QStringLiteral("3/2 · 2 KB/s · 1,5 ms")},
      {"another client", {0, 1, 0, 0, 0, 0}, {1024, 2, 0, 1, 1, 1000000}, std::nullopt},
      {"a clock not later", {0, 1, 0, 0, 0, 1000000}, {1024, 1, 0, 1, 1, 1000000}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(screenStatsLine(c.prev, c.next), c.line);
  }
}

TEST(ScreenStatsLine, NoneUntilTheSecondSampleAndNoneWhenInactive) {
  ScreenStats stats;
  stats.update(true, {0, 1, 0, 0, 0, 0});
  EXPECT_FALSE(stats.line());
  stats.update(true, {1048576, 1, 62000, 31, 30, 1000000});
  EXPECT_EQ(stats.line(), QStringLiteral("30/31 · 1024 KB/s · 2,0 ms"));
  // A new client keeps the line until its own second has passed.
  stats.update(true, {0, 2, 0, 0, 0, 2000000});
  EXPECT_EQ(stats.line(), QStringLiteral("30/31 · 1024 KB/s · 2,0 ms"));
  stats.update(false, {0, 2, 0, 0, 0, 3000000});
  EXPECT_FALSE(stats.line());
  stats.update(true, {0, 2, 0, 0, 0, 4000000});
  EXPECT_FALSE(stats.line());
}

}  // namespace
