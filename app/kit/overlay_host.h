// The root overlay of a window: the window's frame at the bottom, then the dialog and menu
// layers in the order they were opened, and the toast always on top, so that a toast stays
// above an open dialog. It is the content the UI zoom scales, so dialogs, menus and toasts
// follow the zoom like everything else.
#pragma once

#include <QPointer>
#include <QWidget>

class OverlayHost final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(OverlayHost)

 public:
  explicit OverlayHost(QWidget* parent = nullptr);

  // The frame that fills the host under every layer (owned by the host).
  void setBase(QWidget* base);
  QWidget* base() const { return m_base; }
  // A layer that covers the whole host (dialogs, menus); it is deleted by whoever closes it.
  void addLayer(QWidget* layer);
  // The toast's own view: positioned by itself, kept above every layer.
  void addToast(QWidget* toast);
  int layerCount() const;

  // The root overlay of the window that shows `context` (the outermost host above it, across
  // the UI zoom's boundary), or nullptr.
  static OverlayHost* of(const QWidget* context);

 Q_SIGNALS:
  void resized();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void childEvent(QChildEvent* e) override;

 private:
  void raiseToasts();

  QPointer<QWidget> m_base;
  QList<QPointer<QWidget>> m_layers;
  QList<QPointer<QWidget>> m_toasts;
};

// The parent of w in the window's tree: its parent widget, or, for the content of the UI zoom,
// the view that shows it.
QWidget* scopeParent(const QWidget* w);
