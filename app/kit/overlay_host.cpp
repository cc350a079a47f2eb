#include "kit/overlay_host.h"

#include <QChildEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>

QWidget* scopeParent(const QWidget* w) {
  if (!w) return nullptr;
  if (QWidget* p = w->parentWidget()) return p;
  if (QGraphicsProxyWidget* proxy = w->graphicsProxyWidget()) {
    if (QGraphicsScene* scene = proxy->scene()) {
      const QList<QGraphicsView*> views = scene->views();
      if (!views.isEmpty()) return views.first();
    }
  }
  return nullptr;
}

OverlayHost::OverlayHost(QWidget* parent) : QWidget(parent) {}

void OverlayHost::setBase(QWidget* base) {
  if (m_base) m_base->deleteLater();
  m_base = base;
  base->setParent(this);
  base->setGeometry(rect());
  base->lower();
  base->show();
}

void OverlayHost::addLayer(QWidget* layer) {
  layer->setParent(this);
  layer->setGeometry(rect());
  m_layers.append(layer);
  layer->show();
  layer->raise();
  raiseToasts();
}

void OverlayHost::addToast(QWidget* toast) {
  toast->setParent(this);
  m_toasts.append(toast);
  toast->show();
  toast->raise();
}

int OverlayHost::layerCount() const {
  int n = 0;
  for (const auto& l : m_layers)
    if (l) ++n;
  return n;
}

void OverlayHost::raiseToasts() {
  for (const auto& t : m_toasts)
    if (t) t->raise();
}

void OverlayHost::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (m_base) m_base->setGeometry(rect());
  for (const auto& l : m_layers)
    if (l) l->setGeometry(rect());
  Q_EMIT resized();
}

void OverlayHost::childEvent(QChildEvent* e) {
  QWidget::childEvent(e);
  if (e->type() == QEvent::ChildRemoved) {
    m_layers.removeIf([](const QPointer<QWidget>& p) { return p.isNull(); });
    m_toasts.removeIf([](const QPointer<QWidget>& p) { return p.isNull(); });
  }
}

OverlayHost* OverlayHost::of(const QWidget* context) {
  OverlayHost* found = nullptr;
  for (const QWidget* w = context; w; w = scopeParent(w))
    if (auto* host = qobject_cast<OverlayHost*>(const_cast<QWidget*>(w))) found = host;
  return found;
}
