// The signed-in account's security settings: the page that lists the password, the sign-in
// sessions, two-factor authentication, the device lock and the deletion, and the two pages that
// turn two-factor authentication on (the authenticator key as a QR picture and as text, then a
// first code) and off (a current code). The security page keeps no state: it follows the
// controller's user, and its switches move only when the user changed.
#pragma once

#include <QFuture>
#include <QPointer>

#include <exception>
#include <optional>

#include "account/account_records.h"
#include "account/ui/account_controls.h"
#include "kit/control_kit.h"

class AccountController;
class QLabel;
class QVBoxLayout;

class SecurityPage final : public AccountSubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SecurityPage)

 public:
  explicit SecurityPage(AccountController* account, QWidget* parent = nullptr);
  SwitchRow* twoFactorRow() const { return m_twoFactor; }
  SwitchRow* deviceLockRow() const { return m_deviceLock; }
  QString deviceLockSubtitle() const { return m_lockSubtitle; }
  PaintedButton* passwordRow() const { return m_password; }
  PaintedButton* sessionsRow() const { return m_sessions; }
  PaintedButton* deleteRow() const { return m_delete; }
  QFuture<void> runTwoFactorFlow(bool enable);
  QFuture<void> runDeviceLockFlow(bool enable);

 private:
  void rebuild();
  QFuture<void> openDeleteAccount();

  QPointer<AccountController> m_account;
  SwitchRow* m_twoFactor = nullptr;
  SwitchRow* m_deviceLock = nullptr;
  PaintedButton* m_password = nullptr;
  PaintedButton* m_sessions = nullptr;
  PaintedButton* m_delete = nullptr;
  QString m_lockSubtitle;
};

class TwoFactorSetupPage final : public AccountSubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TwoFactorSetupPage)

 public:
  explicit TwoFactorSetupPage(AccountController* account, QWidget* parent = nullptr);
  const std::optional<TwoFactorSetup>& setup() const { return m_setup; }
  bool isLoading() const { return m_loading; }
  bool isEnabling() const { return m_enabling; }
  bool showsQr() const { return m_qr != nullptr; }
  QString keyText() const;
  QString instructionText() const;
  AccountTextField* codeField() const { return m_code; }
  GradientButton* enableButton() const { return m_enable; }
  AppButton* copyButton() const { return m_copy; }
  AppButton* retryButton() const { return m_loadBox->retryButton(); }
  AppButton* renewButton() const { return m_renew; }
  std::optional<QString> bannerText() const;
  QFuture<void> load();
  QFuture<void> enable();
  void copyKey();

 private:
  void refresh();
  void rebuildSetupCard();
  bool setupExpired() const;

  QPointer<AccountController> m_account;
  QWidget* m_progress;
  LoadFailureBox* m_loadBox;
  QWidget* m_setupBox;
  QVBoxLayout* m_setupColumn;
  QWidget* m_setupCard = nullptr;
  QWidget* m_qr = nullptr;
  QLabel* m_key = nullptr;
  QLabel* m_instruction = nullptr;
  AppButton* m_copy = nullptr;
  AccountTextField* m_code;
  QWidget* m_banner;
  AppButton* m_renew;
  GradientButton* m_enable;
  std::optional<TwoFactorSetup> m_setup;
  std::exception_ptr m_loadError;
  std::exception_ptr m_submitError;
  std::optional<QString> m_localCodeError;
  bool m_loading = true;
  bool m_enabling = false;
};

class TwoFactorDisablePage final : public AccountSubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TwoFactorDisablePage)

 public:
  explicit TwoFactorDisablePage(AccountController* account, QWidget* parent = nullptr);
  AccountTextField* codeField() const { return m_code; }
  GradientButton* disableButton() const { return m_disable; }
  std::optional<QString> bannerText() const;
  bool isBusy() const { return m_busy; }
  QFuture<void> disable();

 private:
  void refresh();

  QPointer<AccountController> m_account;
  AccountTextField* m_code;
  QWidget* m_banner;
  GradientButton* m_disable;
  std::exception_ptr m_error;
  std::optional<QString> m_localError;
  bool m_busy = false;
};
