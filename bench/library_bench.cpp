// The game library's steps at the size of a large collection: loading, saving with the merge
// and reloading 2,000 games with icons (aim: each under 200 ms), and importing 500 jars through
// the inspection without the core (aim: all under a minute). Files live in /dev/shm when it
// exists, so the disk's flush time does not hide the library's own work.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "jar_builder.h"
#include "base/file_ops.h"
#include "library/jar_inspection.h"
#include "library/library_store.h"

namespace {

template <typename T>
T await(QFuture<T> future) {
  while (!future.isFinished()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!future.isFinished()) QThread::usleep(100);
  }
  future.waitForFinished();
  if constexpr (!std::is_void_v<T>) return future.result();
}

QString scratchRoot() { return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath(); }

// A library.json of n games, each with an icon (2 KB unless given) and settings of its own.
Json libraryOf(int n, int iconBytes = 2048) {
  Json list = Json::array();
  QByteArray icon = libtest::pngBytes(iconBytes);
  for (int i = 0; i < n; ++i) {
    GameEntry e;
    e.id = QStringLiteral("lt%1x%2").arg(1700000000000000LL + i * 7919, 0, 36).arg(i, 0, 36);
    e.name = QStringLiteral("Trò Chơi Số %1").arg(i);
    e.midletName = QStringLiteral("Game %1").arg(i);
    e.vendor = QStringLiteral("Vendor");
    e.version = QStringLiteral("1.%1").arg(i % 10);
    e.profile = QStringLiteral("MIDP-2.0");
    e.configuration = QStringLiteral("CLDC-1.1");
    e.fileName = QStringLiteral("game%1.jar").arg(i);
    e.jarPath = QStringLiteral("/home/u/KavriloData/Kavrilo/library/games/") + e.id + QStringLiteral(".jar");
    e.sizeBytes = 100000 + i;
    if (iconBytes > 0) {
      icon[10] = char(i);
      e.iconPng = icon;
    }
    e.addedAt = Timestamp::fromMicros(1700000000000000LL + qint64(i) * 1000003);
    if (i % 3 == 0) e.lastPlayedAt = Timestamp::fromMicros(1710000000000000LL + qint64(i) * 999);
    e.settings.fps = 30 + i % 30;
    e.settings.hiddenKeys = {QStringLiteral("#"), QStringLiteral("*")};
    list.push_back(e.toJson());
  }
  return list;
}

struct Library {
  QTemporaryDir dir{scratchRoot() + QStringLiteral("/kv-library-bench-XXXXXX")};
  QString folder = dir.path() + QStringLiteral("/library");
  QString file = folder + QStringLiteral("/library.json");
  explicit Library(int games, int iconBytes = 2048) {
    QDir().mkpath(folder);
    writeFileFlushed(file, QByteArray::fromStdString(JsonFileStore::encode(libraryOf(games, iconBytes))));
  }
};

void BM_LibraryLoad(benchmark::State& state) {
  Library lib(int(state.range(0)));
  for (auto _ : state) {
    LibraryStore store(lib.folder);
    await(store.load());
    benchmark::DoNotOptimize(store.games().size());
  }
}
BENCHMARK(BM_LibraryLoad)->Arg(2000)->Unit(benchmark::kMillisecond);

// A kB figure of /proc/self/status ("VmRSS", "VmHWM").
double statusKb(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(key)) return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').first().toDouble();
  }
  return 0;
}

// A collection of 60,000 games without icons (a library.json of about 52 MB, below the 64 MB
// a data file may have): the time to
// the loaded list (aim: under 2 s) and the memory the load takes at its peak and keeps (aim:
// under 300 MB each).
void BM_LibraryLoadLarge(benchmark::State& state) {
  Library lib(int(state.range(0)), 0);
  const double fileMb = double(QFileInfo(lib.file).size()) / 1e6;
  double peak = 0, kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");  // restarts the peak figure
    clear.close();
    const double before = statusKb("VmRSS:");
    state.ResumeTiming();
    auto store = std::make_unique<LibraryStore>(lib.folder);
    await(store->load());
    state.PauseTiming();
    benchmark::DoNotOptimize(store->games().size());
    peak = std::max(peak, (statusKb("VmHWM:") - before) / 1024);
    kept = std::max(kept, (statusKb("VmRSS:") - before) / 1024);
    store.reset();
    state.ResumeTiming();
  }
  state.counters["file_MB"] = fileMb;
  state.counters["peak_MB"] = peak;
  state.counters["kept_MB"] = kept;
}
BENCHMARK(BM_LibraryLoadLarge)->Arg(60000)->Iterations(2)->Unit(benchmark::kMillisecond);

// One change saved by a watching window: read the file, merge three ways, write it.
void BM_LibrarySaveWithMerge(benchmark::State& state) {
  Library lib(int(state.range(0)));
  LibraryStore store(lib.folder);
  await(store.load());
  store.watchFile();
  const QString id = store.games()[7].id;
  int n = 0;
  for (auto _ : state) {
    await(store.rename(id, QStringLiteral("Đổi Tên %1").arg(++n)));
  }
}
BENCHMARK(BM_LibrarySaveWithMerge)->Arg(2000)->Unit(benchmark::kMillisecond);

// Another window changed one game: the reload reads, compares with the snapshot and merges.
void BM_LibraryReloadAfterAnotherWindowsChange(benchmark::State& state) {
  Library lib(int(state.range(0)));
  LibraryStore store(lib.folder);
  await(store.load());
  Json other = libraryOf(int(state.range(0)));
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    other[3]["name"] = "Khác " + std::to_string(++n);
    writeFileFlushed(lib.file, QByteArray::fromStdString(JsonFileStore::encode(other)));
    state.ResumeTiming();
    await(store.reloadFromFile());
  }
}
BENCHMARK(BM_LibraryReloadAfterAnotherWindowsChange)->Arg(2000)->Unit(benchmark::kMillisecond);

// A reload that finds the file as this window wrote it (the watch after its own save).
void BM_LibraryReloadOfOwnWrite(benchmark::State& state) {
  Library lib(int(state.range(0)));
  LibraryStore store(lib.folder);
  await(store.load());
  for (auto _ : state) await(store.reloadFromFile());
}
BENCHMARK(BM_LibraryReloadOfOwnWrite)->Arg(2000)->Unit(benchmark::kMillisecond);

// 500 jars of about 40 KB with icons, added one after another into a watching library.
void BM_Import500Jars(benchmark::State& state) {
  std::vector<QByteArray> jars;
  for (int i = 0; i < 500; ++i) {
    libtest::JarBuilder b;
    b.add("icon.png", libtest::pngBytes(3000));
    QByteArray classes(40000, '\0');
    for (int k = 0; k < classes.size(); ++k) classes[k] = char((k * 131 + i) % 251);
    b.add("Game.class", classes);
    jars.push_back(libtest::gameJar({QStringLiteral("MIDlet-Name: Game %1").arg(i), QStringLiteral("MIDlet-1: Game %1, /icon.png, Game").arg(i)}, b));
  }
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir(scratchRoot() + QStringLiteral("/kv-import-bench-XXXXXX"));
    const QString folder = dir.path() + QStringLiteral("/library");
    QDir().mkpath(folder);
    LibraryStore store(folder);
    await(store.load());
    store.watchFile();
    FallbackJarInspector inspector;
    state.ResumeTiming();
    for (int i = 0; i < 500; ++i) await(store.addJar(jars[size_t(i)], inspector, QStringLiteral("game%1.jar").arg(i)));
    state.PauseTiming();
    waitForQueuedWrites();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Import500Jars)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
