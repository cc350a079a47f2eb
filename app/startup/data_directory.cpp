/*
 * Settles which folder this run works in, and on the first start brings the user's data there.
 * dataDirectory reads the environment and hands the blocking migrateDataDirectory to a pool
 * thread. That function looks for the marker, takes the lock, looks again, and then renames the
 * old home folder, copies the support folder through a staging folder, or just creates an empty
 * target. The marker is written last on each of these paths, and a step that fails returns a
 * folder from before the move instead.
 */
#include "startup/data_directory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>

#include "base/app_log.h"
#include "base/async.h"
#include "base/coroutine.h"
#include "startup/registry_system.h"
#include "base/timing.h"

namespace {

// Atomic because the setters and the pool thread that runs the move may touch these at the same
// time.
std::atomic<int> g_lockWaitMs{60000};
std::atomic<int> g_copyFault{0};

QString envText(const char* name) { return qEnvironmentVariable(name); }

bool isEmptyFolder(const QString& path) {
  return QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Only the file's existence counts; the time written inside is never read back.
bool hasMarker(const QString& folder) { return QFileInfo::exists(QDir(folder).filePath(QLatin1String(kMigrationMarker))); }

// A failure is only logged, as the data is already in place: the next start finds no marker and
// goes through the checks again.
void writeMarker(const QString& folder) {
  QFile f(QDir(folder).filePath(QLatin1String(kMigrationMarker)));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      f.write(QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8()) < 0 || !f.flush())
    appLogError(QStringLiteral("Ghi dấu chuyển dữ liệu ") + f.fileName(), f.errorString());
}

// Waits, on this worker thread, for the lock of the move; null when it cannot be had in time
// (the move then goes on without it, as it did before there was a lock).
std::unique_ptr<LockFile> lockMigration(const QString& parent) {
  QString error;
  std::unique_ptr<LockFile> lock = LockFile::open(QDir(parent).filePath(QStringLiteral(".chuyen-du-lieu.lock")), &error);
  if (!lock) {
    appLogError(QStringLiteral("Khoá chuyển dữ liệu"), error);
    return nullptr;
  }
  // `waited` adds up the sleeps only. With the default 60000 that is 1200 sleeps of 50 ms and one
  // last try before giving up; with 0 there is a single try.
  for (int waited = 0; !lock->tryLock(&error); waited += 50) {
    if (waited >= g_lockWaitMs.load()) {
      appLogError(QStringLiteral("Khoá chuyển dữ liệu"), QStringLiteral("chờ quá lâu"));
      return nullptr;
    }
    QThread::msleep(50);
  }
  return lock;
}

void removeFolderQuietly(const QString& path) {
  if (QFileInfo(path).isDir()) QDir(path).removeRecursively();
}

// Copies the support folder's tree (links neither followed nor copied; procs left out) into
// `to`; the first failure's text, or nothing.
std::optional<QString> copyTree(const QString& from, const QString& to) {
  if (!QDir().mkpath(to)) return QStringLiteral("không tạo được ") + to;
  QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  int files = 0;
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info = it.fileInfo();
    const QString rel = path.mid(from.size());
    // `rel` keeps its leading slash: from /a/b, the path /a/b/procs/1 gives "/procs/1". So only a
    // name at the top of the tree matches, and what lies below it is skipped the same way.
    if (rel.toLower().startsWith(QLatin1String("/procs"))) continue;
    if (info.isSymLink()) continue;
    const QString target = to + rel;
    if (info.isDir()) {
      if (!QDir().mkpath(target)) return QStringLiteral("không tạo được ") + target;
      continue;
    }
    // The iterator promises no order, so a file may turn up before the entry of its own folder.
    if (!QDir().mkpath(QFileInfo(target).path())) return QStringLiteral("không tạo được ") + QFileInfo(target).path();
    ++files;
    // `files` is already at least 1 here, so a fault setting of 0 never matches.
    if (g_copyFault.load() == files) return QStringLiteral("Ổ Đĩa Đã Đầy: ") + target;
    QFile source(path);
    if (!source.copy(target)) return source.errorString() + QStringLiteral(": ") + target;
  }
  return std::nullopt;
}

// Puts the staged copy in place of `target`: renamed whole when the target is missing or
// empty; else entry by entry into it, keeping what the target already has.
std::optional<QString> placeStaged(const QString& staging, const QString& target) {
  if (!QFileInfo::exists(target) || isEmptyFolder(target)) {
    // rmdir removes only an empty folder, so this clears the way for the rename without losing
    // anything, and does nothing when the target is missing.
    QDir().rmdir(target);
    QString error;
    if (!moveFileOver(staging, target, &error)) return error;
    return std::nullopt;
  }
  const QDir dir(staging);
  for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    const QString into = QDir(target).filePath(entry.fileName());
    if (!QFileInfo::exists(into)) {
      QString error;
      if (!moveFileOver(entry.filePath(), into, &error)) return error;
    } else if (entry.isDir() && QFileInfo(into).isDir()) {
      // Two folders of the same name are merged. With a and b staged under library and only a in
      // the target's library, b is moved in and the target's own a stays.
      if (auto error = placeStaged(entry.filePath(), into)) return error;
    }
  }
  // What is left in staging by now are copies whose names the target already had, so they are
  // dropped.
  removeFolderQuietly(staging);
  return std::nullopt;
}

// Returns the folder to use: `target` once the copy is in place, otherwise `support`, which
// copying leaves as it was.
QString copyFromSupport(const QString& support, const QString& target, const QString& parent, const JarPathFixer& fix) {
  // Copies cut short by an earlier start: nobody else copies now (the lock is held).
  for (const QString& name : QDir(parent).entryList({QStringLiteral("Kavrilo.chuyen-*")}, QDir::Dirs | QDir::Hidden))
    removeFolderQuietly(QDir(parent).filePath(name));
  const QString staging = QDir(parent).filePath(QStringLiteral("Kavrilo.chuyen-%1").arg(QCoreApplication::applicationPid()));
  std::optional<QString> error = copyTree(support, staging);
  if (!error) {
    // Done while the copy is still staged, so library.json never appears in the target with the
    // old paths. The new folder passed is `target`, not `staging`, whose name does not last.
    if (fix) fix(QDir(staging).filePath(QStringLiteral("library/library.json")), support, target);
    error = placeStaged(staging, target);
  }
  if (error) {
    removeFolderQuietly(staging);
    appLog(QStringLiteral("Chuyển dữ liệu sang thư mục mới lỗi: ") + *error + QStringLiteral(" — dùng chỗ cũ"));
    return support;
  }
  writeMarker(target);
  return target;
}

}  // namespace

void setMigrationLockWaitForTesting(int ms) { g_lockWaitMs = ms; }
void setMigrationCopyFaultForTesting(int failAtFile) { g_copyFault = failAtFile; }

QString migrateDataDirectory(const QString& profile, const QString& support, const JarPathFixer& fix) {
  const QString parent = QDir(profile).filePath(QStringLiteral("KavriloData"));
  const QString target = QDir(parent).filePath(QStringLiteral("Kavrilo"));
  // The usual start ends here, without creating a folder or taking the lock.
  if (hasMarker(target)) return target;
  const QString old = QDir(profile).filePath(QStringLiteral("SorvaneData/Kavrilo"));
  const bool oldExists = QFileInfo(old).isDir();
  // Must come before the lock, whose file lies in this folder.
  if (!QDir().mkpath(parent)) {
    const QString fallback = oldExists ? old : support;
    appLog(QStringLiteral("Chuyển dữ liệu sang thư mục mới lỗi: không tạo được ") + parent + QStringLiteral(" — dùng chỗ cũ"));
    return fallback;
  }
  // Held until the function returns, so it covers the move, the path fixing and the marker. It may
  // be null, and the steps below then run without it.
  const std::unique_ptr<LockFile> lock = lockMigration(parent);
  // Another start may have finished the move while this one waited.
  if (hasMarker(target)) return target;

  // Asked again rather than taken from `oldExists`, since another start may have renamed the
  // folder during the wait.
  if (QFileInfo(old).isDir()) {
    if (QFileInfo(target).isDir() && isEmptyFolder(target)) QDir().rmdir(target);
    QString error;
    if (!moveFileOver(old, target, &error)) {
      // Without the lock, another start can rename the folder first and make this rename fail; its
      // marker shows that the data has arrived.
      if (hasMarker(target)) return target;
      appLog(QStringLiteral("Chuyển dữ liệu sang KavriloData lỗi: ") + error + QStringLiteral(" — dùng chỗ cũ"));
      return old;
    }
    if (fix) fix(QDir(target).filePath(QStringLiteral("library/library.json")), old, target);
    // Goes only if nothing else is left in it, as rmdir refuses a folder with content.
    QDir().rmdir(QDir(profile).filePath(QStringLiteral("SorvaneData")));
    if (hasMarker(target)) return target;
    writeMarker(target);
    return target;
  }

  // A library.json in the target means data is already there, so nothing is copied over it; the
  // folder just gets its marker below. A user with no earlier data takes the same way and starts
  // with an empty folder.
  if (QFileInfo(support).isDir() && !QFileInfo::exists(QDir(target).filePath(QStringLiteral("library/library.json"))))
    return copyFromSupport(support, target, parent, fix);
  if (!QDir().mkpath(target)) {
    appLog(QStringLiteral("Chuyển dữ liệu sang thư mục mới lỗi: không tạo được ") + target + QStringLiteral(" — dùng chỗ cũ"));
    return support;
  }
  writeMarker(target);
  return target;
}

QFuture<QString> dataDirectory(JarPathFixer fix) {
  const QString given = envText("VQX_DATA_DIR");
  if (timingEnabled() && !given.isEmpty()) return readyFuture(given);
  const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  const QString profile = envText("HOME");
  if (profile.isEmpty()) return readyFuture(support);
  // Callers attach then(): the answer is handed on through fromPool, on the UI thread (async.h).
  return corofuture::fromPool(QtConcurrent::run([profile, support, fix] { return migrateDataDirectory(profile, support, fix); }));
}
