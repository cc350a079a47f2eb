// The account and cloud pages at the main window's narrowest, in real windows under Xvfb with
// openbox, real X input and the real keyring, against the test service's demo mode (its demo
// account with a few of each record): the pictures at site paths, the page headers whose badge
// must not cover their title, the sessions page, the settings page's community row and theme
// tiles, the clone page's name field, the schedule page's weekday chips, the hosting tab and
// the remote screen with its keypad at the side; shots kept as references (their size is
// compared; the pictures are for looking at).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>

#include "account/account_controller.h"
#include "account/ui/account_page.h"
#include "account/ui/security_pages.h"
#include "account/ui/sessions_page.h"
#include "account/ui/sign_in_page.h"
#include "account/ui/signed_out_pages.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/ui/cloud_controls.h"
#include "cloud/ui/cloud_tabs_page.h"
#include "cloud/ui/tab_change_pages.h"
#include "cloud/ui/tab_screen_page.h"
#include "cloud_service.h"
#include "cloud_test_support.h"
#include "common/service_window_test.h"
#include "common/window_test_support.h"
#include "demo_service.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/text_block.h"
#include "library/app_settings.h"
#include "notification_service.h"
#include "play/keypad_controller.h"
#include "play/ui/keypad_view.h"
#include "recovery_service.h"
#include "session_service.h"
#include "shell/ui/community_logo.h"
#include "shell/ui/settings_page.h"

namespace {

using hometest::settle;
using hometest::waitUntil;
using windowtest::shoot;
using windowtest::shootMatching;
using windowtest::shown;
using windowtest::xclick;

QString u8(const char* s) { return QString::fromUtf8(s); }

// The main window's narrowest.
const QSize kNarrow(360, 640);
// A short landscape window: the keypad goes beside the screen and is taller than the window.
const QSize kShortWide(720, 300);

// Scrolls the scroll area around the widget until the widget shows.
void scrollTo(QWidget* widget) {
  for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
      area->ensureWidgetVisible(widget);
      break;
    }
  settle();
}

// Every page header shown: its badge clear of its texts, each text whole inside the header.
void expectHeadersClear(QWidget* root) {
  int headers = 0;
  for (AccountPageHeader* header : root->findChildren<AccountPageHeader*>()) {
    if (!header->isVisible()) continue;
    ++headers;
    IconBadge* badge = nullptr;
    for (IconBadge* b : header->findChildren<IconBadge*>())
      if (b->isVisible()) badge = b;
    ASSERT_NE(badge, nullptr);
    for (TextBlock* text : header->findChildren<TextBlock*>()) {
      if (!text->isVisible()) continue;
      SCOPED_TRACE(text->text().toStdString());
      EXPECT_FALSE(badge->geometry().intersects(text->geometry()));
      EXPECT_GE(text->height(), text->heightForWidth(text->width()));
      EXPECT_TRUE(header->rect().contains(text->geometry()));
    }
  }
  EXPECT_GE(headers, 1);
}

class DemoPages : public windowtest::ServiceWindowTest {
 protected:
  void SetUp() override {
    demo = std::make_unique<testservice::DemoService>(
        testservice::DemoService::Modules{server, accounts, notifications, cloud, recovery, sessions}, false,
        [this](const QString& line) { console << line; });
    ASSERT_NO_FATAL_FAILURE(startAccount());
  }
  void TearDown() override {
    setKeypadWindow(nullptr);
    windowtest::ServiceWindowTest::TearDown();
  }
  // Signed in as the demo account, in the narrowest window, on the tab.
  void open(HomeTab tab, QSize size = kNarrow) {
    hometest::await(account->login(QStringLiteral("an"), QStringLiteral("matkhau123")));
    HomePages pages = windowtest::hostingPages(account.get());
    HomePages accountPages = windowtest::accountPages(account.get());
    pages.account = accountPages.account;
    pages.signIn = accountPages.signIn;
    AppServices* services = &home.services;
    pages.settings = [services](HomeShell&) -> QWidget* { return new SettingsPage(services); };
    ASSERT_NO_FATAL_FAILURE(showWindow(std::move(pages), size));
    window->shell->selectTab(tab);
    settle();
  }
  QWidget* root() { return window->host.get(); }
  CloudHostingPage* hosting() { return root()->findChild<CloudHostingPage*>(); }

  testservice::NotificationService& notifications = addPart<testservice::NotificationService>();
  testservice::CloudService& cloud = addPart<testservice::CloudService>();
  testservice::RecoveryService& recovery = addPart<testservice::RecoveryService>();
  testservice::SessionService& sessions = addPart<testservice::SessionService>();
  std::unique_ptr<testservice::DemoService> demo;
  QStringList console;
};

TEST_F(DemoPages, AccountPagesAtTheirNarrowest) {
  open(HomeTab::account);
  // The avatar at its site path.
  ASSERT_TRUE(waitUntil([&] {
    AvatarView* v = shown<AvatarView>(root());
    return v && v->showsImage();
  }, 20000));
  shootMatching(root(), QStringLiteral("demo-account-narrow"));

  auto* sessionsPage = push(new SessionsPage(account.get()));
  ASSERT_TRUE(waitUntil([&] { return shown<QWidget>(sessionsPage, QStringLiteral("active")) != nullptr; }, 20000));
  settle();
  EXPECT_TRUE(windowtest::textsUnder(sessionsPage).contains(u8("Đang Đăng Nhập · 2 Máy")));
  EXPECT_TRUE(windowtest::textsUnder(sessionsPage).contains(u8("Máy Demo")));
  shootMatching(root(), QStringLiteral("demo-sessions-narrow"));
  sessionsPage->closeWithoutResult();
  settle();

  const struct {
    const char* shot;
    std::function<QWidget*()> make;
  } pages[] = {
      {"demo-two-factor-sign-in-narrow",
       [&]() -> QWidget* { return new TwoFactorSignInPage(account.get(), QStringLiteral("2fa.x"), QStringLiteral("an")); }},
      {"demo-two-factor-off-narrow", [&]() -> QWidget* { return new TwoFactorDisablePage(account.get()); }},
      {"demo-device-unlock-narrow", [&]() -> QWidget* { return new DeviceUnlockPage(account.get(), QStringLiteral("an")); }},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.shot);
    auto* page = static_cast<AccountSubPage*>(p.make());
    push(page);
    expectHeadersClear(page);
    shootMatching(root(), QString::fromLatin1(p.shot));
    page->closeWithoutResult();
    settle();
  }
}

TEST_F(DemoPages, SettingsPageAtItsNarrowest) {
  open(HomeTab::settings);
  hometest::await(account->syncAccount());
  CommunityLogo* logo = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (CommunityLogo* l : root()->findChildren<CommunityLogo*>())
      if (l->isVisible() && l->state() == CommunityLogo::State::Picture) logo = l;
    return logo != nullptr;
  }, 20000));
  settle();
  // The long name on one line, cut before the row's end; the logo whole beside it.
  TextBlock* name = nullptr;
  for (TextBlock* t : root()->findChildren<TextBlock*>(QStringLiteral("communityName")))
    if (t->isVisible() && t->text().startsWith(u8("Nhóm Kavrilo"))) name = t;
  ASSERT_NE(name, nullptr);
  EXPECT_LT(name->height(), 2 * name->minimumSizeHint().height());
  EXPECT_LT(name->width(), name->sizeHint().width());
  EXPECT_EQ(logo->width(), 22);
  const QRect nameBox(name->mapTo(root(), QPoint()), name->size());
  const QRect logoBox(logo->mapTo(root(), QPoint()), logo->size());
  EXPECT_LE(logoBox.right(), nameBox.left());
  EXPECT_LE(nameBox.right(), root()->width());
  scrollTo(name);
  shootMatching(root(), QStringLiteral("demo-settings-community-narrow"));
  // The theme tiles: the "Tự Động" one selected.
  QWidget* automatic = shown<QWidget>(root(), u8("Tự Động"));
  ASSERT_NE(automatic, nullptr);
  scrollTo(automatic);
  shootMatching(root(), QStringLiteral("demo-settings-narrow"));
}

TEST_F(DemoPages, CloudPagesAtTheirNarrowest) {
  cloudtest::ManualTime time;
  open(HomeTab::hosting);
  ASSERT_TRUE(waitUntil([&] { return hosting() && hosting()->cardFor(QStringLiteral("t1")) != nullptr; }, 20000));
  ASSERT_TRUE(waitUntil([&] { return !hosting()->isLoading(); }, 20000));
  settle();
  shootMatching(root(), QStringLiteral("demo-hosting-narrow"));

  // The clone page: its name field as tall as it asks to be.
  const std::optional<CloudTab> tab = hosting()->tabs() ? std::optional<CloudTab>(hosting()->tabs()->first()) : std::nullopt;
  ASSERT_TRUE(tab);
  const CloudOverview overview = cloudtest::await(loadCloudOverview(*account));
  auto* clone = new CloneTabSheet(account.get(), *tab, rentalsWithFreeSlot(overview.rentals));
  push(clone);
  settle();
  AccountTextField* nameField = clone->findChild<AccountTextField*>(QStringLiteral("name"));
  ASSERT_NE(nameField, nullptr);
  EXPECT_GE(nameField->height(), nameField->sizeHint().height());
  EXPECT_GE(nameField->edit()->height(), nameField->edit()->minimumHeight());
  shootMatching(root(), QStringLiteral("demo-clone-narrow"));
  // A window shorter than the page: the page scrolls, the field keeps its height.
  root()->resize(kNarrow.width(), 420);
  settle();
  EXPECT_GE(nameField->height(), nameField->sizeHint().height());
  shoot(root(), QStringLiteral("demo-clone-short"));
  root()->resize(kNarrow);
  settle();
  clone->closeWithoutResult();
  settle();

  // The schedule page at its first showing: every weekday chip whole inside its row.
  auto* schedule = new RestartScheduleSheet(account.get(), *tab);
  push(schedule);
  settle();
  const QList<QWidget*> chips = schedule->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^day[0-9]$")));
  ASSERT_EQ(chips.size(), 7 * int(tab->restartSchedule.size()));
  for (QWidget* chip : chips) {
    SCOPED_TRACE(chip->objectName().toStdString());
    const auto* day = static_cast<WeekdayChip*>(chip);
    EXPECT_GE(chip->width(), QFontMetrics(appFont(12.5, 700)).horizontalAdvance(day->label()) + 8);
    EXPECT_TRUE(chip->parentWidget()->rect().contains(chip->geometry()));
  }
  shootMatching(root(), QStringLiteral("demo-schedule-narrow"));
  schedule->closeWithoutResult();
  settle();
}

// The window as the keypad sizes it: maximized, so the keypad goes to the side.
struct MaximizedWindow final : KeypadWindow {
  QSizeF logicalSize() override { return QSizeF(kShortWide); }
  bool filled() override { return true; }
  QFuture<std::optional<Info>> info() override {
    QPromise<std::optional<Info>> p;
    p.start();
    p.addResult(std::nullopt);
    p.finish();
    return p.future();
  }
  void setSize(double, double) override {}
  void growBy(QSizeF, double, double) override {}
  double uiZoom() override { return 1.0; }
};

TEST_F(DemoPages, RemoteScreenWithTheKeypadAtTheSideAndItsStatistics) {
  MaximizedWindow sizing;
  setKeypadWindow(&sizing);
  open(HomeTab::hosting, kShortWide);
  ASSERT_TRUE(waitUntil([&] { return hosting() && hosting()->cardFor(QStringLiteral("t1")) != nullptr; }, 20000));
  const CloudTab tab = hosting()->tabs()->first();
  auto* page = new TabScreenPage(account.get(), tab);
  window->stack->push(page);
  ASSERT_TRUE(waitUntil([&] { return page->session().showsPicture(); }, 20000));
  settle();
  EXPECT_EQ(page->overlay(), nullptr);
  // The keypad at the side is taller than the window: its column scrolls, by the wheel too.
  page->setKeypadShown(true);
  ASSERT_TRUE(waitUntil([&] { return page->keypadBeside(); }, 20000));
  settle();
  QScrollArea* column = page->keypadSideColumn();
  ASSERT_TRUE(column->isVisible());
  ASSERT_GT(column->verticalScrollBar()->maximum(), 0);
  const QPoint inColumn = column->mapToGlobal(column->rect().center());
  windowtest::xdo({QStringLiteral("mousemove"), QString::number(inColumn.x()), QString::number(inColumn.y())});
  windowtest::xdo({QStringLiteral("click"), QStringLiteral("5")});
  EXPECT_TRUE(waitUntil([&] { return column->verticalScrollBar()->value() > 0; }, 20000));
  shootMatching(root(), QStringLiteral("demo-viewer-keypad-side-narrow"));
  // Statistics turned on while the viewer is open show within two seconds of pictures.
  EXPECT_FALSE(page->session().statsLine());
  home.settings->update([](AppSettingsValues& v) { v.showStats = true; });
  EXPECT_TRUE(waitUntil([&] { return page->session().statsLine().has_value(); }, 20000));
  home.settings->update([](AppSettingsValues& v) { v.showStats = false; });
  EXPECT_FALSE(page->session().statsLine());
  window->stack->pop();
  settle();
}

}  // namespace
