// The application's log: one line per event on standard error, prefixed "[app] ". Background
// failures are logged as one line: a Vietnamese phrase, " lỗi: " and the error's text.
#pragma once

#include <QString>

void appLog(const QString& line);
// appLog(phrase + " lỗi: " + error)
void appLogError(const QString& phrase, const QString& error);
