// The account's notifications: the service's first page of them, newest first, each a card
// that marks it read when tapped; "Đọc Hết" marks all of them read. Loads on open and on each
// pull-to-refresh; a failed load keeps what was shown and puts the failure above it.
#pragma once

#include <QFuture>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

#include "account/account_records.h"
#include "account/ui/account_controls.h"
#include "kit/control_kit.h"

class AccountController;

// One notification: bell badge, title (heavier and followed by a red dot while unread), message
// and time; tinted green while unread.
class NotificationTile final : public PaintedButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(NotificationTile)

 public:
  NotificationTile(const AccountNotification& item, std::function<void()> onTap, QWidget* parent = nullptr);
  const AccountNotification& item() const { return m_item; }
  bool unread() const { return !m_item.readAt.has_value(); }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  AccountNotification m_item;
  QWidget* m_dot = nullptr;
};

class NotificationsPage final : public AccountSubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(NotificationsPage)

 public:
  explicit NotificationsPage(AccountController* account, QWidget* parent = nullptr);
  const std::optional<QList<AccountNotification>>& items() const { return m_items; }
  const std::optional<QString>& error() const { return m_error; }
  AppButton* readAllButton() const { return m_readAll; }
  QList<NotificationTile*> tiles() const;
  QFuture<void> load();
  QFuture<void> markRead(QString id);
  QFuture<void> markAllRead();

 private:
  void rebuild();

  QPointer<AccountController> m_account;
  std::optional<QList<AccountNotification>> m_items;
  std::optional<QString> m_error;
  AppButton* m_readAll = nullptr;
};
