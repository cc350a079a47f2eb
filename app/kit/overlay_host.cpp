/*
 * Keeps a window's base frame, its layers and its toasts stacked in that order, and hands the
 * keyboard back when a layer ends. Adding a layer records the widget that has the focus, and the
 * layer's hide or removal looks that record up and uses it once. The lists hold guarded pointers,
 * so widgets deleted elsewhere turn null and are swept out when the child is removed.
 */
#include "kit/overlay_host.h"

#include <QChildEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>

QWidget* scopeParent(const QWidget* w) {
  if (!w) return nullptr;
  if (QWidget* p = w->parentWidget()) return p;
  // Content embedded in a graphics scene has no parent widget, so the walk crosses over to the
  // scene's first view.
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
  // Read before the layer is shown, because showing it may move the focus. A focus already inside
  // the layer is not recorded, as there is nothing outside to give it back to.
  QWidget* owner = window()->focusWidget();
  if (owner && owner != layer && !layer->isAncestorOf(owner)) m_keyboardOwners.append(KeyboardOwner{layer, owner});
  layer->installEventFilter(this);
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

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
  // The layer's own hide (not its window's), which comes before Qt moves the focus on to the next
  // widget in the chain.
  if (event->type() == QEvent::Hide && static_cast<QWidget*>(watched)->isHidden()) {
    const QWidget* layer = static_cast<QWidget*>(watched);
    const QWidget* focus = window()->focusWidget();
    returnKeyboard(layer, focus && (focus == layer || layer->isAncestorOf(focus)));
  }
  return QWidget::eventFilter(watched, event);
}

void OverlayHost::returnKeyboard(const QObject* layer, bool layerHolds) {
  for (qsizetype i = 0; i < m_keyboardOwners.size(); ++i) {
    if (m_keyboardOwners[i].layer != layer) continue;
    // The record goes even if the focus isn't returned, so a layer that hides and is then deleted
    // gives the keyboard back at most once. The layer pointer is only compared, which also works
    // during its destruction.
    const QPointer<QWidget> owner = m_keyboardOwners.takeAt(i).owner;
    if (layerHolds && owner && owner->isVisible() && owner->isEnabled()) owner->setFocus(Qt::PopupFocusReason);
    return;
  }
}

void OverlayHost::childEvent(QChildEvent* e) {
  QWidget::childEvent(e);
  if (e->type() == QEvent::ChildRemoved) {
    // A layer deleted while shown: the keyboard went nowhere with it.
    returnKeyboard(e->child(), !window()->focusWidget());
    m_layers.removeIf([](const QPointer<QWidget>& p) { return p.isNull(); });
    m_toasts.removeIf([](const QPointer<QWidget>& p) { return p.isNull(); });
  }
}

OverlayHost* OverlayHost::of(const QWidget* context) {
  OverlayHost* found = nullptr;
  // The walk doesn't stop at the first host, so the outermost one wins when hosts are nested.
  for (const QWidget* w = context; w; w = scopeParent(w))
    if (auto* host = qobject_cast<OverlayHost*>(const_cast<QWidget*>(w))) found = host;
  return found;
}
