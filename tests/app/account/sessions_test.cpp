// Sign-in sessions: how a session's device, system and end reason read (tables), and listing
// and signing out against the local test service, including a sign-out of the other devices
// that stops at the first refusal.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "account/account_controller.h"
#include "account/session_labels.h"
#include "account_service.h"
#include "account_test_support.h"
#include "session_service.h"

using namespace accounttest;

namespace {

// Checks the session labels on plain values, and the session calls of the account controller
// against the test service. The two table tests build a session in memory and compare the label
// functions' texts, with no server involved. The fixture tests share one signed-in controller:
// they fill the service's session list, call the controller, and read its answer or the service's
// record of revoked ids. Sessions come back and are revoked in the order they were added, so the
// order of the add calls is part of what is expected.
UserSession sessionOf(const QString& agent, std::optional<QString> deviceName = std::nullopt) {
  UserSession s;
  s.id = QStringLiteral("s");
  s.userAgent = agent;
  s.deviceName = std::move(deviceName);
  return s;
}

TEST(SessionLabels, DeviceAndSystemFollowTheFirstMatchingMarker) {
  struct Case {
    const char* agent;
    // Absent means that the session carries no name at all; a name of blanks is another input,
    // tried in the listing test below.
    std::optional<const char*> deviceName;
    const char* device;
    const char* os;
  };
  // A given name replaces the device label only, so the first row still reads Windows as its
  // system. Rows with several markers pin the order of the checks: the iPad agent contains Mac OS
  // X yet reads iOS, and the Android one contains Linux yet reads Android.
  const Case cases[] = {
      {"Kavrilo/1.2.0 (Windows NT 10.0)", "PC Phòng Khách", "PC Phòng Khách", "Windows"},
      {"Kavrilo/1.2.0 (Windows NT 10.0)", std::nullopt, "App Kavrilo · Windows", "Windows"},
      {"Kavrilo/1.2.0 (Linux; Test OS)", std::nullopt, "App Kavrilo · Linux", "Linux"},
      // Edge also names Chrome and Safari.
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36 Edg/120.0",
       std::nullopt, "Edge · Windows", "Windows"},
      {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36 OPR/105.0", std::nullopt,
       "Opera · Linux", "Linux"},
      {"Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Version/17.0 Mobile/15E148 Safari/604.1",
       std::nullopt, "Safari · iOS", "iOS"},
      {"Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/120.0 Mobile Safari/537.36", std::nullopt,
       "Chrome · Android", "Android"},
      {"Mozilla/5.0 (Macintosh; Intel Mac OS X 14.0; rv:121.0) Gecko/20100101 Firefox/121.0", std::nullopt,
       "Firefox · macOS", "macOS"},
      {"", std::nullopt, "Trình Duyệt · Máy Lạ", "Máy Lạ"},
      // Markers of browsers are case-sensitive, those of systems are not.
      {"curl/8.0 (WINDOWS) chrome/1", std::nullopt, "Trình Duyệt · Windows", "Windows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.agent);
    const UserSession s = sessionOf(u8(c.agent), c.deviceName ? std::optional<QString>(u8(*c.deviceName)) : std::nullopt);
    EXPECT_EQ(sessionDeviceLabel(s), u8(c.device));
    EXPECT_EQ(sessionOsLabel(s), u8(c.os));
  }
}

// The code is matched whole and in its case, so logout_all gets the same general text as an
// unknown code. Without a code the revoked flag decides: false reads as an expired sign-in, true
// as a sign-out. The last row shows that an empty code counts as unknown, not as absent.
TEST(SessionLabels, EndReasonsAreComparedExactly) {
  struct Case {
    std::optional<const char*> reason;
    bool revoked;
    const char* label;
  };
  const Case cases[] = {
      {"APP_REPLACED", true, "Bị Thay Bởi Máy Mới Đăng Nhập"},
      {"USER_REVOKED", true, "Bạn Đã Gỡ Phiên Này"},
      {"LOGOUT", true, "Đã Đăng Xuất"},
      {"LOGOUT_ALL", true, "Đăng Xuất Mọi Máy"},
      {"PASSWORD_CHANGED", true, "Đổi Mật Khẩu"},
      {"PASSWORD_RESET", true, "Đặt Lại Mật Khẩu"},
      {"PASSWORD_RESET_BY_ADMIN", true, "Admin Đặt Lại Mật Khẩu"},
      {"ADMIN_REVOKED", false, "Admin Gỡ"},
      {"USER_LOCKED", true, "Tài Khoản Bị Khóa"},
      {"DEVICE_LOCK", true, "Khóa Thiết Bị"},
      {"SOCIAL_RESET", true, "Đặt Lại Qua Đăng Nhập Mạng Xã Hội"},
      {"REFRESH_REUSE", true, "Nghi Lộ Phiên, Tự Đăng Xuất Để Bảo Vệ"},
      {std::nullopt, false, "Hết Hạn Đăng Nhập"},
      {std::nullopt, true, "Đã Đăng Xuất"},
      {"logout_all", true, "Đã Đăng Xuất"},
      {"SOMETHING_NEW", false, "Đã Đăng Xuất"},
      {"", false, "Đã Đăng Xuất"},
  };
  for (const Case& c : cases) {
    // The trace needs a real string, and (none) also keeps these rows apart from the one with an
    // empty code.
    SCOPED_TRACE(c.reason.value_or("(none)"));
    EXPECT_EQ(sessionEndReasonLabel(c.reason ? std::optional<QString>(u8(*c.reason)) : std::nullopt, c.revoked), u8(c.label));
  }
}

class SessionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"), QStringLiteral("an@example.org"));
    api = std::make_unique<ApiClient>(clientConfig(server));
    controller = std::make_unique<AccountController>(AccountControllerParts{api.get(), std::nullopt, &storage, {}});
    const LoginResult login = await(api->login(QStringLiteral("an"), QStringLiteral("matkhau123")));
    await(controller->applyLogin(login));
  }

  // The order of declaration matters: the services refer to the server above them, and destruction
  // runs in reverse, so the controller goes before the client and the storage it points to.
  testservice::Server server;
  testservice::AccountService accounts{server};
  testservice::SessionService sessions{server, accounts};
  MemoryStorage storage;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<AccountController> controller;
};

TEST_F(SessionsTest, ListingReadsTheServicesSessionsInOrder) {
  sessions.add(QStringLiteral("here"), QStringLiteral("Kavrilo/1.2.0 (Linux)"), true);
  // The reference leads to the service's own entry, so fields set through it are part of the later
  // reply.
  Json& web = sessions.add(QStringLiteral("web"), QStringLiteral("Mozilla/5.0 (Windows NT 10.0) Firefox/121.0"));
  web["ip"] = "203.0.113.7";
  web["lastUsedAt"] = "2024-03-01T10:00:00Z";
  Json& old = sessions.add(QStringLiteral("old"), QStringLiteral("Kavrilo/1.1.0 (Windows)"), false, false);
  old["revokedReason"] = "PASSWORD_CHANGED";
  // A name of blanks counts as none: the label below is built from the user agent.
  old["deviceName"] = "  ";
  const QList<UserSession> list = await(controller->listSessions());
  ASSERT_EQ(list.size(), 3);
  EXPECT_TRUE(list[0].current);
  EXPECT_EQ(list[1].ip, QStringLiteral("203.0.113.7"));
  EXPECT_TRUE(list[1].lastUsedAt.has_value());
  EXPECT_FALSE(list[2].active);
  EXPECT_EQ(sessionDeviceLabel(list[2]), u8("App Kavrilo · Windows"));
  EXPECT_EQ(sessionEndReasonLabel(list[2].revokedReason, list[2].revokedAt.has_value()), u8("Đổi Mật Khẩu"));
}

// The current session and the ended one are passed over. The first run revokes a, is refused at
// b/c and leaves d alone; the second no longer counts a, so it returns 2.
TEST_F(SessionsTest, SigningOutTheOthersStopsAtTheFirstRefusal) {
  sessions.add(QStringLiteral("a"), QStringLiteral("Mozilla/5.0 Chrome/120.0"));
  sessions.add(QStringLiteral("here"), QStringLiteral("Kavrilo/1.2.0 (Linux)"), true);
  sessions.add(QStringLiteral("gone"), QStringLiteral("Mozilla/5.0 Firefox/121.0"), false, false);
  // The slash shows that an id holding a URL separator reaches the service whole.
  sessions.add(QStringLiteral("b/c"), QStringLiteral("Kavrilo/1.2.0 (Windows)"));
  sessions.add(QStringLiteral("d"), QStringLiteral("Mozilla/5.0 Safari/604.1"));
  sessions.failRevoke.insert(QStringLiteral("b/c"));
  EXPECT_EQ(accountFailure(controller->revokeOtherSessions()).status(), 500);
  EXPECT_EQ(sessions.revoked(), QList<QString>{QStringLiteral("a")});
  EXPECT_EQ(sessions.session(QStringLiteral("d"))["active"], true);

  sessions.failRevoke.clear();
  EXPECT_EQ(await(controller->revokeOtherSessions()), 2);
  EXPECT_EQ(sessions.revoked(), (QList<QString>{QStringLiteral("a"), QStringLiteral("b/c"), QStringLiteral("d")}));
  // Only this PC is left: nothing to sign out.
  EXPECT_EQ(await(controller->revokeOtherSessions()), 0);
  EXPECT_EQ(accountFailure(controller->revokeSession(QStringLiteral("a"))).status(), 404);
}

// The current session is added first, so entry i is read at i + 1: the huge agent of 500 stands at
// 501. Active are the multiples of 250 below 999, which makes four sign-outs.
TEST_F(SessionsTest, AThousandSessionsAndAHugeUserAgentRead) {
  // The system marker stands before the filler and the browser marker after it, so a shortened
  // text would lose Edge.
  const QString huge = QStringLiteral("Mozilla/5.0 (Windows NT 10.0) ") + QString(64 * 1024, u'x') + QStringLiteral(" Edg/120.0");
  sessions.add(QStringLiteral("here"), QStringLiteral("Kavrilo/1.2.0 (Linux)"), true);
  // Mostly ended ones: the sign-out of the others below stays a few requests.
  for (int i = 0; i < 999; ++i)
    sessions.add(QStringLiteral("s%1").arg(i), i == 500 ? huge : QStringLiteral("Mozilla/5.0 Firefox/121.0"), false, i % 250 == 0);
  const QList<UserSession> list = await(controller->listSessions());
  ASSERT_EQ(list.size(), 1000);
  EXPECT_EQ(list[501].userAgent, huge);
  EXPECT_EQ(sessionDeviceLabel(list[501]), u8("Edge · Windows"));
  EXPECT_EQ(await(controller->revokeOtherSessions(), 120000), 4);
  EXPECT_EQ(sessions.revoked(), (QList<QString>{QStringLiteral("s0"), QStringLiteral("s250"), QStringLiteral("s500"),
                                                QStringLiteral("s750")}));
}

}  // namespace
