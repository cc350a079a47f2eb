// The Secret Service's state, asked over the session bus: the collection behind the alias
// "default" (where QtKeychain's libsecret backend writes) and whether it is locked.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QPromise>

#include <functional>
#include <memory>

#include "account/secure_storage.h"

namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");

// Sends the call and hands its reply (an error message when none came in time) to done, on
// the context's thread.
void callSecrets(QObject* context, const QString& path, const QString& interface, const QString& method,
                 const QVariantList& arguments, int boundMs, std::function<void(const QDBusMessage&)> done) {
  QDBusMessage call = QDBusMessage::createMethodCall(kSecrets, path, interface, method);
  call.setArguments(arguments);
  // Nothing here may start a daemon: one started for this call would make a keyring of its own.
  call.setAutoStartService(false);
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, boundMs), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done = std::move(done)] {
    watcher->deleteLater();
    done(watcher->reply());
  });
}

}  // namespace

QFuture<bool> secretStoreOpen(QObject* context, int boundMs) {
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QFuture<bool> future = promise->future();
  const auto answer = [promise](bool open) {
    promise->addResult(open);
    promise->finish();
  };
  if (!QDBusConnection::sessionBus().isConnected()) {
    answer(false);
    return future;
  }
  QPointer<QObject> guard(context);
  callSecrets(context, QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
              QStringLiteral("ReadAlias"), {QStringLiteral("default")}, boundMs,
              [guard, boundMs, answer](const QDBusMessage& reply) {
                const QString path = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                                         ? reply.arguments().constFirst().value<QDBusObjectPath>().path()
                                         : QString();
                // "/" is the service's word for no such collection.
                if (path.isEmpty() || path == QLatin1String("/") || !guard) return answer(false);
                callSecrets(guard, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                            {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")}, boundMs,
                            [answer](const QDBusMessage& locked) {
                              if (locked.type() != QDBusMessage::ReplyMessage || locked.arguments().isEmpty()) return answer(false);
                              const QVariant value = locked.arguments().constFirst().value<QDBusVariant>().variant();
                              answer(value.typeId() == QMetaType::Bool && !value.toBool());
                            });
              });
  return future;
}
