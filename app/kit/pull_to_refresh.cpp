/*
 * Wraps a scroll area and watches the mouse and wheel events of its viewport, its content and the
 * content's children through one event filter. Drags feed the pull distance, wheel turns feed a
 * separate sum, and both end in the same refresh call as the shortcut. The refreshing flag decides
 * what the spinner shows and blocks a second run until the job's future settles.
 */
#include "kit/pull_to_refresh.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

#include "base/coroutine.h"
#include "kit/app_theme.h"

// The round spinner under the top edge: an arc that grows with the pull and turns while the
// refresh runs.
class PullIndicator final : public QWidget {
 public:
  explicit PullIndicator(QWidget* parent) : QWidget(parent), m_spin(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(40, 40);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(900);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    hide();
  }
  void setState(double fraction, bool spinning) {
    m_fraction = fraction;
    // Started only when it stands still, since a restart would throw the arc back to its first
    // angle.
    if (spinning && m_spin->state() != QAbstractAnimation::Running) m_spin->start();
    if (!spinning) m_spin->stop();
    setVisible(spinning || fraction > 0);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.setPen(Qt::NoPen);
    p.setBrush(appTheme().surface);
    p.drawEllipse(box);
    QPen pen(QColor(0x16A34A), 3, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF arc = box.adjusted(8, 8, -8, -8);
    const bool spinning = m_spin->state() == QAbstractAnimation::Running;
    // Qt counts arc angles counter-clockwise from three o'clock in sixteenths of a degree. A pull
    // therefore starts at 90, the top, and its negative span grows clockwise: a pull of 32 out of
    // 64 gives 150 degrees, passed as -2400. While spinning, the span stays at 270 and the start
    // angle moves instead.
    const double start = spinning ? -m_spin->currentValue().toDouble() : 90;
    const double span = spinning ? 270 : 300 * std::clamp(m_fraction, 0.0, 1.0);
    p.drawArc(arc, int(start * 16), int(-span * 16));
  }

 private:
  QVariantAnimation* m_spin;
  double m_fraction = 0;
};

PullToRefresh::PullToRefresh(std::function<QFuture<void>()> onRefresh, QWidget* parent)
    : QWidget(parent), m_onRefresh(std::move(onRefresh)), m_scroll(new QScrollArea(this)),
      m_indicator(new PullIndicator(this)) {
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  m_scroll->viewport()->setAutoFillBackground(false);
  m_scroll->viewport()->installEventFilter(this);
  auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
  // The shortcut works only while the focus is on this widget or inside it. The strong focus
  // policy below lets a click or Tab bring it here even if the content takes no focus.
  f5->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f5, &QShortcut::activated, this, &PullToRefresh::refresh);
  setFocusPolicy(Qt::StrongFocus);
}

void PullToRefresh::setContent(QWidget* content) {
  if (m_scroll->widget() != content) {
    // Taking the old content out first hands it back to this class, so it can be deleted later.
    // The area's setWidget would delete it at once, perhaps during one of its own events.
    if (QWidget* old = m_scroll->takeWidget()) old->deleteLater();
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turned it on
  }
  // Drags and wheel turns over the content's children reach the filter too (installing twice
  // keeps one filter).
  content->installEventFilter(this);
  for (QWidget* child : content->findChildren<QWidget*>()) child->installEventFilter(this);
}

QWidget* PullToRefresh::content() const { return m_scroll->widget(); }

// Content shorter than the area has an empty scroll range, so it counts as being at the top.
bool PullToRefresh::atTop() const { return m_scroll->verticalScrollBar()->value() <= m_scroll->verticalScrollBar()->minimum(); }

void PullToRefresh::resizeEvent(QResizeEvent*) {
  m_scroll->setGeometry(rect());
  m_indicator->move((width() - m_indicator->width()) / 2, 8);
  m_indicator->raise();
}

void PullToRefresh::setPull(double pull) {
  m_pull = pull;
  // A running refresh overrides the pull, so calling this with 0 starts the spinner once the flag
  // is set and hides it once the flag is cleared.
  m_indicator->setState(m_refreshing ? 1 : pull / kTrigger, m_refreshing);
  m_indicator->raise();
}

void PullToRefresh::refresh() {
  if (m_refreshing || !m_onRefresh) return;
  // Set before the callback runs, so a call back into refresh from there returns at once.
  m_refreshing = true;
  ++m_count;
  setPull(0);
  QFuture<void> job;
  try {
    job = m_onRefresh();
  } catch (...) {
    // A callback that throws counts as a finished job, so the flag is cleared along the usual
    // path.
    job = readyFuture();
  }
  // The job can outlive the page, so the continuation checks that the widget still exists.
  QPointer<PullToRefresh> self(this);
  corofuture::whenSettled(job, [self] {
    if (!self) return;
    self->m_refreshing = false;
    self->setPull(0);
  });
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded:
      // At this point the child may still be under construction, so only its QObject side and the
      // widget flag can be relied on.
      if (auto* added = dynamic_cast<QChildEvent*>(event); added && added->child()->isWidgetType())
        added->child()->installEventFilter(this);
      break;
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() == Qt::LeftButton && atTop()) {
        m_dragging = true;
        // Global coordinates, because the press and the moves may arrive at different widgets,
        // each with its own origin.
        m_dragStart = e->globalPosition().y();
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (!m_dragging || !(e->buttons() & Qt::LeftButton)) break;
      const double dy = e->globalPosition().y() - m_dragStart;
      // Dragging above the start gives 0, and the pull stops at 102.4, which is 1.6 times 64.
      // During a refresh the pull stays 0, so the release is then passed on as an ordinary one.
      if (!m_refreshing) setPull(std::clamp(dy, 0.0, 1.6 * kTrigger));
      break;
    }
    case QEvent::MouseButtonRelease: {
      if (!m_dragging) break;
      m_dragging = false;
      const bool pulled = m_pull >= kTrigger;
      setPull(0);
      if (pulled) {
        refresh();
        return true;  // the drag was the pull, not a click on what lies under it
      }
      break;
    }
    case QEvent::Wheel: {
      auto* e = static_cast<QWheelEvent*>(event);
      // A turn that no child takes passes up through every filtered parent: count it once.
      if (e == m_lastWheel && e->timestamp() == m_lastWheelTime) break;
      m_lastWheel = e;
      m_lastWheelTime = e->timestamp();
      const int dy = e->angleDelta().y();
      if (dy > 0 && atTop()) {
        // With notches of 120, the first makes 120 and the second reaches 240 and refreshes. A
        // turn downwards, or one away from the top, starts the sum again from 0.
        m_wheel += dy;
        if (m_wheel >= kWheelTrigger) {
          m_wheel = 0;
          refresh();
        }
      } else {
        m_wheel = 0;
      }
      break;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}
