// The real program as the emulator window (build/bin/kavrilo --emulator with Stars.jar), fresh
// home: the game loads and the heartbeat names it; once another window removed the game from the
// library the window is back at its drop screen, and "Thoát" of its File menu (chosen with the
// pointer and the keyboard, as a user does) ends the process with code 0 and its heartbeat
// file. Skips when the game or xdotool is missing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "process_support.h"
#include "test_paths.h"

namespace {

using homeprocess::readAll;
using homeprocess::shot;
using homeprocess::waitFor;

QString run(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  p.waitForFinished(10000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST(HomeWindowsProcess, TheEmulatorWindowsThoatEndsTheProcessWithCodeZero) {
  const QString stars = QStringLiteral(KV_SHARED_GAMES) + QStringLiteral("/Stars.jar");
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  if (!QFileInfo::exists(stars)) GTEST_SKIP() << "game missing";
  if (xdotool.isEmpty()) GTEST_SKIP() << "xdotool missing";
  QTemporaryDir dir;
  const QString data = homeprocess::dataFolder(dir);
  QProcess p;
  p.setProcessEnvironment(homeprocess::freshEnvironment(dir));
  p.setProgram(QStringLiteral(KV_RUNNER_PROGRAM));
  p.setArguments({QStringLiteral("--emulator"), stars});
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start();
  ASSERT_TRUE(p.waitForStarted(5000));
  const auto stop = qScopeGuard([&] {
    if (p.state() == QProcess::NotRunning) return;
    p.kill();
    p.waitForFinished(5000);
  });

  // The game runs: the heartbeat names it as the window's.
  const QString beat = data + QStringLiteral("/procs/") + QString::number(p.processId()) + QStringLiteral(".json");
  auto windowField = [&] { return QJsonDocument::fromJson(readAll(beat)).object().value(QStringLiteral("window")).toString(); };
  ASSERT_TRUE(waitFor([&] { return !windowField().isEmpty(); }, 40000)) << readAll(beat).toStdString();
  QThread::msleep(1000);
  shot(QStringLiteral("emulator-game"));

  // Another window removes the game: this one falls back to its drop screen.
  const QString library = data + QStringLiteral("/library/library.json");
  {
    QFile f(library + QStringLiteral(".other"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[]\n");
  }
  ASSERT_TRUE(QFile::remove(library));
  ASSERT_TRUE(QFile::rename(library + QStringLiteral(".other"), library));
  QThread::msleep(1000);
  shot(QStringLiteral("emulator-drop-screen"));

  // File (the first menu of the top bar), then the last entry of its menu: "Thoát". Until the
  // window has taken the library's change the game gets the click and the keys: then again.
  const QString window = run(xdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                       QString::number(p.processId())})
                             .section(QLatin1Char('\n'), 0, 0);
  ASSERT_FALSE(window.isEmpty());
  run(xdotool, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
  for (int attempt = 0; attempt < 6 && p.state() != QProcess::NotRunning; ++attempt) {
    run(xdotool, {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("16"), QStringLiteral("15"),
                  QStringLiteral("click"), QStringLiteral("1")});
    QThread::msleep(400);
    if (attempt == 0) shot(QStringLiteral("emulator-file-menu"));
    run(xdotool, {QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
    p.waitForFinished(3000);
  }
  ASSERT_EQ(p.state(), QProcess::NotRunning) << "the window did not end";
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_FALSE(QFileInfo::exists(beat)) << "the heartbeat goes with the window";
}

}  // namespace
