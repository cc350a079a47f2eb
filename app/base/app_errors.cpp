/*
 * Builds the texts of file-system failures and sorts their errno codes into passing conditions and
 * a full disk.
 */
#include "base/app_errors.h"

#include <cerrno>
#include <cstring>

namespace {

QString describe(const QString& operation, const QString& path, int code) {
  return operation + u' ' + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code)) +
         QStringLiteral(" (errno = ") + QString::number(code) + u')';
}

}  // namespace

// The base is built before the members, so describe() reads both strings while they are still
// intact; the moves come after.
FileSystemError::FileSystemError(QString operation, QString path, int code)
    : AppError(describe(operation, path, code)),
      m_operation(std::move(operation)),
      m_path(std::move(path)),
      m_code(code) {}

FileSystemError::FileSystemError(QString operation, QString path, int code, const QString& reason)
    : AppError(operation + u' ' + path + QStringLiteral(": ") + reason),
      m_operation(std::move(operation)),
      m_path(std::move(path)),
      m_code(code) {}

bool FileSystemError::isTransient() const {
  return m_code == EACCES || m_code == EBUSY || m_code == ENOENT || m_code == EEXIST;
}

bool FileSystemError::isDiskFull() const { return m_code == ENOSPC || m_code == EDQUOT; }

QString errorText(const std::exception& error) {
  // what() of an AppError is UTF-8, which fromLocal8Bit would garble under another local encoding,
  // so its QString is taken directly.
  if (const auto* app = dynamic_cast<const AppError*>(&error)) return app->text();
  return QString::fromLocal8Bit(error.what());
}
