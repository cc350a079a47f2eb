// Keeping one main window: a plain second launch (no game file) brings the running main
// window forward and ends; while the first is still starting (not yet marked or shown), the
// second waits on the lock in short steps and becomes the main window only when the first
// ends, or after a bounded number of attempts. Written against small interfaces so that the
// waiting can be tested without processes or real time.
#pragma once

#include <QtGlobal>
#include <optional>

class MainWindowPeers {
 public:
  virtual ~MainWindowPeers() = default;
  struct State {
    bool visible = false;
    bool minimized = false;
  };
  // The process id of the marked main window of another process, if there is one.
  virtual std::optional<qint64> FindMainWindow() = 0;
  // The state of that window; nothing when it does not answer.
  virtual std::optional<State> QueryWindow(qint64 pid) = 0;
  // Restores it when minimised and brings it to the front.
  virtual void BringForward(qint64 pid) = 0;
  virtual void Sleep(int ms) = 0;
};

class MainWindowLock {
 public:
  virtual ~MainWindowLock() = default;
  // Takes the lock when free; true when this process holds it.
  virtual bool TryAcquire() = 0;
  // Waits up to `ms` for the lock; true when this process holds it now.
  virtual bool Wait(int ms) = 0;
};

enum class MainWindowDecision { BecomeMain, OtherBroughtForward };

inline constexpr int kMainWindowAttempts = 150;
inline constexpr int kMainWindowLockWaitMs = 100;
inline constexpr int kBringForwardSettleMs = 300;

// `lock` may be null (it could not be made): this process then becomes the main window at
// once.
MainWindowDecision EnsureOneMainWindow(MainWindowLock* lock, MainWindowPeers& peers);
