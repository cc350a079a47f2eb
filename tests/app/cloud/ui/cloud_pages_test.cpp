// The hosting tab in a real main window under Xvfb, over the real account controller, the local
// test service (TLS on 127.0.0.1) and the real keyring on the private session bus: the page's
// states (kept as shots), the quiet refresh that runs only while the tab is selected and the
// user signed in, an overview that answers 401, a change of user while a list is on its way,
// and the tab actions with their confirmations, clicked with real X input. The page's timers
// run on a manual clock, so the 15 s, 60 s and 2 s waits are steps of the test, not waits.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include "account/account_controller.h"
#include "account_service.h"
#include "cloud/ui/cloud_tabs_page.h"
#include "cloud/ui/tab_screen_page.h"
#include "cloud_service.h"
#include "cloud_test_support.h"
#include "common/responsiveness.h"
#include "common/service_window_test.h"
#include "common/window_test_support.h"
#include "library/library_test_support.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/menu_popup.h"
#include "kit/pull_to_refresh.h"
#include "kit/text_block.h"
#include "library/ui/games_tab.h"
#include "notification_service.h"

namespace {

using hometest::settle;
using hometest::toastText;
using hometest::waitUntil;
using windowtest::grabShot;
using windowtest::shown;
using windowtest::textsUnder;
using windowtest::xclick;

QString u8(const char* s) { return QString::fromUtf8(s); }

class CloudPagesTest : public windowtest::ServiceWindowTest {
 protected:
  void SetUp() override {
    an = accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"), QStringLiteral("an@example.org")).id;
    binh = accounts.addAccount(QStringLiteral("binh"), QStringLiteral("matkhau456"), QStringLiteral("binh@example.org")).id;
    ASSERT_NO_FATAL_FAILURE(startAccount());
  }

  void open(QSize size = {900, 720}) {
    ASSERT_NO_FATAL_FAILURE(showWindow(windowtest::hostingPages(account.get()), size));
    settle();
  }
  CloudHostingPage* page() { return window->host->findChild<CloudHostingPage*>(); }
  QWidget* root() { return window->host.get(); }
  void signIn(const char* user = "an", const char* password = "matkhau123") {
    hometest::await(account->login(QString::fromUtf8(user), QString::fromUtf8(password)));
    settle();
  }
  // Waits for the page to be done with its refresh.
  void idle() {
    ASSERT_TRUE(waitUntil([&] { return !page()->isLoading(); }, 20000));
    settle();
  }
  int listRequests() const { return server.countFor("/v1/client/tabs"); }
  void addTabs() {
    cloud.addTab(an, {{"id", "t1"}, {"number", 1}, {"name", "Ninja farm"}, {"enabled", true}, {"status", "running"},
                      {"rental", Json::object()}, {"game", {{"name", "ninja school"}}}});
    cloud.addTab(an, {{"id", "t2"}, {"number", 3}, {"name", "   "}, {"enabled", true}, {"status", "running"},
                      {"rental", Json::object()}});
    cloud.addTab(an, {{"id", "t3"}, {"number", 4}, {"name", "Avatar"}, {"enabled", false}, {"status", "stopped"},
                      {"rental", Json::object()}});
  }
  void confirmDialog(const QString& wantLabel, QString* message = nullptr) {
    windowtest::confirmDialog(root(), wantLabel, message);
  }
  // A control of a tab's card, scrolled into view.
  QWidget* cardButton(const QString& tabId, const QString& name) {
    QWidget* card = page()->cardFor(tabId);
    QWidget* button = card ? shown<QWidget>(card, name) : nullptr;
    if (!button) return nullptr;
    root()->findChild<PullToRefresh*>()->scrollArea()->ensureWidgetVisible(button, 8, 8);
    settle();
    return button;
  }

  cloudtest::ManualTime time;
  testservice::NotificationService& notifications = addPart<testservice::NotificationService>();
  testservice::CloudService& cloud = addPart<testservice::CloudService>();
  QString an, binh;
};

TEST_F(CloudPagesTest, EveryStateOfThePage) {
  open();
  window->shell->selectTab(HomeTab::hosting);
  settle();
  // Signed out: the sign-in panel, nothing asked of the service.
  ASSERT_TRUE(waitUntil([&] { return shown<GradientButton>(root(), QStringLiteral("signIn")) != nullptr; }, 20000));
  EXPECT_EQ(listRequests(), 0);
  EXPECT_TRUE(textsUnder(page()).contains(u8("Tab Treo Game Trên Cloud")));
  grabShot(root(), QStringLiteral("hosting-signed-out"));

  // The first load waits: the progress mark.
  server.hold("/v1/client/tabs");
  signIn();
  ASSERT_TRUE(waitUntil([&] { return server.heldCount("/v1/client/tabs") == 1; }, 20000));
  ASSERT_TRUE(waitUntil([&] { return shown<QWidget>(root(), QStringLiteral("loading")) != nullptr; }, 20000));
  EXPECT_NE(shown<AppButton>(root(), QStringLiteral("versions")), nullptr);
  grabShot(root(), QStringLiteral("hosting-loading"));

  // It fails: the full-page error with its retry.
  cloud.failWith("/v1/client/tabs", testservice::Response::error(503, QStringLiteral("BUSY"), u8("máy chủ đang bảo trì")));
  server.release("/v1/client/tabs");
  ASSERT_TRUE(waitUntil([&] { return shown<AppButton>(root(), QStringLiteral("retry")) != nullptr; }, 20000));
  EXPECT_TRUE(textsUnder(page()).contains(u8("Máy Chủ Đang Bảo Trì")));
  grabShot(root(), QStringLiteral("hosting-failed"));

  // Retry with no tabs: the empty panel inside the pull.
  cloud.clearFault("/v1/client/tabs");
  xclick(shown<AppButton>(root(), QStringLiteral("retry")));
  ASSERT_TRUE(waitUntil([&] { return shown<QWidget>(root(), QStringLiteral("noTabs")) != nullptr; }, 20000));
  idle();
  EXPECT_TRUE(page()->tabs() && page()->tabs()->isEmpty());
  grabShot(root(), QStringLiteral("hosting-empty"));

  // Tabs: the list, the count of running ones in the header.
  addTabs();
  hometest::await(page()->refresh(false));
  settle();
  ASSERT_NE(page()->cardFor(QStringLiteral("t2")), nullptr);
  EXPECT_TRUE(textsUnder(page()).contains(u8("Đang Chạy: 2 / 3 Tab")));
  EXPECT_EQ(shown<QWidget>(root(), QStringLiteral("listError")), nullptr);
  grabShot(root(), QStringLiteral("hosting-list"));

  // A pull that fails keeps the cards and shows the error above them.
  cloud.failWith("/v1/client/tabs", testservice::Response::error(500, QStringLiteral("OOPS"), u8("lỗi máy chủ")));
  auto* pull = root()->findChild<PullToRefresh*>();
  ASSERT_NE(pull, nullptr);
  pull->refresh();
  ASSERT_TRUE(waitUntil([&] { return shown<TextBlock>(root(), QStringLiteral("listError")) != nullptr; }, 20000));
  EXPECT_EQ(shown<TextBlock>(root(), QStringLiteral("listError"))->text(), u8("Lỗi Máy Chủ"));
  EXPECT_NE(page()->cardFor(QStringLiteral("t1")), nullptr);
  grabShot(root(), QStringLiteral("hosting-list-error"));

  // 60 s without input: previews pause and the banner says so; a press brings them back.
  cloud.clearFault("/v1/client/tabs");
  idle();
  time.clock.advance(CloudHostingPage::kWatchMs);
  settle();
  ASSERT_TRUE(page()->previewsPaused());
  ASSERT_NE(shown<QWidget>(root(), QStringLiteral("previewsPaused")), nullptr);
  EXPECT_FALSE(page()->isLive());
  grabShot(root(), QStringLiteral("hosting-paused"));
  xclick(shown<QWidget>(root(), QStringLiteral("previewsPaused")));
  ASSERT_TRUE(waitUntil([&] { return !page()->previewsPaused(); }, 20000));
  EXPECT_TRUE(page()->isLive());
  EXPECT_EQ(shown<QWidget>(root(), QStringLiteral("previewsPaused")), nullptr);

  // A narrow window.
  window->host->resize(360, 680);
  grabShot(root(), QStringLiteral("hosting-list-narrow"));
}

TEST_F(CloudPagesTest, QuietRefreshRunsOnlyWhileSelectedAndSignedIn) {
  addTabs();
  signIn();
  open();
  settle();
  // Another tab is selected: nothing is loaded, however long it stays so.
  time.clock.advance(3 * CloudHostingPage::kRefreshMs);
  settle();
  EXPECT_EQ(listRequests(), 0);

  window->shell->selectTab(HomeTab::hosting);
  ASSERT_TRUE(waitUntil([&] { return page()->tabs().has_value(); }, 20000));
  idle();
  EXPECT_EQ(listRequests(), 1);
  EXPECT_EQ(server.countFor("/v1/client/tab-rentals"), 1);
  EXPECT_TRUE(page()->refreshTimerRunning());
  // Every 15 s a quiet one: the list again, the overview kept.
  time.clock.advance(CloudHostingPage::kRefreshMs);
  ASSERT_TRUE(waitUntil([&] { return listRequests() == 2; }, 20000));
  idle();
  EXPECT_EQ(server.countFor("/v1/client/tab-rentals"), 1);

  // A quiet refresh that fails leaves the cards and shows nothing.
  cloud.failWith("/v1/client/tabs", testservice::Response::error(500, QStringLiteral("OOPS"), u8("lỗi")));
  time.clock.advance(CloudHostingPage::kRefreshMs);
  ASSERT_TRUE(waitUntil([&] { return listRequests() == 3; }, 20000));
  idle();
  EXPECT_FALSE(page()->error());
  EXPECT_EQ(page()->tabs()->size(), 3);
  cloud.clearFault("/v1/client/tabs");

  // Away on another tab the timer stops; back, a full refresh at once.
  window->shell->selectTab(HomeTab::games);
  settle();
  EXPECT_FALSE(page()->refreshTimerRunning());
  time.clock.advance(2 * CloudHostingPage::kRefreshMs);
  settle();
  EXPECT_EQ(listRequests(), 3);
  window->shell->selectTab(HomeTab::hosting);
  ASSERT_TRUE(waitUntil([&] { return listRequests() == 4; }, 20000));
  idle();
  EXPECT_EQ(server.countFor("/v1/client/tab-rentals"), 2);

  // Signing out stops it and forgets the tabs.
  hometest::await(account->logout());
  settle();
  ASSERT_TRUE(waitUntil([&] { return !page()->refreshTimerRunning(); }, 20000));
  EXPECT_FALSE(page()->tabs());
  time.clock.advance(2 * CloudHostingPage::kRefreshMs);
  settle();
  EXPECT_EQ(listRequests(), 4);
}

TEST_F(CloudPagesTest, AnOverviewThatAnswers401KeepsTheNewListOut) {
  addTabs();
  signIn();
  open();
  window->shell->selectTab(HomeTab::hosting);
  ASSERT_TRUE(waitUntil([&] { return page()->tabs().has_value(); }, 20000));
  idle();
  ASSERT_EQ(page()->tabs()->size(), 3);
  cloud.addTab(an, {{"id", "t9"}, {"number", 9}});
  const AuthTokens before = *account->tokens();
  auto log = std::make_unique<libtest::LogCapture>();
  cloud.failWith("/v1/client/emulator-games", testservice::AccountService::unauthenticated());
  root()->findChild<PullToRefresh*>()->refresh();
  ASSERT_TRUE(waitUntil([&] { return page()->error().has_value(); }, 20000));
  idle();
  EXPECT_EQ(page()->tabs()->size(), 3);
  EXPECT_EQ(page()->cardFor(QStringLiteral("t9")), nullptr);
  EXPECT_NE(shown<TextBlock>(root(), QStringLiteral("listError")), nullptr);
  // Another failure of the overview is ignored: the list comes in, the error goes.
  cloud.failWith("/v1/client/emulator-games", testservice::Response::error(500, QStringLiteral("OOPS"), u8("lỗi")));
  hometest::await(page()->refresh(false));
  settle();
  EXPECT_EQ(page()->tabs()->size(), 4);
  EXPECT_FALSE(page()->error());
  EXPECT_TRUE(page()->overview().has_value());
  // The renewals on the way wrote no token anywhere.
  const QString text = log->text();
  for (const QString& token : {before.accessToken, before.refreshToken, account->tokens()->accessToken,
                               account->tokens()->refreshToken})
    EXPECT_FALSE(text.contains(token)) << "a token in the log";
}

TEST_F(CloudPagesTest, AListIsAppliedOnlyForTheUserItWasLoadedFor) {
  addTabs();
  cloud.addTab(binh, {{"id", "b1"}, {"number", 1}, {"name", "Binh tab"}, {"rental", Json::object()}});
  signIn();
  open();
  window->shell->selectTab(HomeTab::hosting);
  ASSERT_TRUE(waitUntil([&] { return page()->tabs().has_value(); }, 20000));
  idle();
  // An's next list is on its way when the user changes.
  server.hold("/v1/client/tabs");
  time.clock.advance(CloudHostingPage::kRefreshMs);
  ASSERT_TRUE(waitUntil([&] { return server.heldCount("/v1/client/tabs") == 1; }, 20000));
  hometest::await(account->logout());
  settle();
  EXPECT_FALSE(page()->tabs());
  signIn("binh", "matkhau456");
  settle();
  EXPECT_FALSE(page()->tabs());
  server.release("/v1/client/tabs");
  ASSERT_TRUE(waitUntil([&] { return page()->tabs().has_value() && !page()->isLoading(); }, 20000));
  settle();
  ASSERT_EQ(page()->tabs()->size(), 1);
  EXPECT_EQ(page()->tabs()->at(0).id, QStringLiteral("b1"));
  EXPECT_EQ(page()->cardFor(QStringLiteral("t1")), nullptr);
}

TEST_F(CloudPagesTest, ActionsAskFirstAndClearTheirBusyFlag) {
  addTabs();
  signIn();
  open();
  window->shell->selectTab(HomeTab::hosting);
  ASSERT_TRUE(waitUntil([&] { return page()->cardFor(QStringLiteral("t2")) != nullptr; }, 20000));
  idle();
  // Stopping the unnamed tab number 3 names it #3.
  xclick(cardButton(QStringLiteral("t2"), QStringLiteral("power")));
  QString message;
  confirmDialog(u8("Tắt Tab"), &message);
  EXPECT_TRUE(message.contains(u8("Game Trên Tab #3 Sẽ Dừng Tới Khi Bật Lại."))) << message.toStdString();
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Đã Tắt Tab #3"); }, 20000));
  EXPECT_TRUE(page()->busyTabs().isEmpty());
  ASSERT_EQ(cloud.actions().size(), 1);
  EXPECT_EQ(cloud.actions()[0], std::make_pair(QStringLiteral("t2"), QStringLiteral("stop")));
  // The quiet refresh after it shows the new state.
  ASSERT_TRUE(waitUntil([&] { return page()->tabs() && !page()->tabs()->at(1).enabled; }, 20000));

  // A restart of a tab the service no longer knows: its message as an error toast.
  idle();
  cloud.tabs(an).erase(0);
  xclick(cardButton(QStringLiteral("t1"), QStringLiteral("restart")));
  confirmDialog(u8("Khởi Động Lại"));
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Không Tìm Thấy Tab"); }, 20000));
  EXPECT_EQ(currentToast()->type(), ToastType::Error);
  EXPECT_TRUE(page()->busyTabs().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return page()->tabs() && page()->tabs()->size() == 2; }, 20000));

  // Starting asks nothing.
  idle();
  const int before = int(cloud.actions().size());
  xclick(cardButton(QStringLiteral("t3"), QStringLiteral("power")));
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Đã Bật Tab Avatar"); }, 20000));
  EXPECT_EQ(int(cloud.actions().size()), before + 1);
}

TEST_F(CloudPagesTest, CloneWithoutFreeSlotsWarnsAndDeleteAsksFirst) {
  addTabs();
  cloud.addRental(an, {{"id", "r1"}, {"state", "ACTIVE"}, {"tabCount", 3}, {"slots", 3}});
  cloud.addRental(an, {{"id", "r2"}, {"state", "EXPIRED"}, {"tabCount", 0}, {"slots", 3}});
  signIn();
  open();
  window->shell->selectTab(HomeTab::hosting);
  ASSERT_TRUE(waitUntil([&] { return page()->cardFor(QStringLiteral("t1")) != nullptr; }, 20000));
  idle();
  const int lists = listRequests();
  const int rentals = server.countFor("/v1/client/tab-rentals");
  hometest::await(page()->onMenu(page()->tabs()->at(0), TabMenuEntry::clone));
  EXPECT_EQ(toastText(), u8("Không Còn Gói Nào Trống Slot — Thuê Thêm Trên Web"));
  EXPECT_EQ(server.countFor("/v1/client/tab-rentals"), rentals + 1);
  settle();
  EXPECT_EQ(listRequests(), lists);

  // Delete through the card's menu.
  xclick(cardButton(QStringLiteral("t3"), QStringLiteral("tabMenu")));
  ASSERT_TRUE(waitUntil([&] { return root()->findChild<MenuPopup*>() != nullptr; }, 20000));
  MenuPopup* menu = root()->findChild<MenuPopup*>();
  MenuPanel* panel = menu->panel(0);
  ASSERT_NE(panel, nullptr);
  int removeIndex = -1;
  for (int i = 0; i < panel->entries().size(); ++i)
    if (panel->entries()[i].action.label == u8("Xóa Tab")) removeIndex = i;
  ASSERT_GE(removeIndex, 0);
  const QRect item = panel->itemRect(removeIndex);
  windowtest::xclickAt(panel->mapToGlobal(item.center()));
  QString message;
  confirmDialog(u8("Xóa Tab"), &message);
  EXPECT_TRUE(message.contains(u8("Xóa Tab Avatar Và Dữ Liệu Game"))) << message.toStdString();
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Đã Xóa Tab Avatar"); }, 20000));
  EXPECT_EQ(cloud.deleted(), QList<QString>{QStringLiteral("t3")});
  ASSERT_TRUE(waitUntil([&] { return page()->tabs() && page()->tabs()->size() == 2; }, 20000));
  EXPECT_EQ(page()->cardFor(QStringLiteral("t3")), nullptr);
}

// The service's texts are cut where they are read: a 2 MB notice and a 5.6 MB maintenance
// message reach the games tab and the sign-in rules as a few KB, and the window keeps turning.
TEST_F(CloudPagesTest, MegabytesOfNoticeAndMaintenanceTextKeepTheWindowTurning) {
  std::string notice;
  while (notice.size() < 2 * 1024 * 1024) notice += "Thông báo bảo trì máy chủ tối nay lúc 22 giờ. ";
  std::string message;
  while (message.size() < 5600 * 1024) message += "Đang bảo trì, vui lòng quay lại sau. ";
  accounts.config = {{"notice", notice}, {"noticeIcon", "tool"}, {"maintenance", true}, {"maintenanceMessage", message}};
  open();
  const qint64 before = windowtest::residentBytes();
  hometest::await(account->syncAccount(), 120000);
  // From here on the page's part: the client's reading of the answer is before.
  const qint64 loaded = windowtest::residentBytes();
  windowtest::EventLoopProbe pageProbe;
  window->shell->selectTab(HomeTab::games);
  settle();
  auto* banner = root()->findChild<NoticeBanner*>();
  ASSERT_NE(banner, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !banner->shownText().isEmpty() && banner->height() > 0; }, 20000));
  settle();
  window->host->resize(700, 720);
  settle();
  window->host->resize(900, 720);
  settle();
  EXPECT_LT(pageProbe.longestGapMs(), 2000);
  EXPECT_LT(windowtest::residentBytes() - loaded, qint64(50) << 20);
  // The whole, the client's reading of the 7.6 MB answer with it.
  EXPECT_LT(windowtest::residentBytes() - before, qint64(400) << 20);
  const QString shown = banner->shownText();
  EXPECT_LE(shown.toUtf8().size(), kMaxShownTextBytes);
  EXPECT_TRUE(shown.startsWith(u8("Thông báo bảo trì máy chủ tối nay"))) << shown.left(40).toStdString();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
  EXPECT_LE(account->config().maintenanceMessage.toUtf8().size(), kMaxShownTextBytes);
  EXPECT_TRUE(account->config().maintenance);
  // The banner is as high as its text at the window's width, not higher.
  EXPECT_LT(banner->height(), 2000);
  grabShot(root(), QStringLiteral("games-huge-notice"));
}

TEST_F(CloudPagesTest, TenThousandTabsMakeOnlyTheCardsInViewAndTheWindowKeepsTurning) {
  constexpr int kTabs = 10000;
  for (int i = 0; i < kTabs; ++i)
    cloud.addTab(an, {{"id", "t" + std::to_string(i)}, {"number", i + 1}, {"name", "Tab số " + std::to_string(i)},
                      {"enabled", i % 3 != 0}, {"status", i % 3 == 0 ? "stopped" : "running"}, {"rental", Json::object()},
                      {"game", {{"name", "ninja school"}}}});
  signIn();
  open();
  const qint64 before = windowtest::residentBytes();
  window->shell->selectTab(HomeTab::hosting);
  ASSERT_TRUE(waitUntil([&] { return page()->cardFor(QStringLiteral("t0")) != nullptr; }, 120000));
  idle();
  // A loose bound: a card per tab (hundreds of MB) fails it.
  EXPECT_LT(windowtest::residentBytes() - before, qint64(300) << 20);
  // The page's own rebuild of the whole list (the pause of the previews rebuilds it, without
  // the service): the window keeps turning.
  {
    windowtest::EventLoopProbe rebuilding;
    time.clock.advance(CloudHostingPage::kWatchMs);
    settle();
    ASSERT_TRUE(page()->previewsPaused());
    EXPECT_LT(rebuilding.longestGapMs(), 2000);
    page()->startWatchWindow();
    settle();
    EXPECT_LT(rebuilding.longestGapMs(), 2000);
  }
  EXPECT_TRUE(textsUnder(page()).contains(u8("Đang Chạy: 6666 / 10000 Tab")));

  // The cards made are the ones in and near the view, in list order from the first.
  auto madeIds = [&] {
    QStringList ids;
    for (QWidget* card : page()->madeCards()) ids << card->property("tabId").toString();
    return ids;
  };
  QStringList ids = madeIds();
  ASSERT_FALSE(ids.isEmpty());
  EXPECT_LT(ids.size(), 20);
  EXPECT_EQ(ids.first(), QStringLiteral("t0"));
  for (int i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], QStringLiteral("t%1").arg(i));
  grabShot(root(), QStringLiteral("hosting-many-tabs"));

  // Half way down: the card under the view's top is the one at that place of the list, and
  // the cards of the top are gone.
  // Scrolling is the page's alone: it keeps the window turning (each step measured before
  // its shot, which holds the loop while the screen is read).
  auto scrolling = std::make_unique<windowtest::EventLoopProbe>();
  QScrollArea* area = root()->findChild<PullToRefresh*>()->scrollArea();
  QScrollBar* bar = area->verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  settle();
  ids = madeIds();
  ASSERT_FALSE(ids.isEmpty());
  EXPECT_LT(ids.size(), 20);
  EXPECT_EQ(page()->cardFor(QStringLiteral("t0")), nullptr);
  const int firstMade = ids.first().mid(1).toInt();
  EXPECT_GT(firstMade, kTabs / 2 - 200);
  EXPECT_LT(firstMade, kTabs / 2 + 200);
  for (int i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], QStringLiteral("t%1").arg(firstMade + i));
  // The view is covered: a made card at its middle, and the first card seen is a made one.
  const int middle = area->viewport()->height() / 2;
  QWidget* atMiddle = nullptr;
  QWidget* atTop = nullptr;
  for (QWidget* card : page()->madeCards()) {
    const QRect inView(card->mapTo(area->viewport(), QPoint(0, 0)), card->size());
    if (inView.top() <= middle && inView.bottom() >= middle) atMiddle = card;
    if (!atTop && inView.bottom() >= 0) atTop = card;
  }
  ASSERT_NE(atMiddle, nullptr);
  ASSERT_NE(atTop, nullptr);
  EXPECT_LE(atTop->mapTo(area->viewport(), QPoint(0, 0)).y(), 12);
  EXPECT_TRUE(textsUnder(atTop).contains(u8("Tab số ") + atTop->property("tabId").toString().mid(1)))
      << textsUnder(atTop).join(u'|').toStdString();
  EXPECT_LT(scrolling->longestGapMs(), 2000);
  grabShot(root(), QStringLiteral("hosting-many-tabs-middle"));
  scrolling = std::make_unique<windowtest::EventLoopProbe>();

  // The end: the last tab's card, the scroll bar settled at its end.
  bar->setValue(bar->maximum());
  settle();
  bar->setValue(bar->maximum());
  settle();
  ASSERT_NE(page()->cardFor(QStringLiteral("t9999")), nullptr);
  QWidget* last = page()->cardFor(QStringLiteral("t9999"));
  const QRect lastInView(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
  EXPECT_LE(lastInView.bottom(), area->viewport()->height());
  EXPECT_GT(lastInView.bottom(), 0);
  EXPECT_LT(madeIds().size(), 20);
  EXPECT_LT(scrolling->longestGapMs(), 2000);
  grabShot(root(), QStringLiteral("hosting-many-tabs-end"));

  // A quiet refresh keeps the cards that are made (their previews follow the same tab).
  QWidget* kept = page()->cardFor(QStringLiteral("t9999"));
  time.clock.advance(CloudHostingPage::kRefreshMs);
  ASSERT_TRUE(waitUntil([&] { return listRequests() >= 2; }, 60000));
  ASSERT_TRUE(waitUntil([&] { return !page()->isLoading(); }, 120000));
  settle();
  EXPECT_EQ(page()->cardFor(QStringLiteral("t9999")), kept);
  EXPECT_LT(windowtest::residentBytes() - before, qint64(300) << 20);
}

TEST_F(CloudPagesTest, ClosingTheScreenPageRefreshesNowAndTwoSecondsLater) {
  addTabs();
  signIn();
  open();
  window->shell->selectTab(HomeTab::hosting);
  ASSERT_TRUE(waitUntil([&] { return page()->cardFor(QStringLiteral("t1")) != nullptr; }, 20000));
  idle();
  xclick(cardButton(QStringLiteral("t1"), QStringLiteral("openScreen")));
  ASSERT_TRUE(waitUntil([&] { return shown<TabScreenPage>(root(), QStringLiteral("tabScreenPage")) != nullptr; }, 20000));
  settle();
  // Covered by the screen page: previews stop.
  EXPECT_FALSE(page()->isLive());
  grabShot(root(), QStringLiteral("hosting-screen-stub"));
  const int before = listRequests();
  xclick(shown<TabScreenPage>(root(), QStringLiteral("tabScreenPage"))->findChild<BackArrowButton*>());
  ASSERT_TRUE(waitUntil([&] { return listRequests() == before + 1; }, 20000));
  idle();
  EXPECT_TRUE(page()->isLive());
  time.clock.advance(CloudHostingPage::kAfterScreenMs);
  ASSERT_TRUE(waitUntil([&] { return listRequests() == before + 2; }, 20000));
  idle();
}

}  // namespace
