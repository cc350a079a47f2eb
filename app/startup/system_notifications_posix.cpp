#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPromise>
#include <QSet>
#include <QVariantMap>

#include <memory>

// PENDING-I19 #include "base/text_case.h"
#include "base/app_log.h"
#include "base/async.h"
#include "startup/system_notifications.h"

namespace {
QString titleCase(const QString& s) { return s; }  // PENDING-I19
}  // namespace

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
  bool connected = false;
  QSet<uint> shown;  // the service's ids of this process's notifications

 public Q_SLOTS:
  void onActionInvoked(uint id, const QString& action) {
    Q_UNUSED(action);
    if (shown.contains(id)) notificationTaps().raise();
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

int g_counter = 0;

}  // namespace

NotificationTaps& notificationTaps() {
  static auto* taps = new NotificationTaps(QCoreApplication::instance());
  return *taps;
}

bool notificationsReady() { return link().ready; }

QFuture<void> initNotifications() {
  if (link().ready) return readyFuture();
  auto fail = [](const QString& error) {
    appLogError(QStringLiteral("Khởi tạo thông báo hệ điều hành"), error);
    return readyFuture();
  };
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return fail(QStringLiteral("không có D-Bus phiên: ") + bus.lastError().message());
  // Asking for the server's information starts an activatable service and fails without one.
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetServerInformation"));
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), &link());
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &link(), [watcher, promise] {
    watcher->deleteLater();
    const QDBusPendingReply<QString, QString, QString, QString> reply = *watcher;
    if (reply.isError()) {
      // A desktop without a notification service is no fault: the window's own toasts remain.
      if (reply.error().type() != QDBusError::ServiceUnknown)
        appLogError(QStringLiteral("Khởi tạo thông báo hệ điều hành"), reply.error().message());
    } else {
      QDBusConnection bus = QDBusConnection::sessionBus();
      NotificationLink& l = link();
      if (!l.connected) {
        l.connected = bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), &l,
                                  SLOT(onActionInvoked(uint, QString))) &&
                      bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), &l,
                                  SLOT(onClosed(uint, uint)));
      }
      l.ready = l.connected;
      if (!l.ready) appLogError(QStringLiteral("Khởi tạo thông báo hệ điều hành"), bus.lastError().message());
    }
    promise->finish();
  });
  return promise->future();
}

QFuture<void> showSystemNotification(int id, const QString& title, const QString& body) {
  Q_UNUSED(id);  // the service numbers notifications itself; ours only orders them
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("kavrilo")}};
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

void showNotificationToasts(const QList<SystemNotice>& notices) {
  if (!notificationsReady() || notices.isEmpty()) return;
  auto show = [](const QString& title, const QString& body) {
    showSystemNotification(++g_counter, title, body).then(&link(), [](QFuture<void> f) {
      try {
        f.waitForFinished();
      } catch (const AppError& e) {
        appLogError(QStringLiteral("Hiện thông báo hệ điều hành"), e.text());
      }
    });
  };
  if (notices.size() >= 4) {
    show(titleCase(notices.first().title), QStringLiteral("Có %1 Thông Báo Mới").arg(notices.size()));
    return;
  }
  for (const SystemNotice& n : notices) show(titleCase(n.title), titleCase(n.message));
}

void resetNotificationsForTesting() {
  link().ready = false;
  link().shown.clear();
}

#include "system_notifications_posix.moc"
