// Whether the application is hidden, for everything that stops working while nobody looks (the
// remote-screen viewer, the cloud tab previews, the running games' thumbnails, the game in
// front). The platform's own lifecycle says too little: X11 reports a minimised window as merely
// inactive, never hidden. So the state is read from the windows themselves: the application is
// hidden while every window it shows is minimised or no longer exposed (or while the platform
// says hidden or suspended). Popups and tooltips do not count; a window that was never exposed
// yet counts as shown, so a window on its way to the screen (or a process that shows no window,
// as a test without one) is not hidden. Process-wide, as the application's state is; UI thread
// only.
#pragma once

#include <QObject>
#include <QHash>
#include <QMetaObject>

class QWindow;

class AppVisibility final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AppVisibility)

 public:
  // The process's one, made on first use and owned by the application; null without a
  // QGuiApplication.
  static AppVisibility* instance();

  bool hidden() const { return m_hidden; }

 Q_SIGNALS:
  // Only on a change.
  void hiddenChanged(bool hidden);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit AppVisibility(QObject* parent);
  void scheduleUpdate();
  void update();
  bool windowShown(QWindow* window) const;
  void markSeen(QWindow* window);
  void forget(const QWindow* window);

  // The windows exposed at least once since they were last shown, with their watch on being
  // destroyed.
  QHash<const QWindow*, QMetaObject::Connection> m_seen;
  bool m_hidden = false;
  bool m_scheduled = false;
};

// The instance's state; false without a QGuiApplication.
bool appHidden();
