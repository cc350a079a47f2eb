// Real window processes of the application under Xvfb: the runner build/bin/kavrilo with the
// application image beside it, each test in a fresh home, runtime and temporary folder. The
// processes share only the folder procs of the data folder, as they do for a user. Games are
// the demo fixture and, when ../shared/games is there, Stars.jar; screenshots of the windows go
// to KV_PROCESS_SHOTS.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QImage>
#include <QThread>

#include <memory>
#include <vector>

#include "test_paths.h"
#include "app/common/test_files.h"

namespace {

using apptest::readAll;

bool waitFor(const std::function<bool()>& ready, int ms) {
  QElapsedTimer t;
  t.start();
  while (!ready()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(20);
  }
  return true;
}

struct Windows : testing::Test {
  Windows() {
    home = dir.filePath(QStringLiteral("home"));
    for (const char* sub : {"home", "run", "tmp"}) QDir().mkpath(dir.filePath(QLatin1String(sub)));
    QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    data = QDir(home).filePath(QStringLiteral("KavriloData/Kavrilo"));
    procs = QDir(data).filePath(QStringLiteral("procs"));
  }
  ~Windows() override {
    for (auto& p : processes) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
    }
    // Windows the application started itself (a game's own window) are no child of the test.
    for (const QString& name : QDir(procs).entryList({QStringLiteral("*.json")}, QDir::Files)) {
      const qint64 pid = QFileInfo(name).baseName().toLongLong();
      if (pid > 1 && pid != QCoreApplication::applicationPid()) ::kill(pid_t(pid), SIGKILL);
    }
  }

  // extra: further environment variables (the temporary folder, the timing switch).
  QProcess* launch(const QStringList& arguments, const QMap<QString, QString>& extra = {}) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("VQX_TIMING"));
    env.remove(QStringLiteral("VQX_DATA_DIR"));
    for (auto it = extra.begin(); it != extra.end(); ++it) env.insert(it.key(), it.value());
    p->setProcessEnvironment(env);
    p->setProgram(QStringLiteral(KV_RUNNER_PROGRAM));
    p->setArguments(arguments);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->start();
    EXPECT_TRUE(p->waitForStarted(5000));
    processes.push_back(std::move(p));
    return processes.back().get();
  }

  QString beatOf(qint64 pid) const { return QDir(procs).filePath(QStringLiteral("%1.json").arg(pid)); }
  QJsonObject beat(qint64 pid) const { return QJsonDocument::fromJson(readAll(beatOf(pid))).object(); }
  bool hasBeat(qint64 pid) const { return QFile::exists(beatOf(pid)); }

  // The library of the fresh home: games (id, name, jar path) as the library file lists them.
  struct Game {
    QString id, name, jar;
  };
  void writeLibrary(const QList<Game>& games) {
    QDir().mkpath(QDir(data).filePath(QStringLiteral("library")));
    QJsonArray list;
    for (const Game& g : games) {
      list.append(QJsonObject{{QStringLiteral("id"), g.id},
                              {QStringLiteral("name"), g.name},
                              {QStringLiteral("jarPath"), g.jar},
                              {QStringLiteral("sizeBytes"), QFileInfo(g.jar).size()}});
    }
    QFile f(QDir(data).filePath(QStringLiteral("library/library.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(list).toJson());
  }
  // A copy of a jar in the library's games folder, as an import leaves it.
  QString libraryJar(const QString& from, const QString& id) {
    const QString to = QDir(data).filePath(QStringLiteral("library/games/") + id + QStringLiteral(".jar"));
    QDir().mkpath(QFileInfo(to).path());
    QFile::remove(to);
    EXPECT_TRUE(QFile::copy(from, to));
    return to;
  }
  bool runs(qint64 pid, const QString& id) const {
    return beat(pid).value(QStringLiteral("games")).toArray().contains(id);
  }
  // The live window whose heartbeat names the game as its window, or 0.
  qint64 windowOf(const QString& id) const {
    for (const QString& name : QDir(procs).entryList({QStringLiteral("*.json")}, QDir::Files)) {
      const qint64 pid = QFileInfo(name).baseName().toLongLong();
      if (beat(pid).value(QStringLiteral("window")).toString() == id) return pid;
    }
    return 0;
  }
  // A screenshot of the process's window (of the whole screen when it cannot be found), saved
  // under the name.
  static QString windowIdOf(qint64 pid) {
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                             QString::number(pid)});
    if (!search.waitForFinished(5000)) return {};
    const QList<QByteArray> ids = search.readAllStandardOutput().trimmed().split('\n');
    return ids.isEmpty() ? QString() : QString::fromLatin1(ids.last());
  }
  static QImage shot(qint64 pid, const QString& name) {
    QDir().mkpath(QStringLiteral(KV_PROCESS_SHOTS));
    const QString file = QStringLiteral(KV_PROCESS_SHOTS "/") + name + QStringLiteral(".png");
    QString window = windowIdOf(pid);
    if (window.isEmpty()) window = QStringLiteral("root");
    QProcess grab;
    grab.start(QStringLiteral("import"), {QStringLiteral("-window"), window, file});
    grab.waitForFinished(10000);
    return QImage(file);
  }
  // A click at (x, y) of the process's window.
  static void click(qint64 pid, QPoint at) {
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), windowIdOf(pid),
                                                  QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                                                  QStringLiteral("1")});
  }
  // Pixels of the colour (each channel within 24).
  static int pixelsLike(const QImage& image, QColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (qAbs(c.red() - colour.red()) < 24 && qAbs(c.green() - colour.green()) < 24 && qAbs(c.blue() - colour.blue()) < 24) ++n;
      }
    return n;
  }
  // Whether the window's picture changes within ms (a game draws into it).
  static bool moves(qint64 pid, const QString& name, int ms) {
    const QImage first = shot(pid, name);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      QThread::msleep(300);
      const QImage next = shot(pid, name + QStringLiteral("-later"));
      if (!first.isNull() && !next.isNull() && next != first) return true;
    }
    return false;
  }
  static QString stars() { return QString::fromStdString(kv::test::shared_games_dir()) + QStringLiteral("/Stars.jar"); }
  static QString demo() { return QString::fromStdString(kv::test::fixtures_dir()) + QStringLiteral("/midlet_demo.jar"); }

  QTemporaryDir dir;
  QString home, data, procs;
  std::vector<std::unique_ptr<QProcess>> processes;
};

// The fd of `path` in the process, and whether it is closed in the programs the process starts.
struct OpenFile {
  bool found = false;
  bool closeOnExec = false;
};
OpenFile openFileOf(qint64 pid, const QString& path) {
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    if (QFile::symLinkTarget(fds.filePath(fd)) != path) continue;
    const QByteArray info = readAll(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
    for (const QByteArray& line : info.split('\n')) {
      if (!line.startsWith("flags:")) continue;
      bool ok = false;
      const long flags = line.mid(6).trimmed().toLong(&ok, 8);
      return {true, ok && (flags & O_CLOEXEC) != 0};
    }
    return {true, false};
  }
  return {};
}

TEST_F(Windows, FourWindowsKeepHeartbeatsAndAKilledOneIsCleanedUp) {
  writeLibrary({{QStringLiteral("g1"), QStringLiteral("Một"), libraryJar(demo(), QStringLiteral("g1"))},
                {QStringLiteral("g2"), QStringLiteral("Hai"), libraryJar(demo(), QStringLiteral("g2"))}});
  QProcess* main = launch({});
  ASSERT_TRUE(waitFor([&] { return hasBeat(main->processId()); }, 20000)) << "no heartbeat of the main window";
  QProcess* g1 = launch({QStringLiteral("--window"), QStringLiteral("g1"), QStringLiteral("--title"), QStringLiteral("Một")});
  QProcess* g2 = launch({QStringLiteral("--window"), QStringLiteral("g2"), QStringLiteral("--title"), QStringLiteral("Hai")});
  QProcess* emu = launch({QStringLiteral("--emulator")});
  for (QProcess* p : {g1, g2, emu}) ASSERT_TRUE(waitFor([&] { return hasBeat(p->processId()); }, 20000));

  // Keys in their order, compact; each window as what it is; the game windows claimed their game.
  const QByteArray text = readAll(beatOf(g1->processId()));
  EXPECT_TRUE(text.startsWith(QByteArrayLiteral("{\"pid\":") + QByteArray::number(g1->processId()) + ",\"hwnd\":")) << text.toStdString();
  const qsizetype w = text.indexOf("\"window\""), g = text.indexOf("\"games\""), a = text.indexOf("\"at\""),
                  r = text.indexOf("\"reserved\""), s = text.indexOf("\"since\"");
  EXPECT_TRUE(w > 0 && w < g && g < a && a < r && r < s) << text.toStdString();
  EXPECT_FALSE(text.contains('\n'));
  EXPECT_TRUE(beat(main->processId()).value(QStringLiteral("window")).isNull());
  EXPECT_EQ(beat(emu->processId()).value(QStringLiteral("window")).toString(QStringLiteral("?")), QString());
  ASSERT_TRUE(waitFor([&] { return beat(g2->processId()).value(QStringLiteral("games")).toArray().contains(QStringLiteral("g2")); }, 10000));
  EXPECT_TRUE(beat(g2->processId()).value(QStringLiteral("hwnd")).isDouble());
  // A heartbeat being written right now has its temporary file for a moment; none stays.
  EXPECT_TRUE(waitFor([&] { return QDir(procs).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty(); }, 5000));

  // The main window holds main.lock for its life, in no program it starts.
  const OpenFile lock = openFileOf(main->processId(), QDir(procs).filePath(QStringLiteral("main.lock")));
  EXPECT_TRUE(lock.found);
  EXPECT_TRUE(lock.closeOnExec);
  const int fd = ::open(QFile::encodeName(QDir(procs).filePath(QStringLiteral("main.lock"))).constData(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);

  // A window killed without a word: the others drop its heartbeat at their next scan.
  const qint64 gone = g2->processId();
  ::kill(pid_t(gone), SIGKILL);
  g2->waitForFinished(5000);
  EXPECT_TRUE(waitFor([&] { return !hasBeat(gone); }, 10000)) << "the dead window's heartbeat stayed";
  EXPECT_TRUE(hasBeat(g1->processId()));
  EXPECT_TRUE(hasBeat(emu->processId()));
}

// SIGTERM (a session manager, `kill`) and SIGINT (Ctrl+C in a terminal) end a window as its
// close does: the window socket, the main window's marker and the heartbeat all go with it.
TEST_F(Windows, ASignalEndsTheWindowAsACloseAndLeavesNothingBehind) {
  const QString run = dir.filePath(QStringLiteral("run/kavrilo"));
  struct Case {
    const char* what;
    int signal;
    QStringList arguments;
    bool main;
  };
  const Case cases[] = {
      {"main window, SIGTERM", SIGTERM, {}, true},
      {"main window, SIGINT", SIGINT, {}, true},
      {"emulator window, SIGTERM", SIGTERM, {QStringLiteral("--emulator")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QProcess* p = launch(c.arguments);
    const qint64 pid = p->processId();
    const QString socket = QDir(run).filePath(QStringLiteral("window-%1.sock").arg(pid));
    const QString marker = QDir(run).filePath(QStringLiteral("main-%1.sock").arg(pid));
    ASSERT_TRUE(waitFor([&] { return hasBeat(pid) && QFile::exists(socket); }, 20000)) << "the window did not come up";
    if (c.main) ASSERT_TRUE(QFileInfo(marker).isSymLink() || QFile::exists(marker));
    // Shown and through its start (its stores and the keyring read).
    ASSERT_TRUE(waitFor([&] { return !windowIdOf(pid).isEmpty(); }, 20000));
    waitFor([] { return false; }, 3000);
    ASSERT_EQ(::kill(pid_t(pid), c.signal), 0);
    ASSERT_TRUE(p->waitForFinished(20000)) << "the window did not end";
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << "ended as a close, not by the signal";
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_FALSE(QFile::exists(socket));
    EXPECT_FALSE(QFileInfo(marker).isSymLink() || QFile::exists(marker));
    EXPECT_FALSE(hasBeat(pid));
  }
}

TEST_F(Windows, TwoWindowsRacingForOneGameLeaveOneAndTheOtherEndsCleanly) {
  // The play page starts only a game of the library.
  const QString jar = libraryJar(demo(), QStringLiteral("g3"));
  writeLibrary({{QStringLiteral("g3"), QStringLiteral("Ba"), jar}});
  QProcess* first = launch({QStringLiteral("--window"), QStringLiteral("g3")});
  QProcess* second = launch({QStringLiteral("--window"), QStringLiteral("g3")});
  // Exactly one gives way (exit code 0, its heartbeat gone); the other keeps the game.
  ASSERT_TRUE(waitFor([&] { return first->state() == QProcess::NotRunning || second->state() == QProcess::NotRunning; }, 20000));
  QProcess* left = first->state() == QProcess::NotRunning ? first : second;
  QProcess* kept = left == first ? second : first;
  EXPECT_EQ(left->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(left->exitCode(), 0);
  EXPECT_FALSE(hasBeat(left->processId()));
  ASSERT_TRUE(waitFor([&] { return beat(kept->processId()).value(QStringLiteral("games")).toArray().contains(QStringLiteral("g3")); }, 10000));
  // The claim is given up once the game runs; the next heartbeat says so.
  EXPECT_TRUE(waitFor([&] { return beat(kept->processId()).value(QStringLiteral("reserved")).toArray().isEmpty(); }, 10000));
  EXPECT_EQ(kept->state(), QProcess::Running);

  // A launch of the game's jar while its window runs (no main window to take it): that window
  // is asked, and the new process ends at once.
  const QString copy = dir.filePath(QStringLiteral("Ba.jar"));
  ASSERT_TRUE(QFile::copy(jar, copy));
  QProcess* again = launch({copy});
  ASSERT_TRUE(again->waitForFinished(20000));
  EXPECT_EQ(again->exitCode(), 0);
  EXPECT_FALSE(hasBeat(again->processId()));
  EXPECT_EQ(kept->state(), QProcess::Running);
}

TEST_F(Windows, StarsHandedToTheMainWindowPlaysInItsPlayPage) {
  if (!QFileInfo::exists(stars())) GTEST_SKIP() << "Stars.jar missing";
  QProcess* main = launch({});
  ASSERT_TRUE(waitFor([&] { return hasBeat(main->processId()); }, 20000)) << "no heartbeat of the main window";
  // Another window hands a dropped jar over (a request file with its path): the main window
  // imports it and plays it itself.
  {
    QFile f(QDir(procs).filePath(QStringLiteral("open-%1-1.req").arg(QDateTime::currentMSecsSinceEpoch())));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(stars().toUtf8());
  }
  QString id;
  ASSERT_TRUE(waitFor([&] {
    const QJsonArray games = beat(main->processId()).value(QStringLiteral("games")).toArray();
    if (games.isEmpty()) return false;
    id = games.first().toString();
    return true;
  }, 30000)) << "the game did not start in the main window";
  const QJsonArray library =
      QJsonDocument::fromJson(readAll(QDir(data).filePath(QStringLiteral("library/library.json")))).array();
  ASSERT_EQ(library.size(), 1);
  EXPECT_EQ(library.first().toObject().value(QStringLiteral("id")).toString(), id);
  EXPECT_FALSE(windowOf(id)) << "no window of its own";
  EXPECT_TRUE(moves(main->processId(), QStringLiteral("main-window-stars"), 10000));
}

TEST_F(Windows, AJarArgumentOpensInAGameWindowOfItsOwn) {
  if (!QFileInfo::exists(stars())) GTEST_SKIP() << "Stars.jar missing";
  QProcess* main = launch({});
  ASSERT_TRUE(waitFor([&] { return hasBeat(main->processId()); }, 20000)) << "no heartbeat of the main window";
  // The new process hands the file to the main window and ends; the main window imports it and
  // starts the game's own window, which plays it.
  QProcess* handing = launch({stars()});
  ASSERT_TRUE(handing->waitForFinished(20000));
  EXPECT_EQ(handing->exitCode(), 0);
  qint64 window = 0;
  QString id;
  ASSERT_TRUE(waitFor([&] {
    const QJsonArray library =
        QJsonDocument::fromJson(readAll(QDir(data).filePath(QStringLiteral("library/library.json")))).array();
    if (library.isEmpty()) return false;
    id = library.first().toObject().value(QStringLiteral("id")).toString();
    window = windowOf(id);
    return window != 0 && runs(window, id);
  }, 40000)) << "no game window runs the game";
  EXPECT_FALSE(runs(main->processId(), id));
  EXPECT_TRUE(moves(window, QStringLiteral("game-window-stars"), 10000));

  // Its second launch finds the window that runs it: nothing new starts.
  QProcess* again = launch({stars()});
  ASSERT_TRUE(again->waitForFinished(20000));
  EXPECT_EQ(again->exitCode(), 0);
  QThread::msleep(1500);
  int windows = 0;
  for (const QString& name : QDir(procs).entryList({QStringLiteral("*.json")}, QDir::Files))
    windows += beat(QFileInfo(name).baseName().toLongLong()).value(QStringLiteral("window")).toString() == id;
  EXPECT_EQ(windows, 1);
}

TEST_F(Windows, AGameWhoseJarWasDeletedShowsTheOpenErrorWithItsRetry) {
  const QString jar = libraryJar(demo(), QStringLiteral("g4"));
  writeLibrary({{QStringLiteral("g4"), QStringLiteral("Bốn"), jar}});
  ASSERT_TRUE(QFile::remove(jar));
  QProcess* window = launch({QStringLiteral("--window"), QStringLiteral("g4"), QStringLiteral("--size"), QStringLiteral("480x560")});
  ASSERT_TRUE(waitFor([&] { return hasBeat(window->processId()); }, 20000));
  // The start fails: nothing runs, nothing stays claimed, the window stays open with the error.
  QImage picture;
  ASSERT_TRUE(waitFor([&] {
    picture = shot(window->processId(), QStringLiteral("game-window-open-error"));
    return pixelsLike(picture, QColor(0xDC2626)) > 50;  // the error's red sign
  }, 20000)) << "no open error shown";
  EXPECT_EQ(window->state(), QProcess::Running);
  EXPECT_TRUE(waitFor([&] { return beat(window->processId()).value(QStringLiteral("reserved")).toArray().isEmpty(); }, 5000));

  // The jar is back: "Thử Lại" (the green button) starts the game, whose picture replaces the
  // error.
  ASSERT_TRUE(QFile::copy(demo(), jar));
  qint64 sx = 0, sy = 0, n = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      if (c.green() > 140 && c.red() < 120 && c.blue() < 140) sx += x, sy += y, ++n;
    }
  ASSERT_GT(n, 200) << "no retry button";
  click(window->processId(), QPoint(int(sx / n), int(sy / n)));
  EXPECT_TRUE(waitFor([&] {
    const QImage now = shot(window->processId(), QStringLiteral("game-window-retried"));
    return pixelsLike(now, QColor(0xDC2626)) < 10 && pixelsLike(now, QColor(Qt::black)) < now.width() * now.height() / 2;
  }, 20000)) << "the retry did not start the game";
  EXPECT_TRUE(runs(window->processId(), QStringLiteral("g4")) ||
              waitFor([&] { return runs(window->processId(), QStringLiteral("g4")); }, 5000));
}

TEST_F(Windows, ALibraryJarWithoutAMainWindowLeavesOneThatTheNextJarIsHandedTo) {
  if (!QFileInfo::exists(stars())) GTEST_SKIP() << "Stars.jar missing";
  // A game of the library (as an emulator window that played it leaves it) and no window open.
  writeLibrary({{QStringLiteral("g5"), QStringLiteral("Năm"), libraryJar(demo(), QStringLiteral("g5"))}});
  const QString copy = dir.filePath(QStringLiteral("Nam.jar"));
  ASSERT_TRUE(QFile::copy(demo(), copy));
  QProcess* first = launch({copy});
  // The game plays in a window of its own; the start itself stays as the main window.
  ASSERT_TRUE(waitFor([&] {
    const qint64 w = windowOf(QStringLiteral("g5"));
    return w != 0 && runs(w, QStringLiteral("g5"));
  }, 40000)) << "no game window runs the game";
  ASSERT_TRUE(waitFor([&] { return hasBeat(first->processId()); }, 20000));
  EXPECT_TRUE(beat(first->processId()).value(QStringLiteral("window")).isNull());
  EXPECT_NE(windowOf(QStringLiteral("g5")), first->processId());
  shot(first->processId(), QStringLiteral("library-jar-main-window"));

  // The next jar is handed over and its start ends; the main window opens it.
  QProcess* next = launch({stars()});
  ASSERT_TRUE(next->waitForFinished(40000));
  EXPECT_EQ(next->exitCode(), 0);
  QString id;
  ASSERT_TRUE(waitFor([&] {
    const QJsonArray library =
        QJsonDocument::fromJson(readAll(QDir(data).filePath(QStringLiteral("library/library.json")))).array();
    for (const QJsonValue& g : library)
      if (g.toObject().value(QStringLiteral("id")).toString() != QStringLiteral("g5")) id = g.toObject().value(QStringLiteral("id")).toString();
    return !id.isEmpty() && windowOf(id) != 0;
  }, 40000)) << "the handed-over jar did not open";
  int mains = 0;
  for (const QString& name : QDir(procs).entryList({QStringLiteral("*.json")}, QDir::Files))
    mains += beat(QFileInfo(name).baseName().toLongLong()).value(QStringLiteral("window")).isNull();
  EXPECT_EQ(mains, 1);
  EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(Windows, AJarForAMainWindowThatHangsWaitsForItAsARequest) {
  QProcess* main = launch({});
  ASSERT_TRUE(waitFor([&] { return hasBeat(main->processId()); }, 20000)) << "no heartbeat of the main window";
  const QString marker = dir.filePath(QStringLiteral("run/kavrilo/main-%1.sock").arg(main->processId()));
  ASSERT_TRUE(waitFor([&] { return QFileInfo(marker).isSymLink() || QFileInfo::exists(marker); }, 20000));
  const QString copy = dir.filePath(QStringLiteral("Treo.jar"));
  ASSERT_TRUE(QFile::copy(demo(), copy));
  // The main window stops answering anything (its socket, its heartbeat).
  ASSERT_EQ(::kill(pid_t(main->processId()), SIGSTOP), 0);
  QProcess* handing = launch({copy});
  const bool ended = handing->waitForFinished(60000);
  const QStringList left = QDir(procs).entryList({QStringLiteral("*.req")}, QDir::Files);
  ::kill(pid_t(main->processId()), SIGCONT);
  ASSERT_TRUE(ended) << "the start did not end";
  EXPECT_EQ(handing->exitCode(), 0);
  ASSERT_EQ(left.size(), 1);
  // Back again, the main window opens the file (in a window of its own).
  ASSERT_TRUE(waitFor([&] {
    const QJsonArray library =
        QJsonDocument::fromJson(readAll(QDir(data).filePath(QStringLiteral("library/library.json")))).array();
    if (library.isEmpty()) return false;
    const qint64 w = windowOf(library.first().toObject().value(QStringLiteral("id")).toString());
    return w != 0;
  }, 40000)) << "the file was lost";
  EXPECT_TRUE(QDir(procs).entryList({QStringLiteral("*.req")}, QDir::Files).isEmpty());
}

// The application's own timing marks: the main window writes its steps up to "first-frame",
// which comes once its first frame was painted; the emulator window writes only "main",
// "dataDir" and "loaded".
TEST_F(Windows, TimingMarksOfTheMainAndTheEmulatorWindow) {
  auto appMarks = [](const QString& folder) {
    QStringList marks;
    for (const QByteArray& line : readAll(folder + QStringLiteral("/vqx-timing.log")).split('\n')) {
      const QList<QByteArray> parts = line.split(' ');
      if (parts.size() >= 3 && parts[1] == "app") marks.append(QString::fromUtf8(line.mid(parts[0].size() + 5)));
    }
    return marks;
  };
  const QString mainTmp = dir.filePath(QStringLiteral("tmp-main")), emuTmp = dir.filePath(QStringLiteral("tmp-emu"));
  QDir().mkpath(mainTmp);
  QDir().mkpath(emuTmp);
  QProcess* main = launch({}, {{QStringLiteral("VQX_TIMING"), QStringLiteral("1")}, {QStringLiteral("TMPDIR"), mainTmp}});
  EXPECT_TRUE(waitFor([&] { return appMarks(mainTmp).contains(QStringLiteral("first-frame")); }, 60000))
      << appMarks(mainTmp).join(QLatin1Char(',')).toStdString();
  QStringList mainMarks = appMarks(mainTmp);
  mainMarks.removeIf([](const QString& m) { return m.startsWith(QLatin1String("stall ")) || m.startsWith(QLatin1String("frame ")); });
  EXPECT_EQ(mainMarks, (QStringList{"main", "core", "dataDir", "loaded", "services", "runApp", "first-frame"}));

  QProcess* emulator = launch({QStringLiteral("--emulator")}, {{QStringLiteral("VQX_TIMING"), QStringLiteral("1")}, {QStringLiteral("TMPDIR"), emuTmp}});
  EXPECT_TRUE(waitFor([&] { return hasBeat(emulator->processId()); }, 60000));
  // Time for a first frame and anything after it.
  QThread::msleep(2000);
  QCoreApplication::processEvents();
  EXPECT_EQ(appMarks(emuTmp), (QStringList{"main", "dataDir", "loaded"}));
  shot(emulator->processId(), QStringLiteral("timing-emulator"));
  (void)main;
}

}  // namespace
