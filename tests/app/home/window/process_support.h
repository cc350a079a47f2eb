// What the tests of the real program share: a fresh home, runtime and temporary folder for the
// process (its data folder inside), reading a file the process writes, waiting for it, and a
// screenshot of the whole screen into KV_HOME_SHOTS.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

namespace homeprocess {

inline QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Polls without an event loop: the process under test is another program.
inline bool waitFor(const std::function<bool()>& ready, int ms) {
  QElapsedTimer t;
  t.start();
  while (!ready()) {
    if (t.elapsed() > ms) return false;
    QThread::msleep(50);
  }
  return true;
}

// Makes home, run (owner only, as a runtime folder must be) and tmp in dir, and the program's
// environment over them on the X server of the test.
inline QProcessEnvironment freshEnvironment(const QTemporaryDir& dir) {
  for (const char* sub : {"home", "run", "tmp"}) QDir().mkpath(dir.filePath(QLatin1String(sub)));
  QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
  env.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.remove(QStringLiteral("VQX_DATA_DIR"));
  return env;
}

// The data folder the program makes in that home.
inline QString dataFolder(const QTemporaryDir& dir) { return dir.filePath(QStringLiteral("home/KavriloData/Kavrilo")); }

// KV_HOME_SHOTS/<name>.png; nothing without ImageMagick's import.
inline void shot(const QString& name) {
  const QString importTool = QStandardPaths::findExecutable(QStringLiteral("import"));
  if (importTool.isEmpty()) return;
  QDir().mkpath(QStringLiteral(KV_HOME_SHOTS));
  QProcess::execute(importTool, {QStringLiteral("-window"), QStringLiteral("root"),
                                 QStringLiteral(KV_HOME_SHOTS "/") + name + QStringLiteral(".png")});
}

}  // namespace homeprocess
