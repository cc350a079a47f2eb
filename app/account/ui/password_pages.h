// The signed-in account's password and its deletion. The password page changes the password,
// or sets a first one for an account made through Google or Apple; every change signs out the
// account's other sessions. The deletion page asks the service what blocks a deletion, shows it
// or the form (the password when the service wants it, an explicit mark), deletes and forgets
// the sign-in here. Both run one request at a time and close with true after success.
#pragma once

#include <QFuture>
#include <QPointer>

#include <exception>
#include <optional>

#include "account/account_records.h"
#include "account/password_rules.h"
#include "account/ui/account_controls.h"
#include "kit/control_kit.h"

class AccountController;
class LinkButton;
class QVBoxLayout;

class ChangePasswordPage final : public AccountSubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ChangePasswordPage)

 public:
  explicit ChangePasswordPage(AccountController* account, QWidget* parent = nullptr);
  AccountTextField* currentField() const { return m_current; }
  AccountTextField* newField() const { return m_next; }
  AccountTextField* confirmField() const { return m_confirm; }
  LinkButton* forgotButton() const { return m_forgot; }
  GradientButton* submitButton() const { return m_submit; }
  // The banner's text; none while no banner shows.
  std::optional<QString> bannerText() const;
  bool isBusy() const { return m_busy; }
  PasswordMode mode() const;
  QFuture<void> submit();

 private:
  void refresh();

  QPointer<AccountController> m_account;
  QVBoxLayout* m_column;
  AccountPageHeader* m_header = nullptr;
  std::optional<PasswordMode> m_headerMode;
  AccountTextField *m_current, *m_next, *m_confirm;
  LinkButton* m_forgot;
  QWidget* m_banner;
  GradientButton* m_submit;
  std::exception_ptr m_error;
  std::optional<QString> m_errorField;
  bool m_busy = false;
};

// The confirmation row: a mark and its bold text, flipped by a tap anywhere on it.
class ConfirmRow final : public PaintedButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ConfirmRow)

 public:
  ConfirmRow(const QString& text, QWidget* parent = nullptr);
  CheckMark* mark() const { return m_mark; }

 private:
  CheckMark* m_mark;
};

class DeleteAccountPage final : public AccountSubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(DeleteAccountPage)

 public:
  explicit DeleteAccountPage(AccountController* account, QWidget* parent = nullptr);
  const std::optional<DeleteAccountCheck>& check() const { return m_check; }
  bool loadFailed() const { return bool(m_loadError); }
  AccountTextField* passwordField() const { return m_password; }
  ConfirmRow* confirmRow() const { return m_confirmRow; }
  GradientButton* deleteButton() const { return m_delete; }
  AppButton* retryButton() const { return m_loadBox->retryButton(); }
  GradientButton* supportButton() const { return m_support; }
  // The warning card that heads the deletion form.
  QWidget* form() const { return m_form; }
  QWidget* blockedCard() const { return m_blocked; }
  std::optional<QString> bannerText() const;
  bool confirmed() const { return m_confirmed; }
  bool isBusy() const { return m_busy; }
  QFuture<void> load();
  QFuture<void> remove();
  QFuture<void> openSupport();

 private:
  void refresh();

  QPointer<AccountController> m_account;
  QVBoxLayout* m_column;
  LoadFailureBox* m_loadBox;
  QWidget* m_progress;
  QWidget* m_blockedBox;
  QWidget* m_blocked = nullptr;
  GradientButton* m_support;
  QWidget* m_form;
  AccountTextField* m_password;
  ConfirmRow* m_confirmRow;
  QWidget* m_banner;
  GradientButton* m_delete;
  std::optional<DeleteAccountCheck> m_check;
  std::exception_ptr m_loadError;
  std::exception_ptr m_error;
  bool m_confirmed = false;
  bool m_busy = false;
};
