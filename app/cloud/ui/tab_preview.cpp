/*
 * Draws a card's preview of a cloud tab: its latest picture or a placeholder, with a status and a
 * number badge on top and a ripple under the finger. setTab passes the tab to the state object,
 * whose changes lead to refresh; that updates the child widgets, places them and asks for a
 * repaint. The press and release handlers share the ripple's progress with its animation, and a
 * release inside the widget runs the tap handler.
 */
#include "cloud/ui/tab_preview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "base/async.h"
#include "cloud/tab_card_rules.h"
#include "cloud/tab_preview_state.h"
#include "cloud/ui/tab_card_parts.h"
#include "kit/app_theme.h"
#include "kit/kit_paint.h"

namespace {

// Shapes both the clip and the outline, so the line follows the corners of the picture.
constexpr double kRadius = 12;
constexpr int kInset = 6;

// A preview with no account behind it: every open fails at once, so it shows the placeholder.
TabPreviewState* makeState(AccountController* account, QObject* parent) {
  if (account) return new TabPreviewState(*account, parent);
  return new TabPreviewState(
      [](const QString&) {
        return failedFuture<std::shared_ptr<ScreenSocket>>(AppError(QStringLiteral("không có tài khoản")));
      },
      parent);
}

}  // namespace

TabPreview::TabPreview(AccountController* account, QWidget* parent)
    : QWidget(parent),
      m_state(makeState(account, this)),
      m_placeholder(new TabPreviewPlaceholder(account, this)),
      m_status(new TabStatusBadge(this)),
      m_number(new TabNumberBadge(this)),
      m_rippleAnim(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("tabPreview"));
  setCursor(Qt::PointingHandCursor);
  m_rippleAnim->setDuration(320);
  m_rippleAnim->setStartValue(0.0);
  m_rippleAnim->setEndValue(1.0);
  connect(m_rippleAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_ripple = v.toDouble();
    QWidget::update();
  });
  // If the button is still held when the animation ends, the ripple stays at full size until the
  // release clears it.
  connect(m_rippleAnim, &QVariantAnimation::finished, this, [this] {
    if (!m_pressed) m_ripple = 0;
    QWidget::update();
  });
  // A new frame repaints the preview alone; only the card's rebuild syncs the connection.
  connect(m_state, &TabPreviewState::changed, this, &TabPreview::refresh);
}

TabPreview::~TabPreview() = default;

// The fallback name is stored first because refresh reads it, also when the state reports a change
// during update. The refresh at the end covers the case where it reports none.
void TabPreview::setTab(const CloudTab& tab, bool live, const QString& fallbackName) {
  m_fallbackName = fallbackName;
  m_state->update(tab, live);
  refresh();
}

// A picture alone is not enough: one left over from when the tab was live must give way to the
// placeholder.
bool TabPreview::showsImage() const { return !m_state->image().isNull() && tabPreviewIsLive(m_state->tab()); }

void TabPreview::refresh() {
  const CloudTab& tab = m_state->tab();
  const TabStatusLabel status = cloudTabStatusLabel(tab);
  m_status->setStatus(status);
  m_number->setNumber(tab.number);
  const bool image = showsImage();
  m_placeholder->setVisible(!image);
  if (!image) {
    // A missing name and one of blanks only are treated alike, and the fallback name takes their
    // place.
    const QString game = tab.gameName ? tab.gameName->trimmed() : QString();
    m_placeholder->set(tab.iconUrl, game.isEmpty() ? m_fallbackName : game, status, tabPreviewIsLive(tab));
  }
  placeBadges();
  QWidget::update();
}

// Runs after the badges have their new contents, since their sizes depend on them. In a preview
// 200 wide the status badge may take 200 - 12 = 188. Raising both keeps them above the
// placeholder, which covers the whole area.
void TabPreview::placeBadges() {
  m_placeholder->setGeometry(rect());
  const QSize s = m_status->sizeFor(width() - 2 * kInset);
  m_status->setGeometry(kInset, kInset, s.width(), s.height());
  const QSize n = m_number->sizeHint();
  m_number->setGeometry(width() - kInset - n.width(), height() - kInset - n.height(), n.width(), n.height());
  m_status->raise();
  m_number->raise();
}

void TabPreview::resizeEvent(QResizeEvent*) { refresh(); }

void TabPreview::paintEvent(QPaintEvent*) {
  const AppTheme& theme = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF box = QRectF(rect());
  const QPainterPath clip = roundedPath(box, kRadius);
  p.setClipPath(clip);
  const QColor tint = cloudTabStatusLabel(m_state->tab()).colour;
  p.fillRect(box, over(theme.dark ? QColor(0x0F172A) : QColor(0xF1F5F9), withAlpha(tint, theme.dark ? 0.16 : 0.10)));
  if (showsImage()) {
    const QImage& image = m_state->image();
    // Fits the whole picture and centres it: 240 x 320 in a box of 160 x 120 becomes 90 x 120 with
    // its left edge at 35, and the tinted ground shows beside it.
    const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(),
                        fitted.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(target, image);
  }
  if (m_ripple > 0) {
    // The full reach is the diagonal, so the circle covers the box wherever the press was. While
    // held it keeps its strength of 0.22; once released it fades as it grows, to 0.11 at half way.
    const double reach = std::hypot(box.width(), box.height()) * m_ripple;
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::white, 0.22 * (m_pressed ? 1.0 : 1.0 - m_ripple)));
    p.drawEllipse(m_ripplePos, reach, reach);
  }
  p.setClipping(false);
  p.setPen(QPen(withAlpha(tint, 0.25), 1));
  p.setBrush(Qt::NoBrush);
  // Half a pixel inwards puts the one-pixel line fully inside the widget.
  p.drawPath(roundedPath(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius));
}

void TabPreview::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(e);
    return;
  }
  m_pressed = true;
  m_ripplePos = e->position();
  // stop() does not emit finished, so a quick second press restarts the ripple without the handler
  // clearing it.
  m_rippleAnim->stop();
  m_rippleAnim->start();
  e->accept();
}

void TabPreview::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !m_pressed) {
    QWidget::mouseReleaseEvent(e);
    return;
  }
  m_pressed = false;
  // A ripple still running is left to fade out and is cleared when it finishes; one that has
  // already ended was held at full size and is cleared here.
  if (m_rippleAnim->state() != QAbstractAnimation::Running) m_ripple = 0;
  QWidget::update();
  e->accept();
  // Letting go outside the widget cancels the tap.
  if (rect().contains(e->position().toPoint()) && m_onTap) {
    // The tap may open a page that takes this card away.
    KitAction tap = m_onTap;
    // Has to stay the last step, because the widget may no longer exist when it returns; the local
    // copy keeps the handler alive while it runs.
    tap();
  }
}
