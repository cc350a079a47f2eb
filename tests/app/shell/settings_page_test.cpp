// The settings page offscreen: switches and theme tiles write prefs.json, an absent autoSleep
// shows on, the community rows follow the account's configuration, the website falls back to
// the clipboard, and clearLibrary closes the game windows and stops this window's games before
// anything is deleted; Escape deletes nothing; the keyboard row opens the default keypad.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "app/common/stand_in_account_controller.h"
#include "home_support.h"
#include "base/json_file_store.h"
#include "play/play_windows.h"
#include "play/ui/keypad_settings_page.h"
#include "shell/site_url.h"
#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/overlay_host.h"
#include "shell/ui/settings_page.h"
#include "kit/toast.h"

using namespace hometest;
using apptest::FakeWindowChannel;

namespace {

// A file that cannot be opened gives a default null value, and malformed text gives a discarded
// value instead of an exception, because parsing runs with exceptions off. A null value also
// counts as empty.
Json readPrefs(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return Json();
  return Json::parse(f.readAll().toStdString(), nullptr, false);
}

// Member order matters here: the coordinator's initializer calls s.path, so the services must be
// constructed before it. Every test gets a fresh set, while the play windows and the URL opener
// are process-wide hooks that have to be put back afterwards.
class Settings : public testing::Test {
 protected:
  void SetUp() override {
    ensureAppFonts();
    themeController().setDark(false, false);
    setPlayWindows(&windows);
    s.services.coordinator = &coordinator;
    s.services.account = &account;
    // A 60 second interval keeps the periodic heartbeat out of a short test; the test that needs
    // one calls heartbeat itself.
    coordinator.setHeartbeatInterval(60000);
    host = std::make_unique<OverlayHost>();
    host->resize(520, 1400);
    // The services are attached to the host before open() places a page in it.
    AppScope::attach(host.get(), &s.services);
    // The opener reads the flag when it is called, so a test can switch the browser off halfway
    // through. The address is recorded even when the call reports failure.
    SettingsPage::setUrlOpenerForTesting([this](const QUrl& url) {
      opened << url.toString();
      return browser;
    });
  }
  // The opener captures this fixture, so it is cleared first. The host goes next, while the
  // services and the registered play windows still exist, and only then is the global pointer to
  // the windows dropped.
  void TearDown() override {
    SettingsPage::setUrlOpenerForTesting({});
    host.reset();
    setPlayWindows(nullptr);
  }
  SettingsPage* open() {
    page = new SettingsPage(&s.services);
    host->setBase(page);
    host->show();
    settle();
    return page;
  }
  // A click only starts the save, so the last write is awaited before the file is read; otherwise
  // the check could see the previous contents.
  Json prefs() {
    await(s.settings->lastWrite());
    return readPrefs(s.path(QStringLiteral("prefs.json")));
  }
  // Settling first gives the dialog time to appear. Confirming presses its button, while refusing
  // sends Escape to the layer that holds the actions. A failed assertion here leaves only this
  // helper, not the calling test.
  void answerDialog(bool confirm) {
    settle();
    auto* actions = host->findChild<DialogActions*>();
    ASSERT_TRUE(actions);
    if (confirm) actions->confirmButton()->click();
    else QTest::keyClick(DialogLayer::of(actions), Qt::Key_Escape);
  }
  // True for an empty library as well, so the answer says something about the files only while
  // games are still listed. Each game must have a jar path, since it is dereferenced unchecked.
  bool jarsThere() const {
    for (const GameEntry& g : s.library->games())
      if (!QFile::exists(*g.jarPath)) return false;
    return true;
  }

  Services s;
  FakeWindowChannel channel;
  WindowCoordinator coordinator{s.path(QStringLiteral("procs")), std::nullopt, false};
  StandInAccountController account;
  StandInPlayWindows windows;
  std::unique_ptr<OverlayHost> host;
  SettingsPage* page = nullptr;
  QStringList opened;
  bool browser = true;
};

TEST_F(Settings, SwitchesAndThemeTilesWritePrefsAndAnAbsentAutoSleepShowsOn) {
  open();
  shoot(host.get(), QStringLiteral("settings"));
  // The stored value stays absent although the switch shows on. The first click therefore has to
  // store false, the opposite of what is shown, not of what is stored.
  EXPECT_FALSE(s.settings->values().autoSleep.has_value());
  EXPECT_TRUE(page->autoSleepRow()->toggle()->value());
  EXPECT_FALSE(page->keepScreenOnRow()->toggle()->value());
  // This click lands on the row itself, while the next switch is pressed through its toggle; both
  // routes must reach the stored settings.
  QTest::mouseClick(page->autoSleepRow(), Qt::LeftButton);
  EXPECT_EQ(prefs()["autoSleep"], false);
  EXPECT_FALSE(page->autoSleepRow()->toggle()->value());
  page->keepScreenOnRow()->toggle()->click();
  EXPECT_EQ(prefs()["keepScreenOn"], true);
  EXPECT_TRUE(page->keepScreenOnRow()->toggle()->value());
  QTest::mouseClick(page->showStatsRow(), Qt::LeftButton);
  EXPECT_EQ(prefs()["showStats"], true);

  // The count is asserted because index 2, the dark tile, is used right after it.
  ASSERT_EQ(page->themeTiles().size(), 3);
  QTest::mouseClick(page->themeTiles()[2], Qt::LeftButton);
  EXPECT_EQ(prefs()["themeMode"], "dark");
  EXPECT_EQ(s.settings->values().themeMode, ThemeMode::dark);
  // The theme already chosen is stored again.
  QTest::mouseClick(page->themeTiles()[2], Qt::LeftButton);
  EXPECT_EQ(prefs()["themeMode"], "dark");
  settle();
  shoot(host.get(), QStringLiteral("settings-changed"));
}

// A theme tile narrower than its badge and label draws both smaller, whole inside the tile:
// its sides, between the rounded corners, stay the tile's own fill.
TEST_F(Settings, NarrowThemeTilesScaleTheirContentInsteadOfCuttingIt) {
  open();
  ASSERT_EQ(page->themeTiles().size(), 3);
  // At width 44 the scan covers x from 4 to 39: columns 4, 5, 38 and 39 are the sides, and 6 to 37
  // are the inside.
  for (const int width : {90, 60, 44}) {
    SCOPED_TRACE(width);
    for (QWidget* tile : page->themeTiles()) tile->setFixedWidth(width);
    settle();
    for (QWidget* tile : page->themeTiles()) {
      ASSERT_EQ(tile->width(), width);
      const QImage shot = tile->grab().toImage();
      // The reference colour is taken at mid height near the left edge, clear of the rounded
      // corners.
      const QColor fill = shot.pixelColor(4, shot.height() / 2);
      int inkInside = 0, inkAtSides = 0;
      // Skipping 16 rows at the top and at the bottom keeps the corner curves out of the count.
      for (int y = 16; y < shot.height() - 16; ++y)
        for (int x = 4; x < shot.width() - 4; ++x) {
          const QColor c = shot.pixelColor(x, y);
          // The three channel differences are added up. A shade that is off by 30 in each gives 90
          // and is still fill; 31 in each gives 93 and counts as ink.
          const bool ink = std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
                               std::abs(c.blue() - fill.blue()) > 90;
          if (!ink) continue;
          if (x < 6 || x >= shot.width() - 6) ++inkAtSides;
          else ++inkInside;
        }
      // The first check keeps the second honest: a tile that drew nothing at all would also have
      // clean sides.
      EXPECT_GT(inkInside, 40);
      EXPECT_EQ(inkAtSides, 0);
    }
  }
  shoot(host.get(), QStringLiteral("settings-narrow-theme-tiles"));
}

TEST_F(Settings, CommunityRowsFollowTheConfigurationAndTheSiteFallsBackToTheClipboard) {
  open();
  EXPECT_EQ(page->infoTitles(), QStringList({QStringLiteral("Website"), QStringLiteral("Phiên Bản"), QStringLiteral("Nơi Lưu Game")}));
  AppConfig config;
  config.community = {CommunityLink{QStringLiteral("Nhóm Một"), QStringLiteral("https://example.org/1"), std::nullopt},
                      CommunityLink{QStringLiteral("Nhóm Hai"), QStringLiteral("https://example.org/2"), std::nullopt}};
  // The configuration changes while the page is open, so the rows have to be rebuilt without
  // opening it again. Both links share one row title and sit between the website and the version.
  account.setConfig(config);
  settle();
  EXPECT_EQ(page->infoTitles(), QStringList({QStringLiteral("Website"), QStringLiteral("Cộng Đồng"), QStringLiteral("Cộng Đồng"),
                                             QStringLiteral("Phiên Bản"), QStringLiteral("Nơi Lưu Game")}));
  page->openCommunityLink(QStringLiteral("https://example.org/2"), QStringLiteral("Nhóm Hai"));
  EXPECT_EQ(opened, QStringList({QStringLiteral("https://example.org/2")}));
  // From here the opener reports failure, which is what sends the address to the clipboard.
  browser = false;
  page->openWebsite();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), defaultSiteOrigin());
  ASSERT_TRUE(currentToast());
  EXPECT_EQ(currentToast()->text(), QStringLiteral("Đã Chép Link ") + siteDisplayName() + QStringLiteral(" — Dán Vào Trình Duyệt"));
  // With an empty name the toast falls back to the general word for the community, and it takes
  // the place of the website's toast.
  page->openCommunityLink(QStringLiteral("https://example.org/3"), QString());
  EXPECT_EQ(currentToast()->text(), QStringLiteral("Đã Chép Link Cộng Đồng — Dán Vào Trình Duyệt"));
  settle();
  shoot(host.get(), QStringLiteral("settings-community"));
}

TEST_F(Settings, TheKeyboardRowOpensTheDefaultKeypadThatNewGamesTake) {
  open();
  QTest::mouseClick(page->keypadRow(), Qt::LeftButton);
  settle();
  // All matches are collected so that a second page opened by the same click would be noticed.
  const QList<DefaultKeypadPage*> pages = host->findChildren<DefaultKeypadPage*>();
  ASSERT_EQ(pages.size(), 1);
  ASSERT_TRUE(pages.first()->sheet());
  shoot(host.get(), QStringLiteral("settings-keypad"));
  // A change there is the default keypad's, not a game's.
  pages.first()->sheet()->keypadSwitch()->toggle()->click();
  EXPECT_EQ(prefs()["keypadDefault"]["showKeypad"], false);
  // The games already in the library keep their own keypad setting when the default changes.
  for (const GameEntry& g : s.library->games()) EXPECT_TRUE(g.settings.showKeypad) << g.id.toStdString();
}

TEST_F(Settings, ClearLibraryAnsweredWithEscapeDeletesNothing) {
  open();
  // The future stays unfinished until the dialog is answered, so it is kept and awaited only after
  // the answer. Awaiting it here would wait on a question nobody has answered.
  QFuture<bool> cleared = page->clearLibrary();
  settle();
  // The question's mark: the delete-sweep icon at 36 px.
  auto* mark = host->findChild<QWidget*>(QStringLiteral("dialogIcon"));
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->size(), QSize(36, 36));
  answerDialog(false);
  EXPECT_FALSE(await(cleared));
  EXPECT_EQ(s.library->games().size(), 3);
  EXPECT_EQ(channel.count(QStringLiteral("closeWindow")), 0);
}

TEST_F(Settings, ClearLibraryClosesGameWindowsAndStopsGamesHereBeforeDeleting) {
  // Jars and saved data on disk.
  for (const GameEntry& g : s.library->games()) {
    QDir().mkpath(QFileInfo(*g.jarPath).path());
    QFile f(*g.jarPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("jar");
    QDir().mkpath(s.library->rmsFolder() + u'/' + g.id);
  }
  // The record of gameB's window and its live process are both set up before the heartbeat, which
  // is run by hand so that the coordinator looks at them now.
  putWindow(procsOf(s), kPidB, QStringLiteral("gameB"), {QStringLiteral("gameB")});
  channel.alive = {kPidB};
  await(coordinator.heartbeat());
  QStringList order;
  channel.answer = [&](const QString& method, const QVariant& args) -> std::optional<QVariant> {
    if (method == QLatin1String("closeWindow")) {
      // The entry notes whether the jars exist at the moment of the call, which is how the order
      // against the deletion is proved.
      order << (jarsThere() ? QStringLiteral("close window, jars kept") : QStringLiteral("close window, jars gone"));
      channel.alive.remove(args.toLongLong());  // the window ends
      return QVariant(true);
    }
    return std::nullopt;
  };
  auto session = std::make_shared<ScriptedSession>();
  s.running.add(RunningGame{QStringLiteral("gameA"), session, QSize(240, 320)});
  // The signal can fire for other changes too. The stop is noted only once gameA is gone and
  // exactly one entry, the window's closing, is present. A stop that came first would find an
  // empty list and be missing from the final comparison.
  QObject::connect(&s.running, &RunningGames::changed, &s.running, [&] {
    if (!s.running.isRunning(QStringLiteral("gameA")) && order.size() == 1)
      order << (jarsThere() ? QStringLiteral("stop, jars kept") : QStringLiteral("stop, jars gone"));
  });

  open();
  QFuture<bool> cleared = page->clearLibrary();
  settle();
  shoot(host.get(), QStringLiteral("settings-clear-dialog"));
  answerDialog(true);
  EXPECT_TRUE(await(cleared));
  EXPECT_EQ(order, QStringList({QStringLiteral("close window, jars kept"), QStringLiteral("stop, jars kept")}));
  EXPECT_TRUE(coordinator.gameWindows().isEmpty());
  // Exactly one dispose: the session is neither left running nor released twice.
  EXPECT_EQ(session->disposes, 1);
  EXPECT_TRUE(s.library->games().isEmpty());
  EXPECT_TRUE(readPrefs(s.path(QStringLiteral("library/library.json"))).empty());
  EXPECT_TRUE(QDir(s.library->gamesFolder()).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(QDir(s.library->rmsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

}  // namespace
