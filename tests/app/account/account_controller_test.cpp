// The account controller against the local test service: sign-in with the tokens in the
// secure storage and the cache in account.json, the shared refresh and the one retry, refused
// refreshes, late answers that must not undo a sign-out, the cache's damaged forms, read-only
// windows that follow the main window, icons, session checks and new notifications.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "account/account_controller.h"
#include "account_service.h"
#include "account_test_support.h"
#include "app/common/test_files.h"
#include "notification_service.h"

using namespace accounttest;
using testservice::Request;
using testservice::Response;

namespace {


// Drives a real AccountController and ApiClient against a local test service and checks what each
// step leaves in the controller's memory, the secure storage, account.json and the service's
// request log. SetUp installs the recording clock, then builds the client and a controller with no
// session; a test moves that controller on with signIn, makeExpiring and me. Held routes and slow
// storage reads let a test put a sign-in or sign-out between a request and its answer. Two clocks
// are in play: the member now decides whether a token is close to its end, the recording clock
// moves timers. Further controllers from makeController share the cache file and the storage, and
// so play a restarted process or a second window.
class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock goes in before the client and the controller exist, so that their timers start on
    // it and a test can cross 60 s without waiting.
    setAppClockForTesting(&clock);
    accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"), QStringLiteral("an@example.org"));
    ApiClientConfig config = clientConfig(server);
    // The lambda reads the member at each call, so a later assignment to now reaches the client
    // without building it again.
    config.now = [this] { return now; };
    api = std::make_unique<ApiClient>(config);
    controller = makeController();
  }
  void TearDown() override {
    // The controller holds plain pointers to the client and the storage, so it goes first, while
    // both still exist and the test clock is still installed.
    controller.reset();
    // The clock is a member of the fixture; the global pointer has to be withdrawn before the
    // fixture is destroyed.
    setAppClockForTesting(nullptr);
  }

  // Every call gives a controller with an empty memory over the same client, cache file and
  // storage. It knows of no session until loadCache or applyLogin has run, and it must not outlive
  // the fixture's client and storage.
  std::unique_ptr<AccountController> makeController() {
    return std::make_unique<AccountController>(AccountControllerParts{api.get(), JsonFileStore(cachePath()), &storage, {}});
  }
  QString cachePath() const { return dir.filePath(QStringLiteral("account.json")); }
  // The last argument turns parse exceptions off: text that is not JSON comes back as a discarded
  // value, and the check on it decides.
  Json cache() const { return Json::parse(apptest::readAll(cachePath()).toStdString(), nullptr, false); }

  // Signing in takes two steps: the client fetches the login result, then applyLogin makes it the
  // session of the given controller. With the controller as a parameter, a test can sign in a
  // second one over the same storage.
  void signIn(AccountController& c) {
    const LoginResult login = await(api->login(QStringLiteral("an"), QStringLiteral("matkhau123")));
    await(c.applyLogin(login));
  }
  // Moves the clock to 29 s before the access token ends.
  void makeExpiring() { now = Timestamp::fromMicros(controller->tokens()->accessExpiresAt.micros() - 29'000'000); }

  // The shortest signed-in call. authorized hands the token to the lambda for each attempt, so a
  // repeat after a refresh goes out with the new token and not with a captured old one.
  QFuture<AccountUser> me(AccountController& c) {
    ApiClient* client = api.get();
    return c.authorized<AccountUser>([client](const QString& token) { return client->getMe(token); });
  }

  // The order of the members matters: the services refer to the server, and the client and the
  // controller use what stands above them. Destruction runs in reverse, so users go before what
  // they use.
  testservice::Server server;
  testservice::AccountService accounts{server};
  testservice::NotificationService notifications{server, accounts};
  // One storage for all controllers of a test. Its values are what a later process would find, and
  // its switches make reads fail, wait or stay silent.
  MemoryStorage storage;
  QTemporaryDir dir;
  // Starts at the real time and then moves only when a test assigns it.
  Timestamp now = Timestamp::now();
  RecordingClock clock;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<AccountController> controller;
};

TEST_F(ControllerTest, ASignInKeepsTheTokensInTheStorageAndTheUserInTheCache) {
  notifications.add(QStringLiteral("n1"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("2024-01-01T00:00:00Z"));
  notifications.add(QStringLiteral("n2"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("2024-01-02T00:00:00Z"));
  int changes = 0;
  // The controller is also the context object, so the connection ends together with it and the
  // counter is not touched afterwards.
  QObject::connect(controller.get(), &AccountController::changed, controller.get(), [&] { ++changes; });
  signIn(*controller);
  EXPECT_TRUE(controller->isSignedIn());
  EXPECT_EQ(controller->user()->email, QStringLiteral("an@example.org"));
  EXPECT_EQ(controller->unreadCount(), 2);
  EXPECT_TRUE(controller->lastSyncAt());
  EXPECT_GE(changes, 1);

  // The stored text is read with the application's own reader, so the test proves that the pair
  // survives the round trip, not how its JSON is laid out.
  const std::optional<AuthTokens> stored =
      AuthTokens::fromJson(Json::parse(storage.values.value(QStringLiteral("sorvane.tokens")).toStdString()));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->accessToken, controller->tokens()->accessToken);
  EXPECT_EQ(stored->refreshToken, controller->tokens()->refreshToken);

  const QByteArray text = apptest::readAll(cachePath());
  // The cache is an ordinary readable file, so neither token may appear anywhere in its bytes,
  // whatever the key.
  EXPECT_FALSE(text.contains(controller->tokens()->accessToken.toUtf8()));
  EXPECT_FALSE(text.contains(controller->tokens()->refreshToken.toUtf8()));
  const Json file = cache();
  std::vector<std::string> keys;
  for (auto it = file.begin(); it != file.end(); ++it) keys.push_back(it.key());
  // The order is part of the check: sorted keys would give config, notifiedAt, user, so this also
  // shows that Json keeps the order of insertion.
  EXPECT_EQ(keys, (std::vector<std::string>{"config", "user", "notifiedAt"}));
  EXPECT_EQ(file["user"]["username"], "an");
  EXPECT_TRUE(text.startsWith("{\n  \"config\": {"));

  // A new process reads it back.
  auto next = makeController();
  // The new controller needs both halves, the user from account.json and the pair from the
  // storage; its memory holds neither.
  await(next->loadCache());
  EXPECT_TRUE(next->isSignedIn());
  EXPECT_EQ(next->user(), controller->user());
}

TEST_F(ControllerTest, TenExpiringCallsShareOneRefreshAndAllUseTheNewToken) {
  signIn(*controller);
  // With 29 s left the token still works at the service, but the controller already counts it as
  // expiring and refreshes before the call instead of after a 401.
  makeExpiring();
  const QString old = controller->tokens()->accessToken;
  // Signing in may have asked for the user too, so the ten calls are counted from here.
  const int mes = server.countFor("/v1/app/me");
  QList<QFuture<AccountUser>> calls;
  // All ten calls start before any answer is awaited, so they meet while the one refresh is still
  // under way.
  for (int i = 0; i < 10; ++i) calls << me(*controller);
  for (QFuture<AccountUser>& c : calls) EXPECT_EQ(await(c).username, QStringLiteral("an"));
  EXPECT_EQ(accounts.refreshes(), 1);
  const QString fresh = controller->tokens()->accessToken;
  EXPECT_NE(fresh, old);
  int withNew = 0;
  for (const Request& r : server.requests())
    if (r.path == "/v1/app/me" && r.bearer() == fresh.toUtf8()) ++withNew;
  EXPECT_EQ(withNew, 10);
  // Exactly ten more requests, all ten with the new token: no call went out with the old one first
  // and was then repeated.
  EXPECT_EQ(server.countFor("/v1/app/me"), mes + 10);
  // The stored pair follows, account.json is not rewritten for a refresh.
  EXPECT_TRUE(storage.values.value(QStringLiteral("sorvane.tokens")).contains(fresh));
}

// A refresh that succeeds does not make the repeated call succeed. The first 401 stays inside
// authorized, the second goes to the caller, and the session survives because the service did
// accept the refresh.
TEST_F(ControllerTest, AnAnswer401AfterTheRefreshFailsWithTheSecondError) {
  signIn(*controller);
  int calls = 0;
  server.route("/v1/x", [&](const Request&) {
    // The counter rises before the comparison, so call 1 answers FIRST and any later one SECOND. A
    // count of 2 at the end then rules out a third attempt.
    return Response::error(401, ++calls == 1 ? QStringLiteral("FIRST") : QStringLiteral("SECOND"), QStringLiteral("x"));
  });
  ApiClient* client = api.get();
  const AccountException e = accountFailure(controller->authorized<Json>([client](const QString& token) {
    return client->requestJson(QStringLiteral("GET"), QStringLiteral("/v1/x"), std::nullopt, token);
  }));
  EXPECT_EQ(e.code(), QStringLiteral("SECOND"));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(accounts.refreshes(), 1);
  EXPECT_TRUE(controller->isSignedIn());
}

TEST_F(ControllerTest, AnExpiredAccessTokenIsRefreshedOnceAndTheCallRepeated) {
  signIn(*controller);
  // Here the service drops the token while the client's clock still sees it as valid. The call
  // therefore goes out, gets a 401 and takes the refresh and retry path, unlike the calls after
  // makeExpiring.
  accounts.expireAccessTokens();
  EXPECT_EQ(await(me(*controller)).username, QStringLiteral("an"));
  EXPECT_EQ(accounts.refreshes(), 1);
}

TEST_F(ControllerTest, ARefusedRefreshSignsOutWithTheServicesReason) {
  struct Case {
    bool replaced;
    const char* code;
  };
  // The replaced case has to run first: it relies on the service's own refresh answer, while the
  // other case puts a fixed refusal on that route for the rest of the test.
  for (const Case c : {Case{true, "AUTH_SESSION_REPLACED"}, Case{false, "AUTH_SESSION_EXPIRED"}}) {
    SCOPED_TRACE(c.code);
    // A fresh controller for each case, so that the replaced flag set by the first one does not
    // show up in the second.
    controller = makeController();
    signIn(*controller);
    accounts.expireAccessTokens();
    if (c.replaced) accounts.replaceSessions();
    else server.route("/v1/app/auth/refresh", [](const Request&) {
      return Response::error(401, QStringLiteral("AUTH_REFRESH_INVALID"), QStringLiteral("x"));
    });
    const AccountException e = accountFailure(me(*controller));
    // In the second case the service says AUTH_REFRESH_INVALID, yet the caller sees
    // AUTH_SESSION_EXPIRED with the controller's own text in place of the service's "x". A
    // replaced session keeps its code.
    EXPECT_EQ(e.code(), QString::fromUtf8(c.code));
    EXPECT_EQ(e.status(), 401);
    if (!c.replaced) EXPECT_EQ(e.message(), u8("Phiên đăng nhập đã hết hạn, vui lòng đăng nhập lại."));
    EXPECT_FALSE(controller->tokens());
    EXPECT_FALSE(controller->user());
    EXPECT_EQ(controller->sessionReplaced(), c.replaced);
    // Checked without a further wait: by the time the call fails, the stored pair and the cached
    // user are already gone.
    EXPECT_FALSE(storage.values.contains(QStringLiteral("sorvane.tokens")));
    EXPECT_TRUE(cache()["user"].is_null());
  }
}

TEST_F(ControllerTest, ALateRefreshNeverUndoesASignOut) {
  signIn(*controller);
  makeExpiring();
  server.hold("/v1/app/auth/refresh");
  QFuture<AccountUser> call = me(*controller);
  // The sign-out may start only once the refresh has reached the server; earlier, it could win
  // before any request existed and the late answer would never be tested.
  ASSERT_TRUE(waitUntil([&] { return server.heldCount("/v1/app/auth/refresh") == 1; }));
  await(controller->logout());
  server.release("/v1/app/auth/refresh");
  // The refresh itself succeeds on release, but its session is gone, so the waiting call ends as
  // unauthenticated and its new pair is dropped.
  EXPECT_EQ(accountFailure(call).code(), QStringLiteral("AUTH_UNAUTHENTICATED"));
  EXPECT_FALSE(controller->tokens());
  EXPECT_FALSE(controller->user());
  // The late pair must not be written back either, or the next start would find a session the user
  // had ended.
  EXPECT_FALSE(storage.values.contains(QStringLiteral("sorvane.tokens")));
  // A refresh without tokens answers none at once; a new sign-in refreshes normally.
  EXPECT_EQ(await(controller->refreshTokens()), std::nullopt);
  signIn(*controller);
  makeExpiring();
  EXPECT_EQ(await(me(*controller)).username, QStringLiteral("an"));
  // Two in all: the held refresh, whose answer was thrown away, and the one after the new sign-in.
  EXPECT_EQ(accounts.refreshes(), 2);
}

TEST_F(ControllerTest, ALateRefusalNeverSignsOutANewerSignIn) {
  signIn(*controller);
  makeExpiring();
  server.route("/v1/app/auth/refresh", [](const Request&) {
    return Response::error(401, QStringLiteral("AUTH_SESSION_REPLACED"), QStringLiteral("x"));
  });
  // The refusal is fixed but held back, so that it arrives after the second sign-in although it
  // answers for the first session's pair.
  server.hold("/v1/app/auth/refresh");
  QFuture<std::optional<AuthTokens>> refresh = controller->refreshTokens();
  ASSERT_TRUE(waitUntil([&] { return server.heldCount("/v1/app/auth/refresh") == 1; }));
  signIn(*controller);
  const AuthTokens current = *controller->tokens();
  server.release("/v1/app/auth/refresh");
  // The refusal concerns a pair that is no longer current, so the refresh yields the newer pair. A
  // call waiting on it can go on instead of failing.
  EXPECT_EQ(await(refresh), current);
  EXPECT_TRUE(controller->isSignedIn());
  EXPECT_FALSE(controller->sessionReplaced());
}

TEST_F(ControllerTest, LogoutSignsOutAtOnceEvenWhenTheServiceIsGone) {
  signIn(*controller);
  server.close();
  QFuture<void> out = controller->logout();
  // Looked at before the future is awaited: logout clears the memory at once, and only the service
  // call, the storage and the file take time.
  EXPECT_FALSE(controller->isSignedIn());
  EXPECT_EQ(controller->unreadCount(), 0);
  // await would throw if the future had failed, so this line also shows that an unreachable
  // service is not reported to the caller.
  await(out);
  EXPECT_TRUE(cache()["user"].is_null());
  EXPECT_FALSE(storage.values.contains(QStringLiteral("sorvane.tokens")));
}

TEST_F(ControllerTest, TheCacheIsReadBackLenientlyAndNeverWithoutTokens) {
  LogCapture log;
  // Missing file: the default configuration, nothing announced yet.
  await(controller->loadCache());
  EXPECT_EQ(controller->config(), AppConfig());
  EXPECT_FALSE(controller->notifiedAt());

  // A cached user without a token pair is not signed in.
  apptest::writeFile(cachePath(), R"({"config":{"notice":"hi"},"user":{"id":"u1","username":"an"},"notifiedAt":"2024-03-04T05:06:07"})");
  await(controller->loadCache());
  EXPECT_EQ(controller->config().notice, QStringLiteral("hi"));
  EXPECT_FALSE(controller->user());
  // The text has no time zone; comparing with the same parser keeps the check independent of the
  // machine's zone.
  EXPECT_EQ(controller->notifiedAt(), parseDateOrNull(QStringLiteral("2024-03-04T05:06:07")));

  // Parts of another type take their defaults.
  storage.values.insert(QStringLiteral("sorvane.tokens"), QStringLiteral(R"({"accessToken":"a","accessExpiresAt":"x","refreshToken":"r"})"));
  apptest::writeFile(cachePath(), R"({"config":{"windowsUpdate":{"latestBuild":"x"}},"user":{"id":"u1","username":"an","displayName":3},"notifiedAt":7})");
  await(controller->loadCache());
  // One value of the wrong type sends the whole configuration back to its defaults, and the notice
  // "hi" from the previous load goes with it.
  EXPECT_EQ(controller->config(), AppConfig());
  // A number as displayName makes the whole user unreadable although id and username are fine. The
  // pair is judged separately and is kept even with "x" as its expiry.
  EXPECT_FALSE(controller->user());
  EXPECT_TRUE(controller->tokens());
  EXPECT_FALSE(controller->notifiedAt());

  // Garbage is set aside; what was loaded stays.
  apptest::writeFile(cachePath(), "{not json");
  await(controller->loadCache());
  EXPECT_FALSE(QFileInfo::exists(cachePath()));
  // The damaged file is moved aside under a new name rather than deleted, so its content can still
  // be looked at and the next save starts on a free path.
  EXPECT_FALSE(QDir(dir.path()).entryList({QStringLiteral("account.json.hong-*")}).isEmpty());

  // A storage that fails: no tokens, logged.
  storage.failing = true;
  await(controller->loadCache());
  // A failing read is logged and ends in no tokens; loadCache itself still finishes without an
  // exception.
  EXPECT_FALSE(controller->tokens());
  EXPECT_TRUE(log.text().contains(u8("Đọc token lỗi: kho hỏng")));
}

// The window does not wait for the first load: a sign-in or a sign-out made while the keyring
// is still answering stays, whatever the late answer holds.
TEST_F(ControllerTest, ALateFirstLoadKeepsTheSessionSetMeanwhile) {
  // Both directions of the race: an empty answer must not remove a newer sign-in, and an old pair
  // must not bring back a session that was ended.
  for (const bool storedBefore : {false, true}) {
    SCOPED_TRACE(storedBefore ? "tokens stored before, a sign-out meanwhile" : "nothing stored, a sign-in meanwhile");
    if (storedBefore) signIn(*controller);
    auto next = makeController();
    storage.slowReads = true;
    QFuture<void> load = next->loadCache();
    // Lets the load get as far as its storage read, which is then held.
    QCoreApplication::processEvents();
    if (storedBefore) {
      await(next->clearSession());
    } else {
      // Held reads are switched off for the sign-in, so that a read made on its way is answered at
      // once and only the load's read stays pending.
      storage.slowReads = false;
      signIn(*next);
      storage.slowReads = true;
    }
    const bool signedInMeanwhile = next->isSignedIn();
    // Confirms the state before the late answer comes; without it, the comparison below could pass
    // on a wrong start.
    EXPECT_EQ(signedInMeanwhile, !storedBefore);
    storage.answerHeldReads();
    await(load);
    EXPECT_EQ(next->isSignedIn(), signedInMeanwhile);
    storage.slowReads = false;
    // Empties the shared storage and cache, so that the next round starts from its own setup
    // alone.
    await(next->clearSession());
    controller = makeController();
  }
}

TEST_F(ControllerTest, AStorageThatNeverAnswersKeepsTheTokensInMemory) {
  // The keychain's own bound fails the call; here the storage only stays silent, and the
  // sign-in still works for this process.
  storage.silent = true;
  // Returning from here is half of the test: applyLogin must not wait for a storage that never
  // answers. Since nothing was stored, only this process knows the session.
  signIn(*controller);
  EXPECT_TRUE(controller->isSignedIn());
  EXPECT_TRUE(storage.values.isEmpty());
}

TEST_F(ControllerTest, AReadOnlyWindowWritesNothingAndRefusesSignedInCalls) {
  signIn(*controller);
  const QByteArray before = apptest::readAll(cachePath());
  auto window = makeController();
  // Set before the load, so that the window is read-only from its first look at the cache. It
  // still takes the user and the pair from there.
  window->setReadOnly(true);
  await(window->loadCache());
  ASSERT_TRUE(window->isSignedIn());
  // Counted after the load, so that the comparison below covers only the refused call, the sync
  // and the session check.
  const int requests = int(server.requests().size());
  const AccountException e = accountFailure(me(*window));
  EXPECT_EQ(e.code(), QStringLiteral("APP_WINDOW_READONLY"));
  EXPECT_EQ(e.message(), u8("Mở Ở Cửa Sổ Chính Của App Để Dùng Tài Khoản."));
  // Unlike me, these two do not fail: they finish quietly and send nothing.
  await(window->syncAccount());
  await(window->checkSession());
  EXPECT_EQ(server.requests().size(), requests);
  await(window->saveCache());
  await(window->logout());
  // Saving and signing out also finish without an error in this window, yet the file is unchanged
  // byte for byte, the stored pair is still there and the service heard of no logout.
  EXPECT_EQ(apptest::readAll(cachePath()), before);
  EXPECT_TRUE(storage.values.contains(QStringLiteral("sorvane.tokens")));
  EXPECT_EQ(accounts.logouts(), 0);
  // Icons are still fetched there, without a token.
  server.route("/v1/img/i.png", [](const Request&) { return Response{200, "PNG", "image/png"}; });
  EXPECT_EQ(await(window->iconBytes(QStringLiteral("/api/v1/img/i.png"))), QByteArray("PNG"));
  // The window does hold a token, so an empty value shows that it was left out on purpose.
  EXPECT_EQ(server.lastFor("/v1/img/i.png")->bearer(), QByteArray());
}

TEST_F(ControllerTest, AGameWindowFollowsTheMainWindowsSignInAndSignOut) {
  auto window = makeController();
  window->setReadOnly(true);
  await(window->loadCache());
  AccountController* follower = window.get();
  // The window learns of changes only through account.json, since nothing watches the storage. The
  // pair therefore has to be stored by the time the file names the user. The watch is declared
  // after the window and so is destroyed first, before its callback could reach a dead controller.
  std::unique_ptr<JsonFileWatch> watch = JsonFileStore(cachePath()).watch([follower] { follower->loadCache(); });
  ASSERT_TRUE(watch);
  watch->setDelay(std::chrono::milliseconds(1));
  signIn(*controller);
  // The callback discards the future of loadCache, so the result can only be polled for.
  ASSERT_TRUE(waitUntil([&] { return window->isSignedIn(); }));
  EXPECT_EQ(window->user(), controller->user());
  EXPECT_EQ(window->tokens(), controller->tokens());
  await(controller->logout());
  ASSERT_TRUE(waitUntil([&] { return !window->isSignedIn(); }));
}

TEST_F(ControllerTest, AReadOnlyWindowWithoutACachedUserLeavesTheStorageAlone) {
  // A pair left in the storage without a user in the cache (no cache yet, or a signed-out one).
  storage.values.insert(QStringLiteral("sorvane.tokens"),
                        QStringLiteral(R"({"accessToken":"a","accessExpiresAt":"x","refreshToken":"r"})"));
  auto window = makeController();
  window->setReadOnly(true);
  // The empty text stands for no file at all; the second text is a cache after a sign-out.
  for (const char* cacheText : {"", R"({"config":{},"user":null})"}) {
    if (*cacheText) apptest::writeFile(cachePath(), cacheText);
    await(window->loadCache());
    // The user is checked before the storage is touched: no read happens at all, which is stronger
    // than a read whose result is ignored.
    EXPECT_EQ(storage.reads, 0) << cacheText;
    EXPECT_FALSE(window->tokens()) << cacheText;
    EXPECT_FALSE(window->isSignedIn()) << cacheText;
  }
  // The main window reads the pair all the same: it may fetch the user with it.
  await(controller->loadCache());
  EXPECT_EQ(storage.reads, 1);
  EXPECT_TRUE(controller->tokens());
}

TEST_F(ControllerTest, IconsAreFetchedOncePerAddressUnlessTheFetchFailed) {
  int dropped = 0;
  server.route("/v1/img/flaky.png", [&](const Request&) {
    Response r{200, "FLAKY", "image/png"};
    // Only the first request breaks off in mid-body; the following ones are answered whole.
    if (++dropped == 1) r.fault = Response::Fault::ResetMidBody;
    return r;
  });
  server.route("/v1/img/gone.png", [](const Request&) { return Response{404, "", "image/png"}; });
  const QString flaky = QStringLiteral("/api/v1/img/flaky.png");
  EXPECT_EQ(await(controller->iconBytes(flaky)), std::nullopt);
  EXPECT_EQ(await(controller->iconBytes(flaky)), QByteArray("FLAKY"));
  EXPECT_EQ(await(controller->iconBytes(flaky)), QByteArray("FLAKY"));
  // Three calls, two requests: the broken fetch was forgotten and tried again, the good one was
  // kept for the third call.
  EXPECT_EQ(server.countFor("/v1/img/flaky.png"), 2);
  const QString gone = QStringLiteral("/api/v1/img/gone.png");
  QFuture<std::optional<QByteArray>> a = controller->iconBytes(gone);
  // Asked before the first answer is in. A 404 is an answer and not a failed fetch, so one request
  // serves both calls.
  QFuture<std::optional<QByteArray>> b = controller->iconBytes(gone);
  EXPECT_EQ(await(a), std::nullopt);
  EXPECT_EQ(await(b), std::nullopt);
  EXPECT_EQ(server.countFor("/v1/img/gone.png"), 1);
  // Signed in, the token goes along.
  signIn(*controller);
  server.route("/v1/img/mine.png", [](const Request&) { return Response{200, "MINE", "image/png"}; });
  EXPECT_EQ(await(controller->iconBytes(QStringLiteral("/api/v1/img/mine.png"))), QByteArray("MINE"));
  EXPECT_EQ(server.lastFor("/v1/img/mine.png")->bearer(), controller->tokens()->accessToken.toUtf8());
}

TEST_F(ControllerTest, SessionChecksRunEverySixtySecondsOnOneTimer) {
  signIn(*controller);
  const int mes = server.countFor("/v1/app/me");
  controller->startSessionChecks();
  // Starting twice must leave one timer; a second one would make it two requests for the user at
  // 60 s instead of one.
  controller->startSessionChecks();
  clock.advance(59999);
  EXPECT_EQ(server.countFor("/v1/app/me"), mes);
  clock.advance(1);
  // The timer is manual but the requests travel over a real connection, so their arrival is waited
  // for. The unread count stands at two or more because the sign-in asked for it once already.
  ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/app/me") == mes + 1 && server.countFor("/v1/notifications/unread-count") >= 2; }));
  // The session ended elsewhere: the next check signs out here.
  accounts.expireAccessTokens();
  // Both are needed: the expired access token makes the check fail with a 401, and the replaced
  // session makes the refresh that follows be refused.
  accounts.replaceSessions();
  clock.advance(60000);
  ASSERT_TRUE(waitUntil([&] { return !controller->isSignedIn(); }));
  EXPECT_TRUE(controller->sessionReplaced());
  // The memory changes before the file is written, so the file gets its own wait.
  ASSERT_TRUE(waitUntil([&] { return cache()["user"].is_null(); }));
  controller->clearSessionReplaced();
  EXPECT_FALSE(controller->sessionReplaced());
}

TEST_F(ControllerTest, ASyncTakesTheConfigurationAndKeepsItWhenTheAnswerDoesNotRead) {
  LogCapture log;
  accounts.config = {{"notice", "Bảo trì tối nay"}, {"allowRegistration", false}};
  await(controller->syncAccount());
  EXPECT_EQ(controller->config().notice, u8("Bảo trì tối nay"));
  EXPECT_EQ(controller->config().allowRegistration, false);
  EXPECT_TRUE(controller->lastSyncAt());
  EXPECT_EQ(cache()["config"]["notice"], "Bảo trì tối nay");
  accounts.config = {{"windowsUpdate", {{"latestBuild", "x"}}}};
  await(controller->syncAccount());
  // An answer that cannot be read is dropped whole and logged, and the previous configuration
  // stays. A damaged cache file behaves differently: there the defaults take over.
  EXPECT_EQ(controller->config().notice, u8("Bảo trì tối nay"));
  EXPECT_TRUE(log.text().contains(u8("Đồng bộ tài khoản lỗi: ")));
  // Signed in, the user and the count come too; a 401 there signs out.
  accounts.config = Json::object();
  signIn(*controller);
  accounts.expireAccessTokens();
  accounts.replaceSessions();
  // The 401 leads to a refused refresh and so to the sign-out, but the sync itself finishes
  // without an exception.
  await(controller->syncAccount());
  EXPECT_FALSE(controller->isSignedIn());
  EXPECT_TRUE(controller->sessionReplaced());
}

TEST_F(ControllerTest, NewNotificationsReachTheHookOnceTheFirstLookMarkedWhereToStart) {
  QList<QList<AccountNotification>> delivered;
  // Each entry of the outer list is one call of the hook, so its size counts the calls and the
  // inner lists show what each of them delivered.
  controller->setNotificationHook([&](const QList<AccountNotification>& list) { delivered << list; });
  notifications.add(QStringLiteral("old"), QStringLiteral("Cũ"), QStringLiteral("m"), QStringLiteral("2024-01-01T00:00:00Z"));
  signIn(*controller);
  EXPECT_TRUE(delivered.isEmpty());
  // The first look only records the newest time it finds. Without that step, a new installation
  // would announce every old unread notification.
  EXPECT_EQ(controller->notifiedAt(), parseDateOrNull(QStringLiteral("2024-01-01T00:00:00Z")));
  EXPECT_TRUE(cache()["notifiedAt"].is_string());
  notifications.add(QStringLiteral("new"), QStringLiteral("Mới"), QStringLiteral("m"), QStringLiteral("2024-02-01T00:00:00Z"));
  notifications.add(QStringLiteral("seen"), QStringLiteral("Đã đọc"), QStringLiteral("m"), QStringLiteral("2024-02-02T00:00:00Z"), true);
  await(controller->refreshUnreadCount());
  ASSERT_EQ(delivered.size(), 1);
  // The read notification is newer too but is not handed on. It still counts for the mark, which
  // therefore ends at February 2 and not at the time of the delivered one.
  ASSERT_EQ(delivered[0].size(), 1);
  EXPECT_EQ(delivered[0][0].id, QStringLiteral("new"));
  EXPECT_EQ(controller->unreadCount(), 2);
  EXPECT_EQ(controller->notifiedAt(), parseDateOrNull(QStringLiteral("2024-02-02T00:00:00Z")));
  await(controller->refreshUnreadCount());
  // With nothing newer than the mark the hook is not called, not even with an empty list.
  EXPECT_EQ(delivered.size(), 1);
}

}  // namespace

namespace {

// Which notifications a check hands on once the first look has marked where to start (the
// newest of the notifications then, 2024-01-01): the newer unread ones among the ten newest.
TEST(NotificationChecks, OnlyUnreadOnesNewerThanTheMarkReachTheHook) {
  struct Item {
    const char* id;
    const char* createdAt;
    bool read;
  };
  struct Case {
    const char* name;
    std::vector<Item> added;  // oldest first
    QStringList delivered;    // in the service's order, newest first
    // The time of the mark after the check. It can move without a delivery and stay put in spite
    // of a new entry.
    const char* markAfter;
  };
  // The comparison is strict: an entry at the mark's own time is not new. A read entry delivers
  // nothing but moves the mark to January 2, and one with an unreadable time does neither. With
  // eleven entries the page ends at "b"; the mark then stands at "k", so the unread "a" will not
  // be announced later either.
  const std::vector<Case> cases = {
      {"three fresh", {{"a", "2024-01-02T00:00:00Z", false}, {"b", "2024-01-03T00:00:00Z", false}, {"c", "2024-01-04T00:00:00Z", false}},
       {"c", "b", "a"}, "2024-01-04T00:00:00Z"},
      {"four fresh",
       {{"a", "2024-01-02T00:00:00Z", false}, {"b", "2024-01-03T00:00:00Z", false}, {"c", "2024-01-04T00:00:00Z", false},
        {"d", "2024-01-05T00:00:00Z", false}},
       {"d", "c", "b", "a"}, "2024-01-05T00:00:00Z"},
      {"same time as the mark", {{"a", "2024-01-01T00:00:00Z", false}}, {}, "2024-01-01T00:00:00Z"},
      {"already read", {{"a", "2024-01-02T00:00:00Z", true}}, {}, "2024-01-02T00:00:00Z"},
      {"time that does not read", {{"a", "không phải ngày", false}}, {}, "2024-01-01T00:00:00Z"},
      {"eleven fresh: the ten newest",
       {{"a", "2024-01-02T00:00:00Z", false}, {"b", "2024-01-03T00:00:00Z", false}, {"c", "2024-01-04T00:00:00Z", false},
        {"d", "2024-01-05T00:00:00Z", false}, {"e", "2024-01-06T00:00:00Z", false}, {"f", "2024-01-07T00:00:00Z", false},
        {"g", "2024-01-08T00:00:00Z", false}, {"h", "2024-01-09T00:00:00Z", false}, {"i", "2024-01-10T00:00:00Z", false},
        {"j", "2024-01-11T00:00:00Z", false}, {"k", "2024-01-12T00:00:00Z", false}},
       {"k", "j", "i", "h", "g", "f", "e", "d", "c", "b"}, "2024-01-12T00:00:00Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Service, storage and folder are new for each case, since a mark or notifications left by the
    // previous one would change what counts as new.
    testservice::Server server;
    testservice::AccountService accounts{server};
    testservice::NotificationService notifications{server, accounts};
    accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"));
    MemoryStorage storage;
    QTemporaryDir dir;
    ApiClient api(clientConfig(server));
    AccountController controller(AccountControllerParts{&api, JsonFileStore(dir.filePath(QStringLiteral("account.json"))), &storage, {}});
    QList<QList<AccountNotification>> delivered;
    controller.setNotificationHook([&](const QList<AccountNotification>& list) { delivered << list; });
    // The first look after a fresh cache: ten unread, no toast, only the mark.
    for (int i = 0; i < 10; ++i)
      notifications.add(QStringLiteral("old%1").arg(i), QStringLiteral("cũ"), QString(), QStringLiteral("2023-12-%1T00:00:00Z").arg(10 + i));
    // The newest entry of the first look; it fixes the mark that every case is measured against.
    notifications.add(QStringLiteral("seed"), QStringLiteral("cũ"), QString(), QStringLiteral("2024-01-01T00:00:00Z"));
    await(controller.applyLogin(await(api.login(QStringLiteral("an"), QStringLiteral("matkhau123")))));
    // Asserted together with the mark: if the first look had gone wrong, the results below would
    // say nothing about the second one.
    ASSERT_TRUE(delivered.isEmpty());
    ASSERT_EQ(controller.notifiedAt(), parseDateOrNull(QStringLiteral("2024-01-01T00:00:00Z")));

    for (const Item& item : c.added)
      notifications.add(QLatin1String(item.id), QStringLiteral("tin ") + QLatin1String(item.id), QStringLiteral("nội dung"),
                        QString::fromUtf8(item.createdAt), item.read);
    await(controller.refreshUnreadCount());
    QStringList ids;
    for (const QList<AccountNotification>& list : delivered)
      for (const AccountNotification& n : list) ids.append(n.id);
    EXPECT_EQ(ids, c.delivered);
    // The identifiers were gathered over all calls of the hook, so this makes sure that they came
    // in a single call.
    EXPECT_LE(delivered.size(), 1);
    EXPECT_EQ(controller.notifiedAt(), parseDateOrNull(QString::fromUtf8(c.markAfter)));
    EXPECT_EQ(server.lastFor("/v1/notifications")->queryValue(QStringLiteral("pageSize")), QStringLiteral("10"));
  }
}

TEST_F(ControllerTest, NoUnreadWithAMarkAsksForNoListAndAGameWindowNeverLooks) {
  QList<AccountNotification> delivered;
  controller->setNotificationHook([&](const QList<AccountNotification>& list) { delivered << list; });
  notifications.add(QStringLiteral("seen"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("2024-01-01T00:00:00Z"), true);
  signIn(*controller);
  // The count was 0, but the list was still fetched once because there was no mark. From then on,
  // a count of 0 is enough to skip it.
  ASSERT_TRUE(controller->notifiedAt());
  const int lists = server.countFor("/v1/notifications");
  await(controller->refreshUnreadCount());
  EXPECT_EQ(controller->unreadCount(), 0);
  EXPECT_EQ(server.countFor("/v1/notifications"), lists);

  // A game window follows the main window's cache and never installs a hook.
  std::unique_ptr<AccountController> game = makeController();
  game->setReadOnly(true);
  await(game->loadCache());
  notifications.add(QStringLiteral("new"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("2024-02-01T00:00:00Z"));
  // Called directly with an unread notification waiting, so it is the read-only state that stops
  // the request and not a lack of news.
  await(game->notifyNewNotifications());
  EXPECT_EQ(server.countFor("/v1/notifications"), lists);
  EXPECT_TRUE(delivered.isEmpty());
}

TEST_F(ControllerTest, MarkingReadLowersTheCountAndAFailureChangesNothing) {
  notifications.add(QStringLiteral("n1"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("2024-01-01T00:00:00Z"));
  notifications.add(QStringLiteral("n2"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("2024-01-02T00:00:00Z"));
  signIn(*controller);
  const NotificationPage page = await(controller->loadNotifications());
  EXPECT_EQ(page.items.size(), 2);
  EXPECT_EQ(server.lastFor("/v1/notifications")->queryValue(QStringLiteral("pageSize")), QStringLiteral("30"));
  // Loading the list marks nothing as read.
  EXPECT_EQ(controller->unreadCount(), 2);
  await(controller->markNotificationRead(QStringLiteral("n1")));
  EXPECT_EQ(controller->unreadCount(), 1);
  // An unknown notification passes the service's 404 on to the caller, and the count is the same
  // afterwards.
  EXPECT_EQ(accountFailure(controller->markNotificationRead(QStringLiteral("không-có"))).status(), 404);
  EXPECT_EQ(controller->unreadCount(), 1);
  await(controller->markAllNotificationsRead());
  EXPECT_EQ(controller->unreadCount(), 0);
  // The service's own count is compared as well, so the 0 is not merely a local reset.
  EXPECT_EQ(notifications.unread(), 0);
  // Already 0: it stays 0.
  await(controller->markNotificationRead(QStringLiteral("n2")));
  EXPECT_EQ(controller->unreadCount(), 0);
}

}  // namespace
