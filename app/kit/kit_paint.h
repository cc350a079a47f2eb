// Painting helpers shared by the control kit: gradients of the accent colours, soft shadows,
// pill and rounded shapes, text that shrinks to fit.
#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>

#include "kit/app_icons.h"

class QPainter;

// Colour stops, evenly spaced, from the top-left to the bottom-right corner.
struct GradientStops {
  QList<QColor> colours;
  bool operator==(const GradientStops&) const = default;
};

// The fixed three-stop gradients of the four meaning-carrying accents (compared as 32-bit
// ARGB); any other colour gives itself mixed 28 % towards white, itself, and itself mixed 18 %
// towards black.
GradientStops accentGradient(const QColor& colour);
// The two-stop tint of an icon badge: the colour at 26 % then 5 % (light), 34 % then 8 % (dark).
GradientStops tintGradient(const QColor& colour, bool dark);
// Top-left to bottom-right over rect (or top to bottom with vertical).
QLinearGradient linearGradient(const GradientStops& stops, const QRectF& rect, bool vertical = false);

QPainterPath pillPath(const QRectF& rect);
QPainterPath roundedPath(const QRectF& rect, double radius);

// A soft shadow under `shape`: the shape moved dy down, grown by spread, blurred by blur.
void paintSoftShadow(QPainter& p, const QPainterPath& shape, const QColor& colour, double dy,
                     double blur, double spread);

// Icon, gap and bold label on one line, centred in rect and scaled down (never up) to fit.
void paintButtonLabel(QPainter& p, const QRectF& rect, const QString& label, const QColor& colour,
                      AppIcon icon, bool compact);
// The natural width of paintButtonLabel's content.
double buttonLabelWidth(const QString& label, AppIcon icon, bool compact);

// One line of text in rect, elided at the right when it does not fit.
void paintElidedText(QPainter& p, const QRectF& rect, const QString& text, const QFont& font,
                     const QColor& colour, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
// Text wrapped on at most maxLines lines, the last one elided.
void paintWrappedText(QPainter& p, const QRectF& rect, const QString& text, const QFont& font,
                      const QColor& colour, int maxLines, Qt::Alignment align = Qt::AlignLeft);
// Height that paintWrappedText takes for that width.
double wrappedTextHeight(const QString& text, const QFont& font, double width, int maxLines);
double textWidth(const QString& text, const QFont& font);
// The lines paintWrappedText draws, for callers that keep them between paints.
QStringList wrapTextLines(const QString& text, const QFont& font, double width, int maxLines);
void paintTextLines(QPainter& p, const QRectF& rect, const QStringList& lines, const QFont& font,
                    const QColor& colour, Qt::Alignment align);

// Fills a large rectangle in bands of a few dozen device rows: Qt's raster engine hands every
// fill of more than ~96 rows to its thread pool, whose wake-ups cost more than the fill itself.
void fillRectInBands(QPainter& p, const QRectF& rect, const QBrush& brush);

// A spinning progress arc (angle in degrees).
void paintSpinner(QPainter& p, const QRectF& box, const QColor& colour, double stroke, double angle);
