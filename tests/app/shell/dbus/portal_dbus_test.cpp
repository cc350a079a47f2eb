// The desktop portal's colour scheme, which the theme mode "system" follows, read from a fake
// org.freedesktop.portal.Desktop on the private session bus.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>

#include <gtest/gtest.h>

#include "shell/system_theme.h"

namespace {

// Stands in for the portal so that watchPlatformColourScheme can be driven over a real bus. In the
// first test the watch reads 1 through Read and turns the scheme dark, then a SettingChanged
// signal carrying 2 turns it light; the second test registers nothing and expects light. The
// object and then the service name are registered before the watch starts, so its first read finds
// an answer.
class FakePortal final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  uint scheme = 1;  // prefers dark

 public Q_SLOTS:
  QDBusVariant Read(const QString& ns, const QString& key) {
    EXPECT_EQ(ns, QStringLiteral("org.freedesktop.appearance"));
    EXPECT_EQ(key, QStringLiteral("color-scheme"));
    // The portal wraps the value twice.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme))));
  }
};

TEST(PortalColourScheme, ReadsThePreferenceAndFollowsItsChanges) {
  // The portal is another peer on the bus: a second connection of its own.
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
  ASSERT_TRUE(bus.isConnected());
  FakePortal portal;
  ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                 QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
  SystemColourScheme scheme;
  watchPlatformColourScheme(scheme);
  EXPECT_TRUE(QTest::qWaitFor([&] { return scheme.isDark(); }, 3000));
  // Counting starts once the scheme is already dark, so the initial read is not included and the
  // signal alone must give exactly 1.
  int changes = 0;
  QObject::connect(&scheme, &SystemColourScheme::changed, &scheme, [&] { ++changes; });
  QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                   QStringLiteral("org.freedesktop.portal.Settings"),
                                                   QStringLiteral("SettingChanged"));
  signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
         << QVariant::fromValue(QDBusVariant(QVariant::fromValue(uint(2))));
  // The fake's own scheme stays 1, so the turn to light has to come from the value in the signal;
  // reading again would still give dark.
  ASSERT_TRUE(bus.send(signal));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !scheme.isDark(); }, 3000));
  EXPECT_EQ(changes, 1);
  bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
  bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
}

TEST(PortalColourScheme, WithoutAPortalStaysLight) {
  SystemColourScheme scheme;
  watchPlatformColourScheme(scheme);
  // Nothing signals the absence of a portal, so a fixed wait gives a wrong change time to show.
  QTest::qWait(100);
  EXPECT_FALSE(scheme.isDark());
}

}  // namespace

#include "portal_dbus_test.moc"
