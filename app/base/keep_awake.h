// Keeps the display awake while the user plays: exactly while the keepScreenOn setting is on and
// at least one game screen (a play page, a cloud tab's remote screen) is open in this process.
// The state is process-wide and touched only on the UI thread; the platform is asked only when
// the wanted state changes, and a failure is one log line, never a retry.
#pragma once

#include <QFuture>

#include <memory>

// The platform's wake lock. inhibit(true) keeps the display on, inhibit(false) lets it sleep.
class WakeLockService {
 public:
  virtual ~WakeLockService() = default;
  virtual QFuture<void> inhibit(bool keepOn) = 0;
};

// The desktop's screensaver service over D-Bus (org.freedesktop.ScreenSaver Inhibit/UnInhibit).
std::unique_ptr<WakeLockService> makePlatformWakeLock();

// Replaces the process's wake-lock service (tests); nullptr goes back to the platform's. Also
// forgets the last applied state, so the next updateWakelock asks the service again.
void setWakeLockServiceForTesting(std::unique_ptr<WakeLockService> service);

// The copy of the keepScreenOn setting, set by the services wiring at start and on every
// settings change, each time followed by updateWakelock.
void setKeepScreenOnCopy(bool on);
// Recomputes the wanted state and asks the platform when it changed.
void updateWakelock();
// A game screen opened / closed; every open is balanced by one release of the same screen.
void noteGameScreenOpened();
void releaseGamePage();
// Asks the platform; asynchronous, no result besides failure.
QFuture<void> setWakelock(bool enable);

// For tests: the open game screens count.
int openGameScreenCount();
