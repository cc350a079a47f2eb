// Blocking file operations for the library's worker threads. Every failure is a FileSystemError
// carrying the errno and the path, so callers can retry passing conditions and name a full disk.
// The operating-system calls live in file_ops_posix.cpp; a test can make any call fail with a
// chosen errno through setFileFaultHook (the I/O layer that fails the Nth request).
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "base/app_errors.h"

enum class FileOp { Stat, Read, Write, Rename, Remove, MakeFolder, Copy, Lock };

// Returns an errno to fail the call with, or 0 to let it run. Called from any thread.
using FileFaultHook = std::function<int(FileOp op, const QString& path)>;
void setFileFaultHook(FileFaultHook hook);
// Throws the FileSystemError the hook asks for, if any.
void checkFileFault(FileOp op, const QString& path, const char* operation);

// True when anything (a file, a folder...) exists at the path.
bool pathExists(const QString& path);
bool isFolder(const QString& path);
// Size in bytes of the file at the path.
qint64 fileSize(const QString& path);
// The whole file; with limit >= 0 at most limit + 1 bytes are read, so a caller can tell a file
// longer than limit from one of exactly that size without reading all of it.
QByteArray readWholeFile(const QString& path, qint64 limit = -1);
// Creates or truncates the file, writes all bytes and flushes them to the disk before returning.
void writeFileFlushed(const QString& path, const QByteArray& bytes);
// Creates the file, failing (EEXIST) when anything is there already, and writes and flushes the
// bytes: of processes that race to create one file, exactly one succeeds.
void createFileExclusive(const QString& path, const QByteArray& bytes);
// Copies a file's content into another file (created or truncated), flushed.
void copyFileFlushed(const QString& from, const QString& to);
// Replaces `to` by `from` in one step (both in one folder), then flushes the folder's entry.
void renameFile(const QString& from, const QString& to);
void removeFile(const QString& path);
// Creates the folder with missing parents; an existing folder is fine.
void makeFolders(const QString& path);
// Deletes a folder with everything in it; symbolic links are removed, never followed.
void removeTree(const QString& path);
// This process's id, for temporary-file names.
qint64 currentProcessId();

// Runs op; when it fails with a transient FileSystemError it is tried again, up to `retries`
// more times, after waits of min(30 * k, 500) ms (k = the failed attempt, from 1). Any other
// error, or the last failure, is rethrown.
void retryFileOperation(const std::function<void()>& op, int retries = 8);
// How retryFileOperation waits; tests replace it to run without sleeping. Any thread.
void setRetryWait(std::function<void(int milliseconds)> wait);

// Deletes the file and ignores every error.
void deleteFileQuietly(const QString& path);

// The one atomic write of a whole file: the bytes go to `temporary` (beside path, named as the
// caller's file format says), flushed, which then replaces path in one step, so that readers
// see the old or the new file, never a part; a rename that fails transiently is tried again
// renameRetries more times (retryFileOperation). On failure the temporary file is deleted and
// the FileSystemError thrown.
void writeFileAtomically(const QString& path, const QString& temporary, const QByteArray& bytes, int renameRetries = 0);

// The reason a failed file operation gives, as the user reads it: a full disk and a missing
// write permission have texts of their own, anything else the system's text.
QString fileErrorReason(int errorNumber);
