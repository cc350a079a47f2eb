/*
 * Supplies the drawing and measuring that the controls share: gradients, shapes, shadows, fitted
 * or wrapped text, spinners. Drawing and measuring pairs rest on common code, so a reported size
 * fits what is painted: button labels on buttonLabelWidth(), wrapped text on wrapLines(). Helpers
 * that move or scale the painter restore it, whereas the plain text ones leave their font and pen
 * set. The one state kept between calls is the shadow cache, a function-local static without a
 * lock, which callers on one thread share.
 */
#include "kit/kit_paint.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include "kit/app_theme.h"

GradientStops accentGradient(const QColor& colour) {
  // The cases carry FF as alpha because QColor built from a plain RGB number is opaque. A
  // translucent variant of the same colour matches none of them and gets the mixed stops.
  switch (colour.rgba()) {
    case 0xFF16A34A: return {{QColor(0x4ADE80), QColor(0x22B85A), QColor(0x15913F)}};
    case 0xFF7C3AED: return {{QColor(0xA78BFA), QColor(0x8B5CF6), QColor(0x6D28D9)}};
    case 0xFFDC2626: return {{QColor(0xF87171), QColor(0xEF4444), QColor(0xD32020)}};
    case 0xFFF59E0B: return {{QColor(0xFBBF24), QColor(0xF59E0B), QColor(0xD97706)}};
    default: break;
  }
  return {{mixColour(colour, Qt::white, 0.28), colour, mixColour(colour, Qt::black, 0.18)}};
}

GradientStops tintGradient(const QColor& colour, bool dark) {
  return {{withAlpha(colour, dark ? 0.34 : 0.26), withAlpha(colour, dark ? 0.08 : 0.05)}};
}

QLinearGradient linearGradient(const GradientStops& stops, const QRectF& rect, bool vertical) {
  QLinearGradient g(rect.topLeft(), vertical ? rect.bottomLeft() : rect.bottomRight());
  // Stops are spread evenly: three land at 0, 0.5 and 1. A single colour is put at 0, which avoids
  // dividing by n - 1 = 0.
  const qsizetype n = stops.colours.size();
  for (qsizetype i = 0; i < n; ++i)
    g.setColorAt(n == 1 ? 0.0 : double(i) / double(n - 1), stops.colours[i]);
  return g;
}

// Half the shorter side as radius gives round ends, and a full circle for a square.
QPainterPath pillPath(const QRectF& rect) {
  const double r = std::min(rect.width(), rect.height()) / 2;
  return roundedPath(rect, r);
}

QPainterPath roundedPath(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

namespace {

// Leaves brush, pen and render hints changed, so callers save the painter or pass one of their
// own.
void paintShadowLayers(QPainter& p, const QRectF& base, const QColor& colour, double dy, double blur,
                       double spread) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  const double r0 = std::min(base.width(), base.height()) / 2;
  // Stacked translucent layers approximate a gaussian blur well enough for a soft shadow.
  const int layers = 5;
  // From the widest layer to the narrowest, so the overlaps build up towards the middle.
  for (int i = layers; i >= 1; --i) {
    // With spread -10 and blur 12, growth goes from -10 + 6 = -4 for the widest layer to -10 + 1.2
    // = -8.8 for the narrowest, so a box 46 high gives layers 38 to 28.4 high. Small boxes can
    // shrink to nothing, and such layers are skipped.
    const double grow = spread + blur * (double(i) / layers) * 0.5;
    QRectF r = base.adjusted(-grow, -grow, grow, grow).translated(0, dy);
    if (r.width() <= 0 || r.height() <= 0) continue;
    QColor c = colour;
    // The widest layer gets 0.32 * 0.2 = 0.064 of the colour's alpha and the narrowest 0.32, which
    // makes the edge soft.
    c.setAlphaF(float(colour.alphaF() / layers * 1.6 * (1.0 - double(i - 1) / layers)));
    p.setBrush(c);
    const double radius = std::min(std::min(r.width(), r.height()) / 2, r0 + grow);
    p.drawRoundedRect(r, radius, radius);
  }
}

// Rendered shadows by size, colour and device scale: most controls of a screen share a few.
QCache<QString, QImage>& shadowCache() {
  // The limit counts bytes, as each image is inserted with sizeInBytes() as its cost; the least
  // recently used ones go first.
  static QCache<QString, QImage> cache(24 * 1024 * 1024);
  return cache;
}

}  // namespace

// Draws from a cached image where the painter only moves or scales evenly enough to reuse one, and
// layer by layer otherwise. Only the bounding rectangle of the shape is used.
void paintSoftShadow(QPainter& p, const QPainterPath& shape, const QColor& colour, double dy,
                     double blur, double spread) {
  if (colour.alpha() == 0) return;
  const QRectF base = shape.boundingRect();
  const QTransform t = p.deviceTransform();
  // Room for the widest layer plus one unit for antialiasing. For dy 7, blur 12 and spread -10 the
  // margin is max(0, -4) + 1 = 1, so the area reaches 1 above the shape and 8 below it.
  const double margin = std::max(0.0, spread + blur * 0.5) + 1;
  const QRectF area = base.adjusted(-margin, -margin + std::min(0.0, dy), margin, margin + std::max(0.0, dy));
  const double scale = t.m11();
  // Rotated, sheared or mirrored painters and very large areas are drawn directly: one scale
  // factor can't describe the former, and the latter would need a huge image.
  if (t.type() > QTransform::TxScale || scale <= 0 || area.width() * scale > 4096 || area.height() * scale > 4096) {
    p.save();
    paintShadowLayers(p, base, colour, dy, blur, spread);
    p.restore();
    return;
  }
  // Sizes are rounded to quarter units, so nearly equal boxes share an image. The position is left
  // out because the image is drawn relative to the area. Every other value that changes the pixels
  // must be in the key.
  const QString key = QStringLiteral("%1:%2:%3:%4:%5:%6:%7")
                          .arg(qRound(base.width() * 4))
                          .arg(qRound(base.height() * 4))
                          .arg(colour.rgba(), 8, 16)
                          .arg(dy)
                          .arg(blur)
                          .arg(spread)
                          .arg(scale);
  QImage* image = shadowCache().object(key);
  if (!image) {
    auto* made = new QImage(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)),
                            QImage::Format_ARGB32_Premultiplied);
    made->fill(Qt::transparent);
    QPainter ip(made);
    // The image is in device pixels while the layers are in logical units, with the area's
    // top-left corner as origin.
    ip.scale(scale, scale);
    paintShadowLayers(ip, QRectF(base.topLeft() - area.topLeft(), base.size()), colour, dy, blur, spread);
    ip.end();
    const qsizetype cost = made->sizeInBytes();
    shadowCache().insert(key, made, cost);
    // Looked up again because the cache owns the image after insert() and deletes it at once if
    // its cost exceeds the limit; the made pointer must not be used from here on.
    image = shadowCache().object(key);
    if (!image) return;
  }
  p.drawImage(area, *image);
}

namespace {

double iconSize(bool compact) { return compact ? 17 : 19; }
double gapSize(bool compact) { return compact ? 5 : 7; }
QFont labelFont(bool compact) { return appFont(compact ? 14 : 15, 700); }

}  // namespace

double textWidth(const QString& text, const QFont& font) {
  return QFontMetricsF(font).horizontalAdvance(text);
}

// The gap counts only between an icon and a label: a regular icon alone is 19 wide, with a label
// of 60 it is 19 + 7 + 60 = 86.
double buttonLabelWidth(const QString& label, AppIcon icon, bool compact) {
  double w = 0;
  if (icon != AppIcon::None) w += iconSize(compact);
  if (!label.isEmpty()) {
    if (icon != AppIcon::None) w += gapSize(compact);
    w += textWidth(label, labelFont(compact));
  }
  return w;
}

void paintButtonLabel(QPainter& p, const QRectF& rect, const QString& label, const QColor& colour,
                      AppIcon icon, bool compact) {
  const QFont font = labelFont(compact);
  const double natural = buttonLabelWidth(label, icon, compact);
  const double lineH = std::max(iconSize(compact), QFontMetricsF(font).height());
  // The tighter of width and height decides. Content 120 wide in 96 gives 0.8; if the line height
  // then still exceeds the rectangle, the scale drops further.
  double scale = 1;
  if (natural > rect.width() && natural > 0) scale = rect.width() / natural;
  if (lineH * scale > rect.height() && lineH > 0) scale = std::min(scale, rect.height() / lineH);
  p.save();
  p.translate(rect.center());
  p.scale(scale, scale);
  double x = -natural / 2;
  if (icon != AppIcon::None) {
    const double s = iconSize(compact);
    paintIcon(p, icon, QRectF(x, -s / 2, s, s), colour);
    x += s + (label.isEmpty() ? 0 : gapSize(compact));
  }
  if (!label.isEmpty()) {
    p.setFont(font);
    p.setPen(colour);
    // The width is what remains after icon and gap, plus one spare unit. Compact with a label of
    // 60: natural 82, x = -41 + 22 = -19, width 82 - 22 + 1 = 61.
    p.drawText(QRectF(x, -lineH / 2, natural - (x + natural / 2) + 1, lineH),
               Qt::AlignLeft | Qt::AlignVCenter, label);
  }
  p.restore();
}

void paintElidedText(QPainter& p, const QRectF& rect, const QString& text, const QFont& font,
                     const QColor& colour, Qt::Alignment align) {
  const QFontMetricsF fm(font);
  p.setFont(font);
  p.setPen(colour);
  p.drawText(rect, int(align) | Qt::TextSingleLine, fm.elidedText(text, Qt::ElideRight, rect.width()));
}

namespace {

// Lines of a wrapped text, at most maxLines (0: no limit); the last one elided when cut.
QStringList wrapParagraph(const QString& text, const QFont& font, double width, int maxLines) {
  QStringList lines;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // The last allowed line takes all the remaining text, not just what fits, so that elidedText()
    // can tell whether to cut it; a rest that fits is kept without dots.
    if (maxLines > 0 && lines.size() == maxLines - 1) {
      const QString rest = text.mid(line.textStart());
      lines << QFontMetricsF(font).elidedText(rest.simplified(), Qt::ElideRight, width);
      break;
    }
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  // An empty paragraph still gives one line, which keeps blank lines at full height.
  if (lines.isEmpty()) lines << QString();
  return lines;
}

// Lines of a wrapped text (paragraphs split at "\n"), at most maxLines (0: no limit); the last
// one elided when cut.
QStringList wrapLines(const QString& text, const QFont& font, double width, int maxLines) {
  QStringList lines;
  for (const QString& paragraph : text.split(u'\n')) {
    // The line budget is shared by the paragraphs: with a limit of 3 and two lines used, the next
    // gets 1. At 0 the loop has to stop, as 0 passed on would mean no limit.
    const int left = maxLines > 0 ? maxLines - int(lines.size()) : 0;
    if (maxLines > 0 && left <= 0) break;
    lines << wrapParagraph(paragraph, font, width, left);
  }
  return lines;
}

}  // namespace

QStringList wrapTextLines(const QString& text, const QFont& font, double width, int maxLines) {
  return wrapLines(text, font, width, maxLines);
}

void paintWrappedText(QPainter& p, const QRectF& rect, const QString& text, const QFont& font,
                      const QColor& colour, int maxLines, Qt::Alignment align) {
  paintTextLines(p, rect, wrapLines(text, font, rect.width(), maxLines), font, colour, align);
}

void paintTextLines(QPainter& p, const QRectF& rect, const QStringList& lines, const QFont& font,
                    const QColor& colour, Qt::Alignment align) {
  const QFontMetricsF fm(font);
  p.setFont(font);
  p.setPen(colour);
  double y = rect.top();
  for (const QString& line : lines) {
    // Only the horizontal part of align is used; vertically each line is centred in its own row.
    // Rows go on below rect when there are more lines than fit.
    p.drawText(QRectF(rect.left(), y, rect.width(), fm.height()),
               int(align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine, line);
    y += fm.height();
  }
}

double wrappedTextHeight(const QString& text, const QFont& font, double width, int maxLines) {
  // Without this an empty text would count as one blank line.
  if (text.isEmpty()) return 0;
  return double(wrapLines(text, font, width, maxLines).size()) * QFontMetricsF(font).height();
}

void paintSpinner(QPainter& p, const QRectF& box, const QColor& colour, double stroke, double angle) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(colour, stroke, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  // Inset by half the stroke so the line stays in the box: 20 with a stroke of 2.5 leaves an arc
  // 17.5 across.
  const QRectF r = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  // Qt counts sixteenths of a degree counter-clockwise from three o'clock, so the minus makes a
  // growing angle turn clockwise; 90 starts at six o'clock.
  p.drawArc(r, int(-angle * 16), 270 * 16);
  p.restore();
}

void fillRectInBands(QPainter& p, const QRectF& rect, const QBrush& brush) {
  // The lower bound avoids a division by zero. At scale 2 a band is 32 logical units high; at
  // scale 1 a height of 150 is filled as 64, 64 and 22.
  const double scale = std::max(1e-3, std::abs(p.deviceTransform().m22()));
  const double band = 64.0 / scale;  // 64 device rows
  for (double y = rect.top(); y < rect.bottom(); y += band)
    p.fillRect(QRectF(rect.left(), y, rect.width(), std::min(band, rect.bottom() - y)), brush);
}
