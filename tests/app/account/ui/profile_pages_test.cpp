// The profile, e-mail, security and two-factor pages in a real main window under Xvfb, over the
// real account controller, the local test service (TLS on 127.0.0.1) and the real keyring on
// the private session bus, driven by real X clicks and keys: the pages opened from the account
// page, a save refused under its field, avatars picked in the file dialog (exactly 2 MiB sent,
// one byte more, an empty file and a text file refused without a request), the code sent to the
// account's own address typed in other letter case, an address changed after sending, the
// two-factor setup with and without a QR picture (the key copied without blanks), an expired
// setup, and the device lock that asks for a verified e-mail first; looked at in shots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "account/account_controller.h"
#include "account/secure_storage.h"
#include "account/ui/account_page.h"
#include "account/ui/password_pages.h"
#include "account/ui/profile_pages.h"
#include "account/ui/security_pages.h"
#include "account/ui/sessions_page.h"
#include "account/ui/sign_in_page.h"
#include "account_service.h"
#include "account_ui_support.h"
#include "kit/dialogs.h"
#include "kit/text_block.h"
#include "kit/toast.h"
#include "session_service.h"
#include "shell/ui/community_logo.h"
#include "shell/ui/settings_page.h"

namespace accountui {

// Encodes a one-colour picture to PNG in memory: the buffer writes straight into `bytes`, so no
// file is involved. The tests use the result both as an upload and as the body of the service's
// picture routes, where it has to decode as a real image.
QByteArray pngBytes(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A QR-like picture: a checker of 21 x 21 modules.
QByteArray qrLikePng() {
  // The image is 21 x 21 pixels, so each pixel stands for one module. In every row two pixels of
  // each five are black: in row 0, x = 0 gives 0 and x = 3 gives 21 % 5 = 1, both black, while x =
  // 1, 2 and 4 give 2, 4 and 3, white. It only has to load as a picture; no test reads a code from
  // it.
  QImage image(21, 21, QImage::Format_RGB32);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x) image.setPixel(x, y, ((x * 7 + y * 3) % 5 < 2) ? 0xFF000000 : 0xFFFFFFFF);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Fixture with one password account, the session service and a fixed device identity. The tests
// change the service's side through `user` and `accounts`, act on the pages, then compare what the
// service received with what the page and the controller show. A change made through `user`
// reaches the app only with its next request or reload.
class ProfileSecurityTest : public ServiceWindowTest {
 protected:
  void SetUp() override {
    // The address is stored in mixed case on purpose: the e-mail test types it in another case and
    // still expects it to count as the account's own.
    user = &accounts.addAccount(QStringLiteral("an"), QStringLiteral("matkhau123"), QStringLiteral("An@Example.org"));
    identity.deviceId = QStringLiteral("00112233445566778899aabbccddeeff");
    identity.deviceName = QStringLiteral("Linux · may-thu");
    // The provider captures a copy, so it answers with these values whatever happens to the
    // fixture's member later. The device lock test compares the request it sees with `identity`,
    // so the two must stay equal.
    const DeviceIdentity id = identity;
    ASSERT_NO_FATAL_FAILURE(startAccount([id] { return readyFuture(id); }));
  }
  void openSignedIn(QSize size = QSize(600, 760)) {
    // Both steps are awaited: the login's answer is needed for applyLogin, and the account must be
    // signed in before the pages are built from it.
    hometest::await(account->applyLogin(hometest::await(api->login(QStringLiteral("an"), QStringLiteral("matkhau123")))));
    HomePages pages = accountPages(account.get());
    // The settings factory keeps only this pointer, by value, because it outlives this function's
    // locals; the services themselves belong to the fixture's `home`.
    AppServices* services = &home.services;
    pages.settings = [services](HomeShell&) -> QWidget* { return new SettingsPage(services); };
    ASSERT_NO_FATAL_FAILURE(showWindow(std::move(pages), size));
    // The tests start from the account tab, where entries such as "profile" and "security" are
    // looked up and where pushed pages appear.
    window->shell->selectTab(HomeTab::account);
    settle();
  }
  // Waits for a page of this type under the given object name. Callers check the result for null
  // before using it, since the page may not come up.
  template <typename Page>
  Page* top(const char* name) {
    return waitShown<Page>(host(), QString::fromLatin1(name));
  }
  // Called between steps that wait for a toast's text. Without it a toast left from the step
  // before could satisfy the next wait at once, as in the avatar test, where three cases in a row
  // expect the same words.
  void clearToast() {
    if (const std::shared_ptr<ActiveToast> t = currentToast()) dismissToast(t);
    // The toast fades out before it is gone; a click meanwhile would land on it.
    waitUntil([] { return !currentToast(); }, 20000);
    settle();
  }
  // Replaces a field's text with keys alone: click for focus, select all, delete, type. An empty
  // `text` stops after the deletion and leaves the field empty, which is how the empty name is
  // entered.
  void retype(AccountTextField* field, const QString& text) {
    xclick(field->edit());
    xkey(QStringLiteral("ctrl+a"));
    xkey(QStringLiteral("BackSpace"));
    if (!text.isEmpty()) xtype(text);
  }
  // Picks the file in the avatar's file dialog by typing its path, as a user does.
  void pickInDialog(const QString& path) {
    QFileDialog* dialog = nullptr;
    // The dialog is a window of its own, not a child in the page, so it is searched among the
    // application's top-level widgets until a visible one turns up.
    ASSERT_TRUE(waitUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
      return dialog != nullptr;
    }, 20000));
    EXPECT_EQ(dialog->windowTitle(), u8("Chọn Ảnh Đại Diện"));
    EXPECT_EQ(dialog->nameFilters(), QStringList{u8("Ảnh (*.png *.jpg *.jpeg *.webp)")});
    // The dialog may be deleted as it closes. A QPointer turns null then, so the wait below can
    // ask about it without touching a dead object; the tests watch closing pages in the same way.
    const QPointer<QFileDialog> gone(dialog);
    dialog->activateWindow();
    // Keys go to the active window. Typing the path before the dialog is active would put the
    // characters into the page behind it.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == dialog; }, 20000));
    xtype(path);
    xkey(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return !gone || !gone->isVisible(); }, 20000));
    settle();
  }
  DialogActions* confirmDialog() { return waitShown<DialogActions>(host()); }

  // Added while the fixture is constructed, so the service already has its session part when SetUp
  // starts the account.
  testservice::SessionService& sessions = addPart<testservice::SessionService>();
  testservice::AccountService::Account* user = nullptr;
  DeviceIdentity identity;
};

TEST_F(ProfileSecurityTest, ProfilePagesSaveRefusedThenSaved) {
  openSignedIn();
  xclick(shown<QWidget>(host(), QStringLiteral("profile")));
  ProfilePage* page = top<ProfilePage>("profilePage");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->title(), u8("Sửa Thông Tin"));
  EXPECT_EQ(page->nameField()->text(), QStringLiteral("an"));
  // The account's address is not verified yet, so the button exists and offers the verification.
  ASSERT_NE(page->emailButton(), nullptr);
  EXPECT_EQ(page->emailButton()->label(), u8("Xác Minh Email"));
  shoot(host(), QStringLiteral("profile-page"));
  // An empty name goes to the service, whose refusal shows under the field, with no banner.
  retype(page->nameField(), QString());
  xclick(page->saveButton());
  // The count says that the request arrived; isSaving() turning false says that the page has dealt
  // with the reply. Checking the field's error after the count alone could read it too early. The
  // later waits pair a request count with a busy flag for the same reason.
  ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/me/profile") == 1 && !page->isSaving(); }, 20000));
  EXPECT_EQ(page->nameField()->error(), u8("Họ Tên Không Được Để Trống"));
  EXPECT_EQ(page->bannerText(), std::nullopt);
  shoot(host(), QStringLiteral("profile-refused"));
  retype(page->nameField(), QStringLiteral("An Nguyen"));
  xclick(page->phoneField()->edit());
  xtype(QStringLiteral("0901234567"));
  // Return in the phone field saves just as the button does; the button is not clicked for this
  // second save.
  xkey(QStringLiteral("Return"));
  const QPointer<QWidget> gone(page);
  ASSERT_TRUE(waitUntil([&] { return !gone || !gone->isVisible(); }, 20000));
  EXPECT_EQ(toastText(), u8("Đã Lưu Thông Tin"));
  // Both sides are checked: the controller's user has the new name, and the service's record has
  // the phone number.
  EXPECT_EQ(account->user()->displayName, QStringLiteral("An Nguyen"));
  EXPECT_EQ(user->user["phone"], "0901234567");
}

TEST_F(ProfileSecurityTest, ProfilePagesAvatarLimitAndBadFiles) {
  openSignedIn();
  auto* page = new ProfilePage(account.get());
  window->shell->pushOnAccountTab(page);
  ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }, 20000));
  settle();
  EXPECT_EQ(page->avatar()->toolTip(), u8("Đổi Ảnh Đại Diện (PNG / JPG / WEBP, Tối Đa 2MB)"));
  QTemporaryDir files;
  // Writes one test file and returns its full path. The file is closed when the lambda ends, so
  // its bytes are on disk before the dialog opens it. EXPECT is used because ASSERT cannot stand
  // in a function that returns a value.
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(files.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  };
  QByteArray exact = pngBytes(64, 64, QColor(0x7C3AED));
  // Pads the picture with zero bytes to exactly 2 * 1024 * 1024 = 2097152. PNG data ends with its
  // own end chunk, so the zeros behind it leave the picture readable. The next file has one byte
  // more, 2097153, and is refused, which pins the limit as inclusive.
  exact.append(QByteArray(2097152 - exact.size(), '\0'));
  const QString exactPath = write(QStringLiteral("tim.png"), exact);
  const QString largePath = write(QStringLiteral("lon.png"), exact + '\0');
  const QString emptyPath = write(QStringLiteral("rong.png"), QByteArray());
  // The ending passes the dialog's name filter, so only a look at the content can refuse this
  // file.
  const QString textPath = write(QStringLiteral("chu.jpg"), "day khong phai anh");
  // A pipe under a picture's name: never read (a read would wait for a writer).
  const QString pipePath = files.filePath(QStringLiteral("ong.png"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipePath).constData(), 0600), 0);
  // The service gives the new avatar at its own address.
  server.route("/uploads/avatar-1.png", [](const testservice::Request&) {
    testservice::Response r;
    r.contentType = "image/png";
    r.body = pngBytes(64, 64, QColor(0x7C3AED));
    return r;
  });

  // `uploads` is the server's running total, not a count for the one case. The refused files come
  // first and must leave it at 0; the accepted file comes last and brings it to 1. A case added
  // after it has to expect at least 1.
  const struct {
    QString path;
    const char* toast;
    int uploads;
  } cases[] = {
      {largePath, "Ảnh Tối Đa 2MB — Chọn Ảnh Nhỏ Hơn", 0},
      {emptyPath, "Ảnh Không Đọc Được — Chọn Ảnh PNG, JPG Hoặc WEBP", 0},
      {textPath, "Ảnh Không Đọc Được — Chọn Ảnh PNG, JPG Hoặc WEBP", 0},
      {pipePath, "Ảnh Không Đọc Được — Chọn Ảnh PNG, JPG Hoặc WEBP", 0},
      {exactPath, "Đã Đổi Ảnh Đại Diện", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    clearToast();
    xclick(page->avatar());
    pickInDialog(c.path);
    // Both conditions are needed: the toast tells how the pick ended, and the idle flag makes sure
    // the next case does not click an avatar that is still busy.
    ASSERT_TRUE(waitUntil([&] { return !page->isAvatarBusy() && toastText() == u8(c.toast); }, 30000)) << toastText().toStdString();
    EXPECT_EQ(server.countFor("/v1/me/avatar"), c.uploads);
    if (c.uploads == 0 && c.path == largePath) shoot(host(), QStringLiteral("profile-avatar-too-large"));
  }
  const std::optional<testservice::Request> upload = server.lastFor("/v1/me/avatar");
  ASSERT_TRUE(upload);
  // The whole padded file is found in the request, trailing zeros included, so the picture is sent
  // as it was picked and not encoded again.
  EXPECT_TRUE(upload->body.contains(exact));
  EXPECT_TRUE(upload->body.contains("filename=\"tim.png\""));
  EXPECT_EQ(account->user()->avatarUrl, QStringLiteral("/uploads/avatar-1.png"));
  // Changing the avatar leaves the page open, unlike saving the form, which closes it.
  EXPECT_TRUE(page->isVisible());
}

TEST_F(ProfileSecurityTest, ProfilePagesEmailOwnAddressAndChangedAddress) {
  openSignedIn();
  auto* page = new EmailVerificationPage(account.get());
  window->shell->pushOnAccountTab(page);
  ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }, 20000));
  settle();
  EXPECT_EQ(page->sendButton()->label(), u8("Gửi Mã"));
  // Not an address: refused here.
  retype(page->emailField(), QStringLiteral("an-example"));
  xclick(page->sendButton());
  EXPECT_EQ(page->emailField()->error(), u8("Nhập Email Đúng Dạng"));
  EXPECT_EQ(server.countFor("/v1/me/email-verification/otp"), 0);
  // The own address in other letter case: the request names none.
  retype(page->emailField(), QStringLiteral(" AN@example.ORG"));
  xclick(page->sendButton());
  ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/me/email-verification/otp") == 1 && !page->isSending(); }, 20000));
  EXPECT_FALSE(server.lastFor("/v1/me/email-verification/otp")->json().contains("email"));
  EXPECT_EQ(page->sendButton()->label(), u8("Gửi Lại (60)"));
  // Right after a send the button shows the 60 seconds and has no action, so a second click cannot
  // ask for another code.
  EXPECT_FALSE(page->sendButton()->hasAction());
  // The toast names the address in lower case without the blank, which is neither the typed nor
  // the stored spelling.
  EXPECT_EQ(toastText(), u8("Đã Gửi Mã Tới an@example.org — Kiểm Tra Hộp Thư"));
  shoot(host(), QStringLiteral("email-code-sent"));
  // Another address after the send: the code is not sent for it.
  retype(page->emailField(), QStringLiteral("moi@example.org"));
  xclick(page->codeField()->edit());
  xtype(QStringLiteral("246810"));
  xclick(page->verifyButton());
  // The error belongs to the address, not to the code: a code sent to one address proves nothing
  // about another. The page decides this itself, so the verify count stays 0.
  EXPECT_EQ(page->emailField()->error(), u8("Bấm Gửi Mã Tới Email Này Trước"));
  EXPECT_EQ(server.countFor("/v1/me/email-verification/verify"), 0);
  shoot(host(), QStringLiteral("email-changed-address"));
  // Back to the address the code went to: verified, the page closes.
  retype(page->emailField(), QStringLiteral("an@example.org"));
  // The code typed before is still in its field, so only the address had to be put back.
  xclick(page->verifyButton());
  const QPointer<QWidget> gone(page);
  ASSERT_TRUE(waitUntil([&] { return !gone || !gone->isVisible(); }, 20000));
  EXPECT_EQ(toastText(), u8("Đã Xác Minh Email"));
  EXPECT_FALSE(server.lastFor("/v1/me/email-verification/verify")->json().contains("email"));
  EXPECT_TRUE(account->user()->emailVerified == true);
}

TEST_F(ProfileSecurityTest, SecurityPagesOpenTheirEntries) {
  openSignedIn();
  xclick(shown<QWidget>(host(), QStringLiteral("security")));
  SecurityPage* page = top<SecurityPage>("securityPage");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->title(), u8("Bảo Mật"));
  EXPECT_EQ(page->deviceLockSubtitle(), u8("Chỉ Vào Được App Ở Máy Này"));
  EXPECT_FALSE(page->twoFactorRow()->toggle()->value());
  shoot(host(), QStringLiteral("security-page"));
  // The page builds its rows again when this PC's identity is known; a row is clicked once shown.
  const auto clickRow = [&](auto row) {
    // `row` is a function, not a pointer, and is called anew for each check and for the click. A
    // pointer taken before the rows were rebuilt could name a deleted widget, and the getter may
    // give null in between. The `auto` parameter lets one helper serve all the rows.
    ASSERT_TRUE(waitUntil([&] { return row() && row()->isVisible(); }, 20000));
    settle();
    xclick(row());
  };
  clickRow([&] { return page->passwordRow(); });
  auto* password = top<ChangePasswordPage>("changePasswordPage");
  ASSERT_NE(password, nullptr);
  // Each opened page is closed before the next row is clicked, because the rows can be clicked
  // only while the security page is on top.
  password->closeWithoutResult();
  settle();
  clickRow([&] { return page->sessionsRow(); });
  auto* list = top<SessionsPage>("sessionsPage");
  ASSERT_NE(list, nullptr);
  list->closeWithoutResult();
  settle();
  clickRow([&] { return page->deleteRow(); });
  auto* deletion = top<DeleteAccountPage>("deleteAccountPage");
  ASSERT_NE(deletion, nullptr);
  deletion->closeWithoutResult();
  settle();
  EXPECT_TRUE(page->isVisible());
}

TEST_F(ProfileSecurityTest, SecurityPagesTwoFactorSetupCopyExpiryAndOn) {
  user->setupQrPng = qrLikePng();
  openSignedIn(QSize(640, 1000));
  auto* security = new SecurityPage(account.get());
  window->shell->pushOnAccountTab(security);
  ASSERT_TRUE(waitUntil([&] { return security->isVisible(); }, 20000));
  settle();
  xclick(security->twoFactorRow()->toggle());
  auto* setup = top<TwoFactorSetupPage>("twoFactorSetupPage");
  ASSERT_NE(setup, nullptr);
  // The page asks for a setup by itself when it opens; the key and the picture can be checked only
  // once that reply is in.
  ASSERT_TRUE(waitUntil([&] { return setup->setup().has_value() && !setup->isLoading(); }, 20000));
  settle();
  EXPECT_FALSE(security->twoFactorRow()->toggle()->value()) << "the switch moves only with the user";
  EXPECT_TRUE(setup->showsQr());
  EXPECT_EQ(setup->instructionText(), u8("Hoặc Nhập Khóa Thủ Công"));
  // The key is shown in groups of four: 32 characters become 8 groups with 7 blanks, 39 characters
  // in all. The copy checked below must have the 32 alone.
  EXPECT_EQ(setup->keyText(), QStringLiteral("JBSW Y3DP EHPK 3PXP JBSW Y3DP EHPK 3PXP"));
  shoot(host(), QStringLiteral("two-factor-setup-qr"));
  // Emptied first, so that the wait below can be met only by the button's own copy.
  QGuiApplication::clipboard()->clear();
  xclick(setup->copyButton());
  ASSERT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text() == QStringLiteral("JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP"); }, 20000));
  EXPECT_EQ(toastText(), u8("Đã Chép Khóa"));
  // Five digits: refused here.
  xclick(setup->codeField()->edit());
  xtype(QStringLiteral("12 34 5"));
  xkey(QStringLiteral("Return"));
  // "12 34 5" is seven characters long but holds five digits, so a check on the text's length
  // alone would let it through.
  EXPECT_EQ(setup->codeField()->error(), u8("Nhập Mã 6 Số"));
  EXPECT_EQ(server.countFor("/v1/app/security/2fa/enable"), 0);
  // An expired setup: its message, a new setup offered, "Bật" without action.
  user->setupExpired = true;
  retype(setup->codeField(), QStringLiteral("135 790"));
  xclick(setup->enableButton());
  ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/app/security/2fa/enable") == 1 && !setup->isEnabling(); }, 20000));
  settle();
  EXPECT_EQ(setup->bannerText(), u8("Mã Thiết Lập Đã Hết Hạn, Lấy Mã Qr Mới"));
  EXPECT_TRUE(setup->renewButton()->isVisible());
  // The code cannot be used with an expired setup, so enabling stays off until a new one has
  // loaded. The typed code is kept and is not asked for again.
  EXPECT_FALSE(setup->enableButton()->hasAction());
  EXPECT_EQ(setup->codeField()->text(), QStringLiteral("135 790"));
  shoot(host(), QStringLiteral("two-factor-expired"));
  user->setupExpired = false;
  // With the picture removed at the service, the renewed setup arrives with a key only, which
  // covers the page's second form in the same run.
  user->setupQrPng.reset();
  xclick(setup->renewButton());
  // Two setup requests in all: the first from opening the page, the second from the renewal.
  ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/app/security/2fa/setup") == 2 && !setup->isLoading(); }, 20000));
  settle();
  EXPECT_TRUE(setup->enableButton()->hasAction());
  EXPECT_FALSE(setup->renewButton()->isVisible());
  EXPECT_FALSE(setup->showsQr());
  EXPECT_EQ(setup->instructionText(), u8("Nhập Khóa Này Vào Ứng Dụng Xác Thực"));
  shoot(host(), QStringLiteral("two-factor-setup-no-qr"));
  xclick(setup->enableButton());
  const QPointer<QWidget> gone(setup);
  ASSERT_TRUE(waitUntil([&] { return !gone || !gone->isVisible(); }, 20000));
  // The field still shows "135 790"; the blank is taken out for the request.
  EXPECT_EQ(server.lastFor("/v1/app/security/2fa/enable")->json()["code"], "135790");
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Đã Bật Xác Thực 2 Lớp"); }, 20000)) << toastText().toStdString();
  // The row is fetched again and checked for null on every poll, since the security page may
  // rebuild its rows when the user changes.
  ASSERT_TRUE(waitUntil([&] { return security->twoFactorRow() && security->twoFactorRow()->toggle()->value(); }, 20000));

  // Off again: a wrong code empties the field; the right one turns it off.
  clearToast();
  xclick(security->twoFactorRow()->toggle());
  auto* off = top<TwoFactorDisablePage>("twoFactorDisablePage");
  ASSERT_NE(off, nullptr);
  xclick(off->codeField()->edit());
  xtype(QStringLiteral("000000"));
  xclick(off->disableButton());
  ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/app/security/2fa/disable") == 1 && !off->isBusy(); }, 20000));
  EXPECT_EQ(off->codeField()->error(), u8("Mã Không Đúng"));
  // The field has to be empty here, because the right code is typed next without clearing. Had the
  // wrong one stayed, the text would become "000000135790".
  EXPECT_EQ(off->codeField()->text(), QString());
  xclick(off->codeField()->edit());
  xtype(QStringLiteral("135790"));
  xkey(QStringLiteral("Return"));
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Đã Tắt Xác Thực 2 Lớp"); }, 20000));
  EXPECT_EQ(account->user()->twoFactorEnabled, false);
}

TEST_F(ProfileSecurityTest, SecurityPagesBrokenQrDataShowsTheKeyOnly) {
  openSignedIn();
  // Both cases hold data that a general image loader could read: a valid JPEG, and a valid PNG
  // followed by 10 * 1024 * 1024 zero bytes. The page must refuse the first for its format and the
  // second for its size, and still offer the key.
  const struct {
    const char* name;
    QByteArray png;
  } cases[] = {
      {"jpeg", [] {
         QImage image(21, 21, QImage::Format_RGB32);
         image.fill(Qt::white);
         QByteArray bytes;
         QBuffer buffer(&bytes);
         buffer.open(QIODevice::WriteOnly);
         image.save(&buffer, "JPEG");
         return bytes;
       }()},
      {"ten megabytes", qrLikePng() + QByteArray(10 * 1024 * 1024, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    user->setupQrPng = c.png;
    auto* setup = new TwoFactorSetupPage(account.get());
    window->shell->pushOnAccountTab(setup);
    ASSERT_TRUE(waitUntil([&] { return setup->setup().has_value() && !setup->isLoading(); }, 30000));
    settle();
    EXPECT_FALSE(setup->showsQr());
    EXPECT_EQ(setup->instructionText(), u8("Nhập Khóa Này Vào Ứng Dụng Xác Thực"));
    // Closed before the next case, so each one opens a page that loads its own setup.
    setup->closeWithoutResult();
    settle();
  }
}

TEST_F(ProfileSecurityTest, SecurityPagesDeviceLockAfterAVerifiedEmail) {
  openSignedIn();
  auto* security = new SecurityPage(account.get());
  window->shell->pushOnAccountTab(security);
  ASSERT_TRUE(waitUntil([&] { return security->isVisible(); }, 20000));
  settle();
  // Without a verified e-mail: asked first; "Để Sau" leaves everything.
  xclick(security->deviceLockRow()->toggle());
  DialogActions* ask = confirmDialog();
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->cancelButton()->label(), u8("Để Sau"));
  EXPECT_EQ(ask->confirmButton()->label(), u8("Xác Minh Email"));
  shoot(host(), QStringLiteral("security-needs-email"));
  xclick(ask->cancelButton());
  // Waits until the first dialog is gone from the window. Otherwise the next confirmDialog() could
  // return the old one, and the click would miss the new question.
  ASSERT_TRUE(waitUntil([&] { return host()->findChild<DialogActions*>() == nullptr; }, 20000));
  EXPECT_EQ(server.countFor("/v1/app/security/device-lock"), 0);
  // Verifying the e-mail leads straight to the lock's question.
  xclick(security->deviceLockRow()->toggle());
  xclick(confirmDialog()->confirmButton());
  auto* email = top<EmailVerificationPage>("emailVerificationPage");
  ASSERT_NE(email, nullptr);
  // No address is typed: the page can send at once for the account's own.
  xclick(email->sendButton());
  ASSERT_TRUE(waitUntil([&] { return server.countFor("/v1/me/email-verification/otp") == 1 && !email->isSending(); }, 20000));
  xclick(email->codeField()->edit());
  xtype(QStringLiteral("246810"));
  xkey(QStringLiteral("Return"));
  // This dialog is opened by the verification, not by a click on the switch: the page remembers
  // what the user wanted and goes on with it.
  DialogActions* lock = confirmDialog();
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->confirmButton()->label(), u8("Bật"));
  EXPECT_EQ(lock->cancelButton()->label(), u8("Hủy"));
  shoot(host(), QStringLiteral("security-lock-question"));
  xclick(lock->confirmButton());
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Đã Bật Chặn Thiết Bị Khác"); }, 20000));
  const Json sent = server.lastFor("/v1/app/security/device-lock")->json();
  // The service gets the address derived from the device id and not the id itself; deriving it
  // here from the same identity ties the request to this machine.
  EXPECT_EQ(QString::fromStdString(sent["mac"].get<std::string>()), deviceMacFromId(identity.deviceId));
  EXPECT_EQ(QString::fromStdString(sent["name"].get<std::string>()), identity.deviceName);
  ASSERT_TRUE(waitUntil([&] { return security->deviceLockRow()->toggle()->value(); }, 20000));
  EXPECT_EQ(security->deviceLockSubtitle(), u8("Chỉ Vào Được App Ở Máy Này"));
  // Locked to another PC whose name is absent.
  user->user["deviceLock"] = {{"mac", "02:00:00:00:00:01"}, {"name", nullptr}};
  // The lock was changed at the service only, so the page learns of it through this reload.
  hometest::await(account->reloadUser());
  settle();
  // Without a name there is nothing to call the other PC by, so the subtitle uses general words
  // and shows no empty name.
  EXPECT_EQ(security->deviceLockSubtitle(), u8("Đang Khóa Vào Máy Khác"));
  shoot(host(), QStringLiteral("security-locked-elsewhere"));
  // Off.
  clearToast();
  xclick(security->deviceLockRow()->toggle());
  xclick(confirmDialog()->confirmButton());
  ASSERT_TRUE(waitUntil([&] { return toastText() == u8("Đã Tắt Chặn Thiết Bị Khác"); }, 20000));
  // Turning the lock on and off uses the same path; the method tells the two apart.
  EXPECT_EQ(server.lastFor("/v1/app/security/device-lock")->method, "DELETE");
  ASSERT_TRUE(waitUntil([&] { return !security->deviceLockRow()->toggle()->value(); }, 20000));
}

TEST_F(ProfileSecurityTest, PasswordPagesNoticeCardKeepsItsWrappedLines) {
  // The small window is the point of the test: at the usual 600 pixels the card's lines might fit
  // without wrapping.
  openSignedIn(QSize(340, 420));
  auto* page = new DeleteAccountPage(account.get());
  window->shell->pushOnAccountTab(page);
  ASSERT_TRUE(waitUntil([&] { return page->check().has_value(); }, 20000));
  settle();
  ASSERT_TRUE(page->form()->isVisible());
  int wrapped = 0;
  for (TextBlock* line : page->form()->findChildren<TextBlock*>()) {
    SCOPED_TRACE(line->text().toStdString());
    const int needed = line->heightForWidth(line->width());
    // Counts the lines that really wrap, with 4 pixels of slack for a single line. With a font 20
    // pixels high, one line needs about 20 and is not counted, while two need about 40, more than
    // 24, and are.
    if (needed > line->fontMetrics().height() + 4) ++wrapped;
    EXPECT_GE(line->height(), needed);
    EXPECT_LE(line->geometry().bottom(), page->form()->height());
  }
  // Guards the test itself: if nothing wrapped, the height checks above would pass without proving
  // anything.
  EXPECT_GE(wrapped, 2) << "the narrow window wraps the card's lines";
  shoot(host(), QStringLiteral("delete-form-narrow"));
  page->closeWithoutResult();
  settle();
  // The card of what blocks a deletion, inside its own box.
  user->deleteBlockers = Json::array({"Còn thuê máy chạy game đám mây đến hết tháng này, hủy thuê trước khi xóa tài khoản", "Số dư ví còn lại"});
  auto* blocked = new DeleteAccountPage(account.get());
  window->shell->pushOnAccountTab(blocked);
  ASSERT_TRUE(waitUntil([&] { return blocked->check().has_value() && blocked->blockedCard(); }, 20000));
  settle();
  // Counted afresh for the second card. One wrapped line is enough there, since only the first of
  // its two blockers is long.
  wrapped = 0;
  for (TextBlock* line : blocked->blockedCard()->findChildren<TextBlock*>()) {
    SCOPED_TRACE(line->text().toStdString());
    const int needed = line->heightForWidth(line->width());
    if (needed > line->fontMetrics().height() + 4) ++wrapped;
    EXPECT_GE(line->height(), needed);
    EXPECT_LE(line->geometry().bottom(), blocked->blockedCard()->height());
  }
  EXPECT_GE(wrapped, 1);
  shoot(host(), QStringLiteral("delete-blocked-narrow"));
}

TEST_F(ProfileSecurityTest, CommunityLogosShowTheirPictureOrTheGroupMark) {
  server.route("/logos/nhom.png", [](const testservice::Request&) {
    testservice::Response r;
    r.contentType = "image/png";
    r.body = pngBytes(32, 32, QColor(0x2563EB));
    return r;
  });
  server.route("/logos/hong.png", [](const testservice::Request&) {
    testservice::Response r;
    r.contentType = "image/png";
    // The reply claims to be a PNG but its body is plain text, so the logo fails at decoding and
    // not at loading.
    r.body = "khong phai anh";
    return r;
  });
  const std::string base = server.baseUrl().toStdString();
  // One group for each outcome, in this order: no logo address, a good picture, a body that is no
  // picture, and an address with no route. The checks at the end rely on the order.
  accounts.config = {{"community",
                      {{{"name", "Nhóm Không Logo"}, {"url", "https://example.org/1"}},
                       {{"name", "Nhóm Có Logo"}, {"url", "https://example.org/2"}, {"logoUrl", base + "/logos/nhom.png"}},
                       {{"name", "Nhóm Logo Hỏng"}, {"url", "https://example.org/3"}, {"logoUrl", base + "/logos/hong.png"}},
                       {{"name", "Nhóm Logo Mất"}, {"url", "https://example.org/4"}, {"logoUrl", base + "/logos/mat.png"}}}}};
  openSignedIn(QSize(600, 1000));
  window->shell->selectTab(HomeTab::settings);
  hometest::await(account->syncAccount());
  settle();
  QList<CommunityLogo*> logos;
  ASSERT_TRUE(waitUntil([&] {
    // The list is built again on each poll, so it never keeps a logo that was replaced in the
    // meantime. Loading must be over for all four before the states are compared, as they are not
    // final until then.
    logos.clear();
    for (CommunityLogo* l : host()->findChildren<CommunityLogo*>())
      if (l->isVisible()) logos.append(l);
    return logos.size() == 4 && std::none_of(logos.begin(), logos.end(), [](CommunityLogo* l) { return l->state() == CommunityLogo::State::Loading; });
  }, 20000));
  // findChildren follows the object tree, not the layout. Sorting by height on the screen gives
  // the order the user sees, so that logos[1] is the second group of the configuration.
  std::sort(logos.begin(), logos.end(), [](QWidget* a, QWidget* b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
  EXPECT_EQ(logos[0]->state(), CommunityLogo::State::Group);
  EXPECT_EQ(logos[1]->state(), CommunityLogo::State::Picture);
  EXPECT_EQ(logos[2]->state(), CommunityLogo::State::Group);
  EXPECT_EQ(logos[3]->state(), CommunityLogo::State::Group);
  shoot(host(), QStringLiteral("settings-community-logos"));
}

// Pictures at site paths, relative paths, on another host (a second loopback TLS host, named
// localhost) and under the API, in each of the three controls that show a picture by address:
// the account tab's avatar, the profile page's avatar picker and the settings page's community
// logo. Each shows its picture; only the API image carries the token and the device headers.
TEST_F(ProfileSecurityTest, PicturesLoadFromEveryKindOfAddress) {
  testservice::Server other;
  QString otherOrigin = other.origin();
  otherOrigin.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
  auto picture = [](QColor colour) {
    // The handler runs long after picture() has returned, so it holds the colour by value.
    return [colour](const testservice::Request&) {
      testservice::Response r;
      r.contentType = "image/png";
      r.body = pngBytes(48, 48, colour);
      return r;
    };
  };
  enum class Control { View, Picker, Logo };
  const struct {
    const char* name;
    Control control;
  } controls[] = {{"view", Control::View}, {"picker", Control::Picker}, {"logo", Control::Logo}};
  struct Address {
    QString address;
    testservice::Server* host;
    QByteArray path;  // as the host sees it
    bool api;
  };
  // Gives the four kinds of address for one control, with the control's name in the file name:
  // "view" yields /uploads/a-view.png, uploads/r-view.png and so on. As no two controls share a
  // picture, a request found later belongs to this control, and a picture loaded earlier cannot
  // stand in for it. The relative form is expected at the server with a slash in front.
  auto addresses = [&](const QString& c) -> std::vector<Address> {
    return {{QStringLiteral("/uploads/a-") + c + QStringLiteral(".png"), &server, "/uploads/a-" + c.toUtf8() + ".png", false},
            {QStringLiteral("uploads/r-") + c + QStringLiteral(".png"), &server, "/uploads/r-" + c.toUtf8() + ".png", false},
            {otherOrigin + QStringLiteral("/a-") + c + QStringLiteral(".png"), &other, "/a-" + c.toUtf8() + ".png", false},
            {server.baseUrl() + QStringLiteral("/v1/img/a-") + c + QStringLiteral(".png"), &server,
             "/v1/img/a-" + c.toUtf8() + ".png", true}};
  };
  for (const auto& c : controls)
    for (const Address& a : addresses(QString::fromLatin1(c.name))) a.host->route(a.path, picture(QColor(0x7C3AED)));
  openSignedIn(QSize(600, 900));
  // The sync that selecting the account tab started is over before the avatar changes.
  hometest::await(account->syncAccount());
  settle();
  for (const auto& c : controls) {
    for (const Address& a : addresses(QString::fromLatin1(c.name))) {
      SCOPED_TRACE(std::string(c.name) + " " + a.address.toStdString());
      bool shown = false;
      if (c.control == Control::Logo) {
        // Replaces the whole configuration with a single group, so a logo in the Picture state can
        // only come from the address under test once the sync has brought it in.
        accounts.config = {{"community", {{{"name", "Nhóm"}, {"url", "https://example.org/1"}, {"logoUrl", a.address.toStdString()}}}}};
        window->shell->selectTab(HomeTab::settings);
        hometest::await(account->syncAccount());
        shown = waitUntil([&] {
          for (CommunityLogo* l : host()->findChildren<CommunityLogo*>())
            if (l->isVisible() && l->state() == CommunityLogo::State::Picture) return true;
          return false;
        }, 20000);
      } else {
        user->user["avatarUrl"] = a.address.toStdString();
        // The new address is set at the service; the reload carries it to the user that the avatar
        // controls show.
        hometest::await(account->reloadUser());
        window->shell->selectTab(HomeTab::account);
        settle();
        if (c.control == Control::View) {
          shown = waitUntil([&] {
            for (AvatarView* v : host()->findChildren<AvatarView*>())
              if (v->isVisible() && v->showsImage()) return true;
            return false;
          }, 20000);
        } else {
          auto* page = push(new ProfilePage(account.get()));
          shown = waitUntil([&] { return page->avatar()->showsImage(); }, 20000);
          page->closeWithoutResult();
        }
      }
      EXPECT_TRUE(shown);
      shoot(host(), QStringLiteral("picture-") + QLatin1String(c.name));
      settle();
      const std::optional<testservice::Request> r = a.host->lastFor(a.path);
      // Stops here if the picture was never requested, since the checks below read the request.
      ASSERT_TRUE(r);
      EXPECT_EQ(r->method, "GET");
      if (a.api) {
        // The API needs the user's token and the device headers. Pictures elsewhere, even on the
        // same server outside the API, must be fetched without them, or the token would go to
        // hosts that have no use for it.
        EXPECT_EQ(r->bearer(), account->tokens()->accessToken.toUtf8());
        EXPECT_FALSE(r->header("x-device-mac").isEmpty());
      } else {
        EXPECT_TRUE(r->header("authorization").isEmpty());
        EXPECT_TRUE(r->header("x-device-mac").isEmpty());
        EXPECT_TRUE(r->header("x-device-name").isEmpty());
        EXPECT_TRUE(r->header("cookie").isEmpty());
      }
    }
  }
  // Nothing but the pictures reached the other host.
  for (const testservice::Request& r : other.requests()) EXPECT_EQ(r.method, "GET") << r.target.toStdString();
  // One address of the four is on the other host, and three controls load it once each. A higher
  // count would mean a repeated or stray request.
  EXPECT_EQ(other.requests().size(), 3);
}

// The card alone in a narrow window of its own, where no layout above it asks for the height
// its wrapped lines need.
TEST(NoticeCardPasswordPages, NarrowWindowShowsEveryWrappedLine) {
  // This test has no fixture, so it loads the app's fonts itself; the wrapping depends on their
  // widths.
  ensureAppFonts();
  auto window = std::make_unique<QWidget>();
  auto* column = new QVBoxLayout(window.get());
  auto* card = new NoticeCard(AppIcon::Warning, QColor(0xDC2626), QStringLiteral("Không Hoàn Tác Được"),
                              {QStringLiteral("Xóa Thông Tin Cá Nhân (Email, Số Điện Thoại, Họ Tên, Ảnh) Và Đăng Xuất Mọi Thiết Bị."),
                               QStringLiteral("Gỡ Liên Kết Google / Apple; Tài Khoản Khóa Vĩnh Viễn.")},
                              window.get());
  column->addWidget(card);
  // 120 pixels are meant to be too low for the wrapped text at a width of 260, so the card has to
  // claim the missing height itself.
  window->resize(260, 120);
  window->show();
  // Sizes are read only after the window is on the screen and laid out; before that the widths
  // used for wrapping are not the final ones.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  settle();
  QList<TextBlock*> lines = card->findChildren<TextBlock*>();
  // The card's title and its two lines of text.
  ASSERT_EQ(lines.size(), 3);
  for (TextBlock* line : lines) {
    SCOPED_TRACE(line->text().toStdString());
    EXPECT_GE(line->height(), line->heightForWidth(line->width()));
    // QRect::bottom() is y + height - 1, so a line that ends exactly at the edge of a card 100
    // pixels high gives 99 and passes.
    EXPECT_LE(line->geometry().bottom(), card->height());
  }
  // Makes sure that the last line wraps at this width; it is the one that would be cut off first
  // if the card were too low.
  EXPECT_GT(lines.last()->heightForWidth(lines.last()->width()), lines.last()->fontMetrics().height() + 4);
  EXPECT_LE(card->geometry().bottom(), window->height());
  shoot(window.get(), QStringLiteral("notice-card-narrow"));
}

}  // namespace accountui
