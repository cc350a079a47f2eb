// What the instance registry asks of the operating system: exclusive locks on the lock files of
// procs (not inherited by the windows this process starts), replacing a file by another in one
// step, and what it can tell of another process by its id. The system's part is
// registry_system_posix.cpp.
#pragma once

#include <QString>

#include <memory>
#include <optional>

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
  const QString& path() const { return m_path; }

 private:
  LockFile(QString path, int handle) : m_path(std::move(path)), m_handle(handle) {}
  QString m_path;
  int m_handle;
  bool m_locked = false;
};

// Replaces `to` by `from` in one step (both in one folder); readers see the old or the new file,
// never a part. False, with the reason, when the system refuses.
bool moveFileOver(const QString& from, const QString& to, QString* error = nullptr);

// Whether a process with this id exists now (ended processes awaiting their parent count as
// gone). Ids of 0 and below are never running.
bool isProcessRunning(qint64 pid);

// The wall-clock time, in Unix ms, at which the process with this id started; nothing when the
// system does not tell. Accurate to about a second.
std::optional<qint64> processStartTimeMs(qint64 pid);

// The reason a failed file operation gives, as the user reads it: a full disk and a missing
// write permission have texts of their own, anything else the system's text.
QString fileErrorReason(int errorNumber);

// Writes and deletes a small file in the folder (created when missing): nothing when that
// works, else the reason (fileErrorReason). Blocking.
std::optional<QString> probeFolderWritable(const QString& folder);
