/*
 * Shows the account's security settings and runs the flows behind them: opening other pages,
 * switching two-factor sign-in and locking the account to this device. The main page takes its
 * switch values from the controller's user and builds its cards anew on each change, so its rows
 * are never updated in place. A two-factor switch opens a page that asks for a code and closes
 * with true, which the main page answers with a toast. The setup page first loads a key, then
 * accepts a code for it, and fetches another key through the same load() when the service calls
 * the first one expired.
 */
#include "account/ui/security_pages.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "account/account_controller.h"
#include "account/account_exception.h"
#include "account/profile_rules.h"
#include "account/sign_in_rules.h"
#include "account/ui/profile_pages.h"
#include "account/ui/sign_in_page.h"
#include "base/text_case.h"
#include "kit/app_theme.h"
#include "kit/dialogs.h"
#include "kit/kit_paint.h"
#include "kit/text_block.h"
#include "kit/toast.h"

namespace securitypages {

const QColor kSecIndigo(0x4F46E5);
const QColor kSecGreen(0x16A34A);
const QColor kSecAmber(0xF59E0B);
const QColor kSecRed(0xDC2626);
// Where a row of a security card places its badge and its texts.
constexpr int kSecRowBadgeLeft = 16;
constexpr int kSecRowTextLeft = 66;

// The QR picture on its white rounded card, drawn at 200 x 200 without smoothing.
class QrCard final : public QWidget {
 public:
  // 224 is the 200 wide picture plus a margin of 12 on both sides, the offset used when drawing.
  QrCard(QImage image, QWidget* parent) : QWidget(parent), m_image(std::move(image)) { setFixedSize(224, 224); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(card, Qt::white);
    // Antialiasing is wanted for the card's round corners, but smoothing a scaled QR picture would
    // blur the edges between its dark and light squares, which a scanner needs sharp.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(12, 12, 200, 200), m_image);
  }

 private:
  QImage m_image;
};

// The banner of a code page: a failure that does not name the code field.
std::optional<QString> codeBanner(const std::exception_ptr& error) {
  // Used by both two-factor pages. An error with a text for the code field is already shown there
  // by setError, so the banner leaves it out.
  if (!error || fieldErrorText(error, QStringLiteral("code"))) return std::nullopt;
  return apiErrorText(error);
}

QLabel* mutedCentred(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignHCenter);
  label->setWordWrap(true);
  label->setFont(appFont(13, 500));
  // WindowText is the palette role in which a QLabel draws its text; the other roles are kept.
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, appTheme().muted);
  label->setPalette(pal);
  return label;
}

// The device-lock requests show only the service's own refusals, in Title Case.
std::optional<QString> deviceLockFailureText(const std::exception_ptr& error) {
  // An exception pointer cannot be asked for its type, so it is thrown again and sorted by the
  // handlers. A null pointer and any exception other than AccountException give no text, and the
  // callers then show no toast.
  try {
    if (error) std::rethrow_exception(error);
  } catch (const AccountException& e) {
    return titleCase(e.message());
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace securitypages

using namespace securitypages;

// --- SecurityPage

SecurityPage::SecurityPage(AccountController* account, QWidget* parent)
    : AccountSubPage(QStringLiteral("Bảo Mật"), true, 560, parent), m_account(account) {
  setObjectName(QStringLiteral("securityPage"));
  // The rows get their values when they are made, so a change in the controller is shown by
  // building them again.
  if (account) connect(account, &AccountController::changed, this, &SecurityPage::rebuild);
  rebuild();
  // The identity is looked up once; the subtitle can then tell this PC's lock from another's.
  if (account) {
    // The lookup may settle after the page is gone. The callback therefore holds a guarded
    // pointer, which is null by then, and not the page itself.
    QPointer<SecurityPage> self(this);
    QFuture<DeviceIdentity> lookup = account->deviceIdentity();
    corofuture::whenSettled(lookup, [self] {
      if (self) self->rebuild();
    });
  }
}

// Makes all the cards from the current user and replaces the row pointers with the new rows. A row
// pointer taken before a rebuild must not be kept, because the next change of the controller puts
// another row in its place.
void SecurityPage::rebuild() {
  const std::optional<AccountUser> user = m_account ? m_account->user() : std::nullopt;
  AccountController* a = m_account.data();
  auto* content = new QWidget();
  QVBoxLayout* column = makeAccountPageColumn(content);

  auto* signIn = new SectionCard(QStringLiteral("Đăng Nhập"), AppIcon::Shield, kSecIndigo, content);
  // hasPassword can be unknown. Only a definite false offers to set a first password; true,
  // unknown and a missing user all offer the change.
  const bool change = !user || user->hasPassword != false;
  m_password = new AccountNavRow(
      AppIcon::RestartAlt, kSecIndigo, change ? QStringLiteral("Đổi Mật Khẩu") : QStringLiteral("Đặt Mật Khẩu"),
      change ? QStringLiteral("Dùng Chung Cho Web Và App") : QStringLiteral("Tài Khoản Google / Apple Chưa Có Mật Khẩu"),
      kSecRowBadgeLeft, kSecRowTextLeft, signIn);
  m_password->setObjectName(QStringLiteral("password"));
  m_password->setOnPressed([this, a] {
    // The page comes from a table of factories, so this code needs neither its type nor its
    // header. The sessions and deletion rows work the same way.
    pushAccountPage(this, makeAccountPage(accountPageFactories().changePassword, a, QStringLiteral("Đổi Mật Khẩu")));
  });
  signIn->addRow(m_password);
  m_sessions = new AccountNavRow(AppIcon::Devices, kSecIndigo, QStringLiteral("Phiên Đăng Nhập"),
                                 QStringLiteral("Các Máy Đang Đăng Nhập Tài Khoản Này"), kSecRowBadgeLeft, kSecRowTextLeft,
                                 signIn);
  m_sessions->setObjectName(QStringLiteral("sessions"));
  m_sessions->setOnPressed([this, a] {
    pushAccountPage(this, makeAccountPage(accountPageFactories().sessions, a, QStringLiteral("Phiên Đăng Nhập")));
  });
  signIn->addRow(m_sessions);
  m_twoFactor = new SwitchRow(AppIcon::Shield, kSecGreen, QStringLiteral("Xác Thực 2 Lớp"),
                              QStringLiteral("Hỏi Mã 6 Số Từ Ứng Dụng Xác Thực Khi Đăng Nhập"), signIn);
  m_twoFactor->setObjectName(QStringLiteral("twoFactor"));
  // An unknown state and a missing user both show as off. The value is set before the handler is
  // attached, so filling it in cannot start a flow; the device lock below keeps the same order.
  m_twoFactor->setValue(user && user->twoFactorEnabled == true);
  m_twoFactor->setOnChanged([this](bool v) { runTwoFactorFlow(v); });
  signIn->addRow(m_twoFactor);
  column->addWidget(signIn);

  auto* device = new SectionCard(QStringLiteral("Thiết Bị"), AppIcon::Lock, kSecGreen, content);
  // The leading :: picks the free function even where the class has a member of the same name. The
  // text depends on whether the lock belongs to this device, which is why the identity lookup ends
  // in a rebuild.
  m_lockSubtitle = ::deviceLockSubtitle(user, a && a->isLockedToThisDevice());
  m_deviceLock = new SwitchRow(AppIcon::Lock, kSecGreen, QStringLiteral("Chặn Thiết Bị Khác"), m_lockSubtitle, device);
  m_deviceLock->setObjectName(QStringLiteral("deviceLock"));
  m_deviceLock->setValue(deviceLockOn(user));
  m_deviceLock->setOnChanged([this](bool v) { runDeviceLockFlow(v); });
  device->addRow(m_deviceLock);
  column->addWidget(device);

  auto* danger = new SectionCard(QStringLiteral("Vùng Nguy Hiểm"), AppIcon::Warning, kSecRed, content);
  m_delete = new AccountNavRow(AppIcon::DeleteForever, kSecRed, QStringLiteral("Xóa Tài Khoản"),
                               QStringLiteral("Xóa Vĩnh Viễn Tài Khoản Và Dữ Liệu"), kSecRowBadgeLeft, kSecRowTextLeft,
                               danger);
  m_delete->setObjectName(QStringLiteral("deleteAccount"));
  m_delete->setOnPressed([this] { openDeleteAccount(); });
  danger->addRow(m_delete);
  column->addWidget(danger);
  // The column is handed over only when complete, so no half-built page is shown.
  setColumn(content);
}

QFuture<void> SecurityPage::openDeleteAccount() {
  QFuture<std::optional<bool>> done =
      pushAccountPage(this, makeAccountPage(accountPageFactories().deleteAccount, m_account.data(), QStringLiteral("Xóa Tài Khoản")));
  const std::optional<bool> result = co_await done;
  // After a deletion there is no account left to secure, so the true result is passed on and
  // closes this page too. A page that was merely left gives none, which does not equal true.
  if (result == true) closeWith(true);
}

QFuture<void> SecurityPage::runTwoFactorFlow(bool enable) {
  // A conditional expression needs one type for both arms, and the two pages are unrelated classes
  // below their common base, hence the casts.
  QWidget* page = enable ? static_cast<QWidget*>(new TwoFactorSetupPage(m_account))
                         : static_cast<QWidget*>(new TwoFactorDisablePage(m_account));
  QFuture<std::optional<bool>> done = pushAccountPage(this, page);
  const std::optional<bool> result = co_await done;
  // None and false both mean that nothing was switched, so no toast appears.
  if (result != true) co_return;
  showToast(this, enable ? QStringLiteral("Đã Bật Xác Thực 2 Lớp") : QStringLiteral("Đã Tắt Xác Thực 2 Lớp"), ToastType::Success);
}

QFuture<void> SecurityPage::runDeviceLockFlow(bool enable) {
  if (!m_account) co_return;
  if (enable) {
    // Turning the lock on needs a verified address, because a code sent there is the way back in
    // when the device is lost. Turning it off asks only for a confirmation.
    if (!hasVerifiedEmail(m_account->user())) {
      QFuture<bool> ask = showConfirmDialog(
          this, kSecAmber, AppIcon::Mail,
          QStringLiteral("Xác Minh Email Trước Khi Bật Chặn Thiết Bị Khác — Mất Máy Vẫn Mở Được Bằng Mã Gửi Về Email."),
          QStringLiteral("Xác Minh Email"), QStringLiteral("Cần Xác Minh Email"), QStringLiteral("Để Sau"));
      const bool verifyFirst = co_await ask;
      // Time passes while the dialog is open; a page that has been left by then must not open
      // another one on top.
      if (!verifyFirst || !isVisible()) co_return;
      QFuture<std::optional<bool>> verified = pushAccountPage(this, new EmailVerificationPage(m_account));
      const std::optional<bool> result = co_await verified;
      if (result != true || !m_account) co_return;
      // The e-mail page's true result is not enough: the user is read again, and without a
      // verified address the flow ends before the lock is offered.
      if (!hasVerifiedEmail(m_account->user())) co_return;
    }
    QFuture<bool> confirm = showConfirmDialog(
        this, kSecGreen, AppIcon::Lock,
        QStringLiteral("Chỉ Máy Này Vào Được App. Web Và Máy Khác Bị Đăng Xuất, Không Đăng Nhập Được Cho Tới Khi Tắt Ở Máy Này."),
        QStringLiteral("Bật"), QStringLiteral("Bật Chặn Thiết Bị Khác?"), QStringLiteral("Hủy"));
    const bool yes = co_await confirm;
    // m_account becomes null when the controller is destroyed, which can happen during a wait, so
    // it is tested again after the dialog and before the request.
    if (!yes || !m_account) co_return;
    try {
      QFuture<void> lock = m_account->enableDeviceLock();
      co_await lock;
      showToast(this, QStringLiteral("Đã Bật Chặn Thiết Bị Khác"), ToastType::Success);
    } catch (...) {
      // A refusal by the service is shown in its own words; for other failures the text is none
      // and the flow ends quietly.
      if (const std::optional<QString> text = deviceLockFailureText(std::current_exception()))
        showToast(this, *text, ToastType::Error);
    }
    // Ends the enabling branch; what follows belongs to turning the lock off.
    co_return;
  }
  QFuture<bool> confirm = showConfirmDialog(this, kSecAmber, AppIcon::Devices,
                                            QStringLiteral("Web Và Máy Khác Đăng Nhập Lại Được Tài Khoản Này."),
                                            QStringLiteral("Tắt"), QStringLiteral("Tắt Chặn Thiết Bị Khác?"), QStringLiteral("Hủy"));
  const bool yes = co_await confirm;
  if (!yes || !m_account) co_return;
  try {
    QFuture<void> unlock = m_account->disableDeviceLock();
    co_await unlock;
    showToast(this, QStringLiteral("Đã Tắt Chặn Thiết Bị Khác"), ToastType::Success);
  } catch (...) {
    if (const std::optional<QString> text = deviceLockFailureText(std::current_exception()))
      showToast(this, *text, ToastType::Error);
  }
}

// --- TwoFactorSetupPage

TwoFactorSetupPage::TwoFactorSetupPage(AccountController* account, QWidget* parent)
    : AccountSubPage(QStringLiteral("Bật Xác Thực 2 Lớp"), true, 480, parent), m_account(account) {
  setObjectName(QStringLiteral("twoFactorSetupPage"));
  auto* content = new QWidget();
  QVBoxLayout* column = makeAccountPageColumn(content);
  column->addWidget(new AccountPageHeader(
      AppIcon::Shield, kSecGreen, QStringLiteral("Bật Xác Thực 2 Lớp"),
      QStringLiteral("Mỗi Lần Đăng Nhập Phải Nhập Thêm Mã 6 Số Từ Ứng Dụng Xác Thực (Google Authenticator, Authy…)"), content));
  // The ring, the failure box and the setup box are all made now, and refresh() shows the one that
  // fits: loading without a key, failed without a key, or key present.
  m_progress = new LoadingRing(content);
  column->addWidget(m_progress, 0, Qt::AlignHCenter);

  m_loadBox = new LoadFailureBox(ButtonPalette::green(), [this] { load(); }, content);
  column->addWidget(m_loadBox);

  m_setupBox = new QWidget(content);
  m_setupColumn = new QVBoxLayout(m_setupBox);
  m_setupColumn->setContentsMargins(0, 0, 0, 0);
  m_setupColumn->setSpacing(14);
  // The card of step 2 is permanent, while that of step 1 depends on the loaded key and is put
  // above it by rebuildSetupCard().
  auto* codeCard = new SectionCard(QStringLiteral("2. Nhập Mã 6 Số"), AppIcon::Pin, kSecAmber, m_setupBox);
  m_code = makeTwoFactorCodeField(codeCard);
  m_code->setObjectName(QStringLiteral("code"));
  m_code->setOnSubmit([this](const QString&) {
    if (!m_enabling) enable();
  });
  auto* codeHolder = new QWidget(codeCard);
  auto* codeLayout = new QVBoxLayout(codeHolder);
  codeLayout->setContentsMargins(14, 12, 14, 14);
  codeLayout->addWidget(m_code);
  m_code->setParent(codeHolder);
  codeCard->addRow(codeHolder);
  m_setupColumn->addWidget(codeCard);
  m_banner = makeErrorBannerBox(m_setupBox);
  m_setupColumn->addWidget(m_banner);
  // It gets its action from refresh() and is visible only after the service has called the key
  // expired.
  m_renew = new AppButton(AppIcon::Refresh, QStringLiteral("Lấy Mã QR Mới"), ButtonPalette::green(), 36, m_setupBox);
  m_renew->setObjectName(QStringLiteral("renew"));
  m_setupColumn->addWidget(m_renew, 0, Qt::AlignHCenter);
  m_enable = makeAccountSubmitButton(QStringLiteral("Bật"), AppIcon::Shield, m_setupBox);
  m_enable->setObjectName(QStringLiteral("enable"));
  m_setupColumn->addWidget(m_enable);
  column->addWidget(m_setupBox);
  setColumn(content);
  // Comes last because load() runs up to its first wait at once, and its refresh touches the
  // widgets made above.
  load();
}

// The label exists only while a setup card does, so the text is empty before the first key has
// arrived. The instruction follows the same rule.
QString TwoFactorSetupPage::keyText() const { return m_key ? m_key->text() : QString(); }
QString TwoFactorSetupPage::instructionText() const { return m_instruction ? m_instruction->text() : QString(); }
std::optional<QString> TwoFactorSetupPage::bannerText() const { return errorBannerText(m_banner); }

bool TwoFactorSetupPage::setupExpired() const {
  // The stored exception is thrown again to read its code. Only this one code counts as expired;
  // after other failures, such as one that names the code field, the loaded key stays in use and
  // the enable button keeps working.
  try {
    if (m_submitError) std::rethrow_exception(m_submitError);
  } catch (const AccountException& e) {
    return e.code() == QLatin1String("AUTH_2FA_SETUP_EXPIRED");
  } catch (...) {
  }
  return false;
}

// Replaces the card of step 1 after a key has been loaded. The old card is hidden at once and
// deleted from the event loop, and the pointers into it are reset so that nothing reaches its
// labels meanwhile.
void TwoFactorSetupPage::rebuildSetupCard() {
  if (m_setupCard) {
    m_setupCard->hide();
    m_setupCard->deleteLater();
  }
  m_setupCard = nullptr;
  m_qr = nullptr;
  m_key = nullptr;
  m_instruction = nullptr;
  m_copy = nullptr;
  if (!m_setup) return;
  auto* card = new SectionCard(QStringLiteral("1. Thêm Vào Ứng Dụng Xác Thực"), AppIcon::Pin, kSecGreen, m_setupBox);
  card->setObjectName(QStringLiteral("setupCard"));
  auto* inner = new QWidget(card);
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(14, 12, 14, 14);
  col->setSpacing(10);
  const QImage qr = qrPicture(m_setup->qrImage);
  // Without a readable picture the QR part is left out and m_qr stays null. The key alone is
  // enough, and the instruction below is then worded as the only way, not as the alternative.
  if (!qr.isNull()) {
    col->addWidget(mutedCentred(QStringLiteral("Quét Mã QR Bằng Ứng Dụng Xác Thực"), inner));
    m_qr = new QrCard(qr, inner);
    m_qr->setObjectName(QStringLiteral("qr"));
    col->addWidget(m_qr, 0, Qt::AlignHCenter);
  }
  m_instruction = mutedCentred(qr.isNull() ? QStringLiteral("Nhập Khóa Này Vào Ứng Dụng Xác Thực") : QStringLiteral("Hoặc Nhập Khóa Thủ Công"), inner);
  col->addWidget(m_instruction);
  auto* keyRow = new QHBoxLayout();
  keyRow->setSpacing(8);
  // The key is grouped for reading only; copyKey() takes the plain secret from m_setup.
  m_key = new QLabel(groupSecretKey(m_setup->secret), inner);
  m_key->setObjectName(QStringLiteral("key"));
  QFont mono = appFont(16, 800);
  mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
  mono.setStyleHint(QFont::Monospace);
  m_key->setFont(mono);
  m_key->setWordWrap(true);
  m_key->setAlignment(Qt::AlignCenter);
  m_key->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Room for two lines and 4 pixels more: with a line spacing of 20 the label is at most 44 high.
  m_key->setMaximumHeight(QFontMetrics(mono).lineSpacing() * 2 + 4);
  keyRow->addWidget(m_key, 1);
  m_copy = new AppButton(AppIcon::FileCopy, QString(), ButtonPalette::grey(), 36, inner);
  m_copy->setObjectName(QStringLiteral("copy"));
  m_copy->setTip(QStringLiteral("Chép Khóa"));
  m_copy->setOnPressed([this] { copyKey(); });
  keyRow->addWidget(m_copy, 0, Qt::AlignVCenter);
  col->addLayout(keyRow);
  if (!m_setup->account.isEmpty()) {
    auto* acc = mutedCentred(QStringLiteral("Tài Khoản: ") + m_setup->account, inner);
    acc->setFont(appFont(12, 500));
    col->addWidget(acc);
  }
  card->addRow(inner);
  m_setupCard = card;
  // Index 0 places step 1 above the code card, for the first key and for a renewed one. Appending
  // would put it below the enable button.
  m_setupColumn->insertWidget(0, card);
}

void TwoFactorSetupPage::refresh() {
  // While a key is being renewed the old one is still in m_setup, so the card stays in view and
  // the ring does not come back.
  m_progress->setVisible(m_loading && !m_setup);
  m_loadBox->showFailure(!m_loading && !m_setup ? std::optional<QString>(apiErrorText(m_loadError)) : std::nullopt);
  m_setupBox->setVisible(m_setup.has_value());
  m_code->setEnabledField(!m_enabling);
  m_code->setError(m_localCodeError ? m_localCodeError : fieldErrorText(m_submitError, QStringLiteral("code")));
  showErrorBanner(m_banner, codeBanner(m_submitError));
  const bool expired = setupExpired();
  m_renew->setVisible(expired);
  // No new key can be asked for while a code is being checked or another key is on its way.
  m_renew->setOnPressed(!m_enabling && !m_loading ? KitAction([this] { load(); }) : KitAction());
  m_enable->setBusy(m_enabling);
  // A code for an expired key would only be refused again, so the button has no action until a new
  // key is asked for.
  m_enable->setOnPressed(expired ? KitAction() : KitAction([this] { enable(); }));
}

// Serves the first load, the retry from the failure box and the renewal of an expired key.
QFuture<void> TwoFactorSetupPage::load() {
  if (!m_account) co_return;
  m_loading = true;
  m_loadError = nullptr;
  // Dropping the old refusal also makes setupExpired() false. The refresh below then hides the
  // renew button and gives the enable button its action back.
  m_submitError = nullptr;
  m_localCodeError.reset();
  refresh();
  try {
    QFuture<TwoFactorSetup> setup = m_account->setupTwoFactor();
    // If the request fails, the exception leaves before the assignment, so a key loaded earlier
    // remains as it was.
    m_setup = co_await setup;
    rebuildSetupCard();
  } catch (...) {
    m_loadError = std::current_exception();
  }
  m_loading = false;
  refresh();
}

void TwoFactorSetupPage::copyKey() {
  if (!m_setup) return;
  // The plain secret is copied without the grouping seen on the label. Qt may have no clipboard to
  // give, hence the test.
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(m_setup->secret);
  showToast(this, QStringLiteral("Đã Chép Khóa"), ToastType::Success);
}

QFuture<void> TwoFactorSetupPage::enable() {
  if (m_enabling || !m_account) co_return;
  // The same cleaned text is checked and sent, so what passes the check is exactly what the
  // service gets.
  const QString code = codeWithoutBlanks(m_code->text());
  // A malformed code is answered here without a request. The older refusal is dropped, so the
  // field shows this finding alone.
  if (!isValidTwoFactorCode(code)) {
    m_localCodeError = QStringLiteral("Nhập Mã 6 Số");
    m_submitError = nullptr;
    refresh();
    co_return;
  }
  m_enabling = true;
  m_submitError = nullptr;
  m_localCodeError.reset();
  refresh();
  try {
    QFuture<void> enabling = m_account->enableTwoFactor(code);
    co_await enabling;
    m_enabling = false;
    // The page closes without a message of its own; the security page that opened it sees true and
    // shows the toast.
    closeWith(true);
    co_return;
  } catch (...) {
    // The typed code stays in the field, and refresh() shows the failure at the field or in the
    // banner and checks it for an expired key.
    m_submitError = std::current_exception();
  }
  m_enabling = false;
  refresh();
}

// --- TwoFactorDisablePage

TwoFactorDisablePage::TwoFactorDisablePage(AccountController* account, QWidget* parent)
    : AccountSubPage(QStringLiteral("Tắt Xác Thực 2 Lớp"), true, 480, parent), m_account(account) {
  setObjectName(QStringLiteral("twoFactorDisablePage"));
  auto* content = new QWidget();
  QVBoxLayout* column = makeAccountPageColumn(content);
  column->addWidget(new AccountPageHeader(
      AppIcon::Warning, kSecAmber, QStringLiteral("Tắt Xác Thực 2 Lớp"),
      QStringLiteral("Nhập Mã 6 Số Đang Hiện Trên Ứng Dụng Xác Thực Để Tắt — Mất Điện Thoại Thì Liên Hệ Hỗ Trợ"), content));
  m_code = makeTwoFactorCodeField(content);
  m_code->setObjectName(QStringLiteral("code"));
  m_code->setOnSubmit([this](const QString&) {
    if (!m_busy) disable();
  });
  column->addWidget(m_code);
  m_banner = makeErrorBannerBox(content);
  column->addWidget(m_banner);
  m_disable = makeAccountSubmitButton(QStringLiteral("Tắt"), AppIcon::Shield, content);
  m_disable->setObjectName(QStringLiteral("disable"));
  m_disable->setOnPressed([this] { disable(); });
  column->addWidget(m_disable);
  setColumn(content);
  // Nothing has to be loaded on this page, so it is ready for a code after this first refresh.
  refresh();
}

std::optional<QString> TwoFactorDisablePage::bannerText() const { return errorBannerText(m_banner); }

void TwoFactorDisablePage::refresh() {
  m_code->setEnabledField(!m_busy);
  // The page's own finding about the code goes before the service's text.
  m_code->setError(m_localError ? m_localError : fieldErrorText(m_error, QStringLiteral("code")));
  showErrorBanner(m_banner, codeBanner(m_error));
  m_disable->setBusy(m_busy);
}

QFuture<void> TwoFactorDisablePage::disable() {
  if (m_busy || !m_account) co_return;
  const QString code = codeWithoutBlanks(m_code->text());
  // Ends without a request, as on the setup page, and m_busy has not been set yet, so there is
  // nothing to undo.
  if (!isValidTwoFactorCode(code)) {
    m_localError = QStringLiteral("Nhập Mã 6 Số");
    m_error = nullptr;
    refresh();
    co_return;
  }
  m_busy = true;
  m_error = nullptr;
  m_localError.reset();
  refresh();
  try {
    QFuture<void> disabling = m_account->disableTwoFactor(code);
    co_await disabling;
    // The success path returns before the common end, so the flag is cleared here; closing with
    // true lets the security page report the change.
    m_busy = false;
    closeWith(true);
    co_return;
  } catch (...) {
    m_error = std::current_exception();
  }
  // Only a failed request comes this far. The field is emptied so that a fresh code is typed, as
  // authenticator codes are valid for a short time only; the setup page keeps its text instead.
  m_code->setText(QString());
  m_busy = false;
  refresh();
}
