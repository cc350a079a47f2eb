// Every view of the main window, the emulator window and the play page, opened and closed:
// afterwards no connection stays on the services, the sessions or the process-wide notifiers,
// no timer runs on them, and no handler slot stays set. Each view goes through one round first,
// so what is made once per process on first use is there before the counting starts.
#include <QTest>

#include "common/live_resources.h"
#include "home_test_support.h"
#include "library/catalogue_sync.h"
#include "library/ui/catalogue_panel.h"
#include "library/ui/games_tab.h"
#include "play/play_controller.h"
#include "play/play_windows.h"
#include "play/ui/game_settings_page.h"
#include "play/ui/key_mapping_page.h"
#include "play/ui/keypad_settings_page.h"
#include "play/ui/play_page.h"
#include "play/ui/running_games_page.h"
#include "base/app_clock.h"
#include "base/keep_awake.h"
#include "shell/ui/emulator_home.h"
#include "play/ui/main_play_page_hooks.h"
#include "shell/ui/settings_page.h"
#include "kit/ui_zoom_view.h"
#include "startup/ui_zoom.h"

using namespace hometest;

namespace {

void flushDeletes() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle(5);
  }
}

// The window a view is shown in: the overlay with the service scope, and a play page under the
// play page's own pages.
struct Window {
  explicit Window(HomeServices& s) : s(s) {
    host = std::make_unique<OverlayHost>();
    AppScope::attach(host.get(), &s.services);
    host->resize(900, 700);
  }
  void show(QWidget* view) {
    host->setBase(view);
    host->show();
    settle();
  }
  PlayPage* playPage() {
    if (!play) {
      play = new PlayPage(&s.services, QStringLiteral("g1"), false, PlayPlace{});
      show(play);
      EXPECT_TRUE(waitUntil([&] { return play->controller().session() != nullptr; }));
    }
    return play;
  }
  HomeServices& s;
  std::unique_ptr<OverlayHost> host;
  PlayPage* play = nullptr;
  QPointer<QWidget> view;
};

struct Case {
  const char* name;
  // Surroundings that stay while the view opens and closes (none: the window alone).
  std::function<void(Window&)> around;
  std::function<void(Window&)> open;
  std::function<void(Window&)> close;
};

// A page that closes with its back action.
template <typename Page>
void goBackFrom(Window& w) {
  Page* page = w.host->findChild<Page*>();
  ASSERT_TRUE(page);
  page->goBack();
}

void deleteView(Window& w) {
  ASSERT_TRUE(w.view);
  if (auto* page = qobject_cast<PlayPage*>(w.view.data())) page->controller().dispose();
  delete w.view.data();
}

// The view goes, then the games it showed stop (a game left in the main window runs on).
void deleteViewAndStop(Window& w) {
  deleteView(w);
  await(w.s.running.stopAll());
}

struct Lifecycle : testing::Test {
  Lifecycle() : s({{"g1", "Một", "", 1'700'000'100'000}, {"g2", "Hai", "", {}}}) {
    ensureAppFonts();
    setAppClockForTesting(&clock);
    setPlayWindows(&windows);
    AccountUser user;  // (GCC 12 warns of the fields a designated initializer leaves out)
    user.id = QStringLiteral("u1");
    user.username = QStringLiteral("an");
    user.displayName = QStringLiteral("An");
    s.account.signIn(user);
    s.services.catalogue();
    counter.useClock(&clock);
    counter.watch("library", s.library.get());
    counter.watch("settings", s.settings.get());
    counter.watch("running games", &s.running);
    counter.watch("coordinator", s.coordinator.get());
    counter.watch("account", &s.account);
    counter.watch("catalogue", s.services.catalogueSlot);
    counter.watch("theme", &themeController());
    counter.watch("zoom", &uiZoomNotifier());
    counter.watch("play page hooks", &mainPlayPageHooks());
    counter.watchConnections("application", QCoreApplication::instance());
    counter.watchAll("sessions", [this] {
      QList<QObject*> out;
      for (const auto& session : s.core.sessions) out << session.get();
      return out;
    });
    counter.watchValue("open game screens", [] { return openGameScreenCount(); });
    counter.watchValue("main game page", [] { return mainGamePage() ? 1 : 0; });
    counter.watchValue("coordinator open-file handler", [this] { return s.coordinator->hasOpener() ? 1 : 0; });
    counter.watchValue("emulator open-file handler", [this] { return s.coordinator->hasEmulatorFileHandler() ? 1 : 0; });
  }
  ~Lifecycle() override {
    setPlayWindows(nullptr);
    setAppClockForTesting(nullptr);
  }
  // Opens and closes the view; the counts around it with the surroundings in place.
  std::pair<liveres::Counts, liveres::Counts> round(const Case& c) {
    Window w(s);
    if (c.around) c.around(w);
    counter.watch("window", w.host.get());
    if (!w.host->base()) w.show(new QWidget());  // the window as it is before any view
    flushDeletes();
    const liveres::Counts before = counter.count();
    c.open(w);
    settle();
    clock.advance(100);
    settle();
    c.close(w);
    flushDeletes();
    const liveres::Counts after = counter.count();
    w.host.reset();
    await(s.running.stopAll());
    flushDeletes();
    return {before, after};
  }

  ManualClock clock;
  StandInPlayWindows windows;
  HomeServices s;
  liveres::Counter counter;
};

TEST_F(Lifecycle, EachViewLeavesNothingBehind) {
  const auto showing = [](std::function<QWidget*(Window&)> make) {
    return [make](Window& w) {
      w.view = make(w);
      w.show(w.view);
    };
  };
  const Case cases[] = {
      {"home shell", {}, showing([](Window& w) -> QWidget* {
         HomePages pages;
         AppServices* services = &w.s.services;
         pages.running = [services](HomeShell&) -> QWidget* { return new RunningGamesPage(services); };
         pages.settings = [services](HomeShell&) -> QWidget* { return new SettingsPage(services); };
         pages.cataloguePanel = [services](HomeShell&) -> QWidget* {
           return new CatalogueDownloadPanel(services->catalogue(), services->account);
         };
         pages.exitProcess = [](int) {};
         PageStack* stack = makeMainWindowHome(services, std::move(pages));
         stack->findChild<HomeShell*>()->selectTab(HomeTab::running);
         return stack;
       }),
       [](Window& w) {
         EXPECT_TRUE(w.s.coordinator->hasOpener()) << "the home's handlers were installed";
         deleteView(w);
       }},
      {"games tab", {}, showing([](Window& w) -> QWidget* { return new LibraryHomePage(&w.s.services); }), deleteView},
      {"running games page", {}, showing([](Window& w) -> QWidget* {
         // Its live thumbnail subscribes to the game's frames.
         w.s.core.sessions.push_back(w.s.run(QStringLiteral("g2")));
         auto* page = new RunningGamesPage(&w.s.services);
         page->setActive(true);
         return page;
       }),
       deleteViewAndStop},
      {"settings page", {}, showing([](Window& w) -> QWidget* { return new SettingsPage(&w.s.services); }), deleteView},
      {"emulator home", {}, [](Window& w) {
         w.view = new EmulatorHome(&w.s.services);
         w.show(w.view);
         EXPECT_TRUE(w.s.coordinator->hasEmulatorFileHandler());
       },
       deleteView},
      {"emulator home with a game", {}, [](Window& w) {
         auto* home = new EmulatorHome(&w.s.services);
         w.view = home;
         w.show(home);
         home->showGame(w.s.library->findById(QStringLiteral("g1")));
         ASSERT_TRUE(waitUntil([&] { return home->playPage() && home->playPage()->controller().session(); }));
       },
       deleteViewAndStop},
      {"catalogue panel", {}, showing([](Window& w) -> QWidget* {
         return new CatalogueDownloadPanel(w.s.services.catalogue(), &w.s.account);
       }),
       deleteView},
      {"play page", {}, showing([](Window& w) -> QWidget* {
         return new PlayPage(&w.s.services, QStringLiteral("g1"), false, PlayPlace{});
       }),
       deleteViewAndStop},
      {"game settings page", [](Window& w) { w.playPage(); },
       [](Window& w) { openGameSettingsPage(w.playPage(), QStringLiteral("g1")); }, goBackFrom<GameSettingsPage>},
      {"keypad settings page", [](Window& w) { w.playPage(); },
       [](Window& w) { openKeypadSettingsPage(w.playPage(), QStringLiteral("g1")); }, goBackFrom<DefaultKeypadPage>},
      {"key mapping page", [](Window& w) { w.playPage(); }, [](Window& w) { openKeyMappingPage(w.playPage()); },
       goBackFrom<KeyMappingPage>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What a first use makes for the process is there after the first round; handler slots and
    // counts of open screens are back already.
    const auto [first, afterFirst] = round(c);
    EXPECT_EQ(liveres::grown(first, afterFirst, liveres::kValuePrefix), "");
    const auto [before, after] = round(c);
    EXPECT_EQ(liveres::grown(before, after), "") << "before: " << before << "\nafter: " << after;
  }
}

}  // namespace
