// The start of an application process against a fake runner: the process mode from the command
// line, the hand-over of a .jar to the window that plays it or to the live main window, and the
// services of each mode (read-only account outside the main window, the heartbeat that lists a
// started game at once).
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "account/account_controller.h"
#include "app/common/memory_secure_storage.h"
#include "app_test_support.h"
#include "fake_window_channel.h"
#include "library/app_settings.h"
#include "library/library_store.h"
#include "startup/window_calls.h"
#include "startup/app_services.h"
#include "image/app_start.h"
#include "core_client/fallback_game_core.h"
#include "startup/game_start_gate.h"
#include "base/file_lock.h"
#include "startup/instance_registry.h"
#include "startup/registry_decisions.h"
#include "startup/running_games.h"
#include "image/service_wiring.h"
#include "startup/window_coordinator.h"
#include "app/common/test_files.h"

namespace {

using apptest::readAll;
using apptest::writeFile;

using apptest::FakeWindowChannel;
using apptest::waitFinished;
using apptest::waitFor;

const QByteArray kJar = QByteArrayLiteral("PK\x03\x04 a game of the library");

struct Start : testing::Test {
  Start() {
    data = dir.filePath(QStringLiteral("data"));
    procs = QDir(data).filePath(QStringLiteral("procs"));
    QDir().mkpath(procs);
    RegistryWaits& w = registryWaits();
    w = RegistryWaits{};
    w.handOverStepMs = w.mainLockStepMs = 5;
    w.handOverForMs = w.mainLockForMs = 200;
    // The library's game "g-1_x" and a copy of its jar elsewhere.
    const QString jar = QDir(data).filePath(QStringLiteral("library/games/g-1_x.jar"));
    writeFile(jar, kJar);
    writeFile(QDir(data).filePath(QStringLiteral("library/library.json")),
              QStringLiteral(R"([{"id":"g-1_x","name":"Rắn Săn Mồi","jarPath":"%1","sizeBytes":%2}])")
                  .arg(jar)
                  .arg(kJar.size())
                  .toUtf8());
    copy = dir.filePath(QStringLiteral("copy.jar"));
    writeFile(copy, kJar);
    fresh = dir.filePath(QStringLiteral("new.jar"));
    writeFile(fresh, QByteArrayLiteral("PK\x03\x04 a new game"));
  }
  ~Start() override {
    if (start && start->services()) {
      start->services()->coordinator->shutdown();
      // The main window's icon fill is let finish before its library goes.
      EXPECT_TRUE(waitFinished(start->services()->iconsFilled));
    }
    delete start;
    releaseMainLockForTesting();
    registryWaits() = RegistryWaits{};
    setWindowCalls({});
  }

  // A live heartbeat of another process that runs (this test's parent).
  void putOther(std::optional<QString> window, QStringList games, qint64 hwnd) {
    InstanceRecord r;
    r.pid = ::getppid();
    r.hwnd = hwnd;
    r.window = std::move(window);
    r.games = std::move(games);
    r.at = r.since = QDateTime::currentMSecsSinceEpoch();
    writeFile(QDir(procs).filePath(QStringLiteral("%1.json").arg(r.pid)), encodeHeartbeat(r));
    channel.alive.insert(r.pid);
  }

  void run(const QStringList& arguments) {
    AppStart::Hooks hooks;
    hooks.dataFolder = data;
    hooks.makeSecureStorage = [this](QObject*) -> SecureStorage* { return &storage; };
    hooks.makeCore = [this](QObject* parent) {
      ++coresMade;
      return new FallbackGameCore(parent);
    };
    hooks.exitProcess = [this](int code) { exitCode = code; };
    hooks.runAppRoot = [this](AppServices*) { ++roots; };
    start = new AppStart(arguments, std::move(hooks));
    start->run();
    ASSERT_TRUE(waitFor([this] { return exitCode || roots > 0; }));
  }

  QStringList requests() const {
    QStringList out;
    for (const QString& n : QDir(procs).entryList({QStringLiteral("*.req")}, QDir::Files, QDir::Name))
      out << QString::fromUtf8(readAll(QDir(procs).filePath(n)));
    return out;
  }

  QTemporaryDir dir;
  QString data, procs, copy, fresh;
  FakeWindowChannel channel;
  apptest::MemoryStorage storage;
  AppStart* start = nullptr;
  std::optional<int> exitCode;
  int roots = 0;
  int coresMade = 0;
};

TEST_F(Start, ArgumentValuesFollowTheirFlag) {
  const QString w = QStringLiteral("--window");
  EXPECT_EQ(argValue({w, QStringLiteral("g1")}, w), QStringLiteral("g1"));
  EXPECT_EQ(argValue({w}, w), std::nullopt);
  EXPECT_EQ(argValue({w, QString()}, w), std::nullopt);
  EXPECT_EQ(argValue({QStringLiteral("--title"), QStringLiteral("x")}, w), std::nullopt);
  EXPECT_EQ(gameWindowAppId(QStringLiteral("g-1_x.Ä9")), QStringLiteral("Kavrilo.Window.g1x9"));
}

TEST_F(Start, AWindowFlagWithoutValueStartsTheMainWindow) {
  run({QStringLiteral("--window")});
  EXPECT_EQ(start->mode(), ProcessMode::MainWindow);
  EXPECT_EQ(roots, 1);
  ASSERT_NE(start->services(), nullptr);
  EXPECT_TRUE(start->services()->coordinator->isMainWindow());
  EXPECT_FALSE(start->services()->account->readOnly());
  EXPECT_EQ(channel.count(QStringLiteral("markMain")), 1);
}

TEST_F(Start, AKeyringThatDoesNotAnswerDoesNotHoldTheMainWindow) {
  // A signed-in user in the cache, and a keyring that never answers for the tokens: the root
  // is built at once, the account stays signed out until the keyring answers.
  writeFile(QDir(data).filePath(QStringLiteral("account.json")),
            QByteArrayLiteral(R"({"config":null,"user":{"id":"u1","username":"an"},"notifiedAt":null})"));
  storage.silent = true;
  QElapsedTimer clock;
  clock.start();
  run({});
  EXPECT_EQ(roots, 1);
  EXPECT_LT(clock.elapsed(), 5000);
  ASSERT_NE(start->services(), nullptr);
  EXPECT_TRUE(waitFor([this] { return storage.reads > 0; }));
  EXPECT_FALSE(start->services()->accountLoaded.isFinished());
  EXPECT_FALSE(start->services()->account->isSignedIn());
}

TEST_F(Start, TheAccountsLoadFinishesAfterTheWindowWithTheStoredTokens) {
  run({});
  ASSERT_EQ(roots, 1);
  EXPECT_TRUE(waitFinished(start->services()->accountLoaded));
}

// The bars of every window ask their own window through the shell's window calls: once the
// services exist those reach the runner, before the root is built.
TEST_F(Start, TheShellsWindowCallsReachTheRunner) {
  channel.answer = [](const QString& method, const QVariant&) -> std::optional<QVariant> {
    if (method == QLatin1String("processStats"))
      return QVariantMap{{QStringLiteral("cpu"), 12.5}, {QStringLiteral("ram"), qlonglong(3 * 1048576)}};
    if (method == QLatin1String("setSize"))
      return QVariantMap{{QStringLiteral("width"), 800.0}, {QStringLiteral("height"), 700.0}};
    return std::nullopt;
  };
  run({});
  ASSERT_EQ(roots, 1);
  QFuture<std::optional<ProcessFigures>> figures = windowCalls().queryProcessStats();
  ASSERT_TRUE(waitFinished(figures));
  EXPECT_EQ(channel.count(QStringLiteral("processStats")), 1);
  ASSERT_TRUE(figures.result());
  EXPECT_DOUBLE_EQ(figures.result()->cpuPercent, 12.5);
  EXPECT_EQ(figures.result()->ramBytes, 3 * 1048576);

  // The screen-size menu's fit: the stored size plus the bars' 100 px, kept on the screen.
  start->services()->settings->setScreenSize(ScreenSize{800, 600}, false);
  windowCalls().restoreSavedWindowSize(false);
  ASSERT_TRUE(waitFor([this] { return channel.count(QStringLiteral("setSize")) == 1; }));
  const QVariantMap size = channel.last(QStringLiteral("setSize"))->args.toMap();
  EXPECT_EQ(size.value(QStringLiteral("width")).toDouble(), 800);
  EXPECT_EQ(size.value(QStringLiteral("height")).toDouble(), 700);
  EXPECT_EQ(size.value(QStringLiteral("onScreen")).toBool(), true);
}

TEST_F(Start, ALibraryJarThatAGameWindowPlaysFocusesItAndEnds) {
  putOther(QStringLiteral("g-1_x"), {QStringLiteral("g-1_x")}, 77);
  run({copy});
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(coresMade, 0);
  ASSERT_NE(channel.last(QStringLiteral("focusWindow")), nullptr);
  EXPECT_EQ(channel.last(QStringLiteral("focusWindow"))->args.toLongLong(), 77);
  EXPECT_TRUE(requests().isEmpty());
}

TEST_F(Start, ALibraryJarThatTheMainWindowPlaysIsShownThere) {
  putOther(std::nullopt, {QStringLiteral("g-1_x")}, 78);
  run({copy});
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(requests(), QStringList{QStringLiteral("show:g-1_x")});
  EXPECT_EQ(channel.last(QStringLiteral("focusWindow"))->args.toLongLong(), 78);
}

TEST_F(Start, ANewJarGoesToTheLiveMainWindowInItsOwnWindow) {
  putOther(std::nullopt, {}, 79);
  run({QStringLiteral("--open"), fresh});
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(coresMade, 0);
  EXPECT_EQ(requests(), QStringList{QStringLiteral("window:") + fresh});
}

TEST_F(Start, ANewJarWithoutMainWindowMakesThisTheMainWindowWithTheFilePending) {
  run({fresh});
  EXPECT_EQ(exitCode, std::nullopt);
  EXPECT_EQ(start->mode(), ProcessMode::MainWindow);
  const auto pending = start->services()->coordinator->pendingFirstFile();
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->path, fresh);
  EXPECT_TRUE(pending->ownWindow);
}

TEST_F(Start, ANewJarForAMainWindowThatDoesNotAnswerIsLeftItAsARequest) {
  // A main window holds the lock but writes no heartbeat (hung): after the retries the file
  // waits for it in procs instead of being lost or opening a second main window.
  std::unique_ptr<LockFile> hung = tryLockMainLock(procs);
  ASSERT_TRUE(hung);
  run({fresh});
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(coresMade, 0);
  EXPECT_EQ(requests(), QStringList{QStringLiteral("window:") + fresh});
}

TEST_F(Start, ALibraryJarNoWindowPlaysWithoutMainWindowMakesThisTheMainWindow) {
  // Else no main window would exist for the next start to hand its file to.
  run({copy});
  EXPECT_EQ(exitCode, std::nullopt);
  EXPECT_EQ(start->mode(), ProcessMode::MainWindow);
  const auto pending = start->services()->coordinator->pendingFirstFile();
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->path, copy);
  EXPECT_TRUE(pending->ownWindow);
  // It holds the main lock: a second such start finds a main window.
  EXPECT_FALSE(tryLockMainLock(procs));
}

TEST_F(Start, ALibraryJarNoWindowPlaysBesideAMainWindowBecomesThatGamesWindow) {
  putOther(std::nullopt, {}, 79);
  run({copy});
  EXPECT_EQ(start->mode(), ProcessMode::GameWindow);
  AppServices* s = start->services();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->coordinator->windowId(), QStringLiteral("g-1_x"));
  EXPECT_TRUE(s->account->readOnly());
  ASSERT_TRUE(waitFor([&] { return channel.last(QStringLiteral("setSize")) != nullptr; }));
  EXPECT_EQ(channel.last(QStringLiteral("setTitle"))->args.toString(), QStringLiteral("Rắn Săn Mồi"));
  EXPECT_EQ(channel.last(QStringLiteral("setAppId"))->args.toString(), QStringLiteral("Kavrilo.Window.g1x"));
  const QVariantMap size = channel.last(QStringLiteral("setSize"))->args.toMap();
  EXPECT_EQ(size.value(QStringLiteral("width")).toDouble(), 550);
  EXPECT_EQ(size.value(QStringLiteral("height")).toDouble(), 450);
}

TEST_F(Start, AGameWindowTakesTheTitleAskedForElseTheGamesName) {
  run({QStringLiteral("--window"), QStringLiteral("g-1_x")});
  ASSERT_TRUE(waitFor([&] { return channel.last(QStringLiteral("setTitle")) != nullptr; }));
  EXPECT_EQ(channel.last(QStringLiteral("setTitle"))->args.toString(), QStringLiteral("Rắn Săn Mồi"));
}

TEST_F(Start, AGameStartedHereIsInTheHeartbeatAtOnce) {
  run({QStringLiteral("--window"), QStringLiteral("g-1_x"), QStringLiteral("--title"), QStringLiteral("Rắn")});
  AppServices* s = start->services();
  ASSERT_NE(s, nullptr);
  s->coordinator->setHeartbeatInterval(3'600'000);
  const QString beat = s->coordinator->heartbeatFile();
  ASSERT_TRUE(waitFor([&] { return QFile::exists(beat); }));
  s->runningGames->add(RunningGame{QStringLiteral("g-1_x"), nullptr, QSize()});
  ASSERT_TRUE(waitFor([&] { return readAll(beat).contains(R"("games":["g-1_x"])"); }, 5000)) << readAll(beat).toStdString();
  EXPECT_TRUE(readAll(beat).contains(R"("window":"g-1_x")"));
  // The game window follows the main window's account and never writes it.
  EXPECT_TRUE(s->account->readOnly());
  EXPECT_EQ(channel.count(QStringLiteral("markMain")), 0);
}

TEST_F(Start, TheEmulatorWindowKeepsItsFileForItsHome) {
  run({QStringLiteral("--emulator"), fresh});
  EXPECT_EQ(start->mode(), ProcessMode::EmulatorWindow);
  AppServices* s = start->services();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->coordinator->isEmulator());
  ASSERT_TRUE(s->coordinator->pendingFirstFile().has_value());
  EXPECT_EQ(s->coordinator->pendingFirstFile()->path, fresh);
  EXPECT_TRUE(s->account->readOnly());
}

TEST_F(Start, AGameWindowClaimsItsGameUnlessAnotherWindowHasIt) {
  struct Case {
    const char* name;
    std::optional<QString> otherWindow;  // none: no other window
    QStringList otherGames, otherReserved;
    bool gateAllows;
    GameStartClaim::Outcome outcome;
  };
  const QString id = QStringLiteral("g1");
  const Case cases[] = {
      {"alone", std::nullopt, {}, {}, true, GameStartClaim::Outcome::Claimed},
      {"another window runs it", QStringLiteral("g2"), {id}, {}, true, GameStartClaim::Outcome::OtherWindow},
      {"another window reserved it", QStringLiteral(""), {}, {id}, true, GameStartClaim::Outcome::OtherWindow},
      // The other window started first (its since is older): it keeps the game.
      {"its earlier window", id, {}, {}, true, GameStartClaim::Outcome::OtherWindow},
      {"the library's gate says no", std::nullopt, {}, {}, false, GameStartClaim::Outcome::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString& n : QDir(procs).entryList({QStringLiteral("*.json")}, QDir::Files)) QFile::remove(QDir(procs).filePath(n));
    WindowCoordinator coordinator(procs, id, false);
    coordinator.since();  // this window's first heartbeat is now, after the other's
    if (c.otherWindow) {
      InstanceRecord r;
      r.pid = 1;  // a process that started long before its heartbeat's first write
      r.hwnd = 90;
      r.window = c.otherWindow;
      r.games = c.otherGames;
      r.reserved = c.otherReserved;
      r.at = QDateTime::currentMSecsSinceEpoch();
      r.since = r.at - 10'000;
      writeFile(QDir(procs).filePath(QStringLiteral("%1.json").arg(r.pid)), encodeHeartbeat(r));
      channel.alive.insert(r.pid);
    }
    const bool allows = c.gateAllows;
    QFuture<GameStartClaim> claim = claimGameStart(&coordinator, id, [allows] { return readyFuture(allows); });
    ASSERT_TRUE(waitFinished(claim));
    EXPECT_EQ(claim.result().outcome, c.outcome);
    EXPECT_EQ(claim.result().other.has_value(), c.outcome == GameStartClaim::Outcome::OtherWindow);
    const QByteArray own = readAll(coordinator.heartbeatFile());
    // A claim is published before the lock is let go; a refused one reserves nothing.
    EXPECT_EQ(own.contains(R"("reserved":["g1"])"), c.outcome == GameStartClaim::Outcome::Claimed) << own.toStdString();
    // The open lock is free again.
    QFuture<OpenLock> lock = acquireOpenLock(&coordinator);
    ASSERT_TRUE(waitFinished(lock));
    OpenLock again = lock.result();
    EXPECT_NE(again, nullptr);
    closeQuietly(again);
    coordinator.shutdown();
  }
}

}  // namespace
