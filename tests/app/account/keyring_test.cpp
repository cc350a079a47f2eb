// The secure storage on the desktop's real keyring (gnome-keyring through the Secret Service):
// values stored, read and removed; a sign-in's token pair found by secret-tool and nowhere else;
// a locked keyring whose prompt nobody answers, which holds no caller past the bound; a desktop
// with no keyring at all, where the first start asks nothing; and no session bus at all, where
// the tokens live in memory only. Each group runs in its own ctest
// entry (see CMakeLists.txt) and skips elsewhere.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "account/account_controller.h"
#include "account/device_identity.h"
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

// A keyring prompt of this test's own session bus (other tests on the machine show theirs).
bool promptShown() {
  const QByteArray bus = "DBUS_SESSION_BUS_ADDRESS=" + qgetenv("DBUS_SESSION_BUS_ADDRESS");
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "gcr-prompter") continue;
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(bus)) return true;
  }
  return false;
}

// The Secret Service's answer to a call on the service object; an invalid variant on an error.
QVariant secrets(const QString& interface, const QString& method, const QVariantList& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                     QStringLiteral("/org/freedesktop/secrets"), interface, method);
  call.setArguments(arguments);
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 20000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().constFirst();
}

// The path of the collection behind the "default" alias ("/" for none).
QString defaultCollection() {
  return secrets(QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"), {QStringLiteral("default")})
      .value<QDBusObjectPath>()
      .path();
}

// The paths of every collection the service has.
QStringList collections() {
  const QVariant v = secrets(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                             {QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Collections")});
  QStringList out;
  const QVariant inner = v.value<QDBusVariant>().variant();
  if (inner.canConvert<QList<QDBusObjectPath>>() && inner.metaType() != QMetaType::fromType<QDBusArgument>()) {
    for (const QDBusObjectPath& p : inner.value<QList<QDBusObjectPath>>()) out << p.path();
    return out;
  }
  const QDBusArgument list = inner.value<QDBusArgument>();
  list.beginArray();
  while (!list.atEnd()) {
    QDBusObjectPath path;
    list >> path;
    out << path.path();
  }
  list.endArray();
  return out;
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

TEST(Keyring, AQuietWriteGoesIntoAnUnlockedDefaultCollection) {
  if (qEnvironmentVariable("KV_KEYRING") != QLatin1String("unlocked")) GTEST_SKIP() << "run by AccountKeyring.Unlocked";
  KeychainStorage storage(QStringLiteral("KavriloTest"));
  EXPECT_TRUE(await(secretStoreOpen(&storage, KeychainStorage::kBoundMs)));
  EXPECT_TRUE(await(storage.writeIfOpen(QStringLiteral("quiet"), QStringLiteral("v"))));
  EXPECT_EQ(await(storage.read(QStringLiteral("quiet"))), QStringLiteral("v"));
  await(storage.remove(QStringLiteral("quiet")));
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

// Before any prompt of the test below: a quiet write leaves a locked keyring locked.
TEST(KeyringLocked, AQuietWriteAsksForNoUnlock) {
  if (qEnvironmentVariable("KV_KEYRING") != QLatin1String("locked")) GTEST_SKIP() << "run by AccountKeyring.Prompting";
  KeychainStorage storage;
  EXPECT_FALSE(await(storage.writeIfOpen(QStringLiteral("sorvane.device_id"), QStringLiteral("id"))));
  libtest::spin(1000);
  EXPECT_FALSE(promptShown());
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

// A fresh account whose desktop made no keyring: the first start keeps the device id in its
// file and meets the user with no prompt; nothing is created before a secret must be kept.
TEST(KeyringNoDefault, TheFirstStartAsksNothingAndMakesNoKeyring) {
  if (qEnvironmentVariable("KV_KEYRING") != QLatin1String("nodefault")) GTEST_SKIP() << "run by AccountKeyring.NoDefault";
  ASSERT_EQ(defaultCollection(), QStringLiteral("/"));
  const QStringList before = collections();
  QTemporaryDir dir;
  KeychainStorage storage;
  DeviceIdSources sources{dir.filePath(QStringLiteral("device-id")), &storage};
  QObject context;
  const QString id = await(loadOrCreateDeviceId(context, sources));
  EXPECT_FALSE(id.isEmpty());
  EXPECT_EQ(QString::fromUtf8(apptest::readAll(dir.filePath(QStringLiteral("device-id")))), id);
  EXPECT_FALSE(await(storage.writeIfOpen(QStringLiteral("sorvane.device_id"), id)));
  libtest::spin(1500);  // time for a prompt that would come
  EXPECT_FALSE(promptShown());
  EXPECT_EQ(defaultCollection(), QStringLiteral("/"));
  EXPECT_EQ(collections(), before);
  EXPECT_EQ(await(storage.read(QStringLiteral("sorvane.device_id"))), std::nullopt);
  // The sign-in's write is the one that may ask: here the keyring asks for a new password.
  KeychainStorage signIn(QStringLiteral("Kavrilo"), 3000);
  QFuture<void> tokens = signIn.write(QStringLiteral("sorvane.tokens"), QStringLiteral("{}"));
  EXPECT_TRUE(waitUntil(promptShown, 30000)) << "this keyring asks on a write";
  EXPECT_TRUE(waitUntil([&] { return tokens.isFinished(); }, 30000));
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
