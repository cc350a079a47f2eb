/*
 * Builds the services of one window process and links them together. createServices finds the data
 * folder, creates the stores, loads library, settings and account side by side, then makes the
 * coordinator and calls wireServices before starting it. wireServices expects library and settings
 * to be set by then, since it connects to their signals only if they are there. The running games
 * and the coordinator tell each other of changes, with a shared flag that keeps a relayed change
 * from writing a heartbeat. The steps that follow a wait run on the UI thread.
 */
#include "startup/service_wiring.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

#include "account/api_client.h"
#include "account/api_defaults.h"
#include "account/device_identity.h"
#include "account/stand_in_account_controller.h"
#include "library/app_settings.h"
#include "library/json_file_store.h"
#include "library/library_store.h"
#include "shell/app_version.h"
#include "shell/keep_awake.h"
#include "startup/app_log.h"
#include "startup/app_services.h"
#include "startup/async.h"
#include "startup/core_loader.h"
#include "startup/data_directory.h"
#include "startup/game_core.h"
#include "startup/running_games.h"
#include "startup/timing.h"
#include "startup/window_coordinator.h"

namespace {


// The library reads icons through the core's jar inspection.
class CoreJarInspector final : public QObject, public JarInspector {
 public:
  CoreJarInspector(GameCore* core, QObject* parent) : QObject(parent), m_core(core) {}
  QFuture<JarDetails> inspectJar(std::optional<QString> path, std::optional<QByteArray> bytes) override {
    // The core is held by QPointer: once it is deleted, an inspection ends in a failed future
    // instead of reaching a dead object.
    if (!m_core) return failedFuture<JarDetails>(AppError(QStringLiteral("không có lõi")));
    return m_core->inspectJar(path, bytes);
  }

 private:
  QPointer<GameCore> m_core;
};

// The account file's watch, kept by the container.
class AccountFileFollower final : public QObject {
 public:
  AccountFileFollower(std::unique_ptr<JsonFileWatch> watch, QObject* parent) : QObject(parent), m_watch(std::move(watch)) {}

 private:
  std::unique_ptr<JsonFileWatch> m_watch;
};

}  // namespace

QString serviceUserAgent() {
  return apiUserAgent(appVersionText(), QStringLiteral("Linux"), QSysInfo::kernelVersion());
}

void wireServices(AppServices* s) {
  if (!s->coordinator) s->coordinator = new WindowCoordinator(std::nullopt, std::nullopt, false, s);
  s->runningGames = new RunningGames(s);
  RunningGames* games = s->runningGames;
  WindowCoordinator* coordinator = s->coordinator;
  AppSettings* settings = s->settings;

  // A game's settings live in its library entry.
  if (s->library) {
    QObject::connect(s->library, &LibraryStore::changed, games, [games] {
      // Background hooks first, then the status text and changed(), which the connection further
      // down turns into a heartbeat.
      games->applyBackground();
      games->notifyChanged();
    });
    // The library keeps this callback, so the settings are held weakly; if they are gone, the
    // provider answers as it does for an unset keypad default.
    QPointer<AppSettings> settingsRef(settings);
    s->library->setDefaultSettingsProvider([settingsRef]() -> std::optional<GameSettings> {
      // None: the library's built-in defaults as they are.
      if (!settingsRef || !settingsRef->values().keypadDefault) return std::nullopt;
      return GameSettings::withKeypadOf(GameSettings(), *settingsRef->values().keypadDefault);
    });
  }
  s->catalogue();

  coordinator->setGamesSupplier([games] { return games->ids(); });
  // Other windows learn of a started or stopped game at once. A change that only relays the
  // other windows' list (below) writes nothing: the list came from the heartbeat itself.
  auto relaying = std::make_shared<bool>(false);
  QObject::connect(games, &RunningGames::changed, coordinator, [coordinator, relaying] {
    if (!*relaying) coordinator->heartbeatNow();
  });
  QObject::connect(coordinator, &WindowCoordinator::changed, games, [games, relaying] {
    *relaying = true;
    // The slot above runs inside this emit, both objects being on the UI thread, so it still sees
    // the flag as true and skips heartbeatNow; queued delivery would find it false again.
    // notifyChanged is not used because this process's own count, and so its status text, has not
    // changed.
    Q_EMIT games->changed();
    *relaying = false;
  });

  if (settings) {
    setKeepScreenOnCopy(settings->values().keepScreenOn);
    updateWakelock();
    QObject::connect(settings, &AppSettings::changed, s, [settings] {
      setKeepScreenOnCopy(settings->values().keepScreenOn);
      updateWakelock();
    });
  }
}

QFuture<AppServices*> createServices(GameCore* core, ServiceOptions options, QObject* parent) {
  // A process with a window id or the emulator option is not the main window: its account is set
  // read-only and it fills no icons.
  const bool mainWindow = !options.windowId && !options.emulator;
  // A folder given in the options also bypasses fixLibraryJarPaths, which is handed to
  // dataDirectory alone.
  QFuture<QString> data = options.dataFolder ? readyFuture(*options.dataFolder) : dataDirectory(&fixLibraryJarPaths);
  QPointer<QObject> owner(parent);
  QPointer<GameCore> coreRef(core);
  // If the folder lookup fails, this step is skipped and the failure goes to the caller. The step
  // returns a future of its own, which unwrap flattens into a single one.
  return data
      .then(uiThreadContext(),
            [options, mainWindow, owner, coreRef](const QString& folder) -> QFuture<AppServices*> {
              logTiming(QStringLiteral("dataDir"));
              const QDir dir(folder);
              auto* s = new AppServices(owner.data());
              s->core = coreRef.data();
              const QString libraryFolder = dir.filePath(QStringLiteral("library"));
              if (!QDir().mkpath(libraryFolder)) appLogError(QStringLiteral("Tạo thư mục Kho ") + libraryFolder, QStringLiteral("không tạo được"));
              s->library = new LibraryStore(libraryFolder, s);
              s->settings = new AppSettings(JsonFileStore(dir.filePath(QStringLiteral("prefs.json"))), s);
              ApiClientConfig api;
              api.baseUrl = defaultApiBaseUrl();
              api.userAgent = serviceUserAgent();
              auto* client = new ApiClient(api, s);
              s->account = new StandInAccountController(s);
              s->account->setApiClient(client);
              const JsonFileStore accountFile(dir.filePath(QStringLiteral("account.json")));

              QList<QFuture<void>> loads{s->library->load(), s->settings->load(), s->account->loadCache()};
              QPointer<AppServices> self(s);
              // whenAll completes once all three loads have ended, failed ones included, and the
              // results are not looked at, so a failed load does not stop the start.
              return QtFuture::whenAll(loads.begin(), loads.end())
                  .then(uiThreadContext(), [self, options, mainWindow, folder, accountFile](const QList<QFuture<void>>&) -> AppServices* {
                    // The container may be destroyed during the loads; the caller then gets a
                    // failure rather than a dangling pointer.
                    if (!self) throw AppError(QStringLiteral("dịch vụ đã bị huỷ"));
                    AppServices* s = self.data();
                    logTiming(QStringLiteral("loaded"));
                    // Without a stored identity (the normal case until one is kept) the core keeps
                    // its own default: nothing to tell the user.
                    QFuture<CoreDeviceIdentity> identity =
                        loadDeviceIdentity()
                            .then(uiThreadContext(), [](const DeviceIdentity& d) { return CoreDeviceIdentity{d.deviceId, d.kind, d.osLabel}; })
                            .onFailed(uiThreadContext(), [](const AppError&) { return CoreDeviceIdentity{}; });
                    s->deviceIdentityReady = passDeviceIdentityToCore(s->core, identity);
                    // Has to come before wireServices, which would otherwise make a coordinator
                    // without the window id.
                    s->coordinator = new WindowCoordinator(QDir(folder).filePath(QStringLiteral("procs")), options.windowId,
                                                           options.emulator, s);
                    s->library->watchFile();
                    s->settings->watchFile();
                    if (!mainWindow) {
                      s->account->setReadOnly(true);
                      QPointer<AccountController> account(s->account);
                      std::unique_ptr<JsonFileWatch> watch = accountFile.watch([account] {
                        if (account) account->loadCache();
                      });
                      // No local keeps the pointer: the follower is a child of s, and the watch
                      // ends with it.
                      if (watch) new AccountFileFollower(std::move(watch), s);
                    }
                    wireServices(s);
                    // Started only when the games supplier and both changed() links are set.
                    s->coordinator->start();
                    if (mainWindow && s->core) {
                      auto* inspector = new CoreJarInspector(s->core, s);
                      s->iconsFilled = s->library->fillMissingIcons(*inspector);
                    }
                    return s;
                  });
            })
      .unwrap();
}
