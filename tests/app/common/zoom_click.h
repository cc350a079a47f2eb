// Clicks the way a user's click goes: to the viewport of the zoom view that shows the widget
// (the window's content is embedded in a graphics scene), never to the widget itself.
#pragma once

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTest>
#include <QWidget>

#include <optional>

namespace apptest {

// The view that shows w (through the proxy of its top content widget), or null.
inline QGraphicsView* zoomViewOf(const QWidget* w) {
  const QWidget* top = w->window();
  QGraphicsProxyWidget* proxy = top->graphicsProxyWidget();
  if (!proxy || !proxy->scene() || proxy->scene()->views().isEmpty()) return nullptr;
  return proxy->scene()->views().first();
}

// The viewport position of the point `at` of w (its centre when none is given).
inline QPoint zoomViewPoint(const QWidget* w, std::optional<QPoint> at = std::nullopt) {
  QGraphicsView* view = zoomViewOf(w);
  const QWidget* top = w->window();
  const QPoint inTop = w->mapTo(top, at.value_or(w->rect().center()));
  return view->mapFromScene(top->graphicsProxyWidget()->mapToScene(QPointF(inTop) + QPointF(0.5, 0.5)));
}

// Press and release at the point of w (its centre when none is given); false when w is not shown
// in a zoom view.
inline bool zoomClick(const QWidget* w, std::optional<QPoint> at = std::nullopt, Qt::MouseButton button = Qt::LeftButton) {
  QGraphicsView* view = zoomViewOf(w);
  if (!view) return false;
  QTest::mouseClick(view->viewport(), button, {}, zoomViewPoint(w, at));
  return true;
}

}  // namespace apptest
