// The entry of every `kavrilo` process: it reads the command line, chooses the process mode
// and the window's geometry, keeps one main window (or hands a game file over to the running
// one and ends), loads the application image, opens the window with the channel, hands the
// application its entry arguments and runs the event loop until the window closes.
//
// Exit status: 0 after a normal end, a successful hand-over, or when a running main window was
// brought forward; 1 when the window or the application cannot start (no display, no or a
// wrong application image, the application failing to start); 2 for a bad command line (an
// unknown option; a game file that is missing, unreadable or not a .jar). A main window that
// does not answer a hand-over in time gets the file through the application instead, which
// leaves it a request. Every failure is one line on standard error ("kavrilo: " and the
// reason) and, where a display is at hand, a dialog with the same text.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

int RunnerMain(int argc, char** argv);

// The reason a game file given on the command line cannot be opened, or nothing when it looks
// like a game: it exists, is a readable file, is named .jar and starts like a zip archive.
std::optional<QString> CheckGameFile(const QString& path);
// The path a hand-over from another process carries, when it is one the command line would
// take as its game file: UTF-8 without a NUL or another control character, absolute, and a
// file that passes CheckGameFile. Nothing otherwise (the window then refuses the hand-over).
std::optional<QString> HandedOverPath(const QByteArray& payload);

inline constexpr int kHandOverTimeoutMs = 5000;
inline constexpr int kExitStartFailed = 1;
inline constexpr int kExitBadCommandLine = 2;
