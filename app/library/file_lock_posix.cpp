/*
 * Polls a non-blocking flock until it succeeds, fails for good or runs out of time. The open
 * descriptor then belongs to the returned object, which releases the lock when destroyed.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "library/file_lock.h"
#include "library/file_ops.h"

namespace {

class FlockFile final : public FileLock {
 public:
  explicit FlockFile(int fd) : m_fd(fd) {}
  ~FlockFile() override { ::close(m_fd); }  // closing drops the lock

 private:
  int m_fd;
};

}  // namespace

std::unique_ptr<FileLock> FileLock::acquire(const QString& path, std::chrono::milliseconds timeout) {
  try {
    checkFileFault(FileOp::Lock, path, "lock");
  } catch (const FileSystemError&) {
    return nullptr;
  }
  const int fd = ::open(path.toUtf8().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::make_unique<FlockFile>(fd);
    // Only a lock held elsewhere or an interrupting signal is worth another try. The deadline is
    // checked after the attempt, so a zero timeout still tries once.
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
