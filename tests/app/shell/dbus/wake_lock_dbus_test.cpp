// The keep-awake helper against a fake org.freedesktop.ScreenSaver on the private session bus
// that dbus-run-session gives this program.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <set>

#include "base/keep_awake.h"

namespace {

// Hands out cookies and records which are still held, so the tests can compare the helper's bus
// calls with the game screens that are open. Opening or releasing a screen, or updateWakelock
// after a settings change, leads to Inhibit or UnInhibit calls that arrive only while the event
// loop runs; hence a settle() before the counts are checked. The screen count and the setting are
// shared by the whole process, so the fixture resets both before each of its tests.
class FakeScreenSaver final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  std::set<uint> active;
  int inhibits = 0;
  int uninhibits = 0;

 public Q_SLOTS:
  uint Inhibit(const QString& application, const QString& reason) {
    EXPECT_FALSE(application.isEmpty());
    EXPECT_FALSE(reason.isEmpty());
    ++inhibits;
    active.insert(m_next);
    return m_next++;
  }
  void UnInhibit(uint cookie) {
    ++uninhibits;
    // Erasing gives 0 for a cookie never issued or already returned, so a double release fails
    // here too.
    EXPECT_EQ(active.erase(cookie), 1u) << "unknown cookie " << cookie;
  }

 private:
  uint m_next = 41;
};

// Runs the event loop until the bus calls have been answered.
void settle() {
  // Twenty waits of 5 ms give roughly 100 ms in total, with events handled in each.
  for (int i = 0; i < 20; ++i) QTest::qWait(5);
}

void closeAllScreens() {
  while (openGameScreenCount() > 0) releaseGamePage();
}

TEST(WakeLockDbus, NoServiceGivesOneLogLine) {
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
  QTemporaryFile log;
  ASSERT_TRUE(log.open());
  // Keeps a duplicate of the real stderr, because the next call makes descriptor 2 write to the
  // temporary file.
  const int saved = dup(STDERR_FILENO);
  dup2(log.handle(), STDERR_FILENO);
  setWakeLockServiceForTesting(makePlatformWakeLock());
  setKeepScreenOnCopy(true);
  noteGameScreenOpened();
  noteGameScreenOpened();  // same wanted state: not asked again
  settle();
  closeAllScreens();  // nothing held: nothing to hand back, no second line
  settle();
  // Buffered text must reach the file before descriptor 2 is switched back, or it would land in
  // the real stderr and be missed by the count.
  fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  QFile read(log.fileName());
  ASSERT_TRUE(read.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(read.readAll());
  EXPECT_EQ(text.count(QStringLiteral("[app] Wakelock lỗi: ")), 1) << text.toStdString();
}

class WithService : public ::testing::Test {
 protected:
  void SetUp() override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &fake,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    setWakeLockServiceForTesting(makePlatformWakeLock());
    closeAllScreens();
    setKeepScreenOnCopy(false);
  }
  void TearDown() override {
    // Screens are closed while the fake is still registered, and the loop then runs so that a last
    // UnInhibit can reach it.
    closeAllScreens();
    settle();
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
  }
  FakeScreenSaver fake;
};

TEST_F(WithService, HeldWhileAGameScreenIsOpenWithTheSettingOn) {
  setKeepScreenOnCopy(true);
  updateWakelock();
  settle();
  EXPECT_EQ(fake.inhibits, 0);
  noteGameScreenOpened();
  settle();
  EXPECT_EQ(fake.active.size(), 1u);
  // The count goes 1, 2, 1 without touching 0, so the one cookie stays held and no second Inhibit
  // is sent.
  noteGameScreenOpened();
  releaseGamePage();
  settle();
  EXPECT_EQ(fake.inhibits, 1);
  EXPECT_EQ(fake.active.size(), 1u);
  releaseGamePage();
  settle();
  EXPECT_TRUE(fake.active.empty());
  EXPECT_EQ(fake.uninhibits, 1);
}

TEST_F(WithService, SettingOffNeverInhibitsAndOnWhileOpenInhibitsAtOnce) {
  updateWakelock();
  noteGameScreenOpened();
  settle();
  EXPECT_EQ(fake.inhibits, 0);
  setKeepScreenOnCopy(true);
  // The screen is already open, so no open or release would apply the new setting; this call does.
  updateWakelock();
  settle();
  EXPECT_EQ(fake.active.size(), 1u);
  setKeepScreenOnCopy(false);
  updateWakelock();
  settle();
  EXPECT_TRUE(fake.active.empty());
}

TEST_F(WithService, ReleasedBeforeTheCookieArrivedIsHandedBack) {
  setKeepScreenOnCopy(true);
  updateWakelock();
  noteGameScreenOpened();
  releaseGamePage();  // the Inhibit answer is still on its way
  settle();
  // One Inhibit went out and its cookie, 41 from a new fake, must still come back although the
  // screen closed before it was known.
  EXPECT_EQ(fake.inhibits, 1);
  EXPECT_TRUE(fake.active.empty());
}

}  // namespace

#include "wake_lock_dbus_test.moc"
