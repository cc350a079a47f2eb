#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "startup/registry_system.h"

bool moveFileOver(const QString& from, const QString& to, QString* error) {
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
  if (error) *error = fileErrorReason(errno);
  return false;
}

std::optional<qint64> processStartTimeMs(qint64 pid) {
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  // Field 22 of /proc/<pid>/stat: clock ticks after boot; /proc/stat's btime: the boot's Unix
  // time in seconds. The process name (field 2) may hold blanks and parentheses, so fields are
  // counted from its last ')'.
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray text = stat.read(4096);
  const qsizetype close = text.lastIndexOf(')');
  if (close < 0) return std::nullopt;
  const QList<QByteArray> fields = text.mid(close + 2).split(' ');
  // fields[0] is field 3 (state), so field 22 is fields[19].
  if (fields.size() < 20) return std::nullopt;
  bool ok = false;
  const qint64 ticks = fields[19].toLongLong(&ok);
  if (!ok) return std::nullopt;
  QFile system(QStringLiteral("/proc/stat"));
  if (!system.open(QIODevice::ReadOnly)) return std::nullopt;
  qint64 boot = -1;
  for (const QByteArray& line : system.readAll().split('\n')) {
    if (line.startsWith("btime ")) boot = line.mid(6).trimmed().toLongLong(&ok);
  }
  if (boot < 0 || !ok) return std::nullopt;
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (hz <= 0) return std::nullopt;
  return boot * 1000 + ticks * 1000 / hz;
}

std::optional<QString> probeFolderWritable(const QString& folder) {
  const QByteArray dir = QFile::encodeName(folder);
  // mkdir -p, keeping the first error that is not "exists".
  for (qsizetype i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    const QByteArray part = dir.left(i);
    if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST) return fileErrorReason(errno);
  }
  const QByteArray probe = dir + "/.ghi-thu-" + QByteArray::number(qint64(::getpid()));
  const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fileErrorReason(errno);
  // A block's worth: a disk with no block left refuses it, where a few bytes might still fit in
  // a file's tail.
  const QByteArray bytes(4096, 'k');
  const ssize_t n = ::write(fd, bytes.constData(), size_t(bytes.size()));
  int why = n == ssize_t(bytes.size()) ? 0 : (n < 0 ? errno : ENOSPC);
  if (why == 0 && ::fsync(fd) != 0) why = errno;
  ::close(fd);
  ::unlink(probe.constData());
  if (why != 0) return fileErrorReason(why);
  return std::nullopt;
}
