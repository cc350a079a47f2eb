// The play page's chrome: the toolbar and its running-game tabs, the "⋮" menu, the game picker,
// the exited page's countdown, a game window's File and "Cấu Hình" menus, the page's commands
// (always on top, zoom, opening a jar, recent games, game settings) and the main window's hooks.
// Offscreen against scripted sessions; screenshots go to KV_PLAY_SHOTS.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include "library/app_settings.h"
#include "library/jar_import.h"
#include "play/play_chrome.h"
#include "play/play_windows.h"
#include "play/ui/game_canvas.h"
#include "play/ui/game_picker.h"
#include "play/ui/play_menus.h"
#include "play/ui/play_page.h"
#include "play/ui/play_states.h"
#include "play/ui/play_toolbar.h"
#include "play/ui/running_game_tabs.h"
#include "play/ui/tool_icon_button.h"
#include "play_test_support.h"
#include "app/common/zoom_click.h"
#include "base/app_clock.h"
#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "play/ui/main_play_page_hooks.h"
#include "kit/menu_popup.h"
#include "kit/overlay_host.h"
#include "kit/toast.h"
#include "kit/ui_zoom_view.h"
#include "shell/ui/play_window_bar.h"
#include "startup/ui_zoom.h"
#include "startup/window_channel.h"

using namespace playtest;

namespace {

// Timestamp takes microseconds here, so a test's milliseconds are multiplied by 1000: at(900) is
// 900000 microseconds.
Timestamp at(qint64 ms) { return Timestamp::fromMicros(ms * 1000); }

// Builds a library entry whose id doubles as its name. Passing nullopt leaves lastPlayedAt unset,
// which is how these tests express a game that was never played.
GameEntry played(const QString& id, std::optional<qint64> ms) {
  GameEntry g;
  g.id = id;
  g.name = id;
  if (ms) g.lastPlayedAt = at(*ms);
  return g;
}

TEST(PlayChromeRules, ZoomLabelsWriteWholeZoomsPlainAndHalvesWithAComma) {
  const std::pair<double, const char*> cases[] = {{1.0, "x 1"}, {1.5, "x 1,5"}, {2.0, "x 2"}, {3.0, "x 3"}, {4.0, "x 4"}};
  for (const auto& [zoom, want] : cases) {
    SCOPED_TRACE(want);
    EXPECT_EQ(uiZoomLabel(zoom), QString::fromUtf8(want));
  }
}

TEST(PlayChromeRules, RecentGamesAreOtherPlayedGamesNewestFirstAtMostEight) {
  // "page" has the newest time, 900, so it would lead the list if the page's own game were not
  // left out; "never" has no time to sort by.
  QList<GameEntry> games = {played("page", 900), played("never", std::nullopt)};
  // g0 to g9 are played at 100 to 109. Newest first that is g9 down to g0, and the limit of eight
  // cuts after g2, so g1 and g0 drop out.
  for (int i = 0; i < 10; ++i) games.append(played(QStringLiteral("g%1").arg(i), 100 + i));
  const QList<GameEntry> recent = recentOtherGames(games, "page");
  ASSERT_EQ(recent.size(), 8);
  EXPECT_EQ(recent.first().id, "g9");
  EXPECT_EQ(recent.last().id, "g2");
  EXPECT_TRUE(recentOtherGames({played("page", 1), played("never", std::nullopt)}, "page").isEmpty());
}

TEST(PlayChromeRules, TabsFitUntilTheirSlotsPassTheWidthLeftBesideThePlusButton) {
  struct Case {
    double width;
    int entries;
    bool picker;
    bool fits;
    double available;
  };
  // A slot needs at least 96 px. With the picker closed the plus button takes 40 px, so 900 leaves
  // 860. With it open the button is gone, the full 900 is available, and "Chọn Game" counts as one
  // more slot.
  const Case cases[] = {
      {900, 11, false, false, 860},  // 1056 > 860
      {900, 8, false, true, 860},    // 768 <= 860
      {900, 9, false, false, 860},   // 864 > 860
      {900, 9, true, false, 900},    // ten with "Chọn Game": 960 > 900
      {900, 8, true, true, 900},     // nine: 864 <= 900
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " " << c.entries << " " << c.picker);
    const RunningTabsLayout l = layoutRunningTabs(c.width, c.entries, c.picker);
    EXPECT_EQ(l.fits, c.fits);
    EXPECT_EQ(l.available, c.available);
    // Tabs that fit share the room evenly: 8 tabs in 860 get 107.5 px, and 9 slots in 900 get 100
    // px. Once they no longer fit, a slot stays at 96 px and the strip scrolls instead of
    // squeezing its tabs.
    EXPECT_EQ(l.slotWidth, c.fits ? c.available / l.count : 96);
  }
  // The signature follows the mark, the count and the rounded width only.
  const RunningTabsLayout a = layoutRunningTabs(900, 11, false);
  // A width of 900.3 leaves 860.3, which rounds to the same 860, so a sub-pixel resize gives an
  // equal signature. A different marked game must change it.
  EXPECT_EQ(runningTabsSignature(a, "g", false), runningTabsSignature(layoutRunningTabs(900.3, 11, false), "g", false));
  EXPECT_NE(runningTabsSignature(a, "g", false), runningTabsSignature(a, "h", false));
  // While the picker is open the mark is "+", even though the game id passed in is still "g".
  EXPECT_EQ(runningTabsSignature(layoutRunningTabs(900, 10, true), "g", true).mark, "+");
  // The middle of the strip, kept within the scroll range.
  EXPECT_EQ(centredScrollOffset(a, 5), 5.5 * 96 - 430);
  // The first slot's centre is 48, and 48 - 430 = -382 is held at 0.
  EXPECT_EQ(centredScrollOffset(a, 0), 0);
  // The last slot's centre is 10.5 × 96 = 1008, and 1008 - 430 = 578 is held at the end of the
  // range, 196. Slot 5 above needs no limit: 528 - 430 = 98.
  EXPECT_EQ(centredScrollOffset(a, 10), 1056 - 860);
}

// A window channel that records its calls and answers nothing.
class RecordingChannel final : public WindowChannel {
 public:
  // The object is the installed window channel for exactly its own lifetime. A test declares it
  // before opening a page, so calls made while the page starts are recorded too, and it is
  // uninstalled again before TearDown destroys the page.
  RecordingChannel() { setWindowChannel(this); }
  ~RecordingChannel() override { setWindowChannel(nullptr); }
  QFuture<QVariant> invoke(const QString& method, const QVariant& args) override {
    // The arguments are logged through QVariant::toString, so a bool reads as "setTopmost true". A
    // map has no string form and would leave just the method name and a space.
    calls.append(method + QStringLiteral(" ") + args.toString());
    return readyFuture(QVariant());
  }
  QStringList calls;
};

// A runner whose work area is 1000 px high: "setSize" with "onScreen" gets at most that.
class ClampingChannel final : public WindowChannel {
 public:
  ClampingChannel() { setWindowChannel(this); }
  ~ClampingChannel() override { setWindowChannel(nullptr); }
  QFuture<QVariant> invoke(const QString& method, const QVariant& args) override {
    // Other methods are answered with a null QVariant and leave no trace, so the two lists below
    // count "setSize" calls only.
    if (method != QLatin1String("setSize")) return readyFuture(QVariant());
    const QVariantMap m = args.toMap();
    // The size is stored as requested, before the height limit, so a test can tell what the page
    // asked for from what it was given.
    asked.append(QSizeF(m[QStringLiteral("width")].toDouble(), m[QStringLiteral("height")].toDouble()));
    onScreen.append(m.value(QStringLiteral("onScreen")).toBool());
    const double h = std::min(1000.0, asked.last().height());
    // The reply carries the size the window really got: a request for 900 x 1500 is answered with
    // 900 x 1000. The rotation test relies on the page learning the cut size this way.
    return readyFuture(QVariant(QVariantMap{{QStringLiteral("width"), asked.last().width()},
                                            {QStringLiteral("height"), h},
                                            {QStringLiteral("maximized"), false}}));
  }
  QList<QSizeF> asked;
  QList<bool> onScreen;
};

// Stands in for the platform's file dialog and answers at once with whatever `files` holds at that
// moment. A test changes `files` between two openJar calls; an empty list plays a dialog closed
// without a pick.
class ScriptedPicker final : public PlatformJarPicker {
 public:
  QFuture<QList<PickedJarFile>> pickFiles(bool, QString) override { return readyFuture(files); }
  QList<PickedJarFile> files;
};

class Chrome : public testing::Test {
 protected:
  void SetUp() override {
    ensureAppFonts();
    themeController().setDark(false, false);
    // The play windows and the clock are global, so they are installed before a test creates its
    // page or timers.
    setPlayWindows(&windows);
    setAppClockForTesting(&clock);
    host = std::make_unique<OverlayHost>();
    host->resize(900, 640);
    AppScope::attach(host.get(), &s.services);
  }
  // The order matters: the widgets go first and settle() lets their pending work finish while the
  // clock and the play windows are still installed. Clearing those globals earlier would leave
  // that work with a null clock or null windows.
  void TearDown() override {
    zoom.reset();
    host.reset();
    settle();
    setAppClockForTesting(nullptr);
    setPlayWindows(nullptr);
  }
  // Opens a page for the game and returns once its session has started, so tests may use the
  // controller's session straight away. `standalone` selects the form used in a game's own window,
  // which has a menu bar in place of the toolbar.
  PlayPage* open(const QString& id, bool standalone = false) {
    PlayPlace place;
    place.popRoute = [this] { ++pops; };
    place.replaceRoute = [this](const QString& next) { replaced.append(next); };
    place.gate = [](const GameEntry&) { return true; };
    auto* page = new PlayPage(&s.services, id, standalone, place);
    host->setBase(page);
    host->show();
    settle();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // method must return the page.
    EXPECT_TRUE(waitUntil([&] { return page->controller().session() != nullptr; }));
    settle();
    return page;
  }
  // A running game of this window besides the page's.
  std::shared_ptr<ScriptedSession> runAlso(const QString& id) {
    auto session = std::make_shared<ScriptedSession>();
    // The session goes straight into the running games without passing through the core, so
    // core.sessions and core.starts still describe the page's own game only.
    s.running.add(RunningGame{id, session, QSize(240, 320)});
    settle();
    return session;
  }
  // Gives null for a standalone page, whose top bar is another widget type.
  PlayToolbar* toolbar(PlayPage* page) { return qobject_cast<PlayToolbar*>(page->topBar()); }
  RunningGameTabs* tabs(PlayPage* page) {
    PlayToolbar* bar = toolbar(page);
    return bar ? qobject_cast<RunningGameTabs*>(bar->tabs()) : nullptr;
  }
  // Reads the strip's labels from left to right. It uses tabs() without a null check, so call it
  // only on a page that has a toolbar.
  QStringList tabNames(PlayPage* page) {
    QStringList names;
    for (RunningGameTab* t : tabs(page)->tabs()) names << t->name();
    return names;
  }
  // The open popup (closed ones wait hidden for their deletion).
  ChoicePopup* openPopup() {
    for (ChoicePopup* p : host->findChildren<ChoicePopup*>())
      if (p->isVisible()) return p;
    return nullptr;
  }
  // The tap may make the strip build new tabs, so treat the pointer, and any list it came from, as
  // stale afterwards and ask tabs() again.
  void clickTab(RunningGameTab* tab) {
    QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
    settle();
  }

  // The page in the window's zoom view, as users see it: clicks go through the scene's proxy.
  PlayPage* openInZoomView(const QString& id) {
    // The content gets a host of its own inside the zoom view, so `host` stays null from here on.
    // open() and openPopup() both use `host` and must not be called in a test that starts this
    // way.
    host.reset();
    auto* content = new OverlayHost;
    AppScope::attach(content, &s.services);
    zoom = std::make_unique<UiZoomView>(content);
    zoom->resize(900, 640);
    PlayPlace place;
    place.popRoute = [this] { ++pops; };
    place.replaceRoute = [this](const QString& next) { replaced.append(next); };
    auto* page = new PlayPage(&s.services, id, false, place);
    content->setBase(page);
    zoom->show();
    settle();
    EXPECT_TRUE(waitUntil([&] { return page->controller().session() != nullptr; }));
    settle();
    return page;
  }

  // Holds the scripted core, the settings, the running games and a library of three games, gameA
  // to gameC. Declared first, it is destroyed last, after the widgets that point into it.
  Services s;
  StandInPlayWindows windows;
  ManualClock clock;
  std::unique_ptr<OverlayHost> host;
  std::unique_ptr<UiZoomView> zoom;
  // How often the page asked to leave.
  int pops = 0;
  // The game ids the page asked to be replaced with, in order.
  QStringList replaced;
};

TEST_F(Chrome, OneGameReadsLikeATitleAndThreeAreFramedTabsThatSwitchTheGame) {
  PlayPage* page = open("gameB");
  ASSERT_TRUE(toolbar(page));
  EXPECT_EQ(tabNames(page), QStringList{"Game gameB"});
  EXPECT_TRUE(tabs(page)->tabs()[0]->isTitle());
  EXPECT_TRUE(tabs(page)->addButton()->isVisible());
  host->grab().save(shotPath("chrome-one-tab"));

  runAlso("gameA");
  runAlso("gameC");
  // Library order, the page's game highlighted.
  ASSERT_EQ(tabNames(page), (QStringList{"Game gameA", "Game gameB", "Game gameC"}));
  QList<RunningGameTab*> t = tabs(page)->tabs();
  EXPECT_FALSE(t[0]->isTitle());
  EXPECT_TRUE(t[1]->isSelected());
  EXPECT_FALSE(t[0]->isSelected());
  host->grab().save(shotPath("chrome-three-tabs"));
  // gameB sits in the middle although it started first, because the tabs follow the library and
  // not the order of starting.
  clickTab(t[1]);
  EXPECT_TRUE(replaced.isEmpty());  // the highlighted tab ignores taps
  // The tabs are fetched again instead of reusing `t`, since the earlier tap could have rebuilt
  // them.
  clickTab(tabs(page)->tabs()[2]);
  EXPECT_EQ(replaced, QStringList{"gameC"});
}

TEST_F(Chrome, ElevenTabsIn900PxScrollAndTheCurrentTabIsCentredAgainOnResize) {
  // The fixture's library has three games, so this test makes its own with eleven, g00 to g10. The
  // two-digit padding keeps the names in number order when they are compared as text.
  Services many([] {
    QStringList ids;
    for (int i = 0; i < 11; ++i) ids << QStringLiteral("g%1").arg(i, 2, 10, QLatin1Char('0'));
    return ids;
  }());
  // g07 is left out because it is the strip's own game: ten running games plus that one make the
  // eleven tabs expected below.
  for (int i = 0; i < 11; ++i)
    if (i != 7) many.running.add(RunningGame{QStringLiteral("g%1").arg(i, 2, 10, QLatin1Char('0')),
                                             std::make_shared<ScriptedSession>(), QSize(240, 320)});
  RunningTabsActions none;
  auto* strip = new RunningGameTabs(&many.services, "g07", false, none);
  strip->resize(900, 38);
  strip->show();
  settle();
  EXPECT_EQ(strip->tabs().size(), 11);
  EXPECT_FALSE(strip->tabsLayout().fits);
  // Eleven slots of 96 px make 1056 px, and 860 px are visible, which leaves 196 px to scroll.
  EXPECT_EQ(strip->maxScrollOffset(), 1056 - 860);
  // g07's slot centre 7.5 × 96 = 720 in the middle of 860: 290.
  const double centred = std::min(720.0 - 430, double(strip->maxScrollOffset()));
  // The wanted 290 lies beyond the range, so the strip rests at its right end, 196.
  EXPECT_EQ(strip->scrollOffset(), centred);
  // A wheel notch scrolls within the range.
  QWheelEvent wheel(QPointF(100, 10), strip->mapToGlobal(QPointF(100, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // Since the strip already rests at its right end, only a notch towards the start can move it,
  // which is what the positive delta of 120 does.
  QApplication::sendEvent(strip, &wheel);
  EXPECT_NE(strip->scrollOffset(), centred);
  EXPECT_LE(strip->scrollOffset(), strip->maxScrollOffset());
  // Another width: the mark goes back to the middle.
  strip->resize(700, 38);
  settle();
  // At 700 px the room is 660, so the centred offset is 720 - 330 = 390. That is within the new
  // range of 1056 - 660 = 396, so here the tab is truly centred and not held at the end.
  EXPECT_EQ(strip->scrollOffset(), std::min(720.0 - 330, double(strip->maxScrollOffset())));
  // The strip has no parent and keeps a pointer to `many`, so it is deleted by hand before `many`
  // goes out of scope.
  delete strip;
}

TEST_F(Chrome, ThePickerHidesAndSilencesTheGameAndBackClosesOnlyThePicker) {
  PlayPage* page = open("gameA");
  auto session = s.core.sessions.back();
  runAlso("gameB");
  // Clears what the start recorded, so the comparison below sees only what opening the picker
  // sends.
  session->calls.clear();
  static_cast<ToolIconButton*>(tabs(page)->addButton())->click();
  settle();
  ASSERT_TRUE(page->controller().isPickerOpen());
  // The whole list is compared: opening the picker sends the session this single call and nothing
  // besides it.
  EXPECT_EQ(session->calls, std::vector<std::string>{"visible 0"});
  ASSERT_TRUE(page->gamePicker());
  EXPECT_TRUE(page->gamePicker()->isVisible());
  EXPECT_FALSE(page->gameArea()->isVisible());
  // It takes all the room below the toolbar.
  EXPECT_EQ(page->gamePicker()->geometry(), QRect(0, page->topBar()->height(), page->width(),
                                                   page->height() - page->topBar()->height()));
  // The own tab loses its highlight, "Chọn Game" is the marked tab.
  ASSERT_EQ(tabNames(page), (QStringList{"Game gameA", "Game gameB", "Chọn Game"}));
  EXPECT_FALSE(tabs(page)->tabs()[0]->isSelected());
  EXPECT_TRUE(tabs(page)->markedTab()->isChooser());
  EXPECT_FALSE(tabs(page)->addButton()->isVisible());
  // The cards: every library game, the running ones marked.
  GamePickerModel* model = page->gamePicker()->pickerModel();
  ASSERT_EQ(model->rowCount(), 3);
  // Rows follow the library: gameA is the page's own game, gameB runs beside it, and gameC is not
  // running and so has no status.
  EXPECT_EQ(model->data(model->index(0), GamePickerModel::StatusRole).toString(), "Đang Mở");
  EXPECT_EQ(model->data(model->index(1), GamePickerModel::StatusRole).toString(), "Đang Chạy");
  EXPECT_EQ(model->data(model->index(2), GamePickerModel::StatusRole).toString(), "");
  host->grab().save(shotPath("chrome-picker"));
  // Sleep does nothing while the picker is open.
  page->controller().sleep(true);
  EXPECT_FALSE(page->controller().isAsleep());

  toolbar(page)->backButton()->click();
  settle();
  EXPECT_FALSE(page->controller().isPickerOpen());
  // The first press of back is used up by the picker; the page itself must not leave.
  EXPECT_EQ(pops, 0);
  EXPECT_TRUE(session->visible);
  EXPECT_TRUE(page->gameArea()->isVisible());
  EXPECT_FALSE(page->gamePicker());
  EXPECT_TRUE(page->hasFocus() || QApplication::focusWidget() == page);
  // Picking another card switches the page to it; the own card closes the picker.
  page->controller().openGamePicker();
  settle();
  // Row 0 is the page's own game, so this just closes the picker. Row 2 below is gameC, which goes
  // through replaceRoute.
  page->gamePicker()->pickRow(0);
  EXPECT_FALSE(page->controller().isPickerOpen());
  page->controller().openGamePicker();
  settle();
  page->gamePicker()->pickRow(2);
  EXPECT_EQ(replaced, QStringList{"gameC"});
}

// A tap on a tab can redraw the strip inside that tab's own release event: the own tab closes
// the picker, another tab switches away from an ended game (which leaves the running games). In
// the window the zoom view's proxy still holds the tab as its mouse grabber once the event
// returns, so the tapped tab outlives it, hidden at once, and goes on the next turn.
TEST_F(Chrome, ATabTappedInTheZoomViewOutlivesItsReleaseWhenTheTapRedrawsTheStrip) {
  PlayPage* page = openInZoomView("gameA");
  runAlso("gameB");
  const auto tapAndKeep = [&](int index) {
    // A QPointer turns null when its object is destroyed, so the checks below can tell a tab that
    // is only hidden from one already deleted.
    const QPointer<RunningGameTab> tab = tabs(page)->tabs()[index];
    EXPECT_TRUE(apptest::zoomClick(tab));
    EXPECT_TRUE(tab) << "deleted inside its own release event";
    EXPECT_TRUE(tab && !tab->isVisible());
    // Deferred deletions are delivered explicitly here, standing in for the next turn of the event
    // loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(tab);
  };

  page->controller().openGamePicker();
  settle();
  ASSERT_EQ(tabNames(page), (QStringList{"Game gameA", "Game gameB", "Chọn Game"}));
  // Closing the picker removes the "Chọn Game" tab, so the strip is redrawn while tab 0 is still
  // handling its release.
  tapAndKeep(0);
  EXPECT_FALSE(page->controller().isPickerOpen());
  EXPECT_EQ(tabNames(page), (QStringList{"Game gameA", "Game gameB"}));

  // The scripted session reports its end through its stats, and polling by hand makes the page
  // notice without waiting for a timer.
  s.core.sessions.back()->stats_.finished = true;
  page->controller().pollStats();
  settle();
  ASSERT_TRUE(qobject_cast<GameExitedPage*>(page->stateView()));
  // Leaving the ended gameA takes it out of the running games, so this tap redraws the strip as
  // well.
  tapAndKeep(1);
  EXPECT_EQ(replaced, QStringList{"gameB"});
  EXPECT_FALSE(s.running.isRunning("gameA"));
}

TEST_F(Chrome, TheTabMenuExitsAnotherGameAtOnceAndTheOwnGameGoesToTheNext) {
  PlayPage* page = open("gameB");
  runAlso("gameA");
  ASSERT_EQ(tabs(page)->tabs().size(), 2);
  RunningGameTab* other = tabs(page)->tabs()[0];
  // A press alone is enough: the tab menu opens before the right button is released.
  QTest::mousePress(other, Qt::RightButton, {}, other->rect().center());
  ChoicePopup* popup = openPopup();
  ASSERT_TRUE(popup);
  ASSERT_EQ(popup->items().size(), 2);
  EXPECT_EQ(popup->items()[0].label, "Mở Cửa Sổ Riêng");
  popup->choose(1);  // "Thoát"
  // Ending a game is asynchronous, so the test waits for it to leave the running games before
  // reading the tabs.
  ASSERT_TRUE(waitUntil([&] { return !s.running.isRunning("gameA"); }));
  settle();
  EXPECT_EQ(tabNames(page), QStringList{"Game gameB"});
  // "Mở Cửa Sổ Riêng" on the own tab: the game leaves this window for its own.
  runAlso("gameC");
  // With gameA gone, gameB is the first tab. gameC was added so that the window has a game to go
  // to once gameB moves out.
  RunningGameTab* own = tabs(page)->tabs()[0];
  QTest::mousePress(own, Qt::RightButton, {}, own->rect().center());
  ASSERT_TRUE(openPopup());
  openPopup()->choose(0);
  ASSERT_TRUE(waitUntil([&] { return !windows.ownWindows.isEmpty(); }));
  EXPECT_EQ(windows.ownWindows, QStringList{"gameB"});
  EXPECT_EQ(replaced, QStringList{"gameC"});
}

TEST_F(Chrome, ThePlayMenuListsItsItemsAndADismissalGivesTheFocusBackToTheGame) {
  PlayPage* page = open("gameA");
  ChoicePopup* menu = toolbar(page)->openMenu();
  ASSERT_TRUE(menu);
  QStringList labels;
  // Separators are written as "-", so the comparison checks where they stand as well as the
  // labels.
  for (const ChoiceItem& item : menu->items()) labels << (item.separator ? QStringLiteral("-") : item.label);
  EXPECT_EQ(labels, (QStringList{"Cài Đặt Game", "Cài Đặt Bàn Phím", "Sắp Xếp Bàn Phím", "Khởi Động Lại", "-",
                                 "Thoát Game", "Đóng"}));
  // Opens under the toolbar at the "⋮" button.
  EXPECT_EQ(menu->panelRect().top(), PlayToolbar::kHeight);
  host->grab().save(shotPath("chrome-play-menu"));
  // The focus is put on another widget first. Otherwise the page could hold it already and the
  // check below would prove nothing about the dismissal.
  toolbar(page)->keypadButton()->setFocus();
  QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(20, 600));  // beside the menu
  settle();
  EXPECT_FALSE(openPopup());
  EXPECT_EQ(QApplication::focusWidget(), page);
  // "Khởi Động Lại" starts the game again.
  const size_t starts = s.core.starts.size();
  // Entry 3 is "Khởi Động Lại". The start is asynchronous, and the count must grow by exactly one.
  toolbar(page)->openMenu()->choose(3);
  ASSERT_TRUE(waitUntil([&] { return s.core.starts.size() == starts + 1; }));
}

TEST_F(Chrome, TheExitedPageCountsFiveToOneAndThenLeaves) {
  PlayPage* page = open("gameA");
  s.core.sessions.back()->stats_.finished = true;
  page->controller().pollStats();
  settle();
  auto* exited = qobject_cast<GameExitedPage*>(page->stateView());
  ASSERT_TRUE(exited);
  host->grab().save(shotPath("chrome-exited"));
  // The first label is read before any time passes, so it shows the full 5s. Four steps of 1000 ms
  // then bring it to 1s, and the page leaves on the fifth step, not when 1s appears.
  QStringList labels{exited->leaveLabel()};
  for (int i = 0; i < 4; ++i) {
    clock.advance(1000);
    labels << exited->leaveLabel();
  }
  EXPECT_EQ(labels, (QStringList{"Kho Game - 5s", "Kho Game - 4s", "Kho Game - 3s", "Kho Game - 2s", "Kho Game - 1s"}));
  EXPECT_EQ(pops, 0);
  clock.advance(1000);
  EXPECT_EQ(pops, 1);
}

TEST_F(Chrome, InAGameWindowTheExitedPageClosesOnlyWhenAsked) {
  // The first callback restarts, the second leaves, and true marks a game window. No countdown
  // runs there, so ten seconds on the clock must not call the second one.
  auto* exited = new GameExitedPage([] {}, [this] { ++pops; }, true);
  EXPECT_EQ(exited->leaveLabel(), "Đóng Cửa Sổ");
  EXPECT_FALSE(exited->isCounting());
  clock.advance(10000);
  EXPECT_EQ(pops, 0);
  delete exited;
  // "Chơi Lại" stops the main window's countdown.
  int restarts = 0;
  auto* counting = new GameExitedPage([&] { ++restarts; }, [this] { ++pops; }, false);
  EXPECT_TRUE(counting->isCounting());
  counting->findChild<GradientButton*>()->click();
  // Ten seconds are twice the countdown, so a timer still running after the click would show up as
  // a pop.
  clock.advance(10000);
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(pops, 0);
  delete counting;
}

TEST_F(Chrome, TheStatesLookAsTheyShould) {
  // Shots of each state for the eye: asleep, open error, gone.
  host->resize(480, 640);
  // The frame-rate badge depends on this setting, so it is switched on before the page opens.
  s.settings->update([](AppSettingsValues& v) { v.showStats = true; });
  PlayPage* page = open("gameA", true);
  auto session = s.core.sessions.back();
  session->showFrame(240, 320, 0xFF2060E0);
  session->stats_.fps = 59.6;
  // The frame reaches the canvas asynchronously; without the wait the screenshot could be taken
  // before there is a picture.
  ASSERT_TRUE(waitUntil([&] { return !page->canvas()->image().isNull(); }));
  page->controller().pollStats();
  settle();
  ASSERT_TRUE(page->fpsBadge()->isVisible());
  // The badge shows whole frames: 59.6 is rounded to 60, not cut to 59.
  EXPECT_EQ(page->fpsBadge()->text(), "60");
  host->grab().save(shotPath("chrome-window-running"));
  page->controller().sleep(true);
  settle();
  ASSERT_TRUE(qobject_cast<SleepOverlay*>(page->sleepCover()));
  EXPECT_FALSE(page->fpsBadge()->isVisible());
  host->grab().save(shotPath("chrome-asleep"));
  // A click on the cover wakes the game without reaching the canvas.
  session->calls.clear();
  QTest::mouseClick(page->sleepCover(), Qt::LeftButton, {}, QPoint(100, 100));
  settle();
  EXPECT_FALSE(page->controller().isAsleep());
  // rfind with position 0 tests for a prefix. Waking may send other calls to the session, but one
  // starting with "pointer" would mean that the click went through the cover to the game.
  for (const std::string& call : session->calls) EXPECT_EQ(call.rfind("pointer", 0), std::string::npos) << call;

  auto* error = new GameOpenError(QStringLiteral("Không đọc được file jar"), [] {});
  error->resize(480, 400);
  error->grab().save(shotPath("chrome-open-error"));
  delete error;
  auto* gone = new GameGoneView(QString::fromUtf16(kGameGoneText));
  gone->resize(480, 400);
  gone->grab().save(shotPath("chrome-gone"));
  delete gone;
}

TEST_F(Chrome, AGameWindowHasFileAndConfigMenusInItsTopBar) {
  host->resize(640, 640);
  PlayPage* page = open("gameA", true);
  QWidget* bar = page->topBar();
  ASSERT_TRUE(bar);
  EXPECT_FALSE(toolbar(page));
  EXPECT_TRUE(page->statsBar());
  const QList<AppMenu> menus = page->windowMenus();
  ASSERT_EQ(menus.size(), 2);
  EXPECT_EQ(menus[0].title, "File");
  EXPECT_EQ(menus[1].title, "Cấu Hình");
  QStringList file;
  for (const MenuEntry& e : menus[0].entries) file << (e.kind == MenuEntry::Kind::Separator ? QStringLiteral("-") : e.action.label);
  EXPECT_EQ(file, (QStringList{"Mở File .Jar", "File Mở Gần Đây", "Khởi Động Lại", "Mở Website", "-", "Đóng File"}));
  // No other game played yet: one disabled entry.
  const QList<MenuEntry>& recent = menus[0].entries[1].entries;
  ASSERT_EQ(recent.size(), 1);
  EXPECT_EQ(recent[0].action.label, "Chưa Mở Game Khác");
  // An entry without a callback is how the menu shows a disabled line.
  EXPECT_FALSE(recent[0].action.onSelected);
  QStringList config;
  for (const MenuEntry& e : menus[1].entries) config << (e.kind == MenuEntry::Kind::Separator ? QStringLiteral("-") : e.action.label);
  EXPECT_EQ(config, (QStringList{"Phóng To", "Cỡ Màn Game", "Xoay Dọc / Ngang", "Luôn Trên Cùng", "Chế Độ Tự Ngủ",
                                 "Hiện Bàn Phím", "-", "Cài Đặt Game", "Cài Đặt Bàn Phím", "Gán Phím…",
                                 "Sắp Xếp Bàn Phím"}));
  // Entries 3 and 4 are "Luôn Trên Cùng" and "Chế Độ Tự Ngủ". Both carry a check value, while
  // plain commands may have none, hence the optional.
  EXPECT_EQ(menus[1].entries[3].action.checked, std::optional<bool>(false));
  EXPECT_EQ(menus[1].entries[4].action.checked, std::optional<bool>(true));  // unset counts as on
  EXPECT_EQ(playWindowBarActions(bar), (QStringList{"Mở App Quản Lý", "Đăng Nhập"}));
  MenuPopup* popup = openPlayWindowMenu(bar, 1);
  ASSERT_TRUE(popup);
  settle();
  host->grab().save(shotPath("chrome-window-config-menu"));
  // The first menu is closed and settled before the other opens, so the second screenshot does not
  // show both.
  popup->closeAll();
  settle();
  ASSERT_TRUE(openPlayWindowMenu(bar, 0));
  settle();
  host->grab().save(shotPath("chrome-window-file-menu"));
}

TEST_F(Chrome, AlwaysOnTopAndAutoSleepFlipAndTheTopBarFollows) {
  RecordingChannel channel;
  PlayPage* page = open("gameA", true);
  page->runAction(PlayMenu::Topmost);
  settle();
  EXPECT_TRUE(page->controller().isTopmost());
  EXPECT_TRUE(channel.calls.contains("setTopmost true"));
  page->runAction(PlayMenu::Topmost);
  EXPECT_TRUE(channel.calls.contains("setTopmost false"));
  page->controller().toggleAutoSleep();
  settle();
  // An unset value counts as on, so the first toggle stores an explicit false instead of true.
  EXPECT_EQ(s.settings->values().autoSleep, std::optional<bool>(false));
  // The toggle also disarms the running sleep timer at once; otherwise a game could still fall
  // asleep after the setting was turned off. Turning it back on arms the timer again.
  EXPECT_FALSE(page->controller().sleepTimerArmed());
  // windowMenus() is called anew because the lists it returns are snapshots whose check marks do
  // not follow later changes.
  EXPECT_EQ(page->windowMenus()[1].entries[4].action.checked, std::optional<bool>(false));
  page->controller().toggleAutoSleep();
  EXPECT_TRUE(page->controller().sleepTimerArmed());
}

TEST_F(Chrome, TheZoomMenuChecksTheCurrentZoomAndStoresAChoice) {
  // The zoom is global state and is changed directly here, without going through the settings.
  uiZoomNotifier().setValue(1.5);
  const MenuEntry menu = uiZoomMenu(s.settings.get());
  EXPECT_EQ(menu.action.label, "Phóng To");
  ASSERT_EQ(menu.entries.size(), 5);
  QStringList labels;
  // A "*" marks a checked entry, so one comparison covers the labels and also that 1.5 alone is
  // checked.
  for (const MenuEntry& e : menu.entries) labels << e.action.label + (e.action.checked.value_or(false) ? "*" : "");
  EXPECT_EQ(labels, (QStringList{"x 1", "x 1,5*", "x 2", "x 3", "x 4"}));
  menu.entries[2].action.onSelected();
  // The choice must both take effect now and be stored; checking one of the two would miss a menu
  // that does only half.
  EXPECT_EQ(uiZoomNotifier().value(), 2.0);
  EXPECT_EQ(s.settings->values().uiZoom, std::optional<double>(2.0));
  // Puts the shared zoom back to 1, or the tests that run later in this process would start at 2.
  uiZoomNotifier().setValue(1.0);
}

TEST_F(Chrome, OpeningAJarThatIsNoGameSaysWhyAndAnUnreadablePickIsNotLost) {
  PlayPage* page = open("gameA", true);
  ScriptedPicker picker;
  page->setJarPickerForTesting(&picker);
  const QString notJar = s.path("notes.jar");
  QFile f(notJar);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The name ends in .jar but the content is no archive, so the import has to refuse it by what is
  // inside.
  f.write("not a zip");
  f.close();
  picker.files = {PickedJarFile{"notes.jar", notJar, std::nullopt, std::nullopt}};
  await(page->openJar());
  ASSERT_TRUE(currentToast());
  EXPECT_EQ(currentToast()->type(), ToastType::Error);
  // A refused file must leave the library at its three games and open no window.
  EXPECT_EQ(s.library->games().size(), 3);
  EXPECT_TRUE(windows.ownWindows.isEmpty());
  // A pick without a path whose record cannot be read: a failure the import does not shape.
  picker.files = {PickedJarFile{"gone.jar", std::nullopt, std::nullopt, s.path("missing/gone.jar")}};
  // The failure must end as an error toast and not escape through the returned future, where a
  // caller that ignores the future would lose it.
  EXPECT_NO_THROW(await(page->openJar()));
  ASSERT_TRUE(currentToast());
  EXPECT_EQ(currentToast()->type(), ToastType::Error);
  EXPECT_EQ(s.library->games().size(), 3);
  // Nothing picked: nothing happens.
  picker.files = {};
  await(page->openJar());
  EXPECT_TRUE(windows.ownWindows.isEmpty());
}

TEST_F(Chrome, ARecentGameRunningElsewhereIsFocusedElseItGetsItsOwnWindow) {
  PlayPage* page = open("gameA", true);
  const GameEntry b = *s.library->findById("gameB");
  // Plays gameB as running in another window with the id 4242, and other games as not running
  // elsewhere. The page must then pass that id on to be focused instead of opening a second
  // window.
  windows.running = [](const QString& id) -> std::optional<OtherWindow> {
    if (id == "gameB") return OtherWindow{4242, std::nullopt, 0};
    return std::nullopt;
  };
  page->openRecentGame(b);
  EXPECT_EQ(windows.focused, std::vector<qint64>{4242});
  EXPECT_TRUE(windows.ownWindows.isEmpty());
  page->openRecentGame(*s.library->findById("gameC"));
  EXPECT_EQ(windows.ownWindows, QStringList{"gameC"});
  // Played games show in "File Mở Gần Đây", the page's own game not.
  await(s.library->markPlayed("gameC"));
  // gameA is played last and would be the newest entry, so its absence below shows that the page's
  // own game is filtered out.
  await(s.library->markPlayed("gameA"));
  const QList<MenuEntry> recent = page->windowMenus()[0].entries[1].entries;
  ASSERT_EQ(recent.size(), 1);
  EXPECT_EQ(recent[0].action.label, "Game gameC");
}

TEST_F(Chrome, ANewFpsRestartsTheGameAndANewAutoBaseOnlyResizesIt) {
  PlayPage* page = open("gameA");
  PlayController& c = page->controller();
  auto session = s.core.sessions.back();
  // applyChangedSettings compares these old settings with the library's current ones to decide
  // between nothing, a resize and a restart, so they have to be copied before the update.
  const GameSettings before = c.currentGame()->settings;
  await(s.library->updateEntry("gameA", [](const GameEntry& e) {
    GameEntry n = e;
    n.settings.autoBase = 480;
    return n;
  }));
  session->calls.clear();
  await(c.applyChangedSettings(before));
  // Still the single start from opening the page: a new autoBase must reach the running session as
  // a resize.
  EXPECT_EQ(s.core.starts.size(), 1u);
  bool resized = false;
  for (const std::string& call : session->calls) resized |= call.rfind("resize", 0) == 0;
  EXPECT_TRUE(resized);
  // A fresh baseline is taken before the next change. With the first one, the autoBase change
  // would count again and the fps would not be tested alone.
  const GameSettings before2 = c.currentGame()->settings;
  await(s.library->updateEntry("gameA", [](const GameEntry& e) {
    GameEntry n = e;
    n.settings.fps = 30;
    return n;
  }));
  await(c.applyChangedSettings(before2));
  EXPECT_EQ(s.core.starts.size(), 2u);
  // A fixed size set there becomes the page's own, and restarts too.
  const GameSettings before3 = c.currentGame()->settings;
  await(s.library->updateEntry("gameA", [](const GameEntry& e) {
    GameEntry n = e;
    n.settings.autoSize = false;
    n.settings.width = 176;
    n.settings.height = 208;
    return n;
  }));
  await(c.applyChangedSettings(before3));
  EXPECT_EQ(s.core.starts.size(), 3u);
  // Besides restarting, the page must take over the new size as its own fixed size: 176 x 208 with
  // autoSize off.
  EXPECT_EQ(c.fixedScreenSize(), std::optional<QSize>(QSize(176, 208)));
}

TEST_F(Chrome, AMainWindowPageLendsItsKeypadItemsWhileItIsShown) {
  PlayPage* page = open("gameA");
  ASSERT_EQ(mainPlayPageHooks().page(), page);
  QList<MenuAction> items = mainPlayPageHooks().keypadMenuItems();
  // Only the two keypad items are lent, and they are available only because the page has
  // registered itself with the global hooks.
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].label, "Hiện Bàn Phím");
  EXPECT_EQ(items[0].checked, std::optional<bool>(false));
  EXPECT_EQ(items[1].label, "Xoay Dọc / Ngang");
  // The toggle flips the setting, and the items follow.
  items[0].onSelected();
  settle();
  EXPECT_EQ(s.settings->values().keypadOn, std::optional<bool>(true));
  // The items are asked for again, since `items` still holds the check value from before the
  // toggle.
  EXPECT_EQ(mainPlayPageHooks().keypadMenuItems()[0].checked, std::optional<bool>(true));
  EXPECT_EQ(toolbar(page)->keypadButton()->icon(), AppIcon::KeyboardHide);
  QPointer<PlayPage> gone(page);
  host->setBase(new QWidget());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Replacing the base may already have destroyed the page. The QPointer is null in that case and
  // deleting null does nothing, so the page is gone either way without being deleted twice.
  delete gone.data();
  settle();
  // The hooks outlive the page, so it has to withdraw when it is destroyed; otherwise the menu
  // would call into a dead page.
  EXPECT_FALSE(mainPlayPageHooks().isSet());
  EXPECT_TRUE(mainPlayPageHooks().keypadMenuItems().isEmpty());
}

}  // namespace

namespace {

// "Xoay Dọc / Ngang" keeps the window on the screen, and turning back undoes a turn that the
// screen cut short instead of swapping the cut size.
TEST_F(Chrome, RotatingStaysOnTheScreenAndTurningBackGivesTheSizeBefore) {
  ClampingChannel channel;
  PlayPage* page = open("gameA", true);
  // rotate takes the window's present size and asks for it with the sides swapped, here 900 x
  // 1500, which the channel cuts to 900 x 1000.
  page->controller().rotate(QSizeF(1500, 900));
  settle();
  ASSERT_EQ(channel.asked.size(), 1);
  EXPECT_EQ(channel.asked[0], QSizeF(900, 1500));
  EXPECT_TRUE(channel.onScreen[0]);
  // The window got 900 x 1000; turning back gives 1500 x 900 again.
  page->controller().rotate(QSizeF(900, 1000));
  // Settling after the turns lets the channel's answer arrive, so the page knows which size it was
  // given before the next turn is compared with it.
  settle();
  ASSERT_EQ(channel.asked.size(), 2);
  // Merely swapping the cut size would ask for 1000 x 900. Getting 1500 x 900 shows that the size
  // before the turn was remembered.
  EXPECT_EQ(channel.asked[1], QSizeF(1500, 900));
  // A window the user resized since is simply swapped.
  page->controller().rotate(QSizeF(800, 600));
  settle();
  ASSERT_EQ(channel.asked.size(), 3);
  // 800 x 600 is not the size the last turn led to, so the remembered size no longer applies and
  // the sides are swapped as they are.
  EXPECT_EQ(channel.asked[2], QSizeF(600, 800));
}

}  // namespace
