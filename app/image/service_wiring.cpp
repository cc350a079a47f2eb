#include "image/service_wiring.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

#include "account/account_controller.h"
#include "account/api_client.h"
#include "account/api_defaults.h"
#include "account/device_identity.h"
#include "account/secure_storage.h"
#include "library/app_settings.h"
#include "play/ui/play_game_launcher.h"
#include "shell/ui/play_window_bar.h"
#include "base/file_ops.h"
#include "base/json_file_store.h"
#include "library/library_store.h"
#include "shell/app_version.h"
#include "base/keep_awake.h"
#include "base/app_log.h"
#include "startup/app_services.h"
#include "base/async.h"
#include "base/coroutine.h"
#include "base/app_errors.h"
#include "core_client/core_loader.h"
#include "startup/data_directory.h"
#include "core_client/game_core.h"
#include "library/jar_inspection.h"
#include "startup/running_games.h"
#include "base/timing.h"
#include "startup/window_coordinator.h"

namespace {


// The library reads icons through the core's jar inspection.
class CoreJarInspector final : public QObject, public JarInspector {
 public:
  CoreJarInspector(GameCore* core, QObject* parent) : QObject(parent), m_core(core) {}
  QFuture<JarDetails> inspectJar(std::optional<QString> path, std::optional<QByteArray> bytes) override {
    if (!m_core) return failedFuture<JarDetails>(AppError(QStringLiteral("không có lõi")));
    return GameCoreJarInspector(m_core).inspectJar(std::move(path), std::move(bytes));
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

// The device identity, handed to the core once it is known (as passDeviceIdentityToCore). A
// coroutine, not a continuation: an identity still being read when the application ends (a
// keyring that answers slowly) goes with the application object, instead of being answered to
// a continuation whose context is already gone.
QFuture<void> handIdentityToCore(QPointer<GameCore> core, QFuture<DeviceIdentity> identity) {
  try {
    const DeviceIdentity d = co_await identity;
    if (core && !d.deviceId.isEmpty()) core->setDeviceInfo(d.deviceId, d.kind, d.osLabel);
  } catch (const std::exception& e) {
    appLogError(QStringLiteral("Đưa mã máy xuống lõi"), errorText(e));
  }
}

}  // namespace

QString serviceUserAgent() { return apiUserAgent(appVersionText(), QStringLiteral("Linux"), operatingSystemText()); }

void wireServices(AppServices* s) {
  if (!s->coordinator) s->coordinator = new WindowCoordinator(std::nullopt, std::nullopt, false, s);
  s->runningGames = new RunningGames(s);
  RunningGames* games = s->runningGames;
  WindowCoordinator* coordinator = s->coordinator;
  AppSettings* settings = s->settings;

  // A game's settings live in its library entry.
  if (s->library) {
    QObject::connect(s->library, &LibraryStore::changed, games, [games] {
      games->applyBackground();
      games->notifyChanged();
    });
    QPointer<AppSettings> settingsRef(settings);
    s->library->setDefaultSettingsProvider([settingsRef]() -> std::optional<GameSettings> {
      // None: the library's built-in defaults as they are.
      if (!settingsRef || !settingsRef->values().keypadDefault) return std::nullopt;
      return GameSettings::withKeypadOf(GameSettings(), *settingsRef->values().keypadDefault);
    });
  }
  s->catalogue();
  // The ways up: the library opens games through the play window, the play window shows the
  // shell's bar in a game's own window.
  s->launcher = &playGameLauncher();
  s->playChrome = &shellPlayWindowChrome();

  coordinator->setGamesSupplier([games] { return games->ids(); });
  // Other windows learn of a started or stopped game at once. A change that only relays the
  // other windows' list (below) writes nothing: the list came from the heartbeat itself.
  auto relaying = std::make_shared<bool>(false);
  QObject::connect(games, &RunningGames::changed, coordinator, [coordinator, relaying] {
    if (!*relaying) coordinator->heartbeatNow();
  });
  QObject::connect(coordinator, &WindowCoordinator::changed, games, [games, relaying] {
    *relaying = true;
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
  const bool mainWindow = !options.windowId && !options.emulator;
  QFuture<QString> data = options.dataFolder ? readyFuture(*options.dataFolder) : dataDirectory(&fixLibraryJarPaths);
  QPointer<QObject> owner(parent);
  QPointer<GameCore> coreRef(core);
  return data
      .then(uiThreadContext(),
            [options, mainWindow, owner, coreRef](const QString& folder) -> QFuture<AppServices*> {
              logTiming(QStringLiteral("dataDir"));
              const QDir dir(folder);
              auto* s = new AppServices(owner.data());
              s->core = coreRef.data();
              const QString libraryFolder = dir.filePath(QStringLiteral("library"));
              // The library, the saves and the account are the user's alone.
              try {
                makeFolders(libraryFolder);
                makeFolderPrivate(folder);
                makeFolderPrivate(libraryFolder);
              } catch (const FileSystemError& e) {
                appLogError(QStringLiteral("Tạo thư mục Kho ") + libraryFolder, e.text());
              }
              s->library = new LibraryStore(libraryFolder, s);
              s->settings = new AppSettings(JsonFileStore(dir.filePath(QStringLiteral("prefs.json"))), s);
              SecureStorage* storage = options.makeSecureStorage ? options.makeSecureStorage(s) : new KeychainStorage(
                                                                                                       QStringLiteral("Kavrilo"), KeychainStorage::kBoundMs, s);
              DeviceIdSources idSources{dir.filePath(QStringLiteral("device-id")), storage};
              idSources.writeStorageCopy = mainWindow;
              auto* identity = new DeviceIdentityLoader(idSources, s);
              QPointer<DeviceIdentityLoader> identityRef(identity);
              auto lookup = [identityRef]() {
                return identityRef ? identityRef->load() : failedFuture<DeviceIdentity>(AppError(QStringLiteral("đã dừng")));
              };
              ApiClientConfig api;
              api.baseUrl = apiBaseUrlSetting();
              api.userAgent = serviceUserAgent();
              api.extraCaCertificates = apiExtraCaCertificates();
              api.deviceIdentity = lookup;
              auto* client = new ApiClient(api, s);
              const JsonFileStore accountFile(dir.filePath(QStringLiteral("account.json")));
              s->account = new AccountController(AccountControllerParts{client, accountFile, storage, lookup}, s);
              if (!mainWindow) s->account->setReadOnly(true);
              s->deviceIdentity = identity;

              // The window waits for the library and the settings, not for the account: its
              // tokens come from the keyring, which may hang until its own bound.
              s->accountLoaded = s->account->loadCache();
              QList<QFuture<void>> loads{s->library->load(), s->settings->load()};
              QPointer<AppServices> self(s);
              return QtFuture::whenAll(loads.begin(), loads.end())
                  .then(uiThreadContext(), [self, options, mainWindow, folder, accountFile](const QList<QFuture<void>>&) -> AppServices* {
                    if (!self) throw AppError(QStringLiteral("dịch vụ đã bị huỷ"));
                    AppServices* s = self.data();
                    logTiming(QStringLiteral("loaded"));
                    s->deviceIdentityReady = handIdentityToCore(s->core, s->deviceIdentity->load());
                    s->coordinator = new WindowCoordinator(QDir(folder).filePath(QStringLiteral("procs")), options.windowId,
                                                           options.emulator, s);
                    s->library->watchFile();
                    s->settings->watchFile();
                    if (!mainWindow) {
                      QPointer<AccountController> account(s->account);
                      std::unique_ptr<JsonFileWatch> watch = accountFile.watch([account] {
                        if (account) account->loadCache();
                      });
                      if (watch) new AccountFileFollower(std::move(watch), s);
                    }
                    wireServices(s);
                    s->coordinator->start();
                    // A library file set aside gives back the games whose jars remain, in the
                    // window that set it aside; the main window then fills missing icons.
                    if (s->core && (mainWindow || s->library->fileTrouble())) {
                      auto* inspector = new CoreJarInspector(s->core, s);
                      QPointer<LibraryStore> library(s->library);
                      QPointer<CoreJarInspector> inspectorRef(inspector);
                      s->iconsFilled = s->library->recoverGames(*inspector)
                                           .then(uiThreadContext(), [library, inspectorRef, mainWindow](int) {
                                             if (!mainWindow || !library || !inspectorRef) return readyFuture();
                                             return library->fillMissingIcons(*inspectorRef);
                                           })
                                           .unwrap();
                    }
                    return s;
                  });
            })
      .unwrap();
}
