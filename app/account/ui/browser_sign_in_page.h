// The wait of a browser sign-in: the page starts the sign-in when it is first shown, shows the
// spinner, the failure with "Thử Lại", or the wait with "Mở Lại Trình Duyệt" and "Hủy", and
// closes with true after the exchange signed in, false after a time-out, "Hủy" or a refused
// grant. Its going away closes the loopback server (an exchange already running still counts).
#pragma once

#include "account/ui/account_controls.h"

class AccountController;
class BrowserSignIn;

class BrowserSignInPage final : public AccountSubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(BrowserSignInPage)

 public:
  BrowserSignInPage(AccountController* account, const QString& provider, QWidget* parent = nullptr);
  ~BrowserSignInPage() override;
  BrowserSignIn* flow() const { return m_flow; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void rebuild();
  BrowserSignIn* m_flow;
  bool m_started = false;
};
