// An exclusive advisory lock on a lock file, the one lock between window processes: the
// instance registry's main and open locks, the data folder's move, and the library store while
// it reads, merges and rewrites library.json, so that two saves never interleave their read and
// their rename. The platform's implementation is file_lock_posix.cpp (flock).
#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>

// An exclusive lock on a whole lock file, held from tryLock until the object is destroyed (or
// the process ends, however it ends). The file is opened for appending, created when missing,
// never written, and closed in every process this one starts.
class LockFile final {
 public:
  ~LockFile();
  Q_DISABLE_COPY_MOVE(LockFile)

  // Opens (creates) the lock file without locking it; null, with the reason, when it cannot.
  static std::unique_ptr<LockFile> open(const QString& path, QString* error = nullptr);
  // Takes the lock without waiting; false (with the reason) when another process holds it.
  bool tryLock(QString* error = nullptr);
  bool isLocked() const { return m_locked; }
  // Closes the file now (releasing the lock), whoever else still holds this object.
  void close();
  // open and tryLock: null unless the lock is held.
  static std::unique_ptr<LockFile> lockNow(const QString& path, QString* error = nullptr);
  // Blocks the calling (worker) thread until the lock is held or the timeout passed; null when
  // the lock could not be had (the caller goes on without it). Fails as FileOp::Lock of the file
  // fault hook says (file_ops.h).
  static std::unique_ptr<LockFile> acquire(const QString& path, std::chrono::milliseconds timeout);
  const QString& path() const { return m_path; }

 private:
  LockFile(QString path, int handle) : m_path(std::move(path)), m_handle(handle) {}
  QString m_path;
  int m_handle;
  bool m_locked = false;
};
