// The profile, e-mail and security rules without widgets (the address a code request names, the
// code check, the key for display, the avatar and QR picture checks, the device-lock subtitle),
// and the controller's profile and security operations against the local test service over
// TLS: what goes on the wire, what changes in the user and the cache, and what does not.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include "account/account_controller.h"
#include "account/profile_rules.h"
#include "account_service.h"
#include "account_test_support.h"
#include "app/common/test_files.h"

using namespace accounttest;

namespace {

// Encodes a black picture in memory through the Qt writer that `format` names. An encoder that is
// not installed fails the expectation with the format's name, so a missing WebP plugin shows up
// here and not as a puzzling refusal later.
QByteArray pictureOf(int w, int h, const char* format) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::black);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return bytes;
}

QByteArray pngOf(int w, int h) { return pictureOf(w, h, "PNG"); }

// Both arguments stay optional so that a test can tell an absent value from an empty address or a
// plain false, which the rules treat as separate inputs.
AccountUser userWith(std::optional<QString> email, std::optional<bool> verified) {
  AccountUser u;
  u.id = QStringLiteral("u1");
  u.username = QStringLiteral("an");
  u.email = std::move(email);
  u.emailVerified = verified;
  return u;
}

// The address and the flag are varied one at a time. An unknown flag counts as unverified, and an
// empty address counts as none even when the flag is true.
TEST(ProfileRules, VerifiedEmailNeedsTheFlagAndAnAddress) {
  EXPECT_FALSE(hasVerifiedEmail(std::nullopt));
  EXPECT_TRUE(hasVerifiedEmail(userWith(QStringLiteral("a@b.c"), true)));
  EXPECT_FALSE(hasVerifiedEmail(userWith(QStringLiteral("a@b.c"), std::nullopt)));
  EXPECT_FALSE(hasVerifiedEmail(userWith(QStringLiteral("a@b.c"), false)));
  EXPECT_FALSE(hasVerifiedEmail(userWith(QString(), true)));
  EXPECT_FALSE(hasVerifiedEmail(userWith(std::nullopt, true)));
}

TEST(ProfileRules, OwnAddressInAnyLetterCaseNamesNoAddress) {
  const AccountUser own = userWith(QStringLiteral("An@Example.org"), false);
  // Blanks around the text are dropped and both sides are compared without letter case, so this
  // text equals the account's own address. The nullopt then goes to the code request, which leaves
  // the address out.
  EXPECT_EQ(emailForRequest(QStringLiteral("  aN@EXAMPLE.ORG "), own), std::nullopt);
  // Another address comes back trimmed and in lower case, the form in which it is sent.
  EXPECT_EQ(emailForRequest(QStringLiteral(" Moi@Example.org"), own), QStringLiteral("moi@example.org"));
  // Without an address of its own, an empty text is the account's (empty) address.
  EXPECT_EQ(emailForRequest(QString(), userWith(std::nullopt, false)), std::nullopt);
  // With no user there is nothing to compare with, so the typed address is kept.
  EXPECT_EQ(emailForRequest(QStringLiteral("x@y.z"), std::nullopt), QStringLiteral("x@y.z"));
  // Only the two marks are looked for, an @ and a dot; each of the refused texts lacks one of
  // them.
  EXPECT_TRUE(hasEmailMarks(QStringLiteral("a@b.c")));
  EXPECT_FALSE(hasEmailMarks(QStringLiteral("a@bc")));
  EXPECT_FALSE(hasEmailMarks(QStringLiteral("ab.c")));
  // The arguments are: sending now, seconds until the next send, and sent before. They are weighed
  // in that order, so a running request hides the 30 seconds left, and a countdown hides the plain
  // resend label.
  EXPECT_EQ(emailSendLabel(true, 30, true), u8("Đang Gửi…"));
  EXPECT_EQ(emailSendLabel(false, 60, true), u8("Gửi Lại (60)"));
  EXPECT_EQ(emailSendLabel(false, 0, true), u8("Gửi Lại"));
  EXPECT_EQ(emailSendLabel(false, 0, false), u8("Gửi Mã"));
}

TEST(ProfileRules, CodesAreSixDigitsOnceBlanksAreGone) {
  const struct {
    const char* typed;
    bool valid;
  } cases[] = {
      {"123456", true}, {" 12 34\t56 ", true}, {"12345", false}, {"1234567", false},
      {"12345a", false}, {"", false}, {"١٢٣٤٥٦", false},  // other digits than 0-9
  };
  // Blanks inside the text are removed before counting: " 12 34\t56 " loses two kinds of blank and
  // has six digits left. The last row guards against a Unicode digit test such as QChar::isDigit,
  // which would accept those characters.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(isValidTwoFactorCode(u8(c.typed)), c.valid);
  }
  // A line break, as a pasted code may carry, counts as a blank too.
  EXPECT_EQ(codeWithoutBlanks(QStringLiteral(" 12 34\n56")), QStringLiteral("123456"));
}

TEST(ProfileRules, KeyIsShownInGroupsOfFour) {
  EXPECT_EQ(groupSecretKey(QStringLiteral("JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI")),
            QStringLiteral("JBSW Y3DP EHPK 3PXP JBSW Y3DP EHPK 3PXP"));
  // A length that is no multiple of four leaves a short last group, here 4 + 2, and no blank at
  // the end.
  EXPECT_EQ(groupSecretKey(QStringLiteral("ABCDEF")), QStringLiteral("ABCD EF"));
  EXPECT_EQ(groupSecretKey(QString()), QString());
}

TEST(ProfileRules, AvatarFilesAreCheckedBeforeTheyAreSent) {
  QByteArray exact = pngOf(8, 8);
  // The padding brings the file to the limit without touching its picture, so this case and the
  // one a byte longer differ in size alone.
  exact.append(QByteArray(kMaxAvatarBytes - exact.size(), '\0'));  // after IEND: still the picture
  // Pins the limit at 2 * 1024 * 1024 bytes, the 2MB that the refusal text promises; changing the
  // constant alone fails here.
  ASSERT_EQ(exact.size(), 2097152);
  EXPECT_EQ(avatarRefusal(exact), std::nullopt);
  EXPECT_EQ(avatarRefusal(exact + '\0'), AvatarRefusal::TooLarge);
  EXPECT_EQ(avatarRefusal(QByteArray()), AvatarRefusal::NotAnImage);
  EXPECT_EQ(avatarRefusal("not a picture at all"), AvatarRefusal::NotAnImage);
  // A PNG signature over broken data.
  EXPECT_EQ(avatarRefusal(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'x')), AvatarRefusal::NotAnImage);
  // WebP and JPEG are decoded and checked as a PNG is.
  EXPECT_EQ(avatarRefusal(pictureOf(8, 8, "WEBP")), std::nullopt);
  EXPECT_EQ(avatarRefusal(pictureOf(8, 8, "JPEG")), std::nullopt);
  // A container header with no picture behind it. The length is passed because the literal holds
  // zero bytes, at which a plain C string would end.
  EXPECT_EQ(avatarRefusal(QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16)), AvatarRefusal::NotAnImage);
  // The first 30 bytes still hold the size of the picture but not its pixels, so reading the
  // header alone is not enough to accept a file.
  EXPECT_EQ(avatarRefusal(pictureOf(8, 8, "WEBP").left(30)), AvatarRefusal::NotAnImage);
  // A WebP whose header claims more pixels than any avatar may have.
  QByteArray wide = pictureOf(8, 8, "WEBP");
  ASSERT_GE(wide.size(), 30);
  // The offsets below hold only for a lossy WebP, whose first chunk has this tag. Another kind
  // keeps its size elsewhere, and the patch would then damage unrelated bytes.
  ASSERT_EQ(wide.mid(12, 4), QByteArray("VP8 "));
  // Width and height are stored low byte first in 14 bits each: 0xFF and 0x3F make 0x3FFF, or
  // 16383. Together that is over 268 million pixels, claimed by a file of very few bytes.
  wide[26] = char(0xFF);
  wide[27] = char(0x3F);  // 16383 wide
  wide[28] = char(0xFF);
  wide[29] = char(0x3F);  // 16383 high
  EXPECT_EQ(avatarRefusal(wide), AvatarRefusal::NotAnImage);
  EXPECT_EQ(avatarRefusalText(AvatarRefusal::TooLarge), u8("Ảnh Tối Đa 2MB — Chọn Ảnh Nhỏ Hơn"));
}

TEST(ProfileRules, QrPictureOnlyFromASanePng) {
  EXPECT_FALSE(qrPicture(pngOf(41, 41)).isNull());
  EXPECT_TRUE(qrPicture(std::nullopt).isNull());
  // A JPEG (or anything else) behind a PNG data URL, and a 10 MB PNG, are not shown.
  QImage small(16, 16, QImage::Format_RGB32);
  // A reader left to detect the format by content would decode this JPEG happily, so the check has
  // to insist on PNG.
  small.fill(Qt::white);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  small.save(&buffer, "JPEG");
  EXPECT_TRUE(qrPicture(jpeg).isNull());
  // The picture in front is readable and the zeros follow its end, so the refusal can come only
  // from the size.
  EXPECT_TRUE(qrPicture(pngOf(8, 8) + QByteArray(10 * 1024 * 1024, '\0')).isNull());
}

TEST(ProfileRules, DeviceLockSubtitleNamesTheOtherPc) {
  AccountUser locked = userWith(std::nullopt, std::nullopt);
  // The second argument says whether the lock is on this PC. Without a lock it makes no difference
  // that a user exists: both calls give the general text.
  EXPECT_EQ(deviceLockSubtitle(locked, false), u8("Chỉ Vào Được App Ở Máy Này"));
  EXPECT_EQ(deviceLockSubtitle(std::nullopt, false), u8("Chỉ Vào Được App Ở Máy Này"));
  locked.deviceLockMac = QStringLiteral("AA:BB:CC:DD:EE:FF");
  // A lock elsewhere whose PC has no name still has to be told apart from no lock, so the text
  // speaks of another PC in general.
  EXPECT_EQ(deviceLockSubtitle(locked, false), u8("Đang Khóa Vào Máy Khác"));
  // The same user with the same lock: the flag outweighs the stored MAC.
  EXPECT_EQ(deviceLockSubtitle(locked, true), u8("Chỉ Vào Được App Ở Máy Này"));
  locked.deviceLockName = QStringLiteral("Linux · may-van-phong");
  EXPECT_EQ(deviceLockSubtitle(locked, false), u8("Đang Khóa Vào Linux · may-van-phong"));
}

// Each test gets its own service, cache directory and controller, with one account to sign in to.
// Tests drive the controller, then compare three places: the last request at the server, the user
// in memory and account.json.
class ProfileControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock goes in before the client and the controller are built, so neither starts on the
    // real time.
    setAppClockForTesting(&clock);
    account = &accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"), QStringLiteral("an@example.org"));
    api = std::make_unique<ApiClient>(clientConfig(server));
    identity.deviceId = QStringLiteral("0123456789abcdef0123456789abcdef");
    identity.deviceName = QStringLiteral("Linux · may-test");
    // The loader captures a copy, so the controller's identity does not depend on this fixture's
    // member, which tests read for the expected values.
    const DeviceIdentity id = identity;
    controller = std::make_unique<AccountController>(AccountControllerParts{
        api.get(), JsonFileStore(dir.filePath(QStringLiteral("account.json"))), &storage, [id] { return readyFuture(id); }});
  }
  void TearDown() override {
    // The controller goes first, while the test clock is still installed. The clock must be taken
    // out afterwards because it dies with the fixture, and the global pointer would otherwise
    // dangle into the next test.
    controller.reset();
    setAppClockForTesting(nullptr);
  }
  // Logs in over the wire and hands the answer to the controller, as a real sign-in does. Profile
  // and security calls need this first, since they fail without a user.
  void signIn() { await(controller->applyLogin(await(api->login(QStringLiteral("an"), QStringLiteral("matkhau123"))))); }
  // Gives a null value when no request has reached the path.
  Json lastBody(const QByteArray& path) const {
    const std::optional<testservice::Request> r = server.lastFor(path);
    return r ? r->json() : Json();
  }
  // Reads the file anew on each call, so it shows what was really stored. Parsing without
  // exceptions turns unreadable text into a discarded value.
  Json cachedUser() const {
    return Json::parse(apptest::readAll(dir.filePath(QStringLiteral("account.json"))).toStdString(), nullptr, false)["user"];
  }

  // Members are destroyed in reverse order, so the server outlives the service attached to it, and
  // the client and storage outlive the controller that holds pointers to them.
  testservice::Server server;
  testservice::AccountService accounts{server};
  // Points into the service's own record. Changing it alters what the service answers next, while
  // the controller notices nothing until it asks.
  testservice::AccountService::Account* account = nullptr;
  MemoryStorage storage;
  QTemporaryDir dir;
  RecordingClock clock;
  DeviceIdentity identity;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<AccountController> controller;
};

TEST_F(ProfileControllerTest, ProfileAndAvatarReplaceOnlyWhatTheServiceSent) {
  signIn();
  int notified = 0;
  // Connected after the sign-in, so the login's own notifications are not counted.
  QObject::connect(controller.get(), &AccountController::changed, [&] { ++notified; });
  await(controller->updateProfile(QStringLiteral("Bình"), QStringLiteral("0901"), std::nullopt, std::nullopt, std::nullopt));
  const Json body = lastBody("/v1/me/profile");
  EXPECT_EQ(body["displayName"], "Bình");
  // Two absent values travel differently: a birth date as an empty text, the gender as null.
  EXPECT_EQ(body["birthDate"], "");
  EXPECT_TRUE(body["gender"].is_null());
  EXPECT_EQ(controller->user()->displayName, u8("Bình"));
  EXPECT_EQ(cachedUser()["phone"], "0901");
  // A refusal names its field and changes nothing.
  const AccountException refused =
      accountFailure(controller->updateProfile(QString(), QString(), std::nullopt, std::nullopt, std::nullopt));
  EXPECT_TRUE(refused.fields().contains(QStringLiteral("displayName")));
  EXPECT_EQ(controller->user()->displayName, u8("Bình"));

  // Comparing the whole user with this copy, changed in one field, shows that the upload leaves
  // every other field alone.
  const AccountUser before = *controller->user();
  // A quote would end the quoted file name and a line break would start a header of its own. Just
  // these characters are dropped, so the rest of the name stays readable on one line.
  await(controller->uploadAvatar(pngOf(4, 4), QStringLiteral("a\"b\r\nX-Evil: 1.png")));
  const std::optional<testservice::Request> upload = server.lastFor("/v1/me/avatar");
  ASSERT_TRUE(upload);
  EXPECT_TRUE(upload->body.contains("filename=\"abX-Evil: 1.png\""));
  EXPECT_TRUE(upload->body.contains("Content-Type: image/png"));
  AccountUser expected = before;
  expected.avatarUrl = QStringLiteral("/uploads/avatar-1.png");
  EXPECT_EQ(*controller->user(), expected);
  EXPECT_EQ(cachedUser()["avatarUrl"], "/uploads/avatar-1.png");
  // One for the saved profile and one for the avatar; the refused update in between must not
  // notify.
  EXPECT_EQ(notified, 2);
}

TEST_F(ProfileControllerTest, EmailCodeIsSentAndConfirmedForTheRequestedAddress) {
  signIn();
  // False means that a code went out; true, further down, means that the address needed none.
  EXPECT_FALSE(await(controller->sendEmailOtp(std::nullopt)));
  EXPECT_FALSE(lastBody("/v1/me/email-verification/otp").contains("email"));
  EXPECT_EQ(accountFailure(controller->verifyEmail(QStringLiteral("000000"), std::nullopt)).fields().value(QStringLiteral("otp")),
            u8("mã xác minh không đúng"));
  // The blanks typed around the code are gone before it is sent, as the next line shows.
  await(controller->verifyEmail(QStringLiteral(" 246810 "), std::nullopt));
  EXPECT_EQ(lastBody("/v1/me/email-verification/verify")["otp"], "246810");
  EXPECT_TRUE(hasVerifiedEmail(controller->user()));
  // Verified already: the service says so and the user is reloaded.
  account->user["emailVerifiedAt"] = "2026-01-01T00:00:00Z";
  EXPECT_TRUE(await(controller->sendEmailOtp(std::nullopt)));
  // Another address.
  EXPECT_FALSE(await(controller->sendEmailOtp(QStringLiteral("moi@example.org"))));
  EXPECT_EQ(lastBody("/v1/me/email-verification/otp")["email"], "moi@example.org");
  // The new address goes along with the code again, and after the confirmation it replaces the
  // user's e-mail.
  await(controller->verifyEmail(QStringLiteral("246810"), QStringLiteral("moi@example.org")));
  EXPECT_EQ(controller->user()->email, QStringLiteral("moi@example.org"));
}

TEST_F(ProfileControllerTest, TwoFactorAndDeviceLockFollowTheService) {
  signIn();
  const TwoFactorSetup setup = await(controller->setupTwoFactor());
  EXPECT_EQ(setup.secret, QStringLiteral("JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI"));
  // The key is usable without a picture, so an absent QR is no failure of the setup.
  EXPECT_EQ(setup.qrImage, std::nullopt);
  EXPECT_EQ(accountFailure(controller->enableTwoFactor(QStringLiteral("111111"))).fields().value(QStringLiteral("code")),
            u8("mã không đúng"));
  // Compared with true because the flag is optional: both unknown and false are fine here, as long
  // as the wrong code did not turn it on.
  EXPECT_NE(controller->user()->twoFactorEnabled, true);
  await(controller->enableTwoFactor(QStringLiteral("135790")));
  EXPECT_EQ(controller->user()->twoFactorEnabled, true);
  EXPECT_EQ(cachedUser()["twoFactorEnabled"], true);
  await(controller->disableTwoFactor(QStringLiteral("135790")));
  EXPECT_EQ(controller->user()->twoFactorEnabled, false);

  // The lock names this PC by the identity's MAC form and name; the subtitle's test ignores case.
  EXPECT_FALSE(controller->isLockedToThisDevice());
  account->user["emailVerifiedAt"] = "2026-01-01T00:00:00Z";
  await(controller->enableDeviceLock());
  const Json lock = lastBody("/v1/app/security/device-lock");
  // The MAC is derived from the device id, so the same id gives the same lock on every run.
  EXPECT_EQ(QString::fromStdString(lock["mac"].get<std::string>()), deviceMacFromId(identity.deviceId));
  EXPECT_EQ(QString::fromStdString(lock["name"].get<std::string>()), identity.deviceName);
  EXPECT_EQ(controller->user()->deviceLockMac, deviceMacFromId(identity.deviceId));
  EXPECT_TRUE(controller->isLockedToThisDevice());
  // The service may write the MAC in another letter case. The reload brings the changed text into
  // the user before the comparison is tried again.
  account->user["deviceLock"]["mac"] = deviceMacFromId(identity.deviceId).toLower().toStdString();
  await(controller->reloadUser());
  EXPECT_TRUE(controller->isLockedToThisDevice());
  await(controller->disableDeviceLock());
  // Locking and unlocking share one path, so the method is what tells them apart.
  EXPECT_EQ(server.lastFor("/v1/app/security/device-lock")->method, "DELETE");
  EXPECT_EQ(controller->user()->deviceLockMac, std::nullopt);
  EXPECT_FALSE(controller->isLockedToThisDevice());
}

TEST_F(ProfileControllerTest, SignedOutAndReadOnlyCallsFailBeforeAnyRequest) {
  // Asked before signIn(), so the code comes from the controller's own check for a user.
  EXPECT_EQ(accountFailure(controller->sendEmailOtp(std::nullopt)).code(), QStringLiteral("AUTH_UNAUTHENTICATED"));
  signIn();
  // Set after the sign-in, so that the missing user cannot be the reason for the next two
  // failures.
  controller->setReadOnly(true);
  EXPECT_EQ(accountFailure(controller->enableTwoFactor(QStringLiteral("135790"))).code(), QStringLiteral("APP_WINDOW_READONLY"));
  EXPECT_EQ(accountFailure(controller->uploadAvatar(pngOf(2, 2), QStringLiteral("a.png"))).code(), QStringLiteral("APP_WINDOW_READONLY"));
  // Counts cannot be negative, so a sum of zero means that neither path was reached.
  EXPECT_EQ(server.countFor("/v1/app/security/2fa/enable") + server.countFor("/v1/me/avatar"), 0);
}

}  // namespace
