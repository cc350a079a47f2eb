/*
 * Appends timestamped marks to a log file, opening and closing it for each mark so that no handle
 * is kept between calls.
 */
#include "timing_log.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <cstdlib>
#include <string>

bool TimingEnabled() {
  static const bool enabled = std::getenv("VQX_TIMING") != nullptr;
  return enabled;
}

const char* TimingLogPath() {
  // The string is static so that the returned pointer stays valid after the call.
  static const std::string path = QFile::encodeName(QDir::tempPath() + QStringLiteral("/vqx-timing.log")).toStdString();
  return path.c_str();
}

void LogTiming(const char* mark) {
  if (!TimingEnabled()) return;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
  QFile file(QFile::decodeName(TimingLogPath()));
  if (!file.open(QIODevice::Append | QIODevice::WriteOnly)) return;
  file.write(QByteArray::number(qlonglong(ms)) + " native " + mark + '\n');
}
