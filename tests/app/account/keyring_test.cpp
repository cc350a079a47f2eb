// The secure storage on the desktop's real keyring (gnome-keyring through the Secret Service):
// values stored, read and removed; a sign-in's token pair found by secret-tool and nowhere else;
// a locked keyring whose prompt nobody answers, which holds no caller past the bound; and no
// session bus at all, where the tokens live in memory only. Each group runs in its own ctest
// entry (see CMakeLists.txt) and skips elsewhere.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "account/account_controller.h"
#include "account/secure_storage.h"
#include "account_service.h"
#include "account_test_support.h"
#include "app/common/test_files.h"

using namespace accounttest;

namespace {


// What secret-tool finds for the key of the application's service; none when nothing.
std::optional<QString> lookup(const QString& key) {
  QProcess p;
  p.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Kavrilo"),
                                          QStringLiteral("user"), key});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(p.readAllStandardOutput());
}

bool promptShown() {
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "gcr-prompter") return true;
  }
  return false;
}

// A controller over the keyring and the local test service.
struct SignedInWorld {
  SignedInWorld() {
    accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"));
    api = std::make_unique<ApiClient>(clientConfig(server));
  }
  std::unique_ptr<AccountController> controller() {
    return std::make_unique<AccountController>(
        AccountControllerParts{api.get(), JsonFileStore(dir.filePath(QStringLiteral("account.json"))), &storage, {}});
  }
  void signIn(AccountController& c) {
    await(c.applyLogin(await(api->login(QStringLiteral("an"), QStringLiteral("matkhau123")))));
  }
  testservice::Server server;
  testservice::AccountService accounts{server};
  KeychainStorage storage;
  QTemporaryDir dir;
  std::unique_ptr<ApiClient> api;
};

TEST(Keyring, StoresReadsAndRemovesValues) {
  if (qEnvironmentVariable("KV_KEYRING") != QLatin1String("unlocked")) GTEST_SKIP() << "run by AccountKeyring.Unlocked";
  KeychainStorage storage(QStringLiteral("KavriloTest"));
  EXPECT_EQ(await(storage.read(QStringLiteral("k"))), std::nullopt);
  await(storage.write(QStringLiteral("k"), u8("giá trị ✓")));
  EXPECT_EQ(await(storage.read(QStringLiteral("k"))), u8("giá trị ✓"));
  await(storage.write(QStringLiteral("k"), QStringLiteral("v2")));
  EXPECT_EQ(await(storage.read(QStringLiteral("k"))), QStringLiteral("v2"));
  await(storage.remove(QStringLiteral("k")));
  EXPECT_EQ(await(storage.read(QStringLiteral("k"))), std::nullopt);
  EXPECT_NO_THROW(await(storage.remove(QStringLiteral("k"))));
}

TEST(Keyring, TheTokenPairIsInTheKeyringOnlyWhileSignedIn) {
  if (qEnvironmentVariable("KV_KEYRING") != QLatin1String("unlocked")) GTEST_SKIP() << "run by AccountKeyring.Unlocked";
  SignedInWorld world;
  auto controller = world.controller();
  await(controller->loadCache());
  EXPECT_EQ(lookup(QStringLiteral("sorvane.tokens")), std::nullopt);
  world.signIn(*controller);
  const std::optional<QString> stored = lookup(QStringLiteral("sorvane.tokens"));
  ASSERT_TRUE(stored);
  const std::optional<AuthTokens> pair = AuthTokens::fromJson(Json::parse(stored->toStdString(), nullptr, false));
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair, controller->tokens());
  // Not in the cache, and a new process reads the pair from the keyring.
  const QByteArray cache = apptest::readAll(world.dir.filePath(QStringLiteral("account.json")));
  EXPECT_FALSE(cache.contains(pair->accessToken.toUtf8()));
  EXPECT_FALSE(cache.contains(pair->refreshToken.toUtf8()));
  auto next = world.controller();
  await(next->loadCache());
  EXPECT_TRUE(next->isSignedIn());
  await(controller->logout());
  EXPECT_EQ(lookup(QStringLiteral("sorvane.tokens")), std::nullopt);
  // The sign-out that went to the service finishes before the test ends.
  EXPECT_TRUE(waitUntil([&] { return world.accounts.logouts() == 1; }));
  libtest::spin(20);
}

TEST(KeyringLocked, AReadWaitingForItsPromptEndsAtTheBound) {
  const QString mode = qEnvironmentVariable("KV_KEYRING");
  if (mode == QLatin1String("seed")) {
    // The pair that the locked keyring will hold.
    KeychainStorage storage;
    await(storage.write(QStringLiteral("sorvane.tokens"), QStringLiteral(R"({"accessToken":"a","refreshToken":"r"})")));
    return;
  }
  if (mode != QLatin1String("locked")) GTEST_SKIP() << "run by AccountKeyring.Prompting";
  RecordingClock clock;
  setAppClockForTesting(&clock);
  {
    SignedInWorld world;
    auto controller = world.controller();
    LogCapture log;
    QFuture<void> load = controller->loadCache();
    ASSERT_TRUE(waitUntil(promptShown, 30000));
    EXPECT_FALSE(load.isFinished());
    clock.advance(KeychainStorage::kBoundMs);
    await(load);
    EXPECT_FALSE(controller->tokens());
    EXPECT_TRUE(log.text().contains(u8("Đọc token lỗi: kho bảo mật không trả lời")));
  }
  setAppClockForTesting(nullptr);
}

TEST(KeyringAbsent, WithoutASessionBusTheTokensLiveInMemoryOnly) {
  if (qEnvironmentVariable("KV_KEYRING_ABSENT") != QLatin1String("1")) GTEST_SKIP() << "run by AccountKeyring.NoBus";
  SignedInWorld world;
  auto controller = world.controller();
  LogCapture log;
  await(controller->loadCache());
  world.signIn(*controller);
  EXPECT_TRUE(controller->isSignedIn());
  auto next = world.controller();
  await(next->loadCache());
  EXPECT_FALSE(next->isSignedIn());
  const QString text = log.text();
  EXPECT_TRUE(text.contains(u8("Đọc token lỗi: ")));
  EXPECT_TRUE(text.contains(u8("Lưu token lỗi: ")));
  EXPECT_FALSE(text.contains(controller->tokens()->accessToken));
}

}  // namespace
