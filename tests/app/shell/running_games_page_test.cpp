// The running games page offscreen: the grid's measures, the games of this window and of two game
// windows as cards (3 in all), live thumbnails that make background games draw with sound off,
// the list view that makes them invisible again, covering by a play page, and "Đóng Hết".
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "home_support.h"
#include "play/play_windows.h"
#include "play/ui/game_canvas.h"
#include "play/ui/running_games_page.h"
#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/overlay_host.h"
#include "shell/ui/top_bar.h"

using namespace hometest;
using apptest::FakeWindowChannel;

namespace {

// Each row is a page width and the column count expected for it. The sum in the loop states the
// layout rule: 32 is taken for the page's sides, each column spends 12 beyond its thumbnail, and
// 12 lies between neighbours. At 700 that leaves 668; four columns take 48 and three gaps 36, so a
// thumbnail is 584 / 4 = 146 wide. The last rows hold the bounds: 100 still gives two columns and
// 4000 still six.
TEST(RunningGrid, ColumnsFollowTheWidthBetweenTwoAndSix) {
  struct Case {
    double width;
    int columns;
  };
  const Case cases[] = {{700, 4}, {300, 2}, {100, 2}, {506, 3}, {1000, 6}, {4000, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const RunningGridMetrics m = runningGridMetrics(c.width, 600);
    EXPECT_EQ(m.columns, c.columns);
    EXPECT_NEAR(m.thumbWidth * m.columns + 12 * m.columns + 12 * (m.columns - 1), c.width - 32, 1e-9);
  }
  EXPECT_EQ(runningGridMetrics(700, 600).footer, 46);
  // At height 100 the limit is still 96, more than the 54 a footer of 46 would leave, so a very
  // low page doesn't squeeze the thumbnails away.
  EXPECT_EQ(runningGridMetrics(700, 100).maxThumbHeight, 96);
}

TEST(RunningGrid, ARowTakesItsTallestAspectCappedByTheHeight) {
  // The aspect is height over width, so 320x240 gives 0.75. It is kept within 0.5 and 2: 100x1000
  // would be 10 and 1000x100 would be 0.1. A size with no width can't be divided by and counts as
  // square.
  EXPECT_DOUBLE_EQ(runningThumbAspect(QSize(320, 240)), 0.75);
  EXPECT_DOUBLE_EQ(runningThumbAspect(QSize(240, 320)), 320.0 / 240);
  EXPECT_DOUBLE_EQ(runningThumbAspect(QSize(100, 1000)), 2.0);
  EXPECT_DOUBLE_EQ(runningThumbAspect(QSize(1000, 100)), 0.5);
  EXPECT_DOUBLE_EQ(runningThumbAspect(QSize(0, 320)), 1.0);
  // With 146 px thumbnails the portrait game (4/3) needs about 194.7 px and sets the height of the
  // whole row. A page 2000 high has room for that; the one 200 high cuts the row to
  // maxThumbHeight.
  const RunningGridMetrics tall = runningGridMetrics(700, 2000);
  EXPECT_DOUBLE_EQ(runningRowThumbHeight(tall, {0.75, 320.0 / 240}), tall.thumbWidth * 320.0 / 240);
  const RunningGridMetrics low = runningGridMetrics(700, 200);
  EXPECT_DOUBLE_EQ(runningRowThumbHeight(low, {0.75, 320.0 / 240}), low.maxThumbHeight);
}

class RunningPage : public testing::Test {
 protected:
  void SetUp() override {
    ensureAppFonts();
    themeController().setDark(false, false);
    setPlayWindows(&windows);
    s.services.coordinator = &coordinator;
    // A beat once a minute stays out of a short test, so the coordinator learns of windows when a
    // test calls heartbeat() itself.
    coordinator.setHeartbeatInterval(60000);
    host = std::make_unique<OverlayHost>();
    host->resize(700, 560);
    stack = new PageStack();
    AppScope::attach(host.get(), &s.services);
  }
  void TearDown() override {
    // The widgets go first, while the services and the play windows they were given still exist;
    // the global pointer to the windows member is cleared after that.
    host.reset();
    setPlayWindows(nullptr);
  }
  // Registers a game as running in this process. The session is shared with the test, which reads
  // from it the calls the page made.
  std::shared_ptr<ScriptedSession> runHere(const QString& id, QSize size = QSize(240, 320)) {
    auto session = std::make_shared<ScriptedSession>();
    s.running.add(RunningGame{id, session, size});
    return session;
  }
  // The window records and the list of living processes must be in place before the heartbeat, as
  // that one beat is what makes the coordinator see both windows.
  void twoGameWindows() {
    putWindow(procsOf(s), kPidB, QStringLiteral("gameB"), {QStringLiteral("gameB")});
    putWindow(procsOf(s), kPidC, QStringLiteral("gameC"), {QStringLiteral("gameC")});
    channel.alive = {kPidB, kPidC};
    await(coordinator.heartbeat());
  }
  // Call this after the running games are set up when the test looks at the first state. The page
  // has to be on the stack, shown and active before it goes live, and settle() lets it build its
  // cards.
  RunningGamesPage* open() {
    page = new RunningGamesPage(&s.services);
    stack->push(page);
    host->setBase(stack);
    host->show();
    page->setActive(true);
    settle();
    return page;
  }
  // Cards are recognised by object name: a local game carries its id, a game window a w followed
  // by digits. Of the local games just gameA is collected, so a local gameB doesn't appear here.
  QStringList cardNames() const {
    QStringList out;
    for (QWidget* w : page->body()->findChildren<QWidget*>()) {
      const QString n = w->objectName();
      if (n == QLatin1String("gameA") || n.startsWith(u'w')) out.append(n);
    }
    return out;
  }
  // Matches the start of the label because the rest carries the number of games. Null means the
  // footer isn't there.
  AppButton* closeAllButton() const {
    for (AppButton* b : page->body()->findChildren<AppButton*>())
      if (b->label().startsWith(QStringLiteral("Đóng Hết"))) return b;
    return nullptr;
  }

  Services s;
  FakeWindowChannel channel;
  // Built from a path of s, so s has to stay declared above it.
  WindowCoordinator coordinator{s.path(QStringLiteral("procs")), std::nullopt, false};
  StandInPlayWindows windows;
  std::unique_ptr<OverlayHost> host;
  PageStack* stack = nullptr;
  RunningGamesPage* page = nullptr;
};

TEST_F(RunningPage, NothingRunningShowsTheEmptyViewWithoutToggleOrFooter) {
  open();
  EXPECT_FALSE(page->viewToggle()->isVisible());
  EXPECT_EQ(closeAllButton(), nullptr);
  shoot(host.get(), QStringLiteral("running-empty"));
}

TEST_F(RunningPage, OneGameHereAndTwoGameWindowsMakeThreeCardsAndTheGridDrawsTheBackgroundGame) {
  auto sessionA = runHere(QStringLiteral("gameA"));
  twoGameWindows();
  open();
  EXPECT_TRUE(page->viewToggle()->isVisible());
  EXPECT_EQ(page->localGames().size(), 1);
  EXPECT_EQ(page->windowGames().size(), 2);
  EXPECT_EQ(cardNames(), QStringList({QStringLiteral("gameA"), QStringLiteral("w3900102"), QStringLiteral("w3900103")}));
  ASSERT_NE(closeAllButton(), nullptr);
  EXPECT_EQ(closeAllButton()->label(), QStringLiteral("Đóng Hết 3 Game"));
  // Live: the background game draws (its frames reach the thumbnail) with its sound off.
  EXPECT_TRUE(page->lastLive());
  EXPECT_TRUE(sessionA->visible);
  // The colour's bytes lie in memory as F0 A0 30 FF, which read as R G B A is the orange checked
  // in the picture below.
  sessionA->showFrame(240, 320, 0xFF30A0F0);
  QList<GameCanvas*> canvases = page->body()->findChildren<GameCanvas*>();
  // One canvas for three cards: the games of other windows have no live picture here.
  ASSERT_EQ(canvases.size(), 1);
  ASSERT_TRUE(waitUntil([&] { return !canvases[0]->image().isNull(); }));
  settle();
  const QImage grid = shoot(host.get(), QStringLiteral("running-grid"));
  // Four columns at 700 px: the first card's picture is the game's colour.
  const QRect cardA = page->body()->findChild<QWidget*>(QStringLiteral("gameA"))->geometry();
  // 700 less 32 and three gaps of 12 is 632, so a card is 158 wide: the 146 px thumbnail and its
  // 12.
  EXPECT_EQ(cardA.width(), int((700 - 32 - 3 * 12) / 4.0));
  const QPoint inPicture = canvases[0]->mapTo(host.get(), canvases[0]->rect().center());
  EXPECT_EQ(grid.pixelColor(inPicture), QColor(0xF0, 0xA0, 0x30));  // R G B A in memory order
}

TEST_F(RunningPage, TheListViewMakesBackgroundGamesInvisibleAndTheGridMakesThemVisibleAgain) {
  auto sessionA = runHere(QStringLiteral("gameA"));
  auto sessionB = runHere(QStringLiteral("gameB"));
  // Set before the page opens, so that its first pass already leaves gameB alone.
  s.running.setFrontGameId(QStringLiteral("gameB"));  // the game whose play page is shown
  twoGameWindows();
  open();
  // Made visible (perhaps more than once when the page re-evaluates), never invisible.
  ASSERT_FALSE(sessionA->calls.empty());
  for (const std::string& c : sessionA->calls) EXPECT_EQ(c, "visible 1");
  EXPECT_TRUE(sessionB->calls.empty());
  QTest::mouseClick(page->viewToggle(), Qt::LeftButton, {}, page->viewToggle()->buttonRect(RunningView::list).center());
  settle();
  EXPECT_EQ(s.settings->runningView(), RunningView::list);
  EXPECT_FALSE(page->lastLive());
  EXPECT_FALSE(sessionA->visible);
  EXPECT_TRUE(page->body()->findChildren<GameCanvas*>().isEmpty());
  shoot(host.get(), QStringLiteral("running-list"));
  // gameB runs here and in a window of its own and counts for both: two local games and two
  // windows make 4.
  EXPECT_EQ(closeAllButton()->label(), QStringLiteral("Đóng Hết 4 Game"));
  QTest::mouseClick(page->viewToggle(), Qt::LeftButton, {}, page->viewToggle()->buttonRect(RunningView::grid).center());
  settle();
  EXPECT_TRUE(sessionA->visible);
  // The game in front is never switched by the page.
  EXPECT_TRUE(sessionB->calls.empty());
}

TEST_F(RunningPage, ACoveringPageOrAnInactiveTabTurnsLiveOffAndUncoveringTurnsItBack) {
  auto sessionA = runHere(QStringLiteral("gameA"));
  open();
  ASSERT_TRUE(sessionA->visible);
  stack->push(new QWidget());
  settle();
  EXPECT_FALSE(sessionA->visible);
  stack->pop();
  settle();
  EXPECT_TRUE(sessionA->visible);
  page->setActive(false);
  // Checked without settling: setActive(false) has to reach the session before it returns, unlike
  // the covering above.
  EXPECT_FALSE(sessionA->visible);
  // Not live and never live again: nothing more is sent.
  const size_t calls = sessionA->calls.size();
  // A change notice makes the page look at the running games again; the unchanged call count shows
  // that it doesn't repeat the invisible call.
  s.running.notifyChanged();
  settle();
  EXPECT_EQ(sessionA->calls.size(), calls);
}

TEST_F(RunningPage, CloseAllClosesEveryWindowAndStopsEveryGameHere) {
  auto sessionA = runHere(QStringLiteral("gameA"));
  twoGameWindows();
  open();
  closeAllButton()->click();
  settle();
  EXPECT_EQ(channel.count(QStringLiteral("closeWindow")), 2);
  EXPECT_TRUE(coordinator.gameWindows().isEmpty());
  EXPECT_EQ(s.running.count(), 0);
  EXPECT_EQ(sessionA->disposes, 1);
  // Another round of events lets the page catch up with the empty lists and drop its footer.
  settle();
  EXPECT_EQ(closeAllButton(), nullptr);
}

TEST_F(RunningPage, OnlyAGameWindowGivesOneCardWhoseButtonClosesItAndStopsNothingHere) {
  putWindow(procsOf(s), kPidB, QStringLiteral("gameB"), {QStringLiteral("gameB")});
  channel.alive = {kPidB};
  await(coordinator.heartbeat());
  open();
  EXPECT_EQ(cardNames(), QStringList({QStringLiteral("w3900102")}));
  EXPECT_EQ(closeAllButton()->label(), QStringLiteral("Đóng Hết 1 Game"));
  shoot(host.get(), QStringLiteral("running-window-only"));
  AppButton* close = nullptr;
  // The card's button is told from the footer's by its tooltip. With one window there is one
  // match.
  for (AppButton* b : page->body()->findChildren<AppButton*>())
    if (b->toolTip() == QStringLiteral("Đóng Cửa Sổ")) close = b;
  ASSERT_NE(close, nullptr);
  close->click();
  settle();
  EXPECT_EQ(channel.count(QStringLiteral("closeWindow")), 1);
  EXPECT_TRUE(page->windowGames().isEmpty());
  EXPECT_FALSE(page->viewToggle()->isVisible());
}

TEST_F(RunningPage, ADeletedGameLeavesThePageButKeepsRunning) {
  auto sessionA = runHere(QStringLiteral("gameA"));
  open();
  // Removing the game from the library takes its card away, although it is still in the running
  // list and its session isn't disposed.
  await(s.library->remove(QStringLiteral("gameA")));
  settle();
  EXPECT_TRUE(page->localGames().isEmpty());
  EXPECT_TRUE(s.running.isRunning(QStringLiteral("gameA")));
  EXPECT_EQ(sessionA->disposes, 0);
}

}  // namespace
