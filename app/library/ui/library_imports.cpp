/*
 * Connects the library's import logic to the window around it: adapters give the importer its
 * inspector, dialogs and pickers, and a launcher found from a widget opens the results. A path
 * handed in is first imported or matched by the importer, summed up in a toast if it was imported,
 * and then shown. Widgets and services are held through QPointer, since either may go while a
 * dialog or a close is pending.
 */
#include "library/ui/library_imports.h"

#include <QSet>
#include <QVariantMap>

#include "base/coroutine.h"
#include "base/app_errors.h"
#include "library/library_store.h"
#include "library/ui/jar_file_dialog.h"
#include "library/ui/game_launcher.h"
#include "kit/app_scope.h"
#include "library/ui/import_dialogs.h"
#include "kit/toast.h"
#include "startup/app_services.h"
#include "core_client/game_core.h"
#include "library/jar_inspection.h"
#include "startup/running_games.h"
#include "startup/window_channel.h"

namespace {

class ServicesJarInspector final : public JarInspector {
 public:
  explicit ServicesJarInspector(AppServices* services) : m_services(services) {}
  // Looks the core up at each call instead of at construction, so a core that is missing gives a
  // failed future rather than a null access.
  QFuture<JarDetails> inspectJar(std::optional<QString> path, std::optional<QByteArray> bytes) override {
    if (!m_services || !m_services->core) return failedFuture<JarDetails>(FormatError(QStringLiteral("Không Có Lõi Game")));
    return GameCoreJarInspector(m_services->core).inspectJar(std::move(path), std::move(bytes));
  }

 private:
  QPointer<AppServices> m_services;
};

ToastType toastType(ImportToastKind kind) {
  switch (kind) {
    case ImportToastKind::success: return ToastType::Success;
    case ImportToastKind::error: return ToastType::Error;
    case ImportToastKind::warning: return ToastType::Warning;
    case ImportToastKind::info: return ToastType::Info;
  }
  return ToastType::Info;
}

class ShellImportDialogs final : public ImportDialogs {
 public:
  explicit ShellImportDialogs(QWidget* context) : m_context(context) {}
  QFuture<std::optional<OverwriteChoice>> chooseOverwriteTarget(QList<GameEntry> candidates) override {
    if (!m_context) return readyFuture(std::optional<OverwriteChoice>());
    QList<OverwriteCandidate> rows;
    for (const GameEntry& e : candidates) {
      const CandidateLines lines = candidateLines(e);
      rows.append({e.id, lines.name, lines.midletName, lines.detail, e.iconPng.value_or(QByteArray())});
    }
    // The leading :: picks the free function, which the method of the same name would hide. The
    // candidates are captured by value because the answer may come after this call has returned.
    return ::chooseOverwriteTarget(m_context, rows)
        .then(m_context, [candidates](const std::optional<OverwriteAnswer>& answer) -> std::optional<OverwriteChoice> {
          // Keeps three outcomes apart: no answer is a cancel, an answer without an id becomes an
          // empty choice meaning a new game, and an id is turned back into its full entry. An id
          // that matches no candidate counts as a cancel too.
          if (!answer) return std::nullopt;
          if (!answer->entryId) return OverwriteChoice{};
          for (const GameEntry& e : candidates)
            if (e.id == *answer->entryId) return OverwriteChoice{e};
          return std::nullopt;
        });
  }
  void showToast(QString text, ImportToastKind kind) override {
    if (m_context) ::showToast(m_context, text, toastType(kind));
  }

 private:
  QPointer<QWidget> m_context;
};

// The runner's "pickJar": the chosen paths; none when the call failed (logged by the wrapper).
class RunnerJarPicker final : public WindowJarPicker {
 public:
  QFuture<std::optional<QStringList>> pickJar(bool multiple, QString title) override {
    if (!windowChannel()) return readyFuture(std::optional<QStringList>());
    QVariantMap args{{QStringLiteral("multiple"), multiple}, {QStringLiteral("title"), title}};
    return invokeWindowChannel(QStringLiteral("pickJar"), args)
        .then([](const std::optional<QVariant>& answer) -> std::optional<QStringList> {
          // Anything but a list counts as a failed call, while an empty list is passed on as an
          // answer, so the caller can tell the two apart.
          if (!answer || answer->typeId() != QMetaType::QVariantList) return std::nullopt;
          QStringList paths;
          for (const QVariant& v : answer->toList())
            if (v.typeId() == QMetaType::QString) paths.append(v.toString());
          return paths;
        });
  }
};

QSet<QString> libraryIds(const LibraryStore& library) {
  QSet<QString> ids;
  for (const GameEntry& e : library.games()) ids.insert(e.id);
  return ids;
}

// The play window's ways of opening a game, through the launcher handed in; without one (no
// play window in this build of the screens) nothing opens.
bool passesGate(QWidget* context, const GameEntry& entry) {
  GameLauncher* launcher = gameLauncherOf(context);
  return launcher && launcher->gate(context, entry);
}

void showInMainWindow(QWidget* context, const QString& gameId) {
  if (GameLauncher* launcher = gameLauncherOf(context)) launcher->showInMainWindow(context, gameId);
}

bool openOwnGameWindow(QWidget* context, const GameEntry& entry) {
  GameLauncher* launcher = gameLauncherOf(context);
  return launcher && launcher->openOwnWindow(entry.id, entry.name);
}

}  // namespace

// The importer takes references to the inspector, the dialogs and the library, so the first two
// are built before it; being declared last, it is also destroyed before them. The services and
// their library must not be null here.
LibraryImports::LibraryImports(AppServices* services, QWidget* context)
    : QObject(context), m_services(services), m_context(context) {
  m_inspector = std::make_unique<ServicesJarInspector>(services);
  m_dialogs = std::make_unique<ShellImportDialogs>(context);
  m_runnerPicker = std::make_unique<RunnerJarPicker>();
  m_platformPicker = std::make_unique<FileDialogJarPicker>(context);
  m_runner = m_runnerPicker.get();
  m_platform = m_platformPicker.get();
  QPointer<AppServices> ref(services);
  m_importer = std::make_unique<JarImporter>(*services->library, *m_inspector, *m_dialogs, [ref](QString id) {
    if (!ref || !ref->runningGames) return readyFuture();
    return ref->runningGames->close(id);
  });
}

LibraryImports::~LibraryImports() = default;

// Pickers passed in stay the caller's: only the raw pointer is kept, so they must live as long as
// an import may use them.
void LibraryImports::setPickers(WindowJarPicker* runner, PlatformJarPicker* platform) {
  m_runner = runner ? runner : m_runnerPicker.get();
  m_platform = platform ? platform : m_platformPicker.get();
}

QFuture<void> LibraryImports::importPickedJars() { return m_importer->importPickedJars(m_context, m_runner, *m_platform); }

QFuture<void> LibraryImports::openFile(QWidget* context, const QString& path, bool ownWindow) {
  return openTask(QPointer<QWidget>(context), path, ownWindow);
}

// A coroutine, so its parameters are taken by value: references could dangle once it suspends, and
// the QPointer shows afterwards whether the widget is still there.
QFuture<void> LibraryImports::openTask(QPointer<QWidget> context, QString path, bool ownWindow) {
  if (!m_services || !m_services->library) co_return;
  LibraryStore* library = m_services->library;
  // Taken before the import, as afterwards the library holds the entry either way. An id missing
  // from this set was added and is summed up as (1, {}, 0); one already in it was replaced, giving
  // (0, {}, 1).
  const QSet<QString> before = libraryIds(*library);
  QFuture<std::optional<std::pair<bool, GameEntry>>> opening = m_importer->openJarPath(context, path);
  const std::optional<std::pair<bool, GameEntry>> opened = co_await opening;
  if (!opened || !context) co_return;
  const auto& [imported, entry] = *opened;
  RunningGames* running = m_services->runningGames;
  if (imported) {
    const bool added = !before.contains(entry.id);
    m_importer->showImportSummary(added ? 1 : 0, {}, added ? 0 : 1);
    if (ownWindow) {
      QFuture<void> own = openGameInOwnWindow(context, entry);
      co_await own;
    } else if (passesGate(context, entry)) {
      showInMainWindow(context, entry.id);
    }
    co_return;
  }
  // For a jar already in the library, a running game is shown again without asking the gate, even
  // when a window of its own was wanted.
  if (running && running->isRunning(entry.id)) {
    showInMainWindow(context, entry.id);
    if (ownWindow) invokeFocusSelf();
  } else if (ownWindow) {
    if (passesGate(context, entry)) openOwnGameWindow(context, entry);
  } else if (passesGate(context, entry)) {
    showInMainWindow(context, entry.id);
  }
}

void playLibraryGame(QWidget* context, const GameEntry& entry) {
  if (passesGate(context, entry)) showInMainWindow(context, entry.id);
}

QFuture<void> openGameInOwnWindow(QWidget* context, const GameEntry& entry) {
  AppServices* services = context ? AppScope::find(context) : nullptr;
  QFuture<void> stopped = readyFuture();
  if (services && services->runningGames && services->runningGames->isRunning(entry.id))
    stopped = services->runningGames->close(entry.id);
  QPointer<QWidget> ref(context);
  // Taking the future itself rather than its value makes this run even when closing failed; the
  // exception is caught, so a failed stop does not keep the window from opening. A gate that says
  // no ends it without a toast.
  return stopped.then(context, [ref, entry](QFuture<void> f) {
    try {
      f.waitForFinished();
    } catch (...) {
    }
    if (!ref || !passesGate(ref, entry)) return;
    const bool started = openOwnGameWindow(ref, entry);
    if (started) showToast(ref, QStringLiteral("Đang Mở Cửa Sổ Riêng: ") + entry.name, ToastType::Success);
    else showToast(ref, QStringLiteral("Không Mở Được Cửa Sổ Riêng"), ToastType::Error);
  });
}
