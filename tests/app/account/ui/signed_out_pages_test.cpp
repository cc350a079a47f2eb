// Registration, password recovery and device unlock in a real main window under Xvfb, over the
// real account controller, the local test service (TLS on 127.0.0.1) and the real keyring on
// the private session bus: each page's local checks, its code requests with their countdowns on
// a manual clock, the service's refusals and the successful end, looked at in reference shots.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>

#include "account/account_controller.h"
#include "account/secure_storage.h"
#include "account/ui/account_page.h"
#include "account/ui/sign_in_page.h"
#include "account/ui/signed_out_pages.h"
#include "account_service.h"
#include "account_ui_support.h"
#include "base/app_clock.h"
#include "kit/toast.h"
#include "notification_service.h"
#include "recovery_service.h"
#include "../../library/library_test_support.h"

namespace accountui {

// Every test runs against one account, "an", already known to the service, and on a clock that
// moves only when the test moves it. The window is not part of the setup: a test calls open()
// itself, which lets it pick the size, change the service first or open several windows in turn.
class SignedOutPagesTest : public ServiceWindowTest {
 protected:
  void SetUp() override {
    // The clock goes in before the controller starts, so whatever asks for the app clock from here
    // on gets the manual one.
    setAppClockForTesting(&clock);
    accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"), QStringLiteral("an@example.org"));
    // A fatal failure inside a helper only returns from that helper; the macro ends the setup as
    // well.
    ASSERT_NO_FATAL_FAILURE(startAccount());
  }
  void TearDown() override {
    // The base tears down first, while the manual clock is still installed. The clock is a member
    // of this fixture and dies with it, so the global pointer has to be cleared before the fixture
    // goes.
    ServiceWindowTest::TearDown();
    setAppClockForTesting(nullptr);
  }
  void open(QSize size = {600, 720}) {
    ASSERT_NO_FATAL_FAILURE(showWindow(accountPages(account.get()), size));
    settle();
  }
  // The configuration as a sync brings it.
  void configure(Json config) {
    // The service gets the configuration first and the sync then fetches it; the other way round
    // the controller would keep the previous one. Pages opened after this call see the new values.
    accounts.config = std::move(config);
    hometest::await(account->syncAccount());
  }
  // Lets the toast go, so that the shot shows the fields under it.
  void clearToast() {
    if (const std::shared_ptr<ActiveToast> t = currentToast()) dismissToast(t);
    // Time stands still unless it is stepped, so whatever the dismissal still has to do on the app
    // clock needs these 300 ms.
    clock.advance(300);
    settle();
  }
  // The sign-in page once its provider row has loaded (the lines below it move then).
  SignInPage* pushSignIn() {
    auto* page = push(new SignInPage(account.get()));
    waitUntil([&] { return shown<BrandSignInButton>(page, QStringLiteral("google")) != nullptr; }, 20000);
    settle();
    return page;
  }
  // Tries the pair with a real sign-in through the controller. Any exception counts as a refusal
  // and gives false. A success is signed out again at once, so the controller is left signed out
  // in both cases and calls can follow each other.
  bool signsIn(const QString& who, const QString& password) {
    try {
      hometest::await(account->login(who, password));
    } catch (const std::exception&) {
      return false;
    }
    hometest::await(account->logout());
    return true;
  }

  ManualClock clock;
  // Both parts are added while the fixture is being constructed, which is before SetUp runs, so
  // the service already has them when the account starts.
  testservice::NotificationService& notifications = addPart<testservice::NotificationService>();
  testservice::RecoveryService& recovery = addPart<testservice::RecoveryService>();
};

// --- registration

TEST_F(SignedOutPagesTest, RegistrationFormChecksAndLayouts) {
  struct Size {
    const char* name;
    QSize size;
  };
  for (const Size& s : std::vector<Size>{{"narrow", {360, 720}}, {"wide", {1000, 720}}}) {
    SCOPED_TRACE(s.name);
    open(s.size);
    auto* page = push(new RegistrationPage(account.get()));
    // Nothing typed: every message at once, nothing sent.
    xclick(page->submitButton());
    EXPECT_EQ(page->field(QStringLiteral("displayName"))->error(), u8("Nhập Họ Và Tên"));
    EXPECT_EQ(page->field(QStringLiteral("username"))->error(), u8("Tên Đăng Nhập Từ 3 Ký Tự"));
    EXPECT_EQ(page->field(QStringLiteral("password"))->error(), u8("Mật Khẩu Từ 4 Ký Tự"));
    EXPECT_EQ(page->field(QStringLiteral("email"))->error(), u8("Nhập Email Hợp Lệ Để Nhận Mã Xác Thực"));
    EXPECT_FALSE(page->codeStep());
    // The two fields share a row from a window width of 400 on: at 360 they are stacked and their
    // y differs, at 1000 they stand side by side with the same y.
    const bool sideBySide = s.size.width() >= 400;
    EXPECT_EQ(page->field(QStringLiteral("displayName"))->y() == page->field(QStringLiteral("username"))->y(), sideBySide);
    shoot(host(), QStringLiteral("registration-empty-") + QLatin1String(s.name));
    // Destroys the window with its page, so the next size starts from a new window and an
    // untouched form.
    window.reset();
    settle();
  }
  // The server counts over the whole test, so zero here covers the presses in both sizes.
  EXPECT_EQ(server.countFor("/v1/app/auth/register"), 0);
  EXPECT_EQ(referenceSize(QStringLiteral("registration-empty-narrow")), QSize(360, 720));
}

TEST_F(SignedOutPagesTest, RegistrationWithAndWithoutTheEmailCode) {
  struct Case {
    const char* name;
    Json config;
    bool codeStep;
  };
  // Only an explicit false drops the code step; a configuration without the key acts like true.
  const std::vector<Case> cases = {
      {"verification true", {{"requireEmailVerification", true}}, true},
      {"verification absent", Json::object(), true},
      {"verification false", {{"requireEmailVerification", false}}, false},
  };
  open();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    configure(c.config);
    // The running number gives each round its own user, moi1 to moi3, since a name registered in
    // one round is taken in the next.
    const QString user = QStringLiteral("moi%1").arg(++n);
    const QString email = c.codeStep ? QStringLiteral("%1@example.org").arg(user) : QString();
    auto* signIn = pushSignIn();
    xclick(shown<LinkButton>(signIn, QStringLiteral("register")));
    ASSERT_TRUE(waitUntil([&] { return shown<RegistrationPage>(host(), QStringLiteral("registrationPage")) != nullptr; }, 20000));
    auto* page = shown<RegistrationPage>(host(), QStringLiteral("registrationPage"));
    // The email field has a placeholder only where the address may be left out. In the rounds that
    // need a code it is empty.
    EXPECT_EQ(page->field(QStringLiteral("email"))->edit()->placeholderText().isEmpty(), c.codeStep);
    page->field(QStringLiteral("displayName"))->setText(QStringLiteral("  Bạn Mới "));
    page->field(QStringLiteral("username"))->setText(QStringLiteral(" ") + user);
    // The blanks differ in meaning: those around the name and the username are trimmed, while
    // those of the password belong to it and must reach the service unchanged.
    page->field(QStringLiteral("password"))->setText(QStringLiteral(" mk 1 "));
    // The click puts the focus in the field, so that the typed text and the Return that submits
    // the form arrive there.
    xclick(page->field(QStringLiteral("email"))->edit());
    xtype(QStringLiteral("  ") + email + QStringLiteral(" "));
    xkey(QStringLiteral("Return"));
    if (c.codeStep) {
      ASSERT_TRUE(page->codeStep());
      // The count runs on from earlier rounds: 0 before the first round's button, 1 before the
      // second's. The third round never gets here.
      EXPECT_EQ(server.countFor("/v1/app/auth/register/otp"), n - 1);  // no code before the button
      EXPECT_EQ(page->sendCodeButton()->label(), u8("Gửi Mã"));
      xclick(page->sendCodeButton());
      // The countdown starts with the service's answer, so reaching 60 also means that a code
      // exists and codeFor below has a value to give.
      ASSERT_TRUE(waitUntil([&] { return page->countdown() == 60; }, 20000));
      EXPECT_EQ(server.lastFor("/v1/app/auth/register/otp")->json()["email"], email.toStdString());
      EXPECT_EQ(toastText(), u8("Đã Gửi Mã Xác Thực — Kiểm Tra Hộp Thư Email"));
      xclick(page->field(QStringLiteral("otp"))->edit());
      xtype(*recovery.codeFor(email));
      xkey(QStringLiteral("Return"));
    }
    ASSERT_TRUE(waitUntil([&] { return account->isSignedIn(); }, 20000));
    // Both the registration and the sign-in page that opened it closed.
    ASSERT_TRUE(waitUntil([&] {
      return shown<RegistrationPage>(host(), QStringLiteral("registrationPage")) == nullptr &&
             shown<SignInPage>(host(), QStringLiteral("signInPage")) == nullptr;
    }, 20000));
    const Json body = server.lastFor("/v1/app/auth/register")->json();
    EXPECT_EQ(body["displayName"], "Bạn Mới");
    EXPECT_EQ(body["username"], user.toStdString());
    EXPECT_EQ(body["password"], " mk 1 ");
    // In the round without a code the email field holds only blanks. Trimmed, that is empty, and
    // the key is left out of the request instead of being sent as an empty string.
    EXPECT_EQ(body.contains("email"), c.codeStep);
    EXPECT_EQ(body.contains("otp"), c.codeStep);
    EXPECT_EQ(account->user()->username, user);
    // The new pair is in the keyring only.
    QFile cache(home.dir.filePath(QStringLiteral("account.json")));
    // The file has to open: with no bytes read, the three checks below would pass without having
    // looked at anything.
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    const QByteArray cached = cache.readAll();
    EXPECT_FALSE(cached.contains(account->tokens()->accessToken.toUtf8()));
    EXPECT_FALSE(cached.contains(account->tokens()->refreshToken.toUtf8()));
    EXPECT_FALSE(cached.contains(" mk 1 "));
    // The next round starts at the sign-in page again, so this round's user has to be signed out
    // first.
    hometest::await(account->logout());
    settle();
  }
}

TEST_F(SignedOutPagesTest, RegistrationCodeStepCountdownsAndRefusals) {
  open();
  configure(Json::object());
  auto* page = push(new RegistrationPage(account.get()));
  page->field(QStringLiteral("displayName"))->setText(QStringLiteral("An Hai"));
  page->field(QStringLiteral("username"))->setText(QStringLiteral("an"));
  page->field(QStringLiteral("password"))->setText(QStringLiteral("1234"));
  page->field(QStringLiteral("email"))->setText(QStringLiteral("an2@example.org"));
  // This replaces the "an" set above, which is the name of the account from SetUp; the form goes
  // on with "an_hai".
  page->field(QStringLiteral("username"))->setText(QStringLiteral("an_hai"));
  xclick(page->submitButton());
  // Checked without a wait, because moving to the code step needs no answer from the service.
  ASSERT_TRUE(page->codeStep());
  EXPECT_EQ(page->title(), u8("Xác Thực Email"));
  shoot(host(), QStringLiteral("registration-code-step"));

  // The service's wait: 0 lets the user ask again at once, -1 too, 60 without one.
  struct Wait {
    // No value means the service leaves the wait out of its answer, which is a different case from
    // sending 0.
    std::optional<Json> resend;
    int countdown;
    const char* label;
  };
  const std::vector<Wait> waits = {{Json(0), 0, "Gửi Lại Mã"}, {Json(-1), 0, "Gửi Lại Mã"}, {std::nullopt, 60, "Gửi Lại Sau 60s"}};
  for (const Wait& w : waits) {
    SCOPED_TRACE(w.label);
    recovery.resendAfterSeconds = w.resend;
    const int sent = recovery.codesSent();
    ASSERT_TRUE(page->sendCodeButton()->hasAction());
    xclick(page->sendCodeButton());
    // A countdown of 0 is also what the page shows before the press, so it cannot tell that the
    // answer has come. The wait looks at the service's count of codes and at the label leaving its
    // sending state.
    ASSERT_TRUE(waitUntil([&] { return recovery.codesSent() == sent + 1 && page->sendCodeButton()->label() != u8("Đang Gửi…"); }, 20000));
    EXPECT_EQ(page->countdown(), w.countdown);
    EXPECT_EQ(page->sendCodeButton()->label(), u8(w.label));
    EXPECT_EQ(page->sendCodeButton()->hasAction(), w.countdown < 1);
    if (w.countdown == 60) {
      clock.advance(1000);
      EXPECT_EQ(page->sendCodeButton()->label(), u8("Gửi Lại Sau 59s"));
      shoot(host(), QStringLiteral("registration-countdown"));
      // With the 1000 ms above this makes exactly 60000 ms: 60 becomes 59 after the first step and
      // 0 after this one, when the button takes a press again.
      clock.advance(59000);
      EXPECT_EQ(page->sendCodeButton()->label(), u8("Gửi Lại Mã"));
      EXPECT_TRUE(page->sendCodeButton()->hasAction());
    }
  }

  // An answer that does not read is no message of the service's: the generic text, and the
  // countdown stays as it was.
  server.route("/v1/app/auth/register/otp", [](const testservice::Request&) {
    return testservice::Response::data({{"expiresInSeconds", "soon"}});
  });
  xclick(page->sendCodeButton());
  // The button gets its action back when the request is over, so both conditions together mean
  // that the failure has been fully handled.
  ASSERT_TRUE(waitUntil([&] { return shown<ErrorBanner>(page, QString()) != nullptr && page->sendCodeButton()->hasAction(); }, 30000));
  EXPECT_EQ(shown<ErrorBanner>(page, QString())->text(), u8("Có Lỗi Xảy Ra — Thử Lại Sau"));
  EXPECT_EQ(page->countdown(), 0);
  // A wait of 10^9 seconds counts as given.
  server.route("/v1/app/auth/register/otp", [](const testservice::Request&) {
    return testservice::Response::data({{"resendAfterSeconds", 1000000000}});
  });
  xclick(page->sendCodeButton());
  // The number is neither capped nor wrapped. It fits a 32-bit int, whose limit is 2147483647, but
  // the same wait in milliseconds is 10^12 and does not.
  ASSERT_TRUE(waitUntil([&] { return page->countdown() == 1000000000; }, 20000));
  EXPECT_EQ(page->sendCodeButton()->label(), u8("Gửi Lại Sau 1000000000s"));
  EXPECT_FALSE(page->sendCodeButton()->hasAction());
  // The banner of the failed request before is gone once a request succeeds.
  EXPECT_EQ(shown<ErrorBanner>(page, QString()), nullptr);

  // A short code is refused here; a wrong one by the service, under the code field.
  page->field(QStringLiteral("otp"))->setText(QStringLiteral("12345"));
  xclick(page->submitButton());
  EXPECT_EQ(page->field(QStringLiteral("otp"))->error(), u8("Nhập Mã OTP 6 Số"));
  // The count taken here is the base for the next wait: one more request than this is the one with
  // the wrong code.
  const int registers = server.countFor("/v1/app/auth/register");
  // Six letters pass the page's own check, which looks at the length and leaves the rest to the
  // service.
  page->field(QStringLiteral("otp"))->setText(QStringLiteral("abcdef"));
  xclick(page->submitButton());
  // The server counts a request when it arrives, before the page has its answer, so the page must
  // also have stopped being busy before its error is read.
  ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/app/auth/register") == registers + 1 && !page->isBusy(); }, 20000));
  EXPECT_TRUE(page->codeStep());
  EXPECT_EQ(page->field(QStringLiteral("otp"))->error(), u8("Mã Không Đúng Hoặc Đã Hết Hạn"));
  clearToast();
  shoot(host(), QStringLiteral("registration-wrong-code"));

  // Back on the code step shows the form again and keeps everything.
  xclick(shown<BackArrowButton>(page, QString()));
  EXPECT_FALSE(page->codeStep());
  EXPECT_EQ(page->title(), u8("Đăng Ký"));
  // Back only leaves the code step here; the page itself stays open.
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(page->field(QStringLiteral("username"))->text(), QStringLiteral("an_hai"));
  // The kept values still pass the form's checks, so one press leads straight to the code step
  // again.
  xclick(page->submitButton());
  ASSERT_TRUE(page->codeStep());

  // A refusal that names a field of the form (a taken name, a taken address) goes back there.
  struct Refusal {
    const char* username;
    const char* email;
    const char* field;
    const char* message;
  };
  // The first refusal needs this name to exist. The second uses the address that the account from
  // SetUp already has.
  accounts.addAccount(QStringLiteral("da_co"), QStringLiteral("pw-1234"));
  const std::vector<Refusal> refusals = {{"da_co", "an3@example.org", "username", "Tên Đăng Nhập Đã Có Người Dùng"},
                                         {"an_ba", "an@example.org", "email", "Email Đã Được Dùng"}};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.field);
    // The first round starts on the code step, where the loop above left the page; the second
    // starts on the form, because the refusal before it led back there.
    if (page->codeStep()) xclick(page->editButton());
    ASSERT_FALSE(page->codeStep());
    page->field(QStringLiteral("username"))->setText(QLatin1String(r.username));
    page->field(QStringLiteral("email"))->setText(QLatin1String(r.email));
    xclick(page->submitButton());
    ASSERT_TRUE(page->codeStep());
    // No code was asked for with these addresses. The service still answers with the taken name or
    // address and not with a wrong code, and that is what sends the page back to the form.
    page->field(QStringLiteral("otp"))->setText(QStringLiteral("123456"));
    xclick(page->submitButton());
    ASSERT_TRUE(waitUntil([&] { return !page->codeStep() && !page->isBusy(); }, 20000));
    EXPECT_EQ(page->field(QLatin1String(r.field))->error(), u8(r.message));
    EXPECT_EQ(shown<ErrorBanner>(page, QString()), nullptr);
  }
  clearToast();
  shoot(host(), QStringLiteral("registration-refused"));
  EXPECT_FALSE(account->isSignedIn());

}

// --- password recovery

TEST_F(SignedOutPagesTest, RecoveryChecksCodeAndNewPassword) {
  // Captures from before the first page opens, so that the search for secrets at the end covers
  // the whole run.
  libtest::LogCapture log;
  open();
  auto* signIn = pushSignIn();
  xclick(shown<LinkButton>(signIn, QStringLiteral("forgot")));
  ASSERT_TRUE(waitUntil([&] { return shown<ForgotPasswordPage>(host(), QStringLiteral("forgotPasswordPage")) != nullptr; }, 20000));
  auto* page = shown<ForgotPasswordPage>(host(), QStringLiteral("forgotPasswordPage"));

  // Everything empty: three messages at once; a code without "@" is not asked for.
  xclick(page->submitButton());
  EXPECT_EQ(page->emailField()->error(), u8("Nhập Email Của Tài Khoản"));
  EXPECT_EQ(page->codeField()->error(), u8("Nhập Mã OTP 6 Số"));
  EXPECT_EQ(page->passwordField()->error(), u8("Mật Khẩu Mới Từ 4 Ký Tự"));
  shoot(host(), QStringLiteral("recovery-empty"));
  page->emailField()->setText(QStringLiteral("an.example.org"));
  // Asking for a code checks the address alone, and the press is refused before anything is sent.
  xclick(page->sendCodeButton());
  EXPECT_EQ(page->emailField()->error(), u8("Nhập Email Của Tài Khoản"));
  EXPECT_EQ(server.countFor("/v1/app/auth/forgot-password"), 0);

  // The code: sent trimmed, a minute without a wait from the service.
  page->emailField()->setText(QStringLiteral(" an@example.org "));
  xclick(page->sendCodeButton());
  ASSERT_TRUE(waitUntil([&] { return page->countdown() == 60; }, 20000));
  EXPECT_EQ(server.lastFor("/v1/app/auth/forgot-password")->json()["email"], "an@example.org");
  EXPECT_EQ(toastText(), u8("Nếu Email Có Tài Khoản, Mã Đã Được Gửi — Kiểm Tra Hộp Thư"));
  EXPECT_EQ(page->sendCodeButton()->label(), u8("Gửi Lại (60)"));
  EXPECT_FALSE(page->sendCodeButton()->hasAction());
  clock.advance(1000);
  EXPECT_EQ(page->sendCodeButton()->label(), u8("Gửi Lại (59)"));
  shoot(host(), QStringLiteral("recovery-countdown"));
  // One second has passed already; 58 more leave 1 on the label, and the step after that ends the
  // countdown at 60 seconds.
  clock.advance(58000);
  EXPECT_EQ(page->sendCodeButton()->label(), u8("Gửi Lại (1)"));
  clock.advance(1000);
  EXPECT_EQ(page->sendCodeButton()->label(), u8("Gửi Lại"));
  EXPECT_TRUE(page->sendCodeButton()->hasAction());

  // A wrong code changes nothing: the banner, the page stays, the old password still works.
  const QString code = *recovery.codeFor(QStringLiteral("an@example.org"));
  // The wrong code must really be wrong: should the service have drawn 999999, the test types
  // 999998.
  page->codeField()->setText(code == QStringLiteral("999999") ? QStringLiteral("999998") : QStringLiteral("999999"));
  // Four blanks are a valid new password: they meet the minimum of 4 characters and are not
  // trimmed away.
  page->passwordField()->setText(QStringLiteral("    "));
  xclick(page->submitButton());
  ASSERT_TRUE(waitUntil([&] { return page->errorText().has_value() && !page->isBusy(); }, 20000));
  EXPECT_EQ(*page->errorText(), u8("Mã Không Đúng Hoặc Đã Hết Hạn"));
  // Recovery takes two requests: the code is exchanged for a reset token, and only then is the
  // password set. A refused code stops it before the second.
  EXPECT_EQ(server.countFor("/v1/app/auth/reset-password"), 0);
  EXPECT_EQ(accounts.account(QStringLiteral("an"))->password, QStringLiteral("matkhau123"));
  clearToast();
  shoot(host(), QStringLiteral("recovery-wrong-code"));

  // The right code with blanks around it: the token, then the password as typed; the page closes.
  page->codeField()->setText(QStringLiteral(" ") + code + QStringLiteral(" "));
  xclick(page->passwordField()->edit());
  xkey(QStringLiteral("Return"));
  ASSERT_TRUE(waitUntil([&] { return shown<ForgotPasswordPage>(host(), QStringLiteral("forgotPasswordPage")) == nullptr; }, 20000));
  EXPECT_EQ(toastText(), u8("Đã Đổi Mật Khẩu — Đăng Nhập Bằng Mật Khẩu Mới"));
  EXPECT_NE(shown<SignInPage>(host(), QStringLiteral("signInPage")), nullptr);
  const Json body = server.lastFor("/v1/app/auth/reset-password")->json();
  EXPECT_EQ(body["password"], "    ");
  // The page takes the password once and sends it in both keys.
  EXPECT_EQ(body["confirmPassword"], "    ");
  EXPECT_FALSE(account->isSignedIn());
  // The new password goes first and signs out again; the old one must then be refused. Both
  // attempts also come before the log is read, so their lines are searched too.
  EXPECT_TRUE(signsIn(QStringLiteral("an"), QStringLiteral("    ")));
  EXPECT_FALSE(signsIn(QStringLiteral("an"), QStringLiteral("matkhau123")));
  // Neither the code, the reset token nor a password reaches the log or the cache.
  const QString text = log.text();
  const QString resetToken = QString::fromStdString(server.lastFor("/v1/app/auth/reset-password")->json()["resetToken"].get<std::string>());
  // The new password is not in this list: four blanks could not be told from ordinary spacing in a
  // log.
  for (const QString& secret : {code, resetToken, QStringLiteral("matkhau123")}) EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
  QFile cache(home.dir.filePath(QStringLiteral("account.json")));
  // A missing file holds no secret, so it passes; the contents are checked only when there are
  // some.
  if (cache.open(QIODevice::ReadOnly)) {
    const QByteArray cached = cache.readAll();
    EXPECT_FALSE(cached.contains(code.toUtf8()));
    EXPECT_FALSE(cached.contains(resetToken.toUtf8()));
  }
}

// --- device unlock

TEST_F(SignedOutPagesTest, UnlockFromTheLockedAccountsOffer) {
  libtest::LogCapture log;
  // The account comes back by reference, so the flag is set on the service's own copy and is there
  // when the sign-in below asks.
  accounts.addAccount(QStringLiteral("chi"), QStringLiteral("pw-chi-1"), QStringLiteral("chi@example.org")).deviceLocked = true;
  open();
  auto* signIn = pushSignIn();
  signIn->identifierField()->setText(QStringLiteral("  chi "));
  signIn->passwordField()->setText(QStringLiteral("pw-chi-1"));
  xclick(signIn->submitButton());
  // The offer appears only after the service has refused the sign-in because of the lock, hence
  // the wait for its answer.
  ASSERT_TRUE(waitUntil([&] { return shown<AppButton>(signIn, QStringLiteral("deviceUnlock")) != nullptr; }, 20000));
  xclick(shown<AppButton>(signIn, QStringLiteral("deviceUnlock")));
  ASSERT_TRUE(waitUntil([&] { return shown<DeviceUnlockPage>(host(), QStringLiteral("deviceUnlockPage")) != nullptr; }, 20000));
  auto* page = shown<DeviceUnlockPage>(host(), QStringLiteral("deviceUnlockPage"));
  // The name typed with blanks on the sign-in page arrives here trimmed.
  EXPECT_EQ(page->identifierField()->text(), QStringLiteral("chi"));
  shoot(host(), QStringLiteral("unlock-opened"));

  // The toast names the masked address when the service gives one; the countdown is a minute
  // whatever the service's wait.
  struct Send {
    bool masked;
    const char* toast;
  };
  // Set to 5 so that a countdown of 60 below cannot have come from the service.
  recovery.resendAfterSeconds = Json(5);
  for (const Send& s : std::vector<Send>{{true, "Đã Gửi Mã Tới c***@example.org"},
                                         {false, "Nếu Tài Khoản Đang Chặn Thiết Bị Khác, Mã Đã Gửi Về Email"}}) {
    SCOPED_TRACE(s.toast);
    recovery.sendsMaskedEmail = s.masked;
    // In the second round the first countdown still has 59 seconds to go, and this step ends it.
    // In the first round none is running and it changes nothing.
    clock.advance(60000);
    ASSERT_TRUE(page->sendCodeButton()->hasAction());
    xclick(page->sendCodeButton());
    ASSERT_TRUE(waitUntil([&] { return page->countdown() == 60; }, 20000));
    EXPECT_EQ(toastText(), u8(s.toast));
    EXPECT_EQ(page->sendCodeButton()->label(), u8("Gửi Lại (60)"));
    clock.advance(1000);
    EXPECT_EQ(page->sendCodeButton()->label(), u8("Gửi Lại (59)"));
  }
  shoot(host(), QStringLiteral("unlock-code-sent"));

  // Local checks, then the service's refusal under the code field.
  for (const char* typed : {"12345", "1234567"}) {
    page->codeField()->setText(QLatin1String(typed));
    xclick(page->submitButton());
    EXPECT_EQ(page->codeField()->error(), u8("Nhập Mã 6 Số"));
  }
  EXPECT_EQ(server.countFor("/v1/app/auth/device-lock/unlock"), 0);
  // Typed from the keyboard, letters stay in the field as typed and go to the service.
  page->codeField()->setText(QString());
  xclick(page->codeField()->edit());
  xtype(QStringLiteral("ab12cd"));
  EXPECT_EQ(page->codeField()->text(), QStringLiteral("ab12cd"));
  xclick(page->submitButton());
  ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/app/auth/device-lock/unlock") == 1 && !page->isBusy(); }, 20000));
  EXPECT_EQ(server.lastFor("/v1/app/auth/device-lock/unlock")->json()["otp"], "ab12cd");
  EXPECT_EQ(page->codeField()->error(), u8("Mã Không Đúng Hoặc Đã Hết Hạn"));
  EXPECT_EQ(shown<ErrorBanner>(page, QString()), nullptr);
  EXPECT_TRUE(accounts.account(QStringLiteral("chi"))->deviceLocked);
  clearToast();
  shoot(host(), QStringLiteral("unlock-wrong-code"));

  // The right code: the lock is gone, the page closes with its toast; signing in works.
  page->codeField()->setText(*recovery.codeFor(QStringLiteral("chi@example.org")));
  xclick(page->codeField()->edit());
  xkey(QStringLiteral("Return"));
  ASSERT_TRUE(waitUntil([&] { return shown<DeviceUnlockPage>(host(), QStringLiteral("deviceUnlockPage")) == nullptr; }, 20000));
  EXPECT_EQ(toastText(), u8("Đã Mở Chặn Thiết Bị Khác — Đăng Nhập Lại Nhé"));
  EXPECT_FALSE(accounts.account(QStringLiteral("chi"))->deviceLocked);
  EXPECT_EQ(server.lastFor("/v1/app/auth/device-lock/unlock")->json()["identifier"], "chi");
  EXPECT_TRUE(signsIn(QStringLiteral("chi"), QStringLiteral("pw-chi-1")));
  const QString text = log.text();
  // The last unlock request is the successful one, so this is the right code and not "ab12cd".
  const QString code = QString::fromStdString(server.lastFor("/v1/app/auth/device-lock/unlock")->json()["otp"].get<std::string>());
  EXPECT_FALSE(text.contains(code));
  EXPECT_FALSE(text.contains(QStringLiteral("pw-chi-1")));
}

TEST_F(SignedOutPagesTest, UnlockLeftWhileCountingDown) {
  open();
  // Opened without a name, unlike from the sign-in page, so the first press on the code button
  // meets the empty field and sends nothing.
  DeviceUnlockPage* page = push(new DeviceUnlockPage(account.get(), QString()));
  xclick(page->sendCodeButton());
  EXPECT_EQ(page->identifierField()->error(), u8("Nhập Tên Đăng Nhập Hoặc Email"));
  EXPECT_EQ(server.countFor("/v1/app/auth/device-lock/send-otp"), 0);
  page->identifierField()->setText(QStringLiteral("an"));
  xclick(page->sendCodeButton());
  ASSERT_TRUE(waitUntil([&] { return page->countdown() == 60; }, 20000));
  // Turns null when the page is destroyed. Waiting for that proves the page is really deleted and
  // not merely hidden.
  QPointer<DeviceUnlockPage> ref(page);
  xclick(shown<BackArrowButton>(page, QString()));
  ASSERT_TRUE(waitUntil([&] { return ref.isNull(); }, 20000));
  // The closed page's countdown is gone with it: time passing touches nothing.
  clock.advance(61000);
  settle();
}

}  // namespace accountui
