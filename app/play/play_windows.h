// What the play page needs of the other window processes: the live windows that run or claim a
// game (from the window coordinator's last heartbeat scan), its own claim on a game while it
// starts it, the exclusive open lock around that check, focusing another window, starting a
// game's own window, and ending this process. The start-up installs the process's port over its
// window coordinator; until then (and in tests) a stand-in that sees no other window serves.
// UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Another window as its heartbeat says.
struct OtherWindow {
  qint64 pid = 0;
  std::optional<qint64> hwnd;
  qint64 at = 0;  // Unix ms of the heartbeat
};

class PlayWindows {
 public:
  virtual ~PlayWindows() = default;
  virtual std::optional<OtherWindow> windowRunningGame(const QString& gameId) = 0;
  virtual std::optional<OtherWindow> windowReservingGame(const QString& gameId) = 0;
  virtual void reserve(const QString& gameId) = 0;
  virtual void unreserve(const QString& gameId) = 0;
  // Writes the own heartbeat and rescans; heartbeatNow does not wait for it.
  virtual QFuture<void> heartbeat() = 0;
  virtual void heartbeatNow() = 0;
  // Stops the heartbeat and deletes the own heartbeat file.
  virtual void shutdown() = 0;
  virtual void focusWindow(const OtherWindow& window) = 0;
  // The open lock (held while the handle lives), or null when it cannot be had in 3 s.
  virtual QFuture<std::shared_ptr<void>> acquireOpenLock() = 0;
  virtual std::optional<QString> windowSizesFile() = 0;
  // A live window that runs the game is focused, else the game's own window is started.
  virtual bool openGameWindow(const QString& gameId, const QString& name) = 0;
  // Ends the process with the code (after the current event).
  virtual void exitProcess(int code) = 0;
  virtual qint64 nowMs() = 0;
};

// The process's port; never null (the stand-in until one is installed).
PlayWindows& playWindows();
// The caller keeps ownership; nullptr goes back to the stand-in.
void setPlayWindows(PlayWindows* windows);

// A port that sees no other window, holds no lock and writes no file; exitProcess asks the
// installed handler (none: nothing). Tests script it.
class StandInPlayWindows final : public PlayWindows {
 public:
  std::optional<OtherWindow> windowRunningGame(const QString& gameId) override;
  std::optional<OtherWindow> windowReservingGame(const QString& gameId) override;
  void reserve(const QString& gameId) override;
  void unreserve(const QString& gameId) override;
  QFuture<void> heartbeat() override;
  void heartbeatNow() override { ++heartbeatsNow; }
  void shutdown() override { ++shutdowns; }
  void focusWindow(const OtherWindow& window) override { focused.push_back(window.pid); }
  QFuture<std::shared_ptr<void>> acquireOpenLock() override;
  std::optional<QString> windowSizesFile() override { return sizesFile; }
  bool openGameWindow(const QString& gameId, const QString& name) override;
  void exitProcess(int code) override;
  qint64 nowMs() override;

  // Scripted state.
  std::function<std::optional<OtherWindow>(const QString&)> running;
  std::function<std::optional<OtherWindow>(const QString&)> reserving;
  std::optional<QString> sizesFile;
  std::function<void(int)> onExit;
  std::optional<qint64> fixedNow;
  // What happened.
  QStringList reserved;
  QStringList reserveLog;  // "+id" / "-id"
  int heartbeats = 0;
  int heartbeatsNow = 0;
  int shutdowns = 0;
  int locksTaken = 0;
  std::vector<qint64> focused;
  std::vector<int> exits;
  QStringList ownWindows;
};

// The gate of opening a library game in this window: a game another live window runs (with a
// heartbeat younger than 4 s) and that does not run here is shown there instead.
enum class GateDecision { Open, OpenAndRescan, ShownElsewhere };
GateDecision decideGameGate(const std::optional<OtherWindow>& running, qint64 nowMs, bool runsHere);
inline constexpr qint64 kFreshHeartbeatMs = 4000;
