/*
 * Takes a jar path to a playing game: the coordinator's opener leads to a task that imports the
 * jar, then shows the game in the main window or in a window of its own. The importer asks its
 * questions and reads jars through two small adapters, one over the shell's dialogs and one over
 * the core. The tasks are coroutines that can outlive the main window, so they hold it by a
 * guarded pointer and test it again after a wait before they go on.
 */
#include "play/ui/main_window_files.h"

#include <QSet>

#include "library/coroutine.h"
#include "library/jar_import.h"
#include "library/library_store.h"
#include "play/play_windows.h"
#include "play/ui/game_route.h"
#include "play/ui/play_page.h"
#include "shell/ui/app_scope.h"
#include "shell/ui/import_dialogs.h"
#include "shell/ui/toast.h"
#include "startup/app_log.h"
#include "startup/app_services.h"
#include "startup/async.h"
#include "startup/game_core.h"
#include "startup/running_games.h"
#include "startup/window_channel.h"
#include "startup/window_coordinator.h"

namespace {

ToastType toastTypeOf(ImportToastKind kind) {
  switch (kind) {
    case ImportToastKind::success: return ToastType::Success;
    case ImportToastKind::error: return ToastType::Error;
    case ImportToastKind::warning: return ToastType::Warning;
    case ImportToastKind::info: return ToastType::Info;
  }
  // Reached only by a value outside the listed kinds.
  return ToastType::Info;
}

// The parameters are taken by value because the coroutine goes on after its caller has returned; a
// reference could dangle by then.
QFuture<void> ownWindowTask(QPointer<QWidget> context, GameEntry game) {
  AppServices* services = context ? AppScope::find(context) : nullptr;
  if (!services) co_return;
  QPointer<RunningGames> games = services->runningGames;
  // A running game is closed before its own window is opened. If closing throws, the error is
  // logged and the opening still goes ahead.
  if (games && games->isRunning(game.id)) {
    QFuture<void> closed = games->close(game.id);
    try {
      co_await closed;
    } catch (const std::exception& e) {
      appLogError(QStringLiteral("Dừng game"), errorText(e));
    }
    // The main window may have been destroyed during the wait.
    if (!context) co_return;
  }
  if (!openGameGate(context, game)) co_return;
  const bool ok = playWindows().openGameWindow(game.id, game.name);
  if (!context) co_return;
  if (ok) showToast(context, QString::fromUtf16(kOwnWindowOpeningText) + game.name, ToastType::Success);
  else showToast(context, QString::fromUtf16(kOwnWindowFailedText), ToastType::Error);
}

}  // namespace

// The shell's overwrite question and toasts, shown over the main window.
class MainWindowFiles::Dialogs final : public ImportDialogs {
 public:
  explicit Dialogs(QPointer<QWidget> context) : m_context(std::move(context)) {}

  // There are three results: nothing when the question was dismissed or the window is gone, a
  // choice without an entry when the answer names no id, and a choice with the matching candidate
  // otherwise.
  QFuture<std::optional<OverwriteChoice>> chooseOverwriteTarget(QList<GameEntry> candidates) override {
    if (!m_context) return readyFuture(std::optional<OverwriteChoice>());
    QList<OverwriteCandidate> shown;
    for (const GameEntry& e : candidates)
      shown.append({e.id, e.name, e.midletName.trimmed(), e.sizeBytes, lastPlayedText(e.lastPlayedAt),
                    e.iconPng.value_or(QByteArray())});
    // The continuation runs on the application object's thread and owns a copy of the candidates,
    // since this call has returned by then.
    return ::chooseOverwriteTarget(m_context, shown)
        .then(QCoreApplication::instance(), [candidates](const std::optional<OverwriteAnswer>& answer) {
          if (!answer) return std::optional<OverwriteChoice>();
          OverwriteChoice choice;
          if (answer->entryId) {
            for (const GameEntry& e : candidates)
              if (e.id == *answer->entryId) choice.entry = e;
            // An answer naming no candidate is no answer.
            if (!choice.entry) return std::optional<OverwriteChoice>();
          }
          return std::optional<OverwriteChoice>(choice);
        });
  }
  void showToast(QString text, ImportToastKind kind) override {
    if (m_context) ::showToast(m_context, text, toastTypeOf(kind));
  }

 private:
  QPointer<QWidget> m_context;
};

// The library reads jars through the process's core.
class MainWindowFiles::Inspector final : public JarInspector {
 public:
  explicit Inspector(GameCore* core) : m_core(core) {}
  QFuture<JarDetails> inspectJar(std::optional<QString> path, std::optional<QByteArray> bytes) override {
    // Without a core the caller gets a failed future, so the error arrives the same way as one
    // from the inspection itself.
    if (!m_core) return failedFuture<JarDetails>(AppError(QStringLiteral("không có lõi")));
    return m_core->inspectJar(path, bytes);
  }

 private:
  QPointer<GameCore> m_core;
};

MainWindowFiles::MainWindowFiles(AppServices* services, QWidget* context)
    : QObject(context),
      m_services(services),
      m_context(context),
      m_dialogs(std::make_unique<Dialogs>(QPointer<QWidget>(context))),
      m_inspector(std::make_unique<Inspector>(services ? services->core : nullptr)) {
  if (services && services->library) {
    QPointer<RunningGames> games = services->runningGames;
    // The importer keeps using the inspector and the dialogs, so both are built before it. Its
    // callback closes a game by id, and gives a finished future once the running games object is
    // gone.
    m_importer = new JarImporter(*services->library, *m_inspector, *m_dialogs,
                                 [games](QString id) { return games ? games->close(id) : readyFuture(); }, this);
  }
}

// Left to the QObject base, the importer, a child of this object, would be deleted only after the
// members it uses. Deleting it here also takes it off the child list, so it is not deleted twice.
MainWindowFiles::~MainWindowFiles() {
  // The importer refers to the dialogs and the inspector: it goes first.
  delete m_importer;
  m_importer = nullptr;
}

QFuture<void> MainWindowFiles::openFile(QString path, bool ownWindow) {
  return openTask(m_context, std::move(path), ownWindow);
}

void MainWindowFiles::install() {
  WindowCoordinator* coordinator = m_services ? m_services->coordinator : nullptr;
  if (!coordinator) return;
  // The coordinator keeps the callback, so a guarded pointer turns a call after this object's end
  // into a finished future.
  QPointer<MainWindowFiles> self(this);
  coordinator->setOpener([self](const QString& path, bool ownWindow) {
    return self ? self->openFile(path, ownWindow) : readyFuture();
  });
  if (const std::optional<WindowCoordinator::PendingFile> first = coordinator->takePendingFirstFile())
    coordinator->openFile(first->path, first->ownWindow);
}

QFuture<void> MainWindowFiles::openTask(QPointer<QWidget> context, QString path, bool ownWindow) {
  if (!context || !m_importer || !m_services || !m_services->library) co_return;
  LibraryStore* library = m_services->library;
  // The ids are noted before the import changes the library; afterwards a new game could not be
  // told from a replaced one.
  QSet<QString> before;
  for (const GameEntry& g : library->games()) before.insert(g.id);
  QFuture<std::optional<std::pair<bool, GameEntry>>> opening = m_importer->openJarPath(context, path);
  const std::optional<std::pair<bool, GameEntry>> opened = co_await opening;
  // This object is a child of the context widget and goes with it, so the check also covers the
  // members used below.
  if (!opened || !context) co_return;
  const auto& [imported, game] = *opened;
  RunningGames* games = m_services->runningGames;
  if (!imported) {
    // The same jar is in the library already: its game opens as it is.
    if (games && games->isRunning(game.id)) {
      // A game that is already running is shown in the main window even when its own window was
      // asked for; that request then only brings the focus here.
      openGameInMainWindow(context, game.id);
      if (ownWindow) invokeFocusSelf();
    } else if (ownWindow) {
      if (openGameGate(context, game)) playWindows().openGameWindow(game.id, game.name);
    } else if (openGameGate(context, game)) {
      openGameInMainWindow(context, game.id);
    }
    co_return;
  }
  // An id known before the import means an overwrite: the summary gets 0 added and 1 replaced,
  // while a new id gives 1 and 0.
  const bool replaced = before.contains(game.id);
  m_importer->showImportSummary(replaced ? 0 : 1, {}, replaced ? 1 : 0);
  if (ownWindow) {
    // Waiting here keeps the returned future unfinished until the attempt to open the own window
    // has ended, including the closing of a running copy.
    QFuture<void> moved = openGameInOwnWindow(context, game);
    co_await moved;
    co_return;
  }
  if (openGameGate(context, game)) openGameInMainWindow(context, game.id);
}

QFuture<void> openGameInOwnWindow(QWidget* context, GameEntry game) {
  return ownWindowTask(QPointer<QWidget>(context), std::move(game));
}
