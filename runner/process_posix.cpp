/*
 * Reads this process's own figures from POSIX calls and from /proc. Times come in 100 ns units and
 * memory in bytes. A failed query gives 0 for processor time, 1 for the processor count and no
 * value for memory.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <limits>

#include "process_info.h"

namespace {

// The value in kB of a "Name:   123 kB" line of a /proc file.
std::optional<quint64> SumKbFields(const char* path, std::initializer_list<const char*> names) {
  QFile file(QString::fromLatin1(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray text = file.readAll();
  quint64 total = 0;
  int found = 0;
  for (const QByteArray& line : text.split('\n')) {
    for (const char* name : names) {
      // The colon must follow the name at once, so a longer field name with the same beginning
      // does not match.
      if (line.startsWith(name) && line.size() > qsizetype(qstrlen(name)) && line[qstrlen(name)] == ':') {
        bool ok = false;
        // "VmRSS:   123 kB" leaves "123 kB" after the trim, so 123 is read and 125952 bytes are
        // added.
        const quint64 kb = line.mid(qstrlen(name) + 1).trimmed().split(' ').value(0).toULongLong(&ok);
        if (ok) {
          total += kb * 1024;
          ++found;
        }
      }
    }
  }
  if (found == 0) return std::nullopt;
  return total;
}

}  // namespace

qint64 CurrentProcessId() { return qint64(getpid()); }

quint64 ProcessCpuTime100ns() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  // For example, 2 s and 5 µs give 20,000,050 units.
  auto units = [](const timeval& t) { return quint64(t.tv_sec) * 10'000'000u + quint64(t.tv_usec) * 10u; };
  return units(usage.ru_utime) + units(usage.ru_stime);
}

quint64 WallClock100ns() {
  // The steady clock does not jump when the system time is set.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return quint64(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100);
}

int ProcessorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? int(n) : 1;
}

std::optional<quint64> PrivateResidentBytes() {
  return SumKbFields("/proc/self/smaps_rollup", {"Private_Clean", "Private_Dirty"});
}

std::optional<quint64> ResidentBytes() { return SumKbFields("/proc/self/status", {"VmRSS"}); }
