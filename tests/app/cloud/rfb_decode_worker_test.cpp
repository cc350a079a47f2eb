// The decode worker: its thread, the two blocks per generation and who may write which, updates
// decoded ahead of a free block, resizes crossing pictures on the way, failures, and a start
// that fails without failing the session.
#include <gtest/gtest.h>
#include <pthread.h>

#include <QString>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/rfb_decode_worker.h"
#include "cloud_test_support.h"
#include "rfb_bytes.h"

namespace {

using namespace rfbtest;
using cloudtest::waitUntil;

struct Owner : RfbWorkerOwner {
  struct Frame {
    int frames;
    qint64 micros;
    std::shared_ptr<const PixelBlock> picture;
    int width;
    int height;
    int red;  // of the first pixel when it was handed over (the block is written again later)
  };
  std::vector<Frame> got;
  std::vector<QString> failures;
  void onWorkerFrame(int frames, qint64 micros, std::shared_ptr<const PixelBlock> picture, int width,
                     int height) override {
    const int red = picture ? picture->bytes()[0] : -1;
    got.push_back({frames, micros, std::move(picture), width, height, red});
  }
  void onWorkerFailed(const QString& text) override { failures.push_back(text); }
};

// A one-rectangle update painting all of a w x 1 picture one grey.
std::vector<std::uint8_t> grey(unsigned w, std::uint8_t v) { return update(1, cat({rect(0, 0, w, 1, 0), rawFill(w, 1, v, v, v)})); }

int firstRed(const Owner::Frame& f) { return f.red; }

std::unique_ptr<RfbDecodeWorker> startWorker(Owner& owner, RfbWorkerHooks hooks = {}) {
  auto ready = std::make_shared<std::optional<bool>>();
  auto worker = RfbDecodeWorker::spawn(&owner, [ready](bool ok) { *ready = ok; }, std::move(hooks));
  EXPECT_TRUE(worker);
  EXPECT_TRUE(waitUntil([&] { return ready->has_value(); }));
  EXPECT_EQ(*ready, std::optional<bool>(true));
  return worker;
}

TEST(RfbDecodeWorker, RunsOnAThreadNamedRfbDecode) {
  Owner owner;
  std::mutex m;
  std::string name;
  RfbWorkerHooks hooks;
  hooks.beforeReady = [&] {
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    std::lock_guard lock(m);
    name = buffer;
  };
  auto worker = startWorker(owner, hooks);
  std::lock_guard lock(m);
  EXPECT_EQ(name, "rfb-decode");
}

TEST(RfbDecodeWorker, PublishesIntoBlockZeroThenOneAndGetsZeroBackWhenOneIsShown) {
  Owner owner;
  auto worker = startWorker(owner);
  worker->resize(2, 1);
  EXPECT_EQ(worker->generation(), 1);
  for (std::uint8_t v : {10, 20, 30}) {
    worker->submit(grey(2, v));
    ASSERT_TRUE(waitUntil([&] { return owner.got.size() == std::size_t(v / 10); }));
  }
  ASSERT_EQ(owner.got.size(), 3u);
  EXPECT_EQ(owner.got[0].frames, 1);
  EXPECT_GE(owner.got[0].micros, 0);
  EXPECT_EQ(firstRed(owner.got[0]), 10);
  EXPECT_NE(owner.got[1].picture, owner.got[0].picture);
  // The third picture goes into block 0 again: the UI gave it back when it showed block 1.
  EXPECT_EQ(owner.got[2].picture, owner.got[0].picture);
  EXPECT_EQ(firstRed(owner.got[2]), 30);
  EXPECT_EQ(worker->shownIndex(), 0);
  EXPECT_EQ(owner.got[2].width, 2);
  EXPECT_EQ(owner.got[2].height, 1);
}

TEST(RfbDecodeWorker, AnUpdateDecodedWhileBothBlocksAreTakenIsPublishedWhenOneComesBack) {
  Owner owner;
  auto worker = startWorker(owner);
  worker->resize(2, 1);
  // All three reach the worker before the UI has handled the first picture.
  for (std::uint8_t v : {10, 20, 30}) worker->submit(grey(2, v));
  ASSERT_TRUE(waitUntil([&] { return owner.got.size() == 4; }));
  EXPECT_EQ(firstRed(owner.got[0]), 10);
  EXPECT_EQ(firstRed(owner.got[1]), 20);
  EXPECT_EQ(owner.got[2].frames, 3);
  EXPECT_EQ(owner.got[2].picture, nullptr);
  EXPECT_GE(owner.got[2].micros, 0);
  // Once block 0 is released, the current picture (update 3) goes into it without a new decode.
  EXPECT_EQ(owner.got[3].frames, 3);
  EXPECT_EQ(owner.got[3].micros, -1);
  EXPECT_EQ(owner.got[3].picture, owner.got[0].picture);
  EXPECT_EQ(firstRed(owner.got[3]), 30);
  EXPECT_TRUE(owner.failures.empty());
}

TEST(RfbDecodeWorker, AResizeToNothingRaisesTheGenerationAndPicturesOfTheOldOneAreOnlyCounted) {
  Owner owner;
  auto worker = startWorker(owner);
  worker->resize(2, 1);
  worker->submit(grey(2, 10));
  worker->resize(0, 0);
  EXPECT_EQ(worker->generation(), 2);
  ASSERT_TRUE(waitUntil([&] { return owner.got.size() == 1; }));
  EXPECT_EQ(owner.got[0].frames, 1);
  EXPECT_EQ(owner.got[0].picture, nullptr);
  EXPECT_EQ(worker->shownIndex(), -1);
}

TEST(RfbDecodeWorker, APictureOfAnOlderGenerationIsCountedNotShownAndOldBlocksGoOnceTheWorkerSwitched) {
  Owner owner;
  auto worker = startWorker(owner);
  worker->resize(2, 1);
  worker->submit(grey(2, 10));
  ASSERT_TRUE(waitUntil([&] { return owner.got.size() == 1; }));
  worker->resize(3, 1);
  worker->submit(grey(3, 20));
  worker->resize(4, 1);  // before generation 2's picture has come back
  worker->submit(grey(4, 30));
  ASSERT_TRUE(waitUntil([&] { return owner.got.size() == 3; }));
  EXPECT_EQ(owner.got[1].frames, 2);
  EXPECT_EQ(owner.got[1].picture, nullptr);
  ASSERT_NE(owner.got[2].picture, nullptr);
  EXPECT_EQ(owner.got[2].width, 4);
  EXPECT_EQ(firstRed(owner.got[2]), 30);
  // Generation 3's first picture went into its block 0; no release was sent for generation 2.
  EXPECT_EQ(worker->shownIndex(), 0);
  EXPECT_TRUE(waitUntil([&] { return worker->generationsHeld() == 1; }));
}

TEST(RfbDecodeWorker, TwoZrleUpdatesRunThroughTheWorkersOwnZlibStream) {
  Owner owner;
  auto worker = startWorker(owner);
  worker->resize(2, 1);
  Deflater deflater;
  worker->submit(update(1, zrleRect(0, 0, 2, 1, deflater, cat({{1}, cpixel(7, 0, 0)}))));
  worker->submit(update(1, zrleRect(0, 0, 2, 1, deflater, cat({{1}, cpixel(9, 0, 0)}))));
  ASSERT_TRUE(waitUntil([&] { return owner.got.size() == 2; }));
  EXPECT_EQ(firstRed(owner.got[1]), 9);
  EXPECT_TRUE(owner.failures.empty());
}

TEST(RfbDecodeWorker, FailuresEndTheWorkerWithTheDecodersTextOrTheGeneralOne) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> update;
    RfbWorkerHooks hooks;
    QString text;
  };
  RfbWorkerHooks crash;
  crash.beforeDecode = [] { throw 1; };
  const std::vector<Case> cases = {
      {"unknown encoding", update(1, rect(0, 0, 1, 1, 7)), {}, QStringLiteral("Mã Hóa Màn Hình Lạ (7)")},
      {"truncated update", update(2, rect(0, 0, 1, 1, -223)), {}, QStringLiteral("Lỗi Giải Mã Màn Hình")},
      {"the worker ends while running", grey(2, 1), crash, QStringLiteral("Lỗi Giải Mã Màn Hình")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owner owner;
    auto worker = startWorker(owner, c.hooks);
    worker->resize(2, 1);
    worker->submit(c.update);
    worker->submit(grey(2, 5));  // never decoded
    ASSERT_TRUE(waitUntil([&] { return !owner.failures.empty(); }));
    cloudtest::flushDeletes();
    EXPECT_EQ(owner.failures, std::vector<QString>{c.text});
    EXPECT_TRUE(owner.got.empty());
  }
}

TEST(RfbDecodeWorker, AWorkerThatEndsBeforeItIsReadyYieldsNoneAndNoFailure) {
  Owner owner;
  RfbWorkerHooks hooks;
  hooks.beforeReady = [] { throw 1; };
  std::optional<bool> ready;
  auto worker = RfbDecodeWorker::spawn(&owner, [&](bool ok) { ready = ok; }, hooks);
  ASSERT_TRUE(worker);
  ASSERT_TRUE(waitUntil([&] { return ready.has_value(); }));
  EXPECT_FALSE(*ready);
  EXPECT_EQ(worker->start(), RfbDecodeWorker::Start::Failed);
  EXPECT_TRUE(owner.failures.empty());
}

TEST(RfbDecodeWorker, AStoppedWorkerReportsNothingAndStoppingAgainDoesNothing) {
  Owner owner;
  std::atomic<int> decodes{0};
  RfbWorkerHooks hooks;
  hooks.beforeDecode = [&] { ++decodes; };
  auto worker = startWorker(owner, hooks);
  worker->resize(2, 1);
  worker->submit(grey(2, 1));
  worker->stop();
  worker->stop();
  worker->submit(grey(2, 2));
  worker->resize(3, 1);
  // A new worker's answer marks the time by which the old one's would have come.
  Owner other;
  auto marker = startWorker(other);
  marker->resize(1, 1);
  marker->submit(grey(1, 1));
  ASSERT_TRUE(waitUntil([&] { return !other.got.empty(); }));
  cloudtest::flushDeletes();
  EXPECT_TRUE(owner.got.empty());
  EXPECT_TRUE(owner.failures.empty());
  EXPECT_LE(decodes.load(), 1);
}

}  // namespace
