// JsonFileStore: the one way the application reads and writes its shared JSON files
// (library.json, prefs.json, account.json), which every window process uses at once.
// - A read goes to the disk each time, retries passing sharing failures, and sets an
//   undecodable file aside as "<path>.hong-<unix ms>" (reading as none) so a damaged file never
//   stops a window from starting.
// - A write goes to "<path>.<pid>.<counter>.tmp", is flushed, and is renamed over the file, so
//   the file is always either the old or the new text. Writes of one path in one process run one
//   after another (KeyedLock "file|" + path); a save that finds an earlier one still waiting only
//   replaces the value that write will carry, and both callers share its completion.
// - A watch of the file's folder calls its owner 300 ms after the last event that names the file
//   (also the process's own renames: owners compare what they read with what they wrote).
// The stores keep no content; several may exist for one path and they cooperate through the
// process-wide tables, which belong to the UI thread.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <variant>

class FolderWatch;

using Json = nlohmann::ordered_json;

// Deeper nesting than any file or answer of ours has; such a text is refused before parsing, so
// that copying, encoding or releasing the value can never exhaust the stack.
inline constexpr int kMaxJsonNesting = 512;
// Whether the JSON text nests deeper than kMaxJsonNesting (brackets inside strings not counted).
bool jsonNestedTooDeep(const std::string& text);

// How a read treats a file that stays unreadable (after the retries).
enum class ReadMode {
  Lenient,  // 8 retries, then none
  Strict,   // 27 retries, then the FileSystemError
  Checked,  // 8 retries, then the FileSystemError
};

// Calls its handler 300 ms after the last folder event that names the watched file. Lives until
// destroyed (normally with its owner, for the life of the process).
class JsonFileWatch final : public QObject {
  Q_OBJECT

 public:
  JsonFileWatch(std::unique_ptr<FolderWatch> folder, QString name, std::function<void()> onChange);
  ~JsonFileWatch() override;
  Q_DISABLE_COPY_MOVE(JsonFileWatch)
  // For tests: the debounce delay.
  void setDelay(std::chrono::milliseconds delay) { m_debounce.setInterval(delay); }

 private:
  void onEvent(const QString& path, bool isMove, const QString& destination);

  std::unique_ptr<FolderWatch> m_folder;
  QString m_name;  // last path component, lower-cased
  std::function<void()> m_onChange;
  QTimer m_debounce;
};

// A read and what it did to the file: the name a damaged or refused file was set aside under.
struct JsonRead {
  Json value;
  std::optional<QString> setAsideAs;
};

class JsonFileStore {
 public:
  explicit JsonFileStore(QString path) : m_path(std::move(path)) {}
  const QString& path() const { return m_path; }

  // The decoded value; null for a missing file, an undecodable one (set aside) and the literal
  // null; for a file that stays unreadable, null (Lenient) or the FileSystemError. Runs on a
  // worker thread.
  // A file that is no regular file (a pipe, a device, a folder) or larger than kMaxDataFileBytes
  // is set aside like an undecodable one; the read never blocks on it.
  QFuture<Json> read(ReadMode mode = ReadMode::Lenient) const;
  // The same, telling whether the file was set aside.
  QFuture<JsonRead> readWithReport(ReadMode mode = ReadMode::Lenient) const;
  // Writes the value (two-space indent, UTF-8, malformed text replaced) atomically; fails with
  // the write's error, leaving the old file and no temporary file.
  QFuture<void> save(Json value) const;
  // The same for a value already encoded as encode() does it (owners that keep the encoding of
  // unchanged parts of a large file).
  QFuture<void> saveEncoded(QByteArray text) const;
  // Null when the folder cannot be watched.
  std::unique_ptr<JsonFileWatch> watch(std::function<void()> onChange) const;

  // The encoding save uses.
  static std::string encode(const Json& value);
  // Reads on the calling thread, as read() does on its worker.
  static Json readNow(const QString& path, ReadMode mode);
  static JsonRead readReported(const QString& path, ReadMode mode);
  // Moves the file to "<path>.hong-<unix ms>"; the new name, or none when it could not be moved.
  static std::optional<QString> setFileAside(const QString& path);
  // A new temporary name beside the file: "<path>.<pid>.<counter>.tmp". Any thread.
  static QString temporaryPath(const QString& path);

 private:
  static QFuture<void> writePending(QString path);
  QFuture<void> queue(std::variant<Json, QByteArray> content) const;

  QString m_path;
};

// Counts writes queued or running in this process (file saves and the library's saves), so the
// process can wait for them before it exits.
class WriteActivity {
 public:
  static void begin();
  static void end();
  static int inFlight();
};

// Runs the event loop until no write is queued or running, or until the timeout; true when all
// finished. Called on the UI thread before the process exits.
bool waitForQueuedWrites(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
