// Toasts: the one short message card of a window that reports the outcome of a user action. It
// slides in at the top right of the root overlay, stays its duration (3 s; 2 s for light
// confirmations) and fades out in 180 ms. A newer toast dismisses the current one at once; the
// old one fades out under it. No timer of a toast outlives its view.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "base/app_clock.h"
#include "kit/app_icons.h"

enum class ToastType { Success, Error, Warning, Info };

struct ToastColours {
  QColor base, deep;
  AppIcon icon;
};
ToastColours toastColours(ToastType type);

class ToastView;

// One toast from its request until its view is gone.
class ActiveToast final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ActiveToast)

 public:
  ActiveToast(QString text, ToastType type) : m_text(std::move(text)), m_type(type) {}
  const QString& text() const { return m_text; }
  ToastType type() const { return m_type; }
  bool isDismissing() const { return m_dismissing; }
  ToastView* entry() const { return m_entry; }

 Q_SIGNALS:
  void dismissingChanged();

 private:
  friend class ToastView;
  friend void dismissToast(const std::shared_ptr<ActiveToast>& toast);
  friend void showToast(QWidget* context, const QString& message, ToastType type, int durationMs);

  QString m_text;
  ToastType m_type;
  QPointer<ToastView> m_entry;
  std::unique_ptr<TimerHandle> m_displayTimer;
  std::unique_ptr<TimerHandle> m_fadeTimer;
  bool m_dismissing = false;
};

// Shows a toast in the root overlay of the window that shows context; nothing without one.
void showToast(QWidget* context, const QString& message, ToastType type = ToastType::Success,
               int durationMs = 3000);
// Starts the fade-out; ignored when already dismissing or removed.
void dismissToast(const std::shared_ptr<ActiveToast>& toast);
// The toast shown last, until its view is gone.
std::shared_ptr<ActiveToast> currentToast();

// The overlay view of one toast: a painted card with the kind's icon, the message and a close
// button.
class ToastView final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ToastView)

 public:
  ToastView(std::shared_ptr<ActiveToast> toast, QWidget* host);
  ~ToastView() override;
  // 0 hidden .. 1 shown (after the slide and fade).
  double shownFraction() const { return m_shown; }
  bool isEntered() const { return m_entered; }
  QRect closeButtonRect() const;
  QSize cardSize() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void place();
  void animateTo(double target);

  std::shared_ptr<ActiveToast> m_toast;
  bool m_entered = false;
  bool m_closeHovered = false;
  double m_shown = 0;
  class QVariantAnimation* m_anim;
};
