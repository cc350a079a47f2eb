// Keeping one main window, over fakes of the lock and of the other processes' windows: what a
// plain second launch does while the first is running, still starting, or gone.
#include <gtest/gtest.h>

#include <deque>

#include "single_instance.h"

namespace {

class FakeLock final : public MainWindowLock {
 public:
  bool free = false;             // TryAcquire succeeds
  int freeAfterWaits = -1;       // Wait succeeds from this call on (-1: never)
  int waits = 0;
  bool TryAcquire() override { return free; }
  bool Wait(int ms) override {
    EXPECT_EQ(ms, kMainWindowLockWaitMs);
    ++waits;
    return freeAfterWaits >= 0 && waits >= freeAfterWaits;
  }
};

class FakePeers final : public MainWindowPeers {
 public:
  std::optional<qint64> main;                 // the marked main window
  std::deque<std::optional<State>> states;    // answers of QueryWindow, one per call
  int broughtForward = 0;
  int slept = 0;
  std::optional<qint64> FindMainWindow() override { return main; }
  std::optional<State> QueryWindow(qint64) override {
    if (states.empty()) return std::nullopt;
    auto s = states.front();
    states.pop_front();
    return s;
  }
  void BringForward(qint64) override { ++broughtForward; }
  void Sleep(int ms) override { slept += ms; }
};

const MainWindowPeers::State kVisible{true, false};
const MainWindowPeers::State kHidden{false, false};

TEST(SingleInstance, VisibleMainWindowIsBroughtForwardAndTheLaunchEnds) {
  FakeLock lock;
  FakePeers peers;
  peers.main = 42;
  peers.states = {kVisible, kVisible};
  EXPECT_EQ(EnsureOneMainWindow(&lock, peers), MainWindowDecision::OtherBroughtForward);
  EXPECT_EQ(peers.broughtForward, 1);
  EXPECT_EQ(peers.slept, kBringForwardSettleMs);
  EXPECT_EQ(lock.waits, 0);
}

TEST(SingleInstance, NoMainWindowAndAFreeLockMakesThisTheMainWindow) {
  FakeLock lock;
  lock.free = true;
  FakePeers peers;
  EXPECT_EQ(EnsureOneMainWindow(&lock, peers), MainWindowDecision::BecomeMain);
  EXPECT_EQ(lock.waits, 0);
}

TEST(SingleInstance, StartingMainWindowIsWaitedForUntilItShows) {
  FakeLock lock;  // held by the first process
  FakePeers peers;
  peers.main = 42;
  // Not yet shown on the first three looks, then visible and still visible after the push.
  peers.states = {kHidden, kHidden, kHidden, kVisible, kVisible};
  EXPECT_EQ(EnsureOneMainWindow(&lock, peers), MainWindowDecision::OtherBroughtForward);
  EXPECT_EQ(lock.waits, 3);
}

TEST(SingleInstance, BecomesMainWhenTheFirstEndsWhileWaiting) {
  FakeLock lock;
  lock.freeAfterWaits = 5;
  FakePeers peers;
  EXPECT_EQ(EnsureOneMainWindow(&lock, peers), MainWindowDecision::BecomeMain);
  EXPECT_EQ(lock.waits, 5);
}

TEST(SingleInstance, WindowThatVanishesAfterThePushIsLookedForAgainAtOnce) {
  FakeLock lock;
  FakePeers peers;
  peers.main = 42;
  peers.states = {kVisible, kHidden, kVisible, kVisible};
  EXPECT_EQ(EnsureOneMainWindow(&lock, peers), MainWindowDecision::OtherBroughtForward);
  EXPECT_EQ(peers.broughtForward, 2);
  EXPECT_EQ(lock.waits, 0);
}

TEST(SingleInstance, GivesUpWaitingAfterTheLastAttempt) {
  FakeLock lock;
  FakePeers peers;
  peers.main = 42;  // marked but never answering (hung)
  EXPECT_EQ(EnsureOneMainWindow(&lock, peers), MainWindowDecision::BecomeMain);
  EXPECT_EQ(lock.waits, kMainWindowAttempts);
  EXPECT_EQ(peers.broughtForward, 0);
}

TEST(SingleInstance, NoLockAtAllMakesThisTheMainWindowAtOnce) {
  FakePeers peers;
  peers.main = 42;
  peers.states = {kVisible, kVisible};
  EXPECT_EQ(EnsureOneMainWindow(nullptr, peers), MainWindowDecision::BecomeMain);
  EXPECT_EQ(peers.broughtForward, 0);
}

}  // namespace
