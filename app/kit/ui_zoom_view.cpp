#include "kit/ui_zoom_view.h"

#include <QDragEnterEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

#include "kit/overlay_host.h"

namespace {

// In a window of its own a widget gets the release of every press it received, whether or not it
// accepted the press; in a scene only the item that accepted the press gets the release. The
// proxy therefore keeps every press (the embedded widget that received it still gets the
// release), so controls that act on release alone, and presses that nothing accepted, behave as
// in a plain window.
class ContentProxy final : public QGraphicsProxyWidget {
 public:
  using QGraphicsProxyWidget::QGraphicsProxyWidget;

 protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* e) override {
    QGraphicsProxyWidget::mousePressEvent(e);
    e->accept();
  }
  void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e) override {
    QGraphicsProxyWidget::mouseDoubleClickEvent(e);
    e->accept();
  }
};

}  // namespace

UiZoomView::UiZoomView(QWidget* content, QWidget* parent) : QGraphicsView(parent), m_content(content) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setTransformationAnchor(QGraphicsView::NoAnchor);
  setResizeAnchor(QGraphicsView::NoAnchor);
  setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  setOptimizationFlags(QGraphicsView::DontSavePainterState | QGraphicsView::DontAdjustForAntialiasing);
  setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
  setCacheMode(QGraphicsView::CacheNone);
  setFocusPolicy(Qt::StrongFocus);
  auto* scene = new QGraphicsScene(this);
  scene->setItemIndexMethod(QGraphicsScene::NoIndex);
  setScene(scene);
  m_proxy = new ContentProxy();
  m_proxy->setWidget(content);
  scene->addItem(m_proxy);
  m_proxy->setPos(0, 0);
  m_proxy->setFocusPolicy(Qt::StrongFocus);
  relayout();
  // The content paints all of itself (an opaque root); a fill of every exposed pixel under it
  // cost a whole-window fill per frame of a game.
  viewport()->setAutoFillBackground(false);
}

UiZoomView::~UiZoomView() = default;

void UiZoomView::drawBackground(QPainter* painter, const QRectF& rect) {
  // What the content covers to a screen pixel's margin (its edge pixels may be partly painted).
  const double px = 1.0 / m_zoom;
  const QRectF covered = QRectF(QPointF(0, 0), m_proxy->size()).adjusted(px, px, -px, -px);
  const QBrush brush = viewport()->palette().brush(viewport()->backgroundRole());
  if (covered.isEmpty() || !covered.intersects(rect)) return painter->fillRect(rect, brush);
  if (rect.top() < covered.top()) painter->fillRect(QRectF(rect.left(), rect.top(), rect.width(), covered.top() - rect.top()), brush);
  if (rect.bottom() > covered.bottom())
    painter->fillRect(QRectF(rect.left(), covered.bottom(), rect.width(), rect.bottom() - covered.bottom()), brush);
  if (rect.left() < covered.left()) painter->fillRect(QRectF(rect.left(), rect.top(), covered.left() - rect.left(), rect.height()), brush);
  if (rect.right() > covered.right())
    painter->fillRect(QRectF(covered.right(), rect.top(), rect.right() - covered.right(), rect.height()), brush);
}

void UiZoomView::setZoom(double zoom) {
  if (!std::isfinite(zoom) || zoom <= 0) zoom = 1.0;
  if (zoom == m_zoom) return;
  m_zoom = zoom;
  relayout();
}

void UiZoomView::resizeEvent(QResizeEvent* e) {
  QGraphicsView::resizeEvent(e);
  relayout();
}

void UiZoomView::dragEnterEvent(QDragEnterEvent* e) {
  // The scene would accept every enter and then refuse the drag, as nothing in it takes drops:
  // ignored here, the drag goes on to the widgets around the view (the window).
  e->ignore();
}

void UiZoomView::relayout() {
  const QSize vp = viewport()->size();
  const QSizeF inner(vp.width() / m_zoom, vp.height() / m_zoom);
  m_proxy->resize(QSizeF(std::ceil(inner.width() - 1e-9), std::ceil(inner.height() - 1e-9)));
  scene()->setSceneRect(QRectF(QPointF(0, 0), inner));
  setTransform(QTransform::fromScale(m_zoom, m_zoom));
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
}

double uiZoomOf(const QWidget* w) {
  for (const QWidget* p = w; p; p = scopeParent(p))
    if (auto* view = qobject_cast<const UiZoomView*>(p)) return view->zoom();
  return 1.0;
}
