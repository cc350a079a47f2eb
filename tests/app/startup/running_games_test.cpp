// The running-games registry over sessions that record when they are disposed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include "app_test_support.h"
#include "startup/running_games.h"

namespace {

using apptest::waitFinished;

// A session whose dispose is recorded and may fail or finish only when the test says so.
class RecordingSession final : public CoreSession {
 public:
  // The log is only borrowed: several sessions append to the same vector, so its order shows how
  // their stops interleave.
  RecordingSession(QString name, std::vector<QString>* log, bool fails = false)
      : m_name(std::move(name)), m_log(log), m_fails(fails) {}
  void keyDown(int) override {}
  void keyUp(int) override {}
  void pointer(PointerPhase, int, int) override {}
  void resize(int, int) override {}
  void setPaused(bool) override {}
  void setVisible(bool) override {}
  void setSoundOn(bool) override {}
  CoreSessionStats stats() override { return {}; }
  std::optional<UiScreenState> uiScreen(int) override { return std::nullopt; }
  std::optional<QByteArray> uiImage(int) override { return std::nullopt; }
  void uiAction(int, int, int, const std::optional<QString>&) override {}
  // Writes "dispose" at once, then takes one of two paths. A failing session returns a future that
  // already holds the AppError and never logs "stopped"; any other returns a running future that
  // finishes only after control is back in the event loop.
  QFuture<void> dispose() override {
    m_log->push_back(QStringLiteral("dispose ") + m_name);
    if (m_fails) return failedFuture<void>(AppError(QStringLiteral("stop of ") + m_name + QStringLiteral(" failed")));
    // Kept in a member because the queued call below finishes it after this method has returned; a
    // QPromise destroyed before it is finished cancels its future.
    m_done = std::make_shared<QPromise<void>>();
    m_done->start();
    QFuture<void> f = m_done->future();
    // Finishes on a later turn of the event loop, as a real stop does.
    QMetaObject::invokeMethod(this, [this] {
      m_log->push_back(QStringLiteral("stopped ") + m_name);
      m_done->finish();
    }, Qt::QueuedConnection);
    return f;
  }

 private:
  QString m_name;
  std::vector<QString>* m_log;
  bool m_fails;
  std::shared_ptr<QPromise<void>> m_done;
};

struct Registry : testing::Test {
  Registry() {
    // Records the ids as they stand when the signal arrives, so a log entry shows what a listener
    // would see at that moment. With no game left the entry is "changed " with its trailing space.
    QObject::connect(&games, &RunningGames::changed, &games, [this] {
      log.push_back(QStringLiteral("changed ") + games.ids().join(QLatin1Char(',')));
    });
    games.setStatusHook([this](const QString& text) { status = text; });
  }
  // The id doubles as the session's name, so "changed" and "dispose" entries in the log speak of
  // the same game.
  RunningGame game(const QString& id, bool fails = false) {
    return RunningGame{id, std::make_shared<RecordingSession>(id, &log, fails), QSize(240, 320)};
  }
  RunningGames games;
  std::vector<QString> log;
  QString status;
};

TEST_F(Registry, AddingListsTheGameInOrderAndAReplacementKeepsItsPlace) {
  games.add(game(QStringLiteral("a")));
  games.add(game(QStringLiteral("b")));
  EXPECT_EQ(status, QStringLiteral("Đang Treo 2 Game"));
  auto replacement = game(QStringLiteral("a"));
  // The size differs from the 240x320 that game() gives, which lets the lookup below tell the new
  // entry from the old one under the same id.
  replacement.screenSize = QSize(320, 240);
  games.add(replacement);
  EXPECT_EQ(games.ids(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  ASSERT_NE(games.byId(QStringLiteral("a")), nullptr);
  EXPECT_EQ(games.byId(QStringLiteral("a"))->screenSize, QSize(320, 240));
  EXPECT_TRUE(games.isRunning(QStringLiteral("b")));
  EXPECT_EQ(games.byId(QStringLiteral("c")), nullptr);
}

TEST_F(Registry, ClosingAnUnknownGameChangesNothingAndNotifiesNobody) {
  games.add(game(QStringLiteral("a")));
  // Drops the "changed a" that add caused, so that anything left in the log comes from close.
  log.clear();
  ASSERT_TRUE(waitFinished(games.close(QStringLiteral("x"))));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(games.count(), 1);
}

TEST_F(Registry, CloseUnlistsTheGameBeforeItsSessionStops) {
  games.add(game(QStringLiteral("a")));
  log.clear();
  QFuture<void> closed = games.close(QStringLiteral("a"));
  // Checked before the event loop turns again: the list is already empty and dispose has been
  // called, but "stopped a" cannot have been logged yet.
  EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("changed "), QStringLiteral("dispose a")}));
  EXPECT_EQ(status, QString());
  ASSERT_TRUE(waitFinished(closed));
  EXPECT_EQ(log.back(), QStringLiteral("stopped a"));
}

TEST_F(Registry, StopAllNotifiesOnceAndStopsTheGamesOneAfterAnotherInOrder) {
  for (const char* id : {"a", "b", "c"}) games.add(game(QLatin1String(id)));
  log.clear();
  QFuture<void> all = games.stopAll();
  ASSERT_TRUE(waitFinished(all));
  // One "changed " with no ids means that all three games left the list before the first dispose.
  // Each "stopped" comes before the next "dispose", so the stops do not overlap.
  EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("changed "), QStringLiteral("dispose a"), QStringLiteral("stopped a"),
                                       QStringLiteral("dispose b"), QStringLiteral("stopped b"), QStringLiteral("dispose c"),
                                       QStringLiteral("stopped c")}));
  EXPECT_EQ(games.count(), 0);
}

TEST_F(Registry, OneFailingStopDoesNotKeepStopAllFromStoppingTheOthers) {
  games.add(game(QStringLiteral("a")));
  games.add(game(QStringLiteral("b"), true));
  games.add(game(QStringLiteral("c")));
  log.clear();
  QFuture<void> all = games.stopAll();
  // A future that ended with an exception counts as finished here; the error itself is looked at
  // below.
  ASSERT_TRUE(waitFinished(all));
  // There is no "stopped b", because a failing session returns before it queues that entry; c is
  // still disposed of after it.
  EXPECT_THAT(log, testing::ElementsAre(QStringLiteral("changed "), QStringLiteral("dispose a"), QStringLiteral("stopped a"),
                                        QStringLiteral("dispose b"), QStringLiteral("dispose c"), QStringLiteral("stopped c")));
  try {
    // Rethrows the exception stored in the future, so reaching the next line means that the error
    // of b was lost.
    all.waitForFinished();
    ADD_FAILURE() << "the failure was not reported";
  } catch (const AppError& e) {
    EXPECT_EQ(e.text(), QStringLiteral("stop of b failed"));
  }
}

TEST_F(Registry, TheBackgroundPausesNoGameItself) {
  std::vector<QString> hooked;
  games.setBackgroundHook([&](const QString& id) { hooked.push_back(id); });
  games.add(game(QStringLiteral("a")));
  log.clear();
  games.setBackground(true);
  EXPECT_TRUE(games.inBackground());
  EXPECT_EQ(hooked, std::vector<QString>{QStringLiteral("a")});
  games.add(game(QStringLiteral("b")));  // added while in the background
  // Adding b runs the hook again for the games already listed, not just for the new one: the first
  // "a" is from setBackground, the second "a" and the "b" from this add.
  EXPECT_EQ(hooked, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b")}));
  games.setBackground(false);
  EXPECT_FALSE(games.inBackground());
  // Entering and leaving the background tells no listener.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const QString& l) { return l.startsWith(QStringLiteral("changed")); }), 1);
}

// The background follows the windows (a minimised window is all X11 tells of a hidden
// application); becoming active again checks the account.
TEST_F(Registry, TheLifecycleListenerFollowsTheWindowsAndTheActivation) {
  QWindow window;
  window.resize(200, 100);
  window.show();
  // The window has to be on screen first, so that minimising it is a real change from visible to
  // hidden.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  int resumed = 0;
  installLifecycleListener(&games, [&] { ++resumed; });
  EXPECT_FALSE(games.inBackground());
  window.showMinimized();
  // Window state changes arrive as events, hence the polling with a limit of 5 seconds instead of
  // a direct check.
  EXPECT_TRUE(QTest::qWaitFor([&] { return games.inBackground(); }, 5000));
  EXPECT_EQ(resumed, 0);
  window.showNormal();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !games.inBackground(); }, 5000));
  // Emitted by hand, so the activation does not depend on the platform giving the window focus.
  // The count of exactly 1 also shows that restoring the window did not call the callback by
  // itself.
  Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(resumed, 1);
}

}  // namespace
