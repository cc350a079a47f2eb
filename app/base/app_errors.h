// The kinds of failure the library's operations tell apart. Each is an AppError, so it travels
// in a QFuture across threads with its own type kept (raise and clone are overridden):
// - FormatError: a file is not what it should be; its text is the Vietnamese message shown to
//   the user as it is (an import's "Không Phải Game Java (Thiếu MIDlet-1)").
// - FileSystemError: an operating-system call on a path failed; it keeps the errno so that
//   retries and the full-disk message can look at it.
// - RecordError: a stored record holds a value of the wrong type (a game entry whose id is not
//   a text); its text names the field.
// - ArgumentError: a caller broke an operation's contract.
#pragma once

#include <QString>
#include <cerrno>

#include "base/async.h"

class FormatError : public AppError {
 public:
  explicit FormatError(QString text) : AppError(std::move(text)) {}
  void raise() const override { throw *this; }
  FormatError* clone() const override { return new FormatError(*this); }
};

class FileSystemError : public AppError {
 public:
  // operation: what was being done ("open", "rename"...); code: the errno; reason: a text in
  // place of the system's for the code.
  FileSystemError(QString operation, QString path, int code);
  FileSystemError(QString operation, QString path, int code, const QString& reason);
  const QString& operation() const { return m_operation; }
  const QString& path() const { return m_path; }
  int code() const { return m_code; }
  // Passing conditions that another process or a virus scanner may cause: worth a retry.
  bool isTransient() const;
  // ENOSPC or EDQUOT.
  bool isDiskFull() const;
  void raise() const override { throw *this; }
  FileSystemError* clone() const override { return new FileSystemError(*this); }

 private:
  QString m_operation;
  QString m_path;
  int m_code;
};

// The code of a FileSystemError for a name that is no regular file (a pipe, a device, a socket).
inline constexpr int kNotRegularFileCode = EINVAL;

class RecordError : public AppError {
 public:
  explicit RecordError(QString text) : AppError(std::move(text)) {}
  void raise() const override { throw *this; }
  RecordError* clone() const override { return new RecordError(*this); }
};

class ArgumentError : public AppError {
 public:
  explicit ArgumentError(QString text) : AppError(std::move(text)) {}
  void raise() const override { throw *this; }
  ArgumentError* clone() const override { return new ArgumentError(*this); }
};

// An error's text for logs: AppError's text, else what().
QString errorText(const std::exception& error);
