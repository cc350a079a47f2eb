// Painting a window full of the kit's controls through the UI zoom, one frame per iteration:
// the gallery window at zoom 1 (1000 x 720) and the same layout at zoom 2 (2000 x 1440 pixels).
// Aim: under 4 ms a frame.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "gallery.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/ui_zoom_view.h"

namespace {

void paintFrames(benchmark::State& state, double zoom, bool dark) {
  themeController().setDark(dark, false);
  UiZoomView view(makeKitGallery());
  view.setZoom(zoom);
  view.resize(int(1000 * zoom), int(720 * zoom));
  view.show();
  QCoreApplication::processEvents();
  QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&frame);
    view.render(&p);
    p.end();
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.counters["px"] = double(frame.width()) * frame.height();
}

// The same window painted without the zoom view, to see the proxy's share.
void BM_PaintGalleryDirect(benchmark::State& state) {
  themeController().setDark(false, false);
  std::unique_ptr<QWidget> gallery(makeKitGallery());
  gallery->resize(1000, 720);
  gallery->show();
  QCoreApplication::processEvents();
  QImage frame(gallery->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&frame);
    gallery->render(&p);
    p.end();
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(BM_PaintGalleryDirect)->Unit(benchmark::kMillisecond);

// The page background alone over the whole window: the floor under every screen.
void BM_PaintBackgroundOnly(benchmark::State& state) {
  themeController().setDark(false, false);
  PageBackground background(new QWidget());
  background.resize(1000, 720);
  background.show();
  QCoreApplication::processEvents();
  QImage frame(background.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&frame);
    background.render(&p);
    p.end();
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(BM_PaintBackgroundOnly)->Unit(benchmark::kMillisecond);

void BM_PaintGalleryZoom1(benchmark::State& state) { paintFrames(state, 1.0, false); }
void BM_PaintGalleryZoom2(benchmark::State& state) { paintFrames(state, 2.0, false); }
void BM_PaintGalleryZoom1Dark(benchmark::State& state) { paintFrames(state, 1.0, true); }

BENCHMARK(BM_PaintGalleryZoom1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintGalleryZoom2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintGalleryZoom1Dark)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
