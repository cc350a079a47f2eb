// The games tab over a library of 2,000 games (names, vendors, 4 KB icons): the first build of
// the page with its first paint, one search keystroke (the list filtered and repainted), and a
// change of the sort (settings update, rebuild, paint). Aim: under 100 ms each. The counters
// give the process's resident memory with the library loaded ("rss_mb_before") and with the
// page shown ("rss_mb").
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

#include "library/app_settings.h"
#include "library/library_store.h"
#include "library/ui/games_tab.h"
#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "kit/overlay_host.h"
#include "startup/app_services.h"
#include "startup/running_games.h"

namespace {

// Writes a generated library to a temporary folder, loads it through the real stores and times the
// games page over it, painting into an image. One fixture serves all the benchmarks, while each
// opens its own windows on it. The application object must exist before any of them runs, since
// widgets, fonts and futures depend on it.
double rssMb() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  // The second field of statm is the resident set in pages, taken here as 4,096 bytes each: 25,600
  // pages give 100 MB.
  return parts.size() > 1 ? parts[1].toDouble() * 4096.0 / 1048576.0 : 0;
}

// Keeps this thread's events running while it waits, so a future whose completion is delivered
// here can finish. There is no timeout.
template <typename F>
void waitFor(QFuture<F> f) {
  while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Members are destroyed in reverse order, so the stores go before the folder they use. The
// services hold plain pointers into this object, which must therefore stay in place and outlive
// every window.
struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<LibraryStore> library;
  std::unique_ptr<AppSettings> settings;
  RunningGames running;
  AppServices services;

  Fixture() {
    const QString folder = dir.filePath(QStringLiteral("library"));
    QDir().mkpath(folder);
    // 32 x 32 pixels of four bytes make 4,096 bytes once decoded; the PNG of a single colour is
    // smaller.
    QImage icon(32, 32, QImage::Format_ARGB32);
    QByteArray png;
    Json list = Json::array();
    const char* words[] = {"Sokoban", "Stars", "Đảo Vàng", "Gà Đá", "Rồng Lửa", "Bắn Cá", "Kiếm Hiệp", "Ninja"};
    for (int i = 0; i < 2000; ++i) {
      icon.fill(QColor::fromHsv(i % 360, 200, 220));
      // The array is reused, and opening a QBuffer for writing does not truncate it, so a shorter
      // PNG would keep the tail of the one before.
      png.clear();
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      icon.save(&buffer, "PNG");
      GameEntry e;
      e.id = QStringLiteral("game%1").arg(i);
      e.name = QString::fromUtf8(words[i % 8]) + QStringLiteral(" %1").arg(i);
      e.midletName = e.name;
      e.vendor = QStringLiteral("Vendor %1").arg(i % 37);
      e.version = QStringLiteral("1.%1").arg(i % 10);
      e.fileName = e.id + QStringLiteral(".jar");
      e.jarPath = folder + QStringLiteral("/games/") + e.fileName;
      e.sizeBytes = 100000 + i * 997;
      e.iconPng = png;
      e.addedAt = Timestamp::fromMicros(1'700'000'000'000'000LL + qint64(i) * 1'000'000);
      // Every third game has been played, each 21 s before the previous such one: game 3 is 21 s
      // older than game 0. The others have no play time.
      if (i % 3 == 0) e.lastPlayedAt = Timestamp::fromMicros(1'710'000'000'000'000LL - qint64(i) * 7'000'000);
      list.push_back(e.toJson());
    }
    QFile f(folder + QStringLiteral("/library.json"));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::fromStdString(list.dump(2)));
    // Closing flushes the list, so that load() below reads the whole file.
    f.close();
    library = std::make_unique<LibraryStore>(folder);
    settings = std::make_unique<AppSettings>(JsonFileStore(dir.filePath(QStringLiteral("prefs.json"))));
    waitFor(library->load());
    waitFor(settings->load());
    services.library = library.get();
    services.settings = settings.get();
    services.runningGames = &running;
  }
};

// Built on the first call and kept, so repeated runs do not pay for the 2,000 games again.
// Settings changed by one benchmark stay for the next.
Fixture& fixture() {
  static Fixture f;
  return f;
}

struct Window {
  OverlayHost host;
  LibraryHomePage* page;
  explicit Window(Fixture& f) {
    AppScope::attach(&host, &f.services);
    page = new LibraryHomePage(&f.services);
    host.setBase(page);
    // The same size as the images the benchmarks paint into, so the whole window is drawn and
    // nothing is clipped.
    host.resize(900, 700);
    host.show();
  }
};

void paint(QWidget* w, QImage& frame) {
  QPainter p(&frame);
  // Draws the widget and its children at once, so the cost falls inside the timed step and not in
  // a later paint event.
  w->render(&p);
}

void BM_GamesTabFirstBuild(benchmark::State& state) {
  ensureAppFonts();
  Fixture& f = fixture();
  QImage frame(900, 700, QImage::Format_ARGB32_Premultiplied);
  state.counters["rss_mb_before"] = rssMb();
  double grown = 0;
  for (auto _ : state) {
    auto w = std::make_unique<Window>(f);
    QCoreApplication::processEvents();
    paint(&w->host, frame);
    state.PauseTiming();
    // Read while the window still exists, and untimed like the teardown. The events processed
    // after the reset keep leftovers of the old window out of the next measurement.
    grown = std::max(grown, rssMb());
    w.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["games"] = 2000;
  state.counters["rss_mb"] = grown;
}

void BM_GamesTabSearchKeystroke(benchmark::State& state) {
  ensureAppFonts();
  Fixture& f = fixture();
  Window w(f);
  QCoreApplication::processEvents();
  QImage frame(900, 700, QImage::Format_ARGB32_Premultiplied);
  int i = 0;
  for (auto _ : state) {
    // Alternates "d" and "da", so every iteration brings a different query and the list has to
    // change.
    w.page->setQuery((i++ % 2) ? QStringLiteral("da") : QStringLiteral("d"));
    paint(&w.host, frame);
  }
  state.counters["shown"] = double(w.page->shownIds().size());
}

void BM_GamesTabSortChange(benchmark::State& state) {
  ensureAppFonts();
  Fixture& f = fixture();
  Window w(f);
  QCoreApplication::processEvents();
  QImage frame(900, 700, QImage::Format_ARGB32_Premultiplied);
  int i = 0;
  for (auto _ : state) {
    const LibrarySort sort = (i++ % 2) ? LibrarySort::name : LibrarySort::recent;
    // The order flips each time, starting with recent, so no iteration asks for the sort already
    // set.
    f.settings->update([sort](AppSettingsValues& v) { v.librarySort = sort; });
    w.page->rebuildNow();
    paint(&w.host, frame);
  }
  // Lets the last settings write finish before the benchmark returns, outside the timed loop.
  waitFor(f.settings->lastWrite());
}

BENCHMARK(BM_GamesTabFirstBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GamesTabSearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GamesTabSortChange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the QApplication, which picks its platform when constructed. A platform
  // already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
