// The account tab and the sign-in pages in a real main window under Xvfb, over the real account
// controller, the local test service (TLS on 127.0.0.1) and the real keyring on the private
// session bus: the tab's states at four window sizes (kept as reference shots), password and
// two-factor sign-in typed with real X input, the browser sign-in through a test browser named
// by $BROWSER, the session-replaced dialog and the pull-to-refresh.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <QClipboard>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QHostAddress>
#include <QTcpSocket>
#include <QWheelEvent>

#include "account/account_controller.h"
#include "account/browser_sign_in.h"
#include "account/secure_storage.h"
#include "account/sign_in_rules.h"
#include "kit/text_block.h"
#include "../../library/library_test_support.h"
#include "account/ui/account_page.h"
#include "account/ui/browser_sign_in_page.h"
#include "account/ui/sign_in_page.h"
#include "account_service.h"
#include "common/service_window_test.h"
#include "common/window_test_support.h"
#include "kit/dialogs.h"
#include "kit/pull_to_refresh.h"
#include "notification_service.h"

namespace {

using hometest::settle;
using hometest::toastText;
using hometest::waitUntil;
using windowtest::referenceSize;
using windowtest::shoot;
using windowtest::shown;
using windowtest::xclick;
using windowtest::xdo;
using windowtest::xkey;
using windowtest::xtype;

// Drives the account pages as a person would and checks both ends: what the window shows, and what
// the test service, the keyring and the browser log then hold. A test sets the service's answers,
// opens a window over the fixture's controller, brings up a page and acts on it by X input or
// direct calls. Requests, page changes and dialogs finish on the event loop, so a condition is
// waited for before widgets or counters are read. A request can be held at the service to look at
// a state that would otherwise pass too quickly.
QString u8(const char* s) { return QString::fromUtf8(s); }

using libtest::LogCapture;

bool refusesLoopback(int port) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(port));
  waitUntil([&] { return socket.state() != QAbstractSocket::ConnectingState && socket.state() != QAbstractSocket::HostLookupState; }, 20000);
  return socket.state() != QAbstractSocket::ConnectedState;
}

// The secret-tool lookup of the application's token pair; empty when there is none.
QString keyringTokens() {
  // A separate process reads the keyring, so the test sees what is really stored and not what the
  // controller holds in memory.
  QProcess p;
  // These attributes must equal the ones the application stores the pair under, or the lookup
  // finds nothing.
  p.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Kavrilo"),
                                          QStringLiteral("user"), QStringLiteral("sorvane.tokens")});
  p.waitForFinished(20000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class AccountPagesTest : public windowtest::ServiceWindowTest {
 protected:
  // The environment has to be set before a browser is started, because a child process inherits it
  // at that moment. The old log is removed so that a test can take a missing file to mean that no
  // browser ran.
  void SetUp() override {
    qputenv("KV_BROWSER_CA", Server::trustedCaFile().toUtf8());
    qputenv("KV_BROWSER_LOG", browserLog().toUtf8());
    qputenv("BROWSER", QByteArray(KV_TEST_BROWSER));
    QFile::remove(browserLog());
    accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"), QStringLiteral("an@example.org"));
    // A display name of blanks must make the tab fall back to the username, which the tab test
    // expects to read "an".
    accounts.account(QStringLiteral("an"))->user["displayName"] = "  ";
    accounts.browserAccount = QStringLiteral("an");
    // A failed ASSERT leaves only the function it stands in, so this wrapper is needed to end
    // SetUp as well when the start fails.
    ASSERT_NO_FATAL_FAILURE(startAccount());
  }
  using Server = testservice::Server;

  // The browser is told this path in SetUp and the tests read the same one, so both take it from
  // here.
  QString browserLog() const { return home.dir.filePath(QStringLiteral("browser.log")); }
  // The added hook is what brings up the session-replaced dialog when the account changes; the
  // test of that dialog depends on it.
  HomePages pages() {
    HomePages p = windowtest::accountPages(account.get());
    p.accountChanged = [](HomeShell& shell) { followSessionReplaced(&shell); };
    return p;
  }
  // May be called again within a test once the window has been reset, as the test of the four
  // sizes does; the account carries over from one window to the next.
  void open(QSize size) {
    ASSERT_NO_FATAL_FAILURE(showWindow(pages(), size));
    settle();
  }
  AccountPage* accountPage() { return shown<AccountPage>(window->host.get(), QStringLiteral("accountPage")); }
  // Signs in through the controller, past the pages, for tests that just need a signed-in user.
  // The login has finished when await returns, and settle then lets the open pages follow it.
  void signInDirect() {
    hometest::await(account->login(QStringLiteral("an"), QStringLiteral("matkhau123")));
    settle();
  }

  // Being a member initializer, this runs before SetUp, so the part is in place before the account
  // is started.
  testservice::NotificationService& notifications = addPart<testservice::NotificationService>();
};

// --- the account tab

TEST_F(AccountPagesTest, TabStatesAtEveryWidth) {
  struct Size {
    const char* name;
    QSize size;
  };
  // Three sizes step through the widths and the last is wide but low, because the sign-in layout
  // is worked out from width and height together. The names become part of the picture names.
  const std::vector<Size> sizes = {{"narrow", {360, 680}}, {"middle", {600, 700}}, {"wide", {1000, 720}}, {"short", {900, 380}}};
  accounts.config = {{"allowRegistration", true}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.name);
    open(s.size);
    window->shell->selectTab(HomeTab::account);
    ASSERT_TRUE(waitUntil([&] { return accountPage() != nullptr; }, 20000));
    settle();
    // Signed out: the prompt with both buttons, no sign-out action.
    EXPECT_NE(shown<QWidget>(window->host.get(), QStringLiteral("signInPrompt")), nullptr);
    EXPECT_NE(shown<AppButton>(window->host.get(), QStringLiteral("signIn")), nullptr);
    EXPECT_NE(shown<AppButton>(window->host.get(), QStringLiteral("register")), nullptr);
    EXPECT_EQ(shown<AppButton>(window->host.get(), QStringLiteral("logout")), nullptr);
    shoot(window->host.get(), QStringLiteral("tab-signed-out-") + QLatin1String(s.name));

    // Signed in: the user by name (blank display name), e-mail, the tile's count.
    signInDirect();
    // The login is already complete here, but the tab changes over later; the user header is the
    // sign that it has.
    ASSERT_TRUE(waitUntil([&] { return shown<QWidget>(window->host.get(), QStringLiteral("userHeader")) != nullptr; }, 20000));
    auto* label = shown<TextBlock>(window->host.get(), QStringLiteral("displayLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("an"));
    EXPECT_EQ(shown<TextBlock>(window->host.get(), QStringLiteral("email"))->text(), QStringLiteral("an@example.org"));
    EXPECT_NE(shown<AppButton>(window->host.get(), QStringLiteral("logout")), nullptr);
    // No notification was added, so the tile must have no count at all, which is not the same as a
    // count of zero.
    EXPECT_EQ(shown<AccountNavTile>(window->host.get(), QStringLiteral("notifications"))->count(), std::nullopt);
    shoot(window->host.get(), QStringLiteral("tab-signed-in-") + QLatin1String(s.name));

    // The sign-in page at the same size.
    hometest::await(account->logout());
    settle();
    window->shell->pushOnAccountTab(new SignInPage(account.get()));
    // The provider buttons depend on an answer from the service, so the layout and the picture
    // have to wait until one is there.
    ASSERT_TRUE(waitUntil([&] { return shown<BrandSignInButton>(window->host.get(), QStringLiteral("google")) != nullptr; }, 20000));
    settle();
    // The layout rule is asked with the page's real width and the window's height, so the checks
    // follow it at each size without repeating its limits here. Side by side means equal y,
    // stacked means that the identifier stands higher.
    const SignInLayout layout = signInLayout(shown<SignInPage>(window->host.get(), QStringLiteral("signInPage"))->width(), s.size.height());
    auto* identifier = shown<AccountTextField>(window->host.get(), QStringLiteral("identifier"));
    auto* password = shown<AccountTextField>(window->host.get(), QStringLiteral("password"));
    if (layout.fieldsSideBySide) EXPECT_EQ(identifier->y(), password->y());
    else EXPECT_LT(identifier->y(), password->y());
    // Compares two truth values, so the link must be there when the layout wants it beside the
    // button and must be missing when it does not.
    EXPECT_EQ(shown<LinkButton>(window->host.get(), QStringLiteral("forgotBeside")) != nullptr, layout.forgotBesideSubmit);
    shoot(window->host.get(), QStringLiteral("sign-in-") + QLatin1String(s.name));
    // Closing the window lets the next pass open another size. The account was signed out above,
    // so each size starts from the same state.
    window.reset();
    settle();
  }
  // Four sizes with three states make twelve pictures. Each must be as large as its window, which
  // catches one taken at the wrong size.
  for (const Size& s : sizes)
    for (const char* state : {"tab-signed-out-", "tab-signed-in-", "sign-in-"})
      EXPECT_EQ(referenceSize(QLatin1String(state) + QLatin1String(s.name)), s.size) << state << s.name;
}

// One window goes from signed out to signed in and back, so the tab has to take up the changed
// config while it is open.
TEST_F(AccountPagesTest, TabNoticesCountsAndSignOut) {
  // An empty message makes the banner fall back to its fixed text. The message set further down is
  // shown itself, with each word capitalized.
  accounts.config = {{"maintenance", true}, {"maintenanceMessage", ""}, {"allowRegistration", false}};
  open({600, 700});
  window->shell->selectTab(HomeTab::account);
  ASSERT_TRUE(waitUntil([&] { return shown<ErrorBanner>(window->host.get(), QStringLiteral("maintenance")) != nullptr; }, 20000));
  EXPECT_EQ(shown<ErrorBanner>(window->host.get(), QStringLiteral("maintenance"))->text(),
            u8("App Đang Bảo Trì — Vẫn Chơi Được Game Đã Có"));
  EXPECT_NE(shown<AppButton>(window->host.get(), QStringLiteral("signIn")), nullptr);
  EXPECT_EQ(shown<AppButton>(window->host.get(), QStringLiteral("register")), nullptr);
  shoot(window->host.get(), QStringLiteral("tab-maintenance"));

  accounts.config = {{"maintenance", true}, {"maintenanceMessage", u8("bảo trì đến 9 giờ").toStdString()}};
  for (int i = 0; i < 120; ++i)
    notifications.add(QStringLiteral("n%1").arg(i), QStringLiteral("tin %1").arg(i), QStringLiteral("nội dung"),
                      QStringLiteral("2026-12-01T10:00:00Z"));
  signInDirect();
  // The explicit sync brings in the new config and the unread count, so the checks do not depend
  // on what a login fetches by itself.
  hometest::await(account->syncAccount());
  settle();
  ASSERT_TRUE(waitUntil([&] { return shown<AccountNavTile>(window->host.get(), QStringLiteral("notifications")) != nullptr; }, 20000));
  EXPECT_EQ(shown<ErrorBanner>(window->host.get(), QStringLiteral("maintenance"))->text(), u8("Bảo Trì Đến 9 Giờ"));
  // The tile keeps the exact number, while the badge text stops at 99: 120 reads as 99+, both from
  // the function and on the tab bar.
  EXPECT_EQ(shown<AccountNavTile>(window->host.get(), QStringLiteral("notifications"))->count(), 120);
  EXPECT_EQ(countBadgeText(120), QStringLiteral("99+"));
  EXPECT_EQ(window->shell->tabBar()->badgeText(HomeTab::account), QStringLiteral("99+"));
  shoot(window->host.get(), QStringLiteral("tab-unread-99plus"));

  // Sign-out asks first; "Hủy" keeps the session, "Đăng Xuất" ends it.
  xclick(shown<AppButton>(window->host.get(), QStringLiteral("logout")));
  ASSERT_TRUE(waitUntil([&] { return window->host->findChild<DialogLayer*>() != nullptr; }, 20000));
  DialogActions* actions = window->host->findChild<DialogActions*>();
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(actions->cancelButton()->label(), u8("Hủy"));
  EXPECT_EQ(actions->confirmButton()->label(), u8("Đăng Xuất"));
  shoot(window->host.get(), QStringLiteral("tab-sign-out-question"));
  xclick(actions->cancelButton());
  // The dialog must be gone before the sign-out button is clicked again, because the button lies
  // under its layer.
  ASSERT_TRUE(waitUntil([&] { return window->host->findChild<DialogLayer*>() == nullptr; }, 20000));
  EXPECT_TRUE(account->isSignedIn());
  xclick(shown<AppButton>(window->host.get(), QStringLiteral("logout")));
  ASSERT_TRUE(waitUntil([&] { return window->host->findChild<DialogActions*>() != nullptr; }, 20000));
  // This is a second dialog, so its buttons are looked up afresh; the pointer kept from the first
  // one belongs to a closed dialog.
  xclick(window->host->findChild<DialogActions*>()->confirmButton());
  ASSERT_TRUE(waitUntil([&] { return !account->isSignedIn(); }, 20000));
  EXPECT_TRUE(waitUntil([&] { return shown<QWidget>(window->host.get(), QStringLiteral("signInPrompt")) != nullptr; }, 20000));
  // Signing out must also clear the stored pair, or the tokens would outlive the session in the
  // keyring.
  EXPECT_TRUE(keyringTokens().isEmpty());
}

TEST_F(AccountPagesTest, TabPullToRefreshRunsOneSync) {
  open({600, 700});
  window->shell->selectTab(HomeTab::account);
  ASSERT_TRUE(waitUntil([&] { return accountPage() != nullptr; }, 20000));
  // Without this wait the first request could arrive later and be counted as one of the refreshes
  // below, which compare against a number taken beforehand.
  ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/app/config") >= 1; }, 20000));  // the tab's own sync
  settle();
  PullToRefresh* pull = accountPage()->pullToRefresh();
  ASSERT_NE(pull, nullptr);
  auto configs = [&] { return server.countFor("/v1/app/config"); };

  // F5, while the sync is held: the spinner stays, a second F5 adds nothing.
  int before = configs();
  // Holding the answer keeps the sync running, so the refreshing state lasts long enough to be
  // checked, pictured and met by a second key.
  server.hold("/v1/app/config");
  // A real key press goes to the widget with the focus, so the pull area has to have it first.
  pull->setFocus();
  xkey(QStringLiteral("F5"));
  ASSERT_TRUE(waitUntil([&] { return server.heldCount("/v1/app/config") == 1; }, 20000));
  EXPECT_TRUE(pull->isRefreshing());
  shoot(window->host.get(), QStringLiteral("tab-refreshing"));
  xkey(QStringLiteral("F5"));
  // The counter already stands at 1 while the first refresh is running, so it counts starts. Still
  // 1 after the second key means that the key was dropped; the request count after the release
  // shows that it was not queued either.
  EXPECT_EQ(pull->refreshes(), 1);
  server.release("/v1/app/config");
  ASSERT_TRUE(waitUntil([&] { return !pull->isRefreshing(); }, 20000));
  EXPECT_EQ(configs(), before + 1);

  // The wheel turned up at the top, two notches.
  before = configs();
  QWidget* prompt = shown<QWidget>(window->host.get(), QStringLiteral("signInPrompt"));
  // X input needs screen coordinates. The centre of the prompt serves the wheel here and is the
  // base point of both drags below.
  const QPoint at = prompt->mapToGlobal(prompt->rect().center());
  xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
  // Button 4 is the wheel turned up in X. Two notches in a row must give one sync together, not
  // one each.
  xdo({"click", "4"});
  xdo({"click", "4"});
  ASSERT_TRUE(waitUntil([&] { return configs() == before + 1 && !pull->isRefreshing(); }, 20000));
  EXPECT_EQ(pull->refreshes(), 2);

  // A drag down past the top edge.
  before = configs();
  xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y() - 60)});
  xdo({"mousedown", "1"});
  // The pointer goes down 120 pixels in steps of 10, so the widget sees a run of moves as from a
  // hand. The short drag below covers only 30 and is let go before it counts.
  for (int dy = 10; dy <= 120; dy += 10) xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y() - 60 + dy)});
  xdo({"mouseup", "1"});
  ASSERT_TRUE(waitUntil([&] { return configs() == before + 1 && !pull->isRefreshing(); }, 20000));
  EXPECT_EQ(pull->refreshes(), 3);
  // A short drag does nothing.
  xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y() - 60)});
  xdo({"mousedown", "1"});
  xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y() - 30)});
  xdo({"mouseup", "1"});
  // Nothing should happen here, so there is no condition to wait for; settling gives a refresh
  // started by mistake time to reach the counter.
  settle();
  EXPECT_EQ(pull->refreshes(), 3);
}

TEST_F(AccountPagesTest, TabSessionReplacedDialogOnce) {
  open({900, 700});
  signInDirect();
  // Starting from the games tab makes sure that the change to the account tab at the end comes
  // from the dialog's button.
  window->shell->selectTab(HomeTab::games);
  settle();
  accounts.replaceSessions();
  accounts.expireAccessTokens();
  // A sync meets the expired token; its refresh learns that the session was replaced.
  hometest::await(account->syncAccount());
  ASSERT_TRUE(waitUntil([&] { return window->host->findChild<DialogActions*>() != nullptr; }, 20000));
  // The flag reads false again once the dialog is open, and the user is already signed out: the
  // dialog reports what has happened and does not ask for leave.
  EXPECT_FALSE(account->sessionReplaced());
  EXPECT_FALSE(account->isSignedIn());
  // Further notifications while it is open show no second dialog.
  Q_EMIT account->changed();
  Q_EMIT account->changed();
  settle();
  // The layers are counted, because looking up a single one would also succeed with two dialogs
  // open.
  EXPECT_EQ(window->host->findChildren<DialogLayer*>().size(), 1);
  DialogActions* actions = window->host->findChild<DialogActions*>();
  EXPECT_EQ(actions->confirmButton()->label(), u8("Đăng Nhập Lại"));
  EXPECT_EQ(actions->cancelButton()->label(), u8("Đóng"));
  shoot(window->host.get(), QStringLiteral("session-replaced"));
  // "Đăng Nhập Lại" from the games tab: the account tab with the sign-in page.
  xclick(actions->confirmButton());
  ASSERT_TRUE(waitUntil([&] { return shown<SignInPage>(window->host.get(), QStringLiteral("signInPage")) != nullptr; }, 20000));
  EXPECT_EQ(window->shell->currentTab(), HomeTab::account);
}

// --- sign-in

TEST_F(AccountPagesTest, SignInByPasswordWithRealInput) {
  // Has to exist before the window opens, so that what is logged during the whole sign-in can be
  // searched for secrets at the end.
  LogCapture log;
  open({900, 700});
  window->shell->selectTab(HomeTab::account);
  ASSERT_TRUE(waitUntil([&] { return shown<AppButton>(window->host.get(), QStringLiteral("signIn")) != nullptr; }, 20000));
  xclick(shown<AppButton>(window->host.get(), QStringLiteral("signIn")));
  ASSERT_TRUE(waitUntil([&] { return shown<SignInPage>(window->host.get(), QStringLiteral("signInPage")) != nullptr; }, 20000));
  SignInPage* page = shown<SignInPage>(window->host.get(), QStringLiteral("signInPage"));

  // Nothing typed: both messages, nothing sent.
  xclick(page->submitButton());
  // One click must mark both fields, so the check may not end at the first empty one.
  EXPECT_EQ(page->identifierField()->error(), u8("Nhập Tên Đăng Nhập Hoặc Email"));
  EXPECT_EQ(page->passwordField()->error(), u8("Nhập Mật Khẩu"));
  EXPECT_EQ(server.countFor("/v1/app/auth/login"), 0);
  shoot(window->host.get(), QStringLiteral("sign-in-empty"));

  // The password is hidden until the eye is pressed.
  xclick(page->identifierField()->edit());
  xtype(QStringLiteral("an"));
  xclick(page->passwordField()->edit());
  xtype(QStringLiteral("sai-mat-khau"));
  EXPECT_EQ(page->passwordField()->edit()->echoMode(), QLineEdit::Password);
  // The wrong password has 12 characters, so twelve bullets (U+2022) are shown. Another test
  // password needs another number here.
  EXPECT_EQ(page->passwordField()->edit()->displayText(), QString(12, QChar(0x2022)));
  EXPECT_EQ(page->passwordField()->revealButton()->toolTip(), u8("Hiện Mật Khẩu"));
  xclick(page->passwordField()->revealButton());
  EXPECT_EQ(page->passwordField()->edit()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(page->passwordField()->revealButton()->toolTip(), u8("Ẩn Mật Khẩu"));
  // Hides the password again before the next picture is taken; the click on the field then brings
  // the focus back for the Return key.
  xclick(page->passwordField()->revealButton());
  xclick(page->passwordField()->edit());
  xkey(QStringLiteral("Return"));
  // The banner alone is not enough: the form must have left its busy state too, because the next
  // steps type into it.
  ASSERT_TRUE(waitUntil([&] { return shown<ErrorBanner>(page, QString()) != nullptr && !page->isBusy(); }, 20000));
  EXPECT_EQ(shown<ErrorBanner>(page, QString())->text(), u8("Sai Tên Đăng Nhập Hoặc Mật Khẩu"));
  shoot(window->host.get(), QStringLiteral("sign-in-refused"));

  // The right password, Enter in the password field (the field lost the focus while it was
  // disabled during the request).
  xclick(page->passwordField()->edit());
  // Selects the refused password, so that the typing replaces it and is not added to its end.
  xkey(QStringLiteral("ctrl+a"));
  xtype(QStringLiteral("matkhau123"));
  xkey(QStringLiteral("Return"));
  ASSERT_TRUE(waitUntil([&] { return account->isSignedIn(); }, 20000));
  ASSERT_TRUE(waitUntil([&] { return shown<SignInPage>(window->host.get(), QStringLiteral("signInPage")) == nullptr; }, 20000));
  EXPECT_TRUE(waitUntil([&] { return shown<QWidget>(window->host.get(), QStringLiteral("userHeader")) != nullptr; }, 20000));
  // The pair is in the keyring and nowhere else.
  const QString stored = keyringTokens();
  // The token is searched for within the entry, so the test does not depend on the form in which
  // the pair is stored.
  EXPECT_TRUE(stored.contains(account->tokens()->refreshToken));
  QFile cache(home.dir.filePath(QStringLiteral("account.json")));
  // The cache file must exist and open, otherwise finding no token in it would prove nothing.
  ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
  const QByteArray cached = cache.readAll();
  EXPECT_FALSE(cached.contains(account->tokens()->accessToken.toUtf8()));
  EXPECT_FALSE(cached.contains(account->tokens()->refreshToken.toUtf8()));
  const QString text = log.text();
  // The refused password counts as a secret as well as the right one, next to both tokens.
  for (const QString& secret : {QStringLiteral("matkhau123"), QStringLiteral("sai-mat-khau"), account->tokens()->accessToken,
                                account->tokens()->refreshToken})
    EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
}

TEST_F(AccountPagesTest, SignInTwoFactorAndLockedDevice) {
  // addAccount gives back a reference to the new account, so its special trait is set on the spot:
  // a code asked for here, a device lock on the next one.
  accounts.addAccount(QStringLiteral("binh"), QStringLiteral("pw-binh-1")).twoFactorCode = QStringLiteral("123456");
  accounts.addAccount(QStringLiteral("chi"), QStringLiteral("pw-chi-1")).deviceLocked = true;
  open({600, 700});
  window->shell->pushOnAccountTab(new SignInPage(account.get()));
  ASSERT_TRUE(waitUntil([&] { return shown<SignInPage>(window->host.get(), QStringLiteral("signInPage")) != nullptr; }, 20000));
  SignInPage* page = shown<SignInPage>(window->host.get(), QStringLiteral("signInPage"));

  // A locked account: the banner and the unlock offer with the identifier as typed.
  xclick(page->identifierField()->edit());
  // The blank in front is intended: the request must carry the identifier without it.
  xtype(QStringLiteral(" chi"));
  xclick(page->passwordField()->edit());
  xtype(QStringLiteral("pw-chi-1"));
  xkey(QStringLiteral("Return"));
  ASSERT_TRUE(waitUntil([&] { return shown<AppButton>(page, QStringLiteral("deviceUnlock")) != nullptr; }, 20000));
  EXPECT_EQ(shown<AppButton>(page, QStringLiteral("deviceUnlock"))->label(), u8("Mất Máy Đó? Mở Bằng Mã Email"));
  EXPECT_EQ(server.lastFor("/v1/app/auth/login")->json()["identifier"], "chi");
  shoot(window->host.get(), QStringLiteral("sign-in-device-locked"));

  // Two-factor: the code page; five digits are refused locally; "123 456" signs in.
  page->identifierField()->setText(QString());
  // The refused form stays open with its text, so both fields are emptied before the other account
  // is typed in.
  page->passwordField()->setText(QString());
  xclick(page->identifierField()->edit());
  xtype(QStringLiteral("binh"));
  xclick(page->passwordField()->edit());
  xtype(QStringLiteral("pw-binh-1"));
  xkey(QStringLiteral("Return"));
  ASSERT_TRUE(waitUntil([&] { return shown<TwoFactorSignInPage>(window->host.get(), QStringLiteral("twoFactorPage")) != nullptr; }, 20000));
  auto* twoFactor = shown<TwoFactorSignInPage>(window->host.get(), QStringLiteral("twoFactorPage"));
  // The right password alone must not sign in while the code is still owed.
  EXPECT_FALSE(account->isSignedIn());
  xclick(twoFactor->codeField()->edit());
  // The first text has six characters but five digits, so it is the digits that count and not the
  // length. Both stay in the field as typed, which shows that the letter is not filtered out on
  // entry.
  for (const char* typed : {"12345a", "12345"}) {
    xkey(QStringLiteral("ctrl+a"));
    xtype(QLatin1String(typed));
    EXPECT_EQ(twoFactor->codeField()->text(), QLatin1String(typed));
    xkey(QStringLiteral("Return"));
    EXPECT_EQ(twoFactor->codeField()->error(), u8("Nhập Mã 6 Số"));
  }
  EXPECT_EQ(server.countFor("/v1/app/auth/2fa"), 0);
  shoot(window->host.get(), QStringLiteral("two-factor-short-code"));
  xkey(QStringLiteral("ctrl+a"));
  xtype(QStringLiteral("123 456"));
  xkey(QStringLiteral("Return"));
  ASSERT_TRUE(waitUntil([&] { return account->isSignedIn(); }, 20000));
  // The field accepts the blank in the middle, and it is taken out before sending: "123 456"
  // reaches the service as six digits.
  EXPECT_EQ(server.lastFor("/v1/app/auth/2fa")->json()["code"], "123456");
  // Success has to close two pages, the code page and the sign-in page under it.
  EXPECT_TRUE(waitUntil([&] {
    return shown<TwoFactorSignInPage>(window->host.get(), QStringLiteral("twoFactorPage")) == nullptr &&
           shown<SignInPage>(window->host.get(), QStringLiteral("signInPage")) == nullptr;
  }, 20000));
  EXPECT_EQ(account->user()->username, QStringLiteral("binh"));
}

TEST_F(AccountPagesTest, SignInChallengeThatExpiredReturnsToTheForm) {
  accounts.addAccount(QStringLiteral("binh"), QStringLiteral("pw-binh-1")).twoFactorCode = QStringLiteral("123456");
  // This answer replaces the usual check, so even the right code meets an expired challenge and
  // the test need not wait for one to run out.
  server.route("/v1/app/auth/2fa", [](const testservice::Request&) {
    return testservice::Response::error(400, QStringLiteral("AUTH_2FA_CHALLENGE_INVALID"), QStringLiteral("phiên xác thực đã hết hạn"));
  });
  open({600, 700});
  // The future finishes when the pushed page closes. That it is unfinished at the end shows that
  // the first form was kept, not closed and opened anew.
  QFuture<void> pushed = window->shell->pushOnAccountTab(new SignInPage(account.get()));
  ASSERT_TRUE(waitUntil([&] { return shown<SignInPage>(window->host.get(), QStringLiteral("signInPage")) != nullptr; }, 20000));
  SignInPage* page = shown<SignInPage>(window->host.get(), QStringLiteral("signInPage"));
  page->identifierField()->setText(QStringLiteral("binh"));
  page->passwordField()->setText(QStringLiteral("pw-binh-1"));
  xclick(page->submitButton());
  ASSERT_TRUE(waitUntil([&] { return shown<TwoFactorSignInPage>(window->host.get(), QStringLiteral("twoFactorPage")) != nullptr; }, 20000));
  auto* twoFactor = shown<TwoFactorSignInPage>(window->host.get(), QStringLiteral("twoFactorPage"));
  twoFactor->codeField()->setText(QStringLiteral("123456"));
  xclick(twoFactor->submitButton());
  // Both are asked for, because either one alone could hold in the middle of the page change.
  ASSERT_TRUE(waitUntil([&] { return shown<SignInPage>(window->host.get(), QStringLiteral("signInPage")) != nullptr &&
                                     shown<TwoFactorSignInPage>(window->host.get(), QStringLiteral("twoFactorPage")) == nullptr; }, 20000));
  // The reason is told in a toast, not in the form's banner, and the typed values are kept so that
  // the form can be sent again at once.
  EXPECT_EQ(toastText(), u8("Phiên Xác Thực Đã Hết Hạn"));
  EXPECT_FALSE(page->isBusy());
  EXPECT_EQ(shown<ErrorBanner>(page, QString()), nullptr);
  EXPECT_EQ(page->identifierField()->text(), QStringLiteral("binh"));
  EXPECT_EQ(page->passwordField()->text(), QStringLiteral("pw-binh-1"));
  EXPECT_FALSE(pushed.isFinished());
}

TEST_F(AccountPagesTest, SignInProviderRowRules) {
  struct Case {
    const char* name;
    Json providers;
    QStringList buttons;
  };
  // Google needs to be enabled and to have a client id, Apple only to be enabled. In the last row
  // Apple is missing from the answer and counts as off; with no button left, the row itself must
  // be hidden.
  const std::vector<Case> cases = {
      {"both", {{"google", {{"enabled", true}, {"clientId", "c"}}}, {"apple", {{"enabled", true}}}}, {"google", "apple"}},
      {"google without client id", {{"google", {{"enabled", true}}}, {"apple", {{"enabled", true}}}}, {"apple"}},
      {"neither", {{"google", {{"enabled", false}, {"clientId", "c"}}}}, {}},
  };
  open({600, 700});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    accounts.providers = c.providers;
    // Taken before the push, because each new page asks the service again; the wait is for exactly
    // one request more.
    const int asked = server.countFor("/v1/app/auth/providers");
    window->shell->pushOnAccountTab(new SignInPage(account.get()));
    ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/app/auth/providers") == asked + 1; }, 20000));
    // The request has been counted, but its answer may not be on the page yet. The last case shows
    // no button that could be waited for, hence a fixed pause.
    QTest::qWait(300);
    settle();
    SignInPage* page = shown<SignInPage>(window->host.get(), QStringLiteral("signInPage"));
    ASSERT_NE(page, nullptr);
    QStringList names;
    // The row can hold buttons it does not show, so the visible ones are picked out. Their order
    // is compared as well.
    for (BrandSignInButton* b : page->providerRow()->buttons())
      if (b->isVisible()) names.append(b->objectName());
    EXPECT_EQ(names, c.buttons);
    EXPECT_EQ(page->providerRow()->isVisible(), !c.buttons.isEmpty());
    // Takes the page away so that the next case builds a new one, which asks for the providers
    // again.
    window->shell->accountStack()->pop();
    settle();
  }
  // Registration: absent shows the line, false hides it.
  accounts.config = {{"allowRegistration", false}};
  hometest::await(account->syncAccount());
  window->shell->pushOnAccountTab(new SignInPage(account.get()));
  settle();
  EXPECT_EQ(shown<LinkButton>(window->host.get(), QStringLiteral("register")), nullptr);
  // An empty object leaves the setting out altogether. The page is already open, so it must take
  // up the change at the sync without being opened again.
  accounts.config = Json::object();
  hometest::await(account->syncAccount());
  settle();
  EXPECT_NE(shown<LinkButton>(window->host.get(), QStringLiteral("register")), nullptr);
}

// --- browser sign-in

TEST_F(AccountPagesTest, BrowserSignInEndToEnd) {
  open({900, 700});
  window->shell->pushOnAccountTab(new SignInPage(account.get()));
  ASSERT_TRUE(waitUntil([&] { return shown<BrandSignInButton>(window->host.get(), QStringLiteral("google")) != nullptr; }, 20000));
  // The browser is held on the provider's page until the test has looked at the wait.
  server.hold("/v1/test/provider");
  xclick(shown<BrandSignInButton>(window->host.get(), QStringLiteral("google")));
  // A request held at the provider's page proves that the browser was started and has followed the
  // sign-in address this far.
  ASSERT_TRUE(waitUntil([&] { return server.heldCount("/v1/test/provider") == 1; }, 30000));
  auto* page = shown<BrowserSignInPage>(window->host.get(), QStringLiteral("browserSignInPage"));
  ASSERT_NE(page, nullptr);
  EXPECT_NE(shown<AppButton>(page, QStringLiteral("reopen")), nullptr);
  EXPECT_NE(shown<AppButton>(page, QStringLiteral("cancel")), nullptr);
  // The port given to the service must be the one this page listens on, as the browser is sent
  // back there.
  EXPECT_EQ(accounts.desktopStarts().last().port, page->flow()->port());
  shoot(window->host.get(), QStringLiteral("browser-waiting"));
  server.release("/v1/test/provider");
  ASSERT_TRUE(waitUntil([&] { return account->isSignedIn(); }, 30000));
  // Every page of the sign-in closed with true: the account tab shows the user.
  ASSERT_TRUE(waitUntil([&] {
    return shown<QWidget>(window->host.get(), QStringLiteral("userHeader")) != nullptr &&
           shown<SignInPage>(window->host.get(), QStringLiteral("signInPage")) == nullptr;
  }, 20000));
  // The browser followed the loopback's redirect to the site's end page.
  ASSERT_TRUE(waitUntil([&] {
    // Another process writes the log, so the file is opened afresh at each try until the line is
    // in it.
    QFile f(browserLog());
    return f.open(QIODevice::ReadOnly) && f.readAll().contains("/app-login?done=1 200");
  }, 30000));
  EXPECT_TRUE(keyringTokens().contains(account->tokens()->refreshToken));
  // The listening server must end with the sign-in: the port that took the callback accepts no
  // further connection.
  EXPECT_TRUE(refusesLoopback(accounts.desktopStarts().last().port));
}

TEST_F(AccountPagesTest, BrowserSignInFailuresAndCancel) {
  open({600, 700});
  // A start answer without verifier: the failed state with "Thử Lại".
  accounts.desktopStartData = Json{{"url", "https://kavrilo.example/x"}};
  // Declared outside the block, as the result is read long after the page was pushed. The page
  // pointer stays inside the block, so it cannot be used once the page has closed.
  QFuture<std::optional<bool>> result;
  {
    auto* page = new BrowserSignInPage(account.get(), QStringLiteral("apple"));
    result = awaitPageResult(page, window->shell->pushOnAccountTab(page));
  }
  ASSERT_TRUE(waitUntil([&] { return shown<AppButton>(window->host.get(), QStringLiteral("retry")) != nullptr; }, 20000));
  EXPECT_EQ(shown<ErrorBanner>(window->host.get(), QString())->text(), u8("Máy Chủ Trả Dữ Liệu Lạ — Thử Lại Sau."));
  QFile log(browserLog());
  // SetUp removed the log, so a missing file shows that no browser was started on the incomplete
  // answer.
  EXPECT_FALSE(log.exists());
  shoot(window->host.get(), QStringLiteral("browser-failed"));
  // "Thử Lại" with a sound answer; the test browser is held at the provider's page, and "Hủy"
  // closes with false; the browser's later callback finds no server.
  accounts.desktopStartData.reset();
  // Must come before the retry, or the browser could finish the sign-in before the cancel button
  // is pressed.
  server.hold("/v1/test/provider");
  xclick(shown<AppButton>(window->host.get(), QStringLiteral("retry")));
  ASSERT_TRUE(waitUntil([&] { return shown<AppButton>(window->host.get(), QStringLiteral("cancel")) != nullptr; }, 20000));
  // Cancelling only once the browser waits at the provider makes sure that its callback comes
  // after the cancel.
  ASSERT_TRUE(waitUntil([&] { return server.heldCount("/v1/test/provider") == 1; }, 30000));
  xclick(shown<AppButton>(window->host.get(), QStringLiteral("cancel")));
  ASSERT_TRUE(waitUntil([&] { return result.isFinished(); }, 20000));
  // The result is optional, so this also fails if the page closes without giving a value.
  EXPECT_EQ(result.result(), false);
  server.release("/v1/test/provider");
  ASSERT_TRUE(waitUntil([&] {
    QFile f(browserLog());
    return f.open(QIODevice::ReadOnly) && !f.readAll().isEmpty();
  }, 30000));
  // The browser has written its log by now; the pause gives an exchange that should not happen
  // time to show itself.
  QTest::qWait(300);
  EXPECT_TRUE(accounts.exchangedGrants().isEmpty());
  EXPECT_FALSE(account->isSignedIn());
}

// No browser at all: the page says so and shows the address to copy; the wait goes on and a
// browser opened by hand on the copied address signs in. Nothing of it reaches the console.
TEST_F(AccountPagesTest, BrowserSignInWithoutABrowser) {
  // Both are kept to be put back, since they hold for the whole process. PATH is changed too,
  // because a program found there could still open a browser without BROWSER.
  const QByteArray browser = qgetenv("BROWSER"), path = qgetenv("PATH");
  qputenv("BROWSER", "/nonexistent/browser");
  qputenv("PATH", "/nonexistent");
  open({360, 700});
  auto* page = new BrowserSignInPage(account.get(), QStringLiteral("google"));
  window->shell->pushOnAccountTab(page);
  ASSERT_TRUE(waitUntil([&] { return shown<QWidget>(window->host.get(), QStringLiteral("signInAddress")) != nullptr; }, 20000));
  // Put back only once the address is on the page, that is after the attempt to open a browser has
  // failed; any sooner and the attempt could succeed.
  qputenv("BROWSER", browser);
  qputenv("PATH", path);
  settle();
  EXPECT_EQ(toastText(), u8("Không Mở Được Trình Duyệt"));
  const QStringList texts = windowtest::textsUnder(page);
  // Both lines are checked, because the page must show the second in place of the first and not
  // beside it.
  EXPECT_FALSE(texts.contains(u8("Trình Duyệt Đã Mở — Chọn Tài Khoản Google Rồi Quay Lại App")));
  EXPECT_TRUE(texts.contains(u8("Không Mở Được Trình Duyệt — Chép Link Dưới Đây Vào Trình Duyệt, Chọn Tài Khoản Google "
                                "Rồi Quay Lại App")));
  auto* address = shown<QLineEdit>(window->host.get(), QStringLiteral("signInAddress"));
  ASSERT_NE(address, nullptr);
  EXPECT_TRUE(address->text().startsWith(server.baseUrl()));
  shoot(window->host.get(), QStringLiteral("browser-none"));
  xclick(shown<AppButton>(page, QStringLiteral("copyAddress")));
  ASSERT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == address->text(); }, 20000));
  // The person opens the copied address in a browser of their own.
  QProcess::startDetached(QStringLiteral(KV_TEST_BROWSER), {address->text()});
  // The page kept waiting after the failed start, so the answer is accepted from a browser that it
  // did not open itself.
  ASSERT_TRUE(waitUntil([&] { return account->isSignedIn(); }, 30000));
}

}  // namespace
