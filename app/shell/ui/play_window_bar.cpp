/*
 * Builds the top bar of a play window from the caller's menus, an action that shows the main
 * window, and either a status button or a sign-in action. That last choice is made once, from the
 * account's state at the time of the call. The callbacks hold the services through a QPointer and
 * do nothing once they are gone. The helpers take the bar back as a plain QWidget and cast it to
 * TopBar, giving null or an empty list for any other widget.
 */
#include "shell/ui/play_window_bar.h"

#include "account/account_controller.h"
#include "library/library_store.h"
#include "shell/ui/site_pages.h"
#include "shell/ui/top_bar.h"
#include "startup/app_services.h"
#include "startup/window_coordinator.h"

QWidget* makePlayWindowBar(AppServices* services, const QList<AppMenu>& menus, QWidget* parent) {
  auto* bar = new TopBar(parent);
  QPointer<AppServices> s(services);
  QList<MenuAction> actions;
  MenuAction openApp;
  openApp.label = QStringLiteral("Mở App Quản Lý");
  openApp.shortLabel = QStringLiteral("Mở App");
  openApp.icon = AppIcon::Dashboard;
  openApp.onSelected = [s] {
    if (s) showMainWindow(s->coordinator);
  };
  actions.append(openApp);
  AccountController* account = services ? services->account : nullptr;
  StatusBar* status = nullptr;
  if (account && account->isSignedIn()) {
    // The lambda counts the games when it is called, not now, and gives 0 without services or a
    // library.
    status = new StatusBar(account, [s] { return s && s->library ? int(s->library->games().size()) : 0; },
                           [s] {
                             if (s) showMainWindow(s->coordinator);
                           });
  } else {
    MenuAction login;
    login.label = QStringLiteral("Đăng Nhập");
    login.icon = AppIcon::Login;
    login.onSelected = [s] {
      if (s) requestLoginInMainWindow(s->coordinator);
    };
    actions.append(login);
  }
  bar->setContent(menus, actions, status);
  return bar;
}

MenuPopup* openPlayWindowMenu(QWidget* bar, int index) {
  auto* top = qobject_cast<TopBar*>(bar);
  return top ? top->openMenu(index) : nullptr;
}

QStringList playWindowBarActions(QWidget* bar) {
  auto* top = qobject_cast<TopBar*>(bar);
  return top ? top->actionTexts() : QStringList();
}

QWidget* ShellPlayWindowChrome::makeBar(AppServices* services, const QList<AppMenu>& menus, QWidget* parent) {
  return makePlayWindowBar(services, menus, parent);
}

// The leading :: picks the free function; without it the name would find this method, which would
// call itself without end.
void ShellPlayWindowChrome::openSitePage(QWidget* context, const QString& path) { ::openSitePage(context, path); }

PlayWindowChrome& shellPlayWindowChrome() {
  static ShellPlayWindowChrome chrome;
  return chrome;
}
