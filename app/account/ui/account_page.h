// The account tab's first page: who is signed in (avatar, name, e-mail), the notifications tile
// with its unread count, the account management rows and sign-out; signed out, the sign-in
// prompt. The service's maintenance notice stands above either. It keeps no state of its own:
// every notification of the controller rebuilds it. Also the dialog the home shows after the
// service ended this PC's session because the account signed in on another Windows PC.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "account/ui/account_controls.h"
#include "kit/control_kit.h"

class AccountController;
class HomeShell;

// A card whose whole surface is the tap target: badge, title, and the count when given.
class AccountNavTile final : public PaintedButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AccountNavTile)

 public:
  AccountNavTile(AppIcon icon, const QColor& accent, const QString& title, std::optional<int> count,
                 QWidget* parent = nullptr);
  std::optional<int> count() const { return m_count; }
  QSize sizeHint() const override { return {320, 64}; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  AppIcon m_icon;
  QColor m_accent;
  QString m_title;
  std::optional<int> m_count;
};

// The signed-out card: "Chưa Đăng Nhập", "Đăng Nhập" and, unless the configuration forbids it,
// "Đăng Ký".
class SignInPrompt final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SignInPrompt)

 public:
  explicit SignInPrompt(AccountController* account, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* e) override;
};

class AccountPage final : public AccountSubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AccountPage)

 public:
  // onTab: the account tab's first page (no back button).
  AccountPage(AccountController* account, bool onTab, QWidget* parent = nullptr);
  int rebuilds() const { return m_rebuilds; }

 private:
  void rebuild();
  QFuture<void> confirmLogout();

  QPointer<AccountController> m_account;
  int m_rebuilds = 0;
};

// The sign-in page on the nearest page stack; completes with its result.
QFuture<std::optional<bool>> openSignInPage(QWidget* context, AccountController* account);

// "Đã Đăng Nhập Ở Máy Windows Khác": "Đăng Nhập Lại" opens the sign-in page on the account tab
// and completes when it has closed; "Đóng" ends it at once.
QFuture<void> showSessionReplacedDialog(HomeShell* home);
// The home's account listener: a replaced session is shown once; the flag is cleared first.
void followSessionReplaced(HomeShell* home);
