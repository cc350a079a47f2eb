// The exited view of a game in the main window counts down on the page's clock and goes back to
// the library after 5 s; "Chơi Lại" stops the count; a game window offers to close instead.
#include <gtest/gtest.h>

#include <QApplication>

#include "play/play_windows.h"
#include "play/ui/play_page.h"
#include "play_test_support.h"
#include "base/app_clock.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/overlay_host.h"

using namespace playtest;

namespace {

class Countdown : public testing::Test {
 protected:
  void SetUp() override {
    ensureAppFonts();
    setAppClockForTesting(&clock);
    setPlayWindows(&windows);
    host = std::make_unique<OverlayHost>();
    host->resize(480, 700);
  }
  void TearDown() override {
    // The host goes first, so that it is destroyed while the clock and the windows are still
    // installed.
    host.reset();
    setPlayWindows(nullptr);
    setAppClockForTesting(nullptr);
  }
  // A page whose game has just finished.
  PlayPage* finished(bool standalone) {
    PlayPlace place;
    place.popRoute = [this] { ++pops; };
    auto* page = new PlayPage(&s.services, QStringLiteral("gameA"), standalone, place);
    host->setBase(page);
    host->show();
    // The session arrives asynchronously, and sessions.back() below needs one to exist.
    EXPECT_TRUE(waitUntil([&] { return page->controller().session() != nullptr; }));
    s.core.sessions.back()->stats_.finished = true;
    page->controller().pollStats();
    settle();
    EXPECT_EQ(page->controller().view(), PlayController::View::Exited);
    return page;
  }
  QStringList labels(PlayPage* page) const {
    QStringList out;
    if (!page->stateView()) return out;
    // The replay button is a GradientButton and does not turn up in this search, so the lists hold
    // the other buttons only.
    for (AppButton* b : page->stateView()->findChildren<AppButton*>()) out << b->label();
    return out;
  }

  ManualClock clock;
  Services s;
  StandInPlayWindows windows;
  std::unique_ptr<OverlayHost> host;
  int pops = 0;
};

TEST_F(Countdown, TheMainWindowGoesBackToTheLibraryAfterFiveSeconds) {
  PlayPage* page = finished(false);
  for (int left = 5; left >= 1; --left) {
    SCOPED_TRACE(left);
    EXPECT_EQ(labels(page), QStringList{QStringLiteral("Kho Game - %1s").arg(left)});
    EXPECT_EQ(pops, 0);
    // Stopping 1 ms short pins the boundary: in the last round pops is still 0 at 4999 ms and
    // becomes 1 at 5000 ms.
    clock.advance(999);
    EXPECT_EQ(pops, 0);
    clock.advance(1);
  }
  EXPECT_EQ(pops, 1);
  // The finished game is stopped, not parked.
  settle();
  EXPECT_FALSE(s.running.isRunning(QStringLiteral("gameA")));
  clock.advance(10000);
  EXPECT_EQ(pops, 1);
}

TEST_F(Countdown, PlayingAgainStopsTheCount) {
  PlayPage* page = finished(false);
  clock.advance(2000);
  EXPECT_EQ(labels(page), QStringList{QStringLiteral("Kho Game - 3s")});
  GradientButton* replay = nullptr;
  for (GradientButton* b : page->stateView()->findChildren<GradientButton*>())
    if (b->label() == QString::fromUtf16(kReplayText)) replay = b;
  ASSERT_TRUE(replay);
  replay->click();
  ASSERT_TRUE(waitUntil([&] { return page->controller().view() == PlayController::View::Running; }));
  // Three seconds were left, so a count still running would have popped the route by now.
  clock.advance(10000);
  EXPECT_EQ(pops, 0);
  EXPECT_EQ(s.core.starts.size(), 2u);
}

TEST_F(Countdown, AGameWindowOffersToCloseAndDoesNotCount) {
  PlayPage* page = finished(true);
  EXPECT_EQ(labels(page), QStringList{QString::fromUtf16(kCloseWindowText)});
  clock.advance(10000);
  EXPECT_TRUE(windows.exits.empty());
  EXPECT_EQ(page->controller().view(), PlayController::View::Exited);
}

}  // namespace
