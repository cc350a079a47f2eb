/*
 * Keeps the list of games in memory, in library.json and as jars in the games folder, and brings
 * the three back in step when one falls behind. A loaded list becomes m_games; a change edits
 * m_games first and then calls save(), whose runs queue behind one another on m_saveChain. When
 * other writers or unreadable elements are possible, a save locks and re-reads the file and merges
 * it with m_games against the snapshot, the state last known to be shared with the file.
 * reloadFromFile does the same merge in the other direction, without writing. Disk work runs on
 * worker threads while m_games changes between awaits, so an index found before an await has to be
 * looked up again after it. load() has to finish before recoverGames(), which relies on the
 * trouble and the unreadable ids that loading records.
 */
#include "library/library_store.h"

#include <QDir>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <exception>

#include "base/coroutine.h"
#include "base/file_lock.h"
#include "base/file_ops.h"
#include "base/json_fields.h"
#include "base/keyed_lock.h"
#include "base/app_errors.h"
#include "base/app_log.h"
#include "startup/channel/process_alive.h"

namespace {

const QString kNotFoundText = QStringLiteral("Không Tìm Thấy Game Cần Ghi Đè");

// How long a save waits for another window's save before it goes on without the lock.
constexpr std::chrono::milliseconds kLockTimeout(3000);

// The text form of an element's id, as the merge keys elements; none for an element without one.
std::optional<QString> idKey(const Json& element) {
  // A null id counts as none. A string id is used as it stands and other types go by their compact
  // JSON text, so an id stored as a number and one stored as the same digits in a string share one
  // key.
  if (!element.is_object()) return std::nullopt;
  auto it = element.find("id");
  if (it == element.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return jsonfields::toQString(*it);
  return QString::fromStdString(compactText(*it));
}

// "Snake.JAR" gives "Snake" and "a.jar.jar" gives "a.jar". A file called just ".jar" gives an
// empty text, so callers that build a name from this need a fallback.
QString withoutJarSuffix(const QString& fileName) {
  return fileName.endsWith(QStringLiteral(".jar"), Qt::CaseInsensitive) ? fileName.chopped(4) : fileName;
}

// Rethrows the failure of a jar operation as the FormatError the user sees.
[[noreturn]] void rethrowAsFormatError(std::exception_ptr failure) {
  // FormatError has to be caught first: its text is already meant for the user, and the handler
  // below would replace it with the text for a failed file operation.
  try {
    std::rethrow_exception(failure);
  } catch (const FormatError&) {
    throw;
  } catch (const std::exception& e) {
    throw FormatError(fileErrorText(e));
  } catch (...) {
    throw FormatError(QString::fromUtf16(kFileErrorText));
  }
}

// A library record of a jar in the library's folder, from what its inspection found; the
// caller names it (imports after the file, recovered games after the suite) and gives its
// settings.
GameEntry entryFromJar(const QString& id, const JarDetails& details, const QString& fileName, const QString& jarPath,
                       qint64 size, Timestamp addedAt) {
  // name, settings and the remaining fields keep their defaults here. A jar without an icon leaves
  // iconPng empty, which is what fillMissingIcons later looks for.
  GameEntry entry;
  entry.id = id;
  entry.midletName = details.name.trimmed();
  entry.vendor = details.vendor;
  entry.version = details.version;
  entry.profile = details.profile;
  entry.configuration = details.configuration;
  entry.fileName = fileName;
  entry.jarPath = jarPath;
  entry.sizeBytes = size;
  entry.iconPng = details.icon;
  entry.addedAt = addedAt;
  return entry;
}

// Deletes the temporary files of library writes (library.json.<pid>.<n>.tmp) whose process
// has ended: a write that was killed before its rename leaves one behind for ever. A file of a
// process that still runs may be a write in progress and stays, as does anything else.
void deleteStaleTemporaryFiles(const QString& folder) {
  // Matches names such as library.json.4120.3.tmp, with 4120 as the process id. At most ten digits
  // are taken for it, so the conversion to a 64-bit number below cannot overflow.
  static const QRegularExpression pattern(QStringLiteral("^library\\.json\\.([0-9]{1,10})\\.[0-9]{1,20}\\.tmp$"));
  const QStringList names = QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
  const qint64 self = currentProcessId();
  for (const QString& name : names) {
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch()) continue;
    bool ok = false;
    const qint64 pid = match.captured(1).toLongLong(&ok);
    // This process's own files stay too, since one of its writes may be under way. If the id of an
    // ended process now belongs to another running one, the file stays until a later start finds
    // that id free.
    if (!ok || pid <= 0 || pid == self || isProcessRunning(pid)) continue;
    const QString path = folder + u'/' + name;
    const QFileInfo info(path);
    // The listing asks for system entries as well, so anything that is neither a file nor a link
    // is passed over before the delete.
    if (!info.isFile() && !info.isSymLink()) continue;
    // Caught for the single file, so that one that cannot be deleted stops neither the rest of the
    // loop nor the load that waits for it.
    try {
      removeFile(path);
      appLog(QStringLiteral("Đã xóa file tạm còn sót của danh sách Kho: ") + name);
    } catch (const std::exception& e) {
      appLog(QStringLiteral("Không xóa được file tạm của danh sách Kho: ") + errorText(e));
    }
  }
}

}  // namespace

// The generator is seeded from the system's random source, so two processes started in the same
// instant still draw different tails in newGameId.
LibraryStore::LibraryStore(QString libraryFolder, QObject* parent)
    : QObject(parent),
      m_folder(std::move(libraryFolder)),
      m_file(m_folder + QStringLiteral("/library.json")),
      m_random(QRandomGenerator::securelySeeded()) {}

LibraryStore::~LibraryStore() = default;

void LibraryStore::setDefaultSettingsProvider(std::function<std::optional<GameSettings>()> provider) {
  m_defaultSettings = std::move(provider);
}

// Asks the provider anew for each new game, so a change of the defaults reaches later games
// without touching those already listed. With no provider set, or when it has nothing to give, the
// built-in settings apply.
GameSettings LibraryStore::newGameSettings() const {
  if (m_defaultSettings) {
    if (std::optional<GameSettings> s = m_defaultSettings()) return *s;
  }
  return GameSettings{};
}

// Gives the common base for a merge, building it on first need from the entries put by in
// m_snapshotGames. Before any load or save it is empty, and a merge then treats the local entries
// as new and nothing as deleted here. The reference points into the store and holds until the
// snapshot is next replaced.
const LibrarySnapshot& LibraryStore::snapshotOrEmpty() {
  static const LibrarySnapshot empty;
  if (m_snapshotGames) {
    // The entries as loaded; their JSON is shared with the cache where the entry is unchanged.
    const QList<GameEntry> loaded = std::move(*m_snapshotGames);
    m_snapshotGames.reset();
    JsonElements list;
    list.reserve(size_t(loaded.size()));
    for (const GameEntry& e : loaded) {
      auto it = m_cache.constFind(e.id);
      // The game may have been edited since the load, and the cache then holds the edited version.
      // Taking that JSON would make the edit look like the shared state, and the merge would drop
      // it as unchanged.
      if (it != m_cache.constEnd() && it->entry == e) {
        list.push_back(it->json);
        continue;
      }
      JsonElement json = std::make_shared<const Json>(e.toJson());
      // Cached only when the id has no record yet; a differing record belongs to a newer state of
      // the game and stays.
      if (it == m_cache.constEnd()) m_cache.insert(e.id, CachedEntry{e, json});
      list.push_back(std::move(json));
    }
    rememberSnapshot(list);
  }
  return m_snapshot ? *m_snapshot : empty;
}

// Gives the first match of a linear search. The index holds until the list next changes, which can
// happen at an await.
std::optional<qsizetype> LibraryStore::indexOf(const QString& id) const {
  for (qsizetype i = 0; i < m_games.size(); ++i) {
    if (m_games[i].id == id) return i;
  }
  return std::nullopt;
}

std::optional<GameEntry> LibraryStore::findById(const QString& id) const {
  if (auto i = indexOf(id)) return m_games[*i];
  return std::nullopt;
}

// Compares trimmed names without regard to letter case. A blank name finds nothing, since
// otherwise it would match the games whose manifest gave no name; samples are left out.
QList<GameEntry> LibraryStore::entriesWithMidletName(const QString& name) const {
  const QString wanted = name.trimmed().toLower();
  QList<GameEntry> out;
  if (wanted.isEmpty()) return out;
  for (const GameEntry& e : m_games) {
    if (!e.isSample && e.midletName.trimmed().toLower() == wanted) out.append(e);
  }
  return out;
}

QString LibraryStore::newGameId() {
  using namespace std::chrono;
  // The time in microseconds followed by a random number below 1048576, both in base 36; the
  // largest tail is "mh33". The result holds just digits and small letters, so it passes the id
  // patterns in recoverGamesTask and deleteSavedData and can serve as a file name.
  const qint64 micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  return QString::number(micros, 36) + QString::number(m_random.bounded(1 << 20), 36);
}

// Returns the same shared element for as long as the entry is unchanged. That identity matters
// beyond saving work: merges compare pointers before contents, and encodeList finds finished text
// by the element's address. A changed entry gets a new element, which takes the old one's place in
// the cache.
JsonElement LibraryStore::jsonOf(const GameEntry& entry) const {
  auto it = m_cache.find(entry.id);
  if (it != m_cache.end() && it->entry == entry) return it->json;
  JsonElement json = std::make_shared<const Json>(entry.toJson());
  m_cache.insert(entry.id, CachedEntry{entry, json});
  return json;
}

JsonElements LibraryStore::localList() const {
  JsonElements list;
  list.reserve(size_t(m_games.size()));
  for (const GameEntry& e : m_games) list.push_back(jsonOf(e));
  return list;
}

std::optional<GameEntry> LibraryStore::readEntry(const JsonElement& element) {
  if (std::optional<QString> id = idKey(*element)) {
    auto it = m_cache.constFind(*id);
    // The pointer test comes first because it costs nothing; the comparison of contents runs just
    // when the pointers differ. A hit spares decoding the entry again on each merge and reload.
    if (it != m_cache.constEnd() && (it->json == element || *it->json == *element)) return it->entry;
  }
  try {
    return GameEntry::fromJson(*element);
  } catch (const RecordError& e) {
    // The element is missing from m_games from here on but is not lost: the mark set here makes
    // the next save merge, and the merge carries the file's element over.
    noteUnreadable(*element, e.text());
    return std::nullopt;
  }
}

// Sets three marks used elsewhere: m_keepsUnreadable makes saveSteps merge instead of writing
// m_games alone, and the ids and jar paths keep recoverGamesTask from taking the element's jar for
// an orphan.
void LibraryStore::noteUnreadable(const Json& element, const QString& why) {
  m_keepsUnreadable = true;
  if (std::optional<QString> id = idKey(element)) m_unreadableIds.insert(*id);
  if (element.is_object()) {
    if (auto path = element.find("jarPath"); path != element.end() && path->is_string())
      m_unreadableJarPaths.insert(jsonfields::toQString(*path));
  }
  const QString id = idKey(element).value_or(QStringLiteral("?"));
  const QString line = QStringLiteral("Bỏ qua game không đọc được trong Kho (id ") + id + QStringLiteral("): ") + why;
  // Reloads and merges meet the same broken element again and again, so a line that was logged
  // once is not repeated.
  if (!m_loggedUnreadable.contains(line)) {
    m_loggedUnreadable.insert(line);
    appLog(line);
  }
}

namespace {

// What one element of a loaded list reads as: its entry, or the element kept with the reason.
struct LoadedElement {
  std::optional<GameEntry> entry;
  JsonElement unreadable;
  QString why;
};

// Reads the elements [from, to) as entries, letting go of each one read.
std::vector<LoadedElement> readElements(std::shared_ptr<JsonElements> list, size_t from, size_t to) {
  // Several workers run this on one shared vector without a lock. That holds because their ranges
  // do not overlap and the vector itself is not resized while they run.
  std::vector<LoadedElement> out(to - from);
  for (size_t i = from; i < to; ++i) {
    JsonElement& element = (*list)[i];
    try {
      out[i - from].entry = GameEntry::fromJson(*element);
    } catch (const RecordError& e) {
      // The shared pointer is copied before the reset below, so an element that could not be read
      // stays alive for noteUnreadable.
      out[i - from].unreadable = element;
      out[i - from].why = e.text();
    }
    element.reset();
  }
  return out;
}

}  // namespace

QFuture<void> LibraryStore::setLoadedEntries(JsonElements list) {
  // A large library is read on several workers at once, in parts of the list.
  const size_t count = list.size();
  // Below 2048 elements one worker does it all; above, there are as many parts as the processor
  // suggests, from one to four.
  const size_t parts = count < 2048 ? 1 : size_t(qBound(1, QThread::idealThreadCount(), 4));
  auto shared = std::make_shared<JsonElements>(std::move(list));
  std::vector<QFuture<std::vector<LoadedElement>>> reads;
  for (size_t p = 0; p < parts; ++p) {
    // The integer division leaves neither gap nor overlap. With 4097 elements in 4 parts the
    // ranges are 0 to 1024, 1024 to 2048, 2048 to 3072 and 3072 to 4097, each end excluded.
    const size_t from = count * p / parts, to = count * (p + 1) / parts;
    reads.push_back(QtConcurrent::run([shared, from, to]() { return readElements(shared, from, to); }));
  }
  m_keepsUnreadable = false;
  m_unreadableIds.clear();
  m_unreadableJarPaths.clear();
  QList<GameEntry> games;
  games.reserve(qsizetype(count));
  // Awaited in the order of the parts, whichever worker ends first, so the games keep the order of
  // the file. noteUnreadable is called here and not in the workers, as it changes the store's own
  // fields.
  for (QFuture<std::vector<LoadedElement>>& read : reads) {
    std::vector<LoadedElement> part = co_await read;
    for (LoadedElement& e : part) {
      if (e.entry) games.append(std::move(*e.entry));
      else noteUnreadable(*e.unreadable, e.why);
    }
  }
  m_games = std::move(games);
  m_cache.clear();
  m_snapshot.reset();
  // This shares the list's data until one side changes, so keeping the loaded state costs little.
  // Later edits to m_games do not reach it, and that is how the merge can tell them apart.
  m_snapshotGames = m_games;
}

// Copies the vector of shared pointers, not the JSON behind them, because the other overload
// empties the list it is given.
void LibraryStore::setEntries(const JsonElements& list, bool remember, bool notify) {
  JsonElements copy = list;
  setEntries(std::move(copy), remember, notify);
}

void LibraryStore::setEntries(JsonElements&& list, bool remember, bool notify) {
  // The marks describe the list being set now. readEntry below sets them again for the elements of
  // this list that do not read.
  m_keepsUnreadable = false;
  m_unreadableIds.clear();
  m_unreadableJarPaths.clear();
  QList<GameEntry> games;
  games.reserve(qsizetype(list.size()));
  for (JsonElement& element : list) {
    if (std::optional<GameEntry> e = readEntry(element)) games.append(std::move(*e));
    // Each element goes once read, so that a large list is not held twice.
    element.reset();
  }
  list.clear();
  m_games = std::move(games);
  // Only what the list holds now stays cached.
  QHash<QString, CachedEntry> kept;
  for (const GameEntry& e : m_games) {
    // An entry whose cached version differs is left out as well; jsonOf then makes its JSON when
    // it is next needed.
    if (auto it = m_cache.constFind(e.id); it != m_cache.constEnd() && it->entry == e) kept.insert(e.id, *it);
  }
  m_cache = std::move(kept);
  if (remember) {
    // Made when a merge first needs it: a large library's start does not build the JSON of
    // every entry again.
    m_snapshot.reset();
    m_snapshotGames = m_games;
  }
  if (notify) Q_EMIT changed();
}

void LibraryStore::rememberSnapshot(const JsonElements& list) {
  // A state put by for later is older than the list given here. Left in place, it would be turned
  // into a snapshot at the next call of snapshotOrEmpty and replace this one.
  m_snapshotGames.reset();
  LibrarySnapshot s;
  s.entries.reserve(qsizetype(list.size()));
  for (const JsonElement& element : list) {
    // Elements without an id share the key "null", the same one the merge gives to local entries
    // without an id, so that both sides are looked up alike.
    const QString id = idKey(*element).value_or(QStringLiteral("null"));
    s.entries.insert(id, element);
    s.order.append(id);
  }
  m_snapshot = std::move(s);
}

JsonElements mergeLibraryLists(bool fileIsList, JsonElements file, JsonElements local, const LibrarySnapshot& snapshot) {
  // With no list in the file there is nothing to merge, and the local list is written as it is.
  // Past this point it is a three-way merge: the snapshot tells whether a difference between file
  // and local came from here or from another window.
  if (!fileIsList) return local;
  // The file's elements by id in file order; an element without an id (or no map at all) is
  // kept at its place under a key of its own.
  struct Slot {
    QString key;
    JsonElement value;
    bool removed = false;
  };
  std::vector<Slot> slots;
  slots.reserve(file.size() + local.size());
  QHash<QString, size_t> byKey;
  byKey.reserve(qsizetype(file.size() + local.size()));
  for (size_t i = 0; i < file.size(); ++i) {
    // The control character and the position make a key that an ordinary id will not equal, so two
    // elements without an id do not fall together and both survive.
    const QString key = idKey(*file[i]).value_or(QStringLiteral("\u0001#") + QString::number(i));
    // When an id occurs twice in the file, the first one's place and the last one's content are
    // kept. With elements 1, 2 and 1 again, the result is two slots, the first holding the third
    // element.
    if (auto it = byKey.constFind(key); it != byKey.constEnd()) {
      slots[*it].value = std::move(file[i]);
    } else {
      byKey.insert(key, slots.size());
      slots.push_back(Slot{key, std::move(file[i])});
    }
  }
  // Taken before local entries are added to the slots, so it lists the keys of the file alone.
  QStringList fileOrder;
  fileOrder.reserve(qsizetype(slots.size()));
  for (const Slot& s : slots) fileOrder.append(s.key);

  QStringList localIds;
  QSet<QString> localSet;
  for (JsonElement& entry : local) {
    const QString id = idKey(*entry).value_or(QStringLiteral("null"));
    localIds.append(id);
    localSet.insert(id);
    auto known = snapshot.entries.constFind(id);
    if (known != snapshot.entries.constEnd() && (*known == entry || **known == *entry)) {
      // Unchanged here: the file's version stays. When it is the snapshot's very content, the
      // snapshot's element stands for it, so that its encoding is reused.
      if (auto it = byKey.constFind(id); it != byKey.constEnd()) {
        Slot& slot = slots[*it];
        if (slot.value != *known && *slot.value == **known) slot.value = *known;
      }
      // Nothing is added when the file no longer has this entry: unchanged here and gone there
      // means that another window deleted it, and that deletion stands.
      continue;
    }
    // New or changed here: the local version replaces the file's as a whole, not field by field.
    // If another window deleted the game meanwhile, the change made here brings it back through
    // the branch that adds a slot.
    if (auto it = byKey.constFind(id); it != byKey.constEnd()) {
      slots[*it].value = std::move(entry);
      slots[*it].removed = false;
    } else {
      byKey.insert(id, slots.size());
      slots.push_back(Slot{id, std::move(entry)});
    }
  }
  // Deleted here: gone, whatever another window did to them meanwhile.
  for (auto it = snapshot.entries.constBegin(); it != snapshot.entries.constEnd(); ++it) {
    if (localSet.contains(it.key())) continue;
    if (auto slot = byKey.constFind(it.key()); slot != byKey.constEnd()) slots[*slot].removed = true;
  }

  // Both lists hold the ids known to the snapshot that are still here, once in local order and
  // once in snapshot order. They differ when the user moved a game. With snapshot a, b, c, a local
  // order b, a, c differs and the local order leads. Deleting b gives a, c on both sides, so the
  // file's order leads.
  QStringList movedHere, knownOrder;
  for (const QString& id : localIds) {
    if (snapshot.entries.contains(id)) movedHere.append(id);
  }
  for (const QString& id : snapshot.order) {
    if (localSet.contains(id)) knownOrder.append(id);
  }
  const QStringList& base = movedHere != knownOrder ? localIds : fileOrder;

  JsonElements result;
  result.reserve(slots.size());
  QSet<QString> taken;
  // Passes over keys that are unknown, deleted or already placed, which lets the lists below
  // overlap freely.
  auto take = [&](const QString& key) {
    auto it = byKey.constFind(key);
    if (it == byKey.constEnd() || slots[*it].removed || taken.contains(key)) return;
    taken.insert(key);
    result.push_back(slots[*it].value);
  };
  // The leading order comes first and the other two add what it lacks. With the file's order a, b,
  // x leading and d added here, the result is a, b, x, d. After a move here to b, a, d, it is b,
  // a, d, x.
  for (const QString& key : base) take(key);
  for (const QString& key : fileOrder) take(key);
  for (const QString& key : localIds) take(key);
  return result;
}

namespace {

JsonElements elementsOf(const Json& list) {
  JsonElements out;
  if (!list.is_array()) return out;
  out.reserve(list.size());
  for (const Json& e : list) out.push_back(std::make_shared<const Json>(e));
  return out;
}

// Takes the elements out of a decoded list without copying them.
JsonElements takeElements(Json&& list) {
  // The elements of the given list are left moved from, so the caller must not read it afterwards.
  // A value that is no list gives an empty result.
  JsonElements out;
  if (!list.is_array()) return out;
  out.reserve(list.size());
  for (Json& e : list) out.push_back(std::make_shared<const Json>(std::move(e)));
  return out;
}

Json listOf(const JsonElements& elements) {
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(elements.size());
  for (const JsonElement& e : elements) out.push_back(*e);
  return out;
}

// Writes the jar (copied from its source file, else the bytes) to `path` in `folder`, flushed,
// off the UI thread; its size.
QFuture<qint64> storeJarFile(QString folder, QString path, std::optional<QByteArray> bytes,
                             std::optional<QString> sourcePath) {
  // The lambda holds copies because the worker may outlast the call. A source path wins over the
  // bytes, and with neither an empty file is written, for the caller's inspection to judge. The
  // size is read back from the stored file.
  return QtConcurrent::run([folder, path, bytes, sourcePath]() {
    makeFolders(folder);
    if (sourcePath) copyFileFlushed(*sourcePath, path);
    else writeFileFlushed(path, bytes.value_or(QByteArray()));
    return fileSize(path);
  });
}

}  // namespace

Json mergeLibraryLists(const Json& file, const Json& local, const LibrarySnapshot& snapshot) {
  if (!file.is_array()) return local;
  return listOf(mergeLibraryLists(true, elementsOf(file), elementsOf(local), snapshot));
}

QFuture<void> LibraryStore::load() { return loadTask(); }

QFuture<void> LibraryStore::loadTask() {
  // Awaited before the list is read. Its errors over single files are logged inside, so leftovers
  // that resist do not keep the library from loading.
  QFuture<void> cleaned = QtConcurrent::run([folder = m_folder]() { deleteStaleTemporaryFiles(folder); });
  co_await cleaned;
  JsonRead read;
  try {
    QFuture<JsonRead> reading = m_file.readWithReport(ReadMode::Strict);
    read = co_await reading;
  } catch (const FileSystemError& e) {
    appLog(QStringLiteral("Không đọc được danh sách Kho: ") + e.text());
    // The games in the file are unknown now. This mark makes the next save read the file strictly
    // and merge with it, rather than write the short list in memory over it; if the file still
    // cannot be read, that save fails.
    m_mustMerge = true;
    m_trouble = LibraryFileTrouble{m_file.path(), std::nullopt, 0};
    co_return;
  }
  Json value = std::move(read.value);
  if (!value.is_null() && !value.is_array()) {
    // Valid JSON but no list ({"games": [...]}, 42): kept aside rather than written over by the
    // first change.
    QFuture<std::optional<QString>> moved = QtConcurrent::run([path = m_file.path()]() { return JsonFileStore::setFileAside(path); });
    read.setAsideAs = co_await moved;
    if (!read.setAsideAs) m_mustMerge = true;  // still there: the first save must not replace it
  }
  // setAsideAs can come from the read itself or from the move above. The branch below is for a
  // value that is no list and could not be moved away.
  if (read.setAsideAs) {
    appLog(QStringLiteral("Danh sách Kho hỏng, đã cất thành ") + *read.setAsideAs);
    m_trouble = LibraryFileTrouble{m_file.path(), read.setAsideAs, 0};
  } else if (!value.is_null() && !value.is_array()) {
    m_trouble = LibraryFileTrouble{m_file.path(), std::nullopt, 0};
  }
  if (!value.is_array()) co_return;
  JsonElements elements = takeElements(std::move(value));
  // Noted before the elements are handed over. It separates an empty library, which is valid, from
  // a list that has elements but yields no game.
  const bool anyElement = !elements.empty();
  QFuture<void> entries = setLoadedEntries(std::move(elements));
  co_await entries;
  if (anyElement && m_games.isEmpty()) {
    // A list none of whose elements is a game is as good as damaged: it is set aside like one,
    // so that the user is told and the games whose jars remain come back.
    QFuture<std::optional<QString>> moved = QtConcurrent::run([path = m_file.path()]() { return JsonFileStore::setFileAside(path); });
    const std::optional<QString> aside = co_await moved;
    if (aside) {
      appLog(QStringLiteral("Danh sách Kho không có game đọc được, đã cất thành ") + *aside);
      m_trouble = LibraryFileTrouble{m_file.path(), aside, 0};
      // Besides emptying the list this clears the unreadable ids and paths, without which
      // recoverGames would pass over the very jars it should bring back. No signal is sent, as
      // changed() follows at the end.
      setEntries(JsonElements(), true, false);
    } else {
      // Still there: its elements are kept by every merge, and the user is told.
      m_mustMerge = true;
      m_trouble = LibraryFileTrouble{m_file.path(), std::nullopt, 0};
    }
  }
  const qsizetype before = m_games.size();
  // The snapshot taken while loading still holds the samples, so a merging save sees them as
  // deleted here and removes them from the file too. A failed save is logged and the load still
  // succeeds.
  m_games.removeIf([](const GameEntry& e) { return e.isSample; });
  if (m_games.size() != before) {
    try {
      QFuture<void> saved = save();
      co_await saved;
    } catch (const std::exception& e) {
      appLogError(QStringLiteral("Lưu danh sách Kho"), errorText(e));
    }
  }
  Q_EMIT changed();
}

// The task keeps a pointer to the inspector across its awaits, so the inspector has to live until
// the returned future has finished.
QFuture<int> LibraryStore::recoverGames(JarInspector& core) { return recoverGamesTask(&core); }

QFuture<int> LibraryStore::recoverGamesTask(JarInspector* core) {
  // A file that could not be read at all may name every jar: nothing is taken for an orphan.
  if (m_trouble && !m_trouble->setAsideAs) co_return 0;
  // The part before .jar becomes the game's id, so the pattern allows the characters that
  // deleteSavedData accepts. A jar with another name, such as "my game.jar", is left alone.
  static const QRegularExpression gameJar(QStringLiteral("^([A-Za-z0-9_-]+)\\.jar$"));
  QFuture<QStringList> listing = QtConcurrent::run([folder = gamesFolder()]() {
    return QDir(folder).entryList({QStringLiteral("*.jar")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  });
  const QStringList names = co_await listing;
  // Jars named by an entry, or by an element of the file that is kept without being read.
  QSet<QString> knownIds = m_unreadableIds;
  QSet<QString> knownPaths = m_unreadableJarPaths;
  for (const GameEntry& e : m_games) {
    knownIds.insert(e.id);
    if (e.jarPath) knownPaths.insert(*e.jarPath);
  }
  int recovered = 0;
  for (const QString& name : names) {
    const QRegularExpressionMatch match = gameJar.match(name);
    if (!match.hasMatch()) continue;
    const QString id = match.captured(1);
    const QString path = gamesFolder() + u'/' + name;
    if (knownIds.contains(id) || knownPaths.contains(path)) continue;
    try {
      QFuture<std::pair<qint64, QDateTime>> stat = QtConcurrent::run([path]() {
        const QFileInfo info(path);
        return std::pair{info.size(), info.lastModified()};
      });
      const auto [size, modified] = co_await stat;
      QFuture<JarDetails> inspection = core->inspectJar(path, std::nullopt);
      const JarDetails details = co_await inspection;
      // Asked again because the list may have gained this id during the two awaits, for instance
      // by a reload from the file.
      if (indexOf(id)) continue;
      GameEntry entry = entryFromJar(id, details, name, path, size, Timestamp::fromDateTime(modified));
      // The jar is stored under its id, so the name of the file it was imported from is gone. The
      // suite's name takes its place, and the id when the manifest gives none.
      entry.name = entry.midletName.isEmpty() ? id : entry.midletName;
      entry.settings = newGameSettings();
      m_games.append(entry);
      knownIds.insert(id);
      ++recovered;
    } catch (const std::exception& e) {
      appLog(QStringLiteral("Không lấy lại được game ") + name + QStringLiteral(": ") + errorText(e));
    }
  }
  if (m_trouble) m_trouble->recovered += recovered;
  if (recovered > 0) {
    // Gone from the list but still in games/ (an import or a copy cut off before its save).
    appLog(QStringLiteral("Đã lấy lại ") + QString::number(recovered) + QStringLiteral(" game từ thư mục game"));
    QFuture<void> saved = save();
    co_await saved;
  }
  co_return recovered;
}

void LibraryStore::watchFile() {
  if (m_watching) return;
  // From here on each save merges under the lock, because another window may write the file as
  // well.
  m_watching = true;
  m_watch = m_file.watch([this]() {
    QFuture<void> reload = reloadFromFile();
    // The lambda keeps a copy of the future so that the reload's outcome is still there when it
    // settles. Waiting on a settled future does not block; it is how the stored exception gets out
    // to be logged.
    corofuture::whenSettled(reload, [reload]() mutable {
      try {
        reload.waitForFinished();
      } catch (const std::exception& e) {
        appLogError(QStringLiteral("Tải lại danh sách Kho"), errorText(e));
      }
    });
  });
}

// Announces the change at once, before anything is written, so listeners show the new list without
// waiting for the disk. The returned future ends with this save's own result, after the saves
// before it have finished.
QFuture<void> LibraryStore::save() {
  Q_EMIT changed();
  WriteActivity::begin();
  // reloadFromFile compares this count before and after its read, and drops what it read if a save
  // has started in between.
  ++m_savesStarted;
  QFuture<void> previous = m_saveChain.value_or(readyFuture());
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> mine = done->future();
  // Lets runSave tell at its end whether it is still the last in the chain.
  const quint64 serial = ++m_saveChainSerial;
  m_saveChain = mine;
  runSave(previous, done, serial);
  return mine;
}

QFuture<void> LibraryStore::runSave(QFuture<void> previous, std::shared_ptr<QPromise<void>> done, quint64 serial) {
  // Ends also when the store goes away meanwhile and this frame is destroyed at an await.
  struct ActivityEnd {
    ~ActivityEnd() { WriteActivity::end(); }
  } activity;
  try {
    co_await previous;
  } catch (...) {
    // Another save's failure is its caller's.
  }
  std::exception_ptr failure;
  try {
    QFuture<void> steps = saveSteps();
    co_await steps;
  } catch (...) {
    failure = std::current_exception();
  }
  // The outcome goes through the promise because save() drops runSave's own future. Without
  // finish() the caller and the next save in the chain would wait without end.
  if (failure) done->setException(failure);
  done->finish();
  // With saves 1 and 2 queued, the end of 1 finds serial 2 and leaves the chain, which save 3 must
  // still wait for. The end of 2 clears it, and reloadFromFile then has nothing to wait for.
  if (m_saveChainSerial == serial) m_saveChain.reset();
}

QFuture<void> LibraryStore::saveSteps() {
  // Writing m_games alone is enough while no other window is expected, the file was read at the
  // start, and its elements were all understood. If one of these fails, the file may hold
  // something that memory lacks.
  const bool merge = m_watching || m_mustMerge || m_keepsUnreadable;
  // Held until this coroutine ends, so the lock spans the read, the merge, the write and the new
  // snapshot. Let go earlier, another window could write between this read and this write and lose
  // its change.
  std::shared_ptr<LockFile> lock;
  Json fileValue;
  if (merge) {
    const QString lockPath = m_file.path() + QStringLiteral(".lock");
    QFuture<std::shared_ptr<LockFile>> locking =
        QtConcurrent::run([lockPath]() { return std::shared_ptr<LockFile>(LockFile::acquire(lockPath, kLockTimeout)); });
    lock = co_await locking;
    if (!lock) appLog(QStringLiteral("Không khóa được danh sách Kho, vẫn lưu"));
    // Strict after a failed start-up read; otherwise a read that keeps failing also fails the
    // save rather than write this window's list over games other windows added.
    QFuture<Json> read = m_file.read(m_mustMerge ? ReadMode::Strict : ReadMode::Checked);
    fileValue = co_await read;
    if (!fileValue.is_null() && !fileValue.is_array()) {
      // Another program left something that is no list: it is kept aside, never written over.
      QFuture<std::optional<QString>> moved = QtConcurrent::run([path = m_file.path()]() { return JsonFileStore::setFileAside(path); });
      const std::optional<QString> aside = co_await moved;
      // Stops the save before anything is written, as the foreign content is still in its place.
      if (!aside) throw FileSystemError(QStringLiteral("rename"), m_file.path(), EEXIST);
      appLog(QStringLiteral("Danh sách Kho hỏng, đã cất thành ") + *aside);
    }
  }
  // Taken after the waits for the lock and the read, so edits made during them are part of this
  // save.
  JsonElements local = localList();
  JsonElements toWrite;
  if (merge) {
    const bool fileIsList = fileValue.is_array();
    toWrite = mergeLibraryLists(fileIsList, takeElements(std::move(fileValue)), local, snapshotOrEmpty());
    // The snapshot is left as it was, because the write may still fail. The games that other
    // windows added show up here through changed().
    setEntries(toWrite, false, true);
    // Read back from m_games, so elements that did not read as games are missing. As this list
    // becomes the snapshot, it must not hold them: the next merge would find them in the snapshot
    // but not here and take them for deleted.
    local = localList();
    m_mustMerge = false;
  } else {
    toWrite = local;
  }
  QFuture<QByteArray> encoding = encodeList(toWrite);
  QByteArray text = co_await encoding;
  QFuture<void> written = m_file.saveEncoded(std::move(text));
  co_await written;
  // Set after the write has succeeded; a failed write leaves the old base, and the changes still
  // count as local next time. It takes the list gathered above rather than m_games, so an edit
  // made during the write counts as new for the save that follows.
  rememberSnapshot(local);
}

// Encodes the elements that have no text yet and joins it with the text kept from the last save,
// so changing one game does not encode the whole library again. Saves run one after another, so no
// two calls work on m_encoded together.
QFuture<QByteArray> LibraryStore::encodeList(JsonElements list) {
  struct Part {
    JsonElement element;
    std::shared_ptr<const QByteArray> text;  // null: still to encode
  };
  std::vector<Part> parts;
  parts.reserve(list.size());
  for (JsonElement& e : list) {
    auto it = m_encoded.find(e.get());
    parts.push_back(Part{std::move(e), it != m_encoded.end() ? it->second.second : nullptr});
  }
  // The elements are never changed once made, so the worker may read them.
  QFuture<std::vector<Part>> encoded = QtConcurrent::run([parts = std::move(parts)]() mutable {
    for (Part& p : parts) {
      if (p.text) continue;
      // An element of the list sits one indent deep: each of its lines gains two spaces.
      QByteArray text = QByteArray::fromStdString(JsonFileStore::encode(*p.element));
      // Line breaks inside JSON strings are written as escapes, so the breaks found here are
      // layout alone. An object whose lines start at columns 0, 2 and 0 comes out with them at 2,
      // 4 and 2.
      text.replace('\n', QByteArrayLiteral("\n  "));
      text.prepend("  ");
      p.text = std::make_shared<const QByteArray>(std::move(text));
    }
    // parts is a member of the lambda, not a local variable, so a plain return would copy the
    // vector.
    return std::move(parts);
  });
  std::vector<Part> done = co_await encoded;
  // Rebuilt from the list just encoded, which drops the text of elements no longer in it. The map
  // keeps a shared pointer next to each text, so an address used as a key cannot pass to another
  // element meanwhile.
  m_encoded.clear();
  // Four bytes for the opening and closing lines and two for a separator after each element.
  // Elements of 10 and 20 bytes reserve 38 and fill 36, as the last one has no separator.
  qsizetype size = 4;
  for (const Part& p : done) {
    m_encoded.emplace(p.element.get(), std::pair{p.element, p.text});
    size += p.text->size() + 2;
  }
  if (done.empty()) co_return QByteArrayLiteral("[]");
  QByteArray out;
  out.reserve(size);
  out.append("[\n");
  for (size_t i = 0; i < done.size(); ++i) {
    if (i > 0) out.append(",\n");
    out.append(*done[i].text);
  }
  out.append("\n]");
  co_return out;
}

QFuture<void> LibraryStore::reloadFromFile() {
  if (m_saveChain) {
    try {
      // A copy of the future, since the save resets m_saveChain when it ends. Its failure is
      // ignored here because the caller of that save receives it.
      QFuture<void> running = *m_saveChain;
      co_await running;
    } catch (...) {
    }
  }
  const quint64 saves = m_savesStarted;
  QFuture<Json> read = m_file.read(ReadMode::Lenient);
  Json value = co_await read;
  if (!value.is_array() || m_savesStarted != saves) co_return;  // a save that started will merge
  const JsonElements fileElements = takeElements(std::move(value));
  // The file canonicalised: each element that reads as an entry, written back as one.
  JsonElements canonical;
  canonical.reserve(fileElements.size());
  for (const JsonElement& element : fileElements) {
    if (std::optional<GameEntry> e = readEntry(element)) canonical.push_back(jsonOf(*e));
  }
  // Called for its effect: it turns entries put by at load into m_snapshot, which the next line
  // tests.
  snapshotOrEmpty();
  if (m_snapshot && qsizetype(canonical.size()) == m_snapshot->order.size()) {
    bool same = true;
    for (size_t i = 0; i < canonical.size() && same; ++i) {
      const QString id = idKey(*canonical[i]).value_or(QString());
      const JsonElement known = m_snapshot->entries.value(id);
      // An id that the snapshot lacks gives a null pointer, which has to be tested before the
      // contents are compared. Order counts too, so a list that was just rearranged is not taken
      // for the same.
      same = m_snapshot->order[qsizetype(i)] == id && known && (known == canonical[i] || *known == *canonical[i]);
    }
    // A save from this window also sets off the watch, and this return keeps it from rebuilding
    // the list and sending changed() again.
    if (same) co_return;  // what this process last read or wrote
  }
  // Edits here that no save has written yet differ from the snapshot, so they survive the reload.
  // The merge works on the elements as read, which keeps those that could not be decoded.
  const JsonElements merged = mergeLibraryLists(true, fileElements, localList(), snapshotOrEmpty());
  setEntries(merged, false, true);
  // The file as read, so that this process's own changes still count as local at the next merge.
  rememberSnapshot(canonical);
  m_mustMerge = false;
}

// Applies the change in memory straight away and then saves. The list holds the new entry even
// while the write is pending or if it fails. An id that is not listed is no error: nothing is
// written and the future is already finished.
QFuture<void> LibraryStore::updateEntry(QString id, std::function<GameEntry(const GameEntry&)> change) {
  const auto i = indexOf(id);
  if (!i) return readyFuture();
  m_games[*i] = change(m_games[*i]);
  return save();
}

QFuture<void> LibraryStore::setGameSettings(QString id, GameSettings settings) {
  return updateEntry(std::move(id), [settings](const GameEntry& e) {
    GameEntry out = e;
    out.settings = settings;
    return out;
  });
}

QFuture<void> LibraryStore::markPlayed(QString id) {
  return updateEntry(std::move(id), [](const GameEntry& e) { return e.copyWith({.lastPlayedAt = Timestamp::now()}); });
}

QFuture<void> LibraryStore::rename(QString id, QString name) {
  return updateEntry(std::move(id), [name = name.trimmed()](const GameEntry& e) {
    GameEntry out = e;
    out.name = name;
    return out;
  });
}

bool LibraryStore::insideGamesFolder(const QString& path) const {
  // The slash at the end keeps a neighbour such as games2 from matching. cleanPath resolves ".."
  // in the text first, so games/../x.jar counts as outside; games/sub/x.jar is refused as well,
  // because just files directly in the folder belong to the store.
  const QString folder = QDir::cleanPath(gamesFolder()) + u'/';
  const QString clean = QDir::cleanPath(path);
  return clean.startsWith(folder) && clean.size() > folder.size() && !clean.mid(folder.size()).contains(u'/');
}

QFuture<void> LibraryStore::remove(QString id) { return removeTask(std::move(id)); }

QFuture<void> LibraryStore::removeTask(QString id) {
  const auto i = indexOf(id);
  if (!i) co_return;
  // Taken out before the first await, as the index may be stale after it. The copy keeps the jar's
  // path for the deletion below.
  const GameEntry entry = m_games.takeAt(*i);
  // Only a jar of ours: an entry pointing elsewhere never deletes the user's own file.
  if (entry.jarPath && insideGamesFolder(*entry.jarPath)) {
    QFuture<void> deleted = QtConcurrent::run([path = *entry.jarPath]() {
      if (pathExists(path)) removeFile(path);
    });
    co_await deleted;
  }
  // Failures in here are logged and not passed on, so leftover game data does not stop the list
  // from being saved.
  QFuture<void> dataDeleted = deleteSavedData(id);
  co_await dataDeleted;
  QFuture<void> saved = save();
  co_await saved;
}

QFuture<void> LibraryStore::deleteSavedData(QString id) {
  // The id comes from library.json and becomes part of a path that is deleted with its contents.
  // An id like "../games" would lead out of the folder, and an empty one would name the folder of
  // all games' data; neither matches, and nothing is deleted.
  static const QRegularExpression safeId(QStringLiteral("^[A-Za-z0-9_-]+$"));
  if (!safeId.match(id).hasMatch()) return readyFuture();
  const QString folder = rmsFolder() + u'/' + id;
  return QtConcurrent::run([folder, id]() {
    try {
      if (pathExists(folder)) removeTree(folder);
    } catch (const std::exception& e) {
      appLog(QStringLiteral("Không xóa được dữ liệu lưu của game ") + id + QStringLiteral(": ") + errorText(e));
    }
  });
}

QFuture<std::optional<GameEntry>> LibraryStore::duplicate(QString id) { return duplicateTask(std::move(id)); }

QFuture<std::optional<GameEntry>> LibraryStore::duplicateTask(QString id) {
  const auto i = indexOf(id);
  if (!i) co_return std::nullopt;
  // A copy, because the entry can move or go away while the jar is being copied.
  const GameEntry source = m_games[*i];
  const QString newId = newGameId();
  std::optional<QString> jarPath;
  if (source.jarPath) {
    const QString target = gamesFolder() + u'/' + newId + QStringLiteral(".jar");
    // C++ allows no co_await inside a catch handler, so the exception is kept here and the
    // clean-up runs after the handler has ended.
    std::exception_ptr failure;
    try {
      QFuture<void> copied = QtConcurrent::run([from = *source.jarPath, target, folder = gamesFolder()]() {
        makeFolders(folder);
        copyFileFlushed(from, target);
      });
      co_await copied;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // A copy cut off by a read error leaves no half jar behind.
      QFuture<void> cleaned = QtConcurrent::run([target]() { deleteFileQuietly(target); });
      co_await cleaned;
      rethrowAsFormatError(failure);
    }
    jarPath = target;
  }
  // Counts the names that begin with the source's, the source included. "Snake" alone gives "Snake
  // (2)", and with "Snake" and "Snake (2)" listed the next copy is "Snake (3)". "Snake II" counts
  // as well.
  int k = 0;
  for (const GameEntry& e : m_games) {
    if (e.name.startsWith(source.name)) ++k;
  }
  // Settings, icon and the other fields come over from the source. The data the game saved under
  // its id is not copied, so the new id starts without any.
  GameEntry copy = source;
  copy.id = newId;
  copy.name = source.name + QStringLiteral(" (") + QString::number(k + 1) + u')';
  copy.jarPath = jarPath;
  copy.addedAt = Timestamp::now();
  m_games.append(copy);
  QFuture<void> saved = save();
  co_await saved;
  co_return copy;
}

QFuture<void> LibraryStore::moveLibraryEntry(int from, int to) {
  if (from < 0 || from >= m_games.size() || from == to) return readyFuture();
  GameEntry entry = m_games.takeAt(from);
  // The target is an index into the list after the entry was taken out. Moving 0 to 2 in a, b, c,
  // d gives b, c, a, d. A target of 99 is held to the end and a negative one to the start.
  m_games.insert(std::clamp<qsizetype>(to, 0, m_games.size()), std::move(entry));
  return save();
}

QFuture<void> LibraryStore::fillMissingIcons(JarInspector& core) { return fillMissingIconsTask(&core); }

QFuture<void> LibraryStore::fillMissingIconsTask(JarInspector* core) {
  bool changedAny = false;
  // The loop runs over a copy because m_games can change at each await, which would break an
  // iteration over it.
  const QList<GameEntry> entries = m_games;
  for (const GameEntry& entry : entries) {
    if (entry.iconPng || !entry.jarPath) continue;
    try {
      QFuture<bool> checked = QtConcurrent::run([path = *entry.jarPath]() { return pathExists(path); });
      const bool exists = co_await checked;
      if (!exists) continue;
      QFuture<JarDetails> inspection = core->inspectJar(*entry.jarPath, std::nullopt);
      const JarDetails details = co_await inspection;
      if (!details.icon) continue;
      if (const auto i = indexOf(entry.id)) {
        // The icon is set on the entry as it is now, found again by id, not on the copy taken at
        // the start. A rename or new settings made during the inspection are thereby kept.
        m_games[*i] = m_games[*i].copyWith({.iconPng = *details.icon});
        changedAny = true;
      }
    } catch (...) {
      // One game's jar may be broken; the others still get their icons.
    }
  }
  // One save after the loop covers the icons found, in place of one write of the library per game.
  if (changedAny) {
    QFuture<void> saved = save();
    co_await saved;
  }
}

QFuture<GameEntry> LibraryStore::addJar(std::optional<QByteArray> bytes, JarInspector& core, QString fileName,
                                        std::optional<QString> sourcePath) {
  return addJarTask(std::move(bytes), &core, std::move(fileName), std::move(sourcePath));
}

QFuture<GameEntry> LibraryStore::addJarTask(std::optional<QByteArray> bytes, JarInspector* core, QString fileName,
                                            std::optional<QString> sourcePath) {
  const QString id = newGameId();
  const QString target = gamesFolder() + u'/' + id + QStringLiteral(".jar");
  // Tells the undo below whether the entry had reached the list when the failure came.
  bool listed = false;
  std::exception_ptr failure;
  try {
    QFuture<qint64> stored = storeJarFile(gamesFolder(), target, bytes, sourcePath);
    const qint64 size = co_await stored;
    // Inspects the stored copy rather than the source, so what is checked is the file that will be
    // played, even if the source changes meanwhile.
    QFuture<JarDetails> inspection = core->inspectJar(target, std::nullopt);
    const JarDetails summary = co_await inspection;
    GameEntry entry = entryFromJar(id, summary, fileName, target, size, Timestamp::now());
    entry.name = withoutJarSuffix(fileName).trimmed();
    if (entry.name.isEmpty()) entry.name = entry.midletName;
    entry.settings = newGameSettings();
    // Added after the jar is on disk and inspected, so the list does not name a file that is
    // missing or is no game.
    m_games.append(entry);
    listed = true;
    QFuture<void> saved = save();
    co_await saved;
    co_return entry;
  } catch (...) {
    failure = std::current_exception();
  }
  if (listed) {
    // Searched again, because the save that failed gave other code time to move or delete entries.
    // The second changed() takes the game off the screen, as save() had already announced it.
    if (const auto i = indexOf(id)) m_games.removeAt(*i);
    Q_EMIT changed();
  }
  QFuture<void> cleaned = QtConcurrent::run([target]() { deleteFileQuietly(target); });
  co_await cleaned;
  rethrowAsFormatError(failure);
}

QFuture<GameEntry> LibraryStore::replaceJar(QString id, std::optional<QByteArray> bytes, JarInspector& core,
                                            QString fileName, std::optional<QString> sourcePath) {
  return replaceJarTask(std::move(id), std::move(bytes), &core, std::move(fileName), std::move(sourcePath));
}

QFuture<GameEntry> LibraryStore::replaceJarTask(QString id, std::optional<QByteArray> bytes, JarInspector* core,
                                                QString fileName, std::optional<QString> sourcePath) {
  // Checked before any file is written. The copy serves for nothing else; the state to update is
  // read again once the new jar is in place.
  const std::optional<GameEntry> entry = findById(id);
  if (!entry) throw FormatError(kNotFoundText);
  // The ending .new keeps a file left by an interrupted replacement out of the *.jar listing in
  // recoverGamesTask, so it does not come back as a game.
  const QString temporary = gamesFolder() + u'/' + id + QStringLiteral(".jar.new");
  // Always the game's own name in games/: a jarPath that points elsewhere is never written over.
  const QString target = gamesFolder() + u'/' + id + QStringLiteral(".jar");
  std::exception_ptr failure;
  try {
    QFuture<qint64> stored = storeJarFile(gamesFolder(), temporary, bytes, sourcePath);
    const qint64 size = co_await stored;
    // A file that is no game fails here, before the old jar is touched.
    QFuture<JarDetails> inspection = core->inspectJar(temporary, std::nullopt);
    const JarDetails summary = co_await inspection;
    QFuture<void> renamed = QtConcurrent::run([temporary, target]() { renameFile(temporary, target); });
    co_await renamed;
    // The game may have been deleted while the file was stored and inspected. The jar just renamed
    // would then belong to no entry, so it is removed before the failure is reported.
    const auto i = indexOf(id);
    if (!i) {
      QFuture<void> dropped = QtConcurrent::run([target]() { deleteFileQuietly(target); });
      co_await dropped;
      throw FormatError(kNotFoundText);
    }
    const GameEntry old = m_games[*i];
    // The name counts as the user's when it matches neither what the old file nor the old
    // manifest would have named it.
    const QString oldFileBase = withoutJarSuffix(old.fileName).trimmed();
    const QString oldMidlet = old.midletName.trimmed();
    const QString current = old.name.trimmed();
    const bool anyKnown = !oldFileBase.isEmpty() || !oldMidlet.isEmpty();
    // With old file snake.jar, suite "Snake" and name "snake", the name came from the file, so a
    // new file snake2.jar renames the game to "snake2". "My Snake" matches neither and stays. When
    // neither old name is known the choice cannot be told, and the name is replaced.
    const bool chosen = anyKnown && (oldFileBase.isEmpty() || current != oldFileBase) &&
                        (oldMidlet.isEmpty() || current != oldMidlet);
    QString name = old.name;
    if (!chosen) {
      QString fresh = withoutJarSuffix(fileName).trimmed();
      if (fresh.isEmpty()) fresh = summary.name.trimmed();
      // If the new file and its manifest both give a blank name, the old name stays.
      if (!fresh.isEmpty()) name = fresh;
    }
    // Starts from the old entry, so the id, settings and dates carry over. An icon is replaced
    // only if the new jar has one.
    GameEntry updated = old;
    updated.name = name;
    updated.midletName = summary.name.trimmed();
    updated.vendor = summary.vendor;
    updated.version = summary.version;
    updated.profile = summary.profile;
    updated.configuration = summary.configuration;
    updated.fileName = fileName;
    updated.jarPath = target;
    updated.sizeBytes = size;
    if (summary.icon) updated.iconPng = summary.icon;
    updated.isSample = false;
    m_games[*i] = updated;
    // An old jar of ours under another name is no longer anyone's.
    if (old.jarPath && *old.jarPath != target && insideGamesFolder(*old.jarPath)) {
      bool shared = false;
      // The entry already points to the new jar at this point, so it does not count itself. Two
      // entries may name the same file, and the jar then stays for the other one.
      for (const GameEntry& e : m_games) shared = shared || (e.jarPath && *e.jarPath == *old.jarPath);
      if (!shared) {
        QFuture<void> dropped = QtConcurrent::run([path = *old.jarPath]() { deleteFileQuietly(path); });
        co_await dropped;
      }
    }
    QFuture<void> saved = save();
    co_await saved;
    co_return updated;
  } catch (...) {
    failure = std::current_exception();
  }
  QFuture<void> cleaned = QtConcurrent::run([temporary]() { deleteFileQuietly(temporary); });
  co_await cleaned;
  rethrowAsFormatError(failure);
}

QFuture<GameEntry> LibraryStore::replaceJarLocked(QString id, std::optional<QByteArray> bytes, JarInspector& core,
                                                  QString fileName, std::optional<QString> sourcePath) {
  JarInspector* inspector = &core;
  // The temporary and the final file name both follow from the id, so two replacements of one game
  // at once would write the same files. The folder is part of the key, so stores of different
  // folders do not hold each other up.
  const QString key = QStringLiteral("jar|") + m_folder + u'|' + id;
  // The store may be gone by the time the lock is free, hence the QPointer and the check. The
  // inspector is held by plain pointer and has to outlive the wait as well as the work.
  return KeyedLock::run<GameEntry>(key, [self = QPointer<LibraryStore>(this), id, bytes, inspector, fileName, sourcePath]() {
    if (!self) return failedFuture<GameEntry>(FormatError(kNotFoundText));
    return self->replaceJarTask(id, bytes, inspector, fileName, sourcePath);
  });
}

QFuture<std::optional<GameEntry>> LibraryStore::findSameJar(QString file) { return findSameJarTask(std::move(file)); }

QFuture<std::optional<GameEntry>> LibraryStore::findSameJarTask(QString file) {
  try {
    QFuture<qint64> sized = QtConcurrent::run([file]() { return fileSize(file); });
    const qint64 size = co_await sized;
    QList<GameEntry> candidates;
    QStringList paths;
    for (const GameEntry& e : m_games) {
      // Compares the size recorded in the entry, which needs no disk access, so file contents are
      // read just for games that can match.
      if (e.sizeBytes == size && e.jarPath) {
        candidates.append(e);
        paths.append(*e.jarPath);
      }
    }
    if (candidates.isEmpty()) co_return std::nullopt;
    // candidates and paths were filled side by side, so the position found in one is valid in the
    // other. The worker gets the paths alone and does not touch m_games.
    QFuture<qsizetype> searched = QtConcurrent::run([file, paths]() -> qsizetype {
      const QByteArray wanted = readWholeFile(file);
      for (qsizetype i = 0; i < paths.size(); ++i) {
        if (!pathExists(paths[i])) continue;
        if (readWholeFile(paths[i], wanted.size()) == wanted) return i;
      }
      return -1;
    });
    const qsizetype index = co_await searched;
    if (index < 0) co_return std::nullopt;
    co_return candidates[index];
  } catch (...) {
    // A failure to read counts as no match, so the caller is told of no duplicate instead of
    // getting an error.
    co_return std::nullopt;
  }
}

void fixLibraryJarPaths(const QString& file, const QString& oldFolder, const QString& newFolder) {
  // Trailing slashes are cut so that "/data/a/" and "/data/a" behave alike; a lone "/" stays.
  auto withoutSlash = [](QString folder) {
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    return folder;
  };
  const QString from = withoutSlash(oldFolder);
  const QString to = withoutSlash(newFolder);
  try {
    if (!pathExists(file)) return;
    const QByteArray bytes = readWholeFile(file);
    // Works on the raw JSON instead of GameEntry, so fields and elements the program does not
    // understand are written back too. Text that does not parse throws, and the file is left as it
    // was. A store that has already loaded the list is not told of the new paths.
    Json value = Json::parse(QString::fromUtf8(bytes).toStdString());
    if (!value.is_array()) return;
    for (Json& element : value) {
      if (!element.is_object()) continue;
      auto it = element.find("jarPath");
      if (it == element.end() || !it->is_string()) continue;
      const QString path = jsonfields::toQString(*it);
      // Whole components: /data/Kavrilo must not match /data/Kavrilo2/...
      if (path == from || path.startsWith(from + u'/')) *it = jsonfields::fromQString(to + path.mid(from.size()));
    }
    writeFileAtomically(file, JsonFileStore::temporaryPath(file), QByteArray::fromStdString(JsonFileStore::encode(value)));
  } catch (const std::exception& e) {
    // The failure is logged and not passed on, so the caller cannot tell from this call whether
    // the paths were changed.
    appLog(QStringLiteral("Sửa đường dẫn file game trong kho lỗi: ") + errorText(e));
  }
}
