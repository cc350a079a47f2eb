// The UI zoom. The window's content (its root overlay, with every page, dialog, menu and toast)
// is a real widget tree embedded in a graphics scene through a proxy: the view lays it out at
// the window's size divided by z and draws the scene scaled by z around the top-left corner.
// Pointer positions are mapped back by the scene (a click at (200, 100) at z = 2 reaches the
// content at (100, 50)), and keys, focus, input methods, hover and cursors are forwarded by the
// proxy, so text fields and every other widget keep working unchanged.
//
// For screen authors: lay out in logical pixels as usual and never read the top-level window's
// size; a widget that paints images pixel for pixel multiplies its devicePixelRatioF() by
// uiZoomOf(this) to pick a sharp source size. Popups must be layers of the root overlay
// (OverlayHost) rather than top-level windows, or they would not follow the zoom.
//
// Drags are not the scene's: wherever a drag enters the view, it goes on to the widgets around
// the view (the window, which opens dropped files anywhere), as a drag that no child takes
// goes to its parents in a plain window. A field of the content never takes a dropped file.
#pragma once

#include <QGraphicsView>

class QGraphicsProxyWidget;

class UiZoomView final : public QGraphicsView {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(UiZoomView)

 public:
  // Takes the content (a widget without parent) into the view's scene.
  explicit UiZoomView(QWidget* content, QWidget* parent = nullptr);
  ~UiZoomView() override;
  // Not clamped here; a value that is not positive and finite counts as 1.
  void setZoom(double zoom);
  double zoom() const { return m_zoom; }
  QWidget* content() const { return m_content; }

 protected:
  // The viewport's own fill only where the content may leave a pixel: the view's edge.
  void drawBackground(QPainter* painter, const QRectF& rect) override;
  void resizeEvent(QResizeEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;

 private:
  void relayout();

  QWidget* m_content;
  QGraphicsProxyWidget* m_proxy;
  double m_zoom = 1.0;
};

// The zoom of the view that shows w (1 outside one).
double uiZoomOf(const QWidget* w);
