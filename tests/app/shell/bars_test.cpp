// The top bar's modes, its menus, the account status button, the stats bar and the screen-size
// controls.
#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QWheelEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "app/common/stand_in_account_controller.h"
#include "base/app_clock.h"
#include "startup/window_calls.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/menu_popup.h"
#include "kit/overlay_host.h"
#include "play/ui/screen_size_controls.h"
#include "kit/text_block.h"
#include "kit/toast.h"
#include "play/ui/running_view_toggle.h"
#include "shell/site_url.h"
#include "shell/ui/top_bar.h"
#include "base/async.h"

namespace {

class Bars : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before any widget is made, so timers the widgets start run on the manual clock.
    setAppClockForTesting(&clock);
    page = new QWidget();
    host.setBase(page);
    host.resize(1000, 600);
    host.show();
  }
  void TearDown() override {
    // Toasts hang on the host and not on the page, so deleting the page would leave them. Both go
    // while the manual clock is still installed, as their timers may be using it.
    qDeleteAll(host.findChildren<ToastView*>(Qt::FindDirectChildrenOnly));
    delete page;
    setAppClockForTesting(nullptr);
  }
  void signIn(const char* displayName = "Nguyễn Văn An") {
    account.signIn({.id = QStringLiteral("u1"), .username = QStringLiteral("an.nguyen"), .displayName = QString::fromUtf8(displayName)});
  }
  // The Part's example: "File", "Cấu Hình" and the action "Mở App Quản Lý" (short "Mở App").
  TopBar* makeBar(bool withStatus) {
    // The page is the parent, so a bar left behind by a failed assertion is still deleted in
    // TearDown().
    auto* bar = new TopBar(page);
    MenuAction open{QStringLiteral("Mở App Quản Lý"), QStringLiteral("Mở App"), AppIcon::Public, [] {}, {}};
    QList<AppMenu> menus = {{QStringLiteral("File"), {MenuEntry::fromAction({QStringLiteral("Mở Game…"), {}, AppIcon::Folder, [] {}, {}})}},
                            {QStringLiteral("Cấu Hình"), {}}};
    // The count is read through the fixture whenever the button asks for it, not copied when the
    // bar is made.
    StatusBar* status = withStatus ? new StatusBar(&account, [this] { return games; }, [] {}) : nullptr;
    bar->setContent(menus, {open}, status);
    bar->show();
    return bar;
  }

  // The clock and the account are declared before the host, so they are destroyed after it and the
  // widgets in it.
  ManualClock clock;
  StandInAccountController account;
  int games = 12;
  OverlayHost host;
  QWidget* page = nullptr;
};

TEST_F(Bars, TopBarModesByWidth) {
  signIn();
  struct ModeCase {
    int width;
    bool status;
    // 0 shows the full label, 1 the short one and 2 the icon alone, in which case the full label
    // moves to the tooltip.
    int mode;
    const char* text;
    const char* tooltip;
  };
  // Measured with Quicksand: menus 130 px, the action 167 / 107 / 41 px in its three forms, the
  // status button 132 px full and 101 px compact. Without the status button the full label needs
  // 297 px; with it, full labels need 447 px and short labels 357 px.
  const ModeCase cases[] = {
      {1000, false, 0, "Mở App Quản Lý", ""}, {600, false, 0, "Mở App Quản Lý", ""},
      {400, false, 0, "Mở App Quản Lý", ""},  {280, false, 1, "Mở App", ""},
      {1000, true, 0, "Mở App Quản Lý", ""},  {600, true, 0, "Mở App Quản Lý", ""},
      {400, true, 1, "Mở App", ""},           {340, true, 2, "", "Mở App Quản Lý"},
  };
  // Traced with the widths above: full labels need 130 + 167 + 18 + 132 = 447 px, so a 400 px bar
  // with a status button falls to the short label. 340 px is below the 357 px which that needs and
  // leaves only the icon. Without the status button the 18 px gap is not counted, and 280 px is
  // short of 130 + 167 = 297.
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.status ? " with status" : ""));
    TopBar* bar = makeBar(c.status);
    bar->resize(c.width, 30);
    EXPECT_EQ(bar->mode(), c.mode);
    EXPECT_EQ(bar->actionTexts(), QStringList({QString::fromUtf8(c.text)}));
    EXPECT_EQ(bar->actionToolTips(), QStringList({QString::fromUtf8(c.tooltip)}));
    if (c.status) {
      StatusBar* status = bar->statusBar();
      const TopBarMetrics m = measureTopBar({{QStringLiteral("File"), {}}, {QStringLiteral("Cấu Hình"), {}}},
                                           {{QStringLiteral("Mở App Quản Lý"), QStringLiteral("Mở App"), AppIcon::Public, {}, {}}});
      // This is the room left for the status button after the menus, the actions in the chosen
      // mode and an 18 px gap. At 400 px in mode 1 it is 400 - 130 - 107 - 18 = 145 px, enough for
      // the full 132 px form although the action is shortened.
      const double r = c.width - m.menusWidth - m.actionsWidth[c.mode] - 18;
      EXPECT_EQ(status->isCompact(), status->fullWidth() > r);
      EXPECT_LE(status->geometry().right(), c.width - 8);
      // The button is not squeezed below 60 px even when less room is left; the extra pixel allows
      // for rounding to whole widget sizes.
      EXPECT_LE(status->width(), std::max(r, 60.0) + 1);
    }
    delete bar;
  }
  // The same decisions from the formula over the measured widths.
  TopBar* bar = makeBar(true);
  // Prints the measured widths on request, for updating the table above when the font changes
  // them. It has no effect on the checks.
  if (qEnvironmentVariableIsSet("KV_PRINT_METRICS")) {
    const TopBarMetrics mm = measureTopBar({{QStringLiteral("File"), {}}, {QStringLiteral("Cấu Hình"), {}}},
                                        {{QStringLiteral("Mở App Quản Lý"), QStringLiteral("Mở App"), AppIcon::Public, {}, {}}});
    printf("M=%f A=%f %f %f S=%f C=%f\n", mm.menusWidth, mm.actionsWidth[0], mm.actionsWidth[1], mm.actionsWidth[2],
           bar->statusBar()->fullWidth(), bar->statusBar()->compactWidth());
  }
  const TopBarMetrics m = measureTopBar({{QStringLiteral("File"), {}}, {QStringLiteral("Cấu Hình"), {}}},
                                        {{QStringLiteral("Mở App Quản Lý"), QStringLiteral("Mở App"), AppIcon::Public, {}, {}}});
  // The table above depends on the font's widths, but this sweep does not: the bar must agree with
  // topBarMode() at widths from 200 to 1100 px, whatever was measured.
  for (int w = 200; w <= 1100; w += 25) {
    SCOPED_TRACE(w);
    bar->resize(w, 30);
    EXPECT_EQ(bar->mode(), topBarMode(w, m, true, bar->statusBar()->fullWidth(), bar->statusBar()->compactWidth()));
  }
}

TEST_F(Bars, EntriesPastTheRightEdgeScrollIntoViewWithTheWheel) {
  auto* bar = new TopBar(page);
  QList<AppMenu> menus;
  for (const char* title : {"File", "Cấu Hình", "Trò Chơi", "Bàn Phím", "Âm Thanh"})
    menus.append({QString::fromUtf8(title), {}});
  MenuAction open{QStringLiteral("Mở App Quản Lý"), QStringLiteral("Mở App"), AppIcon::Public, [] {}, {}};
  bar->setContent(menus, {open}, nullptr);
  bar->setGeometry(0, 0, 300, 30);
  bar->show();
  QWidget* last = bar->actionButtons().last();
  const double end = bar->stripScrollEnd();
  // The rest needs something to scroll, so the test stops here if the five menus and the action
  // fit into 300 px.
  ASSERT_GT(end, 0);
  EXPECT_GT(last->geometry().right(), bar->strip()->width());
  // A wheel turn over the strip: one notch down scrolls 60 px towards the end.
  auto turn = [&](QPoint delta) {
    const QPointF at(bar->menuButtons()[1]->geometry().center());
    QWheelEvent wheel(at, bar->strip()->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar->strip(), &wheel);
  };
  // 120 is one wheel notch in Qt's units. The expected offset is limited by end, in case the whole
  // range is shorter than 60 px.
  turn(QPoint(0, -120));
  EXPECT_EQ(bar->stripOffset(), std::min(60.0, end));
  // Twenty notches ask for 1200 px, so the offset has to stop at the end of the range.
  for (int i = 0; i < 20; ++i) turn(QPoint(0, -120));
  EXPECT_EQ(bar->stripOffset(), end);
  // At the end the last entry shows whole, the first is scrolled out.
  EXPECT_LE(last->geometry().right(), bar->strip()->width());
  EXPECT_LT(bar->menuButtons()[0]->geometry().left(), 0);
  // A sideways turn counts before the vertical one, and the start is the other limit.
  turn(QPoint(120, -120));
  // If the vertical part had counted, the offset would have stayed at the end. The sideways +120
  // moves it 60 px back towards the start instead.
  EXPECT_EQ(bar->stripOffset(), std::max(0.0, end - 60));
  for (int i = 0; i < 20; ++i) turn(QPoint(120, 0));
  EXPECT_EQ(bar->stripOffset(), 0);
  // At offset 0 the first entry stands at the strip's 4 px inset, not at its very edge.
  EXPECT_EQ(bar->menuButtons()[0]->geometry().left(), 4);
  // A wider bar needs no scrolling: the offset goes back within the new range.
  for (int i = 0; i < 20; ++i) turn(QPoint(0, -120));
  bar->setGeometry(0, 0, 900, 30);
  // The range shrinks to nothing when the bar grows, and the old offset has to follow without a
  // wheel event; otherwise the first menus would stay out of sight.
  EXPECT_EQ(bar->stripScrollEnd(), 0);
  EXPECT_EQ(bar->stripOffset(), 0);
  delete bar;
}

TEST_F(Bars, ModeFormulaTable) {
  TopBarMetrics m;
  m.menusWidth = 100;
  m.actionsWidth[0] = 200;
  m.actionsWidth[1] = 120;
  m.actionsWidth[2] = 41;
  struct FormulaCase {
    double width;
    bool status;
    int mode;
  };
  // The pairs lie one pixel apart around the limits. Without a status button the limit is 100 +
  // 200 = 300, and even 10 px gives mode 1, since the icon form is used only beside a status
  // button. With one, mode 0 needs 300 + 18 + 150 = 468 px with the full button, and mode 1 needs
  // 220 + 18 + 80 = 318 px with the compact one.
  for (const FormulaCase& c : {FormulaCase{300, false, 0}, FormulaCase{299, false, 1}, FormulaCase{10, false, 1},
                               FormulaCase{300 + 18 + 150, true, 0}, FormulaCase{300 + 18 + 149, true, 1},
                               FormulaCase{220 + 18 + 80, true, 1}, FormulaCase{220 + 18 + 79, true, 2}}) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(topBarMode(c.width, m, c.status, 150, 80), c.mode);
  }
}

TEST_F(Bars, StatusButtonLabelCountsAndSignOut) {
  signIn("   ");
  TopBar* bar = makeBar(true);
  bar->resize(1000, 30);
  StatusBar* status = bar->statusBar();
  EXPECT_EQ(status->label(), QStringLiteral("An.nguyen"));  // blank display name: the user name, title-cased
  EXPECT_EQ(status->countsLine(), QStringLiteral("Game: 12"));
  EXPECT_EQ(status->compactCountsLine(), QStringLiteral("12"));
  EXPECT_EQ(status->toolTip(), QStringLiteral("Tài Khoản"));
  EXPECT_TRUE(status->isVisible());
  // Signing in again changes the label of the existing button; the bar is not built anew.
  signIn("một cái tên hiển thị rất là dài dài dài dài dài");
  EXPECT_DOUBLE_EQ(status->fullWidth(), 120 + 43);  // the label is cut at 120 px
  account.signOut();
  EXPECT_FALSE(status->isVisible());
  // A signed-out button asks for no width, so the bar has nothing to reserve for it.
  EXPECT_DOUBLE_EQ(status->fullWidth(), 0);
  EXPECT_EQ(bar->mode(), 0);
  delete bar;
}

// The avatar arrives after the bar that asked for it is gone: nothing is delivered to it; a bar
// still shown paints the avatar that arrives.
TEST_F(Bars, AnAvatarThatArrivesAfterItsBarIsGoneIsDropped) {
  QImage red(24, 24, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  red.save(&buffer, "PNG");
  const QString address = QStringLiteral("https://example.com/a.png");
  // The bytes are stored under the resolved address, the form in which an avatar is asked for, and
  // not under the text in the profile.
  account.setIconBytes(resolveSiteUrl(address), png);
  // Holds back the answers until releaseIcons(), so the first bar can be deleted while its request
  // is still open.
  account.holdIcons(true);
  account.signIn({.id = QStringLiteral("u1"), .username = QStringLiteral("an"), .avatarUrl = address});
  delete makeBar(true);
  account.releaseIcons();
  // Lets queued deliveries run now, so one that still reached for the deleted button would show
  // itself here and not in the second half.
  QCoreApplication::processEvents();

  TopBar* bar = makeBar(true);
  bar->resize(1000, 30);
  StatusBar* status = bar->statusBar();
  account.releaseIcons();
  // The avatar is one solid colour and PNG is lossless, so a pixel of exact red is proof enough,
  // whatever size or shape it is drawn in.
  const auto showsRed = [&] {
    const QImage shot = status->grab().toImage();
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (shot.pixelColor(x, y) == QColor(Qt::red)) return true;
    return false;
  };
  // The avatar may be painted some time after its bytes are released, so the button is grabbed
  // again and again until red shows or 10 s have passed.
  EXPECT_TRUE(QTest::qWaitFor(showsRed, 10000));
  delete bar;
}

TEST_F(Bars, MenusOpenAsLayersAndRunActionsAfterClosing) {
  int opened = 0;
  auto* bar = new TopBar(page);
  // An action without a callback is a disabled one; choosing it neither runs anything nor closes
  // the menu.
  MenuAction disabled{QStringLiteral("Không Có Gì"), {}, AppIcon::None, {}, {}};
  // The last field is an optional tick: false is a known but unticked state, while {} means that
  // the entry has none.
  MenuAction unchecked{QStringLiteral("Luôn Trên Cùng"), {}, AppIcon::Settings, [] {}, false};
  MenuAction openGame{QStringLiteral("Mở Game…"), {}, AppIcon::Folder, [&] { ++opened; }, {}};
  bar->setContent({{QStringLiteral("File"),
                    {MenuEntry::fromAction(disabled), MenuEntry::separator(), MenuEntry::fromAction(unchecked),
                     MenuEntry::subMenu(QStringLiteral("Thêm"), AppIcon::Add, {MenuEntry::fromAction(openGame)})}}},
                  {}, nullptr);
  bar->resize(1000, 30);
  MenuPopup* popup = bar->openMenu(0);
  ASSERT_TRUE(popup);
  EXPECT_EQ(host.layerCount(), 1);
  EXPECT_EQ(popup->geometry(), host.rect());
  popup->choose(0, 0);  // disabled: nothing
  EXPECT_EQ(popup->panelCount(), 1);
  // Entries are counted with separators: 0 is the disabled action, 1 the separator, 2 the unticked
  // action and 3 the submenu.
  popup->choose(0, 3);  // the submenu opens beside
  ASSERT_EQ(popup->panelCount(), 2);
  EXPECT_GT(popup->panel(1)->x(), popup->panel(0)->x());
  // The first number is the panel, so this picks the only entry of the submenu. Its action has run
  // by the time choose() returns.
  popup->choose(1, 0);
  EXPECT_EQ(opened, 1);
  // No event loop is running here, so the popup's deferred deletion has to be delivered by hand
  // before the layer count can drop to 0.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(host.layerCount(), 0);
  // Escape and a click outside close it.
  popup = bar->openMenu(0);
  QTest::keyClick(popup, Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(host.layerCount(), 0);
  popup = bar->openMenu(0);
  // The popup covers the whole host, so this point far from its panel still lands on the popup and
  // counts as a click outside.
  QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(900, 500));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(host.layerCount(), 0);
  delete bar;
}

// A submenu with room on neither side of its item moves the open panel left instead of opening
// over it; a window narrower than both keeps the submenu at its right edge.
TEST_F(Bars, ASubmenuWithoutRoomOnEitherSideMovesItsParentAside) {
  MenuAction size{QStringLiteral("Rộng x Cao: 240 x 320…"), {}, AppIcon::None, [] {}, {}};
  const QList<MenuEntry> entries{MenuEntry::fromAction({QStringLiteral("Xoay Dọc / Ngang"), {}, AppIcon::None, [] {}, {}}),
                                 MenuEntry::subMenu(QStringLiteral("Cỡ Màn Game"), AppIcon::None, {MenuEntry::fromAction(size)}),
                                 MenuEntry::fromAction({QStringLiteral("Gán Phím…"), {}, AppIcon::None, [] {}, {}})};
  // This first popup only measures the two panels, so the window widths below can be set relative
  // to them whatever the font.
  MenuPopup* popup = MenuPopup::open(page, QRect(0, 0, 10, 10), entries);
  ASSERT_TRUE(popup);
  const int parentWidth = popup->panel(0)->width();
  popup->choose(0, 1);
  ASSERT_EQ(popup->panelCount(), 2);
  const int subWidth = popup->panel(1)->width();
  popup->closeAll();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // 20 makes the window 20 px wider than both panels together, so they fit side by side once the
  // parent moves. -40 makes it 40 px too narrow for that.
  for (const int room : {20, -40}) {
    SCOPED_TRACE(room);
    // With the menu opened at subWidth / 2, the left side offers half the submenu's width. With 20
    // px of extra room the right side offers parentWidth + subWidth + 20 - subWidth / 2 -
    // parentWidth, which is subWidth / 2 + 20.
    host.resize(parentWidth + subWidth + room, 600);
    // The menu opens near the middle: neither side of it holds the submenu.
    popup = MenuPopup::open(page, QRect(subWidth / 2, 0, 10, 10), entries);
    popup->choose(0, 1);
    ASSERT_EQ(popup->panelCount(), 2);
    const QRect parent = popup->panel(0)->geometry(), sub = popup->panel(1)->geometry();
    // QRect::right() is the last column inside the rectangle, so the edge of the window is width()
    // - 1.
    EXPECT_LE(sub.right(), host.width() - 1);
    if (room > 0) {
      // Beside its item: over the parent's 6 px padding at most, none of its entries.
      EXPECT_GT(sub.left(), parent.right() - 6) << "the submenu covers its parent";
      EXPECT_LT(parent.left(), subWidth / 2);
    } else {
      // When both cannot fit, the parent stops at the left edge and the submenu sits flush with
      // the right one, so some overlap is accepted here.
      EXPECT_EQ(parent.left(), 0);
      EXPECT_EQ(sub.right(), host.width() - 1);
    }
    popup->closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  host.resize(1000, 600);
}

TEST_F(Bars, RunningViewToggleCallsOnlyForTheOtherButton) {
  RunningViewToggle toggle(page);
  std::vector<RunningView> calls;
  toggle.setOnChanged([&](RunningView v) { calls.push_back(v); });
  QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.buttonRect(RunningView::grid).center());
  EXPECT_TRUE(calls.empty());
  QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.buttonRect(RunningView::list).center());
  EXPECT_EQ(calls, std::vector<RunningView>({RunningView::list}));
  // The toggle only reports the click. Its value stays at grid until its owner sets another, so
  // the callback is where a change has to be applied.
  EXPECT_EQ(toggle.value(), RunningView::grid);
  EXPECT_EQ(toggle.buttonRect(RunningView::list).size(), QSize(38, 34));
}

TEST(StatsFigures, CpuAndRam) {
  EXPECT_EQ(cpuFigure(std::nullopt), QStringLiteral("—"));
  EXPECT_EQ(ramFigure(std::nullopt), QStringLiteral("—"));
  EXPECT_EQ(cpuFigure(ProcessFigures{3.14, 0}), QStringLiteral("3.1"));
  // Values below 10 get one decimal and larger ones none. The choice is made before rounding, so
  // 9.96 becomes "10.0" and not "10".
  EXPECT_EQ(cpuFigure(ProcessFigures{9.96, 0}), QStringLiteral("10.0"));
  EXPECT_EQ(cpuFigure(ProcessFigures{12.6, 0}), QStringLiteral("13"));
  // The figure is in units of 1048576 bytes: half a unit more than 150 is 150.5 and rounds up to
  // 151.
  EXPECT_EQ(ramFigure(ProcessFigures{0, 150 * 1048576LL + 524288}), QStringLiteral("151"));
}

TEST_F(Bars, StatsBarAsksEverySecondAndKeepsFiguresOnFailure) {
  int asked = 0;
  std::optional<ProcessFigures> next = ProcessFigures{4.25, 200 * 1048576LL};
  // The callback reads next each time it is asked, so the test can change the answer between two
  // requests.
  setWindowCalls({[&] {
                    ++asked;
                    return readyFuture(next);
                  },
                  {}, {}});
  StatsBar bar(page);
  // The first request is made while the bar is built, without waiting for the clock.
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar.cpuText() != QStringLiteral("—"); }, 2000));
  // 4.25 is exact in binary, so this fixes the rounding of ties: they go up, where rounding to
  // even would give "4.2".
  EXPECT_EQ(bar.cpuText(), QStringLiteral("4.3"));
  EXPECT_EQ(bar.ramText(), QStringLiteral("200"));
  next.reset();
  clock.advance(1000);
  EXPECT_EQ(asked, 2);
  // Lets the empty answer arrive before the text is read; it must leave the old figures and not
  // bring the dash back.
  QCoreApplication::processEvents();
  EXPECT_EQ(bar.cpuText(), QStringLiteral("4.3"));
  // The callback refers to locals of this test, so it has to be removed before they go out of
  // scope.
  setWindowCalls({});
}

TEST(ScreenSizeParse, LimitsAndClamps) {
  EXPECT_EQ(parseScreenSize(QStringLiteral("399"), QStringLiteral("300")), std::nullopt);
  EXPECT_EQ(parseScreenSize(QStringLiteral("400"), QStringLiteral("299")), std::nullopt);
  EXPECT_EQ(parseScreenSize(QStringLiteral(" 400 "), QStringLiteral("300")), QSize(400, 300));
  // The two limits work differently: a value under 400 x 300 is refused, while one over 8192 is
  // reduced to 8192. Spaces around a number are ignored.
  EXPECT_EQ(parseScreenSize(QStringLiteral("9000"), QStringLiteral("300")), QSize(8192, 300));
  EXPECT_EQ(parseScreenSize(QStringLiteral(""), QStringLiteral("300")), std::nullopt);
  EXPECT_EQ(parseScreenSize(QStringLiteral("abc"), QStringLiteral("300")), std::nullopt);
}

TEST_F(Bars, ScreenSizePanelSubmitsValidSizesAndToastsInvalidOnes) {
  std::vector<QSize> submitted;
  ScreenSizePanel panel(std::nullopt, true, [&](int w, int h) { submitted.push_back({w, h}); }, page);
  panel.show();
  panel.resize(420, 24);
  EXPECT_TRUE(panel.isWide());
  EXPECT_FALSE(panel.isDirty());
  // Each field shows one word of the placeholder, so the two read as one phrase while no size is
  // set.
  EXPECT_EQ(panel.widthField()->placeholderText() + QStringLiteral(" ") + panel.heightField()->placeholderText(),
            QStringLiteral("Tự Động"));
  panel.widthField()->setText(QStringLiteral("399"));
  panel.heightField()->setText(QStringLiteral("300"));
  EXPECT_TRUE(panel.isDirty());
  // An invalid size does not reach the callback: a toast gives the limits and the fields go back
  // to the size last set, here none.
  panel.submit();
  ASSERT_TRUE(currentToast());
  EXPECT_EQ(currentToast()->text(), QStringLiteral("Rộng Tối Thiểu 400, Cao Tối Thiểu 300"));
  EXPECT_EQ(currentToast()->type(), ToastType::Error);
  EXPECT_TRUE(submitted.empty());
  EXPECT_TRUE(panel.widthField()->text().isEmpty());  // synced back to "no size"
  QTest::keyClicks(panel.widthField(), QStringLiteral("9000"));
  QTest::keyClicks(panel.heightField(), QStringLiteral("300"));
  QTest::keyClick(panel.heightField(), Qt::Key_Return);
  EXPECT_EQ(submitted, std::vector<QSize>({QSize(8192, 300)}));
  // The owner passes the applied size back through setSize(). The fields then match it, so the
  // panel is no longer dirty and submit() has nothing to send.
  panel.setSize(QSize(8192, 300));
  EXPECT_FALSE(panel.isDirty());
  panel.submit();  // the same size: not submitted again
  EXPECT_EQ(submitted.size(), 1u);
  panel.resize(200, 24);
  EXPECT_FALSE(panel.isWide());
}

TEST_F(Bars, ScreenSizeMenuAndDialog) {
  // An empty value means automatic sizing, so the list has to tell "applied automatic" from
  // "nothing applied yet".
  std::vector<std::optional<QSize>> applied;
  auto apply = [&](std::optional<QSize> s) { applied.push_back(s); };
  // No fixed size is set here, so the automatic entry is ticked. The last argument is the size in
  // use, which the dialog takes as its starting values.
  MenuEntry automatic = buildScreenSizeMenu(page, apply, std::nullopt, QSize(480, 360));
  EXPECT_EQ(automatic.action.label, QStringLiteral("Cỡ Màn Game"));
  ASSERT_EQ(automatic.entries.size(), 2);
  EXPECT_EQ(automatic.entries[0].action.label, QStringLiteral("Tự Động (Theo Cửa Sổ)"));
  EXPECT_EQ(automatic.entries[0].action.checked, true);
  EXPECT_EQ(automatic.entries[1].action.label, QStringLiteral("Nhập Rộng x Cao…"));
  EXPECT_EQ(automatic.entries[1].action.checked, false);
  MenuEntry fixed = buildScreenSizeMenu(page, apply, QSize(800, 600));
  EXPECT_EQ(fixed.entries[1].action.label, QStringLiteral("Rộng x Cao: 800 x 600…"));
  fixed.entries[0].action.onSelected();
  EXPECT_EQ(applied, std::vector<std::optional<QSize>>({std::nullopt}));

  // The dialog starts from the current size; an invalid size shows the red line and stays.
  automatic.entries[1].action.onSelected();
  auto* width = host.findChild<QLineEdit*>(QStringLiteral("width"));
  auto* height = host.findChild<QLineEdit*>(QStringLiteral("height"));
  ASSERT_TRUE(width && height);
  EXPECT_EQ(width->text(), QStringLiteral("480"));
  EXPECT_EQ(height->text(), QStringLiteral("360"));
  // 300 is under the least width of 400, so Return must leave the dialog open with nothing
  // applied.
  width->setText(QStringLiteral("300"));
  QTest::keyClick(width, Qt::Key_Return);
  auto* error = host.findChild<TextBlock*>(QStringLiteral("error"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), QStringLiteral("Rộng Tối Thiểu 400, Cao Tối Thiểu 300"));
  EXPECT_EQ(host.layerCount(), 1);
  width->setText(QStringLiteral("640"));
  QTest::keyClick(height, Qt::Key_Enter);
  // The dialog hands its size over through a future, so apply() may run a little after the key
  // press. The untouched height of 360 is taken along.
  EXPECT_TRUE(QTest::qWaitFor([&] { return applied.size() == 2; }, 2000));
  EXPECT_EQ(applied.back(), QSize(640, 360));

  // Removes the closed dialog for good, so the search for DialogActions below cannot find its
  // buttons instead of those of the new one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QFuture<std::optional<QSize>> cancelled = showScreenSizeDialog(page, QSize(240, 320));
  host.findChild<DialogActions*>()->cancelButton()->click();
  ASSERT_TRUE(cancelled.isFinished());
  // For the dialog an empty result means cancelled, unlike in apply(), where an empty size chooses
  // automatic sizing.
  EXPECT_FALSE(cancelled.result().has_value());
}

}  // namespace
