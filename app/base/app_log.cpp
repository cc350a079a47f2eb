/*
 * Builds the whole line as UTF-8, writes it in one call and flushes, so it shows at once.
 */
#include "base/app_log.h"

#include <cstdio>

void appLog(const QString& line) {
  const QByteArray bytes = QByteArrayLiteral("[app] ") + line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fflush(stderr);
}

void appLogError(const QString& phrase, const QString& error) {
  appLog(phrase + QStringLiteral(" lỗi: ") + error);
}
