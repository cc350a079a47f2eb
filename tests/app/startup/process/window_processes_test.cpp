// Real window processes of the application under Xvfb: the runner build/bin/kavrilo with the
// application image beside it, each test in a fresh home, runtime and temporary folder. The
// processes share only the folder procs of the data folder, as they do for a user.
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
#include <QThread>

#include <memory>
#include <vector>

namespace {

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

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
  }

  QProcess* launch(const QStringList& arguments) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("VQX_TIMING"));
    env.remove(QStringLiteral("VQX_DATA_DIR"));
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
  EXPECT_TRUE(QDir(procs).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());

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

TEST_F(Windows, TwoWindowsRacingForOneGameLeaveOneAndTheOtherEndsCleanly) {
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
  const QString jar = QDir(data).filePath(QStringLiteral("library/games/g3.jar"));
  QDir().mkpath(QFileInfo(jar).path());
  const QByteArray bytes = QByteArrayLiteral("PK\x03\x04 the third game");
  {
    QFile f(jar);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  {
    QFile f(QDir(data).filePath(QStringLiteral("library/library.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral(R"([{"id":"g3","name":"Ba","jarPath":"%1","sizeBytes":%2}])").arg(jar).arg(bytes.size()).toUtf8());
  }
  const QString copy = dir.filePath(QStringLiteral("Ba.jar"));
  ASSERT_TRUE(QFile::copy(jar, copy));
  QProcess* again = launch({copy});
  ASSERT_TRUE(again->waitForFinished(20000));
  EXPECT_EQ(again->exitCode(), 0);
  EXPECT_FALSE(hasBeat(again->processId()));
  EXPECT_EQ(kept->state(), QProcess::Running);
}

}  // namespace
