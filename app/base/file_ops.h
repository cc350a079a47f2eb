// Blocking file operations for the library's worker threads. Every failure is a FileSystemError
// carrying the errno and the path, so callers can retry passing conditions and name a full disk.
// The operating-system calls live in file_ops_posix.cpp; a test can make any call fail with a
// chosen errno through setFileFaultHook (the I/O layer that fails the Nth request).
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "base/app_errors.h"

enum class FileOp { Stat, Read, Write, Rename, Remove, MakeFolder, Copy, Lock, Access };

// Returns an errno to fail the call with, or 0 to let it run. Called from any thread.
using FileFaultHook = std::function<int(FileOp op, const QString& path)>;
void setFileFaultHook(FileFaultHook hook);
// Throws the FileSystemError the hook asks for, if any.
void checkFileFault(FileOp op, const QString& path, const char* operation);

// True when anything (a file, a folder...) exists at the path.
bool pathExists(const QString& path);
bool isFolder(const QString& path);
// False when the file's permissions deny this process reading it (a lasting condition, unlike
// a file another process holds for a moment).
bool readPermitted(const QString& path);
// Size in bytes of the file at the path.
qint64 fileSize(const QString& path);
// The whole file; with limit >= 0 at most limit + 1 bytes are read, so a caller can tell a file
// longer than limit from one of exactly that size without reading all of it. Only a regular file
// is read, and the open never blocks: a pipe, a device or a socket under the name fails with
// kNotRegularFileCode, a folder with EISDIR.
QByteArray readWholeFile(const QString& path, qint64 limit = -1);
// The largest of the application's own data files that is read (library.json with the icons of
// a large library is a few megabytes).
inline constexpr qint64 kMaxDataFileBytes = qint64(64) << 20;
// readWholeFile for the application's data files: a file larger than maxBytes fails with EFBIG
// after reading at most maxBytes + 1 bytes.
QByteArray readDataFile(const QString& path, qint64 maxBytes = kMaxDataFileBytes);
// Whether a write must outlive a crash of the system. The application's data is flushed to the
// disk before it replaces the old file; what only describes the running processes (their
// heartbeats) is not: a crash makes it stale anyway, and a flush can hold its writer for
// seconds while the disk is busy.
enum class Flush { toDisk, no };

// Creates or truncates the file, writes all bytes and flushes them to the disk before returning.
void writeFileFlushed(const QString& path, const QByteArray& bytes);
// The same without the flush (Flush::no).
void writeFileUnflushed(const QString& path, const QByteArray& bytes);
// Creates the file, failing (EEXIST) when anything is there already, and writes and flushes the
// bytes: of processes that race to create one file, exactly one succeeds.
void createFileExclusive(const QString& path, const QByteArray& bytes);
// Copies a regular file's content into another file (created or truncated), flushed; at most
// the size the source had when it was opened. Refuses what readWholeFile refuses. The bytes
// copied.
qint64 copyFileFlushed(const QString& from, const QString& to);
// Replaces `to` by `from` in one step (both in one folder), then flushes the folder's entry
// (Flush::toDisk). With Flush::no the file system is not made to write the new content out
// before the replacement either (readers see the old or the new file all the same).
void renameFile(const QString& from, const QString& to, Flush flush = Flush::toDisk);
void removeFile(const QString& path);
// Creates the folder with missing parents; an existing folder is fine. Files and folders made
// here are the user's alone (0600, 0700): they hold the library, the saves and the account.
void makeFolders(const QString& path);
// Makes an existing folder the user's alone (0700), for folders made before or by others.
void makeFolderPrivate(const QString& path);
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
// caller's file format says), flushed (unless Flush::no), which then replaces path in one step,
// so that readers see the old or the new file, never a part; a rename that fails transiently is
// tried again renameRetries more times (retryFileOperation). On failure the temporary file is
// deleted and the FileSystemError thrown.
void writeFileAtomically(const QString& path, const QString& temporary, const QByteArray& bytes, int renameRetries = 0,
                         Flush flush = Flush::toDisk);

// The reason a failed file operation gives, as the user reads it: a full disk and a missing
// write permission have texts of their own, anything else the system's text.
QString fileErrorReason(int errorNumber);
