// The play page's game area: the black ground under the game canvas and the built-in screens.
// It paints only what its opaque children leave uncovered, so a frame's update, which reaches it
// through the zoom view's scene, costs no fill under the picture. UI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class GameArea final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(GameArea)

 public:
  GameArea(std::function<void()> relayout, std::function<void(QWheelEvent*)> wheel, QWidget* parent = nullptr);
  // A child that paints every pixel of its geometry (the canvas): the area leaves it unfilled.
  void setOpaqueChild(QWidget* child) { m_opaque = child; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent*) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  std::function<void()> m_relayout;
  std::function<void(QWheelEvent*)> m_wheel;
  QPointer<QWidget> m_opaque;
};
