#include "play/ui/main_play_page_hooks.h"

void MainPlayPageHooks::set(QWidget* page, PanelProvider panel, MenuProvider menu, ItemsProvider keypadItems) {
  m_page = page;
  m_panel = std::move(panel);
  m_menu = std::move(menu);
  m_keypadItems = std::move(keypadItems);
  if (page)
    connect(page, &QObject::destroyed, this, [this, page] {
      // A widget says it is destroyed while pointers to it still read as set.
      if (m_page && m_page.data() != page) return;  // another page took the hooks meanwhile
      m_page = nullptr;
      m_panel = {};
      m_menu = {};
      m_keypadItems = {};
      Q_EMIT changed();
    });
  Q_EMIT changed();
}

void MainPlayPageHooks::clear(QWidget* page) {
  if (m_page != page) return;
  m_page = nullptr;
  m_panel = {};
  m_menu = {};
  m_keypadItems = {};
  Q_EMIT changed();
}

MainPlayPageHooks& mainPlayPageHooks() {
  static MainPlayPageHooks* hooks = new MainPlayPageHooks();
  return *hooks;
}
