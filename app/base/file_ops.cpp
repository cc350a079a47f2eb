/*
 * Holds two process-wide hooks, one that injects failures and one that replaces the retry sleep,
 * and builds retrying and atomic replacement on the basic file calls. writeFileAtomically fills
 * the temporary file, then renames it, going through retryFileOperation only when retries are
 * asked for. One mutex guards both hooks.
 */
#include "base/file_ops.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

std::mutex& hookMutex() {
  static std::mutex m;
  return m;
}
FileFaultHook& faultHook() {
  static FileFaultHook hook;
  return hook;
}
std::function<void(int)>& retryWait() {
  static std::function<void(int)> wait;
  return wait;
}

}  // namespace

void setFileFaultHook(FileFaultHook hook) {
  std::lock_guard lock(hookMutex());
  faultHook() = std::move(hook);
}

void checkFileFault(FileOp op, const QString& path, const char* operation) {
  FileFaultHook hook;
  {
    // The hook is copied out and runs unlocked, since one that called setFileFaultHook would
    // otherwise deadlock on this non-recursive mutex.
    std::lock_guard lock(hookMutex());
    hook = faultHook();
  }
  if (!hook) return;
  if (int code = hook(op, path)) throw FileSystemError(QString::fromLatin1(operation), path, code);
}

void setRetryWait(std::function<void(int)> wait) {
  std::lock_guard lock(hookMutex());
  retryWait() = std::move(wait);
}

void retryFileOperation(const std::function<void()>& op, int retries) {
  for (int attempt = 1;; ++attempt) {
    try {
      op();
      return;
    } catch (const FileSystemError& e) {
      if (!e.isTransient() || attempt > retries) throw;
    }
    // Attempt 1 waits 30 ms and attempt 8 waits 240; the cap first applies at attempt 17 (510
    // becomes 500).
    const int ms = std::min(30 * attempt, 500);
    std::function<void(int)> wait;
    {
      std::lock_guard lock(hookMutex());
      wait = retryWait();
    }
    if (wait) wait(ms);
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

void deleteFileQuietly(const QString& path) {
  try {
    removeFile(path);
  } catch (...) {
  }
}

void writeFileAtomically(const QString& path, const QString& temporary, const QByteArray& bytes, int renameRetries,
                         Flush flush) {
  try {
    if (flush == Flush::toDisk) writeFileFlushed(temporary, bytes);
    else writeFileUnflushed(temporary, bytes);
    if (renameRetries > 0) retryFileOperation([&]() { renameFile(temporary, path, flush); }, renameRetries);
    else renameFile(temporary, path, flush);
  } catch (...) {
    // This swallows its own errors, so the rethrow still carries the original failure.
    deleteFileQuietly(temporary);
    throw;
  }
}
