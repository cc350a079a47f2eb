/*
 * Gives the built-in screens transparent backgrounds and draws their choice marks in theme
 * colours, leaving the painter's state as it was.
 */
#include "play/ui/lcdui_rows.h"

namespace lcdui {

// No fill of its own: the screen's background shows through.
void clearBackground(QWidget* w) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, Qt::transparent);
  pal.setColor(QPalette::Base, Qt::transparent);
  w->setPalette(pal);
  w->setAutoFillBackground(false);
}

// The area, its viewport and its content each have their own palette, so the content must be set
// before this call to be cleared too.
void clearScrollBackground(QScrollArea* scroll) {
  clearBackground(scroll);
  clearBackground(scroll->viewport());
  if (scroll->widget()) clearBackground(scroll->widget());
}

// A radio mark or a check box, 22 px.
void paintChoiceMark(QPainter& p, const QRectF& box, bool multiple, bool selected) {
  const AppTheme& t = appTheme();
  const QColor c = selected ? t.primary : t.muted;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // A 22 px box leaves an 18 px mark, with room for the 2 px outline; the radio dot is then 10 px.
  const QRectF r = box.adjusted(2, 2, -2, -2);
  p.setPen(QPen(c, 2));
  p.setBrush(Qt::NoBrush);
  if (multiple) {
    if (selected) {
      p.setBrush(c);
      p.drawRoundedRect(r, 4, 4);
      paintIcon(p, AppIcon::Check, r.adjusted(2, 2, -2, -2), t.onPrimary);
    } else {
      p.drawRoundedRect(r, 4, 4);
    }
  } else {
    p.drawEllipse(r);
    if (selected) {
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawEllipse(r.adjusted(4, 4, -4, -4));
    }
  }
  p.restore();
}

}  // namespace lcdui
