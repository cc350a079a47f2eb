// The play page's port over a real window coordinator, registry folder and a fake runner: what
// another window's heartbeat makes a game window do at its start, the claim it publishes, the
// open lock it holds, and how it ends its process.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "../startup/fake_window_channel.h"
#include "play/coordinator_play_windows.h"
#include "play/play_controller.h"
#include "play_test_support.h"
#include "startup/instance_registry.h"
#include "startup/registry_decisions.h"
#include "startup/window_coordinator.h"

using namespace playtest;

namespace {

// Far above the system's usual process numbers: no running process has them.
constexpr qint64 kOther = 3'900'101;

// Whether another open file description can take procs/open.lock now.
bool openLockFree(const QString& procs) {
  const int fd = ::open(QFile::encodeName(QDir(procs).filePath(QStringLiteral("open.lock"))).constData(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

class CoordinatorWindows : public testing::Test {
 protected:
  CoordinatorWindows() {
    procs = s.dir.filePath(QStringLiteral("procs"));
    QDir().mkpath(procs);
    registryWaits().openLockStepMs = 2;
    registryWaits().openLockForMs = 200;
    channel.alive.insert(kOther);
  }
  ~CoordinatorWindows() override {
    setPlayWindows(nullptr);
    registryWaits() = RegistryWaits{};
  }
  // Another window's heartbeat, written now.
  void other(std::optional<QString> window, QStringList games, QStringList reserved = {}, qint64 since = 1) {
    InstanceRecord r;
    r.pid = kOther;
    r.hwnd = 77;
    r.window = std::move(window);
    r.games = std::move(games);
    r.reserved = std::move(reserved);
    r.at = QDateTime::currentMSecsSinceEpoch();
    r.since = since;
    QFile f(QDir(procs).filePath(QStringLiteral("%1.json").arg(kOther)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encodeHeartbeat(r));
  }
  QJsonObject ownBeat() const {
    QFile f(QDir(procs).filePath(QStringLiteral("%1.json").arg(QCoreApplication::applicationPid())));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
  }
  // A game window's page for gameA, started and laid out.
  std::unique_ptr<PlayController> gameWindowPage(WindowCoordinator& coordinator, std::vector<int>& exits) {
    ports = std::make_unique<CoordinatorPlayWindows>(&coordinator, [&exits](int code) { exits.push_back(code); });
    setPlayWindows(ports.get());
    auto page = std::make_unique<PlayController>(&s.services, QStringLiteral("gameA"), true, false, PlayPlace{});
    page->start();
    page->onLayout({480, 640});
    return page;
  }

  Services s;
  apptest::FakeWindowChannel channel;
  QString procs;
  std::unique_ptr<CoordinatorPlayWindows> ports;
};

TEST_F(CoordinatorWindows, AGameRunningOrClaimedElsewhereFocusesThatWindowAndEndsThisOne) {
  struct Case {
    const char* name;
    std::optional<QString> window;
    QStringList games, reserved;
    qint64 since;
  };
  const Case cases[] = {
      {"the main window runs it", std::nullopt, {QStringLiteral("gameA")}, {}, 1},
      {"another window reserved it", QStringLiteral("x"), {}, {QStringLiteral("gameA")}, 1},
      {"its earlier window", QStringLiteral("gameA"), {}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    other(c.window, c.games, c.reserved, c.since);
    WindowCoordinator coordinator(procs, QStringLiteral("gameA"), false);
    std::vector<int> exits;
    auto page = gameWindowPage(coordinator, exits);
    ASSERT_TRUE(waitUntil([&] { return !exits.empty(); }, 5000));
    settle();
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_TRUE(s.core.starts.empty());
    ASSERT_TRUE(channel.last(QStringLiteral("focusWindow")));
    EXPECT_EQ(channel.last(QStringLiteral("focusWindow"))->args.toLongLong(), 77);
    // Shut down: its heartbeat is gone and stays gone.
    EXPECT_TRUE(coordinator.isShutDown());
    EXPECT_TRUE(ownBeat().isEmpty());
    EXPECT_TRUE(openLockFree(procs));
    channel.calls.clear();
  }
}

TEST_F(CoordinatorWindows, ALaterWindowOfTheGameDoesNotStopTheStartAndTheClaimIsDroppedOnceItRuns) {
  // The other window of gameA started after this one (a later first heartbeat): it yields.
  WindowCoordinator coordinator(procs, QStringLiteral("gameA"), false);
  coordinator.since();
  other(QStringLiteral("gameA"), {}, {}, QDateTime::currentMSecsSinceEpoch() + 60000);
  coordinator.setGamesSupplier([this] { return s.running.ids(); });
  s.core.autoStart = false;
  std::vector<int> exits;
  auto page = gameWindowPage(coordinator, exits);
  ASSERT_TRUE(waitUntil([&] { return !s.core.starts.empty(); }, 5000));
  // Claimed and published before the lock went: the other window sees the claim.
  EXPECT_EQ(ownBeat().value(QStringLiteral("reserved")).toArray(), QJsonArray{QStringLiteral("gameA")});
  EXPECT_TRUE(openLockFree(procs));
  s.core.finishStart(0);
  settle();
  EXPECT_TRUE(s.running.isRunning(QStringLiteral("gameA")));
  await(coordinator.heartbeat());
  EXPECT_EQ(ownBeat().value(QStringLiteral("games")).toArray(), QJsonArray{QStringLiteral("gameA")});
  EXPECT_TRUE(ownBeat().value(QStringLiteral("reserved")).toArray().isEmpty());
  EXPECT_TRUE(exits.empty());
}

TEST_F(CoordinatorWindows, ThePortReadsTheLastScanAndHoldsTheOpenLockWhileItsHandleLives) {
  WindowCoordinator coordinator(procs, QStringLiteral("g"), false);
  std::vector<int> exits;
  CoordinatorPlayWindows port(&coordinator, [&exits](int code) { exits.push_back(code); });
  other(QStringLiteral("h"), {QStringLiteral("gameB")}, {QStringLiteral("gameC")});
  EXPECT_FALSE(port.windowRunningGame(QStringLiteral("gameB")));  // not scanned yet
  await(port.heartbeat());
  const std::optional<OtherWindow> running = port.windowRunningGame(QStringLiteral("gameB"));
  ASSERT_TRUE(running);
  EXPECT_EQ(running->pid, kOther);
  EXPECT_EQ(running->hwnd, 77);
  EXPECT_GT(running->at, 0);
  EXPECT_FALSE(port.windowRunningGame(QStringLiteral("gameC")));
  ASSERT_TRUE(port.windowReservingGame(QStringLiteral("gameC")));
  EXPECT_FALSE(port.windowReservingGame(QStringLiteral("gameB")));
  EXPECT_EQ(port.windowSizesFile(), s.dir.filePath(QStringLiteral("window-sizes.json")));

  // A window without a handle is not asked to come forward.
  port.focusWindow(OtherWindow{kOther, std::nullopt, 0});
  EXPECT_EQ(channel.count(QStringLiteral("focusWindow")), 0);

  {
    std::shared_ptr<void> lock = await(port.acquireOpenLock());
    ASSERT_TRUE(lock);
    EXPECT_FALSE(openLockFree(procs));
    // A second claim in the meantime waits and gives up.
    EXPECT_FALSE(await(port.acquireOpenLock()));
  }
  EXPECT_TRUE(openLockFree(procs));

  // Ending the process waits for the current event, and happens once.
  port.exitProcess(0);
  port.exitProcess(3);
  EXPECT_TRUE(exits.empty());
  settle();
  EXPECT_EQ(exits, std::vector<int>{0});

  // After the shutdown nothing is written any more.
  port.shutdown();
  await(port.heartbeat());
  port.heartbeatNow();
  settle();
  EXPECT_TRUE(ownBeat().isEmpty());
}

TEST_F(CoordinatorWindows, WithoutARegistryFolderThereIsNoLockAndNoFile) {
  WindowCoordinator coordinator(std::nullopt, QStringLiteral("g"), false);
  CoordinatorPlayWindows port(&coordinator, {});
  EXPECT_FALSE(await(port.acquireOpenLock()));
  EXPECT_FALSE(port.windowSizesFile());
  EXPECT_FALSE(port.windowRunningGame(QStringLiteral("g")));
}

}  // namespace
