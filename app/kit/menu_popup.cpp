/*
 * Shows a menu as a layer over the window, with nested menus as further panels beside their item.
 * MenuPopup is the layer: it owns a list of panels indexed by depth, places them, takes the
 * keyboard focus and hands keys to the deepest one. MenuPanel lays out, paints and hit-tests one
 * list of entries, and asks the popup to open or cut deeper panels. Hover, click and keys meet in
 * MenuPanel::activate(), which opens a submenu or closes the whole menu and then runs the action.
 * Closing is deferred deletion, since it is often requested from a panel's own event handler.
 */
#include "kit/menu_popup.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/kit_paint.h"
#include "kit/overlay_host.h"

namespace {

constexpr int kItemHeight = 34;
constexpr int kSeparatorHeight = 8;
constexpr int kPanelPad = 6;
QFont itemFont() { return appFont(13.5, 600); }

}  // namespace

MenuPopup::MenuPopup(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Keeps mouse events on the layer from reaching the widgets beneath it in the parent chain.
  setAttribute(Qt::WA_NoMousePropagation, true);
}

// Returns null when the context has no overlay host. The layer is added before the first panel
// because openPanel() places panels by the popup's width() and height(); the focus comes last so
// that keys arrive here.
MenuPopup* MenuPopup::open(QWidget* context, const QRect& anchorInHost, const QList<MenuEntry>& entries) {
  OverlayHost* host = OverlayHost::of(context);
  if (!host) return nullptr;
  auto* popup = new MenuPopup();
  host->addLayer(popup);
  popup->openPanel(0, entries, anchorInHost, false);
  popup->setFocus(Qt::PopupFocusReason);
  return popup;
}

int MenuPopup::panelCount() const {
  int n = 0;
  for (const auto& p : m_panels)
    if (p) ++n;
  return n;
}

// Null for a depth that isn't open, and for a panel already destroyed, as the list holds
// QPointers.
MenuPanel* MenuPopup::panel(int depth) const {
  return depth < m_panels.size() ? m_panels[depth].data() : nullptr;
}

// Keeps the panels of depth 0 to depth - 1. Deletion is deferred because a panel may still be
// handling an event.
void MenuPopup::truncate(int depth) {
  while (m_panels.size() > depth) {
    if (m_panels.last()) m_panels.last()->deleteLater();
    m_panels.removeLast();
  }
}

// Replaces whatever is open at this depth or deeper. For a submenu, entries refers to data of the
// parent panel one level up, which truncate() leaves alone.
void MenuPopup::openPanel(int depth, const QList<MenuEntry>& entries, const QRect& anchor, bool beside) {
  truncate(depth);
  auto* panel = new MenuPanel(this, depth, entries, this);
  QSize size = panel->sizeHint();
  size.setWidth(std::min(size.width(), std::max(1, width())));
  int x = beside ? anchor.right() + 2 : anchor.left();
  // Raising a submenu by the panel's padding puts its first item level with the item that opened
  // it.
  int y = beside ? anchor.top() - kPanelPad : anchor.bottom() + 2;
  // Kept inside the window: flipped to the left of a submenu item, moved up from the bottom.
  if (beside && x + size.width() > width() && anchor.left() - size.width() - 2 < 0) {
    // Room on neither side: the panels already open move left (as far as the window's edge) so
    // that this one opens beside its item instead of over it.
    int shift = x + size.width() - width();
    // No open panel may pass the left edge. In a width of 300, with the parent at x = 100 and its
    // item from 106 to 265, a submenu of 180 would start at 267 and overflow by 147; the shift is
    // limited to 100, x becomes 167, and the last check moves it to 120.
    for (const QPointer<MenuPanel>& open : std::as_const(m_panels))
      if (open) shift = std::min(shift, open->x());
    for (const QPointer<MenuPanel>& open : std::as_const(m_panels))
      if (open) open->move(open->x() - shift, open->y());
    x -= shift;
    // A window narrower than both panels: this one at the right edge, over the other's end.
    if (x + size.width() > width()) x = width() - size.width();
  } else if (x + size.width() > width()) {
    // In a width of 600, a submenu of 180 for an item starting at 406 flips to 406 - 180 - 2 =
    // 224, while a top-level panel is pushed to 600 - 180 = 420.
    x = beside ? anchor.left() - size.width() - 2 : width() - size.width();
  }
  // A panel taller than the popup starts at the top.
  if (y + size.height() > height()) y = std::max(0, height() - size.height());
  panel->setGeometry(std::max(0, x), y, size.width(), size.height());
  panel->show();
  m_panels.append(panel);
}

// The flag makes closed() go out once, however many paths ask to close. Hiding is immediate; the
// object lives until the event loop deletes it, so the panel calling this can return.
void MenuPopup::closeAll() {
  if (m_closed) return;
  m_closed = true;
  hide();
  Q_EMIT closed();
  deleteLater();
}

// Same effect as clicking the entry; a depth that isn't open or an index out of range is ignored.
void MenuPopup::choose(int depth, int index) {
  if (MenuPanel* p = panel(depth)) p->activate(index);
}

// Presses on a panel are accepted there, so one that arrives here was outside of them.
void MenuPopup::mousePressEvent(QMouseEvent* e) {
  e->accept();
  closeAll();
}

void MenuPopup::keyPressEvent(QKeyEvent* e) {
  e->accept();
  if (e->key() == Qt::Key_Escape) {
    // Escape steps back one submenu at a time and closes the menu from the first panel.
    if (panelCount() > 1)
      truncate(int(m_panels.size()) - 1);
    else
      closeAll();
    return;
  }
  // Arrows and Enter move in the deepest open panel.
  if (!m_panels.isEmpty() && m_panels.last()) m_panels.last()->keyPressEvent(e);
}

MenuPanel::MenuPanel(MenuPopup* popup, int depth, QList<MenuEntry> entries, QWidget* parent)
    : QWidget(parent), m_popup(popup), m_depth(depth), m_entries(std::move(entries)) {
  // Without tracking, move events would come only while a mouse button is held, and hovering would
  // do nothing.
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover, true);
}

int MenuPanel::itemHeight(int index) const {
  return m_entries[index].kind == MenuEntry::Kind::Separator ? kSeparatorHeight : kItemHeight;
}

// Describes the entries in panel coordinates. Separators are skipped, so list positions aren't
// entry indexes: for action, separator, action the second item is entry 2.
QVariantList MenuPanel::probeItems() const {
  QVariantList items;
  for (int i = 0; i < m_entries.size(); ++i)
    if (m_entries[i].kind != MenuEntry::Kind::Separator) {
      // The label's room as paintEvent gives it: a label wider than that is elided.
      const QRect r = itemRect(i);
      const bool cut = textWidth(m_entries[i].action.label, itemFont()) > r.width() - 12 - 18 - 12 - 16 + 0.5;
      items.append(QVariantMap{{QStringLiteral("n"), m_entries[i].action.label}, {QStringLiteral("r"), r},
                               {QStringLiteral("cut"), cut}});
    }
  return items;
}

// Sums the heights above: after one action and one separator the next item starts at 6 + 34 + 8 =
// 48. The width is that of the panel, so it must have its geometry.
QRect MenuPanel::itemRect(int index) const {
  int y = kPanelPad;
  for (int i = 0; i < index; ++i) y += itemHeight(i);
  return QRect(kPanelPad, y, width() - 2 * kPanelPad, itemHeight(index));
}

// The widest entry decides, with 160 as the least. A label of 100 needs 170, or 186 with the
// submenu arrow, plus 12 of padding. Action, separator, action is 12 + 34 + 8 + 34 = 88 high.
QSize MenuPanel::sizeHint() const {
  double w = 160;
  int h = 2 * kPanelPad;
  for (int i = 0; i < m_entries.size(); ++i) {
    h += itemHeight(i);
    const MenuEntry& e = m_entries[i];
    if (e.kind == MenuEntry::Kind::Separator) continue;
    // 12 + 18 slot + 12 + label + 16 (+ the submenu arrow)
    double iw = 12 + 18 + 12 + textWidth(e.action.label, itemFont()) + 16 + 12;
    if (e.kind == MenuEntry::Kind::SubMenu) iw += 16;
    w = std::max(w, iw);
  }
  return {int(std::ceil(w)) + 2 * kPanelPad, h};
}

// Separators are found too, and enabledAt() sorts them out later; the padding gives -1.
int MenuPanel::itemAt(const QPoint& pos) const {
  for (int i = 0; i < m_entries.size(); ++i)
    if (itemRect(i).contains(pos)) return i;
  return -1;
}

// Needs a valid index. A submenu counts as enabled even when it has no entries.
bool MenuPanel::enabledAt(int index) const {
  const MenuEntry& e = m_entries[index];
  if (e.kind == MenuEntry::Kind::Separator) return false;
  if (e.kind == MenuEntry::Kind::SubMenu) return true;
  return bool(e.action.onSelected);
}

void MenuPanel::activate(int index) {
  // Takes the -1 of itemAt() or of an unset m_hover without harm, so callers needn't check.
  if (index < 0 || index >= m_entries.size() || !enabledAt(index)) return;
  const MenuEntry& e = m_entries[index];
  if (e.kind == MenuEntry::Kind::SubMenu) {
    // From panel to popup coordinates, in which openPanel() places its panels.
    const QRect r = itemRect(index).translated(pos());
    m_popup->openPanel(m_depth + 1, e.entries, r, true);
    return;
  }
  // Copied first, so the call doesn't depend on this panel's entries once closing has begun and
  // closed() has been emitted.
  std::function<void()> action = e.action.onSelected;
  m_popup->closeAll();
  // The menu is closed first; the action may open a dialog or rebuild the bar.
  action();
}

void MenuPanel::paintEvent(QPaintEvent*) {
  const AppTheme& theme = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  paintSoftShadow(p, roundedPath(box, 10), withAlpha(Qt::black, theme.dark ? 0.5 : 0.22), 3, 10, -2);
  p.setPen(QPen(withAlpha(theme.outlineVariant, 0.60), 1));
  p.setBrush(theme.surface);
  p.drawRoundedRect(box, 10, 10);
  for (int i = 0; i < m_entries.size(); ++i) {
    const MenuEntry& e = m_entries[i];
    const QRect r = itemRect(i);
    if (e.kind == MenuEntry::Kind::Separator) {
      p.setPen(QPen(theme.outlineVariant, 1));
      p.drawLine(QPointF(r.left() + 8, r.center().y() + 0.5), QPointF(r.right() - 8, r.center().y() + 0.5));
      continue;
    }
    const bool enabled = enabledAt(i);
    if (enabled && i == m_hover) {
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(theme.primary, 0.12));
      p.drawRoundedRect(QRectF(r).adjusted(0, 1, 0, -1), 7, 7);
    }
    // Limits the dimming of a disabled entry to that entry.
    p.save();
    p.setOpacity(enabled ? 1.0 : 0.45);
    const QRectF slot(r.left() + 12, r.center().y() - 9 + 0.5, 18, 18);
    // The check state goes before accent and icon: an unchecked entry leaves the slot empty and
    // doesn't fall back to its icon.
    if (e.kind == MenuEntry::Kind::Action && e.action.checked.has_value()) {
      if (*e.action.checked) paintIcon(p, AppIcon::Check, slot, theme.primary);
    } else if (e.action.accent.isValid()) {
      // The badge is 4 larger on each side than the 18 slot, so 26 across, around the same centre.
      IconBadge::paint(p, slot.adjusted(-4, -4, 4, 4), e.action.icon, e.action.accent);
    } else {
      paintIcon(p, e.action.icon, slot, theme.primary);
    }
    const QRectF text(slot.right() + 12, r.top(), r.right() - slot.right() - 12 - 16, r.height());
    paintElidedText(p, text, e.action.label, itemFont(),
                    e.action.labelColour.isValid() ? e.action.labelColour : theme.onSurface);
    if (e.kind == MenuEntry::Kind::SubMenu) {
      QPainterPath arrow;
      const double cx = r.right() - 12, cy = r.center().y() + 0.5;
      arrow.moveTo(cx - 3, cy - 5);
      arrow.lineTo(cx + 2, cy);
      arrow.lineTo(cx - 3, cy + 5);
      p.setPen(QPen(theme.muted, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPath(arrow);
    }
    p.restore();
  }
}

void MenuPanel::mouseMoveEvent(QMouseEvent* e) {
  const int at = itemAt(e->position().toPoint());
  // Acting only on a change of item keeps a submenu from being rebuilt at every move over its
  // entry. Over the padding (-1) deeper panels stay open, so the pointer can cross it on the way
  // to them.
  if (at != m_hover) {
    m_hover = at;
    setCursor(at >= 0 && enabledAt(at) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
    // Hovering a submenu opens it, hovering another item closes deeper panels.
    if (at >= 0 && m_entries[at].kind == MenuEntry::Kind::SubMenu)
      activate(at);
    else if (at >= 0 && m_popup->panelCount() > m_depth + 1)
      m_popup->truncate(m_depth + 1);
  }
}

// Only the highlight goes; an open submenu stays, as the pointer may be moving into it.
void MenuPanel::leaveEvent(QEvent* e) {
  m_hover = -1;
  update();
  QWidget::leaveEvent(e);
}

// Accepted so that it doesn't reach MenuPopup::mousePressEvent(), which would close the menu
// before the release selects anything.
void MenuPanel::mousePressEvent(QMouseEvent* e) { e->accept(); }

void MenuPanel::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  if (e->button() == Qt::LeftButton) activate(itemAt(e->position().toPoint()));
}

void MenuPanel::keyPressEvent(QKeyEvent* e) {
  const int n = int(m_entries.size());
  auto step = [&](int dir) {
    for (int k = 1; k <= n; ++k) {
      // Walks round the list to the next enabled entry. With three entries and none highlighted,
      // Down gives (-1 + 1 + 6) % 3 = 0 and Up (0 - 1 + 6) % 3 = 2. Adding 2n keeps the value from
      // going negative. If nothing is enabled the highlight stays, and an empty list never reaches
      // the modulo.
      const int i = ((m_hover < 0 ? (dir > 0 ? -1 : 0) : m_hover) + dir * k + n * 2) % n;
      if (enabledAt(i)) {
        m_hover = i;
        update();
        return;
      }
    }
  };
  switch (e->key()) {
    case Qt::Key_Down: step(1); break;
    case Qt::Key_Up: step(-1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // On a submenu this opens the next panel, which then receives the keys as the deepest one.
    case Qt::Key_Space: activate(m_hover); break;
    default: QWidget::keyPressEvent(e); return;
  }
  e->accept();
}
