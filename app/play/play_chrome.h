// The rules of the play page's chrome that need no widgets: the actions of its toolbar and menus,
// the texts of the zoom steps, the recent-games list of a game window's "File" menu, and the
// geometry of the running-game tabs (when they fit, when they scroll, when the strip re-centres).
#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

#include "library/game_entry.h"

// What the toolbar, the "⋮" menu and the window menus ask of the page, in this order.
enum class PlayMenu { Keypad, KeypadSettings, ArrangeKeypad, Settings, Restart, Exit, Close, Rotate, Topmost };

inline constexpr std::array<double, 5> kUiZoomSteps = {1.0, 1.5, 2.0, 3.0, 4.0};
// "x 2" for a whole zoom, "x 1,5" otherwise.
QString uiZoomLabel(double zoom);

// The library games other than the page's that were played, newest first, at most 8.
QList<GameEntry> recentOtherGames(const QList<GameEntry>& games, const QString& exceptId);
inline constexpr int kRecentGamesMax = 8;

inline constexpr double kTabSlotWidth = 96;
inline constexpr double kAddGameButtonWidth = 40;
inline constexpr double kTabGap = 1.5;

// One layout of the tab strip for the width it is given.
struct RunningTabsLayout {
  int count = 0;          // tabs shown, "Chọn Game" included
  double available = 0;   // the strip's width
  bool fits = false;      // the slots share the width; otherwise each is 96 wide and it scrolls
  double slotWidth = 0;
  double contentWidth = 0;
};
RunningTabsLayout layoutRunningTabs(double width, int entries, bool pickerOpen);

// The strip re-centres its marked tab only when this changes while the tabs do not fit.
struct RunningTabsSignature {
  QString mark;  // "+" while the picker is open, else the page's game id
  int count = 0;
  int available = 0;
  bool operator==(const RunningTabsSignature&) const = default;
};
RunningTabsSignature runningTabsSignature(const RunningTabsLayout& layout, const QString& gameId, bool pickerOpen);

// The scroll offset that puts the slot at index in the middle of the strip, within range.
double centredScrollOffset(const RunningTabsLayout& layout, int index);

inline constexpr char16_t kAddGameTip[] = u"Mở Thêm Game";
inline constexpr char16_t kChooseGameTab[] = u"Chọn Game";
