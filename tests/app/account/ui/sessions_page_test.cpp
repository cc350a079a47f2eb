// The sign-in sessions page in a real main window under Xvfb, over the real account controller,
// the local test service and the real keyring on the private session bus: the active and ended
// sessions with their labels, signing out the other devices where the second of three is
// refused, signing out one device, and a first load that fails with an error that is not the
// service's.
#include <gtest/gtest.h>

#include "account/account_controller.h"
#include "account/secure_storage.h"
#include "account/ui/account_page.h"
#include "account/ui/sessions_page.h"
#include "account/ui/sign_in_page.h"
#include "account_service.h"
#include "account_ui_support.h"
#include "kit/dialogs.h"
#include "session_service.h"

namespace accountui {

class SessionsPageTest : public ServiceWindowTest {
 protected:
  void SetUp() override {
    accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"), QStringLiteral("an@example.org"));
    ASSERT_NO_FATAL_FAILURE(startAccount());
    ASSERT_NO_FATAL_FAILURE(showWindow(accountPages(account.get()), QSize(600, 760)));
    hometest::await(account->login(QStringLiteral("an"), QStringLiteral("matkhau123")));
    window->shell->selectTab(HomeTab::account);
    settle();
  }
  SessionsPage* page() { return shown<SessionsPage>(host(), QStringLiteral("sessionsPage")); }
  void openPage() {
    window->shell->pushOnAccountTab(accountPageFactories().sessions(account.get()));
    settle();
  }
  QWidget* row(const QString& id) { return shown<QWidget>(host(), QStringLiteral("session-") + id); }
  QString rowText(const QString& id, const char* part) {
    QWidget* r = row(id);
    TextBlock* t = r ? shown<TextBlock>(r, QString::fromUtf8(part)) : nullptr;
    return t ? t->text() : QString();
  }
  testservice::Response listSessions(const testservice::Request& r) {
    if (!accounts.authenticate(r)) return testservice::AccountService::unauthenticated();
    return testservice::Response::data(sessions.list());
  }
  int disabledWhileBusy = 0;
  AppButton* othersButton() { return shown<AppButton>(host(), QStringLiteral("revokeOthers")); }
  void confirm() {
    ASSERT_TRUE(waitUntil([&] { return host()->findChild<DialogActions*>() != nullptr; }, 20000));
    settle();
    xclick(host()->findChild<DialogActions*>()->confirmButton());
  }

  testservice::SessionService& sessions = addPart<testservice::SessionService>();
};

TEST_F(SessionsPageTest, SessionsListAndSignOuts) {
  sessions.add(QStringLiteral("here"), QStringLiteral("Kavrilo/1.2.0 (Linux; Test OS)"), true)["ip"] = "127.0.0.1";
  Json& edge = sessions.add(QStringLiteral("edge"),
                            QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/120.0 "
                                           "Safari/537.36 Edg/120.0"));
  edge["ip"] = "203.0.113.7";
  edge["lastUsedAt"] = "2024-03-01T10:00:00Z";
  sessions.add(QStringLiteral("office"), QStringLiteral("Kavrilo/1.2.0 (Windows NT 10.0)"))["deviceName"] = u8(" PC Văn Phòng ").toStdString();
  sessions.add(QStringLiteral("ipad"), QStringLiteral("Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X) Version/17.0 Safari/604.1"));
  Json& changed = sessions.add(QStringLiteral("old"), QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) Firefox/121.0"), false, false);
  changed["revokedAt"] = "2024-02-01T08:00:00Z";
  changed["revokedReason"] = "PASSWORD_CHANGED";
  sessions.add(QStringLiteral("expired"), QString(), false, false);
  sessions.add(QStringLiteral("labelled"), QStringLiteral("Kavrilo/1.1.0 (Windows)"), false, false)["endLabel"] = u8("Máy Khác Thay Chỗ").toStdString();

  openPage();
  ASSERT_TRUE(waitUntil([&] { return page() && page()->sessions(); }, 20000));
  settle();
  EXPECT_EQ(rowText(QStringLiteral("here"), "title"), u8("App Kavrilo · Linux"));
  EXPECT_EQ(rowText(QStringLiteral("here"), "subtitle"), u8("IP 127.0.0.1 · Hoạt Động —"));
  EXPECT_EQ(rowText(QStringLiteral("edge"), "title"), u8("Edge · Windows"));
  EXPECT_TRUE(rowText(QStringLiteral("edge"), "subtitle").startsWith(u8("IP 203.0.113.7 · Hoạt Động ")));
  EXPECT_EQ(rowText(QStringLiteral("office"), "title"), u8("PC Văn Phòng"));
  EXPECT_EQ(rowText(QStringLiteral("ipad"), "title"), u8("Safari · iOS"));
  EXPECT_TRUE(rowText(QStringLiteral("old"), "subtitle").startsWith(u8("Đổi Mật Khẩu · ")));
  EXPECT_EQ(rowText(QStringLiteral("expired"), "title"), u8("Trình Duyệt · Máy Lạ"));
  EXPECT_EQ(rowText(QStringLiteral("expired"), "subtitle"), u8("Hết Hạn Đăng Nhập"));
  EXPECT_EQ(rowText(QStringLiteral("labelled"), "subtitle"), u8("Máy Khác Thay Chỗ"));
  EXPECT_EQ(shown<AppButton>(row(QStringLiteral("here")), QStringLiteral("revoke")), nullptr);
  EXPECT_EQ(shown<AppButton>(row(QStringLiteral("old")), QStringLiteral("revoke")), nullptr);
  ASSERT_NE(othersButton(), nullptr);
  EXPECT_EQ(othersButton()->label(), u8("Đăng Xuất 3 Máy Khác"));
  shoot(host(), QStringLiteral("sessions-list"));

  // The second of three refused: the first stays signed out, the error toast, the old list.
  sessions.failRevoke.insert(QStringLiteral("office"));
  // While a sign-out runs, both kinds of sign-out button take no press.
  server.route("/v1/me/sessions", [&](const testservice::Request& r) {
    // The rebuilt column's buttons are shown on a later turn of the event loop: those of the
    // column that is not hidden count.
    int pressable = 0, buttons = 0;
    for (AppButton* b : page()->findChildren<AppButton*>()) {
      if (b->objectName() != QLatin1String("revoke") && b->objectName() != QLatin1String("revokeOthers")) continue;
      bool live = true;
      for (QWidget* w = b; w && w != page(); w = w->parentWidget())
        if (w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden()) live = false;
      if (!live) continue;
      ++buttons;
      if (b->hasAction()) ++pressable;
    }
    if (buttons == 4 && pressable == 0) ++disabledWhileBusy;
    return listSessions(r);
  });
  xclick(othersButton());
  confirm();
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Máy Chủ Lỗi"); }, 20000));
  ASSERT_TRUE(waitUntil([&] { return !page()->busy() && othersButton() && othersButton()->hasAction(); }, 20000));
  EXPECT_EQ(sessions.revoked(), QList<QString>{QStringLiteral("edge")});
  EXPECT_EQ(othersButton()->label(), u8("Đăng Xuất 3 Máy Khác"));
  EXPECT_NE(shown<AppButton>(row(QStringLiteral("edge")), QStringLiteral("revoke")), nullptr);
  EXPECT_EQ(disabledWhileBusy, 1);

  // One device: its confirmation, the success toast, and the reload shows it ended.
  sessions.failRevoke.clear();
  xclick(shown<AppButton>(row(QStringLiteral("ipad")), QStringLiteral("revoke")));
  confirm();
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Đã Đăng Xuất Safari · iOS"); }, 20000));
  ASSERT_TRUE(waitUntil([&] {
    return !page()->busy() && othersButton() && othersButton()->hasAction() && othersButton()->label() == u8("Đăng Xuất 1 Máy Khác");
  }, 20000));
  EXPECT_EQ(rowText(QStringLiteral("ipad"), "subtitle").section(u8(" · "), 0, 0), u8("Bạn Đã Gỡ Phiên Này"));

  // The rest: only this PC is left, so no sign-out buttons at all.
  xclick(othersButton());
  confirm();
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Đã Đăng Xuất 1 Máy Khác"); }, 20000));
  ASSERT_TRUE(waitUntil([&] { return !page()->busy() && othersButton() == nullptr; }, 20000));
  EXPECT_EQ(shown<AppButton>(host(), QStringLiteral("revoke")), nullptr);
  shoot(host(), QStringLiteral("sessions-after-sign-outs"));
}

TEST_F(SessionsPageTest, SessionsFirstLoadFailsWithTheGenericTextAndRetries) {
  sessions.add(QStringLiteral("here"), QStringLiteral("Kavrilo/1.2.0 (Linux; Test OS)"), true);
  // A failure that is not the service's (no API client) reads as the generic text.
  account->setApiClient(nullptr);
  openPage();
  ASSERT_TRUE(waitUntil([&] { return shown<ErrorBanner>(host(), QStringLiteral("loadError")) != nullptr; }, 20000));
  EXPECT_EQ(shown<ErrorBanner>(host(), QStringLiteral("loadError"))->text(), u8("Có Lỗi Xảy Ra — Thử Lại Sau"));
  shoot(host(), QStringLiteral("sessions-load-failed"));
  account->setApiClient(api.get());
  xclick(shown<AppButton>(host(), QStringLiteral("retry")));
  ASSERT_TRUE(waitUntil([&] { return page()->sessions() && row(QStringLiteral("here")) != nullptr; }, 20000));
  EXPECT_EQ(shown<ErrorBanner>(host(), QStringLiteral("loadError")), nullptr);
  EXPECT_EQ(othersButton(), nullptr);
  EXPECT_EQ(shown<QWidget>(host(), QStringLiteral("ended")), nullptr);
}

// A service that lists no active session at all (not even this PC's) gets a card that says so.
TEST_F(SessionsPageTest, SessionsNoneListedSaysSoInsteadOfAnEmptyCard) {
  openPage();
  ASSERT_TRUE(waitUntil([&] { return page() && page()->sessions().has_value(); }, 20000));
  settle();
  TextBlock* none = shown<TextBlock>(host(), QStringLiteral("noActiveSessions"));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->text(), u8("Máy Chủ Chưa Ghi Nhận Máy Nào — Kéo Xuống Để Tải Lại"));
  EXPECT_EQ(othersButton(), nullptr);
  shoot(host(), QStringLiteral("sessions-none-listed"));
}

TEST_F(SessionsPageTest, SessionsAThousandWithAHugeUserAgent) {
  sessions.add(QStringLiteral("here"), QStringLiteral("Kavrilo/1.2.0 (Linux; Test OS)"), true);
  const QString huge = QStringLiteral("Mozilla/5.0 (Windows NT 10.0) ") + QString(64 * 1024, u'x') + QStringLiteral(" Firefox/121.0");
  for (int i = 0; i < 999; ++i) sessions.add(QStringLiteral("s%1").arg(i), i == 7 ? huge : QStringLiteral("Mozilla/5.0 (X11; Linux) Chrome/120.0"), false, i % 2 == 0);
  openPage();
  ASSERT_TRUE(waitUntil([&] { return page() && page()->sessions() && othersButton(); }, 60000));
  EXPECT_EQ(othersButton()->label(), u8("Đăng Xuất 500 Máy Khác"));
  EXPECT_EQ(rowText(QStringLiteral("s7"), "title"), u8("Firefox · Windows"));
  EXPECT_EQ(rowText(QStringLiteral("s7"), "subtitle"), u8("Hết Hạn Đăng Nhập"));
}

}  // namespace accountui
