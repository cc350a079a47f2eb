// The test service's demo mode, through the player's own client: the demo account's records
// reach the controller, the codes the service mails are told to its console (and nothing of
// the tokens it hands out for sign-in), and a tab's screen opens over the service's WebSocket,
// bridged to its moving picture (input reaches it) or to a real Xtigervnc it starts itself.
#include <gtest/gtest.h>

#include <QStandardPaths>

#include "account/account_controller.h"
#include "app/common/memory_secure_storage.h"
#include "app/common/service_client.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/game_versions.h"
#include "cloud/rfb_client.h"
#include "cloud/screen_socket.h"
#include "cloud_test_support.h"
#include "demo_service.h"
#include "screen_service.h"

namespace {

using cloudtest::await;
using cloudtest::waitUntil;

// Each test builds a demo service in the test process, signs in through the real client and
// controller, and compares what they return with the demo records. The fixture's start must run
// first: it fills the service, connects the client and logs in. After that, a call returns a
// future, and await, waitUntil or this helper runs the event loop until it finishes. Lines the
// service reports are collected in console, which tests read by position. openScreen adds a
// connected screen session on top of the signed-in controller.
void settled(QFuture<void> future) {
  ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }, 20000));
  // The future has already finished here, so this does not block; it rethrows a stored failure
  // into the test.
  future.waitForFinished();
}

class DemoServiceTest : public ::testing::Test {
 protected:
  // Callers wrap this in ASSERT_NO_FATAL_FAILURE, because a failed ASSERT in here returns only
  // from this method and the test would go on without a signed-in controller.
  void start(bool useVnc) {
    // Built before the login below: nothing else in the fixture adds the account "an", so the
    // sign-in depends on the demo data being there.
    demo = std::make_unique<testservice::DemoService>(
        testservice::DemoService::Modules{server, accounts, notifications, cloud, recovery, sessions}, useVnc,
        [this](const QString& line) { console << line; });
    api = std::make_unique<ApiClient>(apptest::clientConfig(server));
    // The controller gets plain pointers to the client and the storage, so both must outlive it.
    // It is given no account file.
    controller = std::make_unique<AccountController>(AccountControllerParts{api.get(), std::nullopt, &storage, {}});
    settled(controller->login(QStringLiteral("an"), QStringLiteral("matkhau123")));
    ASSERT_TRUE(controller->isSignedIn());
  }
  void TearDown() override {
    // The controller goes first, while the client and server it uses still exist; the flush then
    // runs the deletions this left to the event loop.
    controller.reset();
    cloudtest::flushDeletes();
  }
  // A control-mode session on the tab, connected.
  std::unique_ptr<RfbClient> openScreen(const QString& tabId) {
    std::shared_ptr<ScreenSocket> socket = await(openTabScreen(*controller, tabId, false));
    auto client = std::make_unique<RfbClient>();
    // The socket is attached before run starts the session. 240 by 320 is the size the tests later
    // expect of the screen.
    client->attach(socket, RfbAttachOptions{.initialWidth = 240, .initialHeight = 320});
    client->run();
    // Waiting for two frames as well as the connected state means callers get a client that
    // already has a picture. This is an EXPECT because an ASSERT cannot return from a function
    // with a result.
    EXPECT_TRUE(waitUntil([&] { return client->state() == RfbState::Connected && client->frames() >= 2; }, 20000));
    return client;
  }

  // The order of these members matters. The modules take references to the server and accounts
  // declared above them, and C++ destroys members in reverse, so what is referred to goes last.
  testservice::Server server;
  testservice::AccountService accounts{server};
  testservice::NotificationService notifications{server, accounts};
  testservice::CloudService cloud{server, accounts};
  testservice::RecoveryService recovery{server, accounts};
  testservice::SessionService sessions{server, accounts};
  // Created in start rather than here, because each test chooses its own screen backend.
  std::unique_ptr<testservice::DemoService> demo;
  QStringList console;
  apptest::MemoryStorage storage;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<AccountController> controller;
};

TEST_F(DemoServiceTest, HoldsAFewOfEachRecordAndPrintsTheCodesItMails) {
  ASSERT_NO_FATAL_FAILURE(start(false));
  EXPECT_EQ(controller->user()->displayName, QStringLiteral("An Nguyễn"));
  ASSERT_TRUE(controller->user()->avatarUrl);
  // The account's avatar address is relative, so the server's origin is put in front before the
  // bytes are fetched.
  const std::optional<QByteArray> avatar =
      await(controller->iconBytes(server.origin() + *controller->user()->avatarUrl));
  ASSERT_TRUE(avatar);
  EXPECT_FALSE(QImage::fromData(*avatar).isNull());
  EXPECT_EQ(await(controller->listSessions()).size(), 3);
  const NotificationPage page = await(controller->loadNotifications());
  EXPECT_EQ(page.items.size(), 4);
  // Read after the page has loaded: two of the four demo notifications are unread.
  EXPECT_EQ(controller->unreadCount(), 2);
  const QList<CloudTab> tabs = await(listTabs(*controller));
  // The size is asserted because the next lines index both tabs.
  ASSERT_EQ(tabs.size(), 2);
  EXPECT_EQ(tabs[0].status, CloudTabStatus::running);
  EXPECT_FALSE(tabs[1].enabled);
  const CloudOverview overview = await(loadCloudOverview(*controller));
  EXPECT_EQ(rentalsWithFreeSlot(overview.rentals).size(), 1);
  const EmulatorGamesInfo versions = await(loadEmulatorGames(*controller));
  QStringList states;
  for (const GameVersion& v : versions.mine) states << v.status;
  EXPECT_EQ(states, (QStringList{QStringLiteral("PENDING"), QStringLiteral("REJECTED")}));

  // The codes it mails, as a person reads them on its console; no sign-in token is printed.
  console.clear();
  EXPECT_FALSE(await(controller->sendEmailOtp(QStringLiteral("moi@example.org"))));
  // Console was cleared above, so positions count from this step: 0 is the email code, 1 the
  // recovery code and 2 the reset token.
  ASSERT_EQ(console.size(), 1);
  EXPECT_TRUE(console[0].contains(QStringLiteral("moi@example.org")));
  // Including the colon and space makes the code the whole end of the line; a longer number that
  // merely ends in 246810 would not match.
  EXPECT_TRUE(console[0].endsWith(QStringLiteral(": 246810")));
  settled(controller->verifyEmail(QStringLiteral("246810"), QStringLiteral("moi@example.org")));
  // The verified address is the account's now: the recovery code goes there.
  await(controller->forgotPassword(QStringLiteral("moi@example.org")));
  ASSERT_EQ(console.size(), 2);
  // The recovery code is asked of the service itself, then compared with the printed line, so the
  // test needs no fixed value.
  const std::optional<QString> code = recovery.codeFor(QStringLiteral("moi@example.org"));
  ASSERT_TRUE(code);
  EXPECT_TRUE(console[1].endsWith(QStringLiteral(": ") + *code));
  const QString resetToken = await(controller->verifyResetOtp(QStringLiteral("moi@example.org"), *code));
  ASSERT_EQ(console.size(), 3);
  EXPECT_TRUE(console[2].endsWith(QStringLiteral(": ") + resetToken));
  // as_const keeps the loop from detaching the shared Qt list.
  for (const QString& line : std::as_const(console)) {
    EXPECT_FALSE(line.contains(controller->tokens()->accessToken));
    EXPECT_FALSE(line.contains(controller->tokens()->refreshToken));
  }
}

TEST_F(DemoServiceTest, TheScreenIsAMovingPictureThatTakesInput) {
  ASSERT_NO_FATAL_FAILURE(start(false));
  EXPECT_EQ(demo->screens().backend(), testservice::ScreenService::Backend::Picture);
  std::unique_ptr<RfbClient> client = openScreen(QStringLiteral("t1"));
  ASSERT_EQ(client->pictureWidth(), 240);
  ASSERT_EQ(client->pictureHeight(), 320);
  // A deep copy, so later frames cannot change the picture it is compared with.
  const QImage first = client->pictureImage().copy();
  const int frames = client->frames();
  // Counted from the current number, since frames have been arriving since openScreen.
  ASSERT_TRUE(waitUntil([&] { return client->frames() >= frames + 2; }, 20000));
  EXPECT_NE(client->pictureImage().copy(), first) << "the picture does not move";
  // A click at (100, 200) shows as a white dot there.
  client->sendPointer(100, 200, true);
  client->sendPointer(100, 200, false);
  // The mask drops the alpha byte, so only red, green and blue must be full. The check is repeated
  // because the click has to reach the service and come back in a later frame.
  EXPECT_TRUE(waitUntil([&] { return (client->pictureImage().pixel(100, 200) & 0xFFFFFF) == 0xFFFFFF; }, 20000));
  client->close();
  // Without the tab's account, or for a tab that is not its own, nothing opens.
  QFuture<std::shared_ptr<ScreenSocket>> stranger =
      openScreenSocket(tabScreenUrl(server.baseUrl(), QStringLiteral("t1"), false), QStringLiteral("not-a-token"), {});
  // Waiting apart from the throw check keeps a timeout distinct from the refusal expected next.
  EXPECT_TRUE(waitUntil([&] { return stranger.isFinished(); }, 20000));
  EXPECT_THROW(stranger.waitForFinished(), AccountException);
  // Here the token is valid but the account has no tab "t9", so the refusal comes from the tab and
  // not from the sign-in.
  QFuture<std::shared_ptr<ScreenSocket>> unknown = openTabScreen(*controller, QStringLiteral("t9"), false);
  EXPECT_TRUE(waitUntil([&] { return unknown.isFinished(); }, 20000));
  EXPECT_THROW(unknown.waitForFinished(), AccountException);
}

TEST_F(DemoServiceTest, TheScreenBridgesToAVncServerItStartsItself) {
  // Checked before start, so a machine without the program skips the test instead of failing in
  // setup.
  if (QStandardPaths::findExecutable(QStringLiteral("Xtigervnc")).isEmpty()) GTEST_SKIP() << "no Xtigervnc";
  ASSERT_NO_FATAL_FAILURE(start(true));
  ASSERT_EQ(demo->screens().backend(), testservice::ScreenService::Backend::Vnc);
  EXPECT_TRUE(console.last().contains(QStringLiteral("Xtigervnc")));
  std::unique_ptr<RfbClient> client = openScreen(QStringLiteral("t1"));
  EXPECT_EQ(client->framebufferWidth(), 240);
  EXPECT_EQ(client->framebufferHeight(), 320);
  client->close();
}

}  // namespace
