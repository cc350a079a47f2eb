// What the cloud tabs page needs of a tab card, as functions: a card for a tab (which reports
// the user's choices back through the handlers), handing an existing card its new tab and
// flags (so that a card and its preview connection follow the same tab across refreshes), the
// rule of whether a tab's preview can stream at all, and the banner of paused previews.
#pragma once

#include <QWidget>

#include <functional>

#include "cloud/cloud_records.h"

class AccountController;

// The entries of a card's menu.
enum class TabMenuEntry { data, schedule, clone, edit, remove };

struct TabCardHandlers {
  std::function<void(const CloudTab&, CloudTabAction)> onAction;
  std::function<void(const CloudTab&)> onOpenScreen;
  std::function<void(const CloudTab&, TabMenuEntry)> onMenu;
};

struct TabCardKit {
  std::function<QWidget*(AccountController* account, const CloudTab& tab, bool live, bool busy,
                         const TabCardHandlers& handlers)>
      make;
  std::function<void(QWidget* card, const CloudTab& tab, bool live, bool busy)> update;
  std::function<bool(const CloudTab& tab)> previewIsLive;
  std::function<QWidget*()> pausedBanner;
};
