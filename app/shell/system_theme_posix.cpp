// The freedesktop portal's "org.freedesktop.appearance" "color-scheme": 1 prefers dark, 2 light,
// 0 no preference (light). Read once asynchronously, then followed through SettingChanged.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include "shell/system_theme.h"

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The portal answers the value wrapped in one or two variants.
uint unwrap(QVariant v) {
  while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
    v = v.value<QDBusVariant>().variant();
  return v.toUInt();
}

class PortalListener final : public QObject {
  Q_OBJECT

 public:
  explicit PortalListener(SystemColourScheme* scheme) : QObject(scheme), m_scheme(scheme) {}

 public Q_SLOTS:
  void settingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
    if (ns == kNamespace && key == kKey) m_scheme->setDark(unwrap(value.variant()) == 1);
  }

 private:
  SystemColourScheme* m_scheme;
};

}  // namespace

void watchPlatformColourScheme(SystemColourScheme& scheme) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  auto* listener = new PortalListener(&scheme);
  // The slot's QDBusVariant argument must be a known type before the signal is matched to it.
  qRegisterMetaType<QDBusVariant>();
  bus.connect(kPortal, kPath, kSettings, QStringLiteral("SettingChanged"), listener,
              SLOT(settingChanged(QString, QString, QDBusVariant)));
  QDBusMessage read = QDBusMessage::createMethodCall(kPortal, kPath, kSettings, QStringLiteral("Read"));
  read << kNamespace << kKey;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), listener);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, listener, [watcher, &scheme]() {
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
      scheme.setDark(unwrap(reply.arguments().constFirst()) == 1);
  });
}

#include "system_theme_posix.moc"
