/*
 * Implements the lock as a non-blocking flock on a descriptor that the object owns. open gets the
 * descriptor, tryLock takes the lock, and close gives up both together. lockNow and acquire chain
 * these steps and hand out an object only once it is locked; a failure on the way destroys the
 * object, which closes its descriptor.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>

#include <cerrno>
#include <thread>

#include "base/file_lock.h"
#include "base/file_ops.h"

LockFile::~LockFile() { close(); }

void LockFile::close() {
  if (m_handle >= 0) ::close(m_handle);
  // With the handle at -1, a second call, such as the destructor's, cannot close a number the
  // system has since reused.
  m_handle = -1;
  m_locked = false;
}

std::unique_ptr<LockFile> LockFile::open(const QString& path, QString* error) {
  const QByteArray name = QFile::encodeName(path);
  // Close-on-exec: a window started from this one must not keep this lock after this ends.
  const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = fileErrorReason(errno);
    return nullptr;
  }
  return std::unique_ptr<LockFile>(new LockFile(path, fd));
}

bool LockFile::tryLock(QString* error) {
  if (m_locked) return true;
  if (m_handle < 0) {
    if (error) *error = QStringLiteral("đã đóng");
    return false;
  }
  if (::flock(m_handle, LOCK_EX | LOCK_NB) == 0) {
    m_locked = true;
    return true;
  }
  if (error) *error = errno == EWOULDBLOCK ? QStringLiteral("đang bị giữ") : fileErrorReason(errno);
  return false;
}

std::unique_ptr<LockFile> LockFile::lockNow(const QString& path, QString* error) {
  std::unique_ptr<LockFile> file = open(path, error);
  if (!file || !file->tryLock(error)) return nullptr;
  return file;
}

std::unique_ptr<LockFile> LockFile::acquire(const QString& path, std::chrono::milliseconds timeout) {
  try {
    checkFileFault(FileOp::Lock, path, "lock");
  } catch (const FileSystemError&) {
    return nullptr;
  }
  std::unique_ptr<LockFile> file = open(path);
  if (!file) return nullptr;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (::flock(file->m_handle, LOCK_EX | LOCK_NB) == 0) {
      file->m_locked = true;
      return file;
    }
    // Only a lock held elsewhere or an interrupted call is tried again. The deadline is checked
    // after the attempt, so a zero timeout still tries once.
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
