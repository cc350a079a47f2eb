/*
 * Builds the pages that open over a running game and the small widgets they share. pushPlayPage
 * looks upward from a widget for the page layer it sits in, makes a layer on the window's overlay
 * when there is none, and pushes the page on that layer's stack. The futures it hands out follow
 * the life of the page widget, so a page ends its caller's wait by being destroyed, however that
 * happens. Scrolling bodies swap their content in place and restore the scroll position one event
 * loop turn later. The wrapping box uses one routine both to measure and to place its children.
 */
#include "play/ui/page_kit.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/overlay_host.h"
#include "kit/text_block.h"
#include "base/async.h"

namespace {

// A layer of pages over the whole window; its first page is an empty stand-in for what lies
// under the layer, so popping the last real page ends the layer.
class PageLayer final : public QWidget {
 public:
  PageLayer() {
    setAttribute(Qt::WA_NoMousePropagation, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new PageStack(this);
    layout->addWidget(m_stack);
    m_stack->push(new QWidget());
    connect(m_stack, &PageStack::changed, this, [this] {
      if (m_stack->depth() > 1 || m_closing) return;
      m_closing = true;
      hide();
      deleteLater();
    });
  }
  PageStack* stack() const { return m_stack; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), linearGradient(PageBackground::gradientFor(appTheme().dark), QRectF(rect()), true));
  }

 private:
  PageStack* m_stack;
  bool m_closing = false;
};

// Starts at w itself and climbs by scopeParent. The cast is dynamic_cast because PageLayer has no
// Q_OBJECT, which qobject_cast needs. A null w gives null.
PageLayer* layerOf(QWidget* w) {
  for (QWidget* p = w; p; p = scopeParent(p))
    if (auto* layer = dynamic_cast<PageLayer*>(p)) return layer;
  return nullptr;
}

// The divider between the rows of a card.
class Divider final : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), withAlpha(appTheme().outlineVariant, 0.5)); }
};

}  // namespace

// Takes over page in both outcomes: it is deleted when there is no host, otherwise it goes to the
// stack. The caller must not use it after a call that found no host.
QFuture<void> pushPlayPage(QWidget* context, QWidget* page) {
  PageLayer* layer = layerOf(context);
  if (!layer) {
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
      delete page;
      return readyFuture();
    }
    layer = new PageLayer();
    host->addLayer(layer);
  }
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> gone = promise->future();
  // Connected before the push, so the future also finishes if the page dies early. The application
  // is the receiver, so the link does not depend on the layer or on context. QPromise cannot be
  // copied, hence the shared pointer.
  QObject::connect(page, &QObject::destroyed, QCoreApplication::instance(), [promise] { promise->finish(); });
  layer->stack()->push(page);
  page->setFocus(Qt::OtherFocusReason);
  return gone;
}

QFuture<void> pushPlayPageReturningFocus(QWidget* context, QWidget* page) {
  QPointer<QWidget> focus(context);
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  // Focus moves before the promise finishes, so whoever waits on the result finds it already
  // restored. The guarded pointer covers a context destroyed while the page was open.
  pushPlayPage(context, page).then(QCoreApplication::instance(), [focus, promise] {
    if (focus && focus->isVisible()) focus->setFocus(Qt::OtherFocusReason);
    promise->finish();
  });
  return done;
}

// --- SubPage

SubPage::SubPage(const QString& title, QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(0);
  m_bar = new QWidget(this);
  auto* bar = new QHBoxLayout(m_bar);
  bar->setContentsMargins(8, 8, 12, 4);
  bar->setSpacing(8);
  bar->addWidget(new BackArrowButton(m_bar));
  bar->addWidget(new TextBlock(title, 19, 700, TextRole::Normal, 1, m_bar), 1);
  m_column->addWidget(m_bar);
}

// The old holder is deleted at once with the controls in it, unlike the body, which goes later. So
// pass fresh controls, and do not call this from a handler of a control being replaced.
void SubPage::setTrailing(const QList<QWidget*>& controls) {
  delete m_trailing;
  m_trailing = new QWidget(m_bar);
  auto* row = new QHBoxLayout(m_trailing);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  for (QWidget* c : controls) {
    c->setParent(m_trailing);
    row->addWidget(c);
  }
  static_cast<QHBoxLayout*>(m_bar->layout())->addWidget(m_trailing);
}

// body must not be null or the current body, because the current one is scheduled for deletion
// first.
void SubPage::setBody(QWidget* body) {
  if (m_body) m_body->deleteLater();
  m_body = body;
  body->setParent(this);
  m_column->addWidget(body, 1);
}

void SubPage::goBack() {
  if (PageStack* stack = PageStack::of(this)) stack->pop();
}

// The area returned has no parent, so the caller must place it; the area owns content from here
// on. The margins are set on content itself, so they scroll with it.
QWidget* makeScrollingColumn(QWidget* content, int left, int top, int right, int bottom) {
  auto* scroll = new QScrollArea();
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  content->setContentsMargins(left, top, right, bottom);
  scroll->setWidget(content);
  // setWidget fills the content's background; the page's own shows through instead.
  content->setAutoFillBackground(false);
  return scroll;
}

void setScrollingContent(SubPage* page, QWidget* content, int left, int top, int right, int bottom) {
  // The cast gives null both for a page with no body yet and for a body that is no scroll area;
  // either way a new scrolling body is set.
  auto* scroll = qobject_cast<QScrollArea*>(page->body());
  if (!scroll) {
    page->setBody(makeScrollingColumn(content, left, top, right, bottom));
    return;
  }
  // Read before the old content is taken out, because the scroll range changes with the content.
  const int at = scroll->verticalScrollBar()->value();
  content->setAutoFillBackground(false);
  content->setContentsMargins(left, top, right, bottom);
  // takeWidget gives up ownership without deleting. Calling setWidget directly would delete the
  // old content at once, possibly in the middle of its own click handler.
  if (QWidget* old = scroll->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  scroll->setWidget(content);
  content->setAutoFillBackground(false);
  QPointer<QScrollArea> guard(scroll);
  // Waits one event loop turn so the new content can be laid out, since the scroll bar clamps a
  // value to its current range. A position of 300 over content that only scrolls to 120 ends at
  // 120.
  QTimer::singleShot(0, scroll, [guard, at] {
    if (guard) guard->verticalScrollBar()->setValue(at);
  });
}

// --- PlainCard

PlainCard::PlainCard(QWidget* parent) : QWidget(parent) {
  m_rows = new QVBoxLayout(this);
  m_rows->setContentsMargins(0, 4, 0, 4);
  m_rows->setSpacing(0);
}

void PlainCard::addRow(QWidget* row) {
  // The count is tested before it grows, so the first row gets no divider and three rows get two.
  if (m_count++ > 0) m_rows->addWidget(makeDivider(this));
  row->setParent(this);
  m_rows->addWidget(row);
}

void PlainCard::paintEvent(QPaintEvent*) {
  const AppTheme& theme = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(withAlpha(theme.outline, 0.40), 1));
  p.setBrush(theme.surface);
  // A 1 px pen is centred on its path, so the half pixel inset keeps the outline inside the
  // widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

QWidget* makeDivider(QWidget* parent) { return new Divider(parent); }

// --- WrapBox

WrapBox::WrapBox(int gap, QWidget* parent) : WrapBox(gap, gap, false, parent) {}

WrapBox::WrapBox(int gap, int lineGap, bool centred, QWidget* parent)
    : QWidget(parent), m_gap(gap), m_lineGap(lineGap), m_centred(centred) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Showing is explicit because a child added to a visible parent stays hidden. The items are placed
// right away, as adding one need not cause a resize.
void WrapBox::addItem(QWidget* item) {
  item->setParent(this);
  m_items.append(item);
  item->show();
  updateGeometry();
  place(width(), true);
}

// Returns the height the items need at width, and moves them only when apply is true. With width
// 100, both gaps 6 and three 40x20 items, two fit in the first row, the third starts at y 26 and
// the result is 46.
int WrapBox::place(int width, bool apply) const {
  int x = 0, y = 0, rowHeight = 0;
  // The items of the row being filled, placed once the row is complete.
  QList<std::pair<QWidget*, QRect>> row;
  auto flush = [&] {
    if (!apply || row.isEmpty()) return;
    // QRect::right() is the last pixel inside, hence the + 1. Two 40 px items 6 apart use 86 of
    // 100, so a centred row shifts by 7.
    const int used = row.last().second.right() + 1;
    const int shift = m_centred ? std::max(0, (width - used) / 2) : 0;
    for (const auto& [item, box] : row) item->setGeometry(box.translated(shift, 0));
    row.clear();
  };
  for (QWidget* item : m_items) {
    const QSize s = item->sizeHint();
    // The x > 0 test keeps an item wider than the box in its own row instead of leaving an empty
    // row before it; its width is then cut to the box.
    if (x > 0 && x + s.width() > width) {
      flush();
      x = 0;
      y += rowHeight + m_lineGap;
      rowHeight = 0;
    }
    row.append({item, QRect(x, y, std::min(s.width(), std::max(width, 1)), s.height())});
    x += s.width() + m_gap;
    rowHeight = std::max(rowHeight, s.height());
  }
  flush();
  return m_items.isEmpty() ? 0 : y + rowHeight;
}

int WrapBox::heightForWidth(int width) const { return place(width, false); }

// The width of everything in one row, less the gap counted after the last item. At exactly that
// width nothing wraps, so the height is that of a single row.
QSize WrapBox::sizeHint() const {
  int w = 0;
  for (QWidget* item : m_items) w += item->sizeHint().width() + m_gap;
  w = std::max(0, w - m_gap);
  return {w, place(w, false)};
}

// As narrow as the widest item; the height is left to heightForWidth, as it depends on the
// wrapping.
QSize WrapBox::minimumSizeHint() const {
  int w = 0;
  for (QWidget* item : m_items) w = std::max(w, item->sizeHint().width());
  return {w, 0};
}

void WrapBox::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  place(width(), true);
}
