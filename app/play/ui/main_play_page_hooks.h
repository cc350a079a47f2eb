// How the play page shown inside the main window lends its keypad menu items, screen-size panel
// and menu to the main window's bars: set while such a page is shown, empty otherwise. Process-wide change
// notifier, set by the play page and read by the root and the main window's menus.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "kit/menu_model.h"

class MainPlayPageHooks final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(MainPlayPageHooks)

 public:
  explicit MainPlayPageHooks(QObject* parent = nullptr) : QObject(parent) {}
  // A new panel widget for the bottom bar, each time it is asked.
  using PanelProvider = std::function<QWidget*()>;
  using MenuProvider = std::function<QList<MenuEntry>()>;
  // "Hiện Bàn Phím" and "Xoay Dọc / Ngang" of the page.
  using ItemsProvider = std::function<QList<MenuAction>()>;

  void set(QWidget* page, PanelProvider panel, MenuProvider menu, ItemsProvider keypadItems = {});
  void clear(QWidget* page);
  // Tells the listeners that the page's size changed.
  void notify() { Q_EMIT changed(); }
  QWidget* page() const { return m_page; }
  bool isSet() const { return !m_page.isNull(); }
  QWidget* makeScreenSizePanel() const { return isSet() && m_panel ? m_panel() : nullptr; }
  QList<MenuEntry> screenSizeMenu() const { return isSet() && m_menu ? m_menu() : QList<MenuEntry>(); }
  QList<MenuAction> keypadMenuItems() const {
    return isSet() && m_keypadItems ? m_keypadItems() : QList<MenuAction>();
  }

 Q_SIGNALS:
  void changed();

 private:
  QPointer<QWidget> m_page;
  PanelProvider m_panel;
  MenuProvider m_menu;
  ItemsProvider m_keypadItems;
};

MainPlayPageHooks& mainPlayPageHooks();
