/*
 * Keeps a scrolling strip of tabs in step with the games running in this window. A change in the
 * library, the registry or the picker leads to reload(), which replaces the tab widgets;
 * relayout() then measures the strip and places them, and setOffset() clamps and applies the
 * scroll position. Taps, menu choices and the add button leave through the callbacks handed to the
 * constructor. An event filter sees the mouse events of the strip and its tabs first and turns
 * them into drags; the tabs ask for its drag flag on release to tell a drag from a tap.
 */
#include "play/ui/running_game_tabs.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

#include "library/library_store.h"
#include "play/play_controller.h"
#include "play/ui/play_menus.h"
#include "play/ui/tool_icon_button.h"
#include "kit/app_theme.h"
#include "startup/app_services.h"
#include "startup/running_games.h"

RunningGameTabs::RunningGameTabs(AppServices* services, QString gameId, bool pickerOpen, RunningTabsActions actions,
                                 QWidget* parent)
    : QWidget(parent), m_services(services), m_gameId(std::move(gameId)), m_pickerOpen(pickerOpen),
      m_actions(std::move(actions)) {
  m_strip = new QWidget(this);
  // The row can be wider than the strip, which clips it; scrolling moves the row to a negative x
  // inside the strip.
  m_row = new QWidget(m_strip);
  m_strip->installEventFilter(this);
  m_add = new ToolIconButton(AppIcon::Add, QString::fromUtf16(kAddGameTip), int(kAddGameButtonWidth), this,
                             appTheme().primary);
  static_cast<ToolIconButton*>(m_add)->setOnPressed([this] {
    if (m_actions.openPicker) m_actions.openPicker();
  });
  if (m_services && m_services->library)
    connect(m_services->library, &LibraryStore::changed, this, &RunningGameTabs::reload);
  if (m_services && m_services->runningGames)
    connect(m_services->runningGames, &RunningGames::changed, this, &RunningGameTabs::reload);
  reload();
}

void RunningGameTabs::setPickerOpen(bool open) {
  if (open == m_pickerOpen) return;
  m_pickerOpen = open;
  reload();
}

void RunningGameTabs::reload() {
  m_entries = runningGameEntries(m_services, m_gameId);
  // The old tabs leave the screen at once but are deleted on the next turn: a tap can redraw
  // the strip inside the tapped tab's release event (the own tab closes the picker, another one
  // leaves an ended game), and the zoom view's proxy still uses the tab once the event returns.
  for (RunningGameTab* tab : std::as_const(m_tabs)) {
    tab->hide();
    tab->deleteLater();
  }
  m_tabs.clear();
  // The chooser counts as a tab: one game with the picker open gives 2, so neither gets the title
  // look that a lone tab has.
  const int n = int(m_entries.size()) + (m_pickerOpen ? 1 : 0);
  for (const GameEntry& e : m_entries) {
    auto* tab = new RunningGameTab(e.id, e.name, e.midletName, m_row);
    tab->installEventFilter(this);
    // While the picker is open the page's own game loses its mark, and with that its tab becomes
    // tappable and reports its id through select.
    const bool selected = !m_pickerOpen && e.id == m_gameId;
    tab->setLook(selected, n == 1, false);
    const QString id = e.id;
    tab->onTap = [this, id, selected] {
      if (!selected && m_actions.select) m_actions.select(id);
    };
    tab->onContextMenu = [this, id](QPoint global) {
      // The choice callback holds the id and the strip, not the tab, because a reload while the
      // menu is open can delete the tab.
      showRunningGameMenu(this, global, [this, id](RunningGameChoice choice) {
        if (choice == RunningGameChoice::Exit && m_actions.exit) m_actions.exit(id);
        if (choice == RunningGameChoice::OwnWindow && m_actions.ownWindow) m_actions.ownWindow(id);
      });
    };
    m_tabs.append(tab);
  }
  if (m_pickerOpen) {
    auto* chooser = new RunningGameTab(QString(), QString::fromUtf16(kChooseGameTab), QString(), m_row);
    chooser->installEventFilter(this);
    chooser->setLook(true, n == 1, true);
    m_tabs.append(chooser);
  }
  for (RunningGameTab* tab : m_tabs) {
    tab->wasDragged = [this] { return m_dragged; };
    tab->show();
  }
  m_add->setVisible(!m_pickerOpen);
  relayout();
}

// Null when the picker is closed and the page's game is not among the entries; centreMark() then
// gets index -1 and leaves the scroll alone.
RunningGameTab* RunningGameTabs::markedTab() const {
  for (RunningGameTab* tab : m_tabs)
    if (tab->isSelected()) return tab;
  return nullptr;
}

int RunningGameTabs::maxScrollOffset() const {
  return int(std::max(0.0, m_layout.contentWidth - m_layout.available));
}

void RunningGameTabs::relayout() {
  m_layout = layoutRunningTabs(width(), int(m_entries.size()), m_pickerOpen);
  const int h = height();
  m_strip->setGeometry(0, 0, int(std::lround(m_layout.available)), h);
  m_add->setGeometry(int(std::lround(m_layout.available)), (h - 40) / 2, int(kAddGameButtonWidth), 40);
  m_row->resize(int(std::ceil(m_layout.contentWidth)), h);
  const double gap = m_layout.count == 1 ? 0 : kTabGap;
  for (int i = 0; i < m_tabs.size(); ++i) {
    // Slots touch and the gap is taken inside them on both sides, so neighbours stand two gaps
    // apart. In 96 px slots, tab 2 starts at 192 plus the gap.
    const double left = i * m_layout.slotWidth + gap;
    m_tabs[i]->setGeometry(QRectF(left, (h - 32) / 2.0, m_layout.slotWidth - 2 * gap, 32).toRect());
  }
  if (m_layout.fits) {
    // Forgetting the signature makes the next overflow centre the mark again, even if it has the
    // same shape as the last one.
    m_signature.reset();
    setOffset(0);
    return;
  }
  // The old offset is clamped to the new range first. With an unchanged signature that is all that
  // happens, so a reload keeps the place the user scrolled to.
  setOffset(m_offset);
  const RunningTabsSignature signature = runningTabsSignature(m_layout, m_gameId, m_pickerOpen);
  if (m_signature != signature) {
    m_signature = signature;
    // After the frame, as the layout settles.
    QTimer::singleShot(0, this, &RunningGameTabs::centreMark);
  }
}

void RunningGameTabs::centreMark() {
  const int index = int(m_tabs.indexOf(markedTab()));
  // Checked again because this runs a turn later, when the marked tab may be gone or the tabs may
  // fit.
  if (index < 0 || m_layout.fits) return;
  setOffset(centredScrollOffset(m_layout, index));
}

void RunningGameTabs::setOffset(double offset) {
  // The offset keeps its fraction and only the row's position is rounded, so small wheel steps add
  // up instead of being lost.
  m_offset = std::clamp(offset, 0.0, double(maxScrollOffset()));
  m_row->move(-int(std::lround(m_offset)), 0);
}

void RunningGameTabs::resizeEvent(QResizeEvent*) { relayout(); }

void RunningGameTabs::wheelEvent(QWheelEvent* e) {
  // Accepted even when there is nothing to scroll, so the wheel does not pass on to a parent.
  e->accept();
  if (m_layout.fits) return;
  // A notch is 120 units of angle; the pixel delta of a trackpad is used as it is.
  QPointF d = e->pixelDelta().isNull() ? QPointF(e->angleDelta()) / 120.0 * 40.0 : QPointF(e->pixelDelta());
  // Vertical movement wins and sideways movement counts only without it. One notch down gives -120
  // / 120 * 40 = -40, which moves the offset 40 px further right.
  const double step = d.y() != 0 ? d.y() : d.x();
  setOffset(m_offset - step);
}

// Returns false throughout, so the watched widgets still get their events after the drag has been
// noted.
bool RunningGameTabs::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_strip && !qobject_cast<RunningGameTab*>(watched)) return false;
  // Dragging the strip or a tab scrolls it; a tab released after a drag is no tap.
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(event);
      if (m->button() == Qt::LeftButton) {
        // Global coordinates, because the tab moves along with the row during a drag and its local
        // coordinates would shift under the pointer.
        m_dragFrom = m->globalPosition();
        m_dragStartOffset = m_offset;
        m_dragged = false;
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(event);
      if (m_dragFrom && !m_layout.fits) {
        const double dx = m->globalPosition().x() - m_dragFrom->x();
        // Once past 4 px the gesture stays a drag, even if the pointer comes back. Starting at
        // offset 50, a move of -10 px gives 60.
        if (std::abs(dx) > 4) m_dragged = true;
        if (m_dragged) setOffset(m_dragStartOffset - dx);
      }
      break;
    }
    case QEvent::MouseButtonRelease:
      // Only the start point is cleared. The dragged flag must last until the next press, since
      // this filter runs before the tab's own release handler, which reads it.
      m_dragFrom.reset();
      break;
    default:
      break;
  }
  return false;
}

RunningGameTab::RunningGameTab(QString gameId, QString name, QString midletName, QWidget* parent)
    : QWidget(parent), m_gameId(std::move(gameId)), m_name(std::move(name)), m_midletName(std::move(midletName)) {
  setToolTip(m_midletName.isEmpty() ? m_name : m_name + QStringLiteral("\n") + m_midletName);
  setCursor(Qt::PointingHandCursor);
}

void RunningGameTab::setLook(bool selected, bool single, bool chooser) {
  m_selected = selected;
  m_single = single;
  m_chooser = chooser;
  if (chooser) setToolTip(QString());
  update();
}

void RunningGameTab::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppTheme& t = appTheme();
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (!m_single) {
    QPainterPath box;
    box.addRoundedRect(r, 10, 10);
    p.fillPath(box, m_selected ? over(t.surface, withAlpha(t.primary, 0.12)) : t.surface);
    p.setPen(QPen(m_selected ? withAlpha(t.primary, 0.45) : t.outlineVariant, 1));
    p.drawPath(box);
  }
  QRectF text = r.adjusted(10, 0, -10, 0);
  if (m_chooser) {
    const QRectF icon(text.left(), r.center().y() - 8, 16, 16);
    paintIcon(p, AppIcon::Add, icon, t.primary);
    text.setLeft(icon.right() + 4);
  }
  const QFont nameFont = appFont(13, 700);
  p.setFont(nameFont);
  // A title is drawn in the plain text colour although its tab is selected; the chooser takes the
  // primary colour either way.
  p.setPen(m_selected && !m_single ? t.primary : (m_chooser ? t.primary : t.onSurface));
  const QFontMetrics fm(nameFont);
  const QString shown = fm.elidedText(m_name, Qt::ElideRight, int(text.width()));
  const bool withMidlet = m_single && !m_midletName.isEmpty() && m_midletName != m_name;
  if (!withMidlet) {
    p.drawText(text, Qt::AlignVCenter | (m_single ? Qt::AlignLeft : Qt::AlignHCenter), shown);
    return;
  }
  // A lone tab reads like a title: the name, two spaces, the MIDlet name smaller.
  const double nameWidth = std::min<double>(fm.horizontalAdvance(m_name), text.width());
  p.drawText(QRectF(text.left(), text.top(), nameWidth, text.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
  const QFont small = appFont(11.5, 600);
  p.setFont(small);
  p.setPen(t.muted);
  const QFontMetrics sm(small);
  // The width is held at 0 or above, as a long name can use up the whole line.
  const QRectF rest(text.left() + nameWidth + sm.horizontalAdvance(QStringLiteral("  ")), text.top(),
                    std::max(0.0, text.right() - text.left() - nameWidth - sm.horizontalAdvance(QStringLiteral("  "))),
                    text.height());
  p.drawText(rest, Qt::AlignVCenter | Qt::AlignLeft, sm.elidedText(m_midletName, Qt::ElideRight, int(rest.width())));
}

void RunningGameTab::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton && !m_chooser && onContextMenu) {
    e->accept();
    onContextMenu(e->globalPosition().toPoint());
    return;
  }
  // Taken, so that the release comes back here; the strip's drag watches the tab's events.
  if (e->button() == Qt::LeftButton) e->accept();
  else QWidget::mousePressEvent(e);
}

void RunningGameTab::mouseReleaseEvent(QMouseEvent* e) {
  QWidget::mouseReleaseEvent(e);
  if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
  if (wasDragged && wasDragged()) return;
  // Comes last because the callback can lead to a reload that hides this tab and queues its
  // deletion.
  if (onTap) onTap();
}
