#include "play/window_sizes.h"

#include <QCoreApplication>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

#include "base/file_ops.h"
#include "base/json_file_store.h"
#include "base/keyed_lock.h"
#include "startup/window_geometry.h"

bool writeWindowSize(const QString& file, const QString& gameId, QSizeF size) {
  Json sizes = Json::object();
  try {
    if (pathExists(file)) {
      // Refused like any data file when it is no regular file or far too large.
      const QByteArray bytes = readDataFile(file, kMaxWindowSizesBytes);
      sizes = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
      if (!sizes.is_object()) return false;
    }
  } catch (const FileSystemError&) {
    return false;
  }
  sizes[gameId.toStdString()] = Json::array({std::lround(size.width()), std::lround(size.height())});
  const QString temporary = file + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
  try {
    writeFileAtomically(file, temporary, QByteArray::fromStdString(sizes.dump()));
  } catch (const FileSystemError&) {
    return false;
  }
  return true;
}

QFuture<void> saveWindowSize(const QString& file, const QString& gameId, QSizeF size) {
  // One write of the file at a time in this process, so two pages never lose each other's entry.
  return KeyedLock::run<void>(QStringLiteral("file|") + file, [file, gameId, size]() -> QFuture<void> {
    return QtConcurrent::run([file, gameId, size] { writeWindowSize(file, gameId, size); });
  });
}
