// The root: homes and bars by process mode, theme mode and the core's dark flag, the bottom
// bar's panel, and the UI zoom's layout, pointer mapping and real text fields.
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/common/stand_in_account_controller.h"
#include "shell/frame_services.h"
#include "shell/system_theme.h"
#include "shell/ui/app_root.h"
#include "kit/control_kit.h"
#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "play/ui/main_play_page_hooks.h"
#include "kit/overlay_host.h"
#include "play/ui/screen_size_controls.h"
#include "shell/ui/top_bar.h"
#include "kit/ui_zoom_view.h"
#include "startup/ui_zoom.h"
#include "startup/window_calls.h"
#include "startup/app_services.h"
#include "startup/window_geometry.h"

namespace {

// Records where presses land in its own coordinates.
class Probe final : public QWidget {
 public:
  explicit Probe(QWidget* parent = nullptr) : QWidget(parent) {}
  std::vector<QPoint> presses;

 protected:
  // position() is relative to this widget, so what is stored shows how the zoom mapped the press.
  void mousePressEvent(QMouseEvent* e) override { presses.push_back(e->position().toPoint()); }
};

// At zoom 2 a 1000 x 700 view lays its content out at 500 x 350, and a press at (200, 100) in the
// view reaches the probe at (100, 50).
TEST(UiZoomView, LaysOutAtSizeOverZoomAndMapsClicksBack) {
  auto* content = new QWidget();
  auto* probe = new Probe(content);
  auto* field = new QLineEdit(content);
  UiZoomView view(content);
  view.resize(1000, 700);
  view.show();
  view.setZoom(2.0);
  EXPECT_EQ(content->size(), QSize(500, 350));
  probe->setGeometry(0, 0, 300, 200);
  field->setGeometry(0, 250, 200, 30);
  // Events go to the viewport, not to the probe, so they pass through the view's own mapping.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(200, 100));
  ASSERT_EQ(probe->presses.size(), 1u);
  EXPECT_EQ(probe->presses[0], QPoint(100, 50));
  EXPECT_DOUBLE_EQ(uiZoomOf(probe), 2.0);
  // A real text field inside the zoom takes focus and keys.
  view.activateWindow();
  // Keyboard focus needs an active window; without this wait the focus check below could fail by
  // timing alone.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  // (40, 530) maps to (20, 265), which is inside the field's 250 to 280 band.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(40, 530));
  QTest::keyClicks(view.viewport(), QStringLiteral("abc 123"));
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(field->text(), QStringLiteral("abc 123"));
  view.setZoom(1.0);
  EXPECT_EQ(content->size(), QSize(1000, 700));
  view.setZoom(3.0);
  // 1000 / 3 and 700 / 3 are not whole numbers and are rounded up, so the enlarged content leaves
  // no uncovered strip at the right or bottom.
  EXPECT_EQ(content->size(), QSize(334, 234));
}

class Root : public ::testing::Test {
 protected:
  // Zoom and the system's colour scheme are shared by the whole process, so they are set to known
  // values before each test and put back afterwards.
  void SetUp() override {
    services.account = &account;
    uiZoomNotifier().setValue(1.0);
    systemColourScheme().setDark(false);
  }
  void TearDown() override {
    uiZoomNotifier().setValue(1.0);
    systemColourScheme().setDark(false);
    themeController().setDark(false, false);
    // The window calls may capture locals of a test body that has ended, so they are dropped here.
    setWindowCalls({});
  }
  // The process mode has to be set on the frame services before this call, since the tests expect
  // the new root to have its bars or lack them at once.
  std::unique_ptr<AppRoot> makeRoot() {
    auto root = std::make_unique<AppRoot>(&services, &frame, RootHomes{});
    root->resize(1000, 700);
    root->show();
    return root;
  }

  StandInAccountController account;
  StandInFrameServices frame;
  AppServices services;
};

TEST_F(Root, MainWindowHasBothBarsAroundItsHome) {
  auto root = makeRoot();
  ASSERT_TRUE(root->topBar());
  ASSERT_TRUE(root->statsBar());
  EXPECT_EQ(root->windowTitle(), QStringLiteral("Kavrilo"));
  EXPECT_EQ(root->topBar()->geometry().top(), 0);
  EXPECT_EQ(root->topBar()->height(), 30);
  // The home is the first page of the window's page stack, which fills the space between.
  ASSERT_TRUE(root->pageStack());
  EXPECT_EQ(root->pageStack()->top(), root->home());
  EXPECT_EQ(root->pageStack()->geometry().top(), 30);
  EXPECT_EQ(root->statsBar()->geometry().bottom(), 699);
  // QRect::bottom() is the last row inside the rectangle, so one is added to get the first row of
  // the stats bar. The three parts meet without gap or overlap.
  EXPECT_EQ(root->pageStack()->geometry().bottom() + 1, root->statsBar()->geometry().top());
  EXPECT_EQ(root->home()->size(), root->pageStack()->size());
  // The services and the overlay are looked up from the home, as a page would do it.
  EXPECT_EQ(AppScope::of(root->home()), &services);
  EXPECT_EQ(OverlayHost::of(root->home()), root->overlay());
}

TEST_F(Root, TheHomeMayKeepTheMainWindowOpenWhenItsCloseBoxIsClicked) {
  bool allow = false;
  int asked = 0;
  RootHomes homes;
  homes.mayClose = [&] {
    ++asked;
    return allow;
  };
  QWidget window;  // the runner's window, which takes the root in after it is built
  // The layout moves the root into the outer window. The close event then goes to that window, so
  // the root has to notice closing on a window it did not have when it was built.
  auto* root = new AppRoot(&services, &frame, homes);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(root);
  window.show();
  // QWidget::close() returns false when the close event was refused.
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(asked, 1);
  allow = true;
  EXPECT_TRUE(window.close());
  // The question is put again at each attempt; an earlier refusal is not remembered.
  EXPECT_EQ(asked, 2);
}

// A close that another window asks for (not the window manager's: not spontaneous) lets the
// emulator's game go and keeps the window; with no game shown the window closes.
TEST_F(Root, TheEmulatorWindowAskedToCloseByAnotherWindowLetsItsGameGoAndStays) {
  frame.setMode(true, std::nullopt);
  bool showing = true;
  int letGo = 0;
  RootHomes homes;
  // Returns whether there was a game to let go. True makes the root refuse the close; false lets
  // it through, as the second attempt shows.
  homes.letGameGo = [&] {
    ++letGo;
    const bool had = showing;
    showing = false;
    return had;
  };
  QWidget window;
  auto* root = new AppRoot(&services, &frame, homes);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(root);
  window.show();
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(letGo, 1);
  EXPECT_TRUE(window.close());
  EXPECT_EQ(letGo, 2);
}

TEST_F(Root, GameAndEmulatorWindowsGetNoBars) {
  frame.setMode(false, QStringLiteral("game-1"));
  auto game = makeRoot();
  EXPECT_FALSE(game->topBar());
  EXPECT_FALSE(game->statsBar());
  // Without bars the home gets the full 1000 x 700, including the 30 pixels the top bar would
  // take.
  EXPECT_EQ(game->home()->geometry(), QRect(0, 0, 1000, 700));
  frame.setMode(true, std::nullopt);
  auto emulator = makeRoot();
  EXPECT_FALSE(emulator->topBar());
}

// The core hears about the dark flag once when the root is built, light or dark, and after that
// only when the resulting value changes.
TEST_F(Root, ThemeModeDecidesAndTheCoreIsToldOncePerChange) {
  frame.setThemeMode(ThemeChoice::Light);
  auto root = makeRoot();
  EXPECT_EQ(frame.uiDarkCalls(), 1);
  EXPECT_EQ(frame.lastUiDark(), false);
  frame.setThemeMode(ThemeChoice::Dark);
  EXPECT_TRUE(root->isDark());
  EXPECT_TRUE(themeController().isDark());
  EXPECT_EQ(frame.uiDarkCalls(), 2);
  EXPECT_EQ(frame.lastUiDark(), true);
  frame.setThemeMode(ThemeChoice::Dark);  // no change: not told again
  EXPECT_EQ(frame.uiDarkCalls(), 2);
  // The colours reach the dark theme within the 200 ms animation.
  const QColor darkSurface = buildAppTheme(true).surface;
  EXPECT_TRUE(QTest::qWaitFor([&] { return appTheme().surface == darkSurface; }, 1000));
  // "system" follows the desktop.
  frame.setThemeMode(ThemeChoice::System);
  // SetUp() made the desktop light, so changing from dark to system is a change and counts as the
  // third call.
  EXPECT_FALSE(root->isDark());
  EXPECT_EQ(frame.uiDarkCalls(), 3);
  // A change of the desktop alone is enough to reach the root while the mode is system.
  systemColourScheme().setDark(true);
  EXPECT_TRUE(root->isDark());
  EXPECT_EQ(frame.uiDarkCalls(), 4);
}

TEST_F(Root, BottomBarShowsThePlayPagesPanelWhileOneIsShown) {
  frame.setScreenSize(QSize(800, 600));
  int restored = 0;
  // Adds 1 for a call that persists and 100 for one that does not, so a total of exactly 1 proves
  // a single call with true.
  setWindowCalls({{}, [&](bool persist) { restored += persist ? 1 : 100; }, {}});
  auto root = makeRoot();
  auto* appPanel = qobject_cast<ScreenSizePanel*>(root->statsBar()->child());
  ASSERT_TRUE(appPanel);
  EXPECT_EQ(appPanel->size(), QSize(800, 600));
  // Entering a size stores it and fits the window to it.
  appPanel->widthField()->setText(QStringLiteral("1024"));
  appPanel->submit();
  // Only the width was typed; the height of 600 is kept from the size before.
  EXPECT_EQ(frame.screenSize(), QSize(1024, 600));
  EXPECT_EQ(frame.storedScreenSizes(), 1);
  EXPECT_EQ(restored, 1);
  EXPECT_EQ(appPanel->widthField()->text(), QStringLiteral("1024"));

  auto page = std::make_unique<QWidget>();
  // The hook hands over a function that makes the panel, and the bottom bar puts the result in
  // place of its own size panel.
  mainPlayPageHooks().set(page.get(), [] { return new QLabel(QStringLiteral("panel of the page")); }, {});
  auto* lent = qobject_cast<QLabel*>(root->statsBar()->child());
  ASSERT_TRUE(lent);
  EXPECT_EQ(lent->text(), QStringLiteral("panel of the page"));
  // Nothing unregisters the hook here: destroying the page must be enough to bring the window's
  // own panel back.
  page.reset();  // the page closes
  EXPECT_TRUE(qobject_cast<ScreenSizePanel*>(root->statsBar()->child()));
}

// The label comes from the display name, not the user name, with each word capitalised: "lan anh"
// becomes "Lan Anh".
TEST_F(Root, StatusButtonAppearsOnSignInAndGoesOnSignOut) {
  frame.setLibraryGameCount(3);
  auto root = makeRoot();
  EXPECT_FALSE(root->topBar()->statusBar()->isVisible());
  account.signIn({.id = QStringLiteral("u"), .username = QStringLiteral("lan"), .displayName = QStringLiteral("lan anh")});
  QCoreApplication::processEvents();
  StatusBar* status = root->topBar()->statusBar();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->isVisible());
  EXPECT_EQ(status->label(), QStringLiteral("Lan Anh"));
  EXPECT_EQ(status->countsLine(), QStringLiteral("Game: 3"));
  account.signOut();
  EXPECT_FALSE(status->isVisible());
}

// The root keeps its 1000 x 700 on the screen; what halves is the size its content sees, bars and
// overlay included.
TEST_F(Root, ZoomTwoLaysTheWindowOutAtHalfSize) {
  auto root = makeRoot();
  uiZoomNotifier().setValue(2.0);
  EXPECT_EQ(root->zoomView()->content()->size(), QSize(500, 350));
  EXPECT_EQ(root->topBar()->width(), 500);
  // Dialogs and toasts are inside the zoomed content.
  EXPECT_EQ(OverlayHost::of(root->home())->size(), QSize(500, 350));
}

// The inner block destroys the root, after which the reported size must be empty rather than the
// last one known.
TEST_F(Root, TheRootsSizeIsTheViewSizeWindowSizingStartsFrom) {
  {
    auto root = makeRoot();
    root->resize(640, 480);
    EXPECT_EQ(displayLogicalSize(), QSizeF(640, 480));
  }
  EXPECT_TRUE(displayLogicalSize().isEmpty());
}

}  // namespace
