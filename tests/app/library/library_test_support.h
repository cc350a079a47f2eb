// Shared helpers of the library tests: waiting for futures on the event loop, fresh folders,
// small jars built byte by byte, scripted stand-ins for the core and the dialogs, and a capture
// of the application's log lines.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/file_ops.h"
#include "test_paths.h"
#include "library/jar_inspection.h"
#include "base/json_file_store.h"
#include "jar_builder.h"

namespace libtest {

// Runs the event loop until the future has finished (20 s at most), then gives its value or
// rethrows its failure.
template <typename T>
T await(QFuture<T> future, int timeoutMs = 20000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!future.isFinished()) {
    if (deadline.hasExpired()) throw std::runtime_error("future did not finish in time");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!future.isFinished()) QThread::msleep(1);
  }
  future.waitForFinished();
  if constexpr (!std::is_void_v<T>) return future.result();
}

// Runs the event loop until the condition holds (or the timeout passed); true when it held.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

// Runs the event loop for a while (for "nothing happens" checks).
inline void spin(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
}

// Names in a folder, sorted.
inline QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Fails the file operations the filter picks with an errno, for the life of the object.
class FileFaults {
 public:
  explicit FileFaults(FileFaultHook hook) { setFileFaultHook(std::move(hook)); }
  ~FileFaults() { setFileFaultHook({}); }
};

// Records retry waits instead of sleeping, for the life of the object.
class RecordedWaits {
 public:
  RecordedWaits() {
    setRetryWait([this](int ms) {
      std::lock_guard lock(m_mutex);
      m_waits.push_back(ms);
    });
  }
  ~RecordedWaits() { setRetryWait({}); }
  std::vector<int> waits() {
    std::lock_guard lock(m_mutex);
    return m_waits;
  }

 private:
  std::mutex m_mutex;
  std::vector<int> m_waits;
};

// Collects what the application logs on standard error while it lives.
class LogCapture {
 public:
  LogCapture() {
    std::fflush(stderr);
    m_file = std::tmpfile();
    m_saved = ::dup(2);
    ::dup2(::fileno(m_file), 2);
  }
  ~LogCapture() { restore(); }
  QString text() {
    restore();
    std::rewind(m_file);
    QByteArray all;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) all.append(buffer, qsizetype(n));
    return QString::fromUtf8(all);
  }

 private:
  void restore() {
    if (m_saved < 0) return;
    std::fflush(stderr);
    ::dup2(m_saved, 2);
    ::close(m_saved);
    m_saved = -1;
  }
  std::FILE* m_file = nullptr;
  int m_saved = -1;
};

// A real game jar of the shared games folder, or "" when the folder is missing.
inline QString sharedGame(const char* name) {
  const QString path = QString::fromStdString(kv::test::shared_games_dir() + "/" + name);
  return QFileInfo::exists(path) ? path : QString();
}

}  // namespace libtest
