/*
 * Builds the kinds of MenuEntry, leaving the fields a kind doesn't use at their defaults; a
 * default-constructed entry already is a separator.
 */
#include "kit/menu_model.h"

MenuEntry MenuEntry::fromAction(MenuAction action) {
  MenuEntry e;
  e.kind = Kind::Action;
  e.action = std::move(action);
  return e;
}

MenuEntry MenuEntry::subMenu(const QString& label, AppIcon icon, QList<MenuEntry> entries) {
  MenuEntry e;
  e.kind = Kind::SubMenu;
  e.action.label = label;
  e.action.icon = icon;
  e.entries = std::move(entries);
  return e;
}

MenuEntry MenuEntry::separator() { return MenuEntry{}; }
