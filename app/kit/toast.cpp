/*
 * Shows one current toast at a time as a card near the host's top right corner. Showing a toast
 * dismisses the current one, puts the new one in a shared slot and starts its display timer;
 * dismissal starts a fade, after which the view is deleted. The view holds a strong reference to
 * its toast, so a replaced toast lives on while it fades. One progress value from 0 to 1 drives
 * both the slide and the opacity.
 */
#include "kit/toast.h"

#include <QEasingCurve>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>

#include "kit/app_theme.h"
#include "kit/kit_paint.h"
#include "kit/overlay_host.h"

namespace {

std::shared_ptr<ActiveToast>& slot() {
  static std::shared_ptr<ActiveToast> current;
  return current;
}

constexpr int kFadeMs = 180;
constexpr int kMaxWidth = 360;
constexpr double kPadX = 14, kPadY = 12, kIcon = 20, kGap = 10, kClose = 18;

QFont messageFont() { return appFont(14.5, 700); }
// Rounded up to whole pixels: 14.5 times 1.3 is 18.85, so lines stand 19 apart.
double lineHeight() { return std::ceil(14.5 * 1.3); }

}  // namespace

ToastColours toastColours(ToastType type) {
  switch (type) {
    case ToastType::Success: return {QColor(0x16A34A), QColor(0x15803D), AppIcon::CheckCircle};
    case ToastType::Error: return {QColor(0xDC2626), QColor(0xB91C1C), AppIcon::Dangerous};
    case ToastType::Warning: return {QColor(0xF59E0B), QColor(0xB45309), AppIcon::Warning};
    // Info leaves the switch, so a value outside the enum gets the same look.
    case ToastType::Info: break;
  }
  return {QColor(0x7C3AED), QColor(0x6D28D9), AppIcon::Info};
}

std::shared_ptr<ActiveToast> currentToast() { return slot(); }

void showToast(QWidget* context, const QString& message, ToastType type, int durationMs) {
  OverlayHost* host = OverlayHost::of(context);
  // Without a host the message is dropped and the current toast is left alone.
  if (!host) return;
  // This only starts the old toast's fade, so both cards can be on screen for a moment.
  if (std::shared_ptr<ActiveToast> old = slot()) dismissToast(old);
  auto toast = std::make_shared<ActiveToast>(message, type);
  auto* view = new ToastView(toast, host);
  toast->m_entry = view;
  slot() = toast;
  host->addToast(view);
  // The toast holds its timer, so a strong reference in the callback could keep the toast alive
  // through its own timer.
  std::weak_ptr<ActiveToast> weak = toast;
  toast->m_displayTimer = appClock().singleShot(durationMs, view, [weak] {
    if (auto t = weak.lock()) dismissToast(t);
  });
}

void dismissToast(const std::shared_ptr<ActiveToast>& toast) {
  // A toast that is null, has lost its view or is already fading is ignored, so repeated clicks on
  // the close button don't restart the fade.
  if (!toast || !toast->m_entry || toast->m_dismissing) return;
  if (toast->m_displayTimer) toast->m_displayTimer->cancel();
  // Set before the signal, because the view's handler checks it before it fades out.
  toast->m_dismissing = true;
  Q_EMIT toast->dismissingChanged();
  std::weak_ptr<ActiveToast> weak = toast;
  toast->m_fadeTimer = appClock().singleShot(kFadeMs, toast->m_entry, [weak] {
    std::shared_ptr<ActiveToast> t = weak.lock();
    if (!t || !t->m_entry) return;
    ToastView* view = t->m_entry;
    t->m_entry = nullptr;
    // A newer toast may have taken the slot during the fade, and it must stay there.
    if (slot() == t) slot().reset();
    delete view;  // the view's teardown releases the rest
  });
}

ToastView::ToastView(std::shared_ptr<ActiveToast> toast, QWidget* host)
    : QWidget(host), m_toast(std::move(toast)) {
  // Without tracking, moves arrive only while a button is held and the close button would show no
  // hover.
  setMouseTracking(true);
  // The text is painted: assistive tools (and the screen probe) read it here.
  setAccessibleName(m_toast->text());
  m_anim = new QVariantAnimation(this);
  m_anim->setDuration(kFadeMs);
  connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_shown = v.toDouble();
    place();
    update();
  });
  connect(m_toast.get(), &ActiveToast::dismissingChanged, this, [this] {
    if (m_toast->isDismissing()) animateTo(0);
  });
  // The card depends on the host's width, so each resize of the host places it anew.
  if (auto* overlay = qobject_cast<OverlayHost*>(host))
    connect(overlay, &OverlayHost::resized, this, &ToastView::place);
  place();
}

// Runs after a fade and also when the host is destroyed with the toast still showing, so it clears
// the same state as the fade callback.
ToastView::~ToastView() {
  // Teardown: no timer of this toast outlives its view.
  if (m_toast->m_displayTimer) m_toast->m_displayTimer->cancel();
  if (m_toast->m_fadeTimer) m_toast->m_fadeTimer->cancel();
  m_toast->m_entry = nullptr;
  if (slot() == m_toast) slot().reset();
}

void ToastView::animateTo(double target) {
  m_anim->stop();
  m_anim->setStartValue(m_shown);
  m_anim->setEndValue(target);
  // The time is in proportion to the way left, so a fade that starts halfway takes 91 ms instead
  // of 181. The extra 1 keeps the duration above zero.
  m_anim->setDuration(int(kFadeMs * std::abs(target - m_shown)) + 1);
  m_anim->start();
}

void ToastView::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (m_entered) return;
  // Built hidden; entered right after its first frame, so it slides and fades in.
  QTimer::singleShot(0, this, [this] {
    if (m_entered) return;
    m_entered = true;
    // A toast dismissed before its first frame must not fade in over its own fade-out.
    if (!m_toast->isDismissing()) animateTo(1);
  });
}

// Finds the card's size from the message. In a host 1000 wide the limit is 360, which leaves 274
// for text after padding, icon, gaps and close button. A message 100 wide needs 101, so the card
// shrinks by 173 to 187. One line gives a height of 44, from the 20 of the icon plus 24 padding;
// two lines give 62.
QSize ToastView::cardSize() const {
  const QWidget* host = parentWidget();
  const double band = host ? host->width() - 24.0 : double(kMaxWidth);
  const double w = std::max(120.0, std::min<double>(kMaxWidth, band));
  const double textW = w - 2 * kPadX - kIcon - 2 * kGap - kClose;
  const QFontMetricsF fm(messageFont());
  const double natural = fm.horizontalAdvance(m_toast->text());
  // The card is only as wide as its message needs.
  const double used = std::min(textW, natural + 1);
  // The wrapped height is turned into a number of lines, because painting spaces them by its own
  // line height and not the font's.
  const double lines = std::max(1.0, std::ceil(wrappedTextHeight(m_toast->text(), messageFont(), textW, 0) / fm.height()));
  const double h = std::max(kIcon, lines * lineHeight()) + 2 * kPadY;
  return QSize(int(std::ceil(w - (textW - used))), int(std::ceil(h)));
}

void ToastView::place() {
  const QWidget* host = parentWidget();
  if (!host) return;
  const QSize card = cardSize();
  const double ease = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_shown);
  // The card starts 15 percent of its width too far right and slides in as the progress reaches 1.
  // A card 187 wide in a host of 1000 moves from x 829 to 801.
  const int offset = int(std::round((1 - ease) * 0.15 * card.width()));
  const int x = host->width() - 12 - card.width() + offset;
  setGeometry(x, 64, card.width(), card.height());
}

QRect ToastView::closeButtonRect() const {
  // The clickable square is 26 wide, 4 more on each side than the icon, and the offsets keep the
  // icon itself in line with the padding.
  const int s = int(kClose) + 8;
  return QRect(width() - int(kPadX) - s + 4, int(kPadY) + int(lineHeight() - kClose) / 2 - 4, s, s);
}

void ToastView::paintEvent(QPaintEvent*) {
  const AppTheme& theme = appTheme();
  const ToastColours c = toastColours(m_toast->type());
  QColor bg, border, fg;
  if (!theme.dark) {
    bg = over(Qt::white, withAlpha(c.base, 0.09));
    border = withAlpha(c.base, 0.30);
    fg = c.deep;
  } else {
    bg = over(theme.surface, withAlpha(c.base, 0.16));
    border = withAlpha(c.base, 0.40);
    fg = mixColour(c.base, Qt::white, 0.35);
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setOpacity(m_shown);
  // Half a pixel inwards, so the one-pixel border falls on whole pixels and isn't clipped at the
  // edge.
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPainterPath shape = roundedPath(card, 14);
  p.fillPath(shape, bg);
  p.setPen(QPen(border, 1));
  p.drawPath(shape);
  const double lh = lineHeight();
  paintIcon(p, c.icon, QRectF(kPadX, kPadY + (lh - kIcon) / 2, kIcon, kIcon), fg);
  // Takes off the same parts as the size calculation, so a card 187 wide gives back the 101 its
  // text asked for.
  const QRectF text(kPadX + kIcon + kGap, kPadY, width() - 2 * kPadX - kIcon - 2 * kGap - kClose, height() - 2 * kPadY);
  p.setFont(messageFont());
  p.setPen(fg);
  // Lines 1.3 times the font size apart.
  const QFontMetricsF fm(messageFont());
  const double textW = text.width();
  QStringList words = m_toast->text().split(u' ');
  QString line;
  double y = text.top();
  auto flush = [&](const QString& l) {
    p.drawText(QRectF(text.left(), y, textW + 2, lh), Qt::AlignLeft | Qt::AlignVCenter, l);
    y += lh;
  };
  for (const QString& word : words) {
    const QString candidate = line.isEmpty() ? word : line + u' ' + word;
    // Words fill a line until the next one no longer fits. A word wider than the card still gets
    // its own line, since an empty line takes any word.
    if (!line.isEmpty() && fm.horizontalAdvance(candidate) > textW + 1) {
      flush(line);
      line = word;
    } else {
      line = candidate;
    }
  }
  if (!line.isEmpty()) flush(line);
  const QRect close = closeButtonRect();
  if (m_closeHovered) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(fg, 0.10));
    p.drawEllipse(QRectF(close).adjusted(2, 2, -2, -2));
  }
  paintIcon(p, AppIcon::Close, QRectF(close.center().x() - kClose / 2 + 0.5, close.center().y() - kClose / 2 + 0.5, kClose, kClose),
            withAlpha(fg, 0.75));
}

void ToastView::mouseMoveEvent(QMouseEvent* e) {
  const bool hovered = closeButtonRect().contains(e->position().toPoint());
  if (hovered != m_closeHovered) {
    m_closeHovered = hovered;
    setCursor(hovered ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
}

void ToastView::leaveEvent(QEvent* e) {
  m_closeHovered = false;
  update();
  QWidget::leaveEvent(e);
}

// Accepted so that the press doesn't pass on to the parent.
void ToastView::mousePressEvent(QMouseEvent* e) { e->accept(); }

void ToastView::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  // Only the release position counts, so moving off the button before letting go cancels the
  // close. The view is deleted later by the fade timer, not inside this handler.
  if (e->button() == Qt::LeftButton && closeButtonRect().contains(e->position().toPoint()))
    dismissToast(m_toast);
}

bool ToastView::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    if (closeButtonRect().contains(help->pos()))
      QToolTip::showText(help->globalPos(), QStringLiteral("Đóng"), this, closeButtonRect());
    else
      QToolTip::hideText();
    // Handled in both cases, so the request doesn't travel on to the parent's tooltip.
    return true;
  }
  return QWidget::event(e);
}
