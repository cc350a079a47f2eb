// The tab card in a real window under Xvfb, driven with real X clicks (xdotool): every state
// shot from the X server and kept as a reference (running with the picture of an Xtigervnc
// clock, connecting, locked, expired rental, switched off, busy, a narrow row, the menu open),
// the buttons and the preview reporting to the page's handlers only while they may be used,
// the menu passing only enabled entries, the 359/360 px button row, a host that goes offline
// turning the picture into the placeholder with its socket closed, and a hostile screen server
// let go of with the window answering.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

#include "account/api_client.h"
#include "app/common/stand_in_account_controller.h"
#include "cloud/rfb_client.h"
#include "cloud/tab_preview_state.h"
#include "cloud/ui/cloud_tab_card.h"
#include "cloud/ui/tab_card_parts.h"
#include "cloud/ui/tab_preview.h"
#include "cloud_test_support.h"
#include "common/window_test_support.h"
#include "hostile_ws_server.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/menu_popup.h"
#include "kit/overlay_host.h"
#include "kit/text_block.h"
#include "library/ui/network_game_icon.h"
#include "vnc_peers.h"

namespace {

using cloudtest::waitUntil;
using hometest::settle;
using windowtest::shootMatching;

QString u8(const char* s) { return QString::fromUtf8(s); }

// The pointer to the point of w (its centre by default) and a click, as the X server delivers it.
void xclickAt(QWidget* w, QPoint at) {
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->isVisible());
  windowtest::xclickAt(w->mapToGlobal(at));
  QTest::qWait(60);
  settle();
}
void xclick(QWidget* w) { xclickAt(w, w->rect().center()); }

// The menu shown in the window now, or null.
MenuPopup* openMenu(QWidget* host) {
  for (MenuPopup* p : host->findChildren<MenuPopup*>())
    if (p->isVisible()) return p;
  return nullptr;
}

CloudTab runningTab() {
  CloudTab t;
  t.id = QStringLiteral("t1");
  t.number = 3;
  t.name = QStringLiteral("Nông Trại Vui Vẻ");
  t.enabled = true;
  t.status = CloudTabStatus::running;
  t.runnable = true;
  t.hostOnline = true;
  t.gameName = QStringLiteral("Avatar 2.5");
  t.screenWidth = 240;
  t.screenHeight = 320;
  t.cpuPercent = 7.46;
  t.memMb = 312;
  return t;
}

// One card in a window of the given width, and what its handlers got.
struct CardWindow {
  explicit CardWindow(AccountController* account, int width = 460) {
    ensureAppFonts();
    themeController().setDark(false, false);
    host = std::make_unique<OverlayHost>();
    auto* base = new QWidget();
    base->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(base);
    column->setContentsMargins(12, 12, 12, 12);
    card = new CloudTabCard(account, base);
    column->addWidget(card);
    column->addStretch(1);
    host->setBase(base);
    card->setOnAction([this](CloudTabAction a) { actions << a; });
    card->setOnOpenScreen([this] { ++opens; });
    card->setOnMenu([this](TabMenu m) { menus << m; });
    host->resize(width, 420);
    host->show();
    settle();
  }
  void set(const CloudTab& tab, bool live = true, bool busy = false) {
    card->setTab(tab, live, busy);
    // The window takes the card's height, as the page's list would.
    host->resize(host->width(), card->heightForWidth(card->width()) + 24);
    settle();
  }
  std::unique_ptr<OverlayHost> host;
  CloudTabCard* card = nullptr;
  QList<CloudTabAction> actions;
  int opens = 0;
  QList<TabMenu> menus;
};

TEST(TabCard, RunningWithThePictureOfARealScreenThenItsHostGoesOffline) {
  auto server = cloudtest::startXtigervnc(240, 320);
  cloudtest::Child clock;
  cloudtest::startOn(*server, clock, QStringLiteral("xclock"),
                     {QStringLiteral("-update"), QStringLiteral("1"), QStringLiteral("-geometry"),
                      QStringLiteral("240x320+0+0")});
  auto bridge = cloudtest::startBridge(server->socket);
  ApiClientConfig config;
  config.baseUrl = QStringLiteral("http://127.0.0.1:") + QString::number(bridge->port) + QStringLiteral("/api");
  ApiClient api(config);
  StandInAccountController account;
  account.setApiClient(&api);
  AccountUser user;  // (GCC 12 warns of the fields a designated initializer leaves out)
  user.id = QStringLiteral("u1");
  user.username = QStringLiteral("an");
  account.signIn(user);

  CardWindow w(&account);
  w.set(runningTab());
  TabPreview* preview = w.card->preview();
  ASSERT_TRUE(waitUntil([&] { return preview->showsImage(); }, 60000));
  EXPECT_FALSE(preview->placeholder()->isVisible());
  EXPECT_EQ(w.card->cpuLine()->value(), u8("7,5%"));
  EXPECT_TRUE(w.card->cpuLine()->progress().has_value());
  EXPECT_EQ(w.card->ramLine()->value(), QStringLiteral("312 MB"));
  EXPECT_EQ(w.card->subtitleText()->text(), u8("Avatar 2.5 · 240×320"));
  // The picture area: 44 % of the card's inner width, 4:3 upright.
  const int inner = w.card->width() - 28;
  EXPECT_EQ(preview->width(), int(std::lround(std::clamp(inner * 0.44, 104.0, 180.0))));
  EXPECT_NEAR(preview->height(), preview->width() * 320.0 / 240.0, 1.0);
  // The picture is the clock's: mostly light, drawn inside the area.
  shootMatching(w.host.get(), QStringLiteral("card-running-picture"));

  // A tap on the picture opens the screen.
  xclick(preview);
  EXPECT_EQ(w.opens, 1);

  CloudTab offline = runningTab();
  offline.hostOnline = false;
  w.set(offline);
  EXPECT_EQ(preview->state()->client(), nullptr) << "the socket is closed at once";
  EXPECT_FALSE(preview->state()->image().isNull()) << "the picture is kept...";
  EXPECT_FALSE(preview->showsImage()) << "... but the placeholder is shown";
  EXPECT_TRUE(preview->placeholder()->isVisible());
  EXPECT_FALSE(preview->placeholder()->showsConnecting());
  EXPECT_EQ(preview->statusBadge()->label(), u8("Cloud Mất Kết Nối"));
  shootMatching(w.host.get(), QStringLiteral("card-host-offline"));
  w.host.reset();
  cloudtest::flushDeletes();
}

TEST(TabCard, StatesAndWhatTheirButtonsReport) {
  // No account: the preview never gets a picture, so every shot is the same each run.
  CardWindow w(nullptr);

  // Live but without a picture yet: the placeholder says it connects.
  w.set(runningTab());
  TabPreview* preview = w.card->preview();
  EXPECT_TRUE(preview->placeholder()->isVisible());
  EXPECT_TRUE(preview->placeholder()->showsConnecting());
  EXPECT_EQ(preview->statusBadge()->label(), u8("Đang Chạy"));
  EXPECT_EQ(preview->numberBadge()->text(), QStringLiteral("#3"));
  EXPECT_EQ(w.card->powerButton()->label(), u8("Tắt"));
  EXPECT_EQ(w.card->restartButton()->label(), u8("Khởi Động Lại"));
  shootMatching(w.host.get(), QStringLiteral("card-connecting"));
  xclick(w.card->openButton());
  xclick(w.card->powerButton());
  xclick(w.card->restartButton());
  EXPECT_EQ(w.opens, 1);
  EXPECT_EQ(w.actions, (QList<CloudTabAction>{CloudTabAction::stop, CloudTabAction::restart}));

  // Busy: the on/off button says so; neither it nor restart reports; open still does.
  w.actions.clear();
  w.set(runningTab(), true, true);
  EXPECT_EQ(w.card->powerButton()->label(), u8("Đang Gửi…"));
  shootMatching(w.host.get(), QStringLiteral("card-busy"));
  xclick(w.card->powerButton());
  xclick(w.card->restartButton());
  xclick(w.card->openButton());
  EXPECT_TRUE(w.actions.isEmpty());
  EXPECT_EQ(w.opens, 2);

  // Switched off: "Bật" starts it; nothing else works; no CPU or RAM.
  CloudTab off = runningTab();
  off.enabled = false;
  off.status = CloudTabStatus::stopped;
  w.set(off);
  EXPECT_EQ(preview->statusBadge()->label(), u8("Đã Tắt"));
  EXPECT_EQ(w.card->powerButton()->label(), u8("Bật"));
  EXPECT_EQ(w.card->cpuLine()->value(), u8("—"));
  EXPECT_FALSE(w.card->cpuLine()->progress().has_value());
  EXPECT_FALSE(preview->placeholder()->showsConnecting());
  shootMatching(w.host.get(), QStringLiteral("card-switched-off"));
  xclick(w.card->openButton());
  xclick(w.card->restartButton());
  xclick(preview);
  xclick(w.card->powerButton());
  EXPECT_EQ(w.opens, 2);
  EXPECT_EQ(w.actions, QList<CloudTabAction>{CloudTabAction::start});

  // Locked, with its reason in red under the header; an expired rental besides changes nothing.
  w.actions.clear();
  CloudTab locked = runningTab();
  locked.locked = true;
  locked.runnable = false;
  locked.lockReason = QStringLiteral("vi phạm điều khoản sử dụng");
  w.set(locked);
  EXPECT_EQ(preview->statusBadge()->label(), u8("Bị Khóa"));
  ASSERT_TRUE(w.card->messageText()->isVisible());
  EXPECT_EQ(w.card->messageText()->text(), u8("Lý Do Khóa: Vi Phạm Điều Khoản Sử Dụng"));
  shootMatching(w.host.get(), QStringLiteral("card-locked"));
  xclick(w.card->openButton());
  xclick(w.card->powerButton());
  xclick(w.card->restartButton());
  xclick(preview);
  EXPECT_EQ(w.opens, 2);
  EXPECT_TRUE(w.actions.isEmpty());

  // An expired rental: buttons off, a crash message shown.
  CloudTab expired = runningTab();
  expired.runnable = false;
  expired.status = CloudTabStatus::crashed;
  expired.statusMessage = QStringLiteral("game dừng đột ngột");
  expired.name = QStringLiteral("  ");
  w.set(expired);
  EXPECT_EQ(preview->statusBadge()->label(), u8("Gói Hết Hạn"));
  EXPECT_EQ(w.card->titleText()->text(), QStringLiteral("Tab #3"));
  EXPECT_EQ(w.card->messageText()->text(), u8("Game Dừng Đột Ngột"));
  shootMatching(w.host.get(), QStringLiteral("card-expired-rental"));
  xclick(w.card->powerButton());
  xclick(w.card->openButton());
  EXPECT_TRUE(w.actions.isEmpty());
  EXPECT_EQ(w.opens, 2);
  w.host.reset();
  cloudtest::flushDeletes();
}

TEST(TabCard, ARowNarrowerThan360ShowsIconOnlyButtonsWithTheirLabelsAsTips) {
  // The card sits 12 px inside the window on each side and its row 14 px inside the card.
  CardWindow w(nullptr, 359 + 28 + 24);
  w.set(runningTab());
  ASSERT_EQ(w.card->buttonRowWidth(), 359);
  EXPECT_TRUE(w.card->powerButton()->label().isEmpty());
  EXPECT_EQ(w.card->powerButton()->toolTip(), u8("Tắt"));
  EXPECT_TRUE(w.card->restartButton()->label().isEmpty());
  EXPECT_EQ(w.card->restartButton()->toolTip(), u8("Khởi Động Lại"));
  EXPECT_GT(w.card->openButton()->width(), w.card->width() / 2) << "open takes the free width";
  shootMatching(w.host.get(), QStringLiteral("card-narrow-row"));
  xclick(w.card->powerButton());
  EXPECT_EQ(w.actions, QList<CloudTabAction>{CloudTabAction::stop});
  // One pixel wider: labels again.
  w.host->resize(360 + 28 + 24, w.host->height());
  settle();
  ASSERT_EQ(w.card->buttonRowWidth(), 360);
  EXPECT_EQ(w.card->powerButton()->label(), u8("Tắt"));
  EXPECT_EQ(w.card->restartButton()->label(), u8("Khởi Động Lại"));
  w.host.reset();
  cloudtest::flushDeletes();
}

TEST(TabCard, TheMenuPassesOnlyEnabledEntriesAndNothingWhenDismissed) {
  CardWindow w(nullptr);
  CloudTab tab = runningTab();
  tab.restartSchedule = {RestartSlot{QStringLiteral("04:00"), {1, 3}}};
  tab.hostOnline = false;
  w.set(tab);
  w.host->resize(w.host->width(), 520);  // room for the menu under the card
  settle();
  EXPECT_EQ(w.card->menuButton()->toolTip(), u8("Thêm"));
  xclick(w.card->menuButton());
  MenuPopup* popup = openMenu(w.host.get());
  ASSERT_NE(popup, nullptr);
  MenuPanel* panel = popup->panel(0);
  ASSERT_NE(panel, nullptr);
  QStringList labels;
  for (const MenuEntry& e : panel->entries()) labels << (e.kind == MenuEntry::Kind::Separator ? QStringLiteral("-") : e.action.label);
  EXPECT_EQ(labels, (QStringList{u8("Dữ Liệu Game"), u8("Lịch Khởi Động Lại (1)"), u8("Nhân Bản (Cloud Mất Kết Nối)"),
                                 QStringLiteral("-"), u8("Sửa Tab"), u8("Xóa Tab")}));
  shootMatching(w.host.get(), QStringLiteral("card-menu-open"));
  // "Nhân Bản" is off while the host is offline: a click on it does nothing and the menu stays.
  xclickAt(panel, panel->itemRect(2).center());
  EXPECT_TRUE(w.menus.isEmpty());
  ASSERT_EQ(openMenu(w.host.get()), popup);
  xclickAt(panel, panel->itemRect(1).center());
  EXPECT_EQ(w.menus, QList<TabMenu>{TabMenu::schedule});
  ASSERT_TRUE(waitUntil([&] { return openMenu(w.host.get()) == nullptr; }));

  // Locked: only the schedule is left; a click outside dismisses the menu and passes nothing.
  w.menus.clear();
  tab.locked = true;
  w.set(tab);
  w.host->resize(w.host->width(), 520);
  settle();
  xclick(w.card->menuButton());
  popup = openMenu(w.host.get());
  ASSERT_NE(popup, nullptr);
  panel = popup->panel(0);
  for (int i : {0, 4, 5}) xclickAt(panel, panel->itemRect(i).center());
  EXPECT_TRUE(w.menus.isEmpty());
  xclickAt(w.host.get(), QPoint(w.host->width() - 5, w.host->height() - 5));
  ASSERT_TRUE(waitUntil([&] { return openMenu(w.host.get()) == nullptr; }));
  EXPECT_TRUE(w.menus.isEmpty());

  // An expired rental leaves data, clone, edit and delete usable.
  CloudTab expired = runningTab();
  expired.runnable = false;
  w.set(expired);
  w.host->resize(w.host->width(), 520);
  settle();
  xclick(w.card->menuButton());
  popup = openMenu(w.host.get());
  ASSERT_NE(popup, nullptr);
  panel = popup->panel(0);
  xclickAt(panel, panel->itemRect(5).center());
  EXPECT_EQ(w.menus, QList<TabMenu>{TabMenu::remove});
  w.host.reset();
  cloudtest::flushDeletes();
}

}  // namespace

namespace {

QByteArray pngOf(QColor colour, int side) {
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST(TabCard, ThePlaceholderShowsTheGamesIconAndAsksAgainWhenItsAddressChanges) {
  StandInAccountController account;  // signed out: every open fails, the placeholder stays
  account.setIconBytes(QStringLiteral("https://icons.example/a.png"), pngOf(QColor(0x3B6CF6), 48));
  account.setIconBytes(QStringLiteral("https://icons.example/b.png"), pngOf(QColor(0xDC2626), 48));
  CardWindow w(&account);
  CloudTab tab = runningTab();
  w.set(tab);
  TabPreviewPlaceholder* placeholder = w.card->preview()->placeholder();
  ASSERT_NE(placeholder->icon(), nullptr);
  EXPECT_FALSE(placeholder->icon()->showsIcon()) << "no address: the state's badge";
  tab.iconUrl = QStringLiteral("https://icons.example/a.png");
  w.set(tab);
  ASSERT_TRUE(waitUntil([&] { return placeholder->icon()->showsIcon(); }));
  EXPECT_TRUE(placeholder->showsConnecting());
  shootMatching(w.host.get(), QStringLiteral("card-connecting-with-icon"));
  tab.iconUrl = QStringLiteral("https://icons.example/b.png");
  w.set(tab);
  ASSERT_TRUE(waitUntil([&] { return placeholder->icon()->showsIcon(); }));
  EXPECT_EQ(placeholder->icon()->url(), tab.iconUrl);
  // An address that gives nothing shows the badge again.
  tab.iconUrl = QStringLiteral("https://icons.example/missing.png");
  w.set(tab);
  cloudtest::spin(200);
  EXPECT_FALSE(placeholder->icon()->showsIcon());
  w.host.reset();
  cloudtest::flushDeletes();
}

// A server that declares a 1.5 GiB frame, or closes right after its 101: the card lets the
// connection go at once, keeps the window answering and its memory bounded, and shows its
// placeholder until the page's next rebuild tries again.
TEST(TabCard, AHostileScreenServerIsLetGoOfAndTheCardStaysQuick) {
  for (const auto attack : {cloudtest::HostileAttack::HugeFrame, cloudtest::HostileAttack::CloseAfter101}) {
    SCOPED_TRACE(int(attack));
    cloudtest::HostileWsServer server(attack, true);
    ApiClientConfig config;
    config.baseUrl = server.baseUrl() + QStringLiteral("/api");
    ApiClient api(config);
    StandInAccountController account;
    account.setApiClient(&api);
    AccountUser user;
    user.id = QStringLiteral("u1");
    user.username = QStringLiteral("an");
    account.signIn(user);
    const qint64 before = cloudtest::residentBytes();
    CardWindow w(&account);
    w.set(runningTab());
    TabPreview* preview = w.card->preview();
    // The window's event loop keeps turning while the server pushes.
    QElapsedTimer beat;
    beat.start();
    qint64 longestGap = 0, peak = before;
    const bool dropped = waitUntil(
        [&] {
          longestGap = std::max(longestGap, beat.restart());
          peak = std::max(peak, cloudtest::residentBytes());
          return server.clientGone() && !preview->state()->client() && !preview->state()->connecting();
        },
        10000);
    EXPECT_TRUE(dropped) << "the card keeps its connection";
    EXPECT_LT(longestGap, 2000) << "the window stood still";
    EXPECT_LT(peak - before, qint64(64) << 20) << "grew by " << ((peak - before) >> 20) << " MiB";
    settle();
    EXPECT_TRUE(preview->placeholder()->isVisible());
    EXPECT_TRUE(preview->placeholder()->showsConnecting());
    EXPECT_EQ(server.connections(), 1) << "nothing reconnects before the page rebuilds";
  }
}

}  // namespace
