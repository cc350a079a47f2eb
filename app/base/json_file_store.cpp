#include "base/json_file_store.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QUtf8StringView>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>

#include "base/coroutine.h"
#include "base/file_ops.h"
#include "base/folder_watch.h"
#include "base/keyed_lock.h"
#include "base/app_errors.h"

namespace {

struct PendingWrite {
  std::variant<Json, QByteArray> content;  // a value, or its encoding
  QFuture<void> completion;
};

QHash<QString, std::shared_ptr<PendingWrite>>& pendingWrites() {
  static QHash<QString, std::shared_ptr<PendingWrite>> table;
  return table;
}

std::atomic<qint64> temporaryCounter{0};

int& writesInFlight() {
  static int count = 0;
  return count;
}

}  // namespace

bool jsonNestedTooDeep(const std::string& text) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonNesting) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::string JsonFileStore::encode(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Whether a failed read says the file is no data file at all rather than a passing failure: a
// pipe, a device or a folder under the name, or a file far beyond any of ours.
bool refusedFile(const FileSystemError& e) {
  return e.code() == kNotRegularFileCode || e.code() == EISDIR || e.code() == EFBIG;
}

// Moves the file aside under "<path>.hong-<unix ms>"; the new name, or none when it could not
// be moved.
std::optional<QString> setAside(const QString& path) {
  const QString aside = path + QStringLiteral(".hong-") + QString::number(QDateTime::currentMSecsSinceEpoch());
  try {
    renameFile(path, aside);
    return aside;
  } catch (const FileSystemError&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<QString> JsonFileStore::setFileAside(const QString& path) { return setAside(path); }

Json JsonFileStore::readNow(const QString& path, ReadMode mode) { return readReported(path, mode).value; }

JsonRead JsonFileStore::readReported(const QString& path, ReadMode mode) {
  QByteArray bytes;
  try {
    if (!pathExists(path)) return {};
    // A file the user may not read stays so however often it is tried; the retries are for
    // passing failures only, and must not hold a window's start for seconds.
    if (!readPermitted(path)) throw FileSystemError(QStringLiteral("open"), path, EACCES);
    retryFileOperation([&]() { bytes = readDataFile(path); }, mode == ReadMode::Strict ? 27 : 8);
  } catch (const FileSystemError& e) {
    // A file removed meanwhile reads as missing.
    bool exists = true;
    try {
      exists = pathExists(path);
    } catch (const FileSystemError&) {
    }
    if (!exists) return {};
    // Something that is no data file is set aside like a damaged one, so that nothing waits on
    // it and the next write does not fail on it.
    if (refusedFile(e)) {
      if (std::optional<QString> aside = setAside(path)) return JsonRead{nullptr, aside};
    }
    if (mode == ReadMode::Lenient) return {};
    throw;
  }
  std::string text = QUtf8StringView(bytes).isValidUtf8() ? bytes.toStdString()
                                                          : QString::fromUtf8(bytes).toStdString();
  Json value = jsonNestedTooDeep(text) ? Json(Json::value_t::discarded) : Json::parse(text, nullptr, false);
  if (value.is_discarded()) return JsonRead{nullptr, setAside(path)};
  return JsonRead{std::move(value), std::nullopt};
}

QString JsonFileStore::temporaryPath(const QString& path) {
  return path + u'.' + QString::number(currentProcessId()) + u'.' + QString::number(temporaryCounter++) +
         QStringLiteral(".tmp");
}

QFuture<Json> JsonFileStore::read(ReadMode mode) const {
  return QtConcurrent::run([path = m_path, mode]() { return readNow(path, mode); });
}

QFuture<JsonRead> JsonFileStore::readWithReport(ReadMode mode) const {
  return QtConcurrent::run([path = m_path, mode]() { return readReported(path, mode); });
}

QFuture<void> JsonFileStore::save(Json value) const { return queue(std::move(value)); }

QFuture<void> JsonFileStore::saveEncoded(QByteArray text) const { return queue(std::move(text)); }

QFuture<void> JsonFileStore::queue(std::variant<Json, QByteArray> content) const {
  auto& table = pendingWrites();
  if (auto it = table.find(m_path); it != table.end()) {
    (*it)->content = std::move(content);
    return corofuture::share((*it)->completion);
  }
  auto record = std::make_shared<PendingWrite>();
  record->content = std::move(content);
  table.insert(m_path, record);
  WriteActivity::begin();
  const QString path = m_path;
  // An idle key starts the write at once, which takes the record out of the table; a save after
  // that queues a write of its own behind this one.
  record->completion = KeyedLock::run<void>(QStringLiteral("file|") + path, [path]() { return writePending(path); });
  corofuture::whenSettled(record->completion, []() { WriteActivity::end(); });
  return corofuture::share(record->completion);
}

QFuture<void> JsonFileStore::writePending(QString path) {
  std::shared_ptr<PendingWrite> record = pendingWrites().take(path);
  std::variant<Json, QByteArray> content = record ? std::move(record->content) : std::variant<Json, QByteArray>();
  const QString temporary = temporaryPath(path);
  QFuture<void> write = QtConcurrent::run([temporary, path, content = std::move(content)]() {
    const QByteArray text = std::holds_alternative<QByteArray>(content)
                                ? std::get<QByteArray>(content)
                                : QByteArray::fromStdString(encode(std::get<Json>(content)));
    writeFileAtomically(path, temporary, text, 8);
  });
  co_await write;
}

std::unique_ptr<JsonFileWatch> JsonFileStore::watch(std::function<void()> onChange) const {
  const qsizetype slash = m_path.lastIndexOf(u'/');
  const QString folder = slash > 0 ? m_path.left(slash) : QStringLiteral("/");
  std::unique_ptr<FolderWatch> fw = FolderWatch::start(folder);
  if (!fw) return nullptr;
  return std::make_unique<JsonFileWatch>(std::move(fw), m_path.mid(slash + 1).toLower(), std::move(onChange));
}

JsonFileWatch::JsonFileWatch(std::unique_ptr<FolderWatch> folder, QString name, std::function<void()> onChange)
    : m_folder(std::move(folder)), m_name(std::move(name)), m_onChange(std::move(onChange)) {
  m_debounce.setSingleShot(true);
  m_debounce.setInterval(std::chrono::milliseconds(300));
  connect(&m_debounce, &QTimer::timeout, this, [this]() { m_onChange(); });
  connect(m_folder.get(), &FolderWatch::changed, this, &JsonFileWatch::onEvent);
}

JsonFileWatch::~JsonFileWatch() = default;

void JsonFileWatch::onEvent(const QString& path, bool isMove, const QString& destination) {
  const bool concerns = path.toLower().endsWith(m_name) || (isMove && destination.toLower().endsWith(m_name));
  if (concerns) m_debounce.start();  // restarting cancels the running delay
}

void WriteActivity::begin() { ++writesInFlight(); }
void WriteActivity::end() { --writesInFlight(); }
int WriteActivity::inFlight() { return writesInFlight(); }

bool waitForQueuedWrites(std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  while (WriteActivity::inFlight() > 0) {
    if (deadline.hasExpired()) return false;
    QEventLoop loop;
    QTimer tick;
    tick.setSingleShot(true);
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start(std::chrono::milliseconds(5));
    loop.exec();
  }
  return true;
}
