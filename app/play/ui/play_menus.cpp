/*
 * Shows a short list of choices as a popup on the overlay host and hands the chosen value, or
 * none, to a callback. open fixes the panel's rectangle once; itemRect derives the rows from it,
 * and painting and hit-testing both go through itemRect, so they agree on where a row is. Clicks
 * and Escape end in choose, which closes the popup before it answers. Two functions wrap this
 * popup and turn the int back into their own enum, while the zoom menu is separate: it only builds
 * entries for the menu model.
 */
#include "play/ui/play_menus.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "library/app_settings.h"
#include "kit/app_theme.h"
#include "kit/overlay_host.h"
#include "startup/ui_zoom.h"

namespace {

constexpr int kPanelPad = 6;
constexpr int kSeparatorHeight = 6;
constexpr int kPanelWidth = 232;

QColor violet() { return QColor(0x7C3AED); }
QColor green() { return QColor(0x16A34A); }
QColor amber() { return QColor(0xF59E0B); }

}  // namespace

ChoicePopup::ChoicePopup(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_NoMousePropagation, true);
}

ChoicePopup* ChoicePopup::open(QWidget* context, QPoint topLeftInHost, QList<ChoiceItem> items, int itemHeight,
                               int iconSize, std::function<void(std::optional<int>)> onClosed) {
  OverlayHost* host = OverlayHost::of(context);
  if (!host) return nullptr;
  auto* popup = new ChoicePopup();
  popup->m_items = std::move(items);
  popup->m_itemHeight = itemHeight;
  popup->m_iconSize = iconSize;
  popup->m_onClosed = std::move(onClosed);
  host->addLayer(popup);
  // The play menu, with six 48 px items and one separator, comes to 12 + 288 + 6 = 306 px.
  int h = 2 * kPanelPad;
  for (const ChoiceItem& item : popup->m_items) h += item.separator ? kSeparatorHeight : itemHeight;
  // A panel that would pass the right or bottom edge is pulled back: in a host 1000 px wide, x =
  // 900 becomes 768. The clamp to 0 comes last, so in a host smaller than the panel the top-left
  // corner stays in view and the far side is cut off.
  int x = std::min(topLeftInHost.x(), host->width() - kPanelWidth);
  int y = std::min(topLeftInHost.y(), host->height() - h);
  popup->m_panel = QRect(std::max(0, x), std::max(0, y), kPanelWidth, h);
  popup->show();
  popup->raise();
  popup->setFocus(Qt::PopupFocusReason);
  return popup;
}

QRect ChoicePopup::itemRect(int index) const {
  int y = m_panel.top() + kPanelPad;
  for (int i = 0; i < m_items.size(); ++i) {
    const int h = m_items[i].separator ? kSeparatorHeight : m_itemHeight;
    if (i == index) return QRect(m_panel.left() + kPanelPad, y, m_panel.width() - 2 * kPanelPad, h);
    y += h;
  }
  return {};
}

int ChoicePopup::itemAt(QPoint pos) const {
  for (int i = 0; i < m_items.size(); ++i)
    if (!m_items[i].separator && itemRect(i).contains(pos)) return i;
  return -1;
}

// Only the first call counts, since several events can ask to close before the deferred deletion
// runs. A separator or an index out of range answers none, like -1. The callback is moved into a
// local and called last, so it runs with the popup already hidden and does not depend on the
// member.
void ChoicePopup::choose(int index) {
  if (m_closed) return;
  m_closed = true;
  hide();
  std::optional<int> value;
  if (index >= 0 && index < m_items.size() && !m_items[index].separator) value = m_items[index].value;
  auto onClosed = std::move(m_onClosed);
  deleteLater();
  if (onClosed) onClosed(value);
}

void ChoicePopup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppTheme& t = appTheme();
  // Three faint layers overlap to a soft shadow, darkest next to the panel, and sit 2 px low: at i
  // = 3 the shape reaches 3 px out at the sides, 1 px above and 5 px below.
  for (int i = 3; i >= 1; --i) {
    QPainterPath shadow;
    shadow.addRoundedRect(QRectF(m_panel).adjusted(-i, -i + 2, i, i + 2), 12 + i, 12 + i);
    p.fillPath(shadow, QColor(0, 0, 0, 10));
  }
  QPainterPath panel;
  panel.addRoundedRect(QRectF(m_panel), 12, 12);
  p.fillPath(panel, t.surface);
  p.setPen(QPen(t.outlineVariant, 1));
  p.drawPath(panel);
  for (int i = 0; i < m_items.size(); ++i) {
    const ChoiceItem& item = m_items[i];
    const QRect r = itemRect(i);
    if (item.separator) {
      p.setPen(QPen(t.outlineVariant, 1));
      p.drawLine(QPointF(r.left() + 8, r.center().y() + 0.5), QPointF(r.right() - 8, r.center().y() + 0.5));
      continue;
    }
    if (i == m_hover) {
      QPainterPath hover;
      hover.addRoundedRect(QRectF(r), 8, 8);
      p.fillPath(hover, withAlpha(t.onSurface, 0.06));
    }
    const QRectF icon(r.left() + 10, r.center().y() - m_iconSize / 2.0 + 0.5, m_iconSize, m_iconSize);
    paintIcon(p, item.icon, icon, item.colour.isValid() ? item.colour : t.muted);
    p.setFont(appFont(14, 600));
    p.setPen(t.onSurface);
    const QRectF text(icon.right() + 12, r.top(), r.right() - icon.right() - 20, r.height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(item.label, Qt::ElideRight, int(text.width())));
  }
}

void ChoicePopup::mousePressEvent(QMouseEvent* e) {
  e->accept();
  if (!m_panel.contains(e->position().toPoint())) choose(-1);
}

void ChoicePopup::mouseMoveEvent(QMouseEvent* e) {
  const int at = itemAt(e->position().toPoint());
  if (at != m_hover) {
    m_hover = at;
    update();
  }
}

void ChoicePopup::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  // The row under the pointer at release is chosen, wherever in the panel the press began; a
  // release on padding or a separator leaves the menu open.
  const int at = itemAt(e->position().toPoint());
  if (at >= 0) choose(at);
}

void ChoicePopup::keyPressEvent(QKeyEvent* e) {
  e->accept();
  if (e->key() == Qt::Key_Escape) choose(-1);
}

QList<ChoiceItem> playMenuItems() {
  return {
      {int(PlayMenu::Settings), QStringLiteral("Cài Đặt Game"), AppIcon::Tune, violet()},
      {int(PlayMenu::KeypadSettings), QStringLiteral("Cài Đặt Bàn Phím"), AppIcon::KeypadSettingsIcon, green()},
      {int(PlayMenu::ArrangeKeypad), QStringLiteral("Sắp Xếp Bàn Phím"), AppIcon::Move, green()},
      {int(PlayMenu::Restart), QStringLiteral("Khởi Động Lại"), AppIcon::Refresh, violet()},
      {0, {}, AppIcon::None, {}, true},
      {int(PlayMenu::Exit), QStringLiteral("Thoát Game"), AppIcon::Logout, amber()},
      {int(PlayMenu::Close), QStringLiteral("Đóng"), AppIcon::Close, QColor()},
  };
}

ChoicePopup* openPlayMenu(QWidget* moreButton, QWidget* toolbar, std::function<void(PlayMenu)> run) {
  OverlayHost* host = OverlayHost::of(moreButton);
  if (!host) return nullptr;
  const QPoint button = moreButton->mapTo(host, QPoint(0, 0));
  const int below = toolbar->mapTo(host, QPoint(0, toolbar->height())).y();
  // Lines up the panel's right edge with the button's: a 40 px button at x = 900 gives 900 + 40 -
  // 232 = 708.
  return ChoicePopup::open(moreButton, QPoint(button.x() + moreButton->width() - kPanelWidth, below),
                           playMenuItems(), 48, 22, [run = std::move(run)](std::optional<int> v) {
                             if (run) run(v ? PlayMenu(*v) : PlayMenu::Close);
                           });
}

ChoicePopup* showRunningGameMenu(QWidget* context, QPoint globalPos, std::function<void(RunningGameChoice)> run) {
  OverlayHost* host = OverlayHost::of(context);
  if (!host) return nullptr;
  QList<ChoiceItem> items = {
      {int(RunningGameChoice::OwnWindow), QString::fromUtf16(kOwnWindowText), AppIcon::OpenInNew, violet()},
      {int(RunningGameChoice::Exit), QString::fromUtf16(kExitTabText), AppIcon::Logout, amber()},
  };
  return ChoicePopup::open(context, host->mapFromGlobal(globalPos), std::move(items), 48, 20,
                           [run = std::move(run)](std::optional<int> v) {
                             if (v && run) run(RunningGameChoice(*v));
                           });
}

MenuEntry uiZoomMenu(AppSettings* settings) {
  QList<MenuEntry> entries;
  QPointer<AppSettings> store(settings);
  for (const double zoom : kUiZoomSteps) {
    MenuAction a;
    a.label = uiZoomLabel(zoom);
    // An exact comparison: a zoom that is not one of the steps leaves each entry unchecked. The
    // mark is fixed when the menu is built, so a zoom change needs a new menu.
    a.checked = uiZoomNotifier().value() == zoom;
    a.onSelected = [store, zoom] {
      uiZoomNotifier().setValue(zoom);
      if (store) store->update([zoom](AppSettingsValues& v) { v.uiZoom = zoom; });
    };
    entries.append(MenuEntry::fromAction(a));
  }
  return MenuEntry::subMenu(QStringLiteral("Phóng To"), AppIcon::ZoomIn, entries);
}
