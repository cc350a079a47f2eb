// A window process in miniature for the test of several processes sharing one library: it
// loads and watches the library in the given folder, adds `count` games one after another with
// a random pause of up to 15 ms between them, writes "<tag>.done" beside the library, and waits
// until every writer is done and its own list holds `total` games in the file's order. It then
// prints "AGREED <ms>" (the time from the last writer's done mark to that agreement) and the ids,
// waits for its queued writes, and exits 0; after 40 s without agreement it exits 1.
//
// library_writer <library folder> <count> <total> <tag> <writers>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>
#include <cstdio>

#include "jar_builder.h"
#include "base/coroutine.h"
#include "base/file_ops.h"
#include "library/jar_inspection.h"
#include "library/library_store.h"

namespace {

QFuture<void> pause(int ms) {
  QPromise<void> p;
  p.start();
  QFuture<void> f = p.future();
  QTimer::singleShot(ms, QCoreApplication::instance(), [p = std::make_shared<QPromise<void>>(std::move(p))]() { p->finish(); });
  return f;
}

QStringList idsOf(const QList<GameEntry>& games) {
  QStringList ids;
  for (const GameEntry& e : games) ids.append(e.id);
  return ids;
}

QStringList fileIds(const QString& path) {
  QStringList ids;
  const Json value = JsonFileStore::readNow(path, ReadMode::Lenient);
  if (!value.is_array()) return ids;
  for (const Json& e : value) {
    if (e.is_object() && e.contains("id") && e["id"].is_string()) ids.append(QString::fromStdString(e["id"].get<std::string>()));
  }
  return ids;
}

QFuture<int> run(QString folder, int count, int total, QString tag, int writers) {
  LibraryStore store(folder);
  FallbackJarInspector inspector;
  QFuture<void> loaded = store.load();
  co_await loaded;
  store.watchFile();
  QRandomGenerator random(static_cast<quint32>(QCoreApplication::applicationPid()));
  const QByteArray jar =
      libtest::gameJar({QStringLiteral("MIDlet-Name: ") + tag, QStringLiteral("MIDlet-1: ") + tag + QStringLiteral(",,M")});
  for (int i = 0; i < count; ++i) {
    QFuture<GameEntry> added = store.addJar(jar, inspector, tag + QString::number(i) + QStringLiteral(".jar"));
    co_await added;
    QFuture<void> paused = pause(int(random.bounded(16)));
    co_await paused;
  }
  writeFileFlushed(folder + u'/' + tag + QStringLiteral(".done"), QByteArray());
  QElapsedTimer waited;
  waited.start();
  std::optional<QElapsedTimer> sinceAllDone;
  while (waited.elapsed() < 40000) {
    if (!sinceAllDone) {
      const QStringList marks = QDir(folder).entryList({QStringLiteral("*.done")}, QDir::Files);
      if (marks.size() >= writers) {
        sinceAllDone.emplace();
        sinceAllDone->start();
      }
    }
    if (sinceAllDone) {
      const QStringList mine = idsOf(store.games());
      if (mine.size() == total && mine == fileIds(store.fileStore().path())) {
        std::printf("AGREED %lld\n%s\n", qint64(sinceAllDone->elapsed()), mine.join(u',').toUtf8().constData());
        std::fflush(stdout);
        waitForQueuedWrites();
        co_return 0;
      }
    }
    QFuture<void> paused = pause(10);
    co_await paused;
  }
  std::fprintf(stderr, "no agreement: %lld games here\n", qint64(store.games().size()));
  co_return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 6) return 2;
  QFuture<int> done = run(QString::fromLocal8Bit(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]),
                          QString::fromLocal8Bit(argv[4]), std::atoi(argv[5]));
  corofuture::whenSettled(done, []() { QCoreApplication::quit(); });
  app.exec();
  try {
    return done.result();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "writer failed: %s\n", e.what());
    return 3;
  }
}
