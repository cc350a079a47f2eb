// The account's game catalogue against a fake service on 127.0.0.1: downloads checked by
// checksum, updates of outdated games (never of a running one), the stop on a failed
// connection, the bounded read of a file, the retry after a game stopped and the spacing of
// the automatic sync.
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <map>

#include "https_server.h"
#include "account/api_client.h"
#include "app/common/stand_in_account_controller.h"
#include "library/catalogue_sync.h"
#include "library/library_store.h"
#include "library_test_support.h"
#include "base/app_clock.h"
#include "startup/running_games.h"
#include "app/common/test_files.h"

using namespace libtest;

namespace {

using apptest::sha;

// One game of the fake catalogue.
struct FakeGame {
  QString name;
  QByteArray jar;
  std::optional<QString> announcedSha{};  // default: the jar's
  std::optional<qint64> announcedSize{};  // default: the jar's
  bool withFile = true;
  testservice::Response fileAnswer{};      // used when status is not 200
};

class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setAppClockForTesting(&clock);
    library = std::make_unique<LibraryStore>(dir.path());
    await(library->load());
    AccountUser user;  // (GCC 12 warns of the fields a designated initializer leaves out)
    user.id = QStringLiteral("u1");
    user.username = QStringLiteral("an");
    user.displayName = QStringLiteral("An");
    account.signIn(user);
    connectTo(server.baseUrl());
    server.route("/v1/app/games", [this](const testservice::Request& r) { return list(r); });
    sync = std::make_unique<CatalogueSync>(&account, nullptr, library.get(), &running);
  }
  void TearDown() override {
    // The sync goes first: it was given plain pointers to the account, the library and the running
    // games, and the manual clock must still be in place while it is destroyed. The app clock is
    // reset afterwards because the manual one dies with the fixture.
    sync.reset();
    setAppClockForTesting(nullptr);
  }

  void connectTo(const QString& base) {
    ApiClientConfig config;
    config.baseUrl = base;
    config.extraCaCertificates = testservice::Server::trustedCertificates();
    config.userAgent = QStringLiteral("Kavrilo/test");
    // The fixture owns the client and the account is only handed its address. A second call
    // destroys the earlier client before the account gets the new one, so call this only while no
    // request is running.
    client = std::make_unique<ApiClient>(config);
    account.setApiClient(client.get());
  }

  // Lists the game and routes its file. The route looks the game up by id at each request, so a
  // test may still change games[id] after this call. The route stays when a game is erased, so
  // take a new id for another game.
  void addGame(const QString& id, FakeGame game) {
    order.push_back(id);
    games[id] = std::move(game);
    const QByteArray path = "/v1/app/games/" + id.toUtf8() + "/file";
    server.route(path, [this, id](const testservice::Request&) {
      const FakeGame& g = games[id];
      // The game's own answer is also taken with status 200 when it drops the connection or sends
      // no length; an empty body is then filled with the jar, so only the transfer differs from a
      // normal download.
      if (g.fileAnswer.status != 200 || g.fileAnswer.drop || !g.fileAnswer.sendLength) {
        testservice::Response r = g.fileAnswer;
        if (r.body.isEmpty() && r.status == 200) r.body = g.jar;
        return r;
      }
      return testservice::Response{200, g.jar, "application/java-archive"};
    });
  }

  // The games come in the order they were added. The checksum is sent in upper case, so a sync
  // that stored it as received would fail the test that expects lower case.
  testservice::Response list(const testservice::Request&) {
    nlohmann::json data = nlohmann::json::array();
    for (const QString& id : order) {
      const FakeGame& g = games[id];
      nlohmann::json item = {{"id", id.toStdString()}, {"name", g.name.toStdString()}};
      if (g.withFile)
        item["file"] = {{"name", (g.name + QStringLiteral(".jar")).toStdString()},
                        {"size", g.announcedSize.value_or(g.jar.size())},
                        {"sha256", g.announcedSha.value_or(sha(g.jar)).toUpper().toStdString()}};
      data.push_back(item);
    }
    const nlohmann::json envelope = {{"success", true}, {"data", data}};
    return testservice::Response{200, QByteArray::fromStdString(envelope.dump())};
  }

  // A library game linked to the catalogue id with the checksum given.
  QString linkedGame(const QString& catalogueId, const QString& checksum) {
    // The library gets the same old jar whatever checksum is passed; only the entry's record is
    // changed below. The caller thus decides whether the link looks outdated: a checksum other
    // than the announced one makes an update due.
    const GameEntry added = await(library->addJar(simpleGame(QStringLiteral("Cũ")), inspector, QStringLiteral("old.jar")));
    await(library->updateEntry(added.id, [&](const GameEntry& e) {
      GameEntry c = e;
      c.planGameId = catalogueId;
      c.fileSha256 = checksum;
      return c;
    }));
    return added.id;
  }

  QStringList jarsOnDisk() const { return entriesOf(library->gamesFolder()); }

  QTemporaryDir dir;
  ManualClock clock;
  testservice::Server server;
  StandInAccountController account;
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<LibraryStore> library;
  RunningGames running;
  std::unique_ptr<CatalogueSync> sync;
  FallbackJarInspector inspector;
  std::map<QString, FakeGame> games;
  // Keeps the order of the list, which the map would sort by id. An id must be in both or in
  // neither: list() reads games[id], which would create an empty game for an id missing there.
  std::vector<QString> order;
};

TEST_F(CatalogueTest, OffersThreeNewGamesAndOneRunningUpdateThenDownloadsTheTwoChosen) {
  for (const char* id : {"a", "b", "c"}) addGame(QString::fromLatin1(id), {QStringLiteral("Game ") + QString::fromLatin1(id).toUpper(), simpleGame(QString::fromLatin1(id))});
  const QByteArray newD = simpleGame(QStringLiteral("D"), QStringLiteral("2.0"));
  addGame(QStringLiteral("d"), {QStringLiteral("Game D"), newD});
  const QString dGame = linkedGame(QStringLiteral("d"), sha(simpleGame(QStringLiteral("D"))));
  running.add(RunningGame{dGame, nullptr, {}});

  const CatalogueSyncResult first = await(sync->refresh());
  EXPECT_EQ(first.withFile, 4);
  EXPECT_EQ(first.skippedRunning, 1);
  EXPECT_EQ(first.downloaded + first.updated, 0);
  EXPECT_EQ(sync->downloadable().size(), 3);
  EXPECT_EQ(sync->updatableCount(), 1);
  EXPECT_TRUE(sync->offersUpdate());
  EXPECT_EQ(server.countFor("/v1/app/games/d/file"), 0) << "a running game is not even downloaded";
  // A quiet summary still reports a skipped game. With nothing downloaded or updated the kind is
  // Error; after the two downloads below, the same line follows the success text and the kind is
  // Warning.
  const auto warning = catalogueSummary(first, false);
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->text, QStringLiteral("1 Game Đang Chạy — Thoát Game Rồi Cập Nhật Lại"));
  EXPECT_EQ(warning->kind, CatalogueSummary::Kind::Error);

  const CatalogueSyncResult chosen = await(sync->refresh({QStringLiteral("a"), QStringLiteral("c")}));
  EXPECT_EQ(chosen.downloaded, 2);
  const auto summary = catalogueSummary(chosen, true);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->text, QStringLiteral("Đã Tải 2 Game Của Gói · 1 Game Đang Chạy — Thoát Game Rồi Cập Nhật Lại"));
  EXPECT_EQ(summary->kind, CatalogueSummary::Kind::Warning);
  ASSERT_EQ(sync->downloadable().size(), 1);
  EXPECT_EQ(sync->downloadable().first().id, QStringLiteral("b"));
  int linked = 0;
  for (const GameEntry& e : library->games()) {
    if (e.planGameId == QStringLiteral("a")) {
      ++linked;
      EXPECT_EQ(e.name, QStringLiteral("Game A"));
      EXPECT_EQ(e.fileSha256, sha(games[QStringLiteral("a")].jar)) << "the checksum is kept in lower case";
    }
    if (e.planGameId == QStringLiteral("c")) ++linked;
  }
  EXPECT_EQ(linked, 2);
  EXPECT_NE(server.requests().first().target.indexOf("?mac="), -1);
  EXPECT_EQ(server.requests().first().headers.value("authorization"), "Bearer stand-in");

  // The game stops: 1.5 s later a sync replaces its jar, and the home is handed the result.
  running.close(dGame);
  // One millisecond short of the 1500 the retry waits. The spin lets the event loop run in real
  // time, so a retry that fired too early would reach the server and be counted.
  clock.advance(1499);
  spin(50);
  EXPECT_EQ(server.countFor("/v1/app/games/d/file"), 0);
  clock.advance(1);
  ASSERT_TRUE(waitUntil([&] { return sync->pendingResult().has_value(); }));
  EXPECT_EQ(sync->pendingResult()->updated, 1);
  EXPECT_EQ(readFile(library->findById(dGame)->jarPath.value_or(QString())), newD);
  EXPECT_EQ(sync->updatableCount(), 0);
}

TEST_F(CatalogueTest, AGameRunningInAnotherWindowIsNotReplaced) {
  addGame(QStringLiteral("d"), {QStringLiteral("Game D"), simpleGame(QStringLiteral("D"), QStringLiteral("2.0"))});
  // Two digits can't equal a SHA-256 in hex, so the update is due and only the callback below
  // holds it back: the game is not in the fixture's own running list.
  const QString dGame = linkedGame(QStringLiteral("d"), QStringLiteral("00"));
  const QByteArray before = readFile(library->findById(dGame)->jarPath.value_or(QString()));
  sync->setRunningElsewhere([dGame](const QString& id) { return id == dGame; });
  const CatalogueSyncResult r = await(sync->refresh());
  EXPECT_EQ(r.skippedRunning, 1);
  EXPECT_EQ(r.updated, 0);
  EXPECT_EQ(readFile(library->findById(dGame)->jarPath.value_or(QString())), before);
}

TEST_F(CatalogueTest, TwoLinkedGamesShareOneDownload) {
  addGame(QStringLiteral("d"), {QStringLiteral("Game D"), simpleGame(QStringLiteral("D"), QStringLiteral("2.0"))});
  linkedGame(QStringLiteral("d"), QStringLiteral("00"));
  // An entry without a checksum counts as outdated too, so both games are updated from the one
  // file.
  linkedGame(QStringLiteral("d"), QString());
  const CatalogueSyncResult r = await(sync->refresh());
  EXPECT_EQ(r.updated, 2);
  EXPECT_EQ(server.countFor("/v1/app/games/d/file"), 1);
}

TEST_F(CatalogueTest, AFileThatFailsItsCheckOrItsLimitWritesNothing) {
  struct Case {
    const char* what;
    std::optional<QString> announcedSha;
    std::optional<qint64> announcedSize;
    bool sendLength;
  };
  // 3 MiB is 3,145,728 bytes, above the limit for an announced 100 bytes, which is 100 + 1,048,576
  // = 1,048,676. A small jar would stay within the margin and never reach the limit.
  const QByteArray big(3 * 1024 * 1024, 'x');
  const Case cases[] = {
      {"wrong checksum", QString(64, QLatin1Char('0')), std::nullopt, true},
      {"longer than announced", std::nullopt, 100, true},
      {"longer than announced, no length", std::nullopt, 100, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString id = QStringLiteral("x") + QString::number(n++);
    FakeGame g{QStringLiteral("Sai"), c.announcedSize ? big : simpleGame(QStringLiteral("X")), c.announcedSha, c.announcedSize};
    // Without a length in the answer, the excess can only be found by counting the bytes as they
    // arrive.
    g.fileAnswer.sendLength = c.sendLength;
    addGame(id, g);
    const QStringList jarsBefore = jarsOnDisk();
    const qsizetype gamesBefore = library->games().size();
    const CatalogueSyncResult r = await(sync->refresh({id}));
    EXPECT_EQ(r.downloaded, 0);
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.errors.first(), QStringLiteral("Không Tải Được Sai: File Tải Về Bị Lỗi, Thử Lại Sau"));
    EXPECT_EQ(library->games().size(), gamesBefore);
    EXPECT_EQ(jarsOnDisk(), jarsBefore);
    // Taken out of both, or the next case's list would still offer this game. pop_back() removes
    // the right id because addGame() has just appended it.
    games.erase(id);
    order.pop_back();
  }
}

TEST_F(CatalogueTest, NoNetworkStopsTheSync) {
  addGame(QStringLiteral("a"), {QStringLiteral("A"), simpleGame(QStringLiteral("A"))});
  addGame(QStringLiteral("b"), {QStringLiteral("B"), simpleGame(QStringLiteral("B"))});
  // Game a is listed first, so a sync that went on after the dropped connection would ask for b
  // next.
  games[QStringLiteral("a")].fileAnswer.drop = true;
  try {
    await(sync->refresh({}, true));
    FAIL() << "the sync went on";
  } catch (const AccountException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("NETWORK"));
  }
  EXPECT_EQ(server.countFor("/v1/app/games/b/file"), 0);
  EXPECT_EQ(sync->checksums().size(), 2) << "the checksums are already replaced";
  EXPECT_FALSE(sync->lastErrorCount().has_value());
  EXPECT_FALSE(sync->isSyncing());

  // Opening and closing a server gives an address where nothing listens any more, so this time the
  // connection already fails at the list, not at a file.
  testservice::Server closed;
  const QString base = closed.baseUrl();
  closed.close();
  connectTo(base);
  try {
    await(sync->refresh());
    FAIL() << "no failure without a server";
  } catch (const AccountException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("NETWORK"));
    EXPECT_EQ(e.message(), QStringLiteral("Không kết nối được máy chủ. Kiểm tra mạng rồi thử lại."));
  }
}

TEST_F(CatalogueTest, AnErrorAnswerOfOneFileIsOneLineAndTheSyncGoesOn) {
  addGame(QStringLiteral("a"), {QStringLiteral("A"), simpleGame(QStringLiteral("A"))});
  addGame(QStringLiteral("b"), {QStringLiteral("B"), simpleGame(QStringLiteral("B"))});
  // Unlike a dropped connection, an answer with an error status costs only this game: its message
  // goes in title case into one line, and b is still downloaded.
  games[QStringLiteral("a")].fileAnswer = testservice::Response{403, R"({"success":false,"error":{"code":"X","message":"gói đã hết hạn"}})"};
  const CatalogueSyncResult r = await(sync->refresh({}, true));
  EXPECT_EQ(r.downloaded, 1);
  ASSERT_EQ(r.errors.size(), 1);
  EXPECT_EQ(r.errors.first(), QStringLiteral("Không Tải Được A: Gói Đã Hết Hạn"));
}

TEST_F(CatalogueTest, TheAutomaticSyncRunsAtMostOnceIn120Seconds) {
  addGame(QStringLiteral("a"), {QStringLiteral("A"), simpleGame(QStringLiteral("A"))});
  qint64 now = 1'000'000;
  // The spacing is measured with this function, in milliseconds, not with the fixture's manual
  // clock: 119,999 after the first sync is still too early, 120,000 is allowed.
  sync->setNowForTesting([&now] { return now; });
  const auto lists = [&] { return server.countFor("/v1/app/games"); };
  sync->autoSync();
  ASSERT_TRUE(waitUntil([&] { return !sync->isSyncing(); }));
  EXPECT_EQ(lists(), 1);
  EXPECT_EQ(sync->downloadable().size(), 1) << "the automatic sync never downloads new games";
  now += 119'999;
  sync->autoSync();
  spin(30);
  EXPECT_EQ(lists(), 1);
  now += 1;
  sync->autoSync();
  ASSERT_TRUE(waitUntil([&] { return lists() == 2 && !sync->isSyncing(); }));
  account.signOut();
  now += 500'000;
  sync->autoSync();
  spin(30);
  EXPECT_EQ(lists(), 2) << "signed out: no sync";
}

TEST_F(CatalogueTest, ARefreshWithoutDownloadsJoinsTheRunningSync) {
  addGame(QStringLiteral("a"), {QStringLiteral("A"), simpleGame(QStringLiteral("A"))});
  // The three calls are made with no await between them, so the first sync is still running. The
  // second asks for nothing more and shares its result; the third names a game to download and
  // needs a sync of its own, hence two list requests for three futures.
  QFuture<CatalogueSyncResult> first = sync->refresh();
  QFuture<CatalogueSyncResult> joined = sync->refresh();
  QFuture<CatalogueSyncResult> asked = sync->refresh({QStringLiteral("a")});
  EXPECT_EQ(await(first).downloaded, 0);
  EXPECT_EQ(await(joined).downloaded, 0);
  EXPECT_EQ(await(asked).downloaded, 1);
  EXPECT_EQ(server.countFor("/v1/app/games"), 2);
}

TEST(CatalogueEntryTest, ReadsTheServicesItems) {
  const auto parse = [](const char* text) { return CatalogueEntry::fromJson(nlohmann::json::parse(text)); };
  EXPECT_FALSE(parse(R"({"name":"x"})"));
  EXPECT_FALSE(parse(R"({"id":5})"));
  // A name of blanks counts as missing and the project's name steps in, untrimmed; without either,
  // a fixed text is used, as for id 2 below. The checksum is turned to lower case.
  const auto blank = parse(R"({"id":"1","name":"  ","project":{"name":" P "},"file":{"sha256":"AB"}})");
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->name, QStringLiteral(" P "));
  EXPECT_EQ(blank->fileName, QStringLiteral("game.jar"));
  EXPECT_EQ(blank->sha256, QStringLiteral("ab"));
  EXPECT_TRUE(blank->hasFile());
  // An empty checksum counts as no file. Of the aliases only the non-empty text survives: the
  // number and the empty text are dropped without failing the item.
  const auto bare = parse(R"({"id":"2","file":{"sha256":""},"aliases":["o",3,""]})");
  EXPECT_EQ(bare->name, QStringLiteral("Game Của Gói"));
  EXPECT_FALSE(bare->hasFile());
  EXPECT_EQ(bare->aliases, QStringList{QStringLiteral("o")});
  EXPECT_FALSE(parse(R"({"id":"3","file":"x"})")->sha256.has_value());
}

TEST(CatalogueSummaryTest, ReadsAsTheToastShowsIt) {
  struct Case {
    CatalogueSyncResult result;
    bool verbose;
    std::optional<QString> text;
    CatalogueSummary::Kind kind;
  };
  const QStringList three{QStringLiteral("Không Tải Được A, Thử Lại Sau"), QStringLiteral("e2"), QStringLiteral("e3")};
  // The first two numbers of a result are the games downloaded and updated, so {1, 2, ...} gives
  // both parts of the text. Of several errors, all are counted but only the first is quoted.
  const Case cases[] = {
      {{0, 0, 0, 0, 2, {}}, false, std::nullopt, CatalogueSummary::Kind::Success},
      {{0, 0, 0, 0, 2, {}}, true, QStringLiteral("Game Của Gói Đã Là Bản Mới Nhất"), CatalogueSummary::Kind::Success},
      {{0, 0, 0, 1, 0, {}}, true, QStringLiteral("Gói Của Bạn Chưa Kèm Game"), CatalogueSummary::Kind::Success},
      {{1, 2, 0, 0, 3, {}}, false, QStringLiteral("Đã Tải 1 Game Của Gói · Đã Cập Nhật 2 Game"), CatalogueSummary::Kind::Success},
      {{0, 0, 0, 0, 3, three}, false, QStringLiteral("Lỗi 3 Game — Không Tải Được A, Thử Lại Sau"), CatalogueSummary::Kind::Error},
  };
  for (const Case& c : cases) {
    const auto s = catalogueSummary(c.result, c.verbose);
    SCOPED_TRACE(c.text.value_or(QStringLiteral("(none)")).toStdString());
    ASSERT_EQ(s.has_value(), c.text.has_value());
    if (!s) continue;
    EXPECT_EQ(s->text, *c.text);
    EXPECT_EQ(s->kind, c.kind);
  }
}

TEST(CatalogueFileLimitTest, IsTheAnnouncedSizeAndAMargin) {
  // The margin is not fixed: 100 bytes may be exceeded by 1 MiB, 80 MiB by 10 MiB. For an
  // announced size of 0 the general limit for jars applies.
  EXPECT_EQ(catalogueFileLimit(100), 100 + 1024 * 1024);
  EXPECT_EQ(catalogueFileLimit(80 * 1024 * 1024), 90 * 1024 * 1024);
  EXPECT_EQ(catalogueFileLimit(0), kMaxJarFileBytes);
}

}  // namespace
