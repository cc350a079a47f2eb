// What the home page tests share: the services of a window process with scripted sessions
// (play/play_test_support.h), a registry folder whose other windows the fake runner reports as
// live, and screenshots of each state.
#pragma once

#include <QDir>
#include <QFile>
#include <QImage>
#include <QWidget>

#include "app/play/play_test_support.h"
#include "app/startup/fake_window_channel.h"
#include "startup/instance_registry.h"
#include "startup/window_coordinator.h"

namespace hometest {

using namespace playtest;

// KV_HOME_SHOTS, else a folder in the temporary folder.
inline QString shotPath(const QString& name) {
  const QString folder = qEnvironmentVariable("KV_HOME_SHOTS", QDir::tempPath() + QStringLiteral("/kavrilo-home-shots"));
  QDir().mkpath(folder);
  return folder + u'/' + name + QStringLiteral(".png");
}

inline QImage shoot(QWidget* w, const QString& name) {
  const QImage shot = w->grab().toImage();
  shot.save(shotPath(name));
  return shot;
}

// Ids far above the system's usual process numbers, so that no running process has them.
inline constexpr qint64 kPidB = 3'900'102;
inline constexpr qint64 kPidC = 3'900'103;

// Writes another window's heartbeat (fresh at the registry's clock) into procs.
inline void putWindow(const QString& procs, qint64 pid, std::optional<QString> window, QStringList games = {}) {
  InstanceRecord r;
  r.pid = pid;
  r.hwnd = pid;
  r.window = std::move(window);
  r.games = std::move(games);
  r.at = registryNowMs();
  r.since = r.at - 5000;
  QDir().mkpath(procs);
  QFile f(QDir(procs).filePath(QStringLiteral("%1.json").arg(pid)));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(encodeHeartbeat(r));
}

inline QString procsOf(Services& s) { return s.path(QStringLiteral("procs")); }

}  // namespace hometest
