// The game canvas under a 60 fps game in fit mode, at 240 x 320 and 480 x 800 (in a 720 x 960
// area, as a large window shows them): frames shown per second while the game runs (aim: every
// frame at 240 x 320), and the UI thread's time per frame (delivering the frame, starting its
// decode, taking the image and painting it). Frames come from a few reused buffers, each
// rewritten only when no frame handed out shows it, as a session in frame-copy mode gives them.
// Run offscreen (QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <ctime>
#include <vector>

#include <benchmark/benchmark.h>

#include "kit/overlay_host.h"
#include "kit/ui_zoom_view.h"
#include "play/ui/game_area.h"
#include "play/picture_scale.h"
#include "play/ui/game_canvas.h"
#include "base/async.h"
#include "core_client/game_core.h"

namespace {

// A session that only shows frames.
class FrameSource final : public CoreSession {
 public:
  FrameSource(int w, int h) : m_w(w), m_h(h) {}
  void next() {
    std::shared_ptr<QByteArray> buffer;
    for (const auto& b : m_buffers)
      if (b.use_count() == 1) buffer = b;
    if (!buffer) buffer = m_buffers.emplace_back(std::make_shared<QByteArray>(qsizetype(m_w) * m_h * 4, '\0'));
    std::atomic_thread_fence(std::memory_order_acquire);
    // Something moves every frame, so every frame differs.
    const int row = int(m_serial++ % quint64(m_h));
    memset(buffer->data(), 0x20, size_t(buffer->size()));
    memset(buffer->data() + qsizetype(row) * m_w * 4, 0xF0, size_t(m_w) * 4);
    publishFrame(FrameImage(m_w, m_h, buffer, reinterpret_cast<const uchar*>(buffer->constData())), true);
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

 private:
  int m_w, m_h;
  std::vector<std::shared_ptr<QByteArray>> m_buffers;
  quint64 m_serial = 0;
};

// One second of a 60 fps game per iteration.
void BM_Canvas60Fps(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  auto source = std::make_shared<FrameSource>(w, h);
  GameCanvas canvas;
  canvas.resize(720, 960);
  canvas.show();
  canvas.setSession(source);
  QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
  double shown = 0, sent = 0, uiNs = 0;
  for (auto _ : state) {
    const quint64 before = canvas.framesShown();
    QElapsedTimer second;
    second.start();
    int frames = 0;
    while (frames < 60) {
      const qint64 due = qint64(frames) * 1000 / 60;
      while (second.elapsed() < due) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      QElapsedTimer ui;
      ui.start();
      source->next();
      uiNs += double(ui.nsecsElapsed());
      ++frames;
      // What the window does for each new image: paint the canvas.
      QCoreApplication::processEvents();
      if (canvas.framesShown() != before) {
        ui.restart();
        QPainter p(&target);
        canvas.render(&p);
        p.end();
        uiNs += double(ui.nsecsElapsed());
      }
    }
    while (second.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    shown += double(canvas.framesShown() - before);
    sent += frames;
  }
  state.counters["shown_fps"] = benchmark::Counter(shown / double(state.iterations()));
  state.counters["ui_ms_per_frame"] = benchmark::Counter(uiNs / sent / 1e6);
}
BENCHMARK(BM_Canvas60Fps)->Args({240, 320})->Args({480, 800})->Iterations(3)->Unit(benchmark::kMillisecond);

// One second of a 60 fps game of 240 x 320 per iteration, the canvas filling the game area of a
// window at UI zoom 3 (a 720 x 960 window): the UI thread's CPU time per frame shown, with every
// repaint going the way the window's do (the zoom view's scene, the backing store).
void BM_CanvasUiZoom3(benchmark::State& state) {
  auto source = std::make_shared<FrameSource>(240, 320);
  auto* content = new OverlayHost();
  GameCanvas* canvas = nullptr;
  GameArea* area = nullptr;
  area = new GameArea([&canvas, &area] { if (canvas) canvas->setGeometry(area->rect()); }, [](QWheelEvent*) {});
  canvas = new GameCanvas(area);
  area->setOpaqueChild(canvas);
  content->setBase(area);
  UiZoomView view(content);
  view.setZoom(3);
  view.resize(720, 960);
  view.show();
  QCoreApplication::processEvents();
  canvas->setGeometry(area->rect());
  canvas->setSession(source);
  double shown = 0, cpuNs = 0;
  const auto threadNs = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
  };
  for (auto _ : state) {
    const quint64 before = canvas->framesShown();
    const double cpu0 = threadNs();
    // The event loop sleeps between frames, so the thread's CPU time is the work alone.
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    int frames = 0;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
      if (frames++ < 60) source->next();
    });
    tick.start(1000 / 60);
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    cpuNs += threadNs() - cpu0;
    shown += double(canvas->framesShown() - before);
  }
  state.counters["shown_fps"] = benchmark::Counter(shown / double(state.iterations()));
  state.counters["ui_ms_per_frame"] = benchmark::Counter(shown > 0 ? cpuNs / shown / 1e6 : 0);
}
BENCHMARK(BM_CanvasUiZoom3)->Iterations(3)->Unit(benchmark::kMillisecond);

// The picture's scale alone, from a w x h frame to a tw x th screen rectangle: the canvas's own
// scaler (into its kept buffer), the painter's unsmoothed scaled draw it stands in for, and the
// floor, a plain copy of the screen rectangle's bytes.
QImage benchFrame(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, 0xFF000000u | quint32(x * 7 + y * 131));
  return img;
}

void BM_PictureScaler(benchmark::State& state) {
  const QImage src = benchFrame(int(state.range(0)), int(state.range(1)));
  const QRectF target(0, 0, double(state.range(2)), double(state.range(3)));
  PictureScaler scaler;
  QImage out;
  for (auto _ : state) benchmark::DoNotOptimize(scaler.scale(src, target, out));
}

void BM_PainterScaledDraw(benchmark::State& state) {
  const QImage src = benchFrame(int(state.range(0)), int(state.range(1)));
  const QRectF target(0, 0, double(state.range(2)), double(state.range(3)));
  QImage out(int(state.range(2)), int(state.range(3)), QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter p(&out);
    p.drawImage(target, src);
  }
}

void BM_ScreenCopy(benchmark::State& state) {
  const QImage src = benchFrame(int(state.range(2)), int(state.range(3)));
  QImage out(src.size(), QImage::Format_RGB32);
  for (auto _ : state) {
    for (int y = 0; y < src.height(); ++y) memcpy(out.scanLine(y), src.constScanLine(y), size_t(src.bytesPerLine()));
    benchmark::ClobberMemory();
  }
}

// Stars (505 x 360) at UI zoom 3 in fit mode; a 240 x 320 game three times; 550 x 400 three times.
#define KV_SCALE_SIZES ->Args({505, 360, 1440, 1026})->Args({240, 320, 720, 960})->Args({550, 400, 1650, 1200})
BENCHMARK(BM_PictureScaler) KV_SCALE_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PainterScaledDraw) KV_SCALE_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenCopy) KV_SCALE_SIZES->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
