// Whether the application is hidden, read from its windows on the offscreen platform: shown,
// minimised, restored, hidden, popups, and windows on their way to the screen.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

#include "startup/app_visibility.h"

namespace {

// The wait for exposure matters because show() only asks for a window; a test that went on at once
// would read the state of one still on its way. A wait that times out is recorded as a failure,
// but the window is returned all the same.
std::unique_ptr<QWindow> shownWindow(Qt::WindowType type = Qt::Window) {
  auto w = std::make_unique<QWindow>();
  w->setFlags(type);
  w->resize(200, 100);
  w->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  return w;
}

// The state once the window events of this turn were looked at.
bool settledHidden() {
  // The wait runs the event loop for 20 ms, so queued window events are delivered before the state
  // is read.
  QTest::qWait(20);
  return appHidden();
}

TEST(AppVisibility, OneSourceFollowsMinimisingAndRestoring) {
  AppVisibility* visibility = AppVisibility::instance();
  ASSERT_NE(visibility, nullptr);
  EXPECT_EQ(visibility, AppVisibility::instance());
  EXPECT_FALSE(settledHidden()) << "no window shown";
  // The spy starts after the first reading, so it counts from the first window on. Showing that
  // window adds nothing, as hidden stays false; minimising gives true and restoring gives false,
  // hence exactly two signals.
  QSignalSpy changes(visibility, &AppVisibility::hiddenChanged);
  std::unique_ptr<QWindow> main = shownWindow();
  EXPECT_FALSE(settledHidden());
  main->showMinimized();
  EXPECT_TRUE(settledHidden());
  main->showNormal();
  EXPECT_FALSE(settledHidden());
  ASSERT_EQ(changes.size(), 2) << "one signal for each change";
  EXPECT_TRUE(changes[0][0].toBool());
  EXPECT_FALSE(changes[1][0].toBool());
}

TEST(AppVisibility, HiddenOnlyWhileNoWindowIsShown) {
  std::unique_ptr<QWindow> main = shownWindow();
  std::unique_ptr<QWindow> game = shownWindow();
  struct Step {
    const char* what;
    std::function<void()> act;
    bool hidden;
  };
  // The steps share both windows and each starts from what the one before left, so their order
  // cannot change. The fourth, for instance, needs main still minimised from the first.
  const Step steps[] = {
      {"one of two minimised", [&] { main->showMinimized(); }, false},
      {"both minimised", [&] { game->showMinimized(); }, true},
      {"a popup shows over nothing", [&] { std::unique_ptr<QWindow> popup = shownWindow(Qt::Popup); EXPECT_TRUE(settledHidden()); }, true},
      {"the shown one closed, the other still minimised", [&] { game->showNormal(); settledHidden(); game->hide(); }, true},
      {"a window on its way to the screen counts as shown", [&] { game->show(); }, false},
      {"it came, then was minimised", [&] { ASSERT_TRUE(QTest::qWaitForWindowExposed(game.get())); game->showMinimized(); }, true},
      {"no window left at all", [&] { main->hide(); game->hide(); }, false},
      {"a window destroyed while minimised", [&] { game->show(); game->showMinimized(); settledHidden(); game.reset(); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(settledHidden(), step.hidden);
  }
}

}  // namespace
