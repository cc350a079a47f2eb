// The pages of a user who cannot or does not sign in yet: registration (with the e-mail code
// step when the service asks for a verified address), password recovery by an e-mail code, and
// the removal of another PC's device lock by an e-mail code. Each runs one request at a time,
// checks its fields locally first and shows the service's refusals under the field it names or
// in a banner; a code may be asked for again once its countdown has run out.
#pragma once

#include <QFuture>
#include <QPointer>

#include <exception>
#include <optional>

#include "account/account_forms.h"
#include "account/ui/account_controls.h"

class AccountController;
class AccountPageHeader;
class AppButton;
class GradientButton;
class LinkButton;
class ProviderSignInRow;
class QBoxLayout;

class RegistrationPage final : public AccountSubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(RegistrationPage)

 public:
  explicit RegistrationPage(AccountController* account, QWidget* parent = nullptr);
  AccountTextField* field(const QString& name) const;  // "displayName", "username", "password", "email", "otp"
  GradientButton* submitButton() const { return m_codeStep ? m_confirm : m_submit; }
  AppButton* sendCodeButton() const { return m_send; }
  LinkButton* editButton() const { return m_edit; }
  LinkButton* signInButton() const { return m_signIn; }
  bool codeStep() const { return m_codeStep; }
  bool isBusy() const { return m_busy; }
  int countdown() const { return m_countdown->seconds(); }
  QFuture<void> submit();
  QFuture<void> sendCode();
  QFuture<void> confirm();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QFuture<void> registerNow();
  std::optional<QString> messageFor(const QString& field) const;
  void refresh();
  void applyLayout();
  bool emailRequired() const;

  QPointer<AccountController> m_account;
  QWidget* m_form;
  QWidget* m_code;
  QBoxLayout* m_namesRow;
  QBoxLayout* m_secretsRow;
  AccountTextField *m_displayName, *m_username, *m_password, *m_email, *m_otp;
  QWidget* m_formBanner;
  QWidget* m_codeBanner;
  GradientButton* m_submit;
  GradientButton* m_confirm;
  ProviderSignInRow* m_providers;
  LinkButton* m_signIn;
  LinkButton* m_edit;
  AppButton* m_send;
  AccountPageHeader* m_codeHeader;
  CodeCountdown* m_countdown;
  FieldMessages m_messages;
  std::exception_ptr m_error;
  bool m_sending = false;
  bool m_busy = false;
  bool m_sentOnce = false;
  bool m_codeStep = false;
};

class ForgotPasswordPage final : public AccountSubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ForgotPasswordPage)

 public:
  explicit ForgotPasswordPage(AccountController* account, QWidget* parent = nullptr);
  AccountTextField* emailField() const { return m_email; }
  AccountTextField* codeField() const { return m_code; }
  AccountTextField* passwordField() const { return m_password; }
  LinkButton* sendCodeButton() const { return m_send; }
  GradientButton* submitButton() const { return m_submit; }
  const std::optional<QString>& errorText() const { return m_errorText; }
  bool isBusy() const { return m_busy; }
  int countdown() const { return m_countdown->seconds(); }
  QFuture<void> sendCode();
  QFuture<void> reset();

 private:
  void refresh();

  QPointer<AccountController> m_account;
  AccountTextField *m_email, *m_code, *m_password;
  LinkButton* m_send;
  QWidget* m_banner;
  GradientButton* m_submit;
  CodeCountdown* m_countdown;
  FieldMessages m_messages;
  std::optional<QString> m_errorText;
  bool m_sending = false;
  bool m_busy = false;
  bool m_sentOnce = false;
};

class DeviceUnlockPage final : public AccountSubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(DeviceUnlockPage)

 public:
  DeviceUnlockPage(AccountController* account, const QString& identifier, QWidget* parent = nullptr);
  AccountTextField* identifierField() const { return m_identifier; }
  AccountTextField* codeField() const { return m_code; }
  LinkButton* sendCodeButton() const { return m_send; }
  GradientButton* submitButton() const { return m_submit; }
  bool isBusy() const { return m_busy; }
  int countdown() const { return m_countdown->seconds(); }
  QFuture<void> sendCode();
  QFuture<void> unlock();

 private:
  std::optional<QString> messageFor(const QString& field) const;
  void refresh();

  QPointer<AccountController> m_account;
  AccountTextField *m_identifier, *m_code;
  LinkButton* m_send;
  QWidget* m_banner;
  GradientButton* m_submit;
  CodeCountdown* m_countdown;
  FieldMessages m_messages;
  std::exception_ptr m_error;
  bool m_sending = false;
  bool m_busy = false;
  bool m_sentOnce = false;
};
