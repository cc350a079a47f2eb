// window-sizes.json, beside procs in the data folder: the logical content size of each game's
// own window ({"<game id>": [width, height], ...}), written compactly through a temporary file
// named after the file, "." and the process id and ".tmp", then renamed over it. Other games'
// entries are kept; an unreadable or malformed file is left alone and nothing is saved.
#pragma once

#include <QFuture>
#include <QSizeF>
#include <QString>

// Off the UI thread; completes when done. Failures are swallowed.
QFuture<void> saveWindowSize(const QString& file, const QString& gameId, QSizeF size);
// The same, blocking (the worker's body).
bool writeWindowSize(const QString& file, const QString& gameId, QSizeF size);
