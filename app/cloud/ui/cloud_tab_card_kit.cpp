/*
 * Fills the set of functions through which the tabs page makes and refreshes its cards without
 * depending on the card class. A new card gets its three handlers before its first setTab, later
 * rebuilds go through update, and a menu choice is translated from the card's enum to the page's
 * on its way out.
 */
#include "cloud/ui/cloud_tab_card_kit.h"

#include <QPointer>

#include "cloud/tab_card_rules.h"
#include "cloud/ui/cloud_tab_card.h"
#include "cloud/ui/tab_card_parts.h"

namespace {

TabMenuEntry pageEntry(TabMenu entry) {
  switch (entry) {
    case TabMenu::data: return TabMenuEntry::data;
    case TabMenu::schedule: return TabMenuEntry::schedule;
    case TabMenu::clone: return TabMenuEntry::clone;
    case TabMenu::edit: return TabMenuEntry::edit;
    case TabMenu::remove: return TabMenuEntry::remove;
  }
  // A value outside the named entries lands here and is treated as data.
  return TabMenuEntry::data;
}

}  // namespace

TabCardKit cloudTabCardKit() {
  TabCardKit kit;
  kit.make = [](AccountController* account, const CloudTab& tab, bool live, bool busy,
                const TabCardHandlers& handlers) -> QWidget* {
    auto* card = new CloudTabCard(account);
    // The handlers name the tab the card shows when the user acts, not the one it was made for.
    QPointer<CloudTabCard> self(card);
    card->setOnAction([self, handlers](CloudTabAction action) {
      if (self && handlers.onAction) handlers.onAction(self->tab(), action);
    });
    card->setOnOpenScreen([self, handlers] {
      if (self && handlers.onOpenScreen) handlers.onOpenScreen(self->tab());
    });
    card->setOnMenu([self, handlers](TabMenu entry) {
      if (self && handlers.onMenu) handlers.onMenu(self->tab(), pageEntry(entry));
    });
    card->setTab(tab, live, busy);
    return card;
  };
  kit.update = [](QWidget* card, const CloudTab& tab, bool live, bool busy) {
    // The page holds its cards as plain widgets, so the class is checked here; a widget of another
    // class is left as it is.
    if (auto* c = qobject_cast<CloudTabCard*>(card)) c->setTab(tab, live, busy);
  };
  kit.previewIsLive = &tabPreviewIsLive;
  kit.pausedBanner = [] { return new PreviewsPausedBanner; };
  return kit;
}
