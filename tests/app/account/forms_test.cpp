// The local checks of the signed-out forms, the send-code labels and the code countdown on a
// manual clock.
#include <gtest/gtest.h>

#include "account/account_forms.h"
#include "account_test_support.h"

using namespace accounttest;

namespace {

// Feeds plain values to the form checks, the label function and the countdown, with no service or
// window behind them. The checks answer with messages keyed by field; the helper here flattens
// them into one string in a fixed field order, so a case compares the whole answer and an extra
// message fails it as much as a missing one. A key outside the helper's list does not show in that
// string, so a new form field has to be added there. The countdown test replaces the application
// clock and puts it back at its end.
QString joined(const FieldMessages& m) {
  QStringList parts;
  for (const QString& key : {"displayName", "username", "password", "email", "otp", "identifier"})
    if (m.contains(key)) parts.append(key + u'=' + m.value(key));
  return parts.join(QStringLiteral("; "));
}

TEST(SignedOutForms, RegistrationChecks) {
  struct Case {
    RegistrationForm form;
    bool emailRequired;
    const char* messages;
  };
  // The name is counted after trimming and the password as typed: "  ab  " is six characters but
  // only two count, while four blanks pass as a password. A bad email gets a different message
  // depending on whether it is required, and an empty one passes when it is not.
  const std::vector<Case> cases = {
      {{"A", "an", "abc", ""}, true,
       "displayName=Nhập Họ Và Tên; username=Tên Đăng Nhập Từ 3 Ký Tự; password=Mật Khẩu Từ 4 Ký Tự; "
       "email=Nhập Email Hợp Lệ Để Nhận Mã Xác Thực"},
      {{"An", "  ab  ", "    ", "  an@example.org  "}, true, "username=Tên Đăng Nhập Từ 3 Ký Tự"},
      {{"An", "abc", "    ", "an@example.org"}, true, ""},
      {{"An", "abc", "1234", ""}, false, ""},
      {{"An", "abc", "1234", "không-có-a-còng"}, false, "email=Email Không Hợp Lệ"},
      {{"An", "abc", "1234", "an@example"}, true, "email=Nhập Email Hợp Lệ Để Nhận Mã Xác Thực"},
      {{"An", "abc", "1234", "a n@example.org"}, false, "email=Email Không Hợp Lệ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form.displayName.toStdString() + "/" + c.form.email.toStdString());
    EXPECT_EQ(joined(checkRegistration(c.form, c.emailRequired)), u8(c.messages));
  }
  EXPECT_EQ(joined(checkRegistrationCode(QStringLiteral("12345"))), u8("otp=Nhập Mã OTP 6 Số"));
  // Eight characters typed, six after trimming. Letters and a dash pass, so the length is checked
  // here, not the digits.
  EXPECT_EQ(joined(checkRegistrationCode(QStringLiteral(" abc-12 "))), QString());
}

TEST(SignedOutForms, RegistrationNeedsAnEmailUnlessTheConfigurationSaysFalse) {
  AppConfig config;
  // A configuration that says nothing about it already needs the email.
  EXPECT_TRUE(registrationNeedsEmail(config));
  config.requireEmailVerification = true;
  EXPECT_TRUE(registrationNeedsEmail(config));
  config.requireEmailVerification = false;
  EXPECT_FALSE(registrationNeedsEmail(config));
}

TEST(SignedOutForms, RecoveryAndUnlockChecks) {
  EXPECT_EQ(joined(checkRecovery(QString(), QString(), QString())),
            u8("password=Mật Khẩu Mới Từ 4 Ký Tự; email=Nhập Email Của Tài Khoản; otp=Nhập Mã OTP 6 Số"));
  // "x@" is enough here although registration refuses "an@example".
  EXPECT_EQ(joined(checkRecovery(QStringLiteral("x@"), QStringLiteral("  123456 "), QStringLiteral("    "))), QString());
  EXPECT_EQ(joined(checkRecoveryEmail(QStringLiteral("an.example.org"))), u8("email=Nhập Email Của Tài Khoản"));
  EXPECT_EQ(joined(checkUnlock(QStringLiteral("   "), QStringLiteral("12345"))),
            u8("otp=Nhập Mã 6 Số; identifier=Nhập Tên Đăng Nhập Hoặc Email"));
  // Seven characters fail as five do: the length must be exactly six.
  EXPECT_EQ(joined(checkUnlock(QStringLiteral("an"), QStringLiteral("1234567"))), u8("otp=Nhập Mã 6 Số"));
  EXPECT_EQ(joined(checkUnlock(QStringLiteral("an"), QStringLiteral("abcdef"))), QString());
}

TEST(SignedOutForms, SendCodeLabels) {
  struct Case {
    CodeButtonStyle style;
    bool sending;
    int countdown;
    bool sentOnce;
    const char* label;
  };
  // A send under way wins over a countdown of 30, a countdown above zero wins over the sent-once
  // flag, and that flag only chooses between the first and the repeated wording.
  const std::vector<Case> cases = {
      {CodeButtonStyle::Registration, true, 30, true, "Đang Gửi…"},
      {CodeButtonStyle::Registration, false, 60, true, "Gửi Lại Sau 60s"},
      {CodeButtonStyle::Registration, false, 0, true, "Gửi Lại Mã"},
      {CodeButtonStyle::Registration, false, 0, false, "Gửi Mã"},
      {CodeButtonStyle::Recovery, false, 1, true, "Gửi Lại (1)"},
      {CodeButtonStyle::Recovery, false, 0, true, "Gửi Lại"},
      {CodeButtonStyle::Recovery, false, 0, false, "Gửi Mã"},
  };
  for (const Case& c : cases) EXPECT_EQ(sendCodeLabel(c.style, c.sending, c.countdown, c.sentOnce), u8(c.label));
}

TEST(SignedOutForms, CountdownTicksOnceASecondDownToZero) {
  ManualClock clock;
  setAppClockForTesting(&clock);
  struct Case {
    int start;
    std::vector<int> afterEachSecond;
  };
  // The extra second after zero shows that the count stays there, and a start of -1 is taken as 0.
  const std::vector<Case> cases = {{3, {2, 1, 0, 0}}, {1, {0, 0}}, {0, {0}}, {-1, {0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    CodeCountdown countdown;
    countdown.start(c.start);
    EXPECT_EQ(countdown.seconds(), std::max(c.start, 0));
    for (int expected : c.afterEachSecond) {
      clock.advance(1000);
      EXPECT_EQ(countdown.seconds(), expected);
    }
    EXPECT_FALSE(countdown.running());
  }
  // A huge wait counts down like any other; a new start replaces the running one.
  CodeCountdown countdown;
  // In milliseconds this is 1,000,000,000,000, far past a 32-bit int.
  countdown.start(1'000'000'000);
  clock.advance(2000);
  EXPECT_EQ(countdown.seconds(), 999'999'998);
  countdown.start(2);
  clock.advance(1000);
  EXPECT_EQ(countdown.seconds(), 1);
  // One timer is left, so the second start dropped the timer of the first.
  EXPECT_EQ(clock.pendingTimers(), 1);
  // The clock is a local of this test; a pointer left behind would dangle in the next one.
  setAppClockForTesting(nullptr);
}

TEST(SignedOutForms, NotificationTimeText) {
  const QDateTime local(QDate(2025, 7, 3), QTime(9, 5));
  EXPECT_EQ(notificationTimeText(Timestamp::fromDateTime(local)), u8("09:05 · 03/07/2025"));
}

}  // namespace
