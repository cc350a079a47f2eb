/*
 * Measures, wraps and paints one string, with the wrapped lines cached for the last width asked.
 * Layout queries, the cut check and painting share that cache, so measured and painted lines
 * agree. A limit of one line bypasses it when painting and is elided instead.
 */
#include "kit/text_block.h"

#include <QFontMetricsF>
#include <QPainter>

#include "kit/app_theme.h"
#include "kit/kit_paint.h"

TextBlock::TextBlock(const QString& text, double px, int weight, TextRole role, int maxLines,
                     QWidget* parent)
    : QWidget(parent), m_text(text), m_font(appFont(px, weight)), m_role(role), m_maxLines(maxLines) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Only a block that may wrap has a height that depends on its width.
  policy.setHeightForWidth(maxLines != 1);
  setSizePolicy(policy);
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

const QStringList& TextBlock::linesFor(double width) const {
  if (width != m_linesWidth) {
    m_lines = wrapTextLines(m_text, m_font, width, m_maxLines);
    m_linesWidth = width;
  }
  return m_lines;
}

void TextBlock::setText(const QString& text) {
  m_text = text;
  // No real width is negative, so -1 forces a new wrap at the next request.
  m_linesWidth = -1;
  updateGeometry();
  update();
}

void TextBlock::setAlignment(Qt::Alignment align) {
  m_align = align;
  update();
}

void TextBlock::setColourSource(std::function<QColor()> colour) {
  m_colour = std::move(colour);
  update();
}

QSize TextBlock::sizeHint() const {
  const QFontMetricsF fm(m_font);
  // The width of the whole text on one line, with a spare pixel against rounding.
  return {int(std::ceil(fm.horizontalAdvance(m_text))) + 1, int(std::ceil(fm.height()))};
}

QSize TextBlock::minimumSizeHint() const {
  return {0, int(std::ceil(QFontMetricsF(m_font).height()))};
}

int TextBlock::heightForWidth(int width) const {
  const double h = m_text.isEmpty() ? 0 : double(linesFor(width).size()) * QFontMetricsF(m_font).height();
  // Empty text still takes one line's height, so a layout doesn't jump when text arrives.
  return std::max(int(std::ceil(h)), int(std::ceil(QFontMetricsF(m_font).height())));
}

bool TextBlock::isCut() const {
  if (m_text.isEmpty() || width() <= 0) return false;
  const QFontMetricsF fm(m_font);
  if (m_maxLines == 1) return fm.horizontalAdvance(m_text) > width() + 0.5;
  const QStringList& shown = linesFor(width());
  // A limit of 0 wraps without limit here, so more lines than are shown means some text was left
  // out.
  if (m_maxLines > 0 && wrapTextLines(m_text, m_font, width(), 0).size() > shown.size()) return true;
  return shown.size() * fm.height() > height() + 1;
}

void TextBlock::paintEvent(QPaintEvent*) {
  const AppTheme& theme = appTheme();
  QColor colour = theme.onSurface;
  if (m_role == TextRole::Muted) colour = theme.muted;
  if (m_role == TextRole::Primary) colour = theme.primary;
  // A custom role without a colour source keeps the normal text colour.
  if (m_role == TextRole::Custom && m_colour) colour = m_colour();
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  if (m_maxLines == 1)
    paintElidedText(p, rect(), m_text, m_font, colour, m_align | Qt::AlignVCenter);
  else
    paintTextLines(p, rect(), linesFor(width()), m_font, colour, m_align);
}
