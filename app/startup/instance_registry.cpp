/*
 * Turns heartbeats and requests into text and back, and reads the registry folder into records. A
 * scan lists the folder, reads each file up to a size limit, parses it and keeps what is valid;
 * liveOtherRecords then drops this process, old beats and reused process ids. Writers go through
 * writeFileReplacing, which reports an error as text instead of throwing. Shared by all callers
 * are the replaceable clock and a table of what was last logged of each file, which a mutex
 * guards.
 */
#include "startup/instance_registry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringDecoder>

#include <cmath>
#include <nlohmann/json.hpp>

#include "base/app_log.h"
#include "startup/registry_system.h"

namespace {

using Json = nlohmann::ordered_json;

std::function<qint64()> g_clock;

// A JSON number as an integer (doubles truncated); nothing for other values and for numbers
// no integer holds.
std::optional<qint64> integerOf(const Json& v) {
  if (v.is_number_integer()) {
    // Read as signed, such a number would turn negative: 9223372036854775808 would come out as
    // -9223372036854775808.
    if (v.is_number_unsigned() && v.get<quint64>() > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
    return v.get<qint64>();
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The limit lies just under 2^63 (about 9.22e18), since casting a double outside the range of
    // qint64 is undefined. 12.9 gives 12, and -12.9 gives -12.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    return qint64(d);
  }
  return std::nullopt;
}

QString textOf(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  // 7 becomes "7" and null becomes "null". The replace handler keeps dump from throwing on bytes
  // that are not UTF-8.
  return QString::fromStdString(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// "games" and "reserved": lists or null (missing: empty); elements that are not texts as text.
QStringList textListOf(const Json& object, const char* key) {
  QStringList out;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return out;
  for (const Json& item : *it) out.append(textOf(item));
  return out;
}

Json textListJson(const QStringList& list) {
  Json out = Json::array();
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

qint64 ownPid() { return QCoreApplication::applicationPid(); }

}  // namespace

// The lists are compared in order, so the same games in another order count as a change.
bool InstanceRecord::sameAs(const InstanceRecord& o) const {
  return pid == o.pid && hwnd == o.hwnd && window == o.window && games == o.games && reserved == o.reserved &&
         since == o.since;
}

qint64 registryNowMs() { return g_clock ? g_clock() : QDateTime::currentMSecsSinceEpoch(); }
void setRegistryClockForTesting(std::function<qint64()> clock) { g_clock = std::move(clock); }

QByteArray encodeHeartbeat(const InstanceRecord& r) {
  Json o = Json::object();
  o["pid"] = r.pid;
  o["hwnd"] = r.hwnd ? Json(*r.hwnd) : Json(nullptr);
  // Null and the empty text must stay apart: null reads back as the main window, "" as an emulator
  // window that shows no game.
  o["window"] = r.window ? Json(r.window->toStdString()) : Json(nullptr);
  o["games"] = textListJson(r.games);
  o["at"] = r.at;
  o["reserved"] = textListJson(r.reserved);
  o["since"] = r.since;
  return QByteArray::fromStdString(o.dump());
}

std::optional<InstanceRecord> parseHeartbeat(const QByteArray& text, QString* why) {
  auto fail = [why](const char* reason) -> std::optional<InstanceRecord> {
    if (why) *why = QString::fromUtf8(reason);
    return std::nullopt;
  };
  // The last argument turns exceptions off: a broken or empty text gives a discarded value, tested
  // next.
  const Json doc = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
  if (doc.is_discarded()) return fail("không phải JSON (hỏng hoặc ghi dở)");
  if (!doc.is_object()) return fail("không phải đối tượng JSON");
  InstanceRecord r;
  const auto pid = doc.find("pid");
  if (pid == doc.end()) return fail("thiếu \"pid\"");
  const std::optional<qint64> pidValue = integerOf(*pid);
  if (!pidValue) return fail("\"pid\" không phải số");
  r.pid = *pidValue;
  if (const auto hwnd = doc.find("hwnd"); hwnd != doc.end()) r.hwnd = integerOf(*hwnd);
  if (const auto window = doc.find("window"); window != doc.end()) {
    // A missing or null "window" makes the record a main window's. Another type is refused,
    // because skipping over it would make a main window of a damaged record.
    if (window->is_string()) r.window = QString::fromStdString(window->get<std::string>());
    else if (!window->is_null()) return fail("\"window\" không phải chuỗi");
  }
  r.games = textListOf(doc, "games");
  r.reserved = textListOf(doc, "reserved");
  // A time that is missing or no number becomes 0, which liveOtherRecords sees as long out of
  // date; the file itself still reads.
  if (const auto at = doc.find("at"); at != doc.end()) r.at = integerOf(*at).value_or(0);
  if (const auto since = doc.find("since"); since != doc.end()) r.since = integerOf(*since).value_or(0);
  return r;
}

bool heartbeatPidReused(const InstanceRecord& record) {
  // The first write is the better measure, since `at` moves on with every beat. With since =
  // 100000 and 2000 ms of slack, a process started at 101500 may be the writer, one started at
  // 102500 is not.
  const qint64 written = record.since > 0 ? record.since : record.at;
  if (written <= 0) return false;
  const std::optional<qint64> started = processStartTimeMs(record.pid);
  return started && *started > written + kPidReuseSlackMs;
}

namespace {

// What was last logged of each registry file. A writer rewrites its heartbeat every beat, so a
// file that stays bad the same way is named once, not once per version; the entry goes with
// the file.
QMutex g_loggedMutex;
// Callers hold g_loggedMutex for as long as they use the reference.
QHash<QString, QString>& loggedRegistryFiles() {
  static QHash<QString, QString> logged;
  return logged;
}

void forgetGoneRegistryFiles(const QDir& dir, const QStringList& names) {
  const QString folder = dir.path() + QLatin1Char('/');
  const QSet<QString> present(names.cbegin(), names.cend());
  const QMutexLocker locked(&g_loggedMutex);
  QHash<QString, QString>& logged = loggedRegistryFiles();
  for (auto it = logged.begin(); it != logged.end();) {
    // Only files directly in this folder are judged by the listing: for /d/procs the entry
    // /d/procs/7.json is, /d/procs/old/7.json is not. Entries of other folders stay.
    const bool here = it.key().startsWith(folder) && it.key().indexOf(QLatin1Char('/'), folder.size()) < 0;
    if (here && !present.contains(it.key().mid(folder.size()))) it = logged.erase(it);
    else ++it;
  }
}

}  // namespace

void noteBadRegistryFile(const QString& path, const QString& why) {
  // Called from the UI thread and from the coordinator's file jobs.
  {
    const QMutexLocker locked(&g_loggedMutex);
    QHash<QString, QString>& logged = loggedRegistryFiles();
    const auto it = logged.constFind(path);
    // Only the last reason is kept, so a file that goes from one reason to another and back is
    // logged three times.
    if (it != logged.cend() && *it == why) return;
    logged.insert(path, why);
  }
  // The mutex is free again here, so other threads do not wait for the log.
  appLog(why + QStringLiteral(": ") + path);
}

QList<RegistryEntry> readHeartbeats(const QString& procs, const QString& skip) {
  QList<RegistryEntry> out;
  const QDir dir(procs);
  const QStringList names = dir.entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden, QDir::Name);
  // Gets the full listing, the skipped file included, so that file's entry is not taken for gone.
  forgetGoneRegistryFiles(dir, names);
  for (const QString& name : names) {
    const QString path = dir.filePath(name);
    // Compared as text: `skip` must be spelled as dir.filePath builds it.
    if (path == skip) continue;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
      // Gone since the listing (its writer shut down, or another window deleted it): no news.
      if (f.exists()) noteBadRegistryFile(path, QStringLiteral("Không đọc được nhịp tim (") + f.errorString() + QLatin1Char(')'));
      continue;
    }
    // A heartbeat is a few hundred bytes; a larger file is no heartbeat.
    const QByteArray bytes = f.read(kMaxRequestBytes + 1);
    QString why;
    // One byte above the limit was asked for, so 65537 bytes read mean too large, while exactly
    // 65536 are still parsed. In the too large case `why` stays empty, which the branch below
    // relies on.
    std::optional<InstanceRecord> record =
        bytes.size() > kMaxRequestBytes ? std::nullopt : parseHeartbeat(bytes, &why);
    if (!record) {
      if (why.isEmpty()) why = QStringLiteral("quá lớn");
      noteBadRegistryFile(path, QStringLiteral("Bỏ qua nhịp tim hỏng (") + why + QLatin1Char(')'));
      continue;
    }
    out.append({path, std::move(*record)});
  }
  return out;
}

QList<InstanceRecord> liveOtherRecords(const QString& procs, qint64 now) {
  QList<InstanceRecord> out;
  for (RegistryEntry& e : readHeartbeats(procs)) {
    const InstanceRecord& r = e.record;
    // An age of exactly 6000 ms still counts as live, and a time ahead of `now` gives a negative
    // age and passes. These cheap tests come before the question to the system about the process
    // start.
    if (r.pid == ownPid() || now - r.at > kLiveHeartbeatMs) continue;
    if (heartbeatPidReused(r)) {
      noteBadRegistryFile(e.path, QStringLiteral("Bỏ qua nhịp tim của tiến trình %1 đã kết thúc (mã đã được dùng lại)").arg(r.pid));
      continue;
    }
    // The move comes last, because `r` refers to the record being emptied.
    out.append(std::move(e.record));
  }
  return out;
}

// Only a FileSystemError becomes text; any other exception passes through to the caller.
std::optional<QString> writeFileReplacing(const QString& path, const QString& temporary, const QByteArray& bytes,
                                          Flush flush) {
  try {
    writeFileAtomically(path, temporary, bytes, 0, flush);
  } catch (const FileSystemError& e) {
    return fileErrorReason(e.code());
  }
  return std::nullopt;
}

std::optional<RegistryRequest> parseRequestText(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  RegistryRequest r;
  if (text.startsWith(QLatin1String("show:"))) {
    r.kind = RegistryRequest::Kind::ShowGame;
    r.value = text.mid(5);
    return r;
  }
  if (text == QLatin1String("login")) {
    r.kind = RegistryRequest::Kind::Login;
    return r;
  }
  // What is neither of the above is a path. "window:/g/a.jar" gives "/g/a.jar" with ownWindow set,
  // "/g/a.jar" the same path without it, and "window:" alone is no request.
  r.kind = RegistryRequest::Kind::OpenFile;
  if (text.startsWith(QLatin1String("window:"))) {
    r.value = text.mid(7);
    r.ownWindow = true;
  } else {
    r.value = text;
  }
  if (r.value.isEmpty()) return std::nullopt;
  return r;
}

std::optional<QString> decodeRequestBytes(const QByteArray& bytes, QString* why) {
  auto fail = [why](const char* reason) -> std::optional<QString> {
    if (why) *why = QString::fromUtf8(reason);
    return std::nullopt;
  };
  if (bytes.size() > kMaxRequestBytes) return fail("quá lớn");
  // NUL is valid UTF-8, so the decoder below would let it through.
  if (bytes.contains('\0')) return fail("có byte 0");
  // Stateless makes a character cut off at the end an error; otherwise the decoder would keep its
  // bytes for a next call.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  // decode returns a lazy result. Storing it as a QString runs the conversion, without which
  // hasError would have nothing to report.
  const QString text = utf8.decode(bytes);
  if (utf8.hasError()) return fail("không phải UTF-8");
  // A file of blanks gives an empty text, not a failure; parseRequestText then finds no request in
  // it.
  return text.trimmed();
}

std::optional<QString> writeRequestFile(const QString& procs, const QString& text) {
  if (!QDir().mkpath(procs)) return QStringLiteral("không tạo được thư mục ") + procs;
  const QDir dir(procs);
  const qint64 pid = ownPid();
  // Two requests of one process in one millisecond get the next free millisecond.
  qint64 ms = registryNowMs();
  QString path;
  for (;; ++ms) {
    // The process id keeps two processes that write in the same millisecond apart.
    path = dir.filePath(QStringLiteral("open-%1-%2.req").arg(ms).arg(pid));
    if (!QFileInfo::exists(path)) break;
  }
  return writeFileReplacing(path, path + QStringLiteral(".tmp"), text.toUtf8());
}

QString mainLockPath(const QString& procs) { return QDir(procs).filePath(QStringLiteral("main.lock")); }
QString openLockPath(const QString& procs) { return QDir(procs).filePath(QStringLiteral("open.lock")); }
