// The root overlay of a window: the window's frame at the bottom, then the dialog and menu
// layers in the order they were opened, and the toast always on top, so that a toast stays
// above an open dialog. It is the content the UI zoom scales, so dialogs, menus and toasts
// follow the zoom like everything else. A layer takes the keyboard while it is open; when it
// closes (hides or goes away) holding it, the widget that had the keyboard before it opened gets
// it back, so keys reach the game again after a menu or a dialog.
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
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void raiseToasts();
  // Gives the keyboard back to the widget that had it before `layer` opened.
  void returnKeyboard(const QObject* layer, bool layerHolds);

  struct KeyboardOwner {
    const QObject* layer;
    QPointer<QWidget> owner;
  };
  QList<KeyboardOwner> m_keyboardOwners;

  QPointer<QWidget> m_base;
  QList<QPointer<QWidget>> m_layers;
  QList<QPointer<QWidget>> m_toasts;
};

// The parent of w in the window's tree: its parent widget, or, for the content of the UI zoom,
// the view that shows it.
QWidget* scopeParent(const QWidget* w);
