// Changing or setting the password and deleting the account: the forms' rules, and the
// controller against the local test service (what goes on the wire, what is reloaded, what a
// deletion forgets here: the keyring's pair and the cached user), with broken check answers.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "account/account_controller.h"
#include "account/password_rules.h"
#include "account/secure_storage.h"
#include "account/sign_in_rules.h"
#include "account_service.h"
#include "account_test_support.h"
#include "app/common/test_files.h"

using namespace accounttest;

namespace {

// Tests the password and deletion rules as plain functions first, then an AccountController with a
// real ApiClient against a service running in the test. A controller test signs in, makes one call
// and compares the places that must agree afterwards: the request body, the service's account
// record, the controller's state, the token storage and the cache file. The service's record can
// be changed before a call to steer its answer. The helper here builds the error a refused request
// would give, with messages by field. The last test repeats the deletion on a real keyring and
// skips unless the environment asks for it.
std::exception_ptr failure(QString code, QHash<QString, QString> fields = {}) {
  return std::make_exception_ptr(AccountException(std::move(code), QStringLiteral("lỗi"), 400, std::move(fields)));
}

// An unknown answer counts as having a password. Only a user whose flag is explicitly false gets
// the Set mode, so a missing flag never hides the question for the current password.
TEST(PasswordRules, ModeFollowsHasPassword) {
  const struct {
    std::optional<bool> hasPassword;
    bool withUser;
    PasswordMode mode;
  } cases[] = {
      {std::nullopt, false, PasswordMode::Change},
      {std::nullopt, true, PasswordMode::Change},
      {true, true, PasswordMode::Change},
      {false, true, PasswordMode::Set},
  };
  for (const auto& c : cases) {
    std::optional<AccountUser> user;
    // Without this the user stays empty, which keeps "no user" apart from "a user with no flag".
    if (c.withUser) {
      user = AccountUser{};
      user->hasPassword = c.hasPassword;
    }
    EXPECT_EQ(passwordMode(user), c.mode);
  }
  EXPECT_EQ(passwordTitle(PasswordMode::Change), u8("Đổi Mật Khẩu"));
  EXPECT_EQ(passwordTitle(PasswordMode::Set), u8("Đặt Mật Khẩu"));
}

// The checks run in the order current, next, confirm and name the first that fails: "", "ab", "x"
// breaks all three rules and gives "current". Nothing is trimmed, so "abcd " and "abcd" do not
// match. In Set mode the empty current password is not looked at.
TEST(PasswordRules, LocalChecksOnTheTextsAsTyped) {
  const struct {
    PasswordMode mode;
    const char *current, *next, *confirm;
    std::optional<QString> failed;
  } cases[] = {
      {PasswordMode::Change, "", "abcd", "abcd", QStringLiteral("current")},
      {PasswordMode::Change, "   ", "abcd", "abcd", std::nullopt},  // blanks are a password
      {PasswordMode::Change, "old", "abc", "abc", QStringLiteral("next")},
      {PasswordMode::Change, "old", "abcd", "abce", QStringLiteral("confirm")},
      {PasswordMode::Change, "", "ab", "x", QStringLiteral("current")},  // the first failing one
      {PasswordMode::Set, "", "abcd", "abcd", std::nullopt},
      {PasswordMode::Set, "", "abc", "abc", QStringLiteral("next")},
      {PasswordMode::Set, "", "abcd ", "abcd", QStringLiteral("confirm")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(checkPasswordForm(c.mode, u8(c.current), u8(c.next), u8(c.confirm)), c.failed) << c.current << "|" << c.next;
  EXPECT_EQ(passwordCheckText(QStringLiteral("current")), u8("Nhập Mật Khẩu Hiện Tại"));
  EXPECT_EQ(passwordCheckText(QStringLiteral("next")), u8("Mật Khẩu Mới Ít Nhất 4 Ký Tự"));
  EXPECT_EQ(passwordCheckText(QStringLiteral("confirm")), u8("Mật Khẩu Nhập Lại Không Khớp"));
}

// A field's message can replace the banner only if the form shows that field in its present mode.
// A message for currentPassword therefore hides the banner in Change mode but not in Set mode,
// where it would otherwise be lost. The key "password" belongs to no field of this form, so the
// banner stays.
TEST(PasswordRules, TheBannerShowsUnlessAShownFieldCarriesTheMessage) {
  const struct {
    const char* name;
    std::exception_ptr error;
    PasswordMode mode;
    bool banner;
  } cases[] = {
      {"none", nullptr, PasswordMode::Change, false},
      {"no fields", failure(QStringLiteral("X")), PasswordMode::Change, true},
      {"not the service's", std::make_exception_ptr(RecordError(QStringLiteral("x"))), PasswordMode::Change, true},
      {"current", failure(QStringLiteral("V"), {{QStringLiteral("currentPassword"), QStringLiteral("sai")}}), PasswordMode::Change, false},
      {"current, set mode", failure(QStringLiteral("V"), {{QStringLiteral("currentPassword"), QStringLiteral("sai")}}), PasswordMode::Set, true},
      {"new", failure(QStringLiteral("V"), {{QStringLiteral("newPassword"), QStringLiteral("ngắn")}}), PasswordMode::Set, false},
      {"confirm", failure(QStringLiteral("V"), {{QStringLiteral("confirmPassword"), QStringLiteral("x")}}), PasswordMode::Change, false},
      {"another field", failure(QStringLiteral("V"), {{QStringLiteral("password"), QStringLiteral("x")}}), PasswordMode::Change, true},
  };
  for (const auto& c : cases) EXPECT_EQ(passwordErrorInBanner(c.error, c.mode), c.banner) << c.name;
  // An exception that is not the service's gives the generic text; its own text "x" does not reach
  // the user.
  EXPECT_EQ(apiErrorText(std::make_exception_ptr(RecordError(QStringLiteral("x")))), u8("Có Lỗi Xảy Ra — Thử Lại Sau"));
}

TEST(DeleteRules, TextsButtonAndSupportAddress) {
  EXPECT_EQ(deleteAccountSubtitle(std::nullopt), u8("Xóa Vĩnh Viễn Tài Khoản"));
  AccountUser user;
  user.username = QStringLiteral("an");
  EXPECT_EQ(deleteAccountSubtitle(user), u8("Tài Khoản an"));
  // The service's lower-case reasons are capitalised word by word and joined with commas into the
  // first line; the second line is fixed.
  EXPECT_EQ(deleteBlockedLines({u8("thuê máy đang chạy"), u8("số dư")}),
            (QStringList{u8("Tài Khoản Còn: Thuê Máy Đang Chạy, Số Dư."), u8("Vui Lòng Liên Hệ Hỗ Trợ Để Được Xử Lý.")}));
  // The confirmation is needed in every case, and a password only when the account asks for one. A
  // single blank is enough to allow the button, as blanks can be a password.
  const struct {
    bool confirmed, needsPassword;
    const char* password;
    bool allowed;
  } cases[] = {
      {false, false, "", false}, {true, false, "", true}, {true, true, "", false},
      {true, true, " ", true},   {false, true, "pw", false},
  };
  for (const auto& c : cases) EXPECT_EQ(deleteAllowed(c.confirmed, c.needsPassword, u8(c.password)), c.allowed);
  AppConfig config;
  // The address is trimmed before use, and one made of blanks counts as none.
  config.supportUrl = QStringLiteral("  https://ho-tro.example/  ");
  EXPECT_EQ(supportAddress(config), QStringLiteral("https://ho-tro.example/"));
  config.supportUrl = QStringLiteral("   ");
  EXPECT_EQ(supportAddress(config), std::nullopt);
}

// Gives each test a fresh service with one account, a controller over memory storage and a cache
// file in a temporary directory. Nobody is signed in after SetUp, so a test can change the
// account's record first and have the sign-in pick it up.
class PasswordControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setAppClockForTesting(&clock);
    // Points at the service's own record: tests read it to see what the service did and write to
    // it to choose the next answer.
    account = &accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"), QStringLiteral("an@example.org"));
    api = std::make_unique<ApiClient>(clientConfig(server));
    controller = std::make_unique<AccountController>(
        AccountControllerParts{api.get(), JsonFileStore(dir.filePath(QStringLiteral("account.json"))), &storage, {}});
  }
  void TearDown() override {
    // The controller goes before the clock is taken away, so it never outlives the clock it was
    // made under.
    controller.reset();
    setAppClockForTesting(nullptr);
  }
  // The login call alone leaves the controller untouched; applyLogin is what makes the result its
  // sign-in. A test can therefore call login by itself to play another device.
  void signIn() { await(controller->applyLogin(await(api->login(QStringLiteral("an"), QStringLiteral("matkhau123"))))); }
  Json cache() const {
    // Parsing with exceptions off turns a missing or broken file into a discarded value, so the
    // test fails at its own expectation instead of on a throw.
    return Json::parse(apptest::readAll(dir.filePath(QStringLiteral("account.json"))).toStdString(), nullptr, false);
  }
  Json lastBody(const QByteArray& path) const {
    // With no request to that path the result is a null value.
    const std::optional<testservice::Request> r = server.lastFor(path);
    return r ? r->json() : Json();
  }

  // Order matters here: members are destroyed in reverse, and the controller holds plain pointers
  // to the client and the storage, which therefore stand above it. The account service likewise
  // needs the server before it.
  testservice::Server server;
  testservice::AccountService accounts{server};
  testservice::AccountService::Account* account = nullptr;
  MemoryStorage storage;
  QTemporaryDir dir;
  RecordingClock clock;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<AccountController> controller;
};

TEST_F(PasswordControllerTest, AChangeSignsOutTheOtherSessionsAndKeepsThisOne) {
  // Another PC signed in with the same account.
  const LoginResult other = await(api->login(QStringLiteral("an"), QStringLiteral("matkhau123")));
  signIn();
  await(controller->changePassword(QStringLiteral("matkhau123"), QStringLiteral("moi1"), QStringLiteral("moi1")));
  const Json body = lastBody("/v1/me/password");
  EXPECT_EQ(body["currentPassword"], "matkhau123");
  EXPECT_EQ(body["newPassword"], "moi1");
  // The form has no such choice; the flag is added below it and asks the service to end the other
  // sessions.
  EXPECT_EQ(body["logoutOtherSessions"], true);
  EXPECT_EQ(account->password, QStringLiteral("moi1"));
  EXPECT_TRUE(controller->isSignedIn());
  EXPECT_EQ(accountFailure(api->getMe(other.tokens.accessToken)).status(), 401);
  // The refresh token must fail as well, or the other PC could fetch a new access token and carry
  // on.
  EXPECT_EQ(accountFailure(api->refresh(other.tokens.refreshToken)).status(), 401);
  // This PC still refreshes.
  EXPECT_NO_THROW(await(controller->refreshTokens()));
  EXPECT_TRUE(controller->isSignedIn());
}

TEST_F(PasswordControllerTest, SettingAFirstPasswordSendsNoCurrentOneAndReloadsTheUser) {
  // Set before the sign-in because the controller takes its user from there; the ASSERT below
  // confirms that it arrived.
  account->user["hasPassword"] = false;
  signIn();
  ASSERT_EQ(passwordMode(controller->user()), PasswordMode::Set);
  int changes = 0;
  QObject::connect(controller.get(), &AccountController::changed, controller.get(), [&] { ++changes; });
  // Signing in may already have loaded the user, so the count is taken here and the change must
  // add exactly one load.
  const int mes = server.countFor("/v1/app/me");
  await(controller->changePassword(QString(), QStringLiteral("abcd"), QStringLiteral("abcd")));
  // An empty current password is left out of the body rather than sent as an empty text.
  EXPECT_FALSE(lastBody("/v1/me/password").contains("currentPassword"));
  EXPECT_EQ(server.countFor("/v1/app/me"), mes + 1);
  EXPECT_EQ(controller->user()->hasPassword, true);
  EXPECT_EQ(passwordMode(controller->user()), PasswordMode::Change);
  // The reloaded user is also written to the cache file, so a later start does not come up in Set
  // mode again.
  EXPECT_EQ(cache()["user"]["hasPassword"], true);
  // At least one signal is asked for; how many the change sends is left open.
  EXPECT_GE(changes, 1);
}

TEST_F(PasswordControllerTest, ARefusedChangeReachesTheCallerWithItsField) {
  signIn();
  // The wrong password is caught by the service, not by the controller. The error keeps its field
  // map on the way up, which is what lets the form put the message at the right field.
  const AccountException e = accountFailure(controller->changePassword(QStringLiteral("sai"), QStringLiteral("abcd"), QStringLiteral("abcd")));
  EXPECT_EQ(e.fields().value(QStringLiteral("currentPassword")), u8("mật khẩu hiện tại không đúng"));
  EXPECT_EQ(account->password, QStringLiteral("matkhau123"));
  EXPECT_TRUE(controller->isSignedIn());
}

TEST_F(PasswordControllerTest, ADeletionForgetsTheSignInHere) {
  signIn();
  account->deleteNeedsPassword = true;
  int changes = 0;
  QObject::connect(controller.get(), &AccountController::changed, controller.get(), [&] { ++changes; });
  await(controller->deleteAccount(QStringLiteral("matkhau123")));
  const Json body = lastBody("/v1/app/me/delete-account");
  EXPECT_EQ(body["password"], "matkhau123");
  // The caller passes only the password; the confirmation is added to the request on the way.
  EXPECT_EQ(body["confirm"], true);
  EXPECT_TRUE(account->deleted);
  EXPECT_FALSE(controller->isSignedIn());
  EXPECT_FALSE(controller->user());
  EXPECT_EQ(controller->unreadCount(), 0);
  EXPECT_FALSE(storage.values.contains(QStringLiteral("sorvane.tokens")));
  const Json file = cache();
  // The key stays in the file with a null value. It is asserted first because reading a missing
  // key of a const Json is undefined.
  ASSERT_TRUE(file.contains("user"));
  EXPECT_TRUE(file["user"].is_null());
  EXPECT_GE(changes, 1);
  // No sign-out request: the service ended the sessions itself.
  libtest::spin(20);
  // The short spin before this gives a late request time to arrive; without it a zero would prove
  // little.
  EXPECT_EQ(accounts.logouts(), 0);
}

// The sign-in is dropped only once the service has accepted the deletion. After either refusal the
// controller is still signed in and the token pair is still stored.
TEST_F(PasswordControllerTest, RefusedDeletionsLeaveTheSignIn) {
  signIn();
  // Without a needed password: the password field's message.
  const AccountException wrong = accountFailure(controller->deleteAccount(std::nullopt));
  EXPECT_TRUE(wrong.fields().contains(QStringLiteral("password")));
  // No password given means no key in the body, not an empty or null value.
  EXPECT_FALSE(lastBody("/v1/app/me/delete-account").contains("password"));
  // Blocked after the check said nothing blocks: the next check names the blockers.
  account->blockersAtDelete = Json::array({"thuê máy đang chạy"});
  // The code tells a blocked deletion from a wrong password, and the password sent here is the
  // right one.
  EXPECT_EQ(accountFailure(controller->deleteAccount(QStringLiteral("matkhau123"))).code(), QStringLiteral("USER_DELETE_BLOCKED"));
  EXPECT_TRUE(controller->isSignedIn());
  EXPECT_TRUE(storage.values.contains(QStringLiteral("sorvane.tokens")));
  EXPECT_FALSE(account->deleted);
  EXPECT_EQ(await(controller->getDeleteCheck()).blockers, QList<QString>{u8("thuê máy đang chạy")});
}

TEST_F(PasswordControllerTest, DeleteCheckAnswers) {
  signIn();
  // Odd answers fall to the careful side: needsPassword is true unless the service sends a real
  // false, so the text "false" still asks for the password. From the list 1, "số dư", null and an
  // object only the text is kept.
  const struct {
    const char* name;
    Json data;
    QList<QString> blockers;
    bool needsPassword;
  } cases[] = {
      {"not a map", Json::array({"a"}), {}, true},
      {"null", Json(), {}, true},
      {"non-text blockers dropped", Json{{"blockers", {1, "số dư", nullptr, {{"x", 1}}}}, {"needsPassword", false}},
       {u8("số dư")}, false},
      {"needsPassword not a flag", Json{{"needsPassword", "false"}}, {}, true},
  };
  for (const auto& c : cases) {
    account->deleteCheckData = c.data;
    const DeleteAccountCheck check = await(controller->getDeleteCheck());
    EXPECT_EQ(check.blockers, c.blockers) << c.name;
    EXPECT_EQ(check.needsPassword, c.needsPassword) << c.name;
  }
  // Blockers that are no list: a clear failure (the generic text), not a crash.
  account->deleteCheckData = Json{{"blockers", "số dư"}};
  QFuture<DeleteAccountCheck> broken = controller->getDeleteCheck();
  std::exception_ptr error;
  // Catches whatever is thrown, because the promise tested is the text shown for it and not its
  // type.
  try {
    await(broken);
  } catch (...) {
    error = std::current_exception();
  }
  ASSERT_TRUE(error);
  EXPECT_EQ(apiErrorText(error), u8("Có Lỗi Xảy Ra — Thử Lại Sau"));
}

// What secret-tool finds for the key of the application's service; none when nothing.
std::optional<QString> keyringLookup(const QString& key) {
  QProcess p;
  p.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Kavrilo"),
                                          QStringLiteral("user"), key});
  // A tool that cannot start, one that runs past 30 seconds and one that finds nothing all give
  // the same empty result.
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(Keyring, ADeletedAccountLeavesNoTokenPairInTheKeyring) {
  // Needs a session bus with an unlocked keyring, which an ordinary run does not have.
  if (qEnvironmentVariable("KV_KEYRING") != QLatin1String("unlocked")) GTEST_SKIP() << "run by AccountKeyring.Unlocked";
  testservice::Server server;
  testservice::AccountService accounts{server};
  accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"));
  ApiClient api(clientConfig(server));
  KeychainStorage storage;
  QTemporaryDir dir;
  AccountController controller(AccountControllerParts{&api, JsonFileStore(dir.filePath(QStringLiteral("account.json"))), &storage, {}});
  await(controller.applyLogin(await(api.login(QStringLiteral("an"), QStringLiteral("matkhau123")))));
  // Must hold before the deletion: the lookup also gives none when the tool fails, so the check
  // afterwards means something only if this one found the pair.
  ASSERT_TRUE(keyringLookup(QStringLiteral("sorvane.tokens")));
  await(controller.deleteAccount(QStringLiteral("matkhau123")));
  EXPECT_EQ(keyringLookup(QStringLiteral("sorvane.tokens")), std::nullopt);
  const Json file = Json::parse(apptest::readAll(dir.filePath(QStringLiteral("account.json"))).toStdString(), nullptr, false);
  EXPECT_TRUE(file.contains("user") && file["user"].is_null());
}

}  // namespace
