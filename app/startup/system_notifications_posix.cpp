/*
 * Talks to the desktop's notification service over the session bus without blocking the UI thread.
 * Set-up asks the service for its information and, if it answers, connects its two signals; only
 * then does ready become true and showNotificationToasts send anything. The id of an accepted
 * notification goes into shown, by which onActionInvoked tells this process's clicks from others.
 * One NotificationLink holds this state and is the context of the pending calls, whose replies
 * finish the promise behind the returned future.
 */
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPromise>
#include <QSet>
#include <QVariantMap>

#include <memory>

#include "base/app_errors.h"
#include "base/app_log.h"
#include "base/async.h"
#include "base/coroutine.h"
#include "base/text_case.h"
#include "startup/system_notifications.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Receives the service's signals for the notifications this process showed.
class NotificationLink final : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  bool ready = false;
  // Kept apart from ready: resetNotificationsForTesting clears ready but not this, so a repeated
  // set-up does not connect the signals again and count a click twice.
  bool connected = false;
  bool permissionAsked = false;
  int nextToastId = 1;
  QSet<uint> shown;  // the service's ids of this process's notifications

  // Shows the notices one after another; the first failure ends the call.
  QFuture<void> showAll(QList<SystemNotice> notices);

 public Q_SLOTS:
  void onActionInvoked(uint id, const QString& action) {
    // A click on the notification's body is its default action; other processes' notifications
    // are not ours to follow.
    if (action == QLatin1String("default") && shown.contains(id)) notificationClicks().raise();
  }
  void onClosed(uint id, uint reason) {
    Q_UNUSED(reason);
    shown.remove(id);
  }
};

NotificationLink& link() {
  static auto* l = new NotificationLink(QCoreApplication::instance());
  return *l;
}

void logSetUpFailure(const QString& error) { appLogError(QStringLiteral("Khởi tạo thông báo hệ điều hành"), error); }

}  // namespace

NotificationClicks& notificationClicks() {
  static auto* clicks = new NotificationClicks(QCoreApplication::instance());
  return *clicks;
}

bool osNotificationsReady() { return link().ready; }

bool notificationPermissionAsked() { return link().permissionAsked; }

void requestNotificationPermission() {
  NotificationLink& l = link();
  // A call made too early leaves no mark, so a later one, once ready, still sets it.
  if (!l.ready || l.permissionAsked) return;
  l.permissionAsked = true;
}

QFuture<void> initNotifications() {
  // After a failed set-up ready is still false, so calling again makes a new attempt.
  if (link().ready) return readyFuture();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    logSetUpFailure(QStringLiteral("không có D-Bus phiên: ") + bus.lastError().message());
    return readyFuture();
  }
  // Asking for the server's information starts an activatable service and fails without one.
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetServerInformation"));
  // Without an answer in 5000 ms the call ends as an error, so the promise is finished in that
  // case too.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), &link());
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &link(), [watcher, promise] {
    // This runs inside the watcher's own signal, so its deletion waits until control is back in
    // the event loop.
    watcher->deleteLater();
    const QDBusPendingReply<QString, QString, QString, QString> reply = *watcher;
    if (reply.isError()) {
      logSetUpFailure(reply.error().message());
    } else {
      QDBusConnection bus = QDBusConnection::sessionBus();
      NotificationLink& l = link();
      if (!l.connected) {
        l.connected = bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), &l,
                                  SLOT(onActionInvoked(uint, QString))) &&
                      bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), &l,
                                  SLOT(onClosed(uint, uint)));
      }
      // Both signals must be connected: without them clicks could not be followed, and
      // notifications stay off.
      l.ready = l.connected;
      if (!l.ready) logSetUpFailure(bus.lastError().message());
    }
    promise->finish();
  });
  return promise->future();
}

QFuture<void> showOsToast(const QString& body, int id, const QString& title) {
  Q_UNUSED(id);  // the service numbers notifications itself; ours only orders them
  // In the arguments below, uint(0) replaces no earlier notification, so each call shows a new
  // one, and int(-1) leaves its lifetime to the service. The casts fix the D-Bus types.
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("kavrilo")}};
  // The "default" action makes the body clickable; it shows no button.
  call << QStringLiteral("Kavrilo") << uint(0) << QString() << title << body
       << QStringList{QStringLiteral("default"), QStringLiteral("Mở")} << hints << int(-1);
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000), &link());
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &link(), [watcher, promise] {
    watcher->deleteLater();
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) {
      promise->setException(AppError(reply.error().message()));
    } else {
      link().shown.insert(reply.value());
    }
    promise->finish();
  });
  return promise->future();
}

// A coroutine: notices is taken by value so that its frame owns the list across the waits.
QFuture<void> NotificationLink::showAll(QList<SystemNotice> notices) {
  struct Toast {
    QString title, body;
  };
  QList<Toast> toasts;
  // Five notices give the single toast "Có 5 Thông Báo Mới"; three give three toasts.
  if (notices.size() > 3) {
    toasts.append({QStringLiteral("Có %1 Thông Báo Mới").arg(notices.size()), titleCase(notices.first().title)});
  } else {
    for (const SystemNotice& n : notices) toasts.append({titleCase(n.title), titleCase(n.message)});
  }
  try {
    for (const Toast& t : toasts) {
      QFuture<void> shownOne = showOsToast(t.body, nextToastId++, t.title);
      // The next toast is not sent before the service has answered this one. A failure is thrown
      // here and caught below, so the returned future ends normally.
      co_await shownOne;
    }
  } catch (const std::exception& e) {
    appLogError(QStringLiteral("Hiện thông báo hệ điều hành"), errorText(e));
  }
}

QFuture<void> showNotificationToasts(QList<SystemNotice> notices) {
  if (!osNotificationsReady() || notices.isEmpty()) return readyFuture();
  return link().showAll(std::move(notices));
}

void resetNotificationsForTesting() {
  link().ready = false;
  link().permissionAsked = false;
  link().shown.clear();
}

#include "system_notifications_posix.moc"
