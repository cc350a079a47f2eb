#include "cloud/ui/visible_rows.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// Without a scrolling area in reach (not placed yet), the rows of a generous first screen.
constexpr int kReachWithoutArea = 2000;
// Before any row was measured.
constexpr int kFirstEstimate = 120;

}  // namespace

VisibleRowColumn::VisibleRowColumn(int spacing, QWidget* parent) : QWidget(parent), m_spacing(spacing) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void VisibleRowColumn::setRows(const QStringList& keys, Make make, Update update) {
  m_make = std::move(make);
  m_keys = keys;
  const QSet<QString> present(keys.cbegin(), keys.cend());
  for (auto it = m_made.begin(); it != m_made.end();) {
    if (present.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->hide();
    it.value()->deleteLater();
    it = m_made.erase(it);
  }
  for (auto it = m_heights.begin(); it != m_heights.end();) {
    if (present.contains(it.key())) {
      ++it;
      continue;
    }
    m_measuredSum -= it.value();
    --m_measuredCount;
    m_fresh.remove(it.key());
    it = m_heights.erase(it);
  }
  if (update) {
    for (int i = 0; i < m_keys.size(); ++i)
      if (QWidget* row = m_made.value(m_keys[i])) update(row, i);
  }
  // What a kept row shows may have changed its height: measured again at the next placing.
  for (auto it = m_made.cbegin(); it != m_made.cend(); ++it) m_fresh.remove(it.key());
  place();
}

QList<QWidget*> VisibleRowColumn::madeRows() const {
  QList<QWidget*> out;
  for (const QString& key : m_keys)
    if (QWidget* row = m_made.value(key)) out << row;
  return out;
}

int VisibleRowColumn::estimate() const {
  return m_measuredCount > 0 ? int(m_measuredSum / m_measuredCount) : kFirstEstimate;
}

int VisibleRowColumn::heightOf(int index) const {
  const auto it = m_heights.constFind(m_keys[index]);
  return it != m_heights.cend() ? *it : estimate();
}

int VisibleRowColumn::rowTop(int index) const {
  int y = 0;
  for (int i = 0; i < index && i < m_keys.size(); ++i) y += heightOf(i) + m_spacing;
  return y;
}

int VisibleRowColumn::totalHeight() const {
  if (m_keys.isEmpty()) return 0;
  // Measured rows as measured, the others at the mean.
  const qint64 unmeasured = qint64(m_keys.size()) - m_measuredCount;
  const qint64 total = m_measuredSum + std::max<qint64>(0, unmeasured) * estimate() + qint64(m_keys.size() - 1) * m_spacing;
  return int(std::min<qint64>(total, QWIDGETSIZE_MAX));
}

// The height published to the layouts. A placing comes in the middle of a layout pass (the
// scrolling area sizes its content from the column's height, and resizes it again when that
// changed): a new height is published after the pass, not within it.
int VisibleRowColumn::heightForWidth(int) const { return m_lastTotal < 0 ? totalHeight() : m_lastTotal; }

QSize VisibleRowColumn::sizeHint() const { return {200, heightForWidth(width())}; }

int VisibleRowColumn::measure(QWidget* row) const {
  const int w = width();
  int h = row->hasHeightForWidth() ? row->heightForWidth(w) : -1;
  if (h < 0) h = row->sizeHint().height();
  return std::max({h, row->minimumHeight(), 0});
}

void VisibleRowColumn::followArea() {
  QAbstractScrollArea* area = nullptr;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* a = qobject_cast<QAbstractScrollArea*>(w)) {
      area = a;
      break;
    }
  }
  // The column's place in the view changes when any widget between it and the view moves or
  // is resized: those are watched too.
  QList<QPointer<QWidget>> between;
  for (QWidget* w = parentWidget(); w && area && w != area->viewport(); w = w->parentWidget()) between << w;
  QWidget* view = area ? area->viewport() : nullptr;
  if (view == m_view && between == m_between) return;
  for (const QPointer<QWidget>& w : std::as_const(m_between))
    if (w) w->removeEventFilter(this);
  m_between = between;
  for (const QPointer<QWidget>& w : std::as_const(m_between)) w->installEventFilter(this);
  if (view == m_view) return;
  if (m_view) m_view->removeEventFilter(this);
  if (m_bar) disconnect(m_bar, nullptr, this, nullptr);
  m_view = view;
  m_bar = area ? area->verticalScrollBar() : nullptr;
  if (!m_view) return;
  m_view->installEventFilter(this);
  connect(m_bar, &QScrollBar::valueChanged, this, [this] {
    place();
    // The area may move its content after this: once more when it has.
    QTimer::singleShot(0, this, [this] { place(); });
  });
}

bool VisibleRowColumn::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) {
    followArea();
    schedulePlace();
  }
  return QWidget::event(e);
}

bool VisibleRowColumn::eventFilter(QObject* watched, QEvent* e) {
  if (m_view && watched == m_view.data() && e->type() == QEvent::Resize) place();
  else if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && watched != this) schedulePlace();
  return QWidget::eventFilter(watched, e);
}

void VisibleRowColumn::resizeEvent(QResizeEvent*) { place(); }

void VisibleRowColumn::moveEvent(QMoveEvent*) { place(); }

void VisibleRowColumn::schedulePlace() {
  if (m_placeScheduled) return;
  m_placeScheduled = true;
  QTimer::singleShot(0, this, [this] {
    m_placeScheduled = false;
    place();
  });
}

void VisibleRowColumn::place() {
  if (m_placing) return;
  const QScopedValueRollback<bool> guard(m_placing, true);
  followArea();
  const int w = width();
  if (w != m_measuredWidth) {
    m_fresh.clear();
    m_measuredWidth = w;
  }
  const int n = int(m_keys.size());
  // The reach: the view and a view's height above and below it, in the column's coordinates.
  int reachTop = 0;
  int reachBottom = kReachWithoutArea;
  if (m_view && m_view->isAncestorOf(this)) {
    QWidget* view = m_view;
    const int viewTop = mapFrom(view, QPoint(0, 0)).y();
    const int h = std::max(view->height(), 200);
    reachTop = viewTop - h;
    reachBottom = viewTop + 2 * h;
  }
  std::vector<int> tops(size_t(n) + 1, 0);
  bool made = false;
  int first = 0;
  int last = -1;
  if (w > 0) {
    // A row made here may not be as tall as the estimate: the reach is found again until it
    // holds (a few rounds at most; each measures only new rows).
    for (int round = 0; round < 4; ++round) {
      for (int i = 0; i < n; ++i) tops[size_t(i) + 1] = tops[size_t(i)] + heightOf(i) + m_spacing;
      first = int(std::upper_bound(tops.begin() + 1, tops.end(), reachTop) - tops.begin()) - 1;
      last = int(std::lower_bound(tops.begin(), tops.begin() + n, reachBottom) - tops.begin()) - 1;
      first = std::clamp(first, 0, n);
      last = std::min(last, n - 1);
      bool changed = false;
      for (int i = first; i <= last; ++i) {
        const QString& key = m_keys[i];
        QWidget* row = m_made.value(key);
        if (!row) {
          if (!m_make) continue;
          row = m_make(i);
          if (!row) continue;
          row->setParent(this);
          m_made.insert(key, row);
          made = true;
        }
        if (!m_fresh.contains(key)) {
          row->resize(w, row->height());
          const int h = measure(row);
          changed = changed || h != heightOf(i);
          if (const auto old = m_heights.constFind(key); old != m_heights.cend()) {
            m_measuredSum -= *old;
            --m_measuredCount;
          }
          m_heights.insert(key, h);
          m_measuredSum += h;
          ++m_measuredCount;
          m_fresh.insert(key);
        }
      }
      if (!changed) break;
    }
    for (int i = 0; i < n; ++i) tops[size_t(i) + 1] = tops[size_t(i)] + heightOf(i) + m_spacing;
  }
  // Rows out of reach go.
  QSet<QString> wanted;
  for (int i = first; i <= last; ++i) wanted.insert(m_keys[i]);
  for (auto it = m_made.begin(); it != m_made.end();) {
    if (wanted.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->hide();
    it.value()->deleteLater();
    it = m_made.erase(it);
  }
  for (int i = first; i <= last; ++i) {
    QWidget* row = m_made.value(m_keys[i]);
    if (!row) continue;
    row->setGeometry(0, tops[size_t(i)], w, heightOf(i));
    if (row->isHidden()) row->show();
  }
  if (totalHeight() != m_lastTotal && !m_publishScheduled) {
    m_publishScheduled = true;
    QTimer::singleShot(0, this, [this] {
      m_publishScheduled = false;
      const int total = totalHeight();
      if (total == m_lastTotal) return;
      m_lastTotal = total;
      updateGeometry();
    });
  }
  if (made) Q_EMIT rowsMade();
}
