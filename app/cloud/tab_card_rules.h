// What a cloud tab's card shows, decided from the tab alone: the state label with its colour and
// icon, the card's derived texts (title, subtitle, message line, CPU and RAM), which buttons and
// menu entries may be used, and the size of the preview picture. No widgets: the card in
// cloud/ui paints these and reports the user's choices to its page.
#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

#include "cloud/cloud_records.h"

// The icons of the state labels; the card maps them to the kit's icons.
enum class TabStatusIcon { Lock, CalendarOff, Sync, Power, CloudOff, Stop, Hourglass, Play, Moon, Error, Question };

struct TabStatusLabel {
  QString label;
  QColor colour;
  TabStatusIcon icon;
};

// The first rule that applies: lock, expired rental, moving, switched off, host offline, then
// the run state.
TabStatusLabel cloudTabStatusLabel(const CloudTab& tab);

// 10 and above a whole number (halves away from zero), below one decimal; a comma for the point.
QString formatCpuPercent(double percent);

// Height over width of the tab's screen, clamped to 0.5..2; 4:3 upright when a size is unknown.
double previewAspect(const CloudTab& tab);
// The picture area's width for the width available inside the card: 44 %, within 104..180 px.
double previewWidthFor(double availableWidth);

// The preview may stream for this tab: not locked, runnable, not moving, switched on, host
// online, running or starting.
bool tabPreviewIsLive(const CloudTab& tab);

// The card's values derived from its tab.
struct TabCardFacts {
  bool blocked = false;  // locked, rental not runnable, or moving
  bool canOpen = false;  // the screen may be opened
  bool running = false;  // switched on and running or starting
  QString title;
  QString subtitle;                    // may be empty
  std::optional<QString> messageLine;  // lock reason or failure message, in red
  QString cpuText;                     // "57%", "7,5%" or "—"
  std::optional<double> cpuBar;        // 0..1, only with a known CPU while running
  QString ramText;                     // "512 MB" or "—"
};
TabCardFacts tabCardFacts(const CloudTab& tab);

// The on/off and restart buttons of the card's row.
struct TabCardButtons {
  bool openEnabled = false;
  bool powerIsStop = false;    // "Tắt" sending stop; else "Bật" sending start
  QString powerLabel;          // "Tắt", "Bật", or "Đang Gửi…" while busy
  CloudTabAction powerAction = CloudTabAction::start;
  bool powerEnabled = false;
  bool restartEnabled = false;
  bool iconOnly = false;  // the row is narrower than 360 px
};
inline constexpr int kTabButtonsFullWidth = 360;
TabCardButtons tabCardButtons(const CloudTab& tab, bool busy, int rowWidth);

// The entries of a card's menu, in their order.
enum class TabMenu { data, schedule, clone, edit, remove };

enum class TabMenuIcon { Storage, Alarm, LibraryAdd, Edit, Delete };

struct TabMenuItem {
  TabMenu entry;
  QString label;
  TabMenuIcon icon;
  QColor colour;
  bool enabled = false;
  bool dividerBefore = false;
  bool redLabel = false;
};
// Moving or locked blocks most entries; an expired rental does not.
QList<TabMenuItem> tabMenuItems(const CloudTab& tab);
