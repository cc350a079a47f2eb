// The play page's session rules against scripted sessions: start, take-over, parking, stopping,
// the one-window check of game windows, sleep, and the saved window size.
#include <gtest/gtest.h>

#include <QTest>

#include "play/play_controller.h"
#include "play/play_geometry.h"
#include "play/play_windows.h"
#include "play/window_sizes.h"
#include "play_test_support.h"
#include "base/app_clock.h"
#include "base/keep_awake.h"

using namespace playtest;

namespace {

class PlaySession : public testing::Test {
 protected:
  void SetUp() override { setPlayWindows(&windows); }
  // The globals point at members of the fixture, so they are cleared before those members are
  // destroyed. The clock is reset here for SleepingGame too, which overrides only SetUp().
  void TearDown() override {
    setPlayWindows(nullptr);
    setAppClockForTesting(nullptr);
  }
  // Fills in only the route callbacks that the caller left empty, so a test can pass its own; the
  // defaults count pops and record replacement ids. The controller keeps a pointer to s.services,
  // so a page must not outlive the fixture.
  std::unique_ptr<PlayController> page(const QString& id, bool standalone = false, PlayPlace place = {},
                                       bool emulator = false) {
    if (!place.popRoute) place.popRoute = [this] { ++pops; };
    if (!place.replaceRoute) place.replaceRoute = [this](const QString& next) { replaced << next; };
    auto p = std::make_unique<PlayController>(&s.services, id, standalone, emulator, place);
    p->start();
    return p;
  }
  // The first layout that measures the game area starts the session.
  void lay(PlayController& p, QSizeF area = {480, 640}) {
    p.onLayout(area);
    // The layout only queues the start, so pending work has to run before a caller may look at
    // s.core.starts.
    settle();
  }

  Services s;
  StandInPlayWindows windows;
  int pops = 0;
  QStringList replaced;
};

TEST_F(PlaySession, StartsOnTheFirstLayoutWithTheGamesSizeAndRegistersIt) {
  auto p = page(QStringLiteral("gameA"));
  EXPECT_EQ(p->view(), PlayController::View::Starting);
  lay(*p);
  ASSERT_EQ(s.core.starts.size(), 1u);
  EXPECT_EQ(s.core.starts[0].width, 360);  // automatic: base 360 on 480 x 640
  // The height keeps the proportions of the area: 360 * 640 / 480 = 480.
  EXPECT_EQ(s.core.starts[0].height, 480);
  EXPECT_EQ(s.core.starts[0].rms, s.library->libraryFolder() + "/rms/gameA");
  EXPECT_EQ(p->view(), PlayController::View::Running);
  ASSERT_TRUE(s.running.byId("gameA"));
  // The registry and the page hold the same session object; the take-over by a later page depends
  // on that.
  EXPECT_EQ(s.running.byId("gameA")->session, p->session());
  EXPECT_EQ(s.running.frontGameId(), "gameA");
  EXPECT_EQ(mainGamePage(), p.get());
  // Another layout does not start a second session.
  lay(*p, {481, 640});
  EXPECT_EQ(s.core.starts.size(), 1u);
}

TEST_F(PlaySession, AKeypadGrowthThatBeginsAfterALayoutHoldsTheStartUntilItHasSettled) {
  // In a real window the keypad begins to grow the window only after the page's first layout:
  // neither the start that layout queued nor one timed beside the keypad may size the game from
  // the strip left meanwhile (a game that ignores size changes keeps its first size for good).
  bool growing = false;
  // The probes read both flags by reference, so flipping them between layouts changes what the
  // controller sees the next time it asks.
  bool shown = false;
  auto p = page(QStringLiteral("gameA"));
  p->setAreaChangingProbe([&] { return growing; });
  p->setKeypadProbes([&] { return PlayController::KeypadExtent{shown ? 240.0 : 0.0, false}; }, [] { return false; });
  const int base = s.library->findById(QStringLiteral("gameA"))->settings.autoBase;
  const struct {
    const char* what;
    bool shownAtLayout;  // the keypad already counted by the layout (a start timed beside it)
  } cases[] = {{"queued start", false}, {"timed start", true}};
  // Both rounds use the same page, which starts only one session. The queued case therefore comes
  // first and must leave nothing started; only the timed case ends by letting the game start.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    growing = false;
    shown = c.shownAtLayout;
    // The strips of 160 and then 120 px are the heights the game must not be sized from; 440 px is
    // what remains once the growth is over.
    p->onLayout({480, 160});
    growing = true;
    shown = true;
    p->onLayout({480, 120});
    // Waits 100 ms longer than the fit delay, so a start timed by that delay would have happened
    // by now. A shorter wait could pass just by looking too early.
    QTest::qWait(kFitDelayMs + 100);
    settle();
    EXPECT_TRUE(s.core.starts.empty());
    // A session started here would make the next round meaningless, as the page would not start
    // another.
    if (!s.core.starts.empty()) return;
    if (c.shownAtLayout) {
      growing = false;
      // The growth ends before the final layout, and layoutSettled() follows it, so the start is
      // sized from 480 x 440.
      p->onLayout({480, 440});
      p->layoutSettled();
      ASSERT_TRUE(waitUntil([&] { return !s.core.starts.empty(); }));
      EXPECT_EQ(QSize(s.core.starts[0].width, s.core.starts[0].height), autoScreenSize(base, 480, 440));
    }
  }
}

TEST_F(PlaySession, AHealthyGameLeftRunsOnUnseenAndTheNextPageTakesItOver) {
  auto first = page(QStringLiteral("gameA"));
  lay(*first);
  auto session = s.core.sessions.at(0);
  first->leavePage();
  EXPECT_EQ(pops, 1);
  // Destroying the page must not end the game: the registry still lists it, hidden and with no
  // dispose.
  first.reset();
  EXPECT_TRUE(s.running.isRunning("gameA"));
  EXPECT_FALSE(session->visible);
  EXPECT_EQ(session->disposes, 0);
  auto second = page(QStringLiteral("gameA"));
  lay(*second);
  EXPECT_EQ(s.core.starts.size(), 1u);  // no second GameSession_start
  EXPECT_EQ(second->session(), session);
  EXPECT_TRUE(session->visible);
}

TEST_F(PlaySession, AFinishedOrFailedGameIsStoppedWhenLeft) {
  // Both rounds use gameB. That works only because the first round really stops its session;
  // otherwise the second page would take the old one over and no new session would stand at the
  // back of the list.
  for (int failed = 0; failed < 2; ++failed) {
    SCOPED_TRACE(failed ? "error" : "finished");
    auto p = page(QStringLiteral("gameB"));
    lay(*p);
    auto session = s.core.sessions.back();
    if (failed) session->stats_.error = QStringLiteral("Lõi Gặp Lỗi Khi Chạy Game");
    else session->stats_.finished = true;
    // The page learns of the end from the session's stats, so changing stats_ has no effect on the
    // view until a poll.
    p->pollStats();
    EXPECT_EQ(p->view(), failed ? PlayController::View::OpenError : PlayController::View::Exited);
    p->leavePage();
    settle();
    EXPECT_FALSE(s.running.isRunning("gameB"));
    EXPECT_EQ(session->disposes, 1);
  }
}

// The game's log is kept; when the game fails, the application log gets it and the error page a
// short line of what failed.
TEST_F(PlaySession, AFailedGameShowsWhatFailedAndLogsItsLog) {
  auto p = page(QStringLiteral("gameB"));
  lay(*p);
  auto session = s.core.sessions.back();
  session->log = QStringLiteral("điểm: 10\n");
  p->pollStats();
  EXPECT_FALSE(p->failureDetail().has_value());
  // The detail is what follows the error title and its colon in the log, so the line about
  // java.lang.Error before it is not the one shown.
  session->log = QStringLiteral("java.lang.Error at h.Huge\nLõi Gặp Lỗi Khi Chạy Game: operand stack underflow at h/Huge.f()V\n");
  session->stats_.error = QStringLiteral("Lõi Gặp Lỗi Khi Chạy Game");
  // The capture starts just before the failing poll, so it holds only what that poll writes.
  testing::internal::CaptureStderr();
  p->pollStats();
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(p->view(), PlayController::View::OpenError);
  EXPECT_EQ(p->openErrorText(), QStringLiteral("Lõi Gặp Lỗi Khi Chạy Game"));
  EXPECT_EQ(p->failureDetail(), QStringLiteral("operand stack underflow at h/Huge.f()V"));
  // This text came with the earlier poll and is no longer in session->log, so finding it shows
  // that the page keeps what it read before.
  EXPECT_NE(logged.find("điểm: 10"), std::string::npos) << logged;
  EXPECT_NE(logged.find("operand stack underflow at h/Huge.f()V"), std::string::npos) << logged;
  // A very long detail is cut to one short line.
  session->stats_.error.reset();
  // One poll without the error lets the next poll see it appear anew instead of still being set.
  p->pollStats();
  session->log = QStringLiteral("Lõi Gặp Lỗi Khi Chạy Game: ") + QString(500, u'x');
  session->stats_.error = QStringLiteral("Lõi Gặp Lỗi Khi Chạy Game");
  testing::internal::CaptureStderr();
  p->pollStats();
  // The text is not needed, but the capture has to be ended: GoogleTest allows one stderr capture
  // at a time.
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(p->failureDetail().has_value());
  EXPECT_LE(p->failureDetail()->size(), 160);
}

TEST_F(PlaySession, APageClosedDuringItsStartDisposesTheLateSession) {
  // Without the automatic answer the start stays pending until finishStart(0), which leaves room
  // to destroy the page in between.
  s.core.autoStart = false;
  auto p = page(QStringLiteral("gameA"));
  lay(*p);
  ASSERT_EQ(s.core.starts.size(), 1u);
  p.reset();
  auto late = s.core.finishStart(0);
  settle();
  // No page is left to own the session that arrives, so it must be disposed at once and never
  // registered; otherwise the game would run with nothing showing it.
  EXPECT_EQ(late->disposes, 1);
  EXPECT_FALSE(s.running.isRunning("gameA"));
}

TEST_F(PlaySession, AFailedStartShowsTheErrorAndRetries) {
  s.core.failWith = QStringLiteral("Lõi Gặp Lỗi Khi Mở Game");
  auto p = page(QStringLiteral("gameA"));
  lay(*p);
  EXPECT_EQ(p->view(), PlayController::View::OpenError);
  EXPECT_EQ(p->openErrorText(), "Lõi Gặp Lỗi Khi Mở Game");
  lay(*p);
  EXPECT_EQ(s.core.starts.size(), 1u);  // nothing is retried by itself
  // Removing the cause is not enough; the second start comes from the explicit restartGame().
  s.core.failWith.reset();
  await(p->restartGame());
  EXPECT_EQ(p->view(), PlayController::View::Running);
  EXPECT_EQ(s.core.starts.size(), 2u);
}

TEST_F(PlaySession, AGameIdThatIsNoSafeNameIsNeverJoinedIntoAPath) {
  // The id is given to the library as well, so the refusal comes from the check of the name and
  // not from a missing entry.
  Services bad({QStringLiteral("../evil")});
  auto p = std::make_unique<PlayController>(&bad.services, QStringLiteral("../evil"), false, false, PlayPlace{});
  p->start();
  p->onLayout({480, 640});
  settle();
  EXPECT_TRUE(bad.core.starts.empty());
  EXPECT_EQ(p->view(), PlayController::View::OpenError);
  EXPECT_EQ(p->openErrorText(), QString::fromUtf16(kBadGameIdText));
  // A slash yields no folder at all, while letters, digits, underscore and hyphen pass unchanged.
  EXPECT_FALSE(recordStoreFolder("/lib", "a/b"));
  EXPECT_EQ(recordStoreFolder("/lib", "Ab_9-x"), "/lib/rms/Ab_9-x");
}

TEST_F(PlaySession, ExitingRunningGamesShowsTheNeighbourInLibraryOrder) {
  // Leaving keeps healthy games running, so all three are in the registry before the first exit.
  for (const char* id : {"gameA", "gameB", "gameC"}) {
    auto p = page(QString::fromLatin1(id));
    lay(*p);
    p->leavePage();
  }
  {
    auto p = page(QStringLiteral("gameA"));
    lay(*p);
    await(p->exitToNext());
    EXPECT_EQ(replaced, QStringList{"gameB"});
  }
  {
    auto p = page(QStringLiteral("gameC"));
    lay(*p);
    await(p->exitToNext());
    // gameC is last in the library and gameA is already gone, so with nothing after it the choice
    // falls back to the one before.
    EXPECT_EQ(replaced.last(), "gameB");
  }
  {
    auto p = page(QStringLiteral("gameB"));
    lay(*p);
    // The three leavePage() calls above have already raised pops, so only the difference is
    // checked.
    const int before = pops;
    await(p->exitToNext());
    EXPECT_EQ(pops, before + 1);  // the only one left: back to the library
  }
  EXPECT_EQ(s.running.count(), 0);
}

TEST_F(PlaySession, ASessionClosedElsewhereShowsTheExitedView) {
  auto p = page(QStringLiteral("gameA"));
  lay(*p);
  // The session is closed through the registry, not the page, so the page has to notice it and let
  // go of its pointer.
  await(s.running.close("gameA"));
  EXPECT_EQ(p->view(), PlayController::View::Exited);
  EXPECT_FALSE(p->session());
}

TEST_F(PlaySession, AGameWindowForAGameRunningElsewhereFocusesItAndEnds) {
  for (int reserving = 0; reserving < 2; ++reserving) {
    SCOPED_TRACE(reserving ? "reserved elsewhere" : "running elsewhere");
    // The flag makes one probe answer per round: first a window that runs the game, then one that
    // has only reserved it. nowMs() as the last value makes the other window's sign of life fresh.
    windows.running = [&](const QString&) {
      return reserving ? std::nullopt : std::optional<OtherWindow>(OtherWindow{4242, 7, windows.nowMs()});
    };
    windows.reserving = [&](const QString&) {
      return reserving ? std::optional<OtherWindow>(OtherWindow{4343, 8, windows.nowMs()}) : std::nullopt;
    };
    windows.exits.clear();
    windows.focused.clear();
    auto p = page(QStringLiteral("gameA"), true);
    lay(*p);
    EXPECT_EQ(windows.exits, std::vector<int>{0});
    EXPECT_EQ(windows.focused, std::vector<qint64>{reserving ? 4343 : 4242});
    EXPECT_TRUE(s.core.starts.empty());
  }
}

TEST_F(PlaySession, TheEmulatorWindowGoesBackToItsDropScreenInstead) {
  windows.running = [&](const QString&) { return std::optional<OtherWindow>(OtherWindow{4242, 7, windows.nowMs()}); };
  int closes = 0;
  PlayPlace place;
  // With the emulator flag set, closeFile takes the place of ending the process, while the other
  // window is still focused.
  place.closeFile = [&] {
    ++closes;
    return readyFuture();
  };
  auto p = page(QStringLiteral("gameA"), true, place, true);
  lay(*p);
  EXPECT_TRUE(windows.exits.empty());
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(windows.focused.size(), 1u);
}

TEST_F(PlaySession, AGameWindowReservesTheGameUntilItRuns) {
  auto p = page(QStringLiteral("gameA"), true);
  lay(*p);
  // The reservation is taken once and given back once the game runs; from then on the heartbeats
  // mark the game as shown here.
  EXPECT_EQ(windows.reserveLog, (QStringList{"+gameA", "-gameA"}));
  EXPECT_GE(windows.heartbeats, 2);
  EXPECT_EQ(windows.locksTaken, 1);
  EXPECT_EQ(p->view(), PlayController::View::Running);
  // "Thoát Game" stops it, removes the heartbeat and ends the process with 0.
  auto session = s.core.sessions.at(0);
  await(p->exitGame());
  EXPECT_EQ(session->disposes, 1);
  EXPECT_EQ(windows.shutdowns, 1);
  EXPECT_EQ(windows.exits, std::vector<int>{0});
}

TEST_F(PlaySession, TheGateRefusingLeavesTheExitedView) {
  PlayPlace place;
  // A refusal is not an error: the view is Exited, not OpenError, and the core is never asked.
  place.gate = [](const GameEntry&) { return false; };
  auto p = page(QStringLiteral("gameA"), true, place);
  lay(*p);
  EXPECT_EQ(p->view(), PlayController::View::Exited);
  EXPECT_TRUE(s.core.starts.empty());
}

TEST(GameGate, AFreshHeartbeatElsewhereWinsAStaleOneDoesNot) {
  // The last value is the time of the heartbeat. At 13999 it is 3999 ms old and still counts; at
  // 14000 it is 4000 ms old and stale. With the third argument true, even the fresh one does not
  // hold the game back.
  const OtherWindow other{1, 2, 10000};
  EXPECT_EQ(decideGameGate(other, 13999, false), GateDecision::ShownElsewhere);
  EXPECT_EQ(decideGameGate(other, 14000, false), GateDecision::OpenAndRescan);
  EXPECT_EQ(decideGameGate(other, 13999, true), GateDecision::Open);
  EXPECT_EQ(decideGameGate(std::nullopt, 0, false), GateDecision::Open);
}

class SleepingGame : public PlaySession {
 protected:
  // The clock is installed before any page exists, so the sleep timer and the save delay run on it
  // from the start.
  void SetUp() override {
    PlaySession::SetUp();
    setAppClockForTesting(&clock);
  }
  ManualClock clock;
};

TEST_F(SleepingGame, FiveMinutesWithoutInputMakeTheGameInvisibleAndAHeldKeyKeepsItAwake) {
  auto p = page(QStringLiteral("gameA"));
  lay(*p);
  auto session = s.core.sessions.at(0);
  const PcKey up{0x70052, true, Qt::Key_Up, false, QString(), Qt::NoModifier};
  p->keys().onKey(KeyPhase::Down, up);
  clock.advance(300 * 1000);
  EXPECT_FALSE(p->isAsleep());  // held: re-armed
  EXPECT_TRUE(p->sleepTimerArmed());
  // The release comes as the timer is re-armed, so a full 300 s follow: awake after 299 s, asleep
  // after one more.
  p->keys().onKey(KeyPhase::Up, up);
  clock.advance(299 * 1000);
  EXPECT_FALSE(p->isAsleep());
  clock.advance(1000);
  EXPECT_TRUE(p->isAsleep());
  EXPECT_FALSE(session->visible);
  // A key wakes it and is not sent.
  session->calls.clear();
  EXPECT_TRUE(p->keys().onKey(KeyPhase::Down, up));
  EXPECT_FALSE(p->isAsleep());
  // Only the visibility call reaches the session; onKey() reports the key as handled, yet the game
  // does not get it.
  EXPECT_EQ(session->calls, std::vector<std::string>{"visible 1"});
}

TEST_F(SleepingGame, AutoSleepOffNeverSleepsButBackslashStillDoes) {
  s.settings->update([](AppSettingsValues& v) { v.autoSleep = false; });
  auto p = page(QStringLiteral("gameA"));
  lay(*p);
  clock.advance(3600 * 1000);
  EXPECT_FALSE(p->isAsleep());
  // A direct request ignores the autoSleep setting, which governs only the timer.
  p->sleep(true);
  EXPECT_TRUE(p->isAsleep());
}

TEST_F(SleepingGame, GameWindowSizesAreSavedCompactlyAfterOneSecond) {
  const QString file = s.path("window-sizes.json");
  QFile existing(file);
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write(R"({"other":[800,600]})");
  existing.close();
  windows.sizesFile = file;
  auto p = page(QStringLiteral("gameA"), true);
  lay(*p);
  // The size is rounded to whole pixels, 551.4 to 551 and 449.6 to 450. Repeating it must not
  // disturb the pending save.
  p->rememberWindowSize({551.4, 449.6});
  p->rememberWindowSize({551.4, 449.6});
  clock.advance(999);
  settle();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), R"({"other":[800,600]})");
  f.close();
  // This is the 1000th millisecond. The file is then polled, since the write need not be finished
  // when advance() returns; the entry of the other game must survive it.
  clock.advance(1);
  ASSERT_TRUE(waitUntil([&] {
    QFile g(file);
    return g.open(QIODevice::ReadOnly) && g.readAll() == R"({"other":[800,600],"gameA":[551,450]})";
  }));
  // Main-window pages never save.
  auto main = page(QStringLiteral("gameB"));
  main->rememberWindowSize({700, 700});
  clock.advance(2000);
  settle();
  QFile g(file);
  ASSERT_TRUE(g.open(QIODevice::ReadOnly));
  EXPECT_FALSE(g.readAll().contains("gameB"));
}

TEST(WindowSizes, AMalformedFileIsLeftAlone) {
  QTemporaryDir dir;
  const QString file = dir.filePath("window-sizes.json");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[1,2]");
  f.close();
  // The root is an array, so there is no object to add a size to. The call reports false and
  // leaves the bytes as they were.
  EXPECT_FALSE(writeWindowSize(file, "g", {500, 400}));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "[1,2]");
}

}  // namespace
