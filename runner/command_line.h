// The runner's reading of its command line: which kind of window this process is, where the
// window opens and how large, which application id it carries and which game file it names.
// The application reads the same arguments again for its own mode; the runner's choice only
// affects the window and the single-instance rules. Pure functions, no process state.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

enum class ProcessMode { MainWindow, GameWindow, EmulatorWindow };

struct RunnerCommandLine {
  ProcessMode mode = ProcessMode::MainWindow;
  QString title;
  QPoint origin;    // logical px
  QSize clientSize; // logical px
  QString appId;    // empty: the process keeps no id of its own
  QString fileArgument;
};

inline constexpr int kMinClientSide = 120;
inline constexpr int kMaxClientSide = 4000;

// Game and emulator windows open at a place of their own so that several do not cover one
// another exactly: k = pid AND 7, origin (80 + 36k, 60 + 30k).
QPoint CascadeOrigin(qint64 pid);

// "Kavrilo.Window." followed by the ASCII letters and digits of the game id.
QString GameWindowAppId(const QString& gameId);

RunnerCommandLine ParseRunnerCommandLine(const QStringList& arguments, qint64 pid);

// The first argument that is an option the runner does not know; values of the known options
// are never looked at. Nothing when every option is known.
std::optional<QString> FindUnknownOption(const QStringList& arguments);

// "%ux%u" and "%d,%d" as the command line has always read them: leading blanks before each
// number, trailing text ignored; nothing when a number is missing or out of range.
std::optional<QSize> ParseSizeValue(const QString& value);
std::optional<QPoint> ParsePosValue(const QString& value);
