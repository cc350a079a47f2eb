// What the instance registry asks of the operating system besides the lock files of procs
// (LockFile, base/file_lock.h): replacing a file by another in one step, and what it can tell of
// another process by its id. The system's part is registry_system_posix.cpp.
#pragma once

#include <QString>

#include "base/file_lock.h"
#include "base/file_ops.h"
#include "startup/channel/process_alive.h"

#include <memory>
#include <optional>

// Replaces `to` by `from` in one step (both in one folder); readers see the old or the new file,
// never a part. False, with the reason, when the system refuses.
bool moveFileOver(const QString& from, const QString& to, QString* error = nullptr);

// The wall-clock time, in Unix ms, at which the process with this id started; nothing when the
// system does not tell. Accurate to about a second.
std::optional<qint64> processStartTimeMs(qint64 pid);

// Writes and deletes a small file in the folder (created when missing): nothing when that
// works, else the reason (fileErrorReason). Blocking.
std::optional<QString> probeFolderWritable(const QString& folder);
