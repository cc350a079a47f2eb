/*
 * Carries a chosen .jar from the file dialog to an entry in the library. A pick gives a list of
 * files, and each goes through importTask, which reads the game's name, asks about overwriting
 * when the library already knows that name, and then adds or replaces. Opening by path looks for
 * an identical jar first and imports only when there is none. The coroutines hold the screen as a
 * QPointer, so that a step after a wait can tell whether it still exists. A batch handles its
 * files in turn and ends in one toast.
 */
#include "library/jar_import.h"

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

#include "base/coroutine.h"
#include "base/file_ops.h"
#include "base/app_errors.h"
#include "base/app_log.h"

namespace {

// Cuts after the later of the two separators. With neither present lastIndexOf gives -1, so cut +
// 1 is 0 and the whole text is kept.
QString lastComponent(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return path.mid(cut + 1);
}

// The pickers are held as raw pointers across the waits, so both must live until the future
// finishes. None or an AppError from the runner falls through to the platform's dialog; an empty
// list is a real answer, the user's cancel, and returns without opening a second dialog.
QFuture<QList<PickedJarFile>> pickTask(WindowJarPicker* runner, PlatformJarPicker* platform, bool multiple) {
  const QString title = QString::fromUtf16(kPickJarTitle);
  if (runner) {
    try {
      QFuture<std::optional<QStringList>> picked = runner->pickJar(multiple, title);
      std::optional<QStringList> paths = co_await picked;
      if (paths) {
        QList<PickedJarFile> files;
        for (const QString& path : *paths) {
          // Only name and path are filled in, so the content is read later from the path.
          if (path.toLower().endsWith(QStringLiteral(".jar"))) files.append(PickedJarFile{lastComponent(path), path, {}, {}});
        }
        co_return files;
      }
    } catch (const AppError& e) {
      appLog(QStringLiteral("Chọn file .jar lỗi: ") + e.text());
    }
  }
  QFuture<QList<PickedJarFile>> picked = platform->pickFiles(multiple, title);
  QList<PickedJarFile> files = co_await picked;
  // Keeps the single-file promise even if the platform's dialog delivers more.
  if (!multiple && files.size() > 1) files.resize(1);
  co_return files;
}

QFuture<void> pickAndOpenTask(QPointer<QObject> screen, WindowJarPicker* runner, PlatformJarPicker* platform,
                              std::function<void(QString)> openFile) {
  QFuture<QList<PickedJarFile>> picked = pickTask(runner, platform, false);
  const QList<PickedJarFile> files = co_await picked;
  // Opening needs a path, so a pick that brought only bytes or a record ends here. The screen is
  // tested after the wait because it may have been destroyed while the dialog was open.
  if (files.isEmpty() || !files.first().path || !screen) co_return;
  openFile(*files.first().path);
}

}  // namespace

// The lambda holds its own copy of the record, since the read runs on a pool thread and may
// outlast this call.
QFuture<QByteArray> readPickerFileBytes(QString record) {
  return QtConcurrent::run([record]() { return readWholeFile(record); });
}

// Content already in memory comes first, then the record, then the path. A file with none of them
// gives a failed future, so the caller meets this error where it awaits the read errors.
QFuture<QByteArray> readPickedBytes(PickedJarFile file) {
  if (file.bytes) return readyFuture(*file.bytes);
  if (file.record) return readPickerFileBytes(*file.record);
  if (file.path) return readPickerFileBytes(*file.path);
  return failedFuture<QByteArray>(ArgumentError(QStringLiteral("File đã chọn không có nội dung")));
}

QFuture<QList<PickedJarFile>> pickJarFiles(WindowJarPicker* runner, PlatformJarPicker& platform, bool multiple) {
  return pickTask(runner, &platform, multiple);
}

QFuture<void> pickAndOpenJar(QObject* screen, WindowJarPicker* runner, PlatformJarPicker& platform,
                             std::function<void(QString)> openFile) {
  return pickAndOpenTask(QPointer<QObject>(screen), runner, &platform, std::move(openFile));
}

// The first test settles pairs where exactly one game was played, whatever the dates; after it
// both or neither were, so checking a alone is enough. The stable sort keeps the given order for
// equal times.
QList<GameEntry> sortOverwriteCandidates(QList<GameEntry> candidates) {
  std::stable_sort(candidates.begin(), candidates.end(), [](const GameEntry& a, const GameEntry& b) {
    if (a.lastPlayedAt.has_value() != b.lastPlayedAt.has_value()) return a.lastPlayedAt.has_value();
    if (a.lastPlayedAt) return *a.lastPlayedAt > *b.lastPlayedAt;
    return a.addedAt > b.addedAt;
  });
  return candidates;
}

// 1048576 bytes are 1 MiB, so 1572864 gives "1.5 MB". Below that the KB are rounded to the nearest
// whole number: 1536 is 1.5 and gives "2 KB".
QString sizeText(qint64 bytes) {
  if (bytes >= 1048576) return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
  if (bytes > 0) return QString::number(std::llround(double(bytes) / 1024.0)) + QStringLiteral(" KB");
  return QStringLiteral("—");
}

CandidateLines candidateLines(const GameEntry& entry, Timestamp now) {
  return CandidateLines{entry.name, entry.midletName.trimmed(),
                        sizeText(entry.sizeBytes) + QStringLiteral(" · ") + lastPlayedText(entry.lastPlayedAt, now)};
}

// Two added, none replaced and one error give "Đã Thêm 2 Game · Lỗi 1 File — " with the first
// error's text, as a warning. Without errors the kind is success; with errors and nothing added or
// replaced it is error. Further errors show only in the count.
std::optional<std::pair<QString, ImportToastKind>> importSummary(int added, const QStringList& errors, int replaced) {
  if (added == 0 && replaced == 0 && errors.isEmpty()) return std::nullopt;
  QStringList parts;
  if (added > 0) parts.append(QStringLiteral("Đã Thêm ") + QString::number(added) + QStringLiteral(" Game"));
  if (replaced > 0) parts.append(QStringLiteral("Đã Ghi Đè ") + QString::number(replaced) + QStringLiteral(" Game"));
  if (!errors.isEmpty()) {
    parts.append(QStringLiteral("Lỗi ") + QString::number(errors.size()) + QStringLiteral(" File — ") + errors.first());
  }
  ImportToastKind kind = ImportToastKind::warning;
  if (errors.isEmpty()) kind = ImportToastKind::success;
  else if (added == 0 && replaced == 0) kind = ImportToastKind::error;
  return std::pair{parts.join(QStringLiteral(" · ")), kind};
}

JarImporter::JarImporter(LibraryStore& library, JarInspector& core, ImportDialogs& dialogs,
                         std::function<QFuture<void>(QString)> stopGame, QObject* parent)
    : QObject(parent),
      m_library(library), m_core(core), m_dialogs(dialogs), m_stopGame(std::move(stopGame)) {}

QFuture<ImportOutcome> JarImporter::importJar(QObject* screen, QString fileName, std::optional<QString> path,
                                              std::optional<QByteArray> bytes) {
  return importTask(QPointer<QObject>(screen), std::move(fileName), std::move(path), std::move(bytes));
}

// Reading the name comes first because it also tests the jar: a file that is no game fails here
// with FormatError, before any question or change to the library. A default ImportOutcome means
// skipped, with no entry.
QFuture<ImportOutcome> JarImporter::importTask(QPointer<QObject> screen, QString fileName, std::optional<QString> path,
                                               std::optional<QByteArray> bytes) {
  QFuture<QString> nameRead = readJarName(bytes, m_core, path);
  const QString midletName = co_await nameRead;
  QList<GameEntry> candidates = m_library.entriesWithMidletName(midletName);
  if (!candidates.isEmpty()) {
    // The screen matters only when a question must be asked; a game with a new name is added even
    // if the screen has closed.
    if (!screen) co_return ImportOutcome{};
    QFuture<std::optional<OverwriteChoice>> asked =
        m_dialogs.chooseOverwriteTarget(sortOverwriteCandidates(std::move(candidates)));
    const std::optional<OverwriteChoice> choice = co_await asked;
    if (!choice) co_return ImportOutcome{};
    // An answer without an entry asks for a separate game, so control leaves this block and
    // reaches addJar.
    if (choice->entry) {
      const QString id = choice->entry->id;
      // An empty function means there is nothing to stop. The wait comes before the replacement,
      // as otherwise the jar would change under a running game.
      if (m_stopGame) {
        QFuture<void> stopped = m_stopGame(id);
        co_await stopped;
      }
      QFuture<GameEntry> replacing = m_library.replaceJarLocked(id, bytes, m_core, fileName, path);
      GameEntry updated = co_await replacing;
      co_return ImportOutcome{ImportResult::replaced, std::move(updated)};
    }
  }
  QFuture<GameEntry> adding = m_library.addJar(bytes, m_core, fileName, path);
  GameEntry added = co_await adding;
  co_return ImportOutcome{ImportResult::added, std::move(added)};
}

QFuture<std::optional<std::pair<bool, GameEntry>>> JarImporter::openJarPath(QObject* screen, QString path) {
  return openTask(QPointer<QObject>(screen), std::move(path));
}

QFuture<std::optional<std::pair<bool, GameEntry>>> JarImporter::openTask(QPointer<QObject> screen, QString path) {
  const QString fileName = lastComponent(path);
  // The disk is queried on a pool thread so that a slow drive does not stall the UI. A folder, or
  // an exception during the query, counts as a missing file and leads to the same toast.
  QFuture<bool> checked = QtConcurrent::run([path]() {
    try {
      return pathExists(path) && !isFolder(path);
    } catch (...) {
      return false;
    }
  });
  const bool exists = co_await checked;
  if (!exists) {
    m_dialogs.showToast(QStringLiteral("Không Tìm Thấy File: ") + fileName, ImportToastKind::error);
    co_return std::nullopt;
  }
  QFuture<std::optional<GameEntry>> compared = m_library.findSameJar(path);
  // False tells the caller that nothing was imported. Looking before importing means that opening
  // a jar the library already holds raises no overwrite question.
  if (std::optional<GameEntry> same = co_await compared) co_return std::pair{false, *same};
  if (!screen) co_return std::nullopt;
  // The try block returns on success, so the code after it runs only with this text set by a
  // FormatError. Other errors leave through the returned future.
  std::optional<QString> formatMessage;
  try {
    QFuture<ImportOutcome> importing = importTask(screen, fileName, path, std::nullopt);
    const ImportOutcome outcome = co_await importing;
    // The entry the import made or replaced, not merely the first of the same file name.
    if (!screen || outcome.result == ImportResult::skipped || !outcome.entry) co_return std::nullopt;
    co_return std::pair{true, *outcome.entry};
  } catch (const FormatError& e) {
    formatMessage = e.text();
  }
  if (screen) {
    m_dialogs.showToast(QStringLiteral("Không Mở Được ") + fileName + QStringLiteral(" — ") + *formatMessage,
                        ImportToastKind::error);
  }
  co_return std::nullopt;
}

QFuture<void> JarImporter::importPickedJars(QObject* screen, WindowJarPicker* runner, PlatformJarPicker& platform) {
  return importPickedTask(QPointer<QObject>(screen), runner, &platform);
}

QFuture<void> JarImporter::importPickedTask(QPointer<QObject> screen, WindowJarPicker* runner, PlatformJarPicker* platform) {
  QFuture<QList<PickedJarFile>> picked = pickTask(runner, platform, true);
  const QList<PickedJarFile> files = co_await picked;
  if (files.isEmpty()) co_return;
  int added = 0, replaced = 0;
  QStringList errors;
  // Each import is awaited before the next begins, so at most one overwrite question is open at a
  // time and each name lookup runs after the previous file was added or replaced.
  for (const PickedJarFile& file : files) {
    if (!screen) co_return;  // the screen went away: no summary
    std::optional<QByteArray> bytes = file.bytes;
    // A file with a path is left to the import to read; content is fetched here only when the
    // picker gave neither a path nor bytes.
    if (!file.path && !bytes) {
      QFuture<QByteArray> read = readPickedBytes(file);
      bytes = co_await read;
    }
    // A FormatError is noted against its own file and the loop goes on. A skipped file is counted
    // nowhere, so a batch in which every question was cancelled shows no toast.
    try {
      QFuture<ImportOutcome> importing = importTask(screen, file.name, file.path, bytes);
      const ImportOutcome outcome = co_await importing;
      if (outcome.result == ImportResult::added) ++added;
      else if (outcome.result == ImportResult::replaced) ++replaced;
    } catch (const FormatError& e) {
      errors.append(file.name + QStringLiteral(": ") + e.text());
    }
  }
  if (screen) showImportSummary(added, errors, replaced);
}

void JarImporter::showImportSummary(int added, const QStringList& errors, int replaced) {
  if (auto summary = importSummary(added, errors, replaced)) m_dialogs.showToast(summary->first, summary->second);
}
