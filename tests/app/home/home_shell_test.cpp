// The home shell: its five kept pages and tab bar, badges, back handling, the account tab's
// stack; the main window's menus (recent list, "Đóng File"), and the exit with its question.
#include <QFile>
#include <QPainter>
#include <QTest>

#include "home_test_support.h"
#include "library/ui/games_tab.h"
#include "kit/dialogs.h"
#include "kit/text_block.h"
#include "startup/fake_window_channel.h"
#include "startup/instance_registry.h"

using namespace hometest;

namespace {

// Looks at one level only and never descends into submenus; the first match wins and a missing
// label gives null. The pointer aims into the list passed in, so the caller must keep that list
// alive and unchanged. That is why the tests hold the result of buildMainMenu() in a local before
// searching it.
const MenuEntry* findEntry(const QList<MenuEntry>& entries, const QString& label) {
  for (const MenuEntry& e : entries)
    if (e.action.label == label) return &e;
  return nullptr;
}

// A separator becomes "-", so one list comparison checks the grouping and the order along with the
// labels. Entries inside a submenu are not included; pass that submenu's own list for them.
QStringList labelsOf(const QList<MenuEntry>& entries) {
  QStringList out;
  for (const MenuEntry& e : entries) out.append(e.kind == MenuEntry::Kind::Separator ? QStringLiteral("-") : e.action.label);
  return out;
}

TEST(HomeTabs, LabelsShowOnlyWhenTheWidestFitsAFifth) {
  double widest = 0;
  for (const HomeTabDescriptor& d : homeTabDescriptors()) widest = std::max(widest, textWidth(d.label, appFont(12, 700)));
  // Each of the five tabs needs the widest label plus 58. If that label were 40 wide, the limit
  // would be 5 * 98 = 490: 490 still fits and 489 does not.
  EXPECT_TRUE(homeTabLabelsFit(5 * (widest + 58)));
  EXPECT_FALSE(homeTabLabelsFit(5 * (widest + 58) - 1));
  // 500 px: 100 px each; labels only when the widest is at most 42 px.
  EXPECT_EQ(homeTabLabelsFit(500), widest <= 42);
  EXPECT_EQ(homeTabDescriptors().size(), kHomeTabCount);
  EXPECT_EQ(homeTabDescriptors()[2].tooltip, QStringLiteral("Game Đang Chạy"));
}

// The three games are only in the library at first; one runs once a test calls s.run(). Each test
// creates its HomeWindow as a local, so the window is destroyed before the services it uses.
struct Shell : testing::Test {
  Shell()
      : s({{"g1", "Một", "", {}}, {"g2", "Hai", "", {}}, {"g3", "Ba", "", {}}}) {}
  HomeServices s;
};

TEST_F(Shell, FivePagesStayAliveAndTheAccountTabSyncsOnEachVisit) {
  HomeWindow w(s);
  HomeShell* shell = w.shell;
  ASSERT_TRUE(shell);
  EXPECT_EQ(HomeShell::of(shell->findChild<LibraryHomePage*>()), shell);
  EXPECT_EQ(shell->currentTab(), HomeTab::games);
  QWidget* games = shell->page(HomeTab::games);
  // Games is already the current tab, so selecting it again must start nothing.
  shell->selectTab(HomeTab::games);
  EXPECT_EQ(shell->accountSyncsStarted(), 0);
  shell->selectTab(HomeTab::account);
  // Selecting the tab that is already shown is not a new visit, so the count stays at 1. The
  // account tab has to be left and selected again before it reaches 2.
  shell->selectTab(HomeTab::account);
  EXPECT_EQ(shell->accountSyncsStarted(), 1);
  EXPECT_EQ(s.account.syncRequests(), 1);
  shell->selectTab(HomeTab::running);
  EXPECT_TRUE(shell->page(HomeTab::running)->property("active").toBool());
  EXPECT_FALSE(shell->page(HomeTab::hosting)->property("active").toBool());
  shell->selectTab(HomeTab::account);
  EXPECT_EQ(shell->accountSyncsStarted(), 2);
  EXPECT_EQ(shell->page(HomeTab::games), games);  // the same page, kept
  // A click on the bar's item selects it.
  QTest::mouseClick(shell->tabBar(), Qt::LeftButton, {}, shell->tabBar()->itemRect(HomeTab::settings).center());
  EXPECT_EQ(shell->currentTab(), HomeTab::settings);
  EXPECT_FALSE(shell->page(HomeTab::running)->property("active").toBool());
}

// Each tab's icon is filled while selected and outlined otherwise, the two drawn differently;
// the bar casts its shadow upward over the page without taking its clicks.
TEST_F(Shell, TabIconsFollowTheSelectionAndTheBarsShadowLiesOverThePage) {
  for (const HomeTabDescriptor& d : homeTabDescriptors()) {
    SCOPED_TRACE(d.label.toStdString());
    auto draw = [&](bool selected) {
      QImage image(36, 36, QImage::Format_ARGB32_Premultiplied);
      // A QImage made from a size alone holds uninitialised pixels. Without this fill, two
      // drawings could differ by leftover memory and the comparison below would prove nothing.
      image.fill(Qt::transparent);
      QPainter p(&image);
      paintIcon(p, homeTabIcon(d.tab, selected), QRectF(0, 0, 36, 36), Qt::black);
      return image;
    };
    EXPECT_NE(homeTabIcon(d.tab, true), homeTabIcon(d.tab, false));
    // Two different icon values could still draw the same shape, so the rendered pixels are
    // compared as well.
    EXPECT_NE(draw(true), draw(false));
  }
  EXPECT_EQ(homeTabIcon(HomeTab::hosting, true), AppIcon::Cloud);
  HomeWindow w(s);
  HomeTabBar* bar = w.shell->tabBar();
  auto* shadow = w.shell->findChild<QWidget*>(QStringLiteral("homeTabBarShadow"));
  ASSERT_TRUE(shadow);
  EXPECT_TRUE(shadow->isVisible());
  EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
  // QRect::bottom() is the last row inside the rectangle, top + height - 1. Adding 1 gives the
  // first row below the shadow, which must be the bar's top row: no gap and no overlap.
  EXPECT_EQ(shadow->geometry().bottom() + 1, bar->geometry().top());
  EXPECT_EQ(shadow->width(), bar->width());
  // Darker towards the bar, clear at the far edge.
  const QImage shot = shadow->grab().toImage();
  const QColor nearBar = shot.pixelColor(shot.width() / 2, shot.height() - 1);
  const QColor far = shot.pixelColor(shot.width() / 2, 0);
  EXPECT_GT(nearBar.alpha(), far.alpha());
  // The shadow's position has to follow a change of the window's size, so the same edge is checked
  // again after the resize.
  w.host->resize(640, 480);
  settle();
  EXPECT_EQ(shadow->geometry().bottom() + 1, bar->geometry().top());
}

TEST_F(Shell, BackPopsTheAccountStackThenGoesToGamesThenToThePlatform) {
  HomeWindow w(s);
  HomeShell* shell = w.shell;
  auto* page = new QWidget();
  QFuture<void> pushed = shell->pushOnAccountTab(page);
  EXPECT_EQ(shell->currentTab(), HomeTab::account);
  // The tab's root page plus the pushed one. Pushing also switched to the account tab, although
  // games was the current one.
  EXPECT_EQ(shell->accountStack()->depth(), 2);
  EXPECT_TRUE(shell->onBack());
  // Qt holds back deleteLater() deletions until control returns to the event loop, which does not
  // happen by itself inside a test body. Delivering them here lets a popped page go before the
  // future and the depth are checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  settle();
  EXPECT_TRUE(pushed.isFinished());
  EXPECT_EQ(shell->accountStack()->depth(), 1);
  EXPECT_EQ(shell->currentTab(), HomeTab::account);
  // Only the root page is left, so this step changes the tab instead of popping. The next call
  // finds nothing to undo and returns false, which leaves the back action to the platform.
  EXPECT_TRUE(shell->onBack());
  EXPECT_EQ(shell->currentTab(), HomeTab::games);
  EXPECT_FALSE(shell->onBack());
}

TEST_F(Shell, BadgesCountGamesOfEveryWindowAndUnreadOnlyWhileSignedIn) {
  apptest::FakeWindowChannel channel;
  const qint64 now = registryNowMs();
  // Writes a heartbeat file, named after the pid, that poses as another window's process with its
  // own game. The ASSERT inside needs a lambda returning void, and a failure there leaves only the
  // lambda, not the test.
  auto beat = [&](qint64 pid, std::optional<QString> window, QStringList games) {
    InstanceRecord r;
    r.pid = pid;
    r.hwnd = pid;
    r.window = std::move(window);
    r.games = std::move(games);
    r.at = now;
    r.since = now - 1000;
    QFile f(QDir(s.procs()).filePath(QStringLiteral("%1.json").arg(pid)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encodeHeartbeat(r));
  };
  beat(3'900'001, QStringLiteral("g2"), {QStringLiteral("g2")});
  beat(3'900'002, QStringLiteral("g3"), {QStringLiteral("g3")});
  channel.alive = {3'900'001, 3'900'002};
  HomeWindow w(s);
  s.run(QStringLiteral("g1"));
  // The badge is read only after a heartbeat has completed, with both files already in the folder.
  // The expected 3 is g1 running here plus g2 and g3 in the two other windows.
  await(s.coordinator->heartbeat());
  settle();
  EXPECT_EQ(w.shell->runningBadgeCount(), 3);
  EXPECT_EQ(w.shell->tabBar()->badgeText(HomeTab::running), QStringLiteral("3"));
  EXPECT_EQ(w.shell->tabBar()->badgeText(HomeTab::games), QString());

  // "Đóng File" lists the game here and the two windows'.
  const QList<AppMenu> menus = w.shell->buildMainMenu();
  const MenuEntry* close = findEntry(menus[0].entries, QStringLiteral("Đóng File"));
  ASSERT_TRUE(close);
  EXPECT_EQ(close->kind, MenuEntry::Kind::SubMenu);
  EXPECT_EQ(labelsOf(close->entries), (QStringList{"Một", "Hai (Cửa Sổ Riêng)", "Ba (Cửa Sổ Riêng)"}));
  // Closing a window's game asks it to close and forgets it at once.
  close->entries[1].action.onSelected();
  settle();
  EXPECT_EQ(channel.count(QStringLiteral("closeWindow")), 1);
  EXPECT_EQ(w.shell->runningBadgeCount(), 2);

  // Nobody is signed in yet, so the count of 4 must not show. It is set to 120 after the sign-in,
  // which the badge shortens to "99+".
  s.account.setUnreadCount(4);
  settle();
  EXPECT_EQ(w.shell->tabBar()->badgeText(HomeTab::account), QString());
  AccountUser user;  // (GCC 12 warns of the fields a designated initializer leaves out)
  user.id = QStringLiteral("u");
  user.username = QStringLiteral("an");
  user.displayName = QStringLiteral("An");
  s.account.signIn(user);
  s.account.setUnreadCount(120);
  settle();
  EXPECT_EQ(w.shell->tabBar()->badgeText(HomeTab::account), QStringLiteral("99+"));
  EXPECT_TRUE(w.shell->mainActions().isEmpty());
  s.account.signOut();
  settle();
  EXPECT_EQ(w.shell->tabBar()->badgeText(HomeTab::account), QString());
  ASSERT_EQ(w.shell->mainActions().size(), 1);
  EXPECT_EQ(w.shell->mainActions()[0].label, QStringLiteral("Đăng Nhập"));
}

TEST(ShellMenus, RecentListsEightOfTenPlayedGamesNewestFirst) {
  QList<Game> games;
  for (int i = 0; i < 12; ++i) {
    Game g{QStringLiteral("g%1").arg(i), QStringLiteral("Game %1").arg(i), QString(), {}};
    // Each game is played one minute after the one before it. g10 and g11 get no time, so they
    // count as never played and must stay out of the recent list.
    if (i < 10) g.playedAt = 1'700'000'000'000 + qint64(i) * 60'000;  // g9 newest
    games.append(g);
  }
  HomeServices s(games);
  HomeWindow w(s);
  const QList<AppMenu> menus = w.shell->buildMainMenu();
  ASSERT_EQ(menus.size(), 2);
  EXPECT_EQ(menus[0].title, QStringLiteral("File"));
  EXPECT_EQ(menus[1].title, QStringLiteral("Cấu Hình"));
  EXPECT_EQ(labelsOf(menus[0].entries),
            (QStringList{"Mở File .Jar", "File Mở Gần Đây", "Đóng File", "-", "Kho Game", "Game Đang Chạy", "-", "Mở Website",
                         "Liên Hệ Hỗ Trợ", "Thông Tin", "-", "Thoát"}));
  const MenuEntry* recent = findEntry(menus[0].entries, QStringLiteral("File Mở Gần Đây"));
  ASSERT_TRUE(recent);
  // Ten games qualify and eight are kept, so the two oldest, Game 1 and Game 0, drop out.
  EXPECT_EQ(labelsOf(recent->entries),
            (QStringList{"Game 9", "Game 8", "Game 7", "Game 6", "Game 5", "Game 4", "Game 3", "Game 2"}));
  // Nothing runs: a submenu with one disabled entry.
  const MenuEntry* close = findEntry(menus[0].entries, QStringLiteral("Đóng File"));
  ASSERT_EQ(close->kind, MenuEntry::Kind::SubMenu);
  ASSERT_EQ(close->entries.size(), 1);
  EXPECT_EQ(close->entries[0].action.label, QStringLiteral("Không Có Game Đang Chạy"));
  // An empty callback is what marks the entry as disabled, so code that runs entries must test it
  // before calling.
  EXPECT_FALSE(bool(close->entries[0].action.onSelected));
  // One game here: a single entry that closes it.
  auto session = s.run(QStringLiteral("g3"));
  // A built menu is a snapshot, so it is built anew after the game starts. The entry's kind
  // depends on the number of games: a submenu for none, a direct action for one, a submenu again
  // for several.
  const QList<AppMenu> withOne = w.shell->buildMainMenu();
  const MenuEntry* single = findEntry(withOne[0].entries, QStringLiteral("Đóng File"));
  ASSERT_EQ(single->kind, MenuEntry::Kind::Action);
  single->action.onSelected();
  settle();
  EXPECT_EQ(session->disposes, 1);
  EXPECT_FALSE(s.running.isRunning(QStringLiteral("g3")));
  // A recent entry opens the game's page over the home.
  recent->entries[0].action.onSelected();
  settle();
  EXPECT_EQ(w.stack->depth(), 2);
  // Cấu Hình: the auto-sleep entry counts an unset value as on and stores false.
  const QList<AppMenu> again = w.shell->buildMainMenu();
  const MenuEntry* sleep = findEntry(again[1].entries, QStringLiteral("Chế Độ Tự Ngủ"));
  ASSERT_TRUE(sleep);
  EXPECT_EQ(sleep->action.checked, std::optional<bool>(true));
  sleep->action.onSelected();
  // The callback writes to the settings; the menu already built keeps its old check mark until it
  // is built again.
  EXPECT_EQ(s.settings->values().autoSleep, std::optional<bool>(false));
  // The game's page shown in the window lends its keypad switch and rotation at the end.
  EXPECT_EQ(labelsOf(again[1].entries),
            (QStringList{"Cài Đặt App", "Phóng To", "Cỡ Màn Game", "Gán Phím…", "Giao Diện", "Hiện Thông Số FPS",
                         "Chế Độ Tự Ngủ", "-", "Hiện Bàn Phím", "Xoay Dọc / Ngang"}));
  const MenuEntry* zoom = findEntry(again[1].entries, QStringLiteral("Phóng To"));
  ASSERT_TRUE(zoom);
  EXPECT_EQ(labelsOf(zoom->entries), (QStringList{"x 1", "x 1,5", "x 2", "x 3", "x 4"}));
}

TEST(ShellExit, TwoGamesAskWithTheCountStayKeepsThemConfirmStopsAndExits) {
  HomeServices s({{"g1", "Một", "", {}}, {"g2", "Hai", "", {}}});
  HomeWindow w(s);
  auto a = s.run(QStringLiteral("g1"));
  auto b = s.run(QStringLiteral("g2"));
  // The future stays open while the question is shown and finishes with either answer, so the
  // button must be clicked before it is awaited.
  QFuture<void> first = w.shell->confirmExit();
  settle();
  auto* layer = w.host->findChild<DialogLayer*>();
  ASSERT_TRUE(layer);
  QStringList texts;
  for (TextBlock* t : layer->findChildren<TextBlock*>()) texts.append(t->text());
  EXPECT_TRUE(texts.contains(exitQuestionText(2))) << texts.join('|').toStdString();
  EXPECT_TRUE(exitQuestionText(2).startsWith(QStringLiteral("Còn 2 ")));
  auto* actions = layer->findChild<DialogActions*>();
  ASSERT_TRUE(actions);
  EXPECT_EQ(actions->cancelButton()->label(), QStringLiteral("Ở Lại"));
  actions->cancelButton()->click();
  await(first);
  EXPECT_EQ(s.running.count(), 2);
  // -1 is what the window reports while no exit has taken place.
  EXPECT_EQ(w.exitCode, -1);

  // The last change reaches the disk before the process ends.
  s.library->rename(QStringLiteral("g2"), QStringLiteral("Hai Mới"));
  QFuture<void> second = w.shell->confirmExit();
  settle();
  // The layer answered earlier may still be a child of the host, so the search takes the one that
  // is not finished. A plain findChild could return the old one.
  layer = nullptr;
  for (DialogLayer* l : w.host->findChildren<DialogLayer*>())
    if (!l->isFinished()) layer = l;
  ASSERT_TRUE(layer);
  layer->findChild<DialogActions*>()->confirmButton()->click();
  await(second);
  EXPECT_EQ(w.exitCode, 0);
  EXPECT_EQ(a->disposes, 1);
  EXPECT_EQ(b->disposes, 1);
  EXPECT_EQ(s.running.count(), 0);
  EXPECT_TRUE(s.coordinator->isShutDown());
  QFile f(s.libraryFolder() + QStringLiteral("/library.json"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("Hai Mới"));
}

TEST(ShellExit, LeavingFromAPageOverTheHomeStopsTheGamesFirst) {
  HomeServices s({{"g1", "Một", "", {}}});
  HomeWindow w(s);
  auto a = s.run(QStringLiteral("g1"));
  auto* pushed = new QWidget();
  w.stack->push(pushed);
  // Any widget inside the window can start the exit. A game is running and no button is clicked
  // here, so this way out does not wait for an answer.
  await(exitMainWindow(pushed));
  EXPECT_EQ(a->disposes, 1);
  EXPECT_EQ(w.exitCode, 0);
  EXPECT_TRUE(s.coordinator->isShutDown());
}

TEST(ShellExit, TheWindowsOwnCloseAsksOnceWhileGamesRunAndGoesAtOnceWithout) {
  HomeServices s({{"g1", "Một", "", {}}});
  HomeWindow w(s);
  EXPECT_TRUE(w.shell->closeRequested());  // no game: the window may close
  EXPECT_EQ(w.host->findChild<DialogLayer*>(), nullptr);
  auto a = s.run(QStringLiteral("g1"));
  // False refuses the close for now and opens the question; confirming it later ends the window
  // through the exit. The repeated request is refused too, but must not stack a second dialog,
  // hence exactly one open layer below.
  EXPECT_FALSE(w.shell->closeRequested());
  EXPECT_FALSE(w.shell->closeRequested());  // a second × while the question is open
  settle();
  QList<DialogLayer*> open;
  for (DialogLayer* l : w.host->findChildren<DialogLayer*>())
    if (!l->isFinished()) open.append(l);
  ASSERT_EQ(open.size(), 1);
  open[0]->findChild<DialogActions*>()->confirmButton()->click();
  ASSERT_TRUE(waitUntil([&] { return w.exitCode == 0; }, 5000));
  EXPECT_EQ(a->disposes, 1);
}

TEST(ShellExit, NoGameHereExitsAtOnceWithoutAQuestion) {
  HomeServices s({{"g1", "Một", "", {}}});
  HomeWindow w(s);
  // Awaiting this without a click works only because no question is raised when nothing runs.
  await(w.shell->confirmExit());
  EXPECT_EQ(w.exitCode, 0);
  EXPECT_EQ(w.host->findChild<DialogLayer*>(), nullptr);
}

}  // namespace
