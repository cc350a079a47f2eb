#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>  // renameat2

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/file_ops.h"

namespace {

constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kPrivateFolderMode = 0700;

QByteArray native(const QString& path) { return path.toUtf8(); }

[[noreturn]] void fail(const char* operation, const QString& path, int code) {
  throw FileSystemError(QString::fromLatin1(operation), path, code);
}

// Closes the descriptor when it leaves scope unless released.
class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }
  int release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  // Closes now and reports the close's own failure (delayed write errors show up here).
  int close() {
    int r = ::close(m_fd);
    m_fd = -1;
    return r == 0 ? 0 : errno;
  }

 private:
  int m_fd;
};

int openChecked(const char* operation, const QString& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(native(path).constData(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail(operation, path, errno);
  return fd;
}

void writeAll(int fd, const char* data, qint64 size, const QString& path) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size_t(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write", path, errno);
    }
    data += n;
    size -= n;
  }
}

void syncAndClose(Fd& fd, const QString& path) {
  if (::fsync(fd.get()) != 0) fail("fsync", path, errno);
  if (int code = fd.close()) fail("close", path, code);
}

QString parentOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  if (slash < 0) return QStringLiteral(".");
  if (slash == 0) return QStringLiteral("/");
  return path.left(slash);
}

int removeEntry(const char* path, const struct stat*, int type, struct FTW*) {
  int r = type == FTW_DP ? ::rmdir(path) : ::unlink(path);
  return r == 0 ? 0 : errno;
}

}  // namespace

bool pathExists(const QString& path) {
  checkFileFault(FileOp::Stat, path, "stat");
  struct stat st;
  return ::stat(native(path).constData(), &st) == 0;
}

bool isFolder(const QString& path) {
  checkFileFault(FileOp::Stat, path, "stat");
  struct stat st;
  return ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool readPermitted(const QString& path) {
  try {
    checkFileFault(FileOp::Access, path, "access");
  } catch (const FileSystemError& e) {
    return e.code() != EACCES;
  }
  return ::access(native(path).constData(), R_OK) == 0 || errno != EACCES;
}

qint64 fileSize(const QString& path) {
  checkFileFault(FileOp::Stat, path, "stat");
  struct stat st;
  if (::stat(native(path).constData(), &st) != 0) fail("stat", path, errno);
  if (S_ISDIR(st.st_mode)) fail("stat", path, EISDIR);
  return qint64(st.st_size);
}

namespace {

// Opens a file for reading as the core reads jars: the name is looked at before it is opened
// (opening a pipe blocks until a writer comes, opening some devices does something), the open
// itself does not block, and what was opened is looked at again in case the name was replaced
// in between. Anything but a regular file is refused.
int openRegularForReading(const QString& path, struct stat& st) {
  if (::stat(native(path).constData(), &st) != 0) fail("open", path, errno);
  if (S_ISDIR(st.st_mode)) fail("read", path, EISDIR);
  if (!S_ISREG(st.st_mode)) throw FileSystemError(QStringLiteral("open"), path, kNotRegularFileCode, QStringLiteral("not a regular file"));
  const int fd = openChecked("open", path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  Fd guard(fd);
  if (::fstat(fd, &st) != 0) fail("stat", path, errno);
  if (S_ISDIR(st.st_mode)) fail("read", path, EISDIR);
  if (!S_ISREG(st.st_mode)) throw FileSystemError(QStringLiteral("open"), path, kNotRegularFileCode, QStringLiteral("not a regular file"));
  // Reads of a regular file block as usual.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return guard.release();
}

}  // namespace

QByteArray readWholeFile(const QString& path, qint64 limit) {
  checkFileFault(FileOp::Read, path, "open");
  struct stat st;
  Fd fd(openRegularForReading(path, st));
  QByteArray out;
  const qint64 cap = limit >= 0 ? limit + 1 : -1;
  if (st.st_size > 0) out.reserve(cap >= 0 ? std::min<qint64>(st.st_size, cap) : qint64(st.st_size));
  char buffer[65536];
  // The size is only a hint: the file may grow or shrink while it is read.
  while (cap < 0 || out.size() < cap) {
    size_t want = sizeof buffer;
    if (cap >= 0) want = size_t(std::min<qint64>(qint64(want), cap - out.size()));
    ssize_t n = ::read(fd.get(), buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("read", path, errno);
    }
    if (n == 0) break;
    out.append(buffer, n);
  }
  return out;
}

QByteArray readDataFile(const QString& path, qint64 maxBytes) {
  auto tooLarge = [&]() {
    return FileSystemError(QStringLiteral("read"), path, EFBIG,
                           QStringLiteral("file is larger than ") + QString::number(maxBytes) + QStringLiteral(" bytes"));
  };
  {
    // A file already too large is refused before a byte is read.
    struct stat st;
    if (::stat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && qint64(st.st_size) > maxBytes) throw tooLarge();
  }
  const QByteArray bytes = readWholeFile(path, maxBytes);
  if (bytes.size() > maxBytes) throw tooLarge();
  return bytes;
}

void writeFileFlushed(const QString& path, const QByteArray& bytes) {
  checkFileFault(FileOp::Write, path, "write");
  Fd fd(openChecked("open", path, O_WRONLY | O_CREAT | O_TRUNC, kPrivateFileMode));
  writeAll(fd.get(), bytes.constData(), bytes.size(), path);
  syncAndClose(fd, path);
}

void writeFileUnflushed(const QString& path, const QByteArray& bytes) {
  checkFileFault(FileOp::Write, path, "write");
  Fd fd(openChecked("open", path, O_WRONLY | O_CREAT | O_TRUNC, kPrivateFileMode));
  writeAll(fd.get(), bytes.constData(), bytes.size(), path);
  if (int code = fd.close()) fail("close", path, code);
}

void createFileExclusive(const QString& path, const QByteArray& bytes) {
  checkFileFault(FileOp::Write, path, "create");
  Fd fd(openChecked("open", path, O_WRONLY | O_CREAT | O_EXCL, kPrivateFileMode));
  writeAll(fd.get(), bytes.constData(), bytes.size(), path);
  syncAndClose(fd, path);
}

qint64 copyFileFlushed(const QString& from, const QString& to) {
  checkFileFault(FileOp::Copy, to, "copy");
  struct stat st;
  Fd in(openRegularForReading(from, st));
  // Bounded by the size seen before: a file that grows while it is copied (or a name replaced by
  // something endless) never fills the disk.
  const qint64 size = qint64(st.st_size);
  Fd out(openChecked("open", to, O_WRONLY | O_CREAT | O_TRUNC, kPrivateFileMode));
  static constexpr qint64 kChunk = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  qint64 copied = 0;
  while (copied < size) {
    ssize_t n = ::read(in.get(), buffer.get(), size_t(std::min(kChunk, size - copied)));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("read", from, errno);
    }
    if (n == 0) break;
    writeAll(out.get(), buffer.get(), n, to);
    copied += n;
  }
  syncAndClose(out, to);
  return copied;
}

void renameFile(const QString& from, const QString& to, Flush flush) {
  checkFileFault(FileOp::Rename, to, "rename");
  const QByteArray source = native(from), target = native(to);
  if (flush == Flush::no) {
    // A rename over an existing file makes ext4 write the new file's data out first
    // (auto_da_alloc), which waits behind everything else the disk has to write; exchanging
    // the two names does not. The old content, now under `from`, goes. Without an existing
    // `to`, or on a file system that cannot exchange, the plain rename.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
      ::unlink(source.constData());
      return;
    }
  }
  if (::rename(source.constData(), target.constData()) != 0) fail("rename", to, errno);
  if (flush == Flush::no) return;
  // The new name must survive a crash as well as the content did.
  int dir = ::open(native(parentOf(to)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void removeFile(const QString& path) {
  checkFileFault(FileOp::Remove, path, "remove");
  if (::unlink(native(path).constData()) != 0) fail("remove", path, errno);
}

void makeFolders(const QString& path) {
  checkFileFault(FileOp::MakeFolder, path, "mkdir");
  const QByteArray p = native(path);
  for (qsizetype i = 1; i <= p.size(); ++i) {
    if (i < p.size() && p[i] != '/') continue;
    const QByteArray part = p.left(i);
    if (::mkdir(part.constData(), kPrivateFolderMode) != 0 && errno != EEXIST) fail("mkdir", QString::fromUtf8(part), errno);
  }
  struct stat st;
  if (::stat(p.constData(), &st) != 0) fail("mkdir", path, errno);
  if (!S_ISDIR(st.st_mode)) fail("mkdir", path, ENOTDIR);
}

void makeFolderPrivate(const QString& path) {
  checkFileFault(FileOp::MakeFolder, path, "chmod");
  if (::chmod(native(path).constData(), kPrivateFolderMode) != 0) fail("chmod", path, errno);
}

void removeTree(const QString& path) {
  checkFileFault(FileOp::Remove, path, "remove");
  int r = ::nftw(native(path).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  if (r < 0) fail("remove", path, errno);
  if (r > 0) fail("remove", path, r);
}

qint64 currentProcessId() { return qint64(::getpid()); }

QString fileErrorReason(int errorNumber) {
  switch (errorNumber) {
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("Ổ Đĩa Đã Đầy");
    case EACCES:
    case EPERM:
    case EROFS:
      return QStringLiteral("Không Có Quyền Ghi");
    default:
      return QString::fromLocal8Bit(std::strerror(errorNumber));
  }
}
