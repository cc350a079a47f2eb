// Bringing .jar files into the library: picking them (the runner's dialog over the window
// channel, the platform's dialog as fallback), deciding for each whether it is a new game or a
// new version of a game with the same MIDlet name (asking the user), adding or replacing, opening
// a jar given by path (an identical jar already in the library is opened as it is), and the one
// toast that sums up a batch. The dialogs and toasts are drawn by the shell behind ImportDialogs;
// the runner's picker and the platform's picker sit behind their own interfaces. UI thread; the
// services given to JarImporter must outlive the futures it returns.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

#include "library/game_entry.h"
#include "library/jar_inspection.h"
#include "library/library_store.h"

inline constexpr char16_t kPickJarTitle[] = u"Chọn File Game Java (.jar)";

// One chosen file.
struct PickedJarFile {
  QString name;                      // without folders
  std::optional<QString> path;       // a local file
  std::optional<QByteArray> bytes;   // when the picker delivered the content
  std::optional<QString> record;     // the platform picker's own record of the file
};

// The picker record's bytes (the whole file); a read failure is the FileSystemError.
QFuture<QByteArray> readPickerFileBytes(QString record);
// The delivered bytes, else the file read through the picker's record (or its path).
QFuture<QByteArray> readPickedBytes(PickedJarFile file);

// The runner's "pickJar" on the window channel: the chosen paths, an empty list when the user
// cancelled, none when the runner does not offer the method; a failure is a platform error.
class WindowJarPicker {
 public:
  virtual ~WindowJarPicker() = default;
  virtual QFuture<std::optional<QStringList>> pickJar(bool multiple, QString title) = 0;
};

// The platform's file-open dialog, filtered to the extension jar.
class PlatformJarPicker {
 public:
  virtual ~PlatformJarPicker() = default;
  virtual QFuture<QList<PickedJarFile>> pickFiles(bool multiple, QString title) = 0;
};

// The runner's picker first (null: none), the platform's when the runner offers none or fails
// (logged "Chọn file .jar lỗi: "). Only paths ending in ".jar" (any case) are kept.
QFuture<QList<PickedJarFile>> pickJarFiles(WindowJarPicker* runner, PlatformJarPicker& platform, bool multiple = true);

enum class ImportResult { added, replaced, skipped };

struct ImportOutcome {
  ImportResult result = ImportResult::skipped;
  std::optional<GameEntry> entry;  // the game added or replaced
};

// The overwrite question's answer: the entry to overwrite, or none for a new entry.
struct OverwriteChoice {
  std::optional<GameEntry> entry;
};

enum class ImportToastKind { success, error, warning, info };

// What the shell draws for an import.
class ImportDialogs {
 public:
  virtual ~ImportDialogs() = default;
  // The dialog "Tên Này Đã Tồn Tại" over the sorted candidates (rows: candidateLines); none
  // when it was cancelled or closed.
  virtual QFuture<std::optional<OverwriteChoice>> chooseOverwriteTarget(QList<GameEntry> candidates) = 0;
  virtual void showToast(QString text, ImportToastKind kind) = 0;
};

// Played entries first, most recently played first; then the others, most recently added first.
QList<GameEntry> sortOverwriteCandidates(QList<GameEntry> candidates);

// "1.5 MB", "12 KB" or "—".
QString sizeText(qint64 bytes);
// A row of the picking view: the name, the trimmed midletName (may be empty) and the size text,
// " · " and lastPlayedText.
struct CandidateLines {
  QString name;
  QString midletName;
  QString detail;
};
CandidateLines candidateLines(const GameEntry& entry, Timestamp now = Timestamp::now());

// The toast text and kind of a batch; none when there is nothing to say.
std::optional<std::pair<QString, ImportToastKind>> importSummary(int added, const QStringList& errors, int replaced);

class JarImporter final : public QObject {
  Q_OBJECT

 public:
  // stopGame stops a game this process runs (RunningGames.close), completing when it stopped.
  JarImporter(LibraryStore& library, JarInspector& core, ImportDialogs& dialogs,
              std::function<QFuture<void>(QString gameId)> stopGame, QObject* parent = nullptr);
  Q_DISABLE_COPY_MOVE(JarImporter)

  // Imports one file (its path, else its bytes). A screen that is gone before the question
  // skips. Fails with FormatError (the user text).
  QFuture<ImportOutcome> importJar(QObject* screen, QString fileName, std::optional<QString> path,
                                   std::optional<QByteArray> bytes = std::nullopt);
  // Opens a jar by path: (false, entry) for a byte-identical jar in the library, (true, entry)
  // for the game imported or replaced, none otherwise (toasts for a missing file and a file that
  // is no game).
  QFuture<std::optional<std::pair<bool, GameEntry>>> openJarPath(QObject* screen, QString path);
  // Picks .jar files and imports them one after another; one summary toast at the end.
  QFuture<void> importPickedJars(QObject* screen, WindowJarPicker* runner, PlatformJarPicker& platform);
  void showImportSummary(int added, const QStringList& errors, int replaced);

 private:
  QFuture<ImportOutcome> importTask(QPointer<QObject> screen, QString fileName, std::optional<QString> path,
                                    std::optional<QByteArray> bytes);
  QFuture<std::optional<std::pair<bool, GameEntry>>> openTask(QPointer<QObject> screen, QString path);
  QFuture<void> importPickedTask(QPointer<QObject> screen, WindowJarPicker* runner, PlatformJarPicker* platform);

  LibraryStore& m_library;
  JarInspector& m_core;
  ImportDialogs& m_dialogs;
  std::function<QFuture<void>(QString)> m_stopGame;
};

// Picks one jar and hands its path to openFile while the screen exists (the emulator home).
QFuture<void> pickAndOpenJar(QObject* screen, WindowJarPicker* runner, PlatformJarPicker& platform,
                             std::function<void(QString path)> openFile);
