/*
 * Checks the signed-out forms, words their send-code buttons and runs the wait between two codes.
 * The checks keep no state: each returns a map of field to message, and the full recovery and
 * unlock checks start from their one-field versions, so both steps of a form judge that field
 * alike. CodeCountdown is the stateful part: a single-shot timer that every tick arms again until
 * the seconds reach 0.
 */
#include "account/account_forms.h"

#include <QRegularExpression>

#include "base/app_clock.h"

// An absent setting compares unequal to false, so a configuration that says nothing still demands
// the address.
bool registrationNeedsEmail(const AppConfig& config) { return config.requireEmailVerification != false; }

bool looksLikeEmail(const QString& trimmed) {
  static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  return pattern.match(trimmed).hasMatch();
}

FieldMessages checkRegistration(const RegistrationForm& form, bool emailRequired) {
  FieldMessages m;
  if (form.displayName.trimmed().size() < 2) m.insert(QStringLiteral("displayName"), QStringLiteral("Nhập Họ Và Tên"));
  if (form.username.trimmed().size() < 3) m.insert(QStringLiteral("username"), QStringLiteral("Tên Đăng Nhập Từ 3 Ký Tự"));
  if (form.password.size() < 4) m.insert(QStringLiteral("password"), QStringLiteral("Mật Khẩu Từ 4 Ký Tự"));
  const QString email = form.email.trimmed();
  // A required address fails when empty, since the pattern needs text. An optional one may stay
  // empty, but what was typed must still be well formed, and it gets a message of its own.
  if (emailRequired) {
    if (!looksLikeEmail(email)) m.insert(QStringLiteral("email"), QStringLiteral("Nhập Email Hợp Lệ Để Nhận Mã Xác Thực"));
  } else if (!email.isEmpty() && !looksLikeEmail(email)) {
    m.insert(QStringLiteral("email"), QStringLiteral("Email Không Hợp Lệ"));
  }
  return m;
}

FieldMessages checkRegistrationCode(const QString& code) {
  if (code.trimmed().size() == 6) return {};
  return {{QStringLiteral("otp"), QStringLiteral("Nhập Mã OTP 6 Số")}};
}

FieldMessages checkRecoveryEmail(const QString& email) {
  if (email.contains(u'@')) return {};
  return {{QStringLiteral("email"), QStringLiteral("Nhập Email Của Tài Khoản")}};
}

FieldMessages checkRecovery(const QString& email, const QString& code, const QString& newPassword) {
  FieldMessages m = checkRecoveryEmail(email);
  if (code.trimmed().size() != 6) m.insert(QStringLiteral("otp"), QStringLiteral("Nhập Mã OTP 6 Số"));
  if (newPassword.size() < 4) m.insert(QStringLiteral("password"), QStringLiteral("Mật Khẩu Mới Từ 4 Ký Tự"));
  return m;
}

FieldMessages checkUnlockIdentifier(const QString& identifier) {
  if (!identifier.trimmed().isEmpty()) return {};
  return {{QStringLiteral("identifier"), QStringLiteral("Nhập Tên Đăng Nhập Hoặc Email")}};
}

FieldMessages checkUnlock(const QString& identifier, const QString& code) {
  FieldMessages m = checkUnlockIdentifier(identifier);
  if (code.trimmed().size() != 6) m.insert(QStringLiteral("otp"), QStringLiteral("Nhập Mã 6 Số"));
  return m;
}

// The order of the tests decides: sending hides the countdown, and a running countdown hides the
// repeat label. With 30 seconds left Registration reads "Gửi Lại Sau 30s" and Recovery "Gửi Lại
// (30)"; at 0 the label depends on sentOnce.
QString sendCodeLabel(CodeButtonStyle style, bool sending, int countdown, bool sentOnce) {
  if (sending) return QStringLiteral("Đang Gửi…");
  const bool registration = style == CodeButtonStyle::Registration;
  if (countdown >= 1) {
    return registration ? QStringLiteral("Gửi Lại Sau %1s").arg(countdown) : QStringLiteral("Gửi Lại (%1)").arg(countdown);
  }
  if (sentOnce) return registration ? QStringLiteral("Gửi Lại Mã") : QStringLiteral("Gửi Lại");
  return QStringLiteral("Gửi Mã");
}

CodeCountdown::CodeCountdown(QObject* parent) : QObject(parent) {}

CodeCountdown::~CodeCountdown() = default;

bool CodeCountdown::running() const { return m_timer && m_timer->isActive(); }

void CodeCountdown::start(int seconds) {
  // The old timer must go first, or its pending tick would also count down the new seconds.
  stop();
  // A service that answers a negative wait lets the user ask again at once.
  m_seconds = std::max(seconds, 0);
  Q_EMIT changed();
  if (m_seconds > 0) schedule();
}

// Ends the ticking only: m_seconds keeps its last value and changed() is not emitted.
void CodeCountdown::stop() {
  if (m_timer) m_timer->cancel();
  m_timer.reset();
}

void CodeCountdown::schedule() { m_timer = appClock().singleShot(1000, this, [this] { tick(); }); }

void CodeCountdown::tick() {
  // From start(2), the first tick leaves 1 and arms the timer again; the second sets 0 and leaves
  // no timer. Both happen before changed(), so a slot that asks running() gets the new state.
  if (m_seconds <= 1) {
    m_timer.reset();
    m_seconds = 0;
  } else {
    --m_seconds;
    schedule();
  }
  Q_EMIT changed();
}

QString notificationTimeText(const Timestamp& createdAt) {
  return createdAt.toDateTime().toLocalTime().toString(QStringLiteral("HH:mm")) + QStringLiteral(" · ") + formatDate(createdAt);
}
