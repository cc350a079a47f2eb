// LibraryStore: the game library of one application process: the GameEntry list in library
// order over library.json in the library folder, with the jars in games/ and the games' saved
// data in rms/<id>. Every window process keeps its own store over the same folder, so:
// - a save re-reads the file and merges it three ways by game id (the file, this process's list,
//   and the snapshot: the file as this process last read or wrote it): local changes and
//   additions win, entries unchanged here take the file's version, games other windows added are
//   kept, games deleted here stay deleted; the read, merge and rename run under an inter-process
//   lock (library.json.lock) so that two windows' saves never lose each other's games;
// - the folder watch reloads and merges when another process rewrote the file;
// - a start-up read that failed makes the first save read strictly, so an empty list never
//   replaces a library that could not be read; a save whose read fails writes nothing;
// - an element of the file that does not read as an entry is skipped (logged once) and written
//   back unchanged by every merge.
// Saves of one store run one after another. Screens listen to changed(), which fires before a
// change reaches the disk. UI thread only; the store must outlive the futures it returns.
#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/game_entry.h"
#include "library/jar_inspection.h"
#include "base/json_file_store.h"

// One element of a library list, shared between the list, the snapshot and the entry cache
// instead of copied (a large library's list is megabytes of JSON).
using JsonElement = std::shared_ptr<const Json>;
using JsonElements = std::vector<JsonElement>;

// The library file as a process last read or wrote it: each game id's canonical JSON (its
// GameEntry::toJson, so that equal entries compare equal), and the ids in file order.
struct LibrarySnapshot {
  QHash<QString, JsonElement> entries;
  QStringList order;
};

// The three-way merge of a save or reload: the file's list, this process's list and its
// snapshot. Local entries that differ from the snapshot (changed or added here) win; others take
// the file's version (gone when the file lost them); ids of the snapshot missing locally are
// deleted; the order is the local one when known games were moved here, else the file's, and
// newcomers follow. Elements of the file without an id are kept at their place. A file that is
// no array (fileIsList false) gives the local list.
JsonElements mergeLibraryLists(bool fileIsList, JsonElements file, JsonElements local, const LibrarySnapshot& snapshot);
// The same over plain JSON lists.
Json mergeLibraryLists(const Json& file, const Json& local, const LibrarySnapshot& snapshot);

// What went wrong with library.json at start-up, for the user to be told: a damaged file, one
// that is no list or no regular file is set aside (setAsideAs) and the games whose jars remain
// in games/ are given back (recovered); an unreadable one is left alone (setAsideAs none).
struct LibraryFileTrouble {
  QString file;
  std::optional<QString> setAsideAs;
  int recovered = 0;
};

class LibraryStore final : public QObject {
  Q_OBJECT

 public:
  // The folder is the data folder's "library" (made by the start-up).
  explicit LibraryStore(QString libraryFolder, QObject* parent = nullptr);
  ~LibraryStore() override;
  Q_DISABLE_COPY_MOVE(LibraryStore)

  const QString& libraryFolder() const { return m_folder; }
  const JsonFileStore& fileStore() const { return m_file; }
  QString gamesFolder() const { return m_folder + QStringLiteral("/games"); }
  QString rmsFolder() const { return m_folder + QStringLiteral("/rms"); }

  // The settings of a newly added game; none (or no provider) gives the default GameSettings.
  void setDefaultSettingsProvider(std::function<std::optional<GameSettings>()> provider);

  // Start-up, once. Never fails with a file-system error: an unreadable file is logged
  // "Không đọc được danh sách Kho: " and leaves the list empty until a save merges strictly. A
  // list none of whose elements reads as an entry is set aside like a damaged file. First
  // deletes the temporary files of writes whose process has ended.
  QFuture<void> load();
  // Set by load() when library.json could not be used.
  const std::optional<LibraryFileTrouble>& fileTrouble() const { return m_trouble; }
  // Adds an entry for every jar games/<id>.jar that no entry (nor an element of the file kept
  // unread) names and that inspects as a game (id from the file name, the rest from its
  // manifest), saves once, and counts them in fileTrouble: the games of a file set aside, and
  // jars whose import or copy was cut off before its save. Nothing after a load that could not
  // read the file. The inspector must outlive the future.
  QFuture<int> recoverGames(JarInspector& core);
  // Starts the folder watch once; later calls do nothing.
  void watchFile();
  // Writes the list (merged with the file when watching); fails with the read's or the write's
  // error, the in-memory list keeping the change.
  QFuture<void> save();
  // The watch's handler: merges what another process wrote, writes nothing.
  QFuture<void> reloadFromFile();

  QList<GameEntry> games() const { return m_games; }
  std::optional<GameEntry> findById(const QString& id) const;
  // Entries (not samples) whose midletName equals the name, both trimmed, ignoring letter case.
  QList<GameEntry> entriesWithMidletName(const QString& name) const;
  // Unix time in microseconds, then a random number below 2^20, both in base 36.
  QString newGameId();

  // Each saves, except where nothing was found.
  QFuture<void> updateEntry(QString id, std::function<GameEntry(const GameEntry&)> change);
  QFuture<void> setGameSettings(QString id, GameSettings settings);
  QFuture<void> markPlayed(QString id);
  QFuture<void> rename(QString id, QString name);
  // Deletes the game's jar when it lies in games/, and its saved data.
  QFuture<void> remove(QString id);
  // A copy named "<name> (k+1)" with its own copy of the jar; no saved data is copied. A jar
  // that cannot be copied fails with FormatError (fileErrorText), leaving no entry and no file.
  QFuture<std::optional<GameEntry>> duplicate(QString id);
  // Moves the entry at `from` to `to` (clamped); nothing for an invalid from or from == to.
  QFuture<void> moveLibraryEntry(int from, int to);
  // Takes the icon of every game that has none from its jar; saves once if any was added. The
  // inspector must outlive the future.
  QFuture<void> fillMissingIcons(JarInspector& core);
  // Deletes rms/<id> for ids of letters, digits, "_" and "-" only; errors are logged. No save.
  QFuture<void> deleteSavedData(QString id);

  // Imports a jar (bytes, or the file at sourcePath) as a new game in games/<id>.jar. Fails only
  // with FormatError (the inspection's text or fileErrorText), leaving no entry and no file.
  QFuture<GameEntry> addJar(std::optional<QByteArray> bytes, JarInspector& core, QString fileName,
                            std::optional<QString> sourcePath = std::nullopt);
  // Puts a new jar in place of the game's, inspected first as games/<id>.jar.new; keeps the
  // game's id, dates, settings, catalogue link, saved data and a name the user chose. Fails only
  // with FormatError, leaving the old jar, the entry and no .jar.new.
  QFuture<GameEntry> replaceJar(QString id, std::optional<QByteArray> bytes, JarInspector& core, QString fileName,
                                std::optional<QString> sourcePath);
  // replaceJar under the game's jar lock ("jar|" + library folder + "|" + id).
  QFuture<GameEntry> replaceJarLocked(QString id, std::optional<QByteArray> bytes, JarInspector& core,
                                      QString fileName, std::optional<QString> sourcePath);
  // The game whose jar has exactly the bytes of the file, or none (also on any error).
  QFuture<std::optional<GameEntry>> findSameJar(QString file);

  // The watch, once watchFile ran (tests shorten its delay).
  JsonFileWatch* fileWatch() const { return m_watch.get(); }

 Q_SIGNALS:
  void changed();

 private:
  std::optional<qsizetype> indexOf(const QString& id) const;
  const LibrarySnapshot& snapshotOrEmpty();
  // The canonical JSON of an entry, kept while the entry stays as it is.
  JsonElement jsonOf(const GameEntry& entry) const;
  JsonElements localList() const;
  // The entry an element reads as (the cached one when its JSON is the element's); none for an
  // element that is no entry (logged once).
  std::optional<GameEntry> readEntry(const JsonElement& element);
  // Notes an element that is no entry (logged once per text): it is kept by every merge, and
  // its jar is never taken as an orphan.
  void noteUnreadable(const Json& element, const QString& why);
  // The load's setEntries (remember, no notify), reading the entries off the UI thread.
  QFuture<void> setLoadedEntries(JsonElements list);
  // Replaces the list by the entries read from the elements; unreadable ones are skipped.
  void setEntries(const JsonElements& list, bool remember, bool notify);
  // The same, letting go of each element once it is read.
  void setEntries(JsonElements&& list, bool remember, bool notify);
  void rememberSnapshot(const JsonElements& list);
  // The list encoded as JsonFileStore writes it, reusing the encoding of elements written before.
  QFuture<QByteArray> encodeList(JsonElements list);
  bool insideGamesFolder(const QString& path) const;
  GameSettings newGameSettings() const;

  QFuture<void> runSave(QFuture<void> previous, std::shared_ptr<QPromise<void>> done, quint64 serial);
  QFuture<void> saveSteps();
  QFuture<void> loadTask();
  QFuture<void> removeTask(QString id);
  QFuture<std::optional<GameEntry>> duplicateTask(QString id);
  QFuture<void> fillMissingIconsTask(JarInspector* core);
  QFuture<int> recoverGamesTask(JarInspector* core);
  QFuture<GameEntry> addJarTask(std::optional<QByteArray> bytes, JarInspector* core, QString fileName,
                                std::optional<QString> sourcePath);
  QFuture<GameEntry> replaceJarTask(QString id, std::optional<QByteArray> bytes, JarInspector* core,
                                    QString fileName, std::optional<QString> sourcePath);
  QFuture<std::optional<GameEntry>> findSameJarTask(QString file);

  QString m_folder;
  JsonFileStore m_file;
  QList<GameEntry> m_games;
  QRandomGenerator m_random;
  std::function<std::optional<GameSettings>()> m_defaultSettings;
  bool m_watching = false;
  std::unique_ptr<JsonFileWatch> m_watch;
  std::optional<LibrarySnapshot> m_snapshot;
  // The entries the snapshot is still to be made of (a load's), until a merge needs it.
  std::optional<QList<GameEntry>> m_snapshotGames;
  struct CachedEntry {
    GameEntry entry;
    JsonElement json;
  };
  mutable QHash<QString, CachedEntry> m_cache;  // by id
  // The encoding (at the list's indent) of each element last written, by element.
  std::unordered_map<const Json*, std::pair<JsonElement, std::shared_ptr<const QByteArray>>> m_encoded;
  std::optional<QFuture<void>> m_saveChain;
  quint64 m_saveChainSerial = 0;
  quint64 m_savesStarted = 0;
  bool m_mustMerge = false;
  std::optional<LibraryFileTrouble> m_trouble;
  bool m_keepsUnreadable = false;  // the file held elements that are not entries
  QSet<QString> m_unreadableIds, m_unreadableJarPaths;  // of those elements, never taken as orphans
  QSet<QString> m_loggedUnreadable;
};

// Rewrites the jarPath of every entry of a library.json that lies in oldFolder (a whole leading
// path component sequence, letter case as written) to lie in newFolder, through a temporary file
// and a rename. Does nothing for a missing file or one that is not a JSON array; errors are
// logged "Sửa đường dẫn file game trong kho lỗi: " and swallowed. Blocking: for the start-up's
// data-folder move, on its worker.
void fixLibraryJarPaths(const QString& file, const QString& oldFolder, const QString& newFolder);
