/*
 * Turns numbers and lists into what the page's chrome shows and keeps no state. layoutRunningTabs
 * works out the strip's geometry first; its result then feeds runningTabsSignature, which shows
 * whether the strip has to re-centre, and centredScrollOffset, which says where to scroll.
 */
#include "play/play_chrome.h"

#include <algorithm>
#include <cmath>

QString uiZoomLabel(double zoom) {
  if (zoom == std::floor(zoom)) return QStringLiteral("x ") + QString::number(qint64(zoom));
  return QStringLiteral("x ") + QString::number(zoom, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(','));
}

QList<GameEntry> recentOtherGames(const QList<GameEntry>& games, const QString& exceptId) {
  QList<GameEntry> played;
  for (const GameEntry& g : games)
    if (g.id != exceptId && g.lastPlayedAt) played.append(g);
  // The stable sort keeps games with equal times in library order. The dates can be dereferenced
  // because the loop above let in no entry without one.
  std::stable_sort(played.begin(), played.end(), [](const GameEntry& a, const GameEntry& b) {
    return a.lastPlayedAt->micros() > b.lastPlayedAt->micros();
  });
  if (played.size() > kRecentGamesMax) played.resize(kRecentGamesMax);
  return played;
}

RunningTabsLayout layoutRunningTabs(double width, int entries, bool pickerOpen) {
  RunningTabsLayout l;
  l.available = std::max(0.0, pickerOpen ? width : width - kAddGameButtonWidth);
  l.count = entries + (pickerOpen ? 1 : 0);
  // With width 300 and the picker closed, 260 is available: two tabs need 192 and share it at 130
  // each, three need 288 and scroll.
  l.fits = l.count * kTabSlotWidth <= l.available;
  l.slotWidth = l.fits ? (l.count > 0 ? l.available / l.count : 0) : kTabSlotWidth;
  l.contentWidth = l.fits ? l.available : l.count * kTabSlotWidth;
  return l;
}

RunningTabsSignature runningTabsSignature(const RunningTabsLayout& layout, const QString& gameId, bool pickerOpen) {
  return {pickerOpen ? QStringLiteral("+") : gameId, layout.count, int(std::lround(layout.available))};
}

double centredScrollOffset(const RunningTabsLayout& layout, int index) {
  const double maxOffset = std::max(0.0, layout.contentWidth - layout.available);
  const double centre = (index + 0.5) * layout.slotWidth;
  return std::clamp(centre - layout.available / 2, 0.0, maxOffset);
}
