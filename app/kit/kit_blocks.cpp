/*
 * Draws the reusable blocks of a page (background, icons, badges, cards, rows, pills, switches,
 * selectors) and keeps a stack of pages that can cross-fade. Colours come from appTheme() while
 * painting, and several blocks put their drawing in a paint() that takes all its input as
 * arguments, so paintEvent() only forwards the widget's fields. The selector and the switch do not
 * change their own value on a click: they call the owner's callback, and the owner sends the new
 * value back through setCurrent() or setValue(), which starts the animation. PageStack takes a
 * picture of the page that is leaving, switches at once and fades the picture out on top.
 */
#include <QHash>
#include <QEasingCurve>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "base/image_decode.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/text_block.h"

namespace {

// Builds a curve from one Bezier segment. The start (0, 0) is implied and the end must be (1, 1);
// y values of the control points may exceed 1, which makes the curve overshoot its end.
QEasingCurve cubic(double x1, double y1, double x2, double y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return curve;
}

// A card in the surface colour with 20 px corners and the outline at 40 %.
class CardFrame final : public QWidget {
 public:
  explicit CardFrame(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = appTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The half pixel inset puts the centre line of the 1 px pen on pixel centres, so the outline
    // stays sharp and wholly inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withAlpha(theme.outline, 0.40), 1));
    p.setBrush(theme.surface);
    p.drawRoundedRect(r, 20, 20);
  }
};

}  // namespace

// --- PageBackground

PageBackground::PageBackground(QWidget* child, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) setChild(child);
}

// Replaces whatever the page holds. The cast relies on the constructor having installed a
// QVBoxLayout, and child must not be null here; the constructor tests for that before it calls.
void PageBackground::setChild(QWidget* child) {
  auto* box = static_cast<QVBoxLayout*>(layout());
  while (QLayoutItem* item = box->takeAt(0)) {
    // Deletion is deferred, so a child whose own signal led to this call can still finish its
    // handler. The layout item is a separate object that takeAt() hands over, so it is deleted
    // here.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  box->addWidget(child);
}

GradientStops PageBackground::gradientFor(bool dark) {
  return dark ? GradientStops{{QColor(0x0F1311), QColor(0x161B18)}}
              : GradientStops{{QColor(0xECFBF1), QColor(0xF7FDF9)}};
}

void PageBackground::paintEvent(QPaintEvent*) {
  QPainter p(this);
  fillRectInBands(p, rect(), linearGradient(gradientFor(appTheme().dark), rect(), true));
}

// --- GameIcon

GameIconPlaceholder gameIconPlaceholder(const QString& name) {
  static const GradientStops gradients[5] = {
      {{QColor(0x4F8DFF), QColor(0x1D46D8)}}, {{QColor(0xA78BFA), QColor(0x6D28D9)}},
      {{QColor(0x34D399), QColor(0x059669)}}, {{QColor(0xFBBF24), QColor(0xD97706)}},
      {{QColor(0xF472B6), QColor(0xDB2777)}}};
  // The colour depends on the name alone, so a game keeps it between runs. For "AB" the sum is 65
  // + 66 = 131 and 131 % 5 = 1, the second gradient. An empty name sums to 0 and takes the first.
  quint64 sum = 0;
  for (const char32_t cp : name.toUcs4()) sum += cp;
  GameIconPlaceholder out;
  out.gradient = gradients[sum % 5];
  // Works on code points rather than QChars, so a first character outside the basic plane is not
  // cut in half. Trimming affects the letter only: the sum above still counts the spaces.
  const QList<uint> trimmed = name.trimmed().toUcs4();
  if (trimmed.isEmpty()) {
    out.letter = QStringLiteral("?");
  } else {
    const char32_t first = trimmed.first();
    out.letter = QString::fromUcs4(&first, 1).toUpper();
  }
  return out;
}

GameIcon::GameIcon(const QString& name, const QByteArray& iconBytes, int size, QWidget* parent)
    : QWidget(parent), m_size(size) {
  setFixedSize(size, size);
  setGame(name, iconBytes);
}

void GameIcon::setGame(const QString& name, const QByteArray& iconBytes) {
  m_name = name;
  // When the decoded image is null, paint() draws the placeholder made from the name instead.
  m_image = decodeImageChecked(iconBytes);
  update();
}

// Reads no member, so it can draw an icon into any rectangle of another painter. save() and
// restore() keep the clip, font and pen from leaking into what that painter draws next.
void GameIcon::paint(QPainter& p, const QRectF& rect, const QString& name, const QImage& image) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  const double radius = 0.28 * rect.width();
  const QPainterPath shape = roundedPath(rect, radius);
  // The clip cuts the corners of the image to the rounded shape; drawImage() alone would paint a
  // full rectangle.
  p.setClipPath(shape);
  if (!image.isNull()) {
    // This dark ground shows through transparent parts of the image and in the bars beside an
    // image that is not square.
    p.fillPath(shape, QColor(0x0F172A));
    // Fits the whole image without cropping. An image of 200 x 100 in a 50 x 50 box becomes 50 x
    // 25, and centring it leaves 12.5 px above and below.
    const QSizeF fitted = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.center().x() - fitted.width() / 2, rect.center().y() - fitted.height() / 2,
                        fitted.width(), fitted.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(target, image);
  } else {
    const GameIconPlaceholder ph = gameIconPlaceholder(name);
    p.fillPath(shape, linearGradient(ph.gradient, rect));
    p.setFont(appFont(0.42 * rect.width(), 700));
    p.setPen(Qt::white);
    p.drawText(rect, Qt::AlignCenter, ph.letter);
  }
  p.restore();
}

void GameIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, QRectF(0, 0, m_size, m_size), m_name, m_image);
}

// --- IconBadge

IconBadge::IconBadge(AppIcon icon, const QColor& colour, int size, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_colour(colour), m_size(size) {
  setFixedSize(size, size);
  // Clicks pass through to the widget underneath, so a badge leaves no dead spot in a clickable
  // row.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void IconBadge::setIcon(AppIcon icon, const QColor& colour) {
  m_icon = icon;
  m_colour = colour;
  update();
}

void IconBadge::paint(QPainter& p, const QRectF& rect, AppIcon icon, const QColor& colour) {
  const bool dark = appTheme().dark;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  const double s = rect.width();
  const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
  // Corner and icon sizes follow the width: a 36 px badge gets corners of 11.52 px and an icon of
  // 20.16 px.
  const QPainterPath shape = roundedPath(r, 0.32 * s);
  p.fillPath(shape, linearGradient(tintGradient(colour, dark), r));
  p.setPen(QPen(withAlpha(colour, dark ? 0.40 : 0.28), 1));
  p.drawPath(shape);
  const double is = 0.56 * s;
  paintIcon(p, icon, QRectF(rect.center().x() - is / 2, rect.center().y() - is / 2, is, is), colour);
  p.restore();
}

void IconBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The fallback is looked up on each paint and not stored, so it follows a change of theme.
  const QColor colour = m_colour.isValid() ? m_colour : appTheme().primary;
  paint(p, QRectF(0, 0, m_size, m_size), m_icon, colour);
}

// --- SectionCard

namespace {

// An icon badge that takes the theme's primary colour while it has none of its own.
class PrimaryBadge final : public QWidget {
 public:
  PrimaryBadge(AppIcon icon, int size, QWidget* parent) : QWidget(parent), m_icon(icon), m_size(size) {
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    IconBadge::paint(p, QRectF(0, 0, m_size, m_size), m_icon, appTheme().primary);
  }

 private:
  AppIcon m_icon;
  int m_size;
};

// A valid colour is fixed for the life of the badge; an invalid one selects the badge that asks
// the theme at every paint.
QWidget* makeBadge(AppIcon icon, const QColor& colour, int size, QWidget* parent) {
  if (colour.isValid()) return new IconBadge(icon, colour, size, parent);
  return new PrimaryBadge(icon, size, parent);
}

}  // namespace

SectionCard::SectionCard(const QString& title, AppIcon icon, const QColor& colour, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(8);
  auto* header = new QHBoxLayout();
  header->setSpacing(10);
  header->setContentsMargins(4, 0, 0, 0);
  header->addWidget(makeBadge(icon, colour, 30, this));
  // The stretch of 1 gives the title all the width the badge leaves.
  header->addWidget(new TextBlock(title, 16, 700, TextRole::Normal, 2, this), 1);
  column->addLayout(header);
  m_card = new CardFrame(this);
  m_rows = new QVBoxLayout(m_card);
  m_rows->setContentsMargins(0, 6, 0, 6);
  m_rows->setSpacing(0);
  column->addWidget(m_card);
}

// Rows appear in the order of the calls. Adding a row to the layout makes m_card its parent, so
// the card deletes it.
void SectionCard::addRow(QWidget* row) { m_rows->addWidget(row); }

// --- SettingRow

SettingRow::SettingRow(AppIcon icon, const QColor& colour, const QString& title,
                       const QString& subtitle, QWidget* control, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(12);
  auto* row = new QHBoxLayout();
  row->setSpacing(16);
  row->addWidget(makeBadge(icon, colour, 36, this), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  texts->addWidget(new TextBlock(title, 16, 600, TextRole::Normal, 1, this));
  texts->addWidget(new TextBlock(subtitle, 13, 500, TextRole::Muted, 2, this));
  row->addLayout(texts, 1);
  column->addLayout(row);
  // The control is optional. It becomes a child of the row and sits below the badge and texts,
  // over the full width inside the margins.
  if (control) {
    control->setParent(this);
    column->addWidget(control);
  }
}

// --- OptionSelector

OptionSelector::OptionSelector(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setCursor(Qt::PointingHandCursor);
  m_anim = new QVariantAnimation(this);
  m_anim->setDuration(200);
  m_anim->setStartValue(0.0);
  m_anim->setEndValue(1.0);
  // One value drives both chips of a change: the new one is drawn at m_fade and the old one at 1 -
  // m_fade.
  connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_fade = v.toDouble();
    update();
  });
}

void OptionSelector::setOptions(const QList<SelectorOption>& options, int columns) {
  m_options = options;
  m_columns = columns;
  m_shownSelected = selectedIndex();
  // The previous index is dropped because it pointed into the list that has just been replaced and
  // could now mark an unrelated chip.
  m_previousSelected = -1;
  m_fade = 1;
  updateGeometry();
  update();
}

// Compares positions, not values: going from one value that is not among the options to another
// starts no fade. The old position has to be read before m_current is overwritten.
void OptionSelector::setCurrent(const QVariant& value) {
  const int before = selectedIndex();
  m_current = value;
  const int after = selectedIndex();
  if (before != after) {
    m_previousSelected = before;
    m_shownSelected = after;
    m_anim->stop();
    if (isVisible()) {
      m_fade = 0;
      m_anim->start();
    } else {
      // A hidden selector jumps to the final state, so it does not fade a stale change when it is
      // next shown.
      m_fade = 1;
    }
  }
  update();
}

int OptionSelector::columns() const {
  const int n = int(m_options.size());
  // Without a set number of columns all options share one row. The minimum of 1 keeps rows() and
  // chipRect() from dividing by zero when the list is empty.
  return m_columns > 0 ? m_columns : std::max(1, n);
}

int OptionSelector::rows() const {
  const int n = int(m_options.size());
  if (n == 0) return 0;
  // Rounds up, so a part-filled last row counts: 5 options in 2 columns give (5 + 1) / 2 = 3 rows.
  return (n + columns() - 1) / columns();
}

// With duplicate values the first match wins. -1 means that no option has the current value, and
// paintEvent() then highlights none, as no chip has that index.
int OptionSelector::selectedIndex() const {
  for (int i = 0; i < m_options.size(); ++i)
    if (m_options[i].value == m_current) return i;
  return -1;
}

// The one source of chip geometry for painting, clicks and probeItems(). With a width of 300 and 3
// columns a cell is (300 - 16) / 3 = 94.67 px wide, and index 4 lands in row 1, column 1, at x =
// 102.67, y = 50.
QRectF OptionSelector::chipRect(int index) const {
  const int cols = columns();
  const double cellW = (width() - 8.0 * (cols - 1)) / cols;
  const int row = index / cols, col = index % cols;
  return QRectF(col * (cellW + 8), row * (42 + 8), cellW, 42);
}

// The width is ignored because the number of rows depends only on the options and columns: 3 rows
// need 3 * 42 + 2 * 8 = 142 px. sizeHint() can therefore pass 0.
int OptionSelector::heightForWidth(int) const {
  const int r = rows();
  return r == 0 ? 0 : r * 42 + (r - 1) * 8;
}

QSize OptionSelector::sizeHint() const { return {columns() * 90, heightForWidth(0)}; }
QSize OptionSelector::minimumSizeHint() const { return {columns() * 40, heightForWidth(0)}; }

void OptionSelector::paintEvent(QPaintEvent*) {
  const AppTheme& theme = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (int i = 0; i < m_options.size(); ++i) {
    double sel = 0;
    if (i == m_shownSelected) sel = m_fade;
    if (i == m_previousSelected) sel = 1 - m_fade;
    const QRectF r = chipRect(i).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor bg = mixColour(theme.surface, over(theme.surface, withAlpha(theme.primary, 0.10)), sel);
    const QColor border = mixColour(withAlpha(theme.outline, 0.40), theme.primary, sel);
    p.setPen(QPen(border, 1));
    p.setBrush(bg);
    p.drawRoundedRect(r, 12, 12);
    // The weight cannot be blended like the colours, so it flips half way through the fade.
    const QFont font = appFont(14, sel > 0.5 ? 700 : 600);
    const QColor text = mixColour(theme.onSurface, theme.primary, sel);
    const QRectF inner = r.adjusted(8, 0, -8, 0);
    // A label of two lines is as wide as its wider line.
    double natural = 0;
    for (const QString& line : m_options[i].label.split(u'\n')) natural = std::max(natural, textWidth(line, font));
    p.save();
    p.translate(inner.center());
    // A label too wide for its chip is shrunk about the centre instead of being cut. With 120 px
    // of text and 90 px of room the scale is 0.75, and the text rectangle below, 120 px before
    // scaling, fills exactly those 90 px.
    if (natural > inner.width() && natural > 0) p.scale(inner.width() / natural, inner.width() / natural);
    p.setFont(font);
    p.setPen(text);
    p.drawText(QRectF(-std::max(natural, inner.width()) / 2, -21, std::max(natural, inner.width()), 42),
               Qt::AlignCenter, m_options[i].label);
    p.restore();
  }
}

// Lists each chip's label and its rectangle in the widget's own coordinates, rounded to whole
// pixels.
QVariantList OptionSelector::probeItems() const {
  QVariantList items;
  for (int i = 0; i < m_options.size(); ++i)
    items.append(QVariantMap{{QStringLiteral("n"), m_options[i].label}, {QStringLiteral("r"), chipRect(i).toRect()}});
  return items;
}

// Only reports the chip under the release point; the highlight moves when the owner calls
// setCurrent(). A release in the 8 px gaps between chips does nothing.
void OptionSelector::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  for (int i = 0; i < m_options.size(); ++i) {
    if (chipRect(i).contains(e->position())) {
      if (m_onChanged) {
        // The local copy keeps the function alive if the call itself replaces m_onChanged.
        auto onChanged = m_onChanged;
        onChanged(m_options[i].value);
      }
      return;
    }
  }
}

// --- StatusPill

StatusPill::StatusPill(const QString& label, const QColor& colour, AppIcon icon, bool dot, QWidget* parent)
    : QWidget(parent), m_label(label), m_colour(colour), m_icon(icon), m_dot(dot) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Must add up the same parts as paint(), where a dot also takes precedence over an icon. A label
// of 40.2 px with a dot needs 10 + 40.2 + 10 + 12 = 72.2, rounded up to 73.
double StatusPill::widthFor(const QString& label, AppIcon icon, bool dot) {
  double w = 10 + textWidth(label, appFont(12, 700)) + 10;
  if (dot) w += 7 + 5;
  else if (icon != AppIcon::None) w += 13 + 5;
  return std::ceil(w);
}

QSize StatusPill::sizeHint() const { return {int(widthFor(m_label, m_icon, m_dot)), kHeight}; }

void StatusPill::paint(QPainter& p, const QRectF& box, const QString& label, const QColor& colour, AppIcon icon, bool dot) {
  const bool dark = appTheme().dark;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF r = box.adjusted(1, 1, -1, -1);
  const QPainterPath shape = pillPath(r);
  if (!dark) {
    paintSoftShadow(p, shape, withAlpha(colour, 0.18), 2, 6, -2);
    // The white ground keeps the page from showing through the translucent tint. The dark theme
    // has no such ground, so there the tint blends with what lies behind the pill.
    p.fillPath(shape, Qt::white);
    p.fillPath(shape, linearGradient({{withAlpha(colour, 0.08), withAlpha(colour, 0.22)}}, r, true));
    p.setPen(QPen(withAlpha(Qt::white, 0.85), 1));
  } else {
    p.fillPath(shape, linearGradient({{withAlpha(colour, 0.25), withAlpha(colour, 0.12)}}, r, true));
    p.setPen(QPen(withAlpha(colour, 0.30), 1));
  }
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);
  // 9 px plus the 1 px inset of r make the 10 px left padding that widthFor() counts.
  double x = r.left() + 9;
  if (dot) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(x, r.center().y() - 3.5, 7, 7));
    x += 7 + 5;
  } else if (icon != AppIcon::None) {
    paintIcon(p, icon, QRectF(x, r.center().y() - 6.5, 13, 13), colour);
    x += 13 + 5;
  }
  // At the width from widthFor() the label has room to spare: a 73 px pill with a dot leaves 72 -
  // 22 - 4 = 46 px for 40.2 px of text. The label is shortened only when the caller gives a
  // narrower box.
  paintElidedText(p, QRectF(x, r.top(), r.right() - x - 4, r.height()), label, appFont(12, 700), colour);
  p.restore();
}

void StatusPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, QRectF(rect()), m_label, m_colour, m_icon, m_dot);
}

// --- EmptyStatePanel (the empty-state block)

namespace {

class EmptyStateIcon final : public QWidget {
 public:
  EmptyStateIcon(AppIcon icon, QWidget* parent) : QWidget(parent), m_icon(icon) { setFixedSize(88, 88); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The 72 px tile sits in an 88 px widget so that its shadow is not cut off: 8 px remain at the
    // sides, 4 above and 12 below.
    const QRectF box(8, 4, 72, 72);
    const QPainterPath shape = roundedPath(box, 24);
    paintSoftShadow(p, shape, withAlpha(QColor(0x16A34A), 0.30), 6, 14, -4);
    p.fillPath(shape, linearGradient({{QColor(0x4ADE80), QColor(0x15803D)}}, box, true));
    paintIcon(p, m_icon, QRectF(box.center().x() - 18, box.center().y() - 18, 36, 36), Qt::white);
  }

 private:
  AppIcon m_icon;
};

}  // namespace

EmptyStatePanel::EmptyStatePanel(AppIcon icon, const QString& title, const QString& message, QWidget* action,
                     QWidget* parent)
    : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  m_scroll = new QScrollArea(this);
  m_scroll->setFrameShape(QFrame::NoFrame);
  // Lets the content grow to the height of the viewport. The two stretches of the column need that
  // spare height to centre the block; in a shorter window the content scrolls.
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Keeps the scroll area, its viewport and the content transparent, so the background behind the
  // panel stays visible.
  m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* inner = new QWidget(m_scroll);
  inner->setAttribute(Qt::WA_TranslucentBackground, true);
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(24, 16, 24, 16);
  column->setSpacing(0);
  column->addStretch(1);
  column->addWidget(new EmptyStateIcon(icon, inner), 0, Qt::AlignHCenter);
  // The icon widget already leaves 12 px blank under its tile, so 4 more make a gap of 16.
  column->addSpacing(16 - 12);
  auto* titleText = new TextBlock(title, 18, 700, TextRole::Normal, 3, inner);
  titleText->setAlignment(Qt::AlignHCenter);
  column->addWidget(titleText);
  column->addSpacing(6);
  auto* messageText = new TextBlock(message, 14, 500, TextRole::Muted, 0, inner);
  messageText->setAlignment(Qt::AlignHCenter);
  column->addWidget(messageText);
  if (action) {
    column->addSpacing(18);
    action->setParent(inner);
    column->addWidget(action, 0, Qt::AlignHCenter);
  }
  column->addStretch(1);
  m_scroll->setWidget(inner);
  outer->addWidget(m_scroll);
}

// --- ToggleSwitch

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(44, 26);
  setFocusPolicy(Qt::TabFocus);
  m_anim = new QVariantAnimation(this);
  m_anim->setDuration(180);
  m_anim->setEasingCurve(cubic(0, 0, 0.58, 1));
  connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_pos = v.toDouble();
    update();
  });
}

// The way for the owner to set the state. setChecked() does not go through nextCheckState(), so
// this never calls the owner back and cannot loop.
void ToggleSwitch::setValue(bool value) {
  if (value == isChecked()) return;
  setChecked(value);
  m_anim->stop();
  // Starts from where the thumb is now, so a change in mid-run turns it round without a jump.
  m_anim->setStartValue(m_pos);
  m_anim->setEndValue(value ? 1.0 : 0.0);
  if (isVisible()) {
    m_anim->start();
  } else {
    m_pos = value ? 1.0 : 0.0;
    update();
  }
}

// QAbstractButton calls this on a click or the space key, and its own version would flip the
// checked state. This one only proposes the opposite value; without a callback a click changes
// nothing.
void ToggleSwitch::nextCheckState() {
  // The owner decides: the switch shows the value it is given.
  if (m_onChanged) {
    auto onChanged = m_onChanged;
    onChanged(!isChecked());
  }
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  const AppTheme& theme = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF track = QRectF(0, 0, 44, 26).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPainterPath shape = pillPath(track);
  const double t = m_pos;
  if (t > 0) paintSoftShadow(p, shape, withAlpha(QColor(0x16A34A), 0.30 * t), 2, 8, -3);
  p.fillPath(shape, theme.neutralContainer);
  p.setPen(QPen(theme.outline, 1));
  p.drawPath(shape);
  // The green layer is laid over the neutral track with opacity t, so the track changes colour in
  // step with the thumb.
  if (t > 0) {
    p.save();
    p.setOpacity(t);
    p.fillPath(shape, linearGradient(accentGradient(QColor(0x16A34A)), track));
    p.setPen(QPen(withAlpha(QColor(0x15913F), 0.35), 1));
    p.drawPath(shape);
    p.restore();
  }
  // The thumb travels 44 - 6 - 18 = 20 px: x is 4 when off, 14 half way and 24 when on.
  const double x = 3 + t * (44 - 6 - 18) + 1;
  const QRectF thumb(x, 4, 18, 18);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(Qt::black, 0.18));
  p.drawEllipse(thumb.translated(0, 1));
  p.setBrush(mixColour(theme.outline, Qt::white, t));
  p.drawEllipse(thumb);
}

// --- SwitchRow

SwitchRow::SwitchRow(AppIcon icon, const QColor& colour, const QString& title,
                     const QString& subtitle, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 16, 10);
  row->setSpacing(14);
  row->addWidget(makeBadge(icon, colour, 36, this));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  texts->addWidget(new TextBlock(title, 15.5, 600, TextRole::Normal, 1, this));
  // The subtitle wraps to as many lines as it needs: a narrow window shows it whole.
  texts->addWidget(new TextBlock(subtitle, 13, 500, TextRole::Muted, 0, this));
  row->addLayout(texts, 1);
  m_switch = new ToggleSwitch(this);
  row->addWidget(m_switch);
  setCursor(Qt::PointingHandCursor);
}

// The row and its switch hold the same callback, so a click anywhere on the row asks for the same
// change. The row copies it first because the second line moves it away.
void SwitchRow::setOnChanged(std::function<void(bool)> onChanged) {
  m_onChanged = onChanged;
  m_switch->setOnChanged(std::move(onChanged));
}

void SwitchRow::mouseReleaseEvent(QMouseEvent* e) {
  // The position test ignores a press that is dragged off the row before release.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onChanged) {
    auto onChanged = m_onChanged;
    // Passes the opposite of the shown value but leaves the switch alone; the owner must set it.
    onChanged(!m_switch->value());
  }
}

// --- CheckMark

CheckMark::CheckMark(bool checked, int size, QWidget* parent)
    : QWidget(parent), m_checked(checked), m_size(size), m_t(checked ? 1 : 0) {
  setFixedSize(size, size);
  m_anim = new QVariantAnimation(this);
  m_anim->setDuration(150);
  connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_t = v.toDouble();
    update();
  });
}

void CheckMark::setChecked(bool checked) {
  if (checked == m_checked) return;
  m_checked = checked;
  m_anim->stop();
  // Continues from the current m_t, so a quick second change reverses smoothly.
  m_anim->setStartValue(m_t);
  m_anim->setEndValue(checked ? 1.0 : 0.0);
  m_anim->start();
}

void CheckMark::paintEvent(QPaintEvent*) {
  const AppTheme& theme = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const double s = m_size;
  const QRectF base = QRectF(0, 0, s, s).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(theme.outline, 1));
  p.setBrush(theme.surface);
  p.drawEllipse(base);
  // The scale overshoots (0.175, 0.885, 0.32, 1.275); the opacity follows t linearly.
  static const QEasingCurve overshoot = cubic(0.175, 0.885, 0.32, 1.275);
  // Only ticking bounces; unticking shrinks evenly. When the curve reaches 1.1, for example, the
  // scale is 0.6 + 0.44 = 1.04, slightly larger than the final size.
  const double progress = m_checked ? overshoot.valueForProgress(m_t) : m_t;
  const double scale = 0.6 + 0.4 * progress;
  // The empty circle is already drawn at this point, so an unchecked mark shows just its outline.
  if (m_t <= 0) return;
  p.save();
  p.setOpacity(qBound(0.0, m_t, 1.0));
  // Moves the origin to the centre, so that scaling grows the disc from the middle and not from
  // the top left corner.
  p.translate(s / 2, s / 2);
  p.scale(scale, scale);
  const QRectF top(-s / 2, -s / 2, s, s);
  p.setPen(Qt::NoPen);
  p.setBrush(linearGradient(accentGradient(QColor(0x16A34A)), top));
  p.drawEllipse(top);
  const double is = 0.66 * s;
  paintIcon(p, AppIcon::Check, QRectF(-is / 2, -is / 2, is, is), Qt::white);
  p.restore();
}

// --- CountBadge

QString countBadgeText(int count) {
  // 99 is shown in full and 100 is the first count shown as "99+", which limits the width of the
  // badge.
  return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

CountBadge::CountBadge(int count, const QColor& border, QWidget* parent)
    : QWidget(parent), m_count(count), m_border(border) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void CountBadge::setCount(int count) {
  m_count = count;
  // The new text may be wider or narrower, so the layout has to ask for sizeHint() again.
  updateGeometry();
  update();
}

QSize CountBadge::sizeHint() const {
  // The minimum equals the height, so a short count gives a circle and longer text a pill: 30.4 px
  // of text gives 40.4, rounded up to 41. The font must match the one in paintEvent().
  const double w = std::max(18.0, textWidth(text(), appFont(11, 800)) + 10);
  return {int(std::ceil(w)), 18};
}

void CountBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  // The inset is half of the 1.5 px border, which keeps the ring inside the widget.
  const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  const QPainterPath shape = pillPath(r);
  p.fillPath(shape, linearGradient({{QColor(0xF87171), QColor(0xDC2626)}}, r));
  if (m_border.isValid()) {
    p.setPen(QPen(m_border, 1.5));
    p.drawPath(shape);
  }
  p.setFont(appFont(11, 800));
  p.setPen(Qt::white);
  p.drawText(r, Qt::AlignCenter, text());
}

// --- TitledSection

namespace {

class LogoMark final : public QWidget {
 public:
  explicit LogoMark(QWidget* parent) : QWidget(parent) { setFixedSize(48, 50); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The 40 px logo leaves 4 px at the sides, 3 above and 7 below for its shadow.
    const QRectF box(4, 3, 40, 40);
    paintSoftShadow(p, roundedPath(box, 13), withAlpha(QColor(0x16A34A), 0.30), 4, 10, -3);
    paintAppLogo(p, box, 13);
  }
};

}  // namespace

TitledSection::TitledSection(const QString& title, const QString& subtitle,
                             const QList<QWidget*>& trailing, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  // The logo widget has 4 px blank on its right, so a spacing of 8 shows as 12 beside the logo.
  row->setSpacing(12 - 4);
  row->addWidget(new LogoMark(this));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  texts->addWidget(new TextBlock(title, 20, 700, TextRole::Normal, 2, this));
  texts->addWidget(new TextBlock(subtitle, 13.5, 600, TextRole::Muted, 2, this));
  row->addLayout(texts, 1);
  // The section becomes the parent of these widgets and places them at the right in list order.
  // Entries must not be null.
  for (QWidget* w : trailing) {
    w->setParent(this);
    row->addWidget(w);
  }
  setMinimumHeight(46);
}

// --- PageStack

PageStack::PageStack(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_stack = new QStackedWidget(this);
  layout->addWidget(m_stack);
}

namespace {

// The fade times are stored as dynamic properties on the page itself, so they go away with the
// page and need no table here.
constexpr const char* kFadeIn = "kvFadeInMs";
constexpr const char* kFadeOut = "kvFadeOutMs";

// The picture of the page that is going, over the page that comes; its opacity falls from 1 to 0,
// which reads the same as the new page fading in over the old one. It takes no input: the new
// page is live at once.
class FadeCover final : public QWidget {
 public:
  FadeCover(const QPixmap& picture, int ms, QWidget* parent) : QWidget(parent), m_picture(picture) {
    setObjectName(QStringLiteral("pageFade"));
    setProperty("fadeMs", ms);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* anim = new QVariantAnimation(this);
    anim->setDuration(ms);
    anim->setStartValue(1.0);
    anim->setEndValue(0.0);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      m_opacity = v.toDouble();
      update();
    });
    // The cover removes itself once it is fully transparent.
    connect(anim, &QVariantAnimation::finished, this, &QObject::deleteLater);
    anim->start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setOpacity(m_opacity);
    p.drawPixmap(rect(), m_picture);
  }

 private:
  QPixmap m_picture;
  double m_opacity = 1.0;
};

// A null page or one without the property gives 0, which the callers treat as no fade.
int fadeOf(const QWidget* page, const char* name) { return page ? page->property(name).toInt() : 0; }

}  // namespace

// Call this before push(), which reads inMs at once; outMs is read later, in pop().
void PageStack::setPageFade(QWidget* page, int inMs, int outMs) {
  page->setProperty(kFadeIn, inMs);
  page->setProperty(kFadeOut, outMs);
}

void PageStack::fadeFrom(const QPixmap& before, int ms) {
  // Ends a fade still in progress, so that quick navigation does not pile up covers.
  if (m_fade) delete m_fade;
  if (before.isNull() || ms <= 0) return;
  auto* cover = new FadeCover(before, ms, this);
  // The cover is a sibling of m_stack with the same geometry, and raise() keeps it above the
  // pages. Inside m_stack it would be at the mercy of the page switching.
  cover->setGeometry(m_stack->geometry());
  cover->show();
  cover->raise();
  m_fade = cover;
}

void PageStack::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The picture was taken at the old size and would be stretched over the new one, so the fade is
  // cut short.
  if (m_fade) delete m_fade;
}

void PageStack::push(QWidget* page) {
  const int ms = fadeOf(page, kFadeIn);
  QWidget* below = m_stack->currentWidget();
  // The picture has to be taken while the old page is still current. It is skipped when nothing
  // would be seen: no fade time, no page below or a hidden stack.
  const QPixmap before = ms > 0 && below && isVisible() ? below->grab() : QPixmap();
  m_stack->addWidget(page);
  m_stack->setCurrentWidget(page);
  fadeFrom(before, ms);
  Q_EMIT changed();
}

// Removes the last page and returns false when only the root page is left, which is never removed.
bool PageStack::pop() {
  if (!canPop()) return false;
  QWidget* page = m_stack->widget(m_stack->count() - 1);
  // Fades only if the page being removed is the one on show.
  const int ms = page == m_stack->currentWidget() ? fadeOf(page, kFadeOut) : 0;
  const QPixmap before = ms > 0 && isVisible() ? page->grab() : QPixmap();
  m_stack->removeWidget(page);
  // removeWidget() does not delete the page. Deletion is deferred because the call may come from a
  // handler of that very page.
  page->deleteLater();
  // With 3 pages, index 2 has just been removed and the count is 2, so index 1 is shown.
  m_stack->setCurrentIndex(m_stack->count() - 1);
  fadeFrom(before, ms);
  Q_EMIT changed();
  return true;
}

namespace {
QHash<const QWidget*, std::function<bool()>>& backGuards() {
  static QHash<const QWidget*, std::function<bool()>> guards;
  return guards;
}
}  // namespace

// Sets or replaces the guard of a page. The connection is made only for a page not yet in the
// table, and it drops the entry with the page; otherwise a later widget at the same address would
// inherit the guard.
void PageStack::setBackGuard(QWidget* page, std::function<bool()> guard) {
  if (!backGuards().contains(page))
    QObject::connect(page, &QObject::destroyed, [page] { backGuards().remove(page); });
  backGuards().insert(page, std::move(guard));
}

// Asks the guard of the top page first. If the guard returns true it has dealt with the step: the
// page stays and back() still reports true. A missing or empty guard, or one that returns false,
// leads to pop(). The root page's guard is not asked, and pop() called directly skips guards.
bool PageStack::back() {
  if (!canPop()) return false;
  const auto guard = backGuards().constFind(top());
  if (guard != backGuards().constEnd() && *guard && (*guard)()) return true;
  return pop();
}

bool PageStack::canPop() const { return m_stack->count() > 1; }
int PageStack::depth() const { return m_stack->count(); }
QWidget* PageStack::top() const { return m_stack->currentWidget(); }

// Finds the nearest stack around w. The search starts at the parent, so a PageStack passed in is
// not its own answer; null or no enclosing stack gives nullptr.
PageStack* PageStack::of(const QWidget* w) {
  for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
    if (auto* stack = qobject_cast<PageStack*>(p)) return stack;
  return nullptr;
}
