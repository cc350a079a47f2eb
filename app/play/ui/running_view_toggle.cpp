/*
 * Draws two icon buttons and cross-fades the highlight between them. A click only reports the
 * wanted view through the callback; the highlight moves once the owner answers with setValue,
 * which animates m_t, and paintEvent blends both buttons from it. Painting, clicks, tooltips and
 * the probe all take their areas from buttonRect, so they agree on where a button is.
 */
#include "play/ui/running_view_toggle.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>

#include "kit/app_theme.h"
#include "kit/kit_paint.h"

RunningViewToggle::RunningViewToggle(QWidget* parent) : QWidget(parent) {
  setFixedSize(sizeHint());
  m_anim = new QVariantAnimation(this);
  m_anim->setDuration(200);
  connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_t = v.toDouble();
    update();
  });
  setMouseTracking(true);
}

void RunningViewToggle::setValue(RunningView value) {
  if (value == m_value) return;
  m_value = value;
  // Starts from the m_t reached so far, so a change during the fade turns back without a jump: at
  // 0.6 on the way to list, choosing grid runs from 0.6 to 0.
  m_anim->stop();
  m_anim->setStartValue(m_t);
  m_anim->setEndValue(value == RunningView::list ? 1.0 : 0.0);
  m_anim->start();
  setAccessibleDescription(value == RunningView::grid ? QStringLiteral("grid") : QStringLiteral("list"));
}

QRect RunningViewToggle::buttonRect(RunningView view) const {
  // Grid covers x 2 to 39 and list x 42 to 79; the gap between belongs to neither. Keep the
  // numbers in step with sizeHint (82 x 38).
  return QRect(view == RunningView::grid ? 2 : 2 + 38 + 2, 2, 38, 34);
}

void RunningViewToggle::paintEvent(QPaintEvent*) {
  const AppTheme& theme = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(withAlpha(theme.outlineVariant, 0.40), 1));
  p.setBrush(theme.surface);
  p.drawRoundedRect(box, 12, 12);
  for (RunningView v : {RunningView::grid, RunningView::list}) {
    // The two shares add up to 1: at m_t 0.25 list has 0.25 and grid 0.75.
    const double sel = v == RunningView::list ? m_t : 1 - m_t;
    const QRectF r = QRectF(buttonRect(v)).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withAlpha(theme.primary, sel), 1));
    p.setBrush(withAlpha(theme.primary, 0.10 * sel));
    p.drawRoundedRect(r, 10, 10);
    paintIcon(p, v == RunningView::grid ? AppIcon::GridView : AppIcon::ViewList,
              QRectF(r.center().x() - 10, r.center().y() - 10, 20, 20), mixColour(theme.muted, theme.primary, sel));
  }
}

QVariantList RunningViewToggle::probeItems() const {
  return {QVariantMap{{QStringLiteral("n"), QStringLiteral("grid")}, {QStringLiteral("r"), buttonRect(RunningView::grid)}},
          QVariantMap{{QStringLiteral("n"), QStringLiteral("list")}, {QStringLiteral("r"), buttonRect(RunningView::list)}}};
}

void RunningViewToggle::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  for (RunningView v : {RunningView::grid, RunningView::list}) {
    if (buttonRect(v).contains(e->position().toPoint()) && v != m_value && m_onChanged) {
      // Runs a copy, so the callback may call setOnChanged without destroying the function being
      // executed.
      auto onChanged = m_onChanged;
      onChanged(v);
    }
  }
}

bool RunningViewToggle::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    if (buttonRect(RunningView::grid).contains(help->pos()))
      QToolTip::showText(help->globalPos(), QStringLiteral("Dạng Lưới Màn Hình"), this);
    else if (buttonRect(RunningView::list).contains(help->pos()))
      QToolTip::showText(help->globalPos(), QStringLiteral("Dạng Danh Sách"), this);
    else
      QToolTip::hideText();
    return true;
  }
  return QWidget::event(e);
}
