// The menu bar of a game window's play page: the page's File and "Cấu Hình" menus, "Mở App Quản
// Lý", "Đăng Nhập" while signed out, and the account's status button while signed in. The play
// page reaches it, and the site pages, through PlayWindowChrome.
#pragma once

#include <QList>
#include <QStringList>

#include "kit/menu_model.h"
#include "play/ui/play_window_chrome.h"

class AppServices;
class MenuPopup;
class QWidget;

QWidget* makePlayWindowBar(AppServices* services, const QList<AppMenu>& menus, QWidget* parent);
// Opens menu index of such a bar as its button would; null when it is no such bar.
MenuPopup* openPlayWindowMenu(QWidget* bar, int index);
QStringList playWindowBarActions(QWidget* bar);

// The shell's PlayWindowChrome: makePlayWindowBar and openSitePage.
class ShellPlayWindowChrome final : public PlayWindowChrome {
 public:
  QWidget* makeBar(AppServices* services, const QList<AppMenu>& menus, QWidget* parent) override;
  void openSitePage(QWidget* context, const QString& path) override;
};

// The process's chrome (stateless).
PlayWindowChrome& shellPlayWindowChrome();
