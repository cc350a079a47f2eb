// The emulator window's home offscreen against a fake runner: a jar given at start opens after the
// first frame with the game's title and heartbeat, "Đóng File" goes back to "Zir Uvi Zev" and an
// empty window field, of two quick drops only the first loads, and a game another window runs is
// shown there while this window keeps its drop screen.
#include <gtest/gtest.h>

#include <QtConcurrent/QtConcurrentRun>

#include "home_support.h"
#include "app/library/jar_builder.h"
#include "library/jar_inspection.h"
#include "play/play_windows.h"
#include "play/ui/game_canvas.h"
#include "play/ui/play_page.h"
#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "shell/ui/emulator_home.h"
#include "kit/overlay_host.h"
#include "kit/toast.h"
#include "play/ui/screen_size_controls.h"
#include "shell/frame_services.h"
#include "shell/ui/app_root.h"
#include "shell/ui/top_bar.h"

using namespace hometest;
using apptest::FakeWindowChannel;

namespace {

// Sessions from the scripted core; jars inspected here from their bytes.
class InspectingCore final : public GameCore {
 public:
  // Only a reference is kept, so the scripted core has to outlive this object.
  explicit InspectingCore(ScriptedCore& sessions) : m_sessions(sessions) {}
  QFuture<std::shared_ptr<CoreSession>> startSession(const SessionGame& game, std::optional<int> width,
                                                     std::optional<int> height, const QString& rms) override {
    return m_sessions.startSession(game, width, height, rms);
  }
  void setDeviceInfo(const QString&, const QString&, const QString&) override {}
  void setUiDark(bool) override {}
  // Only the path is used; the bytes argument is ignored. The path is copied into the task because
  // it runs on a pool thread after this call may have returned. With no path the name is empty,
  // opening fails, and the error reaches the caller through the future.
  QFuture<JarDetails> inspectJar(const std::optional<QString>& path, const std::optional<QByteArray>&) override {
    return QtConcurrent::run([p = path.value_or(QString())] {
      QFile f(p);
      if (!f.open(QIODevice::ReadOnly)) throw AppError(QStringLiteral("unreadable"));
      return readJarSummary(f.readAll());
    });
  }
  bool isNative() const override { return false; }

 private:
  ScriptedCore& m_sessions;
};

// Builds one emulator window's surroundings anew for each test: services with a scripted core, a
// coordinator with its own heartbeat folder, a recorded window channel and an offscreen host. The
// home itself is not created in SetUp, so a test can prepare state, such as a pending file, before
// calling open().
class Emulator : public testing::Test {
 protected:
  void SetUp() override {
    ensureAppFonts();
    themeController().setDark(false, false);
    setPlayWindows(&windows);
    s.services.core = &core;
    s.services.coordinator = &coordinator;
    // A long interval keeps periodic heartbeats from mixing with those that a window change or a
    // direct heartbeat() call causes.
    coordinator.setHeartbeatInterval(60000);
    host = std::make_unique<OverlayHost>();
    host->resize(480, 640);
    AppScope::attach(host.get(), &s.services);
  }
  // The widgets go first, while the services and coordinator they use still exist. The global play
  // windows pointer is then cleared, since it points at a member of this fixture.
  void TearDown() override {
    host.reset();
    setPlayWindows(nullptr);
  }
  // The file and the game inside it get the same name, which is what lets loaded() recognise the
  // game later. The file is closed when f leaves scope, so the jar is complete by the time the
  // path is used.
  QString writeJar(const QString& name) {
    const QString path = s.path(name + QStringLiteral(".jar"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(libtest::simpleGame(name));
    return path;
  }
  EmulatorHome* open() {
    home = new EmulatorHome(&s.services);
    host->setBase(home);
    host->show();
    settle();
    return home;
  }
  QString lastTitle() const {
    const apptest::ChannelCall* c = channel.last(QStringLiteral("setTitle"));
    return c ? c->args.toString() : QString();
  }
  // Reads the heartbeat from disk as another window would. A file that is missing gives no record,
  // so callers poll with waitUntil and test the result before using it.
  std::optional<InstanceRecord> ownHeartbeat() {
    QFile f(coordinator.heartbeatFile());
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return parseHeartbeat(f.readAll());
  }
  // Inspection runs on another thread, so this polls. The checks go from page to id to library
  // entry, and each guards the dereference after it; the name comes last because a page of an
  // earlier game may still be showing.
  bool loaded(const QString& name) {
    return waitUntil([&] {
      return home->playPage() && home->currentGameId() && s.library->findById(*home->currentGameId()) &&
             s.library->findById(*home->currentGameId())->name == name;
    });
  }

  Services s{QStringList{}};
  // Declared after s because it binds to s.core, as the coordinator below takes its folder from s.
  // Members are destroyed in reverse order, so s outlives them both.
  InspectingCore core{s.core};
  FakeWindowChannel channel;
  WindowCoordinator coordinator{s.path(QStringLiteral("procs")), std::nullopt, true};
  StandInPlayWindows windows;
  std::unique_ptr<OverlayHost> host;
  EmulatorHome* home = nullptr;
};

TEST_F(Emulator, WithoutAGameTheDropScreenShowsItsMenusAndPickArea) {
  open();
  ASSERT_NE(home->dropScreen(), nullptr);
  EXPECT_EQ(home->playPage(), nullptr);
  const QList<AppMenu> menus = home->dropMenus();
  ASSERT_EQ(menus.size(), 2);
  EXPECT_EQ(menus[0].title, QStringLiteral("File"));
  QStringList labels;
  for (const MenuEntry& e : menus[0].entries) labels.append(e.action.label);
  EXPECT_EQ(labels, QStringList({QStringLiteral("Mở File .Jar"), QStringLiteral("File Mở Gần Đây"), QStringLiteral("Mở Website"),
                                 QString(), QStringLiteral("Thoát")}));
  ASSERT_EQ(menus[0].entries[1].entries.size(), 1);
  EXPECT_EQ(menus[0].entries[1].entries[0].action.label, QStringLiteral("Chưa Mở Game Nào"));
  // The placeholder has no handler, so choosing it can do nothing.
  EXPECT_FALSE(menus[0].entries[1].entries[0].action.onSelected);
  EXPECT_EQ(menus[1].title, QStringLiteral("Cấu Hình"));
  EXPECT_EQ(menus[1].entries[0].action.label, QStringLiteral("Phóng To"));
  QStringList actions;
  for (const MenuAction& a : home->dropActions()) actions.append(a.label);
  EXPECT_EQ(actions, QStringList({QStringLiteral("Mở App Quản Lý")}));
  EXPECT_TRUE(coordinator.hasEmulatorFileHandler());
  shoot(host.get(), QStringLiteral("emulator-drop"));
}

TEST_F(Emulator, AJarGivenAtStartOpensWithItsTitleAndHeartbeatAndCloseFileGoesBack) {
  // Set before open(), since the home takes the pending file when it starts; afterwards the
  // coordinator must no longer hold it.
  coordinator.setPendingFirstFile(WindowCoordinator::PendingFile{writeJar(QStringLiteral("Stars")), false});
  open();
  ASSERT_TRUE(loaded(QStringLiteral("Stars")));
  EXPECT_FALSE(coordinator.pendingFirstFile().has_value());
  const QString id = *home->currentGameId();
  EXPECT_EQ(lastTitle(), QStringLiteral("Stars"));
  EXPECT_EQ(coordinator.windowId(), id);
  ASSERT_TRUE(waitUntil([&] { return ownHeartbeat() && ownHeartbeat()->window == id; }));
  // The suffix is the change counter: this first page is #1, and closing the file raises the
  // counter to 2, as checked at the end.
  EXPECT_EQ(home->playPage()->objectName(), id + QStringLiteral("#1"));
  // The page appears before its session has started, so sessions.back() below is valid only after
  // this wait.
  ASSERT_TRUE(waitUntil([&] { return home->playPage()->controller().session() != nullptr; }));
  auto session = s.core.sessions.back();
  session->showFrame(240, 320, 0xFF2080E0);
  EXPECT_TRUE(waitUntil([&] { return !home->playPage()->canvas()->image().isNull(); }));
  settle(40);
  shoot(host.get(), QStringLiteral("emulator-playing"));

  // "Đóng File" of the play page's menus.
  await(home->callbacks().closeFile());
  settle();
  EXPECT_EQ(home->playPage(), nullptr);
  ASSERT_NE(home->dropScreen(), nullptr);
  EXPECT_EQ(lastTitle(), QStringLiteral("Zir Uvi Zev"));
  EXPECT_GE(channel.count(QStringLiteral("resetIcon")), 1);
  EXPECT_FALSE(coordinator.windowId().has_value());
  // An absent window field never equals a string, so this waits for a heartbeat that carries the
  // field with an empty value. That differs from a heartbeat with no window field at all.
  ASSERT_TRUE(waitUntil([&] { return ownHeartbeat() && ownHeartbeat()->window == QString(); }));
  EXPECT_TRUE(ownHeartbeat()->window.has_value());
  EXPECT_FALSE(s.running.isRunning(id));
  EXPECT_EQ(session->disposes, 1);
  EXPECT_EQ(home->changeCounter(), 2);
  shoot(host.get(), QStringLiteral("emulator-closed"));
}

TEST_F(Emulator, OfTwoQuickDropsOnlyTheFirstLoads) {
  open();
  const QString first = writeJar(QStringLiteral("First"));
  const QString second = writeJar(QStringLiteral("Second"));
  coordinator.onRunnerCall(QStringLiteral("dropFiles"), QVariantList{first});
  // No event loop runs between the two calls, so the second drop arrives while the first is still
  // being opened.
  coordinator.onRunnerCall(QStringLiteral("dropFiles"), QVariantList{second});
  ASSERT_TRUE(loaded(QStringLiteral("First")));
  settle(40);
  // Time has passed for a late second load, and the library still has one game: the second jar was
  // dropped altogether, not merely left unshown.
  ASSERT_EQ(s.library->games().size(), 1);
  EXPECT_EQ(s.library->games()[0].name, QStringLiteral("First"));
  EXPECT_FALSE(home->isOpening());
  // The same unchanged jar again only brings the window forward.
  const int loads = home->changeCounter();
  await(home->openFile(first));
  settle();
  EXPECT_EQ(home->changeCounter(), loads);
  EXPECT_GE(channel.count(QStringLiteral("focusSelf")), 1);
}

TEST_F(Emulator, AGameAnotherWindowRunsIsShownThereAndTheDropScreenStays) {
  open();
  await(home->openFile(writeJar(QStringLiteral("Elsewhere"))));
  ASSERT_TRUE(loaded(QStringLiteral("Elsewhere")));
  const GameEntry entry = s.library->games()[0];
  // Opening put the game in the library and gave it an id; closing it frees this window, so that
  // only the other window's record claims the game.
  await(home->callbacks().closeFile());
  settle();
  putWindow(procsOf(s), kPidB, entry.id, {entry.id});
  channel.alive = {kPidB};
  // The other window's record and its live process must be in place before this heartbeat, which
  // lets the coordinator learn of them ahead of showGame.
  await(coordinator.heartbeat());
  // From "File Mở Gần Đây" (the game was played).
  home->callbacks().showGame(entry, false);
  settle();
  EXPECT_EQ(home->playPage(), nullptr);
  ASSERT_NE(channel.last(QStringLiteral("focusWindow")), nullptr);
  EXPECT_EQ(channel.last(QStringLiteral("focusWindow"))->args.toLongLong(), kPidB);
  ASSERT_TRUE(currentToast());
  EXPECT_EQ(currentToast()->text(), QStringLiteral("Game Này Đang Mở Ở Cửa Sổ Khác"));
  shoot(host.get(), QStringLiteral("emulator-elsewhere"));
}

TEST_F(Emulator, AGameRemovedFromTheLibraryFallsBackToTheDropScreen) {
  open();
  await(home->openFile(writeJar(QStringLiteral("Gone"))));
  ASSERT_TRUE(loaded(QStringLiteral("Gone")));
  // The game is removed while its page is showing and closeFile is never called, so the home has
  // to react to the library's change by itself.
  await(s.library->remove(*home->currentGameId()));
  settle();
  EXPECT_EQ(home->playPage(), nullptr);
  EXPECT_NE(home->dropScreen(), nullptr);
}

TEST_F(Emulator, TheDropScreensSizePanelShowsTheWindowsAreaAndFollowsResizes) {
  // The home inside the window's root, as the emulator window shows it.
  StandInFrameServices frame;
  frame.setMode(true, std::nullopt);
  RootHomes homes;
  // The root creates the home, so the factory also stores it in the fixture's pointer; otherwise
  // the test could not reach the size panel.
  homes.emulatorHome = [this] { return home = new EmulatorHome(&s.services); };
  auto root = std::make_unique<AppRoot>(&s.services, &frame, homes);
  root->resize(550, 450);
  root->show();
  settle();
  ASSERT_NE(home->dropSizePanel(), nullptr);
  // The area less the 58 px of the bottom bars.
  EXPECT_EQ(home->dropSizePanel()->size(), QSize(550, 392));
  EXPECT_EQ(home->dropSizePanel()->widthField()->text(), QStringLiteral("550"));
  root->resize(720, 600);
  settle();
  // The height is 600 - 58 = 542, while the width is passed on unchanged.
  EXPECT_EQ(home->dropSizePanel()->size(), QSize(720, 542));
  EXPECT_EQ(home->dropSizePanel()->heightField()->text(), QStringLiteral("542"));
  // A new drop screen (after a game) shows the size at once.
  await(home->openFile(writeJar(QStringLiteral("Sized"))));
  ASSERT_TRUE(loaded(QStringLiteral("Sized")));
  await(home->callbacks().closeFile());
  settle();
  ASSERT_NE(home->dropSizePanel(), nullptr);
  EXPECT_EQ(home->dropSizePanel()->size(), QSize(720, 542));
  shoot(root.get(), QStringLiteral("emulator-drop-720x600"));
  // The root holds a pointer to the local frame services, so it is destroyed while they are still
  // alive.
  root.reset();
}

TEST_F(Emulator, ThePlayPagesOpenJarAndRecentGamesShowTheGameInThisWindow) {
  open();
  await(home->openFile(writeJar(QStringLiteral("First"))));
  ASSERT_TRUE(loaded(QStringLiteral("First")));
  const QString firstId = *home->currentGameId();
  // Played (its session started), so that the recent list has it.
  ASSERT_TRUE(waitUntil([&] { return s.running.isRunning(firstId); }));
  const QString second = writeJar(QStringLiteral("Second"));
  // Only the file picker gets an answer, the second jar in a list; every other method gets none.
  // The path is captured by value because the channel keeps the function after this statement.
  channel.answer = [second](const QString& method, const QVariant&) -> std::optional<QVariant> {
    if (method == QLatin1String("pickJar")) return QVariant(QVariantList{second});
    return std::nullopt;
  };
  // "Mở File .Jar" of the play page's own "File" menu: the picked game replaces the page here.
  const QList<AppMenu> menus = home->playPage()->windowMenus();
  ASSERT_EQ(menus[0].entries[0].action.label, QStringLiteral("Mở File .Jar"));
  menus[0].entries[0].action.onSelected();
  ASSERT_TRUE(loaded(QStringLiteral("Second")));
  // No window was requested for the game, so it replaced the page here instead of opening beside
  // it.
  EXPECT_TRUE(windows.ownWindows.isEmpty());
  EXPECT_EQ(s.library->games().size(), 2);
  EXPECT_FALSE(s.running.isRunning(firstId));
  // "File Mở Gần Đây" lists the first game (it was played): it comes back here too.
  auto recent = [&] { return home->playPage()->windowMenus()[0].entries[1].entries; };
  ASSERT_TRUE(waitUntil([&] { return !recent().isEmpty() && recent()[0].action.label == QStringLiteral("First"); }));
  recent()[0].action.onSelected();
  // The page is checked along with the id, so the test does not go on before the first game has a
  // page again.
  ASSERT_TRUE(waitUntil([&] { return home->currentGameId() == firstId && home->playPage(); }));
  EXPECT_TRUE(windows.ownWindows.isEmpty());
  EXPECT_EQ(lastTitle(), QStringLiteral("First"));
}

TEST_F(Emulator, TheRecentListHoldsTheEightLastPlayedNewestFirst) {
  QList<GameEntry> games;
  for (int i = 0; i < 10; ++i) {
    GameEntry g;
    g.id = QStringLiteral("g%1").arg(i);
    g.name = g.id;
    // Play times rise with the index, from 1000 for g0 to 1009 for g9, so the input is oldest
    // first and the result must be reversed. g3 is left without a time, as a game never played.
    if (i != 3) g.lastPlayedAt = Timestamp::fromMicros(1000 + i);
    games.append(g);
  }
  const QList<GameEntry> recent = recentGames(games);
  QStringList ids;
  for (const GameEntry& g : recent) ids.append(g.id);
  // Nine games have a play time and the list stops at eight: g3 is skipped as unplayed, and g0,
  // the oldest at 1000, falls off the end.
  EXPECT_EQ(ids, QStringList({"g9", "g8", "g7", "g6", "g5", "g4", "g2", "g1"}));
}

}  // namespace
