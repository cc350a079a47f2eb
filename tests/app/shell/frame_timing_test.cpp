// The frame watch of the timing log: the layout and paint times of a window's frame, measured
// where the handlers run, and the callback after the next painted frame.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <QThread>
#include <QWidget>

#include "base/timing.h"

namespace {

bool waitFor(const std::function<bool()>& ready, int ms) {
  QElapsedTimer t;
  t.start();
  while (!ready()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

// A window whose layout pass and paint are each slow: the frame watch reports both after the
// frame, and a callback waiting for the next frame runs once it was painted.
class SlowWindow final : public QWidget {
 public:
  int paints = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::LayoutRequest) QThread::msleep(70);
    return QWidget::event(e);
  }
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QThread::msleep(70);
  }
};

TEST(FrameTimes, ASlowFrameIsReportedWithItsLayoutAndPaintTimes) {
  SlowWindow window;
  window.resize(120, 80);
  window.show();
  QList<std::pair<qint64, qint64>> frames;
  bool painted = false;
  watchFrameTimes([&frames](qint64 build, qint64 raster) { frames.append({build, raster}); });
  afterNextFrame(&window, [&painted, &window] { painted = window.paints > 0; });
  QCoreApplication::postEvent(&window, new QEvent(QEvent::LayoutRequest));
  window.update();
  EXPECT_TRUE(waitFor([&] {
    for (const auto& [build, raster] : frames)
      if (build >= 70000 && raster >= 70000) return true;
    return false;
  }, 20000));
  EXPECT_TRUE(painted);
  stopWatchingFrameTimes();
  const qsizetype seen = frames.size();
  window.update();
  QTest::qWait(200);
  EXPECT_EQ(frames.size(), seen);

  struct Case {
    qint64 build, raster;
    const char* want;
  };
  for (const Case& c : {Case{50999, 50999, ""}, Case{51000, 3000, "frame build 51ms raster 3ms"},
                        Case{2000, 120500, "frame build 2ms raster 120ms"}}) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(frameTimesLabel(c.build, c.raster), QString::fromLatin1(c.want));
  }
}

}  // namespace
