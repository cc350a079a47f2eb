// The play page's port to the other window processes in a real application process: the
// process's WindowCoordinator answers which windows run or claim a game and keeps this window's
// claims and heartbeat, the instance registry gives the open lock, and the runner ends the
// process. The start-up installs one for the life of the process. UI thread only.
#pragma once

#include <QPointer>

#include <functional>

#include "play/play_windows.h"
#include "startup/instance_registry.h"

class WindowCoordinator;

class CoordinatorPlayWindows final : public PlayWindows {
 public:
  // exit ends the process with the code (the runner's exit); it runs after the current event,
  // so that the caller's own step finishes first.
  CoordinatorPlayWindows(WindowCoordinator* coordinator, std::function<void(int)> exit);

  std::optional<OtherWindow> windowRunningGame(const QString& gameId) override;
  std::optional<OtherWindow> windowReservingGame(const QString& gameId) override;
  void reserve(const QString& gameId) override;
  void unreserve(const QString& gameId) override;
  QFuture<void> heartbeat() override;
  void heartbeatNow() override;
  void shutdown() override;
  void focusWindow(const OtherWindow& window) override;
  QFuture<std::shared_ptr<void>> acquireOpenLock() override;
  std::optional<QString> windowSizesFile() override;
  bool openGameWindow(const QString& gameId, const QString& name) override;
  void exitProcess(int code) override;
  qint64 nowMs() override;

 private:
  QPointer<WindowCoordinator> m_coordinator;
  std::function<void(int)> m_exit;
  bool m_exiting = false;
};

OtherWindow otherWindowOf(const InstanceRecord& record);
