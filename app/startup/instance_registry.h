// The files through which the window processes of one user know of each other: the folder
// procs of the data folder holds one heartbeat per process (<pid>.json, rewritten every 2 s),
// the request files that other windows leave for the main window (open-<ms>-<pid>.req), and the
// lock files main.lock and open.lock. Every file is written under a temporary name and renamed,
// so a reader sees a whole heartbeat or request or none. A file that does not read as a
// heartbeat or a request is skipped alone, logged once, and never stops a scan. The window
// coordinator drives the heartbeat; the start-up reads the records for its decisions.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "base/file_ops.h"

// One heartbeat as read. Two records are the same for change detection when everything but
// `at` is equal.
struct InstanceRecord {
  qint64 pid = 0;
  std::optional<qint64> hwnd;
  // The game id of a game window; in the emulator window the game it shows or the empty text;
  // nothing for the main window.
  std::optional<QString> window;
  QStringList games;
  qint64 at = 0;
  QStringList reserved;
  qint64 since = 0;

  bool isMainWindow() const { return !window.has_value(); }
  bool sameAs(const InstanceRecord& other) const;
};

inline constexpr qint64 kLiveHeartbeatMs = 6000;
inline constexpr qint64 kStaleHeartbeatMs = 60000;
inline constexpr int kHeartbeatIntervalMs = 2000;
// A process whose start lies this long after a heartbeat's first write is not its writer: the
// id was given to another process (the start time is known to about a second).
inline constexpr qint64 kPidReuseSlackMs = 2000;

// The registry's clock (Unix ms); tests set one of their own (nullptr: the wall clock).
qint64 registryNowMs();
void setRegistryClockForTesting(std::function<qint64()> clock);

// The heartbeat's compact JSON: "pid", "hwnd", "window", "games", "at", "reserved", "since".
QByteArray encodeHeartbeat(const InstanceRecord& record);
// The record of a heartbeat's text; nothing (with the reason) when it is none: no JSON object,
// a "pid" that is no number, a "window" that is neither text nor null.
std::optional<InstanceRecord> parseHeartbeat(const QByteArray& text, QString* why = nullptr);

// True when the process now running under the record's pid started after the record's writer
// had already written it: the id belongs to another process. False when the system cannot tell.
bool heartbeatPidReused(const InstanceRecord& record);

struct RegistryEntry {
  QString path;
  InstanceRecord record;
};
// Every heartbeat of procs in name order, except the file `skip`; files that do not read are
// skipped (logged once per file and reason). An empty list for a folder that cannot be listed.
QList<RegistryEntry> readHeartbeats(const QString& procs, const QString& skip = QString());
// Heartbeats of another process than this one, younger than kLiveHeartbeatMs at `now`, whose
// pid was not reused; in name order.
QList<InstanceRecord> liveOtherRecords(const QString& procs, qint64 now);

// Logs "<why>: <file>" unless the file was last logged with the same reason (a heartbeat that
// stays bad is named once, however often its writer rewrites it).
void noteBadRegistryFile(const QString& path, const QString& why);

// Writes `bytes` to `temporary`, then moves it over `path`. The error's text, or nothing.
std::optional<QString> writeFileReplacing(const QString& path, const QString& temporary, const QByteArray& bytes,
                                          Flush flush = Flush::toDisk);

// A request for the main window.
struct RegistryRequest {
  enum class Kind { ShowGame, Login, OpenFile };
  Kind kind = Kind::OpenFile;
  QString value;  // the game id or the path
  bool ownWindow = false;
};
// The request of a file's trimmed text; nothing for an empty text or an empty path.
std::optional<RegistryRequest> parseRequestText(const QString& text);
// Decodes a request file's bytes: UTF-8 text of at most kMaxRequestBytes without NUL; nothing
// (with the reason) for anything else.
std::optional<QString> decodeRequestBytes(const QByteArray& bytes, QString* why = nullptr);
inline constexpr qint64 kMaxRequestBytes = 64 * 1024;
// Writes procs/open-<now>-<own pid>.req through a temporary name, creating procs when missing.
// The error's text, or nothing.
std::optional<QString> writeRequestFile(const QString& procs, const QString& text);

// The lock files.
QString mainLockPath(const QString& procs);
QString openLockPath(const QString& procs);
