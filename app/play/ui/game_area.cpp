/*
 * Fills the uncovered ground black and hands resizes and wheel turns to the two callbacks, which
 * must both be set.
 */
#include "play/ui/game_area.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

GameArea::GameArea(std::function<void()> relayout, std::function<void(QWheelEvent*)> wheel, QWidget* parent)
    : QWidget(parent), m_relayout(std::move(relayout)), m_wheel(std::move(wheel)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void GameArea::paintEvent(QPaintEvent* e) {
  QRegion region = e->region();
  // A child's geometry is in its parent's coordinates, so the canvas must be a direct child.
  if (m_opaque && m_opaque->isVisible()) region -= m_opaque->geometry();
  if (region.isEmpty()) return;
  QPainter p(this);
  for (const QRect& r : region) p.fillRect(r, Qt::black);
}

void GameArea::resizeEvent(QResizeEvent*) { m_relayout(); }

void GameArea::wheelEvent(QWheelEvent* e) { m_wheel(e); }
