// The operating system's notifications of the application: set up once per process (display
// name "Kavrilo"), then shown for newly arrived account notifications. Each tap on one of them
// raises the process-wide counter notificationTaps, which the main window's home listens to.
// On this system they go to the desktop's notification service (org.freedesktop.Notifications
// on the session bus, system_notifications_posix.cpp); without one the set-up fails softly:
// one log line, and notifications stay off.
#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

class NotificationTaps final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(NotificationTaps)

 public:
  explicit NotificationTaps(QObject* parent = nullptr) : QObject(parent) {}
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
NotificationTaps& notificationTaps();

inline constexpr char kNotificationAppId[] = "Kavrilo.Notifications";
inline constexpr char kNotificationActivator[] = "6f1d2b7e-3c4a-4e8b-9a51-2d7c9e0b4f13";

// Completes when the set-up ended; on failure logs "Khởi tạo thông báo hệ điều hành lỗi: "
// and the error, and a later call tries again.
QFuture<void> initNotifications();
bool notificationsReady();

// One notification: its number (the caller's process-wide counter), title and text. Fails with
// the service's error.
QFuture<void> showSystemNotification(int id, const QString& title, const QString& body);

// An account notification as the operating system shows it.
struct SystemNotice {
  QString title;
  QString message;
};
// Only when ready and the list is not empty: 4 or more give one notification "Có <n> Thông Báo
// Mới" under the first one's title; fewer one each. Titles and texts in title case; a failure is
// logged "Hiện thông báo hệ điều hành lỗi: ".
void showNotificationToasts(const QList<SystemNotice>& notices);

// Tests: forgets the set-up.
void resetNotificationsForTesting();
