// Sign-in: the password form with its local checks and the service's field messages, the
// two-factor step, the provider buttons that lead to the browser sign-in, the device-unlock
// offer of a locked account and the way to registration. Every successful path closes the
// sign-in page with true; back closes it without a result.
#pragma once

#include <QFuture>
#include <QPointer>

#include <exception>
#include <functional>
#include <optional>

#include "account/account_records.h"
#include "account/ui/account_controls.h"
#include "kit/control_kit.h"

class AccountController;
class AccountTextField;
class ErrorBanner;
class GradientButton;
class QBoxLayout;
class QVBoxLayout;
class TextBlock;
class TwoFactorRequired;

// The pages the sign-in leads to that other parts of the account build; an empty factory
// gives a page with the title alone.
struct AccountPageFactories {
  std::function<QWidget*(AccountController*)> registration;
  std::function<QWidget*(AccountController*)> forgotPassword;
  std::function<QWidget*(AccountController*, const QString& identifier)> deviceUnlock;
  std::function<QWidget*(AccountController*)> notifications;
  std::function<QWidget*(AccountController*)> profile;
  std::function<QWidget*(AccountController*)> security;
  std::function<QWidget*(AccountController*)> sessions;
  std::function<QWidget*(AccountController*)> changePassword;
  std::function<QWidget*(AccountController*)> deleteAccount;
};
AccountPageFactories& accountPageFactories();
// The page of a factory, or the title-only page.
QWidget* makeAccountPage(const std::function<QWidget*()>& factory, const QString& title);
// The page of a factory over the account's controller, or the title-only page.
QWidget* makeAccountPage(const std::function<QWidget*(AccountController*)>& factory, AccountController* account,
                         const QString& title);

// A text-only button ("Quên Mật Khẩu?", "Đăng Ký") in the theme's primary colour.
class LinkButton final : public PaintedButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(LinkButton)

 public:
  LinkButton(const QString& label, bool bold, QWidget* parent = nullptr);
  const QString& label() const { return m_label; }
  void setLabel(const QString& label);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QString m_label;
  bool m_bold;
};

class ProviderSignInRow final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ProviderSignInRow)

 public:
  ProviderSignInRow(AccountController* account, std::function<void()> onDone, QWidget* parent = nullptr);
  void setRowEnabled(bool enabled);
  void setRoomy(bool roomy);
  const std::optional<AuthProviders>& providers() const { return m_providers; }
  QList<BrandSignInButton*> buttons() const;

 private:
  QFuture<void> load();
  QFuture<void> openBrowserSignIn(QString provider);
  void rebuild();

  QPointer<AccountController> m_account;
  std::function<void()> m_onDone;
  std::optional<AuthProviders> m_providers;
  bool m_enabled = true;
  bool m_roomy = true;
  bool m_loading = false;
};

// The way out of a device lock from the sign-in page: "Mất Máy Đó? Mở Bằng Mã Email" opens the
// device unlock page for the identifier that was refused; its result is not needed here.
class DeviceUnlockButton final : public QWidget {
 public:
  DeviceUnlockButton(AccountController* account, const QString& identifier, QWidget* parent = nullptr);
  AppButton* button() const { return m_button; }

 private:
  AppButton* m_button;
};

class SignInPage final : public AccountSubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SignInPage)

 public:
  explicit SignInPage(AccountController* account, QWidget* parent = nullptr);
  AccountTextField* identifierField() const { return m_identifier; }
  AccountTextField* passwordField() const { return m_password; }
  GradientButton* submitButton() const { return m_submit; }
  ProviderSignInRow* providerRow() const { return m_providers; }
  bool isBusy() const { return m_busy; }
  // The sign-in as the button runs it.
  QFuture<void> submit();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void refresh();
  void applyLayout();
  QFuture<void> openRegistration();

  QPointer<AccountController> m_account;
  AccountTextField* m_identifier;
  AccountTextField* m_password;
  QBoxLayout* m_fields;
  LinkButton* m_forgotBelow;
  LinkButton* m_forgotBeside;
  QWidget* m_bannerBox;
  QWidget* m_unlockBox;
  GradientButton* m_submit;
  ProviderSignInRow* m_providers;
  QWidget* m_registerLine;
  LinkButton* m_register;
  std::optional<QString> m_identifierMessage, m_passwordMessage;
  std::exception_ptr m_error;
  bool m_busy = false;
};

class TwoFactorSignInPage final : public AccountSubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TwoFactorSignInPage)

 public:
  TwoFactorSignInPage(AccountController* account, QString twoFactorToken, std::optional<QString> username,
                      QWidget* parent = nullptr);
  AccountTextField* codeField() const { return m_code; }
  GradientButton* submitButton() const { return m_submit; }
  QFuture<void> submit();

 private:
  void refresh();

  QPointer<AccountController> m_account;
  QString m_token;
  AccountTextField* m_code;
  QWidget* m_bannerBox;
  GradientButton* m_submit;
  std::optional<QString> m_codeMessage;
  std::exception_ptr m_error;
  bool m_busy = false;
};
