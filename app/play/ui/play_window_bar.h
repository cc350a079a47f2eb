// The menu bar of a game window's play page: the page's File and "Cấu Hình" menus, "Mở App Quản
// Lý", "Đăng Nhập" while signed out, and the account's status button while signed in.
#pragma once

#include <QList>
#include <QStringList>

#include "shell/ui/menu_model.h"

class AppServices;
class MenuPopup;
class QWidget;

QWidget* makePlayWindowBar(AppServices* services, const QList<AppMenu>& menus, QWidget* parent);
// Opens menu index of such a bar as its button would; null when it is no such bar.
MenuPopup* openPlayWindowMenu(QWidget* bar, int index);
QStringList playWindowBarActions(QWidget* bar);
