// The desktop's screensaver service: Inhibit answers a cookie that UnInhibit later hands back.
// Calls are asynchronous; when the display may sleep again before the cookie arrived, the
// cookie is handed back as soon as it comes.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QPromise>

#include <optional>

#include "base/keep_awake.h"
#include "base/async.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

// Outlives the service object while a call is on its way.
struct LockState {
  // The caller's latest wish, noted even when no call is sent; an Inhibit answer is checked
  // against it on arrival.
  bool wanted = false;
  // True from the sending of Inhibit until its answer, so that a second request in between sends
  // nothing and cannot obtain a second cookie.
  bool inhibitPending = false;
  std::optional<uint> cookie;
};

// Needs a cookie to be present. The cookie is forgotten as it is sent, so it goes back once; no
// answer is waited for, so the destructor can use this without blocking on one.
void releaseCookie(LockState& s) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kScreenSaverPath, kInterface, QStringLiteral("UnInhibit"));
  call << *s.cookie;
  s.cookie.reset();
  QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

class ScreenSaverWakeLock final : public WakeLockService {
 public:
  ~ScreenSaverWakeLock() override {
    // An Inhibit answer still under way finds this false in the shared state and hands its cookie
    // back, although the object is gone.
    m_s->wanted = false;
    if (m_s->cookie) releaseCookie(*m_s);
  }

  QFuture<void> inhibit(bool keepOn) override {
    m_s->wanted = keepOn;
    // QPromise can only be moved; the shared pointer lets the answer's handler hold it after this
    // function has returned.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
      promise->setException(AppError(QStringLiteral("không có D-Bus phiên")));
      promise->finish();
      return future;
    }
    QDBusMessage call;
    if (keepOn) {
      // On, off, on while the first Inhibit is under way sends one call: the last two only change
      // the wish, and the cookie is kept when it arrives.
      if (m_s->cookie || m_s->inhibitPending) {
        promise->finish();
        return future;
      }
      call = QDBusMessage::createMethodCall(kService, kScreenSaverPath, kInterface, QStringLiteral("Inhibit"));
      call << QCoreApplication::applicationName() << QStringLiteral("Đang chơi game");
      m_s->inhibitPending = true;
    } else {
      if (!m_s->cookie) {
        // Nothing held (or the Inhibit answer is still on its way and will be handed back).
        promise->finish();
        return future;
      }
      call = QDBusMessage::createMethodCall(kService, kScreenSaverPath, kInterface, QStringLiteral("UnInhibit"));
      call << *m_s->cookie;
      // Dropped before the answer, so that a request to keep the display on that follows at once
      // sends a new Inhibit instead of relying on this cookie.
      m_s->cookie.reset();
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, QCoreApplication::instance(),
                     [s = m_s, promise, keepOn, watcher]() {
                       watcher->deleteLater();
                       const QDBusMessage reply = watcher->reply();
                       // Cleared on failure as well; otherwise later requests to keep the display
                       // on would finish without sending anything.
                       if (keepOn) s->inhibitPending = false;
                       if (reply.type() == QDBusMessage::ErrorMessage) {
                         promise->setException(AppError(reply.errorName() + QStringLiteral(": ") +
                                                        reply.errorMessage()));
                       } else if (keepOn && !reply.arguments().isEmpty()) {
                         s->cookie = reply.arguments().constFirst().toUInt();
                         if (!s->wanted) releaseCookie(*s);
                       }
                       promise->finish();
                     });
    return future;
  }

 private:
  std::shared_ptr<LockState> m_s = std::make_shared<LockState>();
};

}  // namespace

std::unique_ptr<WakeLockService> makePlatformWakeLock() {
  return std::make_unique<ScreenSaverWakeLock>();
}
