// The application image's export: the table the runner calls (start, channel messages, stop).
// It installs the runner's window channel, runs the start-up and, once the services exist,
// puts the application root into the runner's window. Nothing here lets an exception cross
// back into the runner.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <memory>

#include "play/coordinator_play_windows.h"
#include "play/ui/play_page.h"
#include "shell/ui/app_root.h"
#include "kit/control_kit.h"
#include "shell/ui/emulator_home.h"
#include "shell/ui/home_shell.h"
#include "shell/ui/settings_page.h"
#include "library/ui/catalogue_panel.h"
#include "library/ui/library_file_notice.h"
#include "library/library_store.h"
#include "base/coroutine.h"
#include "play/ui/game_settings_page.h"
#include "play/ui/key_mapping_page.h"
#include "play/ui/running_games_page.h"
#include "play/ui/main_play_page_hooks.h"
#include "library/app_settings.h"
#include "account/account_controller.h"
#include "account/ui/account_page.h"
#include "account/ui/notifications_page.h"
#include "account/ui/sign_in_page.h"
#include "cloud/ui/cloud_tabs_page.h"
#include "startup/app_entry.h"
#include "base/app_log.h"
#include "startup/app_services.h"
#include "image/app_start.h"
#include "base/async.h"
#include "startup/channel/channel_codec.h"
#include "startup/running_games.h"
#include "image/services_frame.h"
#include "base/timing.h"
#include "startup/window_channel.h"
#include "startup/window_coordinator.h"
#include "startup/window_geometry.h"

namespace {

// The window channel through the runner's invoke_method; unusable after stop.
class RunnerChannel final : public WindowChannel {
 public:
  explicit RunnerChannel(const KvRunnerApi* runner) : m_runner(runner) {}
  // Calls made after this get a failed future with "closed". Replies to earlier calls still
  // settle, because onReply works from its promise alone and never reads m_runner.
  void close() { m_runner = nullptr; }

  // Both a closed channel and arguments that cannot be encoded come back as a failed future, so a
  // caller has one place to handle errors.
  QFuture<QVariant> invoke(const QString& method, const QVariant& args) override {
    if (!m_runner) return failedFuture<QVariant>(AppError(QStringLiteral("closed")));
    QString why;
    const std::optional<QByteArray> call = encodeChannelCall({method, args}, &why);
    if (!call) return failedFuture<QVariant>(AppError(why));
    // The promise travels through the C call as a bare context pointer, and onReply takes it back
    // and deletes it. This relies on exactly one reply per call: with none the future stays
    // pending, and a second would touch freed memory.
    auto* promise = new QPromise<QVariant>();
    promise->start();
    // Taken before the call goes out: if the runner replies from inside invoke_method, onReply has
    // already deleted the promise when control returns here.
    QFuture<QVariant> f = promise->future();
    m_runner->invoke_method(m_runner->runner, KV_WINDOW_CHANNEL, reinterpret_cast<const uint8_t*>(call->constData()),
                            size_t(call->size()), &RunnerChannel::onReply, promise);
    return f;
  }

 private:
  static void onReply(void* context, const uint8_t* envelope, size_t length) {
    std::unique_ptr<QPromise<QVariant>> promise(static_cast<QPromise<QVariant>*>(context));
    try {
      QString why;
      const std::optional<ChannelReply> reply =
          decodeChannelReply(QByteArrayView(reinterpret_cast<const char*>(envelope), qsizetype(length)), &why);
      if (!reply) {
        promise->setException(AppError(why));
      } else if (reply->kind == ChannelReply::Kind::Success) {
        promise->addResult(reply->value);
      } else {
        promise->setException(AppError(channelReplyErrorText(*reply)));
      }
    } catch (...) {
    }
    // Outside the try, so that the future ends even when decoding or storing the result threw;
    // otherwise whoever waits on it would wait for good.
    promise->finish();
  }

  const KvRunnerApi* m_runner;
};

// The state shared by the exported functions and the hooks, which get no context argument of their
// own. The runner table is borrowed. The QPointers turn null when Qt deletes their objects, so
// they are tested before use.
struct Image {
  const KvRunnerApi* runner = nullptr;
  std::unique_ptr<RunnerChannel> channel;
  QPointer<AppStart> start;
  QPointer<QObject> holder;  // parent of everything the application made
  // Runner events that came before the coordinator existed, in order.
  QList<QPair<QString, QVariant>> early;
  // The play page's port to the other windows, over the process's coordinator.
  std::unique_ptr<CoordinatorPlayWindows> playWindows;
};

Image& image() {
  static Image i;
  return i;
}

void deliverEarlyEvents(WindowCoordinator* coordinator) {
  // The list is swapped for an empty one before the loop, so an event is replayed once and a
  // handler that leads to a new append cannot disturb the iteration.
  for (const auto& [method, argument] : std::exchange(image().early, {})) coordinator->onRunnerCall(method, argument);
}

// The main window's home (the home shell over its page stack) and its top-bar content.
void fillMainWindowHomes(RootHomes& homes, AppServices* services) {
  // A shared slot for the shell, empty until homes.homeShell runs. The menu, action, account and
  // close callbacks below are made earlier than the shell, so they look into the slot when called
  // and fall back to a neutral answer while it is empty or after the shell is deleted.
  auto shell = std::make_shared<QPointer<HomeShell>>();
  homes.homeShell = [shell, services]() -> QWidget* {
    HomePages pages;
    pages.running = [services](HomeShell& home) -> QWidget* {
      auto* page = new RunningGamesPage(services);
      QObject::connect(&home, &HomeShell::currentTabChanged, page,
                       [page](HomeTab tab) { page->setActive(tab == HomeTab::running); });
      return page;
    };
    pages.hosting = [services](HomeShell& home) -> QWidget* {
      auto* page = new CloudHostingPage(services->account);
      // The connection below hears only later tab changes, so the tab that is current while the
      // page is built has to be passed in here.
      page->setActive(home.currentTab() == HomeTab::hosting);
      QObject::connect(&home, &HomeShell::currentTabChanged, page,
                       [page](HomeTab tab) { page->setActive(tab == HomeTab::hosting); });
      return page;
    };
    pages.settings = [services](HomeShell&) -> QWidget* { return new SettingsPage(services); };
    pages.account = [services](HomeShell&) -> QWidget* { return new AccountPage(services->account, true); };
    pages.signIn = [services](HomeShell&) -> QWidget* { return new SignInPage(services->account); };
    pages.notifications = [services](HomeShell&) -> QWidget* { return new NotificationsPage(services->account); };
    pages.accountChanged = [](HomeShell& home) { followSessionReplaced(&home); };
    pages.cataloguePanel = [services](HomeShell& home) -> QWidget* {
      if (!services->account) return nullptr;
      auto* panel = new CatalogueDownloadPanel(services->catalogue(), services->account);
      QPointer<HomeShell> ref(&home);
      panel->setSignInHandler([ref]() -> QFuture<void> {
        // The panel's handler may run after the home has gone. It then returns a
        // default-constructed future, which Qt counts as cancelled and finished, so nobody is left
        // waiting.
        return ref ? ref->pushOnAccountTab(ref->signInPage()) : QFuture<void>();
      });
      return panel;
    };
    // The play page's own pages open on a layer over the window, so nothing is pushed here.
    pages.gameSettings = [](HomeShell& home, const QString& gameId) -> QWidget* {
      openGameSettingsPage(&home, gameId);
      return nullptr;
    };
    pages.keyMapping = [](HomeShell& home) -> QWidget* {
      openKeyMappingPage(&home);
      return nullptr;
    };
    pages.exitProcess = [](int code) {
      Image& i = image();
      if (i.runner) i.runner->exit_process(i.runner->runner, code);
    };
    // The shell is looked up among the children of the returned stack, so makeMainWindowHome must
    // have built it by then; a shell created later would leave the slot empty.
    PageStack* stack = makeMainWindowHome(services, std::move(pages));
    *shell = stack->findChild<HomeShell*>();
    return stack;
  };
  homes.mainMenus = [shell] { return *shell ? (*shell)->buildMainMenu() : QList<AppMenu>(); };
  homes.mainActions = [shell] { return *shell ? (*shell)->mainActions() : QList<MenuAction>(); };
  homes.onAccountTap = [shell] {
    if (*shell) (*shell)->goToTab(HomeTab::account);
  };
  // Without a shell nothing can object, so closing is allowed; with one, its closeRequested
  // decides.
  homes.mayClose = [shell] { return !*shell || (*shell)->closeRequested(); };
}

// AppStart calls this through its hook once the services exist. The play windows port and the
// homes are prepared first, because AppRoot takes the homes over by move. The root then goes into
// the runner's window, and work that needs a visible window follows.
void runAppRoot(AppServices* services) {
  Image& im = image();
  auto* frame = new ServicesFrame(services, services);
  const bool mainWindow = services->coordinator->isMainWindow();
  im.playWindows = std::make_unique<CoordinatorPlayWindows>(services->coordinator, [](int code) {
    Image& i = image();
    if (i.runner) i.runner->exit_process(i.runner->runner, code);
  });
  // Only a plain pointer is handed over; Image keeps the ownership, so the port lives on after
  // this function returns.
  setPlayWindows(im.playWindows.get());
  RootHomes homes;
  homes.playPage = &makeStandalonePlayPage;
  if (mainWindow) fillMainWindowHomes(homes, services);
  auto emulator = std::make_shared<QPointer<EmulatorHome>>();
  homes.emulatorHome = [services, emulator]() -> QWidget* {
    auto* home = new EmulatorHome(services);
    *emulator = home;
    return home;
  };
  // The default is the reverse of mayClose: with no emulator home there is no game to release, and
  // the answer is false.
  homes.letGameGo = [emulator] { return *emulator && (*emulator)->letGameGo(); };
  auto* root = new AppRoot(services, frame, std::move(homes));
  QPointer<AppRoot> rootRef(root);
  WindowSetup::Hooks hooks;
  hooks.mainWindow = mainWindow;
  hooks.settings = frame;
  hooks.rootShown = [rootRef] { return !rootRef.isNull(); };
  hooks.playPageInMainWindow = [] { return mainPlayPageHooks().isSet(); };
  auto* setup = new WindowSetup(std::move(hooks), root);
  setup->start(services->settings ? services->settings->values().uiZoom : std::nullopt);
  // A resumed main window checks its sign-in.
  QPointer<AccountController> account(services->account);
  installLifecycleListener(services->runningGames, [account, mainWindow] {
    if (mainWindow && account) account->checkSession();
  });
  im.runner->set_root_widget(im.runner->runner, root);
  // After set_root_widget, so that the queued events are replayed when the root is already in the
  // window. Nothing else empties the queue.
  deliverEarlyEvents(services->coordinator);
  if (services->library && services->library->fileTrouble()) {
    QPointer<LibraryStore> library(services->library);
    corofuture::whenSettled(services->iconsFilled, [library, rootRef] {
      // Everything is checked again after the wait: the store or the root may be gone, and the
      // file trouble may have cleared.
      if (library && rootRef && library->fileTrouble()) showLibraryFileNotice(rootRef, *library->fileTrouble());
    });
  }
  // The emulator window writes no marks of its own past the stores' "loaded".
  if (timingEnabled() && !services->coordinator->isEmulator())
    afterNextFrame(root, [] { logTiming(QStringLiteral("first-frame")); });
  // A zero timer runs from the event loop, after this function has returned. With root as its
  // context, it is dropped if root is deleted first.
  QTimer::singleShot(0, root, [setup] { setup->afterFirstFrame(); });
}

// Returns 0 once the start-up is scheduled, not once it has succeeded; later failures end the
// process through the exitProcess hook. A result of 1 means that the preparation here threw.
int32_t start(const KvRunnerApi* runner, int32_t argc, const char* const* argv) {
  try {
    Image& im = image();
    im.runner = runner;
    im.channel = std::make_unique<RunnerChannel>(runner);
    setWindowChannel(im.channel.get());
    // A child of the application object, so QApplication must exist before the runner calls start.
    im.holder = new QObject(qApp);
    QStringList arguments;
    for (int32_t i = 0; i < argc; ++i) arguments.append(QString::fromUtf8(argv[i]));
    AppStart::Hooks hooks;
    hooks.runAppRoot = &runAppRoot;
    hooks.exitProcess = [](int code) {
      Image& i = image();
      if (i.runner) i.runner->exit_process(i.runner->runner, code);
    };
    hooks.dataFolderUnwritable = [](const QString& reason, const QString& folder) {
      auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Kavrilo"),
                                  QStringLiteral("Không Ghi Được Dữ Liệu (") + reason + QStringLiteral(")"), QMessageBox::Ok);
      box->setInformativeText(QStringLiteral("Thư mục: ") + folder +
                              QStringLiteral("\nHãy giải phóng ổ đĩa hoặc cấp quyền ghi, rồi mở lại Kavrilo."));
      // The box has no parent and open() returns at once, so closing it is what frees it.
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->open();
    };
    im.start = new AppStart(arguments, std::move(hooks), im.holder);
    // Posted instead of called, so that start returns to the runner before any start-up work, and
    // a possible exit_process call, begins.
    QTimer::singleShot(0, im.start, [s = im.start] {
      if (s) s->run();
    });
    return 0;
  } catch (const std::exception& e) {
    appLogError(QStringLiteral("Khởi động"), QString::fromUtf8(e.what()));
    return 1;
  }
}

void handleMessage(const char* channel, const uint8_t* message, size_t length) {
  try {
    // The views compare the text of the two names; comparing the bare pointers would compare
    // addresses.
    if (!channel || QByteArrayView(channel) != QByteArrayView(KV_WINDOW_CHANNEL)) return;
    const std::optional<ChannelCall> call = decodeChannelCall(QByteArrayView(reinterpret_cast<const char*>(message), qsizetype(length)));
    if (!call) return;
    Image& im = image();
    // Until the services and their coordinator exist, events are queued. If two arrive during
    // loading, both go into early and runAppRoot replays them in that order; a third that comes
    // afterwards goes straight to the coordinator.
    AppServices* services = im.start ? im.start->services() : nullptr;
    if (services && services->coordinator) services->coordinator->onRunnerCall(call->method, call->argument);
    else im.early.append({call->method, call->argument});
  } catch (const std::exception& e) {
    appLogError(QStringLiteral("Sự kiện cửa sổ"), QString::fromUtf8(e.what()));
  }
}

void stop() {
  try {
    Image& im = image();
    AppServices* services = im.start ? im.start->services() : nullptr;
    if (services) {
      if (services->coordinator) services->coordinator->shutdown();
      if (services->runningGames) services->runningGames->stopAll();
    }
    // Closed last, so that the coordinator's shutdown and the stopping of games can still use the
    // channel. The object itself is kept, since setWindowChannel was given its plain pointer.
    if (im.channel) im.channel->close();
  } catch (const std::exception& e) {
    appLogError(QStringLiteral("Dừng ứng dụng"), QString::fromUtf8(e.what()));
  }
}

// The version and the size come first, so a runner can compare them with its own header before
// using the function pointers.
const KvAppApi kApi = {KV_APP_ENTRY_VERSION, sizeof(KvAppApi), &start, &handleMessage, &stop};

}  // namespace

// C linkage keeps the symbol name plain for lookup. The table is static: the caller must not free
// it, and it stays valid while the module is loaded.
extern "C" KV_APP_EXPORT const KvAppApi* kv_app_entry(void) { return &kApi; }
