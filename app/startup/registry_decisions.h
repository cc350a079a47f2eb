// The start-up's decisions that read the instance registry (procs of the data folder): whether
// a live main window exists, which live window plays a game, handing a file to the main window
// through a request file, and the main window's lock (main.lock), which the main-window process
// holds for its whole life. "Alive" is the runner's answer to alivePids; a query that fails
// counts as alive, so a hand-over is never refused for want of an answer.
#pragma once

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

#include "startup/instance_registry.h"

class LockFile;

// The runner's alivePids for the ids: the ones among them that run, or nothing when the call
// failed (or answered something else than a list).
QFuture<std::optional<QSet<qint64>>> queryAlivePids(const QList<qint64>& pids);

// A live main window of another process is in the registry.
bool liveMainExists(const QString& procs);
// The first live window of another process whose games hold the id and whose process runs
// (the first candidate when the runner cannot be asked), or nothing.
QFuture<std::optional<InstanceRecord>> findLiveWindowForGame(const QString& procs, const QString& gameId);
// A main window gets the request "show:<id>"; then the record's window is focused.
void askWindowToShowGame(const QString& procs, const InstanceRecord& record, const QString& gameId);
// Leaves the file for the last live main window of the registry ("window:<path>" when it is to
// open in its own window) after focusing it; false when there is none, its process ended, it
// refused the focus, or the request could not be written.
QFuture<bool> handFileToMain(const QString& procs, const QString& path, bool ownWindow);
// handFileToMain again and again (every 250 ms, up to 15 s) until a main window takes the file
// (true) or this process gets the main lock (false: it becomes the main window).
QFuture<bool> retryHandOver(const QString& procs, const QString& path);

// The lock of procs/main.lock, taken without waiting (procs is created first); null when another
// process holds it or it cannot be opened.
std::unique_ptr<LockFile> tryLockMainLock(const QString& procs);
// True when this process holds the main lock (taking it now when it is free), kept until exit.
bool holdMainLock(const QString& procs);
// Tries holdMainLock every 250 ms for up to 5 s, giving up early when a live main window is in
// the registry. True once held.
QFuture<bool> waitForMainLock(const QString& procs);
// Tests: forgets the held lock (it is released).
void releaseMainLockForTesting();

// The waits between attempts; tests make them shorter.
struct RegistryWaits {
  int handOverStepMs = 250;
  qint64 handOverForMs = 15000;
  int mainLockStepMs = 250;
  qint64 mainLockForMs = 5000;
  int openLockStepMs = 10;
  qint64 openLockForMs = 3000;
  int closeStepMs = 200;
  qint64 closeForMs = 6000;
};
RegistryWaits& registryWaits();

// A wait on the event loop: the future finishes after ms.
QFuture<void> delayMs(int ms);
