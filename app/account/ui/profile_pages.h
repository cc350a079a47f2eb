// The signed-in account's profile and e-mail. The profile page edits the display name and the
// phone number and changes the avatar (a picture file of at most 2 MiB, checked before it is
// read and before it is sent); the e-mail page sends a six-digit code to an address and
// confirms it, which adds the address or confirms the account's own. Each runs one request of a
// kind at a time and drops results that arrive after it closed.
#pragma once

#include <QFuture>
#include <QPointer>

#include <exception>
#include <functional>
#include <optional>

#include "account/ui/account_controls.h"
#include "kit/control_kit.h"

class AccountController;
class AppButton;
class LinkButton;
class QTimer;
class QVBoxLayout;
class TextBlock;

// The picture file the user chose, or none after a cancel: Qt's own file dialog, window-modal.
QFuture<std::optional<QString>> pickAvatarFile(QWidget* window);

// The round avatar with its camera badge; a dark veil and a ring while busy. A tap runs the
// action only while one is given.
class AvatarPicker final : public PaintedButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AvatarPicker)

 public:
  AvatarPicker(AccountController* account, int size, QWidget* parent = nullptr);
  // Shows the address's picture (a new view when the address changed).
  void setAvatarUrl(const std::optional<QString>& avatarUrl);
  void setBusy(bool busy);
  bool isBusy() const { return m_busy; }
  bool showsImage() const { return !m_image.isNull(); }
  QSize sizeHint() const override { return {m_size, m_size}; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QFuture<void> load(QString url);

  QPointer<AccountController> m_account;
  QImage m_image;
  std::optional<QString> m_url;
  bool m_urlSet = false;
  int m_size;
  bool m_busy = false;
  double m_angle = 0;
  QTimer* m_spin;
};

class ProfilePage final : public AccountSubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ProfilePage)

 public:
  explicit ProfilePage(AccountController* account, QWidget* parent = nullptr);
  AvatarPicker* avatar() const { return m_avatar; }
  AccountTextField* nameField() const { return m_name; }
  AccountTextField* phoneField() const { return m_phone; }
  GradientButton* saveButton() const { return m_save; }
  // The e-mail button while the address is not verified, else none.
  AppButton* emailButton() const { return m_emailButton; }
  bool emailVerifiedShown() const { return m_verifiedPill != nullptr; }
  std::optional<QString> bannerText() const;
  bool isSaving() const { return m_saving; }
  bool isAvatarBusy() const { return m_avatarBusy; }
  QFuture<void> save();
  QFuture<void> changeAvatar();
  // The avatar step after the picker: the file's checks and the upload.
  QFuture<void> uploadAvatarFile(QString path);

 private:
  void refresh();
  void rebuildIdentity();
  QFuture<void> openEmailPage();

  QPointer<AccountController> m_account;
  QVBoxLayout* m_column;
  AvatarPicker* m_avatar;
  TextBlock* m_identityLine;
  QWidget* m_emailBox;
  AppButton* m_emailButton = nullptr;
  QWidget* m_verifiedPill = nullptr;
  AccountTextField* m_name;
  AccountTextField* m_phone;
  QWidget* m_banner;
  GradientButton* m_save;
  std::exception_ptr m_error;
  bool m_saving = false;
  bool m_avatarBusy = false;
};

class EmailVerificationPage final : public AccountSubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(EmailVerificationPage)

 public:
  explicit EmailVerificationPage(AccountController* account, QWidget* parent = nullptr);
  AccountTextField* emailField() const { return m_email; }
  AccountTextField* codeField() const { return m_code; }
  LinkButton* sendButton() const { return m_send; }
  GradientButton* verifyButton() const { return m_verify; }
  std::optional<QString> bannerText() const;
  int countdown() const { return m_countdown; }
  bool isSending() const { return m_sending; }
  bool isVerifying() const { return m_verifying; }
  QFuture<void> sendCode();
  QFuture<void> verify();

 private:
  void refresh();
  void startCountdown();

  QPointer<AccountController> m_account;
  AccountTextField* m_email;
  AccountTextField* m_code;
  LinkButton* m_send;
  QWidget* m_banner;
  GradientButton* m_verify;
  QTimer* m_timer = nullptr;
  std::exception_ptr m_error;
  std::optional<QString> m_localEmail, m_localCode;
  std::optional<QString> m_sentEmail;
  int m_countdown = 0;
  bool m_sending = false;
  bool m_verifying = false;
  bool m_codeSent = false;
};
