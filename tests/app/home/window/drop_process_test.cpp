// The real program: a fresh main window (build/bin/kavrilo with the application image) given
// Stars.jar, Sokoban-preverified.jar and a .jar that is no game through VQX_TEST_DROP (timing
// mode) imports both games into library.json and runs a game; the screen is saved with
// `import -window root` (KV_HOME_SHOTS). Skips when the games are missing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "process_support.h"
#include "test_paths.h"

namespace {

using homeprocess::readAll;
using homeprocess::waitFor;

TEST(HomeWindowsProcess, DroppedJarsAreImportedAndTheMainWindowRunsAGame) {
  const QString games = QStringLiteral(KV_SHARED_GAMES);
  const QString stars = games + QStringLiteral("/Stars.jar"), sokoban = games + QStringLiteral("/Sokoban-preverified.jar");
  if (!QFileInfo::exists(stars) || !QFileInfo::exists(sokoban)) GTEST_SKIP() << "games missing";
  QTemporaryDir dir;
  QProcessEnvironment env = homeprocess::freshEnvironment(dir);
  const QString bogus = dir.filePath(QStringLiteral("tmp/notes.jar"));
  {
    QFile f(bogus);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no zip at all");
  }
  const QString data = homeprocess::dataFolder(dir);
  QProcess p;
  env.insert(QStringLiteral("VQX_TEST_DROP"), stars + QStringLiteral("|") + sokoban + QStringLiteral("|") + bogus);
  // The automatic drops run in timing mode only.
  env.insert(QStringLiteral("VQX_TIMING"), QStringLiteral("1"));
  p.setProcessEnvironment(env);
  p.setProgram(QStringLiteral(KV_RUNNER_PROGRAM));
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start();
  ASSERT_TRUE(p.waitForStarted(5000));
  const QString library = data + QStringLiteral("/library/library.json");
  auto fileNames = [&] {
    QStringList names;
    for (const QJsonValue& v : QJsonDocument::fromJson(readAll(library)).array())
      names.append(v.toObject().value(QStringLiteral("fileName")).toString());
    return names;
  };
  EXPECT_TRUE(waitFor([&] { return fileNames().size() == 2; }, 40000)) << readAll(library).toStdString();
  EXPECT_EQ(fileNames(), (QStringList{"Stars.jar", "Sokoban-preverified.jar"}));
  // The main window's heartbeat lists a game it runs.
  const QString beat = data + QStringLiteral("/procs/") + QString::number(p.processId()) + QStringLiteral(".json");
  EXPECT_TRUE(waitFor([&] { return !QJsonDocument::fromJson(readAll(beat)).object().value(QStringLiteral("games")).toArray().isEmpty(); }, 30000))
      << readAll(beat).toStdString();
  QThread::msleep(1500);
  homeprocess::shot(QStringLiteral("process-main"));
  p.terminate();
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished(5000);
  }
}

}  // namespace
