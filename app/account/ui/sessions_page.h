// Where the account is signed in: the active sessions (this PC marked, every other one with its
// own sign-out), a sign-out of all the other devices, and the sessions that ended recently with
// why. Loads on open, on pull-to-refresh, on "Thử Lại" and after each sign-out; a failed first
// load shows the failure, a failed reload keeps the list. Results after the page closed are
// dropped.
#pragma once

#include <QFuture>
#include <QList>
#include <QPointer>

#include <exception>
#include <optional>

#include "account/account_records.h"
#include "account/ui/account_controls.h"
#include "kit/control_kit.h"

class AccountController;

class SessionsPage final : public AccountSubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SessionsPage)

 public:
  explicit SessionsPage(AccountController* account, QWidget* parent = nullptr);
  const std::optional<QList<UserSession>>& sessions() const { return m_sessions; }
  bool hasError() const { return bool(m_error); }
  bool busy() const { return m_busy; }
  QFuture<void> load();
  QFuture<void> revokeOne(UserSession session);
  QFuture<void> revokeOthers();

 private:
  void rebuild();
  void setBusy(bool busy);

  QPointer<AccountController> m_account;
  std::optional<QList<UserSession>> m_sessions;
  std::exception_ptr m_error;
  bool m_busy = false;
};
