// Real games dropped on the main window's home, on the real engine, in a real window: the runner's
// "dropFiles" event imports Stars.jar and Sokoban-preverified.jar and opens them in the play page
// in turn; a dropped .jar that is no game gives the error toast. Screenshots of the home, the
// games tab (its list, a search, the tile menu and the File menu) go to KV_HOME_SHOTS. Skips when
// the games are missing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include "home_test_support.h"
#include "library/ui/games_tab.h"
#include "play/play_controller.h"
#include "play/play_windows.h"
#include "play/ui/play_page.h"
#include "kit/menu_popup.h"
#include "core_client/core_loader.h"
#include "test_paths.h"

using namespace hometest;

namespace {

QString game(const char* name) { return QStringLiteral(KV_SHARED_GAMES "/") + QString::fromLatin1(name); }

void shot(QWidget* w, const QString& name) {
  QDir().mkpath(QStringLiteral(KV_HOME_SHOTS));
  w->grab().toImage().save(QStringLiteral(KV_HOME_SHOTS "/") + name + QStringLiteral(".png"));
}

GameCore* realCore() {
  static GameCore* core = [] { return await(loadCore(qApp), 30000); }();
  return core;
}

TEST(HomeWindowsReal, DroppedGamesAreImportedAndOpenedANonGameGivesTheErrorToast) {
  if (!QFileInfo::exists(game("Stars.jar")) || !QFileInfo::exists(game("Sokoban-preverified.jar")))
    GTEST_SKIP() << "games missing";
  GameCore* core = realCore();
  if (!core->isNative()) GTEST_SKIP() << "kavrilo_core did not load";
  StandInPlayWindows windows;
  setPlayWindows(&windows);
  {
    HomeServices s;
    s.services.core = core;
    s.coordinator->start();
    HomeWindow w(s, {}, {900, 680});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.host.get()));
    QTest::qWait(200);
    shot(w.host.get(), "home-empty");

    s.coordinator->onRunnerCall(QStringLiteral("dropFiles"),
                                QVariantList{game("Stars.jar"), QStringLiteral("/nowhere/readme.txt"), game("Sokoban-preverified.jar")});
    ASSERT_TRUE(waitUntil([&] { return s.library->games().size() == 2; }, 30000));
    EXPECT_EQ(s.library->games()[0].fileName, QStringLiteral("Stars.jar"));
    EXPECT_EQ(s.library->games()[1].fileName, QStringLiteral("Sokoban-preverified.jar"));
    // The play page opened over the home; it shows the second once its turn came.
    ASSERT_TRUE(waitUntil([&] { return w.stack->depth() == 2; }, 10000));
    const QString sokoban = s.library->games()[1].id;
    ASSERT_TRUE(waitUntil([&] { return s.running.isRunning(sokoban); }, 30000));
    EXPECT_EQ(w.stack->depth(), 2);
    QTest::qWait(1500);
    shot(w.host.get(), "dropped-playing");

    // Back home: the grid with both games running.
    w.shell->goToTab(HomeTab::games);
    settle();
    auto* page = w.shell->findChild<LibraryHomePage*>();
    ASSERT_TRUE(page);
    page->rebuildNow();
    QTest::qWait(300);
    shot(w.host.get(), "games-tab");
    QTest::keyClicks(page->searchField(), QStringLiteral("so"));
    EXPECT_EQ(page->shownIds(), QStringList{sokoban});
    QTest::qWait(200);
    shot(w.host.get(), "games-search");
    page->clearSearch();
    GameTileList* list = page->tileList();
    QTest::mouseClick(list, Qt::LeftButton, {}, list->menuButtonRect(0).center());
    QTest::qWait(300);
    shot(w.host.get(), "games-tile-menu");
    if (auto* popup = w.host->findChild<MenuPopup*>()) popup->closeAll();
    settle();
    {
      // The File menu as the top bar opens it.
      MenuPopup* popup = MenuPopup::open(w.shell, QRect(8, 0, 40, 1), w.shell->buildMainMenu()[0].entries);
      ASSERT_TRUE(popup);
      QTest::qWait(300);
      shot(w.host.get(), "file-menu");
      popup->closeAll();
      settle();
    }

    // A .jar that is no game: the error toast, nothing added.
    const QString bogus = s.dir.filePath(QStringLiteral("notes.jar"));
    {
      QFile f(bogus);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("this is no zip");
    }
    s.coordinator->onRunnerCall(QStringLiteral("dropFiles"), QVariantList{bogus});
    ASSERT_TRUE(waitUntil([] { return toastText().startsWith(QStringLiteral("Không Mở Được notes.jar — ")); }, 10000))
        << toastText().toStdString();
    EXPECT_EQ(s.library->games().size(), 2);
    QTest::qWait(400);
    shot(w.host.get(), "dropped-non-game");
    s.coordinator->shutdown();
  }
  setPlayWindows(nullptr);
}

}  // namespace
