// What the home does with the account and the catalogue once it is shown: an account change
// offers a newer build, whose ways out leave by the window's own exit (its games stop first,
// the last change reaches the disk); a catalogue sync that ran without the user (a game that
// stopped, the automatic sync) has its outcome shown by the home, taken from the synchroniser.
#include <QCryptographicHash>
#include <QFile>

#include "account/api_client.h"
#include "https_server.h"
#include "home_test_support.h"
#include "library/catalogue_sync.h"
#include "library/ui/game_tile_list.h"
#include "library/ui/games_tab.h"
#include "play/ui/running_games_page.h"
#include "kit/control_kit.h"
#include "library/jar_builder.h"
#include "base/app_clock.h"
#include "shell/self_update.h"
#include "kit/dialogs.h"
#include "shell/ui/update_dialog.h"
#include "app/common/test_files.h"

using namespace hometest;

namespace {

using apptest::sha;

// The installer of a build that offers updates.
class FakeInstaller final : public UpdateInstaller {
 public:
  bool offersUpdates() const override { return true; }
  std::optional<QString> downloadFolder() override { return userCacheFolder(); }
  bool startInstaller(const QString& path, const QStringList&) override {
    started << path;
    return true;
  }
  void exitProcess(int code) override { installerExits << code; }
  QStringList started;
  QList<int> installerExits;
};

struct Offers : testing::Test {
  Offers() : s({{"g1", "Một", "", {}}, {"g2", "Hai", "", {}}}) {
    qputenv("XDG_CACHE_HOME", s.dir.filePath(QStringLiteral("cache")).toUtf8());
    setAppClockForTesting(&clock);
    setUpdateInstallerForTesting(&installer);
    resetUpdateOfferForTesting();
  }
  ~Offers() override {
    setUpdateInstallerForTesting(nullptr);
    setAppClockForTesting(nullptr);
  }
  ManualClock clock;
  FakeInstaller installer;
  HomeServices s;
};

TEST_F(Offers, BothWaysOutOfTheUpdateTakeTheWindowsExit) {
  enum class Way { leaveRequired, afterInstallerStarts };
  for (Way way : {Way::leaveRequired, Way::afterInstallerStarts}) {
    SCOPED_TRACE(int(way));
    resetUpdateOfferForTesting();
    HomeServices services({{"g1", "Một", "", {}}});
    HomeWindow w(services);
    auto game = services.run(QStringLiteral("g1"));
    services.library->rename(QStringLiteral("g1"), QStringLiteral("Một Mới"));
    testservice::Server server(testservice::Tls::Plain);
    const QByteArray setup(20000, 'K');
    server.route("/setup.exe", [&](const testservice::Request&) { return testservice::Response{200, setup, "application/octet-stream"}; });

    if (way == Way::leaveRequired) {
      // A configuration announcing a build this one may no longer run is offered on the change.
      AppConfig config;
      config.windowsUpdate = WindowsUpdateInfo{40, 40, QStringLiteral("https://example.invalid/s.exe"),
                                               QString(64, QLatin1Char('a')), QString()};
      services.account.setConfig(config);
      settle();
      auto* dialog = w.host->findChild<UpdateDialog*>();
      ASSERT_TRUE(dialog) << "the account change offers the update";
      EXPECT_TRUE(dialog->isRequired());
      dialog->cancelButton()->click();
    } else {
      // Served over the loopback (plain HTTP, which the offer itself never takes).
      auto* dialog = new UpdateDialog(WindowsUpdateInfo{40, 0, server.baseUrl() + QStringLiteral("/setup.exe"), sha(setup), QString()},
                                      false, services.coordinator.get(), &services.running);
      dialog->setExitContext(w.shell);
      ASSERT_TRUE(openDialog(w.shell, dialog->panel(), 340, false));
      dialog->confirmButton()->click();
      ASSERT_TRUE(waitUntil([&] { return dialog->statusText() == QStringLiteral("Đang Mở Bộ Cài..."); }, 10000));
      clock.advance(800);
      ASSERT_TRUE(waitUntil([&] { return !installer.started.isEmpty(); }));
    }
    ASSERT_TRUE(waitUntil([&] { return w.exitCode == 0; }));
    EXPECT_EQ(game->disposes, 1) << "the window's games stop before it ends";
    EXPECT_EQ(services.running.count(), 0);
    EXPECT_TRUE(services.coordinator->isShutDown());
    EXPECT_TRUE(installer.installerExits.isEmpty()) << "no way out of its own";
    QFile f(services.libraryFolder() + QStringLiteral("/library.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("Một Mới")) << "the last change is on disk";
    installer.started.clear();
  }
}

TEST_F(Offers, AnOptionalUpdateIsOfferedOnceAndNotAgainOnLaterChanges) {
  HomeWindow w(s);
  AppConfig config;
  config.windowsUpdate =
      WindowsUpdateInfo{40, 0, QStringLiteral("https://example.invalid/s.exe"), QString(64, QLatin1Char('a')), QString()};
  s.account.setConfig(config);
  settle();
  auto* dialog = w.host->findChild<UpdateDialog*>();
  ASSERT_TRUE(dialog);
  dialog->cancelButton()->click();  // "Để Sau"
  settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  s.account.setUnreadCount(2);  // another change of the account
  settle();
  EXPECT_FALSE(w.host->findChild<UpdateDialog*>());
  EXPECT_EQ(w.exitCode, -1);
}

// The catalogue against a fake service: g1 and g2 are linked to catalogue games whose files
// changed, so every sync replaces the outdated one.
struct CatalogueOutcome : Offers {
  CatalogueOutcome() {
    jars[QStringLiteral("c1")] = libtest::simpleGame(QStringLiteral("Một"), QStringLiteral("2.0"));
    jars[QStringLiteral("c2")] = libtest::simpleGame(QStringLiteral("Hai"), QStringLiteral("2.0"));
    for (const QString& id : jars.keys()) {
      server.route("/v1/app/games/" + id.toUtf8() + "/file",
                   [this, id](const testservice::Request&) { return testservice::Response{200, jars[id], "application/java-archive"}; });
    }
    server.route("/v1/app/games", [this](const testservice::Request&) {
      nlohmann::json data = nlohmann::json::array();
      for (const QString& id : jars.keys()) {
        const QByteArray& jar = jars[id];
        data.push_back({{"id", id.toStdString()},
                        {"name", id.toStdString()},
                        {"file", {{"name", id.toStdString() + ".jar"}, {"size", jar.size()}, {"sha256", sha(jar).toStdString()}}}});
      }
      return testservice::Response{200, QByteArray::fromStdString(nlohmann::json({{"success", true}, {"data", data}}).dump())};
    });
    ApiClientConfig config;
    config.baseUrl = server.baseUrl();
    config.extraCaCertificates = testservice::Server::trustedCertificates();
    config.userAgent = QStringLiteral("Kavrilo/test");
    client = std::make_unique<ApiClient>(config);
    s.account.setApiClient(client.get());
    AccountUser user;  // (GCC 12 warns of the fields a designated initializer leaves out)
    user.id = QStringLiteral("u1");
    user.username = QStringLiteral("an");
    user.displayName = QStringLiteral("An");
    s.account.signIn(user);
    // Without a core, jars are read by the library's own reader.
    sync = new CatalogueSync(&s.account, nullptr, s.library.get(), &s.running, &s.services);
    s.services.catalogueSlot = sync;
    sync->setNowForTesting([this] { return now; });
  }
  void outdate(const QString& gameId, const QString& catalogueId) {
    await(s.library->updateEntry(gameId, [&](const GameEntry& e) {
      GameEntry c = e;
      c.planGameId = catalogueId;
      c.fileSha256 = sha("the old file");
      return c;
    }));
  }
  // One automatic sync, run to its end.
  void autoSync() {
    now += 120'000;
    sync->autoSync();
    ASSERT_TRUE(waitUntil([&] { return !sync->isSyncing(); }, 10000));
  }

  testservice::Server server;
  QHash<QString, QByteArray> jars;
  std::unique_ptr<ApiClient> client;
  CatalogueSync* sync = nullptr;
  qint64 now = 1'000'000;
};

TEST_F(CatalogueOutcome, TheHomeTakesAndShowsWhatASyncWithoutTheUserDid) {
  // Kept before the home exists: shown once it is.
  outdate(QStringLiteral("g1"), QStringLiteral("c1"));
  autoSync();
  ASSERT_TRUE(sync->pendingResult().has_value());
  HomeWindow w(s);
  EXPECT_FALSE(sync->pendingResult().has_value()) << "taking it clears the slot";
  EXPECT_EQ(toastText(), QStringLiteral("Đã Cập Nhật 1 Game"));
  const std::shared_ptr<ActiveToast> first = currentToast();

  // Kept while the home is shown: shown at the change.
  outdate(QStringLiteral("g2"), QStringLiteral("c2"));
  autoSync();
  settle();
  EXPECT_FALSE(sync->pendingResult().has_value());
  EXPECT_NE(currentToast(), first);
  EXPECT_EQ(toastText(), QStringLiteral("Đã Cập Nhật 1 Game"));
  EXPECT_EQ(s.library->findById(QStringLiteral("g2"))->fileSha256, sha(jars[QStringLiteral("c2")]));
}

// A catalogue game that cannot be updated now (it runs) keeps its "Có Bản Mới" pill on the
// games tab and its badge on the running card; both appear when the sync notifies, with no
// change of the library.
TEST_F(CatalogueOutcome, AnOutdatedRunningGameShowsItsUpdatePillAndBadge) {
  outdate(QStringLiteral("g1"), QStringLiteral("c1"));
  s.running.add(RunningGame{QStringLiteral("g1"), nullptr, {}});
  HomeWindow w(s);
  auto* tab = w.shell->findChild<LibraryHomePage*>();
  ASSERT_TRUE(tab);
  RunningGamesPage running(&s.services);
  running.resize(700, 500);
  settle();
  auto tileOf = [&](const QString& id) -> std::optional<TileState> {
    for (const GameTileList::Tile& t : tab->tileList()->tiles())
      if (t.entry.id == id) return t.state;
    return std::nullopt;
  };
  ASSERT_TRUE(tileOf(QStringLiteral("g1")));
  EXPECT_FALSE(tileOf(QStringLiteral("g1"))->hasUpdate);
  EXPECT_FALSE(running.findChild<StatusPill*>(QStringLiteral("updateBadge")));
  const QByteArray before = apptest::readAll(s.libraryFolder() + QStringLiteral("/library.json"));

  autoSync();
  settle();
  EXPECT_EQ(apptest::readAll(s.libraryFolder() + QStringLiteral("/library.json")), before) << "a running game is not replaced";
  EXPECT_TRUE(tileOf(QStringLiteral("g1"))->hasUpdate);
  EXPECT_FALSE(tileOf(QStringLiteral("g2"))->hasUpdate);
  EXPECT_TRUE(running.findChild<StatusPill*>(QStringLiteral("updateBadge")));
}

}  // namespace
