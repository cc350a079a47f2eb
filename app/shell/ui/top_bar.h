// The thin bar at the top of every window: drop-down menus on the left, then the action
// buttons, and the account status button at the right while signed in. When the window is
// narrow the actions take their short labels, then (with a status button) become icons, and the
// status button switches to its compact form. Menus and actions sit on one strip that scrolls
// sideways (with the mouse wheel) when it is wider than the room the bar leaves it.
#pragma once

#include <QImage>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

#include "library/app_settings.h"
#include "kit/control_kit.h"
#include "kit/menu_model.h"

class AccountController;
class MenuPopup;

// The widths that decide the bar's mode.
struct TopBarMetrics {
  double menusWidth = 0;          // sum of (title width + 20), plus 8
  double actionsWidth[3] = {0, 0, 0};  // full labels, short labels, icons only
};
TopBarMetrics measureTopBar(const QList<AppMenu>& menus, const QList<MenuAction>& actions);
// 0 full labels, 1 short labels, 2 icons only (never without a status button).
int topBarMode(double width, const TopBarMetrics& metrics, bool hasStatus, double statusWidth,
               double statusCompactWidth);

// The larger of the label's width (12 px, weight 800, at most 120) and the counts line's
// (10 px, weight 600), plus 43.
double measureStatusLines(const QString& label, const QString& counts);

// The account status button: avatar, the account's label and the library's game count. Shows
// nothing and takes no space while signed out.
class StatusBar final : public PaintedButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(StatusBar)

 public:
  StatusBar(AccountController* account, std::function<int()> gameCount, KitAction onTap,
            QWidget* parent = nullptr);
  bool isSignedIn() const;
  QString label() const;
  QString countsLine() const { return QStringLiteral("Game: ") + QString::number(m_gameCount()); }
  QString compactCountsLine() const { return QString::number(m_gameCount()); }
  // Full form width (0 while signed out).
  double fullWidth() const;
  // Compact form width (0 while signed out).
  double compactWidth() const;
  // The width the bar gives the button (negative: no limit).
  void setAvailableWidth(double width);
  bool isCompact() const;
  bool showsAvatarImage() const { return !m_avatar.isNull(); }
  // Re-reads the account and the counts (on library and running-games changes).
  void refresh();
  QSize sizeHint() const override;

 Q_SIGNALS:
  void widthsChanged();

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void loadAvatar();

  QPointer<AccountController> m_account;
  std::function<int()> m_gameCount;
  double m_available = -1;
  QString m_avatarUrl;
  QImage m_avatar;
};

class TopBar final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TopBar)

 public:
  explicit TopBar(QWidget* parent = nullptr);
  // The bar's content; the status button (or nullptr) becomes the bar's child.
  void setContent(const QList<AppMenu>& menus, const QList<MenuAction>& actions, StatusBar* status);
  int mode() const { return m_mode; }
  StatusBar* statusBar() const { return m_status; }
  // The label each action shows now (empty for an icon-only action) and its tooltip.
  QStringList actionTexts() const;
  QStringList actionToolTips() const;
  QList<QWidget*> menuButtons() const { return m_menuButtons; }
  QList<QWidget*> actionButtons() const { return m_actionButtons; }
  // Opens menu i as its button would.
  MenuPopup* openMenu(int index);
  // The strip of menus and actions: its visible part, how far it is scrolled, and how far it can.
  QWidget* strip() const { return m_strip; }
  double stripOffset() const { return m_offset; }
  double stripScrollEnd() const;
  // Scrolls the strip by dx px (positive: towards its end), kept within 0 … the end.
  void scrollStrip(double dx);
  QSize sizeHint() const override { return {400, 30}; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void relayout();

  QList<AppMenu> m_menus;
  QList<MenuAction> m_actions;
  QPointer<StatusBar> m_status;
  QList<QWidget*> m_menuButtons;
  QList<QWidget*> m_actionButtons;
  TopBarMetrics m_metrics;
  int m_mode = 0;
  QWidget* m_strip;
  // The strip's content width and its scroll offset (px).
  double m_contentWidth = 0;
  double m_offset = 0;
};
