/*
 * Asks the system with signal 0, which delivers nothing, whether the id exists, then reads the
 * state letter under /proc to tell ended processes apart.
 */
#include <signal.h>
#include <sys/types.h>

#include <QFile>

#include <cerrno>
#include <limits>

#include "startup/channel/process_alive.h"

bool isProcessRunning(qint64 pid) {
  // kill(0) and kill(-1) would name whole groups of processes.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // EPERM means the process exists but belongs to someone else.
  if (::kill(pid_t(pid), 0) != 0 && errno != EPERM) return false;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray text = stat.read(4096);
  // The name in parentheses may itself hold ')', so the last one counts: "42 (a) b) Z" gives 'Z'.
  const qsizetype close = text.lastIndexOf(')');
  if (close < 0 || close + 2 >= text.size()) return true;
  const char state = text[close + 2];
  return state != 'Z' && state != 'X';
}
