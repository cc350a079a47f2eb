#include "image/app_start.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "account/account_controller.h"
#include "library/library_store.h"
#include "base/app_log.h"
#include "startup/app_services.h"
#include "base/async.h"
#include "base/coroutine.h"
#include "startup/channel/file_argument.h"
#include "core_client/core_loader.h"
#include "library/jar_inspection.h"
#include "startup/data_directory.h"
#include "core_client/game_core.h"
#include "startup/instance_registry.h"
#include "startup/registry_decisions.h"
#include "startup/registry_system.h"
#include "image/service_wiring.h"
#include "image/services_frame.h"
#include "startup/system_notifications.h"
#include "base/timing.h"
#include "startup/trusted_roots.h"
#include "startup/window_channel.h"
#include "startup/window_coordinator.h"
#include "startup/window_geometry.h"

namespace {

QString procsOf(const QString& data) { return QDir(data).filePath(QStringLiteral("procs")); }

// Continuations run in the application's context and check that the start still exists: work
// on a worker thread may finish after it is gone.
QObject* ui() { return QCoreApplication::instance(); }

}  // namespace

std::optional<QString> argValue(const QStringList& arguments, const QString& flag) {
  const qsizetype at = arguments.indexOf(flag);
  if (at < 0 || at + 1 >= arguments.size() || arguments[at + 1].isEmpty()) return std::nullopt;
  return arguments[at + 1];
}

QString gameWindowAppId(const QString& gameId) {
  QString id;
  for (const QChar c : gameId)
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) id.append(c);
  return QStringLiteral("Kavrilo.Window.") + id;
}

AppStart::AppStart(QStringList arguments, Hooks hooks, QObject* parent)
    : QObject(parent), m_arguments(std::move(arguments)), m_hooks(std::move(hooks)) {}

void AppStart::run() {
  if (m_ran) return;
  m_ran = true;
  installTrustedRoots();
  logTiming(QStringLiteral("main"));
  if (m_arguments.contains(QStringLiteral("--emulator"))) runEmulator();
  else runWindows();
}

void AppStart::finish(int code) {
  if (code == 0) Q_EMIT handedOver();
  if (m_hooks.exitProcess) m_hooks.exitProcess(code);
}

void AppStart::runEmulator() {
  m_mode = ProcessMode::EmulatorWindow;
  const QString file = findFileArgument(m_arguments);
  if (!file.isEmpty()) m_file = file;
  startServices(m_hooks.dataFolder.value_or(QString()));
}

void AppStart::runWindows() {
  m_id = argValue(m_arguments, QStringLiteral("--window"));
  m_title = argValue(m_arguments, QStringLiteral("--title"));
  if (!m_id) {
    const QString file = findFileArgument(m_arguments);
    // The receiving window runs in another folder: it must get the path whole.
    if (!file.isEmpty()) m_file = QFileInfo(file).absoluteFilePath();
  }
  m_mode = m_id ? ProcessMode::GameWindow : ProcessMode::MainWindow;
  if (m_id) {
    startServices(m_hooks.dataFolder.value_or(QString()));
    return;
  }
  QFuture<QString> data = m_hooks.dataFolder ? readyFuture(*m_hooks.dataFolder) : dataDirectory(&fixLibraryJarPaths);
  data.then(ui(), [this, self = QPointer<AppStart>(this)](const QString& folder) {
    if (!self) return;
    if (m_file) {
      decideForFile(folder);
      return;
    }
    // A plain start of the main window: the lock, or a live main window, or 5 s (the runner's
    // single instance keeps a second one away; either way this one starts).
    waitForMainLock(procsOf(folder)).then(ui(), [this, self, folder](bool) {
      if (self) startServices(folder);
    });
  });
}

void AppStart::decideForFile(const QString& data) {
  auto* library = new LibraryStore(QDir(data).filePath(QStringLiteral("library")), this);
  const QString procs = procsOf(data);
  library->load()
      .then(ui(), [library, this, self = QPointer<AppStart>(this)] {
        if (!self) return readyFuture(std::optional<GameEntry>());
        return library->findSameJar(*m_file);
      })
      .unwrap()
      .then(ui(), [this, self = QPointer<AppStart>(this), library, data, procs](const std::optional<GameEntry>& entry) {
        if (!self) return;
        library->deleteLater();
        if (!entry) {
          handFileToMain(procs, *m_file, true).then(ui(), [this, self, data, procs](bool handed) {
            if (!self) return;
            if (handed) return finish(0);
            if (holdMainLock(procs)) return startServices(data);
            retryHandOver(procs, *m_file).then(ui(), [this, self, data, procs](bool retried) {
              if (!self) return;
              if (retried) return finish(0);
              if (holdMainLock(procs)) return startServices(data);
              // Another process holds the main lock: a main window lives but has not answered
              // (hung, or still starting). Its request waits in procs until it reads them
              // again; a second main window would only compete with it.
              if (const auto error = writeRequestFile(procs, QStringLiteral("window:") + *m_file)) {
                appLogError(QStringLiteral("Gửi file cho cửa sổ chính"), *error);
                return startServices(data);
              }
              finish(0);
            });
          });
          return;
        }
        const GameEntry game = *entry;
        findLiveWindowForGame(procs, game.id).then(ui(), [this, self, game, data, procs](const std::optional<InstanceRecord>& record) {
          if (!self) return;
          if (record) {
            askWindowToShowGame(procs, *record, game.id);
            return finish(0);
          }
          if (!liveMainExists(procs) && holdMainLock(procs)) {
            // No main window: this process becomes it and shows the game in a window of its
            // own, as it does a new file, so that later starts have a main window to hand over to.
            return startServices(data);
          }
          m_mode = ProcessMode::GameWindow;
          m_id = game.id;
          m_title = game.name;
          m_file.reset();
          m_madeGameWindow = true;
          startServices(data);
        });
      });
}

void AppStart::startServices(const QString& data) {
  // Without kavrilo_core, jars are read by the library's own reader so that imports still work.
  setFallbackJarReader(&readJarSummary);
  QFuture<GameCore*> core = m_hooks.makeCore ? readyFuture(m_hooks.makeCore(this)) : loadCore(this);
  ServiceOptions options;
  options.windowId = m_id;
  options.emulator = m_mode == ProcessMode::EmulatorWindow;
  if (!data.isEmpty()) options.dataFolder = data;
  options.makeSecureStorage = m_hooks.makeSecureStorage;
  QPointer<AppStart> self(this);
  core.then(ui(),
            [this, self, options](GameCore* loaded) {
              if (!self) throw AppError(QStringLiteral("đã dừng"));
              if (m_mode != ProcessMode::EmulatorWindow) logTiming(QStringLiteral("core"));
              return createServices(loaded, options, this);
            })
      .unwrap()
      .then(ui(), [this, self](AppServices* services) {
        if (self) afterServices(services);
      })
      .onFailed(ui(), [this, self](const AppError& e) {
        if (!self) return;
        appLogError(QStringLiteral("Khởi động"), e.text());
        finish(1);
      });
}

void AppStart::afterServices(AppServices* s) {
  m_services = s;
  connectWindowCalls(s);
  WindowCoordinator* coordinator = s->coordinator;
  if (m_mode != ProcessMode::EmulatorWindow) logTiming(QStringLiteral("services"));
  if (timingEnabled() && s->account) s->account->setReadOnly(true);
  if (const std::optional<QString>& procs = coordinator->registryFolder()) checkDataFolder(QFileInfo(*procs).path());

  if (m_mode == ProcessMode::EmulatorWindow) {
    if (m_file) coordinator->setPendingFirstFile(WindowCoordinator::PendingFile{*m_file, false});
    if (m_hooks.runAppRoot) m_hooks.runAppRoot(s);
    Q_EMIT rootStarted();
    return;
  }

  if (m_mode == ProcessMode::MainWindow) {
    if (m_file) coordinator->setPendingFirstFile(WindowCoordinator::PendingFile{*m_file, true});
    if (s->account) {
      s->account->setNotificationHook([](const QList<AccountNotification>& list) {
        QList<SystemNotice> notices;
        for (const AccountNotification& n : list) notices.append({n.title, n.message});
        showNotificationToasts(notices);
      });
    }
    if (m_hooks.runAppRoot) m_hooks.runAppRoot(s);
    logTiming(QStringLiteral("runApp"));
    Q_EMIT rootStarted();
    if (timingEnabled()) {
      startAutomaticDrops();
      return;
    }
    initNotifications();
    if (AccountController* account = s->account) {
      // The first sync and the session checks need the stored tokens: after the account's load.
      QPointer<AccountController> ref(account);
      // Watchers, not then(): a load still pending when the application object goes settles
      // during its teardown, and a then() whose context has gone fails Qt's assertion there.
      corofuture::whenSettled(s->accountLoaded, [ref] {
        if (!ref) return;
        corofuture::whenSettled(ref->syncAccount(), [ref] {
          if (ref && ref->isSignedIn()) requestNotificationPermission();
        });
        ref->startSessionChecks();
      });
    }
    return;
  }

  // A game's own window: the title asked for, else the game's name (started by hand with only
  // "--window").
  const std::optional<GameEntry> game = s->library ? s->library->findById(*m_id) : std::nullopt;
  if (m_title) setWindowTitle(*m_title);
  else if (game) setWindowTitle(game->name);
  if (m_madeGameWindow) {
    setWindowAppId(gameWindowAppId(*m_id));
    const std::optional<QString> sizes = coordinator->windowSizesFile();
    const QSizeF size = (sizes ? savedWindowSize(*sizes, *m_id) : std::nullopt).value_or(QSizeF(550, 450));
    setWindowSize(size.width(), size.height());
  }
  if (game && game->iconPng) setWindowIcon(*game->iconPng);
  if (m_hooks.runAppRoot) m_hooks.runAppRoot(s);
  Q_EMIT rootStarted();
}

void AppStart::checkDataFolder(const QString& data) {
  QPointer<AppStart> self(this);
  // Through fromPool: the continuation is attached while the pool may be finishing (async.h).
  corofuture::fromPool(QtConcurrent::run([data] { return probeFolderWritable(data); })).then(ui(), [this, self, data](const std::optional<QString>& reason) {
    if (!self || !reason) return;
    appLog(QStringLiteral("Thư mục dữ liệu không ghi được (") + *reason + QStringLiteral("): ") + data);
    if (m_hooks.dataFolderUnwritable) m_hooks.dataFolderUnwritable(*reason, data);
  });
}

void AppStart::startAutomaticDrops() {
  const QString first = qEnvironmentVariable("VQX_TEST_DROP");
  if (first.isEmpty()) return;
  startFrameTimingWatch();
  QPointer<AppServices> services = m_services;
  auto drop = [services](const QString& label, const QString& list) {
    logTiming(label);
    if (!services) return;
    for (const QString& path : list.split(QLatin1Char('|'))) services->coordinator->openFile(path, false);
  };
  QTimer::singleShot(1500, this, [drop, first] { drop(QStringLiteral("drop"), first); });
  const QString second = qEnvironmentVariable("VQX_TEST_DROP2");
  if (!second.isEmpty()) QTimer::singleShot(7000, this, [drop, second] { drop(QStringLiteral("drop2"), second); });
}
