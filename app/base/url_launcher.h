// Opening a web address in the user's browser without a word on the console: the toolkit's own
// launcher prints the address when it finds no browser or cannot start one, and the browser's
// launcher inherits the process's output. Used where the address is part of a sign-in, which
// must never reach a console or a log.
#pragma once

#include <QUrl>

// Starts the system's browser on the address, detached, its output going nowhere; false when no
// browser can be found or started (nothing is printed either way). An address that is not http
// or https is not opened.
bool openUrlQuietly(const QUrl& url);
