/*
 * Paints the kit's buttons by hand and turns mouse and keyboard input into one action call.
 * PaintedButton holds the action and the hover and press flags; enter, leave, press and release
 * change the flags and then call highlightChanged(), while a left release inside the control,
 * Space or Enter ends in click(). The subclasses paint from those flags and their own fields.
 * Setters of values that sizeHint() reads call updateGeometry() as well as update(). Label widths
 * are measured and drawn by the same painting helpers, so the insets in sizeHint() and
 * paintEvent() must change together.
 */
#include <QEnterEvent>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "kit/app_theme.h"
#include "kit/control_kit.h"

// The palettes are filled by position, so the values must keep the member order of ButtonPalette.
// Grey differs from the others in two ways: its highlighted gradient has two stops, which
// AppButton::paintEvent draws top to bottom, and its sixth value is dark instead of white, as that
// gradient is pale.
ButtonPalette ButtonPalette::grey() {
  return {QColor(0x94A3B8), QColor(0xF2F4F7), QColor(0xE5E8ED), QColor(0x475569),
          QColor(0xCBD5E1), QColor(0x334155), {{QColor(0xE5E8ED), QColor(0xD6DBE2)}}};
}
ButtonPalette ButtonPalette::green() {
  return {QColor(0x16A34A), QColor(0xECFBF2), QColor(0xCDF2DC), QColor(0x16A34A),
          QColor(0x4ADE80), Qt::white, accentGradient(QColor(0x16A34A))};
}
// The gradient starts from #F59E0B, a fixed case of accentGradient(); passing the palette's own
// #EA580C would give mixed stops instead.
ButtonPalette ButtonPalette::orange() {
  return {QColor(0xEA580C), QColor(0xFFF3EA), QColor(0xFFDCC5), QColor(0xEA580C),
          QColor(0xFDBA74), Qt::white, accentGradient(QColor(0xF59E0B))};
}
ButtonPalette ButtonPalette::violet() {
  return {QColor(0x7C3AED), QColor(0xF5F2FF), QColor(0xE3DBFF), QColor(0x7C3AED),
          QColor(0xC4B5FD), Qt::white, accentGradient(QColor(0x7C3AED))};
}
ButtonPalette ButtonPalette::red() {
  return {QColor(0xDC2626), QColor(0xFFF1F1), QColor(0xFFD9D9), QColor(0xDC2626),
          QColor(0xFF8585), Qt::white, accentGradient(QColor(0xDC2626))};
}
ButtonPalette ButtonPalette::amber() {
  // The label is the deeper amber: #F59E0B on its own light tint is too faint to read.
  return {QColor(0xF59E0B), QColor(0xFFF8E6), QColor(0xFEEBC2), QColor(0xB45309),
          QColor(0xFCD34D), Qt::white, accentGradient(QColor(0xF59E0B))};
}

// --- PaintedButton

PaintedButton::PaintedButton(QWidget* parent) : QWidget(parent) {
  // WA_Hover makes Qt repaint the widget when the pointer enters or leaves.
  setAttribute(Qt::WA_Hover, true);
  // Focus comes by Tab alone, so a mouse click leaves the keyboard focus where it was.
  setFocusPolicy(Qt::TabFocus);
  refreshCursor();
}

// Clearing the action also drops a press in progress, so the release that follows finds m_pressed
// false and doesn't reach click().
void PaintedButton::setOnPressed(KitAction action) {
  m_action = std::move(action);
  if (!m_action) m_pressed = false;
  refreshCursor();
  highlightChanged();
}

void PaintedButton::refreshCursor() {
  setCursor(acceptsClicks() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The single way to the action for mouse, keyboard and callers alike; acceptsClicks() is asked
// again here, as it may have changed since the press.
void PaintedButton::click() {
  if (!acceptsClicks()) return;
  // A copy: the action may replace or delete this control.
  KitAction action = m_action;
  action();
}

void PaintedButton::enterEvent(QEnterEvent* e) {
  m_hovered = true;
  highlightChanged();
  QWidget::enterEvent(e);
}

// Leaving cancels a press as well: coming back and releasing then does nothing until the button is
// pressed anew.
void PaintedButton::leaveEvent(QEvent* e) {
  m_hovered = false;
  m_pressed = false;
  highlightChanged();
  QWidget::leaveEvent(e);
}

// A left press is accepted even while clicks are refused, so it doesn't travel on to the parent
// widget. Other mouse buttons take QWidget's default path.
void PaintedButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  if (acceptsClicks()) {
    m_pressed = true;
    highlightChanged();
  }
  e->accept();
}

// The flag is copied and cleared before anything else, and click() comes last: the action may
// delete this control, so no member may be touched after it. A release outside the rectangle
// clears the pressed look without running the action.
void PaintedButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
  const bool wasPressed = m_pressed;
  m_pressed = false;
  highlightChanged();
  e->accept();
  if (wasPressed && rect().contains(e->position().toPoint())) click();
}

// These keys are consumed even when click() refuses, so they don't trigger something in a parent.
// After click() only the event is touched, not the control.
void PaintedButton::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    click();
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

namespace {

// Returns a stopped, endless animation owned by the widget: one turn of 360 degrees in 900 ms, so
// 450 ms into a turn the value is 180. It only asks for repaints; the paintEvent of the owner
// reads currentValue() itself.
QVariantAnimation* makeSpinner(QWidget* owner) {
  auto* spin = new QVariantAnimation(owner);
  spin->setStartValue(0.0);
  spin->setEndValue(360.0);
  spin->setDuration(900);
  spin->setLoopCount(-1);
  QObject::connect(spin, &QVariantAnimation::valueChanged, owner, [owner] { owner->update(); });
  return spin;
}

}  // namespace

// --- GradientButton

GradientButton::GradientButton(QWidget* parent) : PaintedButton(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void GradientButton::setLabel(const QString& label) {
  m_label = label;
  updateGeometry();
  update();
}
void GradientButton::setIcon(AppIcon icon) {
  m_icon = icon;
  updateGeometry();
  update();
}
// The spinner is made on first use and kept for the next busy phase. Calling with the current
// state returns early, so a running animation isn't started again. refreshCursor() follows so that
// the cursor matches what acceptsClicks() now answers.
void GradientButton::setBusy(bool busy) {
  if (m_busy == busy) return;
  m_busy = busy;
  if (busy) {
    if (!m_spin) m_spin = makeSpinner(this);
    m_spin->start();
  } else if (m_spin) {
    m_spin->stop();
  }
  refreshCursor();
  update();
}
void GradientButton::setGradient(const GradientStops& gradient) {
  m_gradient = gradient;
  update();
}
void GradientButton::setButtonHeight(int height) {
  m_height = height;
  updateGeometry();
  update();
}

// The 28 is the 14 left free on both sides by paintEvent(). With a compact icon (17), its gap (5)
// and a label 60 wide, the hint is 17 + 5 + 60 + 28 = 110. Heights below 46 use the compact sizes,
// and paintEvent() must keep the same limit.
QSize GradientButton::sizeHint() const {
  const bool compact = m_height < 46;
  return {int(std::ceil(buttonLabelWidth(m_label, m_icon, compact))) + 28, m_height};
}

void GradientButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setOpacity(paintOpacity());
  // The pill keeps its set height and is centred when a layout makes the widget taller: 46 in a
  // widget of 60 starts at y = 7.
  const QRectF pill(0, (height() - m_height) / 2.0, width(), m_height);
  const QPainterPath shape = pillPath(pill);
  if (!m_gradient.colours.isEmpty())
    paintSoftShadow(p, shape, withAlpha(m_gradient.colours.first(), 0.40), 7, 12, -10);
  p.fillPath(shape, linearGradient(m_gradient, pill));
  if (isPressed()) p.fillPath(shape, withAlpha(Qt::white, 0.16));
  // The spinner takes the place of the label. sizeHint() doesn't look at m_busy, so the button
  // keeps its size while busy.
  if (m_busy) {
    const double angle = m_spin ? m_spin->currentValue().toDouble() : 0;
    paintSpinner(p, QRectF(pill.center().x() - 10, pill.center().y() - 10, 20, 20), Qt::white, 2.5, angle);
    return;
  }
  paintButtonLabel(p, pill.adjusted(14, 0, -14, 0), m_label, Qt::white, m_icon, m_height < 46);
}

// --- AppButton

AppButton::AppButton(QWidget* parent) : PaintedButton(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  m_anim = new QVariantAnimation(this);
  m_anim->setDuration(160);
  // m_highlight is the one value paintEvent() blends by: 0 is the normal look, 1 the highlighted
  // one.
  connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_highlight = v.toDouble();
    update();
  });
}

// Fields are set directly, without update() or updateGeometry(), since the widget is still being
// built and has not been laid out.
AppButton::AppButton(AppIcon icon, const QString& label, const ButtonPalette& palette, int height,
                     QWidget* parent)
    : AppButton(parent) {
  m_icon = icon;
  m_label = label;
  m_palette = palette;
  m_height = height;
}

void AppButton::setIcon(AppIcon icon) {
  m_icon = icon;
  updateGeometry();
  update();
}
void AppButton::setLabel(const QString& label) {
  m_label = label;
  updateGeometry();
  update();
}
// Hides QWidget::setPalette(), which takes a QPalette and isn't virtual; through a QWidget pointer
// the Qt one is called.
void AppButton::setPalette(const ButtonPalette& palette) {
  m_palette = palette;
  update();
}
void AppButton::setButtonHeight(int height) {
  m_height = height;
  updateGeometry();
  update();
}

// Without a label the button is a square of its height; otherwise the width follows the same sum
// as in GradientButton.
QSize AppButton::sizeHint() const {
  if (isIconOnly()) return {m_height, m_height};
  const bool compact = m_height < 46;
  return {int(std::ceil(buttonLabelWidth(m_label, m_icon, compact))) + 28, m_height};
}

QSize AppButton::minimumSizeHint() const {
  if (isIconOnly()) return {m_height, m_height};
  return {m_height, m_height};
}

// Fades towards the state isHighlighted() reports, starting from the value now on screen. Leaving
// when the fade has reached 0.4 runs from 0.4 back to 0, without a jump, over the full 160 ms.
void AppButton::highlightChanged() {
  const double target = isHighlighted() ? 1.0 : 0.0;
  refreshCursor();
  // The running check matters right after a start: m_highlight may still be 0 while the animation
  // heads for 1, and returning on equal values alone would let it run on to the wrong end.
  if (target == m_highlight && m_anim->state() != QAbstractAnimation::Running) return;
  m_anim->stop();
  m_anim->setStartValue(m_highlight);
  m_anim->setEndValue(target);
  m_anim->start();
}

void AppButton::paintEvent(QPaintEvent*) {
  const AppTheme& theme = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setOpacity(paintOpacity());
  QRectF pill;
  if (isIconOnly()) {
    // The circle shrinks with the widget when a layout gives it less than m_height, and stays
    // centred.
    const double s = std::min<double>(m_height, std::min(width(), height()));
    pill = QRectF((width() - s) / 2, (height() - s) / 2, s, s);
  } else {
    pill = QRectF(0, (height() - m_height) / 2.0, width(), m_height);
  }
  // Half a unit inwards on each side keeps the one-unit border stroke within the widget.
  pill.adjust(0.5, 0.5, -0.5, -0.5);
  const QPainterPath shape = pillPath(pill);
  const double t = m_highlight;
  // Compared by rgba() with the grey palette, so any palette with that accent gets the fainter
  // shadow.
  const bool grey = m_palette.accent.rgba() == ButtonPalette::grey().accent.rgba();
  if (!theme.dark) {
    // Coloured shadows grow from 0.35 to 0.45 with the highlight; grey stays at 0.18. The dark
    // theme has none.
    const double alpha = grey ? 0.18 : (0.35 + 0.10 * t);
    paintSoftShadow(p, shape, withAlpha(m_palette.accent, alpha), 6, 12, -7);
  }
  // The normal background, then the highlighted gradient faded in over it.
  GradientStops normal = theme.dark
      ? GradientStops{{withAlpha(m_palette.accent, 0.25), withAlpha(m_palette.accent, 0.12)}}
      : GradientStops{{m_palette.lightTop, m_palette.lightBottom}};
  p.fillPath(shape, linearGradient(normal, pill, true));
  if (t > 0) {
    p.save();
    // Multiplied with the current opacity, not set outright, so that a dimmed button stays dimmed:
    // 0.5 at t = 0.4 gives 0.2.
    p.setOpacity(p.opacity() * t);
    // Two stops run top to bottom, other counts run corner to corner.
    p.fillPath(shape, linearGradient(m_palette.highlighted, pill, m_palette.highlighted.colours.size() == 2));
    p.restore();
  }
  const QColor border = theme.dark ? withAlpha(m_palette.accent, 0.30) : withAlpha(Qt::white, 0.70);
  // The border fades out as the highlight fades in, and is fully transparent at t = 1.
  p.setPen(QPen(withAlpha(border, border.alphaF() * (1 - t)), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);
  const QColor base = theme.dark ? m_palette.darkContent : m_palette.lightContent;
  const QColor content = mixColour(base, m_palette.highlightedContent, t);
  if (isIconOnly()) {
    paintIcon(p, m_icon, QRectF(pill.center().x() - 9.5, pill.center().y() - 9.5, 19, 19), content);
    return;
  }
  paintButtonLabel(p, pill.adjusted(14, 0, -14, 0), m_label, content, m_icon, m_height < 46);
}

// --- DialogActions

DialogActions::DialogActions(const QString& cancelLabel, const QString& confirmLabel,
                             AppIcon confirmIcon, const QColor& colour, KitAction onCancel,
                             KitAction onConfirm, QWidget* parent)
    : QWidget(parent) {
  // Both buttons are children of this widget, which deletes them; the layout only places them.
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  m_cancel = new AppButton(AppIcon::Close, cancelLabel, ButtonPalette::grey(), 36, this);
  m_cancel->setOnPressed(std::move(onCancel));
  m_confirm = new GradientButton(this);
  m_confirm->setLabel(confirmLabel);
  m_confirm->setIcon(confirmIcon);
  m_confirm->setGradient(accentGradient(colour));
  m_confirm->setButtonHeight(36);
  m_confirm->setOnPressed(std::move(onConfirm));
  // Ignored replaces the Preferred policy set by the button constructors, so label lengths don't
  // count. With equal stretch a row of 210 gives (210 - 10) / 2 = 100 to each, and a label too
  // long for that is shrunk by paintButtonLabel().
  m_cancel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  m_confirm->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  row->addWidget(m_cancel, 1);
  row->addWidget(m_confirm, 1);
  setMinimumHeight(36);
}

// --- BrandSignInButton

BrandSignInButton::BrandSignInButton(BrandKind kind, const QString& label, QWidget* parent)
    : PaintedButton(parent), m_kind(kind), m_label(label) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void BrandSignInButton::setBusy(bool busy) {
  if (m_busy == busy) return;
  m_busy = busy;
  if (busy) {
    if (!m_spin) m_spin = makeSpinner(this);
    m_spin->start();
  } else if (m_spin) {
    m_spin->stop();
  }
  refreshCursor();
  update();
}

// Mark (19, the wider of the two), gap (10) and 16 of inset on both sides: a label 100 wide asks
// for 161.
QSize BrandSignInButton::sizeHint() const {
  return {int(textWidth(m_label, appFont(13, 700))) + 19 + 10 + 32, 34};
}

void paintGoogleMark(QPainter& p, const QRectF& box) {
  const double s = std::min(box.width(), box.height());
  const QRectF sq(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  // The pen is centred on the ring, so the ring is one stroke width smaller than the square. For s
  // = 15 the stroke is 3 and the diameter 12, and the outer edge lands on 12 + 3 = 15.
  const double d = s - 0.2 * s;
  const QRectF ring(sq.center().x() - d / 2, sq.center().y() - d / 2, d, d);
  struct Arc { QColor colour; double start, sweep; };
  // Each arc starts where the one before ends (-40 - 100 = -140, and so on to -360). The 40
  // degrees left over are the opening at the upper right. Flat caps keep the colours from running
  // into each other.
  const Arc arcs[] = {{QColor(0xEA4335), -40, -100}, {QColor(0xFBBC05), -140, -75},
                      {QColor(0x34A853), -215, -95}, {QColor(0x4285F4), -310, -50}};
  for (const Arc& a : arcs) {
    p.setPen(QPen(a.colour, 0.2 * s, Qt::SolidLine, Qt::FlatCap));
    // Clockwise-positive angles in the mark; Qt's arcs turn counter-clockwise.
    p.drawArc(ring, int(-a.start * 16), int(-a.sweep * 16));
  }
  // The crossbar goes from the centre to just short of the right edge, as thick as the ring.
  p.fillRect(QRectF(sq.left() + s / 2, sq.top() + s / 2 - 0.1 * s, s / 2 - 0.01 * s, 0.2 * s),
             QColor(0x4285F4));
  p.restore();
}

void BrandSignInButton::paintEvent(QPaintEvent*) {
  const bool dark = appTheme().dark;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setOpacity(paintOpacity());
  const QRectF pill = QRectF(0, (height() - 34) / 2.0, width(), 34).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPainterPath shape = pillPath(pill);
  QColor bg, content;
  if (m_kind == BrandKind::Apple) {
    bg = dark ? QColor(0xF1F1F3) : QColor(0x3A3A3D);
    content = dark ? Qt::black : Qt::white;
  } else {
    bg = dark ? QColor(0x2B2D31) : Qt::white;
    content = dark ? Qt::white : QColor(0x1F1F1F);
  }
  p.fillPath(shape, bg);
  if (isPressed()) p.fillPath(shape, withAlpha(content, 0.10));
  // Only this kind has an outline.
  if (m_kind == BrandKind::Google) {
    p.setPen(QPen(dark ? QColor(0x5F6368) : QColor(0xDADCE0), 1));
    p.drawPath(shape);
  }
  if (m_busy) {
    const double angle = m_spin ? m_spin->currentValue().toDouble() : 0;
    paintSpinner(p, QRectF(pill.center().x() - 9, pill.center().y() - 9, 18, 18), content, 2.2, angle);
    return;
  }
  const QFont font = appFont(13, 700);
  const double markW = m_kind == BrandKind::Apple ? 19 : 15;
  const double natural = markW + 10 + textWidth(m_label, font);
  const QRectF inner = pill.adjusted(16, 2, -16, -2);
  // Mark, gap and label shrink together when too wide, never grow: 200 of content in 160 of room
  // is drawn at 0.8. The origin then sits in the middle, so x starts at minus half the natural
  // width.
  const double scale = natural > inner.width() ? inner.width() / natural : 1.0;
  p.save();
  p.translate(inner.center());
  p.scale(scale, scale);
  const double x0 = -natural / 2;
  if (m_kind == BrandKind::Apple)
    paintIcon(p, AppIcon::Apple, QRectF(x0, -9.5, 19, 19), content);
  else
    paintGoogleMark(p, QRectF(x0 + 2, -7.5, 15, 15));
  p.setFont(font);
  p.setPen(content);
  p.drawText(QRectF(x0 + markW + 10, -inner.height() / 2, natural, inner.height()),
             Qt::AlignLeft | Qt::AlignVCenter, m_label);
  p.restore();
}

// --- BackArrowButton

BackArrowButton::BackArrowButton(QWidget* parent) : PaintedButton(parent) {
  setToolTip(QStringLiteral("Quay Lại"));
  // The stack is looked up at click time, so the button works in whichever PageStack holds it
  // then, and does nothing outside of one.
  setOnPressed([this] {
    if (PageStack* stack = PageStack::of(this)) stack->back();
  });
}

void BackArrowButton::paintEvent(QPaintEvent*) {
  const AppTheme& theme = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Dimming follows canPop() as read here, so a change in the stack shows at the next repaint.
  const PageStack* stack = PageStack::of(this);
  p.setOpacity(stack && stack->canPop() ? 1.0 : 0.5);
  if (isHovered() || isPressed()) {
    p.setBrush(withAlpha(theme.primary, isPressed() ? 0.18 : 0.10));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
  }
  paintIcon(p, AppIcon::ArrowBack, QRectF(width() / 2.0 - 11, height() / 2.0 - 11, 22, 22), theme.onSurface);
}
