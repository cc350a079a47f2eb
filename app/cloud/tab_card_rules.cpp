/*
 * Derives a card's labels, texts and permissions by plain computation. Nothing is kept between
 * calls, so the results have to be asked for again when the tab changes. The buttons build on the
 * card's facts, while the state label, the live-preview test and the menu check the tab's flags
 * themselves. A new blocking flag therefore has to be added in each of those places.
 */
#include "cloud/tab_card_rules.h"

#include <algorithm>
#include <cmath>

#include "base/text_case.h"

namespace {

// QColor ignores the alpha bits of a plain number, so these six-digit values are fully opaque.
const QColor kRed(0xDC2626);
const QColor kPurple(0x7C3AED);
const QColor kGrey(0x64748B);
const QColor kAmber(0xF59E0B);
const QColor kGreen(0x16A34A);
const QColor kBlue(0x3B6CF6);

bool runningOrStarting(CloudTabStatus status) {
  return status == CloudTabStatus::running || status == CloudTabStatus::starting;
}

// Missing and blank text both come back empty, so callers need a single isEmpty test.
QString trimmedOrEmpty(const std::optional<QString>& text) { return text ? text->trimmed() : QString(); }

}  // namespace

TabStatusLabel cloudTabStatusLabel(const CloudTab& tab) {
  if (tab.locked) return {QStringLiteral("Bị Khóa"), kRed, TabStatusIcon::Lock};
  if (!tab.runnable) return {QStringLiteral("Gói Hết Hạn"), kRed, TabStatusIcon::CalendarOff};
  if (tab.moving) return {QStringLiteral("Đang Chuyển Cloud"), kPurple, TabStatusIcon::Sync};
  if (!tab.enabled) return {QStringLiteral("Đã Tắt"), kGrey, TabStatusIcon::Power};
  if (!tab.hostOnline) return {QStringLiteral("Cloud Mất Kết Nối"), kAmber, TabStatusIcon::CloudOff};
  // The run state counts only after the flags above: a tab marked running on an offline host shows
  // "Cloud Mất Kết Nối", not "Đang Chạy".
  switch (tab.status) {
    case CloudTabStatus::stopped: return {QStringLiteral("Đang Dừng"), kGrey, TabStatusIcon::Stop};
    case CloudTabStatus::starting: return {QStringLiteral("Đang Mở"), kAmber, TabStatusIcon::Hourglass};
    case CloudTabStatus::running:
      if (tab.sleeping) return {QStringLiteral("Đang Ngủ"), kPurple, TabStatusIcon::Moon};
      return {QStringLiteral("Đang Chạy"), kGreen, TabStatusIcon::Play};
    case CloudTabStatus::crashed: return {QStringLiteral("Bị Văng"), kRed, TabStatusIcon::Error};
    case CloudTabStatus::failed: return {QStringLiteral("Lỗi"), kRed, TabStatusIcon::Error};
    // Leaves the switch for the fallback below. Without a default label the compiler can warn
    // about a status that has no case.
    case CloudTabStatus::unknown: break;
  }
  return {QStringLiteral("Không Rõ"), kGrey, TabStatusIcon::Question};
}

QString formatCpuPercent(double percent) {
  // Rounded as a real, never converted to an integer: a huge or infinite value stays printable.
  const QString text = percent >= 10 ? QString::number(std::round(percent), 'f', 0) : QString::number(percent, 'f', 1);
  // QString::number writes a point whatever the locale, so this replacement is enough: 7.46
  // becomes "7.5", then "7,5".
  return QString(text).replace(QLatin1Char('.'), QLatin1Char(','));
}

double previewAspect(const CloudTab& tab) {
  // Both sides must be positive, which also rules out a division by zero. 240×320 gives 1.33;
  // 100×400 gives 4, cut to 2.
  if (tab.screenWidth > 0 && tab.screenHeight > 0)
    return std::clamp(double(tab.screenHeight) / double(tab.screenWidth), 0.5, 2.0);
  return 4.0 / 3.0;
}

// A width of 300 gives 132; 200 would give 88 and is raised to 104; 500 would give 220 and is cut
// to 180.
double previewWidthFor(double availableWidth) { return std::clamp(availableWidth * 0.44, 104.0, 180.0); }

// Stricter than TabCardFacts::running, which looks neither at the host nor at the blocking flags.
bool tabPreviewIsLive(const CloudTab& tab) {
  return !tab.locked && tab.runnable && !tab.moving && tab.enabled && tab.hostOnline && runningOrStarting(tab.status);
}

TabCardFacts tabCardFacts(const CloudTab& tab) {
  TabCardFacts f;
  f.blocked = tab.locked || !tab.runnable || tab.moving;
  // Neither the host nor the run state matters here, so a stopped tab that is switched on can
  // still be opened.
  f.canOpen = !f.blocked && tab.enabled;
  f.running = tab.enabled && runningOrStarting(tab.status);

  f.title = tab.name.trimmed();
  if (f.title.isEmpty()) f.title = QStringLiteral("Tab #") + QString::number(tab.number);

  // Only parts that exist are joined, so a missing game name or size leaves no stray separator.
  QStringList parts;
  const QString game = trimmedOrEmpty(tab.gameName);
  if (!game.isEmpty()) parts << game;
  if (tab.screenWidth > 0 && tab.screenHeight > 0)
    parts << QString::number(tab.screenWidth) + QStringLiteral("×") + QString::number(tab.screenHeight);
  f.subtitle = parts.join(QStringLiteral(" · "));

  const QString reason = trimmedOrEmpty(tab.lockReason);
  // A lock silences the failure message: a locked tab without a reason shows no line even if it
  // crashed.
  if (tab.locked && !reason.isEmpty()) {
    f.messageLine = QStringLiteral("Lý Do Khóa: ") + titleCase(reason);
  } else if (!tab.locked && (tab.status == CloudTabStatus::crashed || tab.status == CloudTabStatus::failed) &&
             tab.statusMessage) {
    f.messageLine = titleCase(*tab.statusMessage);
  }

  if (f.running && tab.cpuPercent) {
    f.cpuText = formatCpuPercent(*tab.cpuPercent) + QLatin1Char('%');
    // The bar stops at full while the text keeps the real figure: 150 gives "150%" and 1.0.
    f.cpuBar = std::clamp(*tab.cpuPercent / 100.0, 0.0, 1.0);
  } else {
    f.cpuText = QStringLiteral("—");
  }
  f.ramText = f.running && tab.memMb ? QString::number(*tab.memMb) + QStringLiteral(" MB") : QStringLiteral("—");
  return f;
}

TabCardButtons tabCardButtons(const CloudTab& tab, bool busy, int rowWidth) {
  const TabCardFacts facts = tabCardFacts(tab);
  TabCardButtons b;
  b.openEnabled = facts.canOpen;
  // Follows the switch, not the run state: a crashed tab that is still switched on offers "Tắt".
  // Label and action must agree with this flag.
  b.powerIsStop = tab.enabled;
  b.powerAction = tab.enabled ? CloudTabAction::stop : CloudTabAction::start;
  b.powerLabel = busy ? QStringLiteral("Đang Gửi…") : tab.enabled ? QStringLiteral("Tắt") : QStringLiteral("Bật");
  b.powerEnabled = !busy && !facts.blocked;
  b.restartEnabled = !busy && !facts.blocked && tab.enabled;
  b.iconOnly = rowWidth < kTabButtonsFullWidth;
  return b;
}

QList<TabMenuItem> tabMenuItems(const CloudTab& tab) {
  const bool menuBlocked = tab.moving || tab.locked;
  const int slots = int(tab.restartSchedule.size());
  QList<TabMenuItem> items;
  items.append({TabMenu::data, QStringLiteral("Dữ Liệu Game"), TabMenuIcon::Storage, kAmber, !menuBlocked});
  items.append({TabMenu::schedule,
                slots > 0 ? QStringLiteral("Lịch Khởi Động Lại (") + QString::number(slots) + QLatin1Char(')')
                          : QStringLiteral("Lịch Khởi Động Lại"),
                TabMenuIcon::Alarm, kGreen, true});
  items.append({TabMenu::clone,
                tab.hostOnline ? QStringLiteral("Nhân Bản") : QStringLiteral("Nhân Bản (Cloud Mất Kết Nối)"),
                TabMenuIcon::LibraryAdd, kBlue, tab.hostOnline && !menuBlocked});
  // The last flags are positional: enabled, dividerBefore, redLabel. This entry draws the divider;
  // the next one has the red label.
  items.append({TabMenu::edit, QStringLiteral("Sửa Tab"), TabMenuIcon::Edit, kGrey, !menuBlocked, true});
  // Only a lock blocks removal, so a tab that is moving can still be removed.
  items.append({TabMenu::remove, QStringLiteral("Xóa Tab"), TabMenuIcon::Delete, kRed, !tab.locked, false, true});
  return items;
}
