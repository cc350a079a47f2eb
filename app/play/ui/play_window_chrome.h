// What a game's own window shows around its play page that the shell owns: the top bar (the
// page's menus, "Mở App Quản Lý", "Đăng Nhập" while signed out, the account's status button
// while signed in) and the web site's pages. The shell implements it (shell/ui/play_window_bar.h);
// the composition root hands it in through AppServices::playChrome.
#pragma once

#include <QList>
#include <QString>

#include "kit/menu_model.h"

class AppServices;
class QWidget;

class PlayWindowChrome {
 public:
  virtual ~PlayWindowChrome() = default;
  // The bar with the page's menus, owned by parent.
  virtual QWidget* makeBar(AppServices* services, const QList<AppMenu>& menus, QWidget* parent) = 0;
  // Opens a page of the web site (as openSitePage of the shell).
  virtual void openSitePage(QWidget* context, const QString& path) = 0;
};
