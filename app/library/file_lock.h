// An exclusive advisory lock on a lock file, held between window processes while one of them
// reads, merges and rewrites a shared file, so that two saves never interleave their read and
// their rename. Released when the object is destroyed (or the process ends). The platform's
// implementation is file_lock_posix.cpp (flock).
#pragma once

#include <QString>
#include <chrono>
#include <memory>

class FileLock {
 public:
  virtual ~FileLock() = default;
  // Blocks the calling (worker) thread until the lock is held or the timeout passed; null when
  // the lock could not be had (the caller goes on without it).
  static std::unique_ptr<FileLock> acquire(const QString& path, std::chrono::milliseconds timeout);

 protected:
  FileLock() = default;
};
