// The game canvas paints exactly what drawing its picture scaled over a black area gives: the
// letterbox margins black and the picture without smoothing, in every scale mode, also through
// its whole-factor path, and a new frame of the same size repaints only the picture: inside the
// UI zoom too, where the window shows all of the new picture and its neighbours are not painted.
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

#include "play_test_support.h"
#include "kit/ui_zoom_view.h"
#include "play/ui/game_canvas.h"

namespace {

class PatternSession final : public CoreSession {
 public:
  void show(int w, int h, quint32 seed) {
    QByteArray bytes(qsizetype(w) * h * 4, 0);
    for (int i = 0; i < w * h; ++i) {
      const quint32 v = (quint32(i) * 2654435761u + seed) | 0xFF000000u;
      memcpy(bytes.data() + i * 4, &v, 4);
    }
    publishFrame(FrameImage(w, h, bytes), true);
  }
  void keyDown(int) override {}
  void keyUp(int) override {}
  void pointer(PointerPhase, int, int) override {}
  void resize(int, int) override {}
  void setPaused(bool) override {}
  void setVisible(bool) override {}
  void setSoundOn(bool) override {}
  CoreSessionStats stats() override { return {}; }
  std::optional<UiScreenState> uiScreen(int) override { return std::nullopt; }
  std::optional<QByteArray> uiImage(int) override { return std::nullopt; }
  void uiAction(int, int, int, const std::optional<QString>&) override {}
  QFuture<void> dispose() override { return readyFuture(); }
};

// What the canvas must show: black, and the picture drawn into its rectangle unsmoothed.
QImage expected(const GameCanvas& canvas) {
  QImage out(canvas.size(), QImage::Format_RGB32);
  out.fill(Qt::black);
  QPainter p(&out);
  const FrameRect r = canvas.frameRect();
  p.drawImage(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top), canvas.image());
  return out;
}

QImage painted(GameCanvas& canvas) {
  QImage out(canvas.size(), QImage::Format_RGB32);
  out.fill(Qt::magenta);  // whatever the canvas leaves unpainted shows
  canvas.render(&out);
  return out;
}

TEST(GameCanvasPaint, MarginsAndPictureMatchAScaledDrawInEveryMode) {
  struct Case {
    const char* name;
    ScaleMode mode;
    int width, height;
  };
  const Case cases[] = {
      {"integer, three times with margins", ScaleMode::integer, 730, 1000},
      {"integer, exactly two times", ScaleMode::integer, 480, 640},
      {"integer, once with margins", ScaleMode::integer, 301, 400},
      {"fit, at its own size", ScaleMode::fit, 240, 320},
      {"fit, fractional scale", ScaleMode::fit, 701, 899},
      {"fit, wide area", ScaleMode::fit, 1000, 500},
      {"stretch", ScaleMode::stretch, 500, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = std::make_shared<PatternSession>();
    GameCanvas canvas;
    canvas.resize(c.width, c.height);
    canvas.setScaleMode(c.mode);
    canvas.setSession(session);
    session->show(240, 320, 7);
    ASSERT_TRUE(playtest::waitUntil([&] { return !canvas.image().isNull(); }));
    const QImage want = expected(canvas);
    const QImage got = painted(canvas);
    ASSERT_EQ(got.size(), want.size());
    int wrong = 0;
    for (int y = 0; y < got.height(); ++y) {
      for (int x = 0; x < got.width(); ++x) {
        if (got.pixel(x, y) != want.pixel(x, y) && wrong++ < 3) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got.pixel(x, y) << " want "
                        << want.pixel(x, y);
        }
      }
    }
    EXPECT_EQ(wrong, 0);

    // The next frame of the same size: the new picture, margins unchanged.
    const quint64 shown = canvas.framesShown();
    session->show(240, 320, 99);
    ASSERT_TRUE(playtest::waitUntil([&] { return canvas.framesShown() > shown; }));
    EXPECT_TRUE(painted(canvas) == expected(canvas));
  }
}

// A bar beside the canvas that counts its paints.
class CountingBar final : public QWidget {
 public:
  explicit CountingBar(QColor colour) : m_colour(colour) { setFixedHeight(30); }
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter(this).fillRect(rect(), m_colour);
  }

 private:
  QColor m_colour;
};

TEST(GameCanvasPaint, InTheUiZoomANewFrameShowsWholeAndLeavesTheBarsAround) {
  struct Case {
    const char* name;
    double zoom;
    ScaleMode mode;
    int width, height;
  };
  const Case cases[] = {
      {"zoom 1, fit at a fractional scale", 1.0, ScaleMode::fit, 550, 402},
      {"zoom 1.5, fit", 1.5, ScaleMode::fit, 601, 700},
      {"zoom 2, integer", 2.0, ScaleMode::integer, 500, 720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = std::make_shared<PatternSession>();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* above = new CountingBar(Qt::darkGreen);
    auto* canvas = new GameCanvas;
    auto* below = new CountingBar(Qt::darkBlue);
    column->addWidget(above);
    column->addWidget(canvas, 1);
    column->addWidget(below);
    canvas->setScaleMode(c.mode);
    UiZoomView view(content);
    view.setZoom(c.zoom);
    view.resize(c.width, c.height);
    view.show();
    canvas->setSession(session);
    session->show(505, 360, 1);
    ASSERT_TRUE(playtest::waitUntil([&] { return canvas->framesPainted() > 0; }));
    playtest::settle();
    const int aboveBefore = above->paints, belowBefore = below->paints;
    for (quint32 seed = 2; seed < 6; ++seed) {
      const quint64 painted = canvas->framesPainted();
      session->show(505, 360, seed);
      ASSERT_TRUE(playtest::waitUntil([&] { return canvas->framesPainted() > painted; }));
    }
    playtest::settle();
    EXPECT_EQ(above->paints, aboveBefore);
    EXPECT_EQ(below->paints, belowBefore);
    // What the window holds after the frames' updates is what painting it afresh gives.
    const QImage onScreen = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage afresh = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(onScreen.size(), afresh.size());
    EXPECT_TRUE(onScreen == afresh);
  }
}

// In the zoom view the canvas copies its own scaled picture onto the window's pixels; the
// window holds exactly what the painter's scaled draw of the picture gives there (black, then
// the image drawn into the picture's rectangle under the view's scale), at whole and fractional
// zooms and in every mode.
TEST(GameCanvasPaint, InTheUiZoomThePictureIsThePaintersScaledDraw) {
  struct Case {
    const char* name;
    double zoom;
    ScaleMode mode;
    int width, height;
    bool smooth;
  };
  const Case cases[] = {
      {"zoom 1, fit", 1.0, ScaleMode::fit, 700, 520, false},
      {"zoom 2, fit at a fractional scale", 2.0, ScaleMode::fit, 1440, 1100, false},
      {"zoom 2, integer", 2.0, ScaleMode::integer, 1100, 800, false},
      {"zoom 2.5, fit", 2.5, ScaleMode::fit, 1301, 999, false},
      {"zoom 3, integer", 3.0, ScaleMode::integer, 1600, 1150, false},
      {"zoom 3, stretch", 3.0, ScaleMode::stretch, 1200, 900, false},
      {"zoom 1.5, integer", 1.5, ScaleMode::integer, 900, 700, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = std::make_shared<PatternSession>();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* canvas = new GameCanvas;
    column->addWidget(new CountingBar(Qt::darkGreen));
    column->addWidget(canvas, 1);
    canvas->setScaleMode(c.mode);
    canvas->setSmooth(c.smooth);
    UiZoomView view(content);
    view.setZoom(c.zoom);
    view.resize(c.width, c.height);
    view.show();
    canvas->setSession(session);
    session->show(505, 360, 3);
    ASSERT_TRUE(playtest::waitUntil([&] { return canvas->framesPainted() > 0; }));
    playtest::settle();
    const QImage got = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(canvas->lastPaintScaledOwn());
    QImage want = got.copy();
    {
      QPainter p(&want);
      p.scale(c.zoom, c.zoom);
      p.translate(canvas->mapTo(content, QPoint(0, 0)));
      p.fillRect(canvas->rect(), Qt::black);
      p.setRenderHint(QPainter::SmoothPixmapTransform, c.smooth);
      const FrameRect r = canvas->frameRect();
      p.drawImage(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top), canvas->image());
    }
    // The screen pixels wholly inside the canvas.
    const QRectF area = QTransform::fromScale(c.zoom, c.zoom).mapRect(QRectF(canvas->mapTo(content, QPoint(0, 0)), canvas->size()));
    const QRect inside = QRect(QPoint(int(std::ceil(area.left())), int(std::ceil(area.top()))),
                               QPoint(int(std::floor(area.right())) - 1, int(std::floor(area.bottom())) - 1)) &
                         got.rect();
    ASSERT_GT(inside.width(), 100);
    int wrong = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
      for (int x = inside.left(); x <= inside.right(); ++x) {
        if (got.pixel(x, y) != want.pixel(x, y) && wrong++ < 3) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got.pixel(x, y) << " want "
                        << want.pixel(x, y);
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// A widget over the canvas (a toast, a menu) stays whole while new frames come: the canvas
// writes the window's pixels only where its paint may draw.
TEST(GameCanvasPaint, AWidgetAboveTheCanvasStaysWholeThroughNewFrames) {
  auto session = std::make_shared<PatternSession>();
  auto* content = new QWidget;
  auto* canvas = new GameCanvas(content);
  canvas->setGeometry(0, 0, 600, 450);
  auto* above = new CountingBar(Qt::darkYellow);
  above->setParent(content);
  above->setGeometry(100, 150, 200, 30);
  above->raise();
  UiZoomView view(content);
  view.setZoom(2);
  view.resize(1200, 900);
  view.show();
  canvas->setSession(session);
  session->show(505, 360, 1);
  ASSERT_TRUE(playtest::waitUntil([&] { return canvas->framesPainted() > 0; }));
  for (quint32 seed = 2; seed < 6; ++seed) {
    const quint64 painted = canvas->framesPainted();
    session->show(505, 360, seed);
    ASSERT_TRUE(playtest::waitUntil([&] { return canvas->framesPainted() > painted; }));
  }
  playtest::settle();
  EXPECT_TRUE(canvas->lastPaintScaledOwn());
  const QImage onScreen = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb yellow = QColor(Qt::darkYellow).rgb();
  int wrong = 0;
  for (int y = 300; y < 360; ++y)
    for (int x = 200; x < 600; ++x) wrong += onScreen.pixel(x, y) != yellow;
  EXPECT_EQ(wrong, 0);
  const QImage afresh = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(onScreen == afresh);
}

}  // namespace
