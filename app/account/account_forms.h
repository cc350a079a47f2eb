// The rules of the signed-out forms that need no widgets: the local checks of registration,
// password recovery and device unlock with their texts, the labels of their send-code buttons,
// the countdown before another code may be asked for, and the time line of a notification.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

#include "account/account_records.h"
#include "base/timestamp.h"

class TimerHandle;

// Field name -> message; empty when every field is fine.
using FieldMessages = QHash<QString, QString>;

// An e-mail address is required unless the configuration says false (true or absent: required).
bool registrationNeedsEmail(const AppConfig& config);
// One "@" with text on each side and a dot in the part after it, no blanks.
bool looksLikeEmail(const QString& trimmed);

struct RegistrationForm {
  QString displayName, username, password, email;
};
// "displayName", "username", "password", "email" (names and e-mail trimmed, the password as typed).
FieldMessages checkRegistration(const RegistrationForm& form, bool emailRequired);
// "otp": the trimmed code must have exactly 6 characters.
FieldMessages checkRegistrationCode(const QString& code);

// "email" (must hold "@", as typed), "otp" (6 characters trimmed), "password" (4 as typed).
FieldMessages checkRecoveryEmail(const QString& email);
FieldMessages checkRecovery(const QString& email, const QString& code, const QString& newPassword);

// "identifier" (more than blanks), "otp" (6 characters trimmed).
FieldMessages checkUnlockIdentifier(const QString& identifier);
FieldMessages checkUnlock(const QString& identifier, const QString& code);

// The send-code button's label: "Đang Gửi…" while sending, then the countdown, then the label
// for a repeat or the first request.
enum class CodeButtonStyle {
  Registration,  // "Gửi Lại Sau <n>s", "Gửi Lại Mã", "Gửi Mã"
  Recovery,      // "Gửi Lại (<n>)", "Gửi Lại", "Gửi Mã" (also the device unlock)
};
QString sendCodeLabel(CodeButtonStyle style, bool sending, int countdown, bool sentOnce);

// The seconds before another code may be requested, ticking once a second on the application's
// clock down to 0; changed() after every change.
class CodeCountdown final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CodeCountdown)

 public:
  explicit CodeCountdown(QObject* parent = nullptr);
  ~CodeCountdown() override;
  int seconds() const { return m_seconds; }
  bool running() const;
  // Cancels the running countdown and starts one of n seconds (none for 0 or less).
  void start(int seconds);
  void stop();

 Q_SIGNALS:
  void changed();

 private:
  void schedule();
  void tick();
  int m_seconds = 0;
  std::unique_ptr<TimerHandle> m_timer;
};

// "HH:mm · dd/MM/yyyy" of the local time.
QString notificationTimeText(const Timestamp& createdAt);
