// Modal dialogs as layers of the window's root overlay: a scrim over the window and a panel
// centred on it. A dialog ends with a value or without one (Escape, a click outside when it is
// dismissible); its layer is deleted when it ends.
#pragma once

#include <QFuture>
#include <QVariant>
#include <QWidget>

#include <functional>

#include "kit/app_icons.h"

class DialogLayer final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(DialogLayer)

 public:
  DialogLayer(QWidget* panel, int maxWidth, bool dismissible, QWidget* parent = nullptr);
  QWidget* panel() const { return m_panel; }
  // Ends the dialog with that value (an invalid QVariant: no value) and removes the layer.
  void finish(const QVariant& value = QVariant());
  bool isFinished() const { return m_finished; }
  // The layer that shows w, or nullptr.
  static DialogLayer* of(const QWidget* w);

 Q_SIGNALS:
  void finished(const QVariant& value);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool focusNextPrevChild(bool next) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placePanel();

  QWidget* m_panel;
  int m_maxWidth;
  bool m_dismissible;
  bool m_finished = false;
};

// Opens a dialog over the window that shows context; nullptr when there is no root overlay.
DialogLayer* openDialog(QWidget* context, QWidget* panel, int maxWidth, bool dismissible = true);

// The standard panel of a dialog: an optional icon in its colour, a bold 17 px title, the body
// widget and the action row, in a surface card with 24 px corners.
QWidget* makeDialogPanel(AppIcon icon, const QColor& iconColour, const QString& title,
                         QWidget* body, QWidget* actions, bool centred = true, int iconSize = 26);

// The confirmation of a destructive or far-reaching action. Completes with true only when the
// confirm button was pressed; false on cancel and on every other way of closing (or when the
// window has no overlay).
QFuture<bool> showConfirmDialog(QWidget* context, const QColor& colour, AppIcon icon,
                                const QString& message, const QString& confirmLabel,
                                const QString& title,
                                const QString& cancelLabel = QStringLiteral("Ở Lại"));
// The same question under a header icon of its own (drawn iconSize px), the confirm button
// keeping `icon`: the library's delete questions show a larger mark than their button.
QFuture<bool> showConfirmDialog(QWidget* context, const QColor& colour, AppIcon icon,
                                const QString& message, const QString& confirmLabel,
                                const QString& title, const QString& cancelLabel,
                                AppIcon headerIcon, int iconSize);
