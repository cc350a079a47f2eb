// The password page and the deletion page in a real main window under Xvfb, over the real
// account controller, the local test service and the real keyring on the private session bus:
// local checks, the service's refusals under their fields, a first password without the current
// one, the blockers card (also after a blocked deletion), a failed check load and the deletion
// that signs out here, looked at in shots.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPointer>

#include "account/account_controller.h"
#include "account/secure_storage.h"
#include "account/ui/account_page.h"
#include "account/ui/password_pages.h"
#include "account/ui/sign_in_page.h"
#include "account_service.h"
#include "account_ui_support.h"
#include "base/app_clock.h"
#include "kit/toast.h"
#include "notification_service.h"

namespace accountui {

class PasswordPagesTest : public ServiceWindowTest {
 protected:
  void SetUp() override {
    setAppClockForTesting(&clock);
    user = &accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"), QStringLiteral("an@example.org"));
    ASSERT_NO_FATAL_FAILURE(startAccount());
  }
  void TearDown() override {
    ServiceWindowTest::TearDown();
    setAppClockForTesting(nullptr);
  }
  void openSignedIn() {
    hometest::await(account->applyLogin(hometest::await(api->login(QStringLiteral("an"), QStringLiteral("matkhau123")))));
    ASSERT_NO_FATAL_FAILURE(showWindow(accountPages(account.get()), QSize(600, 760)));
    settle();
  }
  void clearToast() {
    if (const std::shared_ptr<ActiveToast> t = currentToast()) dismissToast(t);
    clock.advance(300);
    settle();
  }

  ManualClock clock;
  testservice::NotificationService& notifications = addPart<testservice::NotificationService>();
  testservice::AccountService::Account* user = nullptr;
};

TEST_F(PasswordPagesTest, PasswordChangeChecksRefusalAndSuccess) {
  openSignedIn();
  auto* page = push(static_cast<ChangePasswordPage*>(accountPageFactories().changePassword(account.get())));
  EXPECT_EQ(page->title(), u8("Đổi Mật Khẩu"));
  EXPECT_TRUE(page->currentField()->isVisible());
  // Local checks, the first failing one; nothing sent.
  xclick(page->submitButton());
  EXPECT_EQ(page->currentField()->error(), u8("Nhập Mật Khẩu Hiện Tại"));
  xclick(page->currentField()->edit());
  xtype(QStringLiteral("sai"));
  xclick(page->newField()->edit());
  xtype(QStringLiteral("abc"));
  xclick(page->submitButton());
  EXPECT_EQ(page->currentField()->error(), std::nullopt);
  EXPECT_EQ(page->newField()->error(), u8("Mật Khẩu Mới Ít Nhất 4 Ký Tự"));
  EXPECT_EQ(server.countFor("/v1/me/password"), 0);
  // The service's refusal under its field, no banner.
  page->newField()->setText(QStringLiteral("abcd"));
  xclick(page->confirmField()->edit());
  xtype(QStringLiteral("abcd"));
  xkey(QStringLiteral("Return"));
  ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/me/password") == 1 && !page->isBusy(); }, 20000));
  EXPECT_EQ(page->currentField()->error(), u8("Mật Khẩu Hiện Tại Không Đúng"));
  EXPECT_EQ(page->bannerText(), std::nullopt);
  EXPECT_TRUE(page->currentField()->edit()->isEnabled());
  shoot(host(), QStringLiteral("password-refused"));
  // The right one: the toast, the page closes, the other sessions are asked to go.
  page->currentField()->setText(QStringLiteral("matkhau123"));
  xclick(page->submitButton());
  const QPointer<QWidget> gone(page);
  ASSERT_TRUE(waitUntil([&] { return !gone || !gone->isVisible(); }, 20000));
  EXPECT_EQ(toastText(), u8("Đã Đổi Mật Khẩu — Các Máy Khác Đã Được Đăng Xuất"));
  EXPECT_EQ(server.lastFor("/v1/me/password")->json()["logoutOtherSessions"], true);
  EXPECT_EQ(user->password, QStringLiteral("abcd"));
  EXPECT_TRUE(account->isSignedIn());
}

TEST_F(PasswordPagesTest, PasswordSetModeSendsNoCurrentPassword) {
  user->user["hasPassword"] = false;
  openSignedIn();
  auto* page = push(new ChangePasswordPage(account.get()));
  EXPECT_EQ(page->title(), u8("Đặt Mật Khẩu"));
  EXPECT_FALSE(page->currentField()->isVisible());
  EXPECT_FALSE(page->forgotButton()->isVisible());
  xclick(page->newField()->edit());
  xtype(QStringLiteral("mot2"));
  xclick(page->confirmField()->edit());
  xtype(QStringLiteral("mot3"));
  xclick(page->submitButton());
  EXPECT_EQ(page->confirmField()->error(), u8("Mật Khẩu Nhập Lại Không Khớp"));
  shoot(host(), QStringLiteral("password-set-mode"));
  page->confirmField()->setText(QStringLiteral("mot2"));
  xclick(page->submitButton());
  const QPointer<QWidget> gone(page);
  ASSERT_TRUE(waitUntil([&] { return !gone || !gone->isVisible(); }, 20000));
  EXPECT_EQ(toastText(), u8("Đã Đặt Mật Khẩu — Đăng Nhập Được Bằng Tên Đăng Nhập + Mật Khẩu"));
  EXPECT_FALSE(server.lastFor("/v1/me/password")->json().contains("currentPassword"));
  EXPECT_EQ(account->user()->hasPassword, true);
}

TEST_F(PasswordPagesTest, PasswordDeletionBlockersFormAndSignOut) {
  openSignedIn();
  // A failed check load: the generic text and "Thử Lại".
  user->deleteCheckData = Json{{"blockers", "thuê máy"}};
  auto* failed = push(new DeleteAccountPage(account.get()));
  ASSERT_TRUE(waitUntil([&] { return failed->loadFailed(); }, 20000));
  EXPECT_TRUE(failed->retryButton()->isVisible());
  EXPECT_FALSE(failed->form()->isVisible());
  shoot(host(), QStringLiteral("delete-load-failed"));
  // Retried with blockers (a non-text one dropped): the card and the support button.
  user->deleteCheckData.reset();
  user->deleteBlockers = Json::array({"thuê máy đang chạy", 7});
  xclick(failed->retryButton());
  ASSERT_TRUE(waitUntil([&] { return failed->check().has_value(); }, 20000));
  settle();
  ASSERT_NE(failed->blockedCard(), nullptr);
  EXPECT_TRUE(failed->blockedCard()->isVisible());
  EXPECT_TRUE(failed->supportButton()->isVisible());
  EXPECT_FALSE(failed->form()->isVisible());
  EXPECT_EQ(failed->check()->blockers, QList<QString>{u8("thuê máy đang chạy")});
  shoot(host(), QStringLiteral("delete-blocked"));
  failed->closeWithoutResult();
  settle();

  // The form: the button waits for the mark and a typed password.
  user->deleteBlockers = Json::array();
  user->blockersAtDelete = Json::array({"số dư"});
  auto* page = push(new DeleteAccountPage(account.get()));
  ASSERT_TRUE(waitUntil([&] { return page->check().has_value(); }, 20000));
  settle();
  EXPECT_TRUE(page->form()->isVisible());
  EXPECT_TRUE(page->passwordField()->isVisible());
  EXPECT_FALSE(page->deleteButton()->hasAction());
  xclick(page->confirmRow());
  EXPECT_TRUE(page->confirmed());
  EXPECT_FALSE(page->deleteButton()->hasAction());
  xclick(page->passwordField()->edit());
  xtype(QStringLiteral("matkhau123"));
  EXPECT_TRUE(page->deleteButton()->hasAction());
  shoot(host(), QStringLiteral("delete-form"));
  // Blocked at the deletion: the page reloads the check and shows the card, signed in still.
  xclick(page->deleteButton());
  ASSERT_TRUE(waitUntil([&] { return page->check() && !page->check()->blockers.isEmpty() && !page->isBusy(); }, 20000));
  settle();
  EXPECT_TRUE(page->blockedCard()->isVisible());
  EXPECT_FALSE(page->form()->isVisible());
  EXPECT_TRUE(account->isSignedIn());
  page->closeWithoutResult();
  settle();

  // Deleted: the toast, signed out here, the keyring's pair gone, the cached user null.
  user->blockersAtDelete.reset();
  user->deleteBlockers = Json::array();
  auto* last = push(new DeleteAccountPage(account.get()));
  ASSERT_TRUE(waitUntil([&] { return last->check().has_value(); }, 20000));
  settle();
  xclick(last->confirmRow());
  last->passwordField()->setText(QStringLiteral("matkhau123"));
  xclick(last->deleteButton());
  ASSERT_TRUE(waitUntil([&] { return !account->isSignedIn(); }, 20000));
  const QPointer<QWidget> gone(last);
  ASSERT_TRUE(waitUntil([&] { return !gone || !gone->isVisible(); }, 20000));
  EXPECT_EQ(toastText(), u8("Đã Xóa Tài Khoản"));
  EXPECT_TRUE(user->deleted);
  EXPECT_EQ(hometest::await(storage.read(QStringLiteral("sorvane.tokens"))), std::nullopt);
  QFile cache(home.dir.filePath(QStringLiteral("account.json")));
  ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
  const Json file = Json::parse(cache.readAll().toStdString(), nullptr, false);
  EXPECT_TRUE(file.contains("user") && file["user"].is_null());
}

}  // namespace accountui
