// HomeShell: the home of the main window. Five pages kept alive side by side in a stacked
// widget (the games, hosting, running, account and settings tabs), one shown at a time, chosen
// by the bottom tab bar with its badges (games running in every window, unread notifications).
// It lies as the first page of the window's page stack, under the play pages pushed over it.
// Other screens reach it through HomeShell::of to switch tabs or open a page on the account
// tab; the main window's menus (File, Cấu Hình) and the exit are built here too.
//
// The pages come from factories (HomePages), so each subsystem plugs in its own; a factory
// left empty gives a placeholder page. The hosting and running pages are told whether their
// tab is current through the dynamic property "active" (a page declares a Q_PROPERTY of that
// name to react) and through currentTabChanged().
#pragma once

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include "kit/app_icons.h"
#include "kit/menu_model.h"

class AppServices;
class HomeShell;
class PageStack;
class QStackedWidget;
struct InstanceRecord;

enum class HomeTab { games, hosting, running, account, settings };
inline constexpr int kHomeTabCount = 5;

struct HomeTabDescriptor {
  HomeTab tab;
  QColor colour;
  QString label;
  QString tooltip;
};
// In HomeTab order.
const QList<HomeTabDescriptor>& homeTabDescriptors();
// Labels show when the widest label at 12 px bold, plus 58, fits a fifth of the bar's width.
bool homeTabLabelsFit(double barWidth);
// The tab's icon: filled while the tab is selected, outlined otherwise.
AppIcon homeTabIcon(HomeTab tab, bool selected);

// The bottom bar: five equal items, the running count on "Đang Chạy", the unread count on
// "Tài Khoản".
class HomeTabBar final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(HomeTabBar)

 public:
  explicit HomeTabBar(QWidget* parent = nullptr);
  void setCurrent(HomeTab tab);
  void setCounts(int running, int unread);
  void setOnSelect(std::function<void(HomeTab)> onSelect) { m_onSelect = std::move(onSelect); }
  HomeTab current() const { return m_current; }
  int runningCount() const { return m_running; }
  int unreadCount() const { return m_unread; }
  // The badge text of the tab's item; empty when it shows none.
  QString badgeText(HomeTab tab) const;
  bool showsLabels() const { return homeTabLabelsFit(width()); }
  QRect itemRect(HomeTab tab) const;
  QSize sizeHint() const override { return {500, 36}; }
  // For the screen probe (shell/ui/ui_probe.h): the tabs by label.
  Q_INVOKABLE QVariantList probeItems() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  bool event(QEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  int itemAt(const QPoint& pos) const;
  void placeShadow();

  QPointer<QWidget> m_shadow;

  HomeTab m_current = HomeTab::games;
  int m_running = 0;
  int m_unread = 0;
  int m_hover = -1;
  std::function<void(HomeTab)> m_onSelect;
  double m_fade[kHomeTabCount] = {1, 0, 0, 0, 0};  // selection highlight per item, animated
  class QVariantAnimation* m_anim;
};

// The page factories and process hooks of the home; every member may be left empty.
struct HomePages {
  using PageFactory = std::function<QWidget*(HomeShell& shell)>;
  PageFactory games;     // default: the games tab (LibraryHomePage)
  PageFactory hosting;   // default: a placeholder
  PageFactory running;   // default: a placeholder
  PageFactory account;   // the first page of the account tab's stack; default: a placeholder
  PageFactory settings;  // default: a placeholder
  // The page of the sign-in route (login requests, "Đăng Nhập"); default: a placeholder.
  PageFactory signIn;
  // The account's notifications, opened on the account tab by a click on a desktop
  // notification; default: none (the click does nothing).
  PageFactory notifications;
  // The main window's handling of a .jar path handed to it (drops, open-with, request files);
  // default: import it when needed and show it in the play page.
  std::function<QFuture<void>(QWidget* context, const QString& path, bool ownWindow)> openFile;
  // Runs on every change of the account, after the update offer (the session-replaced dialog).
  std::function<void(HomeShell& shell)> accountChanged;
  // A game's settings page, pushed over the home by the tile menu's "Cài Đặt Game"; default: none.
  std::function<QWidget*(HomeShell& shell, const QString& gameId)> gameSettings;
  // The catalogue download panel above the tiles; default: none.
  PageFactory cataloguePanel;
  // The key mapping page, pushed over the home by "Gán Phím…"; default: a placeholder.
  PageFactory keyMapping;
  // The "Phóng To" entries; default: those of uiZoomMenu.
  std::function<QList<MenuEntry>()> zoomMenu;
  // Ends the process (default: the application's event loop ends with the code).
  std::function<void(int code)> exitProcess;
};

class HomeShell final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(HomeShell)

 public:
  HomeShell(AppServices* services, HomePages pages, QWidget* parent = nullptr);
  ~HomeShell() override;

  // The nearest home above w, or nullptr (other windows, pages pushed over the home).
  static HomeShell* of(const QWidget* w);
  // The home of the window that shows w, also from pages pushed over it; nullptr elsewhere.
  static HomeShell* ofWindow(const QWidget* w);

  AppServices* services() const { return m_services; }
  HomeTab currentTab() const { return m_current; }
  QWidget* page(HomeTab tab) const;
  HomeTabBar* tabBar() const { return m_bar; }
  PageStack* accountStack() const { return m_accountStack; }
  // The window's page stack that holds the home (nullptr before it is placed on one).
  PageStack* rootStack() const;

  void selectTab(HomeTab tab);
  // Closes every page pushed over the home, then shows the tab.
  void goToTab(HomeTab tab);
  // Shows the account tab and pushes the page on its stack; completes when the page is gone.
  QFuture<void> pushOnAccountTab(QWidget* page);
  // The sign-in route's page (login requests, "Đăng Nhập", the catalogue panel when signed out).
  QWidget* signInPage();
  // The back action: true when the home handled it (false on the games tab).
  bool onBack();

  // The main window's top-bar content.
  QList<AppMenu> buildMainMenu();
  QList<MenuAction> mainActions();
  // The actions behind the menu entries.
  QFuture<void> openJarFiles();
  void openRecent(const QString& gameId);
  QFuture<void> closeFile(const QString& gameId, const std::optional<InstanceRecord>& record);
  QFuture<void> confirmExit();
  // The window's own close (its × or Alt+F4): true lets it close at once (no game runs here);
  // otherwise it asks as "Thoát" does and answers false.
  bool closeRequested();
  // Stops this window's games, ends the heartbeat and the process with code 0 (game windows go
  // on). Every way out of the main window goes through it.
  QFuture<void> exitApplication();

  // The running badge and the unread badge as the bar shows them now.
  int runningBadgeCount() const;
  int unreadBadgeCount() const;
  // Account syncs started by switching to the account tab (tests).
  int accountSyncsStarted() const { return m_accountSyncs; }

 Q_SIGNALS:
  void currentTabChanged(HomeTab tab);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void applyTab();
  void refreshBadges();
  void afterFirstFrame();
  void onAccountChanged();
  void showPendingCatalogueResult();
  QWidget* makePage(const HomePages::PageFactory& factory, HomeTab tab);
  QFuture<void> openFile(const QString& path, bool ownWindow);
  void popToHome();

  AppServices* m_services;
  HomePages m_pages;
  HomeTab m_current = HomeTab::games;
  QStackedWidget* m_stack;
  QWidget* m_pagesByTab[kHomeTabCount] = {};
  PageStack* m_accountStack = nullptr;
  HomeTabBar* m_bar;
  QObject* m_imports = nullptr;  // the home's LibraryImports
  int m_accountSyncs = 0;
  bool m_exiting = false;
  bool m_askingExit = false;
};

// Leaves the main window from any of its screens (the exit of the update question among them):
// its games stop first, then the heartbeat ends and the process with code 0. Outside the main
// window it does nothing.
QFuture<void> exitMainWindow(QWidget* context);

// The main window's home: a page stack whose first page is the HomeShell.
PageStack* makeMainWindowHome(AppServices* services, HomePages pages);
// The texts of the exit question.
QString exitQuestionText(int runningHere);
