// The menu model of the windows' top bars: a top-level menu and its entries (actions, nested
// menus, dividers). An action without onSelected is shown disabled; an action with `checked`
// set shows a check mark (true) or an empty slot (false) in place of its icon; an action with an
// accent shows its icon on an icon badge of that colour.
#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "kit/app_icons.h"

struct MenuAction {
  QString label;
  QString shortLabel;
  AppIcon icon = AppIcon::None;
  std::function<void()> onSelected;
  std::optional<bool> checked;
  // When valid: the icon sits on an icon badge of this accent, in the accent's colour.
  QColor accent = QColor();
  // When valid: the label's colour (a destructive entry in red).
  QColor labelColour = QColor();
};

struct MenuEntry {
  enum class Kind { Action, SubMenu, Separator };
  Kind kind = Kind::Separator;
  MenuAction action;        // Action: the action; SubMenu: its label and icon
  QList<MenuEntry> entries;  // SubMenu only

  static MenuEntry fromAction(MenuAction action);
  static MenuEntry subMenu(const QString& label, AppIcon icon, QList<MenuEntry> entries);
  static MenuEntry separator();
};

struct AppMenu {
  QString title;
  QList<MenuEntry> entries;
};
