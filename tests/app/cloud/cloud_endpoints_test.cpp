// The tab calls over real TLS against the local test service, through the account controller
// that supplies and renews the access token: the exact paths, the encoded tab ids, the two
// requests of the overview and the failures that reach the caller.
#include <gtest/gtest.h>

#include "cloud/cloud_endpoints.h"
#include "cloud/game_versions.h"
#include "cloud_service_test.h"

using cloudtest::await;

namespace {

using cloudtest::accountFailure;
using cloudtest::finish;

// Seeds accounts, tabs, rentals and versions into the test service through `cloud`, calls one
// endpoint function with the signed-in controller, then compares both sides: the records handed
// back and the requests kept in `server`. `await` yields the value of a call, `finish` is used
// where the value does not matter, and `accountFailure` yields the exception a call ended with.
// The request log grows during a test, so checks take the last request for a path, a count, or the
// difference between two counts.
class CloudEndpoints : public cloudtest::CloudServiceTest {
 protected:
  // Runs before each test, so the bodies begin with a session in place; a test about signed-out
  // behaviour has to log out itself.
  void SetUp() override { startSignedIn(); }
};

TEST_F(CloudEndpoints, ListsTheAccountsTabsInServiceOrder) {
  cloud.addTab(account->id, {{"id", "t2"}, {"number", 2}, {"status", "running"}});
  // The numeric id makes this tab unreadable, so three tabs are stored and two come back. Number 2
  // precedes number 1 in the result because the order of insertion is kept, not the tab number.
  cloud.addTab(account->id, {{"id", 9}, {"number", 9}});
  cloud.addTab(account->id, {{"id", "t1"}, {"number", 1}, {"rental", Json::object()}});
  const QList<CloudTab> tabs = await(listTabs(*controller));
  ASSERT_EQ(tabs.size(), 2);
  EXPECT_EQ(tabs[0].id, QStringLiteral("t2"));
  EXPECT_EQ(tabs[0].status, CloudTabStatus::running);
  EXPECT_EQ(tabs[1].id, QStringLiteral("t1"));
  EXPECT_TRUE(tabs[1].runnable);
  const auto request = server.lastFor("/v1/client/tabs");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "GET");
  EXPECT_EQ(request->bearer(), controller->tokens()->accessToken.toUtf8());
}

TEST_F(CloudEndpoints, AListHeldUnderAKeyGivesNoTabs) {
  // The replaced route answers with an object whose `tabs` key holds the list. The reader accepts
  // a list only at the top level, so the answer counts as empty and no exception is raised.
  server.route("/v1/client/tabs", [](const testservice::Request&) {
    return testservice::Response::data({{"tabs", {{{"id", "t1"}}}}});
  });
  EXPECT_TRUE(await(listTabs(*controller)).isEmpty());
}

TEST_F(CloudEndpoints, OverviewAsksForRentalsThenVersions) {
  // One of three slots is taken, so 1 < 3 and the active state together make `hasFreeSlot()` true.
  cloud.addRental(account->id, {{"id", "r1"}, {"state", "ACTIVE"}, {"tabCount", 1}, {"slots", 3}});
  cloud.addVersion({{"id", "v1"}, {"name", "Ninja"}});
  const CloudOverview overview = await(loadCloudOverview(*controller));
  ASSERT_EQ(overview.rentals.size(), 1);
  EXPECT_TRUE(overview.rentals[0].hasFreeSlot());
  ASSERT_EQ(overview.versions.size(), 1);
  EXPECT_EQ(overview.versions[0].name, QStringLiteral("Ninja"));
  // Filtering by prefix keeps other requests of the session out of the comparison. Comparing the
  // whole list pins the count as well as the order: a repeated call would fail here too.
  QList<QByteArray> order;
  for (const auto& r : server.requests())
    if (r.path.startsWith("/v1/client/")) order << r.path;
  EXPECT_EQ(order, (QList<QByteArray>{"/v1/client/tab-rentals", "/v1/client/emulator-games"}));
}

TEST_F(CloudEndpoints, RentalsWithoutAListStillAskForVersions) {
  // The answer succeeds but has no `rentals` list. That reads as zero rentals rather than as a
  // failure, so the second request must still go out.
  server.route("/v1/client/tab-rentals", [](const testservice::Request&) { return testservice::Response::data({{"items", 1}}); });
  cloud.addVersion({{"id", "v1"}});
  const CloudOverview overview = await(loadCloudOverview(*controller));
  EXPECT_TRUE(overview.rentals.isEmpty());
  EXPECT_EQ(overview.versions.size(), 1);
  EXPECT_EQ(server.countFor("/v1/client/emulator-games"), 1);
}

TEST_F(CloudEndpoints, EitherHalfOfTheOverviewFailsTheWhole) {
  cloud.failWith("/v1/client/emulator-games", testservice::Response::error(503, QStringLiteral("BUSY"), QStringLiteral("bận")));
  const AccountException e = accountFailure(loadCloudOverview(*controller));
  EXPECT_EQ(e.code(), QStringLiteral("BUSY"));
  EXPECT_EQ(e.status(), 503);
  // With the versions path working again, the rentals fault set next is the only possible source
  // of the following failure.
  cloud.clearFault("/v1/client/emulator-games");
  cloud.failWith("/v1/client/tab-rentals", testservice::Response::error(500, QStringLiteral("OOPS"), QStringLiteral("hỏng")));
  // The first half of the test has already reached the versions path, so the check compares
  // against this count instead of zero. An unchanged count shows that a rentals failure ends the
  // overview before versions are requested.
  const int versionsBefore = server.countFor("/v1/client/emulator-games");
  EXPECT_EQ(accountFailure(loadCloudOverview(*controller)).code(), QStringLiteral("OOPS"));
  EXPECT_EQ(server.countFor("/v1/client/emulator-games"), versionsBefore);
}

TEST_F(CloudEndpoints, ActionsAndDeletionChangeTheTabsOnTheService) {
  cloud.addTab(account->id, {{"id", "t1"}, {"status", "stopped"}});
  finish(runTabAction(*controller, QStringLiteral("t1"), CloudTabAction::start));
  // `value(0)` yields a default tab when the list is empty, so a lost tab shows up as a wrong
  // status instead of an out-of-range access.
  EXPECT_EQ(await(listTabs(*controller)).value(0).status, CloudTabStatus::running);
  finish(runTabAction(*controller, QStringLiteral("t1"), CloudTabAction::restart));
  EXPECT_EQ(server.lastFor("/v1/client/tabs/t1/restart")->method, "POST");
  finish(runTabAction(*controller, QStringLiteral("t1"), CloudTabAction::stop));
  EXPECT_EQ(await(listTabs(*controller)).value(0).status, CloudTabStatus::stopped);
  finish(deleteTab(*controller, QStringLiteral("t1")));
  EXPECT_EQ(server.lastFor("/v1/client/tabs/t1")->method, "DELETE");
  EXPECT_TRUE(await(listTabs(*controller)).isEmpty());
  // The recorded actions keep their order and leave out the deletion, which goes to the bare tab
  // path with DELETE instead of an action suffix.
  EXPECT_EQ(cloud.actions(), (QList<std::pair<QString, QString>>{
                                 {QStringLiteral("t1"), QStringLiteral("start")},
                                 {QStringLiteral("t1"), QStringLiteral("restart")},
                                 {QStringLiteral("t1"), QStringLiteral("stop")}}));
}

TEST_F(CloudEndpoints, TabIdsAreWrittenAsOnePathSegment) {
  // Left unencoded, the slash would split the path, `?` would start a query and `#` a fragment.
  // They must travel as %2F, %3F and %23, and the space as %20. The service has to decode them
  // back to the same id, which the recorded action and deletion confirm.
  const QString odd = QString::fromUtf8("a/b?c#d tab");
  cloud.addTab(account->id, {{"id", odd.toStdString()}});
  finish(runTabAction(*controller, odd, CloudTabAction::start));
  finish(deleteTab(*controller, odd));
  EXPECT_EQ(cloud.actions().value(0).first, odd);
  EXPECT_EQ(cloud.deleted(), QList<QString>{odd});
  EXPECT_TRUE(server.lastFor("/v1/client/tabs/a%2Fb%3Fc%23d%20tab/start"));
  EXPECT_TRUE(server.lastFor("/v1/client/tabs/a%2Fb%3Fc%23d%20tab"));
}

TEST_F(CloudEndpoints, ServiceErrorsReachTheCallerUnchanged) {
  // No tab was stored, so the service itself refuses the id; its status and code must survive the
  // trip through the controller.
  const AccountException missing = accountFailure(runTabAction(*controller, QStringLiteral("none"), CloudTabAction::stop));
  EXPECT_EQ(missing.status(), 404);
  EXPECT_EQ(missing.code(), QStringLiteral("NOT_FOUND"));
  // A 200 answer whose body is not the expected JSON still ends in an exception, and that
  // exception keeps the HTTP status. Status 200 on a failure therefore does not mean the call
  // worked.
  cloud.failWith("/v1/client/tabs", testservice::Response{200, "<html>nope</html>", "text/html"});
  EXPECT_EQ(accountFailure(listTabs(*controller)).status(), 200);
}

TEST_F(CloudEndpoints, AnExpiredTokenIsRenewedOnceAndTheCallRepeated) {
  cloud.addTab(account->id, {{"id", "t1"}});
  // Held as a copy, since renewal replaces the token in the controller and the two values are
  // compared afterwards.
  const QString before = controller->tokens()->accessToken;
  accounts.expireAccessTokens();
  EXPECT_EQ(await(listTabs(*controller)).size(), 1);
  EXPECT_NE(controller->tokens()->accessToken, before);
  EXPECT_EQ(accounts.refreshes(), 1);
  // Two requests for one call: the one refused for its expired token and the repeat with the new
  // one. Together with the single refresh this rules out a retry loop.
  EXPECT_EQ(server.countFor("/v1/client/tabs"), 2);
}

TEST_F(CloudEndpoints, ReadOnlyWindowsAndSignedOutControllersAskNothing) {
  controller->setReadOnly(true);
  EXPECT_EQ(accountFailure(listTabs(*controller)).code(), QStringLiteral("APP_WINDOW_READONLY"));
  EXPECT_EQ(accountFailure(deleteTab(*controller, QStringLiteral("t1"))).code(), QStringLiteral("APP_WINDOW_READONLY"));
  // Read-only mode is lifted first so that the next failure comes from the missing session and not
  // from the window state.
  controller->setReadOnly(false);
  finish(controller->logout());
  accountFailure(loadCloudOverview(*controller));
  EXPECT_EQ(server.countFor("/v1/client/tabs"), 0);
  EXPECT_EQ(server.countFor("/v1/client/tab-rentals"), 0);
}

TEST_F(CloudEndpoints, IconsOfTheServiceNeedTheSignedInUser) {
  cloud.addIcon(QStringLiteral("ninja"), QByteArray("PNGDATA"));
  // Icons are asked for by full URL, unlike the tab calls, where the endpoint function builds the
  // path.
  const QString url = server.baseUrl() + testservice::CloudService::iconPath(QStringLiteral("ninja"));
  EXPECT_EQ(await(controller->iconBytes(url)), std::optional<QByteArray>("PNGDATA"));
  EXPECT_EQ(await(controller->iconBytes(server.baseUrl() + testservice::CloudService::iconPath(QStringLiteral("none")))),
            std::nullopt);
  // Without a usable token the icon answers 401: no bytes, and the failure is not kept.
  const QString other = server.baseUrl() + testservice::CloudService::iconPath(QStringLiteral("ninja")) + QStringLiteral("?v=2");
  // The added query gives a URL not requested before, so bytes obtained for the first one cannot
  // answer it. The server log is still searched by the bare path, without the query.
  finish(controller->logout());
  EXPECT_EQ(await(controller->iconBytes(other)), std::nullopt);
  // An empty bearer shows the request did go out, just without a token; the tab calls above send
  // nothing once signed out.
  EXPECT_EQ(server.lastFor("/v1/test/icons/ninja")->bearer(), QByteArray());
}

}  // namespace

TEST_F(CloudEndpoints, ListsVersionsAndTheUsersOwn) {
  cloud.addVersion({{"id", "v1"}, {"name", "KPAH"}});
  cloud.addVersion({{"id", "m1"}, {"name", "Của Tôi"}, {"own", true}, {"status", "REJECTED"}});
  cloud.autoApprove = true;
  // An empty limits object leaves both sides out, so the width must fall back to 800.
  cloud.maxScreen = Json::object();
  const EmulatorGamesInfo info = await(loadEmulatorGames(*controller));
  ASSERT_EQ(info.available.size(), 2);
  ASSERT_EQ(info.mine.size(), 1);
  EXPECT_EQ(info.mine[0].status, QStringLiteral("REJECTED"));
  EXPECT_TRUE(info.allowUploads);
  EXPECT_TRUE(info.autoApprove);
  EXPECT_EQ(info.maxScreenWidth, 800);
}

TEST_F(CloudEndpoints, UploadKeepsTheJarByteForByte) {
  // Every byte value, CR LF and "--" among them: what the service keeps is what was read.
  QByteArray jar(3 * 1024 * 1024 + 5, '\0');
  // Since 7 is odd, 256 consecutive indexes within a block give each byte value once. The shifted
  // term moves the pattern by one every 2048 bytes, so neighbouring blocks differ and a lost or
  // swapped block is noticed.
  for (qsizetype i = 0; i < jar.size(); ++i) jar[i] = char(i * 7 + (i >> 11));
  // The last two sizes are height, then width: 400 and 330 come back as `screenHeight` 400 and
  // `screenWidth` 330. The quote is dropped from the file name, where it would end the quoted
  // value in the part header, and the spaces around the name are trimmed.
  const GameVersion version = await(uploadGameVersion(*controller, jar, QStringLiteral("big\".jar"),
                                                      QStringLiteral(" Bản Lớn "), QString(), 400, 330), 120000);
  EXPECT_EQ(version.name, QStringLiteral("Bản Lớn"));
  EXPECT_EQ(version.status, QStringLiteral("PENDING"));
  EXPECT_EQ(version.size, jar.size());
  EXPECT_EQ(version.fileName, QStringLiteral("big.jar"));
  EXPECT_EQ(version.screenWidth, 330);
  EXPECT_EQ(version.screenHeight, 400);
  ASSERT_EQ(cloud.uploads().size(), 1);
  const QByteArray& body = cloud.uploads()[0].body;
  const QByteArray type = cloud.uploads()[0].contentType;
  const QByteArray boundary = type.mid(type.indexOf("boundary=") + 9);
  EXPECT_TRUE(boundary.startsWith("vqx"));
  // The line break before the closing boundary belongs to the delimiter, not to the jar. Once this
  // tail is cut off, the body must end with the jar's own bytes, which requires the file to be the
  // last part.
  const QByteArray tail = "\r\n--" + boundary + "--\r\n";
  ASSERT_TRUE(body.endsWith(tail));
  EXPECT_TRUE(body.chopped(tail.size()).endsWith(jar)) << "the jar did not arrive unchanged";
  // The empty note argument leaves the part out altogether instead of sending it blank.
  EXPECT_FALSE(body.contains("name=\"note\""));
  const EmulatorGamesInfo info = await(loadEmulatorGames(*controller));
  ASSERT_EQ(info.mine.size(), 1);
  EXPECT_EQ(info.mine[0].id, version.id);
}

TEST_F(CloudEndpoints, UploadFailures) {
  // An array has no id to read a version from, so the client raises its own BAD_RESPONSE. Status 0
  // and the empty field list set it apart from a refusal sent by the service.
  cloud.uploadAnswer = Json::array({1});
  AccountException bad = accountFailure(uploadGameVersion(*controller, QByteArray("PK"), QStringLiteral("a.jar"),
                                                     QStringLiteral("A"), QString(), 350, 330));
  EXPECT_EQ(bad.code(), QStringLiteral("BAD_RESPONSE"));
  EXPECT_EQ(bad.message(), QStringLiteral("Máy chủ trả dữ liệu lạ."));
  EXPECT_EQ(bad.status(), 0);
  EXPECT_TRUE(bad.fields().isEmpty());

  // Field errors sit under `error.details.fields`, keyed by field name. For display,
  // `screenHeight` becomes the label "Cao" and "quá cao" becomes "Quá Cao", giving "Cao: Quá Cao"
  // in place of the general message.
  const Json envelope = {{"success", false},
                         {"error",
                          {{"code", "VALIDATION"},
                           {"message", "dữ liệu sai"},
                           {"details", {{"fields", {{"screenHeight", "quá cao"}}}}}}}};
  cloud.failWith("/v1/client/emulator-games", testservice::Response{422, QByteArray::fromStdString(envelope.dump())});
  const AccountException refused = accountFailure(uploadGameVersion(*controller, QByteArray("PK"), QStringLiteral("a.jar"),
                                                               QStringLiteral("A"), QString(), 350, 330));
  EXPECT_EQ(uploadFailureText(refused), QStringLiteral("Cao: Quá Cao"));
}

TEST_F(CloudEndpoints, DeletesOwnVersionsButNotOneInUse) {
  cloud.addVersion({{"id", "m/1"}, {"name", "A"}, {"own", true}});
  cloud.addVersion({{"id", "m2"}, {"name", "B"}, {"own", true}});
  // The tab's `game.id` names m2, which is what makes the service refuse its deletion with 409,
  // while m/1 has no tab and can go.
  cloud.addTab(account->id, {{"id", "t1"}, {"game", {{"id", "m2"}}}});
  finish(deleteGameVersion(*controller, QStringLiteral("m/1")));
  EXPECT_EQ(cloud.deletedVersions(), QList<QString>{QStringLiteral("m/1")});
  // Must be checked before the next deletion, because it looks at the newest request. The raw
  // target shows the slash in the id sent as %2F.
  EXPECT_TRUE(server.requests().constLast().target.endsWith("/v1/client/emulator-games/m%2F1"));
  const AccountException inUse = accountFailure(deleteGameVersion(*controller, QStringLiteral("m2")));
  EXPECT_EQ(inUse.code(), QStringLiteral("VERSION_IN_USE"));
  EXPECT_EQ(inUse.status(), 409);
}
