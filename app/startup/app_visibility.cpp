/*
 * Works out whether the user can see the application and signals when the answer changes. An
 * application-wide event filter notes which windows were exposed and schedules one update for the
 * next turn of the event loop; update then reads the windows and emits only when the result
 * differs. m_seen tells a window that lost its exposure from one that has not reached the screen
 * yet.
 */
#include "startup/app_visibility.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

AppVisibility* AppVisibility::instance() {
  // The guarded pointer turns null when the application object deletes its child, so a later
  // application object gets a new instance.
  static QPointer<AppVisibility> one;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return nullptr;
  if (!one) one = new AppVisibility(app);
  return one;
}

bool appHidden() {
  const AppVisibility* v = AppVisibility::instance();
  return v && v->hidden();
}

AppVisibility::AppVisibility(QObject* parent) : QObject(parent) {
  // Windows exposed before the filter was installed sent their expose events unseen, so they are
  // noted here.
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->isVisible() && w->isExposed()) markSeen(w);
  // Expose, state and show events of every window pass the application's filter.
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, &AppVisibility::scheduleUpdate);
  update();
}

bool AppVisibility::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Expose:
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Close:
      break;
    default:
      return false;
  }
  auto* window = qobject_cast<QWindow*>(watched);
  if (!window) return false;
  if (event->type() == QEvent::Expose && window->isExposed()) {
    markSeen(window);
  } else if (event->type() == QEvent::Hide) {
    // Shown again later, it counts as shown until its first exposure.
    forget(window);
  }
  scheduleUpdate();
  return false;
}

void AppVisibility::markSeen(QWindow* window) {
  if (m_seen.contains(window)) return;
  m_seen.insert(window, connect(window, &QObject::destroyed, this, [this, window] {
    m_seen.remove(window);
    scheduleUpdate();
  }));
}

void AppVisibility::forget(const QWindow* window) {
  const auto it = m_seen.find(window);
  if (it == m_seen.end()) return;
  // Without this, a window exposed again later would carry two watches on its destruction.
  disconnect(it.value());
  m_seen.erase(it);
}

void AppVisibility::scheduleUpdate() {
  // The events come before the window's visibility settles (a hide event precedes the hide);
  // one look after them all.
  if (m_scheduled) return;
  m_scheduled = true;
  QTimer::singleShot(0, this, [this] {
    m_scheduled = false;
    update();
  });
}

bool AppVisibility::windowShown(QWindow* window) const {
  if (window->windowStates() & Qt::WindowMinimized) return false;
  return window->isExposed() || !m_seen.contains(window);
}

void AppVisibility::update() {
  const Qt::ApplicationState state = QGuiApplication::applicationState();
  bool hidden = state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
  if (!hidden) {
    bool any = false, shown = false;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
      if (!w->isVisible()) continue;
      const Qt::WindowType type = w->type();
      if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop) continue;
      any = true;
      if (windowShown(w)) {
        shown = true;
        break;
      }
    }
    // With no window that counts, the application is not hidden. One minimised window alone makes
    // it hidden; a second, exposed one makes it shown.
    hidden = any && !shown;
  }
  if (hidden == m_hidden) return;
  m_hidden = hidden;
  Q_EMIT hiddenChanged(hidden);
}
