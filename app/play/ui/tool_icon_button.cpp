/*
 * Paints a fixed-width icon button by hand: the icon stays centred, and a rounded shade appears
 * behind it while the button is hovered or pressed. setIcon swaps icon and tooltip together, then
 * asks for a repaint.
 */
#include "play/ui/tool_icon_button.h"

#include <QPainter>
#include <QPainterPath>

#include "kit/app_theme.h"

ToolIconButton::ToolIconButton(AppIcon icon, const QString& tip, int width, QWidget* parent, QColor colour)
    : PaintedButton(parent), m_icon(icon), m_width(width), m_colour(colour) {
  setToolTip(tip);
  setFixedWidth(width);
}

void ToolIconButton::setIcon(AppIcon icon, const QString& tip) {
  m_icon = icon;
  setToolTip(tip);
  update();
}

void ToolIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppTheme& t = appTheme();
  // A 40 by 38 button gives side 34 and a box starting at (3, 2).
  const double side = std::min(width(), height()) - 4;
  const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
  if (isHovered() || isPressed()) {
    QPainterPath shade;
    shade.addRoundedRect(box, 8, 8);
    p.fillPath(shade, withAlpha(t.onSurface, isPressed() ? 0.12 : 0.07));
  }
  const double icon = 22;
  paintIcon(p, m_icon, QRectF(width() / 2.0 - icon / 2, height() / 2.0 - icon / 2, icon, icon),
            m_colour.isValid() ? m_colour : t.onSurface);
}
