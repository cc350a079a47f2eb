// The account's notifications in a real main window under Xvfb, over the real account
// controller, the local test service (TLS on 127.0.0.1) and the real keyring on the private
// session bus: the notifications page with its marks, and the desktop notifications of new
// ones shown by a real notification service (python3-dbusmock's notification daemon on the
// same private bus), whose clicks open the page on the account tab.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include "account/account_controller.h"
#include "account/account_forms.h"
#include "account/secure_storage.h"
#include "account/ui/account_page.h"
#include "account/ui/notifications_page.h"
#include "account/ui/sign_in_page.h"
#include "account_service.h"
#include "account_ui_support.h"
#include "base/text_case.h"
#include "kit/pull_to_refresh.h"
#include "kit/toast.h"
#include "notification_service.h"
#include "startup/system_notifications.h"
#include "../../library/library_test_support.h"

namespace accountui {

// Serves both as the bus name the calls are sent to and as the interface whose method and signal
// are mocked. kMock is the separate interface through which dbusmock itself is controlled.
const QString kDaemon = QStringLiteral("org.freedesktop.Notifications");
const QString kDaemonPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");

// python3-dbusmock's notification daemon on the session bus, for as long as the object lives.
class NotificationDaemon {
 public:
  // Tries the import in a child Python process. A missing interpreter makes waitForFinished return
  // false, and a missing module gives a non-zero exit code, so both come out as "not available".
  // exitStatus is looked at before exitCode because the code means something only after a normal
  // exit.
  static bool available() {
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
  }
  // A started process is not yet a reachable service: Python still has to load the template and
  // claim the name. So the second wait polls the bus until the name is registered, and calls made
  // after a true result find an owner.
  bool start() {
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"), QStringLiteral("notification_daemon")});
    if (!m_process.waitForStarted(30000)) return false;
    return waitUntil([] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(kDaemon).value(); }, 30000);
  }
  // Asks politely first and kills after 20 seconds. The last wait collects a killed process, so
  // that the name is free on the bus and QProcess is not destroyed while its child runs; after a
  // normal end it returns at once.
  ~NotificationDaemon() {
    m_process.terminate();
    if (!m_process.waitForFinished(20000)) m_process.kill();
    m_process.waitForFinished(20000);
  }
  // Blocks until the daemon answers, for at most 20 seconds. A D-Bus error comes back as a message
  // of another type instead of a failure here, so a caller that needs the result must look at the
  // type, as shown() does.
  QDBusMessage mock(const QString& method, const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(kDaemon, kDaemonPath, kMock, method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 20000);
  }
  // (title, body) of every Notify so far.
  QList<QPair<QString, QString>> shown() {
    const QDBusMessage reply = mock(QStringLiteral("GetMethodCalls"), {QStringLiteral("Notify")});
    QList<QPair<QString, QString>> out;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return out;
    // Must be const: the const overloads of beginArray and beginStructure read, the non-const ones
    // write. Reading is sequential, so the begin and end calls have to follow the shape of the
    // reply, an array of (time, arguments), and the time must be taken out even though nothing
    // uses it.
    const QDBusArgument calls = reply.arguments().first().value<QDBusArgument>();
    calls.beginArray();
    while (!calls.atEnd()) {
      qulonglong when = 0;
      QVariantList args;
      calls.beginStructure();
      calls >> when >> args;
      calls.endStructure();
      // Arguments may arrive still wrapped in a QDBusVariant or already unwrapped, and both give
      // the plain string. Notify takes application name, replaced id, icon, title, body, so the
      // title is argument 3 and the body 4. An index past the end gives an empty string.
      auto text = [&](int i) {
        const QVariant v = args.value(i);
        return v.canConvert<QDBusVariant>() ? v.value<QDBusVariant>().variant().toString() : v.toString();
      };
      out.append({text(3), text(4)});
    }
    calls.endArray();
    return out;
  }
  // Empties the daemon's record of calls, so that the next shown() starts from nothing. The ids go
  // on counting: the click test still uses id 1 after several clears.
  void clear() { mock(QStringLiteral("ClearCalls"), {}); }
  // Plays the user's click by having the daemon emit ActionInvoked(id, action). The id must stay a
  // uint to match the "u" in the signature, and the inner list travels as one argument. The call
  // returns when the daemon has answered; the application handles the signal later in its event
  // loop, so tests wait for the effect.
  void click(uint id, const QString& action) {
    mock(QStringLiteral("EmitSignal"), {kDaemon, QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                                        QVariant::fromValue(QVariantList{QVariant::fromValue(id), action})});
  }
  // Replaces the daemon's Notify with Python code (args, self.next_id, ret).
  void setNotify(const QString& code) {
    // The code's "ret" becomes the reply, so it must hand out an id and advance self.next_id
    // itself, or two notifications would share one. A later call replaces the earlier code. Calls
    // are recorded before the code runs, so one that raises still appears in shown().
    mock(QStringLiteral("AddMethod"), {kDaemon, QStringLiteral("Notify"), QStringLiteral("susssasa{sv}i"), QStringLiteral("u"), code});
  }

 private:
  QProcess m_process;
};

// Fixture for both halves of the tests: it puts a NotificationsPage over the real controller into
// the main window, and a notification part into the local service to feed it. Tests call open()
// before signIn() so that the window is there when the account's state changes. The desktop
// notification state lives outside the fixture, so it is reset both before and after a test to
// keep one test from leaking into the next.
class NotificationsTest : public ServiceWindowTest {
 protected:
  void SetUp() override {
    accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"), QStringLiteral("an@example.org"));
    ASSERT_NO_FATAL_FAILURE(startAccount());
    resetNotificationsForTesting();
  }
  void TearDown() override {
    ServiceWindowTest::TearDown();
    resetNotificationsForTesting();
  }
  // Takes the shared page set and replaces just the factory of the notifications page. The factory
  // captures the controller's raw pointer, so the controller must outlive the window.
  void open(QSize size = {600, 720}) {
    HomePages pages = accountPages(account.get());
    AccountController* a = account.get();
    pages.notifications = [a](HomeShell&) -> QWidget* { return new NotificationsPage(a); };
    ASSERT_NO_FATAL_FAILURE(showWindow(std::move(pages), size));
    settle();
  }
  void signIn() {
    hometest::await(account->login(QStringLiteral("an"), QStringLiteral("matkhau123")));
    settle();
  }
  // Looks the widget up afresh on each call and gives null when it is not on screen. Tests call it
  // again after a wait instead of keeping the pointer, since a rebuild may have replaced the
  // widget.
  NotificationsPage* page() { return shown<NotificationsPage>(host(), QStringLiteral("notificationsPage")); }
  NotificationTile* tile(const QString& id) { return shown<NotificationTile>(host(), QStringLiteral("notification-") + id); }

  // A member initialiser, so the part joins the service when the fixture is constructed, before
  // SetUp runs.
  testservice::NotificationService& notifications = addPart<testservice::NotificationService>();
};

// --- the page

TEST_F(NotificationsTest, NotificationsPageReadOneReadAllAndFailures) {
  open();
  signIn();
  window->shell->selectTab(HomeTab::account);
  ASSERT_TRUE(waitUntil([&] { return shown<AccountNavTile>(host(), QStringLiteral("notifications")) != nullptr; }, 20000));
  xclick(shown<AccountNavTile>(host(), QStringLiteral("notifications")));
  // The page alone is not enough: items() is unset until a load succeeds, and an empty list is a
  // set value. Waiting for it keeps the "empty" check below from running during the load.
  ASSERT_TRUE(waitUntil([&] { return page() && page()->items(); }, 20000));
  settle();
  EXPECT_NE(shown<QWidget>(host(), QStringLiteral("empty")), nullptr);
  EXPECT_EQ(page()->readAllButton(), nullptr);
  shoot(host(), QStringLiteral("notifications-empty"));
  window->shell->accountStack()->pop();
  settle();

  notifications.add(QStringLiteral("n1"), QStringLiteral("bảo trì máy chủ"), QStringLiteral("tối nay từ 22 giờ"),
                    QStringLiteral("2026-07-03T02:05:00Z"), true);
  notifications.add(QStringLiteral("n2"), QStringLiteral("game mới: (rồng) \"huyền thoại\""), QString(),
                    QStringLiteral("2026-07-04T10:30:00Z"));
  // Has the oldest time but is added third. That separates the two possible orders: the list
  // expected below, n3, n4, n2, n1, is the reverse of adding, while sorting by time would put n4
  // last.
  notifications.add(QStringLiteral("n4"), QStringLiteral("sự kiện"), QStringLiteral("x"), QStringLiteral("2026-07-02T08:00:00Z"));
  notifications.add(QStringLiteral("n3"),
                    QStringLiteral("quà tặng cuối tuần cho mọi tài khoản đã xác minh email, nhận trong mục quà trước chủ nhật"),
                    QStringLiteral("xem tại https://kavrilo.example/qua"), QStringLiteral("2026-07-05T08:00:00Z"));
  hometest::await(account->syncAccount());
  EXPECT_EQ(account->unreadCount(), 3);
  // The tab rebuilds on the sync's news: the tile of the new count.
  ASSERT_TRUE(waitUntil([&] {
    // The tile can be missing for a moment while the tab is rebuilt, hence the null check before
    // its count is read. Of the four added, n1 is already read, which leaves 3.
    AccountNavTile* t = shown<AccountNavTile>(host(), QStringLiteral("notifications"));
    return t && t->count() == 3;
  }, 20000));
  settle();
  xclick(shown<AccountNavTile>(host(), QStringLiteral("notifications")));
  ASSERT_TRUE(waitUntil([&] { return page() && page()->tiles().size() == 4; }, 20000));
  settle();
  QStringList order;
  for (NotificationTile* t : page()->tiles()) order.append(t->item().id);
  EXPECT_EQ(order, (QStringList{"n3", "n4", "n2", "n1"}));
  ASSERT_NE(page()->readAllButton(), nullptr);
  EXPECT_EQ(page()->readAllButton()->toolTip(), u8("Đọc Hết"));
  // Words are capitalised even behind a bracket or a quotation mark, while the link in the next
  // check keeps its case. An empty message, as in n2, makes no text block at all.
  EXPECT_EQ(shown<TextBlock>(tile(QStringLiteral("n2")), QStringLiteral("title"))->text(), u8("Game Mới: (Rồng) \"Huyền Thoại\""));
  EXPECT_EQ(shown<TextBlock>(tile(QStringLiteral("n3")), QStringLiteral("message"))->text(), u8("Xem Tại https://kavrilo.example/qua"));
  EXPECT_EQ(shown<TextBlock>(tile(QStringLiteral("n2")), QStringLiteral("message")), nullptr);
  EXPECT_EQ(shown<TextBlock>(tile(QStringLiteral("n1")), QStringLiteral("time"))->text(),
            notificationTimeText(*parseDateOrNull(QStringLiteral("2026-07-03T02:05:00Z"))));
  EXPECT_NE(shown<QWidget>(tile(QStringLiteral("n3")), QStringLiteral("unreadDot")), nullptr);
  EXPECT_EQ(shown<QWidget>(tile(QStringLiteral("n1")), QStringLiteral("unreadDot")), nullptr);
  shoot(host(), QStringLiteral("notifications-list"));

  // A tap on an unread one: read at once, the count follows the service; a read one does nothing.
  const int marks = server.countFor("/v1/notifications/n3/read");
  // The count goes from 3 to 2 and exactly one request is made for the mark. The earlier number of
  // requests is subtracted, so the check does not depend on what came before.
  xclick(tile(QStringLiteral("n3")));
  ASSERT_TRUE(waitUntil([&] { return account->unreadCount() == 2; }, 20000));
  EXPECT_EQ(server.countFor("/v1/notifications/n3/read"), marks + 1);
  ASSERT_TRUE(waitUntil([&] { return tile(QStringLiteral("n3")) && !tile(QStringLiteral("n3"))->unread(); }, 20000));
  xclick(tile(QStringLiteral("n1")));
  EXPECT_EQ(server.countFor("/v1/notifications/n1/read"), 0);

  // A refused mark: the error toast, the tile stays read, the count unchanged.
  server.routePrefix("/v1/notifications/n", [](const testservice::Request&) {
    return testservice::Response::error(503, QStringLiteral("BUSY"), QStringLiteral("máy chủ bận"));
  });
  // The prefix route above catches the marks of n1 to n4 but not "read-all" or "unread-count",
  // which differ after the last slash. The page and the controller part ways here: the tile of n2
  // stays read, while the count stays 2 because the service still holds n2 and n4 as unread.
  xclick(tile(QStringLiteral("n2")));
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Máy Chủ Bận"); }, 20000));
  EXPECT_FALSE(tile(QStringLiteral("n2"))->unread());
  EXPECT_EQ(account->unreadCount(), 2);

  // A failed load keeps the list and puts the failure above it.
  server.route("/v1/notifications", [](const testservice::Request&) {
    return testservice::Response::error(503, QStringLiteral("BUSY"), QStringLiteral("máy chủ bận, thử lại sau"));
  });
  // Pulled again with F5, as the account tab is.
  page()->pullToRefresh()->setFocus();
  xkey(QStringLiteral("F5"));
  ASSERT_TRUE(waitUntil([&] { return shown<ErrorBanner>(host(), QStringLiteral("loadError")) != nullptr; }, 20000));
  EXPECT_EQ(shown<ErrorBanner>(host(), QStringLiteral("loadError"))->text(), u8("Máy Chủ Bận, Thử Lại Sau"));
  EXPECT_EQ(page()->tiles().size(), 4);
  shoot(host(), QStringLiteral("notifications-load-failed"));

  // "Đọc Hết" refused: the error toast, the list as it was.
  server.route("/v1/notifications/read-all", [](const testservice::Request&) {
    return testservice::Response::error(503, QStringLiteral("BUSY"), QStringLiteral("chưa đánh dấu được"));
  });
  xclick(page()->readAllButton());
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Chưa Đánh Dấu Được"); }, 20000));
  ASSERT_NE(page()->readAllButton(), nullptr);
  EXPECT_TRUE(tile(QStringLiteral("n4"))->unread());
  EXPECT_EQ(account->unreadCount(), 2);
  // Answers with success but marks nothing in the service, and the list route above still fails.
  // The tiles found read below therefore got that state from the page itself, not from a reload.
  server.route("/v1/notifications/read-all", [](const testservice::Request&) { return testservice::Response::data(nullptr); });

  // "Đọc Hết": every item read, the button gone, the toast.
  xclick(page()->readAllButton());
  ASSERT_TRUE(waitUntil([&] { return page()->readAllButton() == nullptr; }, 20000));
  EXPECT_EQ(toastText(), u8("Đã Đánh Dấu Đọc Hết"));
  EXPECT_EQ(account->unreadCount(), 0);
  for (NotificationTile* t : page()->tiles()) EXPECT_FALSE(t->unread()) << t->item().id.toStdString();
  shoot(host(), QStringLiteral("notifications-all-read"));
}

TEST_F(NotificationsTest, NotificationsPageLoadFailureWithoutItems) {
  // Set before signing in, so that no load can succeed first. The response is dropped, so unlike
  // the refusals above it brings no message from the service.
  server.route("/v1/notifications", [](const testservice::Request&) {
    testservice::Response r;
    r.drop = true;
    return r;
  });
  open();
  signIn();
  window->shell->pushOnAccountTab(new NotificationsPage(account.get()));
  ASSERT_TRUE(waitUntil([&] { return page() && page()->error(); }, 30000));
  settle();
  // No value means "never loaded", which differs from a loaded empty list. The page must then show
  // the failure and not the "empty" hint, which would claim that there are no notifications.
  EXPECT_FALSE(page()->items().has_value());
  EXPECT_NE(shown<ErrorBanner>(host(), QStringLiteral("loadError")), nullptr);
  EXPECT_TRUE(page()->tiles().isEmpty());
  EXPECT_EQ(shown<QWidget>(host(), QStringLiteral("empty")), nullptr);
}

// --- desktop notifications

TEST_F(NotificationsTest, NotificationsOnTheDesktop) {
  // No notification service on the bus: the set-up fails with one log line and shows nothing.
  {
    // Has to run before the daemon is started, while nobody owns the name. Asking for permission
    // without a ready service must not count as asked, and showing must still finish its future,
    // or the await would hang.
    libtest::LogCapture log;
    hometest::await(initNotifications());
    EXPECT_FALSE(osNotificationsReady());
    requestNotificationPermission();
    EXPECT_FALSE(notificationPermissionAsked());
    hometest::await(showNotificationToasts({{QStringLiteral("a"), QStringLiteral("b")}}));
    EXPECT_TRUE(log.text().contains(u8("Khởi tạo thông báo hệ điều hành lỗi: ")));
  }
  // Skips only from here on, so the part without a notification service is tested on machines
  // without dbusmock too.
  if (!NotificationDaemon::available()) GTEST_SKIP() << "python3-dbusmock is not installed (tools/install-deps.sh)";
  NotificationDaemon daemon;
  ASSERT_TRUE(daemon.start());
  // The same call that failed above now succeeds: a failed set-up does not block a later one.
  hometest::await(initNotifications());
  ASSERT_TRUE(osNotificationsReady());
  requestNotificationPermission();
  EXPECT_TRUE(notificationPermissionAsked());

  // The hook of the main window; the test keeps each run's future to wait for it.
  QFuture<void> run = readyFuture();
  int runs = 0;
  account->setNotificationHook([&](const QList<AccountNotification>& list) {
    QList<SystemNotice> notices;
    for (const AccountNotification& n : list) notices.append({n.title, n.message});
    run = showNotificationToasts(notices);
    ++runs;
  });
  // The order matters: the hook replaces "run" during the refresh, so waiting for "run" first
  // would wait for the previous one.
  auto check = [&] {
    hometest::await(account->refreshUnreadCount());
    hometest::await(run);
  };

  open();
  // The first look only marks where to start.
  notifications.add(QStringLiteral("old1"), QStringLiteral("cũ"), QString(), QStringLiteral("2026-01-01T00:00:00Z"));
  notifications.add(QStringLiteral("old2"), QStringLiteral("cũ"), QString(), QStringLiteral("2026-01-02T00:00:00Z"));
  // Signing in makes the first look. Both old notifications are unread, yet the hook is not
  // called; the controller just sets notifiedAt to the newer of their two times.
  signIn();
  hometest::await(run);
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(daemon.shown().isEmpty());
  EXPECT_EQ(account->notifiedAt(), parseDateOrNull(QStringLiteral("2026-01-02T00:00:00Z")));

  struct Item {
    const char* id;
    const char* title;
    const char* message;
    const char* createdAt;
    bool read;
  };
  struct Run {
    const char* name;
    std::vector<Item> added;
    QList<QPair<QString, QString>> shown;  // (title, body), in the order shown
  };
  // The rows build on each other, since the service keeps what was added and the mark moves on.
  // Three fresh ones are shown singly, newest first; four become one summary with the newest title
  // as its body. That run leaves the mark at the time of "g". In the last row "h" has exactly that
  // time and so is not newer, and "i" is newer but read, so nothing is shown.
  const std::vector<Run> table = {
      {"three fresh",
       {{"a", "tin một", "nội dung một", "2026-02-01T00:00:00Z", false},
        {"b", "tin hai", "nội dung hai", "2026-02-02T00:00:00Z", false},
        {"c", "tin ba", "", "2026-02-03T00:00:00Z", false}},
       {{u8("Tin Ba"), QString()}, {u8("Tin Hai"), u8("Nội Dung Hai")}, {u8("Tin Một"), u8("Nội Dung Một")}}},
      {"four fresh: one summary",
       {{"d", "tin bốn", "x", "2026-03-01T00:00:00Z", false},
        {"e", "tin năm", "x", "2026-03-02T00:00:00Z", false},
        {"f", "tin sáu", "x", "2026-03-03T00:00:00Z", false},
        {"g", "tin bảy mới nhất", "x", "2026-03-04T00:00:00Z", false}},
       {{u8("Có 4 Thông Báo Mới"), u8("Tin Bảy Mới Nhất")}}},
      {"same time as the mark, or read",
       {{"h", "cùng giờ", "x", "2026-03-04T00:00:00Z", false}, {"i", "đã đọc", "x", "2026-04-01T00:00:00Z", true}},
       {}},
  };
  for (const Run& r : table) {
    SCOPED_TRACE(r.name);
    daemon.clear();
    for (const Item& item : r.added)
      notifications.add(QLatin1String(item.id), QString::fromUtf8(item.title), QString::fromUtf8(item.message),
                        QLatin1String(item.createdAt), item.read);
    check();
    EXPECT_EQ(daemon.shown(), r.shown);
  }

  // Nothing unread with a mark: not even the list is asked for.
  hometest::await(account->markAllNotificationsRead());
  // With a mark set and a count of zero the check ends after asking for the count, so the number
  // of list requests must not change.
  const int lists = server.countFor("/v1/notifications");
  check();
  EXPECT_EQ(server.countFor("/v1/notifications"), lists);

  // The service refuses the second of three: the third is never tried, one log line.
  daemon.clear();
  // The counter lives on the mock object and is missing at first, hence getattr with 0. The second
  // call raises, which reaches the application as a D-Bus error; the others hand out ids as usual.
  daemon.setNotify(QStringLiteral(
      "self.refusal_calls = getattr(self, 'refusal_calls', 0) + 1\n"
      "if self.refusal_calls == 2:\n"
      "    raise dbus.exceptions.DBusException('từ chối', name='org.freedesktop.Notifications.Error.Refused')\n"
      "ret = self.next_id\n"
      "self.next_id += 1\n"));
  {
    libtest::LogCapture log;
    notifications.add(QStringLiteral("j"), QStringLiteral("một"), QStringLiteral("x"), QStringLiteral("2026-05-01T00:00:00Z"));
    notifications.add(QStringLiteral("k"), QStringLiteral("hai"), QStringLiteral("x"), QStringLiteral("2026-05-02T00:00:00Z"));
    notifications.add(QStringLiteral("l"), QStringLiteral("ba"), QStringLiteral("x"), QStringLiteral("2026-05-03T00:00:00Z"));
    check();
    // Two calls, not one, because the refused one is recorded as well. Newest first, "l" is shown,
    // "k" is refused and "j" is not tried.
    EXPECT_EQ(daemon.shown().size(), 2);
    const QString text = log.text();
    EXPECT_TRUE(text.contains(u8("Hiện thông báo hệ điều hành lỗi: "))) << text.toStdString();
  }

  // A click on the body of one of ours opens the list on the account tab; other actions and
  // other ids do nothing.
  window->shell->selectTab(HomeTab::games);
  settle();
  // Clicks are compared with this starting value, so earlier ones do not matter.
  const int clicks = notificationClicks().value();
  const std::optional<QDateTime> synced = account->lastSyncAt();
  // Id 1 belongs to the first notification shown above, and 4242 was not handed out. Signals from
  // one sender arrive in order, so once the third click has opened the page the first two have
  // been handled, and a count of clicks + 1 shows that they were ignored.
  daemon.click(1, QStringLiteral("other"));
  daemon.click(4242, QStringLiteral("default"));
  daemon.click(1, QStringLiteral("default"));
  ASSERT_TRUE(waitUntil([&] { return page() != nullptr; }, 20000));
  EXPECT_EQ(notificationClicks().value(), clicks + 1);
  EXPECT_EQ(window->shell->currentTab(), HomeTab::account);
  ASSERT_TRUE(waitUntil([&] { return page()->tiles().size() >= 5; }, 20000));
  // Going to the account tab synced the account; that check is over before the next one.
  ASSERT_TRUE(waitUntil([&] { return account->lastSyncAt() != synced; }, 20000));
  shoot(host(), QStringLiteral("notifications-opened-by-click"));
  // Takes the page away again, so that the last check of this test can tell whether a new one was
  // opened.
  window->shell->accountStack()->pop();
  settle();

  // A service that sends 10,000 at once: one summary.
  daemon.setNotify(QStringLiteral("ret = self.next_id\nself.next_id += 1\n"));
  daemon.clear();
  // All have the same time, later than the mark, and are unread. With equal times the first of the
  // list stands as the newest, which is why the summary's body is "Tin 0".
  Json many = Json::array();
  for (int i = 0; i < 10000; ++i)
    many.push_back({{"id", "m" + std::to_string(i)}, {"title", "tin " + std::to_string(i)}, {"message", ""}, {"readAt", nullptr},
                    {"createdAt", "2026-06-01T00:00:00Z"}});
  // Both routes are needed: the count must be above zero, or the list would not be asked for.
  server.route("/v1/notifications/unread-count", [](const testservice::Request&) { return testservice::Response::data({{"count", 10000}}); });
  server.route("/v1/notifications", [many](const testservice::Request&) { return testservice::Response::data(many); });
  check();
  EXPECT_EQ(daemon.shown(), (QList<QPair<QString, QString>>{{u8("Có 10000 Thông Báo Mới"), u8("Tin 0")}}));

  // Signed out, a click opens nothing.
  hometest::await(account->logout());
  settle();
  daemon.click(1, QStringLiteral("default"));
  // The click is still counted when signed out. Waiting for the count shows that the signal has
  // arrived; without it the check for no page could pass before the click was handled.
  ASSERT_TRUE(waitUntil([&] { return notificationClicks().value() == clicks + 2; }, 20000));
  settle();
  EXPECT_EQ(page(), nullptr);
}

}  // namespace accountui
