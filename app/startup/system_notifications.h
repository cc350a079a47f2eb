// The operating system's notifications of the application: set up once per process by the main
// window's start (osNotificationsReady tells whether that worked), then shown for newly arrived
// account notifications. Each click on one of them raises the process-wide counter
// notificationClicks, which the main window's home follows. On this system they go to the
// desktop's notification service (org.freedesktop.Notifications on the session bus,
// system_notifications_posix.cpp); without one the set-up fails softly: one log line, and
// notifications stay off. The desktop asks the user nothing before a notification is shown, so
// requestNotificationPermission only marks that it ran.
#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

class NotificationClicks final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(NotificationClicks)

 public:
  explicit NotificationClicks(QObject* parent = nullptr) : QObject(parent) {}
  int value() const { return m_value; }
  void raise() {
    ++m_value;
    Q_EMIT changed(m_value);
  }

 Q_SIGNALS:
  void changed(int value);

 private:
  int m_value = 0;
};
NotificationClicks& notificationClicks();

inline constexpr char kNotificationAppId[] = "Kavrilo.Notifications";
inline constexpr char kNotificationActivator[] = "6f1d2b7e-3c4a-4e8b-9a51-2d7c9e0b4f13";

// Completes when the set-up ended; on failure logs "Khởi tạo thông báo hệ điều hành lỗi: "
// and the error, and osNotificationsReady stays false.
QFuture<void> initNotifications();
bool osNotificationsReady();

// Once per process and only when ready; nothing to ask on this desktop.
void requestNotificationPermission();
bool notificationPermissionAsked();

// One notification with the id (the caller's process-wide counter), the title as its first line
// and the body as its second; fails with the service's error.
QFuture<void> showOsToast(const QString& body, int id, const QString& title);

// An account notification as the operating system shows it.
struct SystemNotice {
  QString title;
  QString message;
};
// Only when ready and the list is not empty: 4 or more give one notification titled "Có <n>
// Thông Báo Mới" with the first one's title as its text; fewer one each, under its title with
// its message. Service texts in title case. Shown one after another; the first failure stops the
// rest and is logged "Hiện thông báo hệ điều hành lỗi: ". The future ends when all is done and
// never fails.
QFuture<void> showNotificationToasts(QList<SystemNotice> notices);

// Tests: forgets the set-up, the permission mark and the shown ids.
void resetNotificationsForTesting();
