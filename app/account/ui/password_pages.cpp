/*
 * Holds two forms built the same way: the constructor creates the widgets once, and refresh()
 * derives their visibility, texts, errors and actions from a few state fields. Code that changes
 * such a field calls refresh() afterwards. The submitting coroutines set m_busy before they wait,
 * guard the page with a QPointer across the wait, and on success show a toast and close the page
 * with true. The password page adapts to whether the account has a password to change or needs one
 * set; the deletion page first asks the service whether deletion is possible.
 */
#include "account/ui/password_pages.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QUrl>

#include <cmath>

#include "account/account_controller.h"
#include "account/account_exception.h"
#include "account/sign_in_rules.h"
#include "account/ui/sign_in_page.h"
#include "kit/app_theme.h"
#include "kit/kit_paint.h"
#include "kit/text_block.h"
#include "kit/toast.h"
#include "shell/ui/site_pages.h"

namespace {

// The done flag marks the last field of a form, the one where Enter submits.
AccountFieldSpec passwordFieldSpec(const QString& label, AppIcon icon, const QColor& accent, const QString& hint, bool done) {
  AccountFieldSpec spec;
  spec.label = label;
  spec.icon = icon;
  spec.accent = accent;
  spec.hint = hint;
  spec.password = true;
  spec.submitOnEnter = done;
  return spec;
}

const QColor kPasswordIndigo(0x4F46E5);
const QColor kDeleteRed(0xDC2626);

}  // namespace

// --- ChangePasswordPage

ChangePasswordPage::ChangePasswordPage(AccountController* account, QWidget* parent)
    : AccountSubPage(passwordTitle(passwordMode(account ? account->user() : std::nullopt)), true, 480, parent),
      m_account(account) {
  // The base initialiser works out the title from the account parameter, since mode() reads
  // m_account, which is not set until after the base is built.
  setObjectName(QStringLiteral("changePasswordPage"));
  auto* content = new QWidget();
  m_column = makeAccountPageColumn(content);
  m_current = new AccountTextField(passwordFieldSpec(QStringLiteral("Mật Khẩu Hiện Tại"), AppIcon::Lock, kPasswordIndigo, QString(), false), content);
  m_current->setObjectName(QStringLiteral("current"));
  m_next = new AccountTextField(
      passwordFieldSpec(QStringLiteral("Mật Khẩu Mới"), AppIcon::Shield, kPasswordIndigo, QStringLiteral("Ít Nhất 4 Ký Tự"), false), content);
  m_next->setObjectName(QStringLiteral("next"));
  m_confirm = new AccountTextField(passwordFieldSpec(QStringLiteral("Nhập Lại Mật Khẩu Mới"), AppIcon::Shield, kPasswordIndigo, QString(), true), content);
  m_confirm->setObjectName(QStringLiteral("confirm"));
  // Enter in the last field takes the same path as the button and is ignored while a request runs.
  m_confirm->setOnSubmit([this](const QString&) {
    if (!m_busy) submit();
  });
  m_column->addWidget(m_current);
  m_column->addWidget(m_next);
  m_column->addWidget(m_confirm);
  m_forgot = new LinkButton(QStringLiteral("Quên Mật Khẩu?"), false, content);
  m_forgot->setObjectName(QStringLiteral("forgot"));
  m_column->addWidget(m_forgot, 0, Qt::AlignRight);
  m_banner = makeErrorBannerBox(content);
  m_column->addWidget(m_banner);
  m_submit = makeAccountSubmitButton(passwordTitle(mode()), AppIcon::RestartAlt, content);
  m_submit->setObjectName(QStringLiteral("submit"));
  m_submit->setOnPressed([this] { submit(); });
  m_column->addWidget(m_submit);
  setColumn(content);
  // The header, the field visibility and the action of the forgot link are all set by refresh(),
  // so the page is incomplete until this call.
  refresh();
}

// Worked out anew on each call from the controller's current user, so it can change while the page
// is open. A controller that is gone counts as no user.
PasswordMode ChangePasswordPage::mode() const { return passwordMode(m_account ? m_account->user() : std::nullopt); }

std::optional<QString> ChangePasswordPage::bannerText() const { return errorBannerText(m_banner); }

void ChangePasswordPage::refresh() {
  const PasswordMode now = mode();
  const QString title = passwordTitle(now);
  // The header is replaced only when the mode differs from the one it was built for. The old one
  // is hidden at once because deleteLater() waits for the event loop, and both would show until
  // then.
  if (m_headerMode != now) {
    if (m_header) {
      m_header->hide();
      m_header->deleteLater();
    }
    m_header = new AccountPageHeader(
        AppIcon::RestartAlt, kPasswordIndigo, title,
        now == PasswordMode::Change
            ? QStringLiteral("Dùng Cho Cả Web Và App — Các Máy Khác Sẽ Bị Đăng Xuất")
            : QStringLiteral("Tài Khoản Đang Đăng Nhập Bằng Google / Apple — Đặt Mật Khẩu Để Đăng Nhập Thêm Bằng Tên Đăng Nhập"),
        m_current->parentWidget());
    m_column->insertWidget(0, m_header);
    m_headerMode = now;
  }
  setTitle(title);
  m_submit->setLabel(title);
  // Picks the error for one field: own is the key that the local check reports, field is the name
  // in the service's error. For the new password these are "next" and "newPassword". A local
  // failure wins, though submit() never leaves both kinds set. An empty m_errorField matches no
  // key, so it is not dereferenced.
  const auto line = [this](const char* own, const char* field) {
    if (m_errorField == QLatin1String(own)) return std::optional<QString>(passwordCheckText(*m_errorField));
    return fieldErrorText(m_error, QLatin1String(field));
  };
  m_current->setVisible(now == PasswordMode::Change);
  m_current->setError(line("current", "currentPassword"));
  m_next->setError(line("next", "newPassword"));
  m_confirm->setError(line("confirm", "confirmPassword"));
  for (AccountTextField* f : {m_current, m_next, m_confirm}) f->setEnabledField(!m_busy);
  m_forgot->setVisible(now == PasswordMode::Change);
  QPointer<ChangePasswordPage> self(this);
  // An empty action disables the link during a request. Otherwise the handler checks the page
  // through the QPointer before it pushes the next one, whose maker returns null when no factory
  // is set.
  m_forgot->setOnPressed(m_busy ? KitAction() : KitAction([self] {
    if (!self) return;
    pushAccountPage(self, makeAccountPage([a = self->m_account.data()] {
      return accountPageFactories().forgotPassword ? accountPageFactories().forgotPassword(a) : nullptr;
    }, QStringLiteral("Quên Mật Khẩu")));
  }));
  m_forgot->update();
  // The banner is for errors that passwordErrorInBanner() assigns to it in this mode; the field
  // lines above are filled separately.
  showErrorBanner(m_banner, passwordErrorInBanner(m_error, now) ? std::optional<QString>(apiErrorText(m_error)) : std::nullopt);
  m_submit->setBusy(m_busy);
}

QFuture<void> ChangePasswordPage::submit() {
  if (m_busy || !m_account) co_return;
  // The mode is read once, before the wait: a successful change may alter the user, and the toast
  // must describe what was asked for.
  const PasswordMode now = mode();
  const std::optional<QString> failed = checkPasswordForm(now, m_current->text(), m_next->text(), m_confirm->text());
  if (failed) {
    // A failed local check replaces any earlier service error and sends no request.
    m_errorField = failed;
    m_error = nullptr;
    refresh();
    co_return;
  }
  // Set before the first suspension, so a second press or Enter returns at the guard above.
  m_busy = true;
  m_error = nullptr;
  m_errorField.reset();
  refresh();
  QPointer<ChangePasswordPage> self(this);
  try {
    // With no password set yet, the current-password field is hidden and an empty string is sent
    // in its place.
    QFuture<void> change = m_account->changePassword(now == PasswordMode::Change ? m_current->text() : QString(),
                                                     m_next->text(), m_confirm->text());
    co_await change;
    // The page may have been closed during the wait; after it, members may be touched only if self
    // is still set.
    if (!self) co_return;
    m_busy = false;
    showToast(this,
              now == PasswordMode::Change ? QStringLiteral("Đã Đổi Mật Khẩu — Các Máy Khác Đã Được Đăng Xuất")
                                          : QStringLiteral("Đã Đặt Mật Khẩu — Đăng Nhập Được Bằng Tên Đăng Nhập + Mật Khẩu"),
              ToastType::Success);
    closeWith(true);
    co_return;
  } catch (...) {
    if (self) m_error = std::current_exception();
  }
  if (!self) co_return;
  // Only the failure path gets here; the fields become editable again with their texts kept.
  m_busy = false;
  refresh();
}

// --- ConfirmRow

ConfirmRow::ConfirmRow(const QString& text, QWidget* parent) : PaintedButton(parent) {
  setAccessibleName(text);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 6, 0, 6);
  row->setSpacing(10);
  m_mark = new CheckMark(false, 22, this);
  // The mark and the label let mouse events through, so a click anywhere on the row reaches the
  // row itself. The row does not toggle on its own: the page keeps the state and sets the mark in
  // refresh().
  m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(m_mark, 0, Qt::AlignVCenter);
  auto* label = new TextBlock(text, 14, 700, TextRole::Normal, 0, this);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(label, 1);
}

// --- DeleteAccountPage

DeleteAccountPage::DeleteAccountPage(AccountController* account, QWidget* parent)
    : AccountSubPage(QStringLiteral("Xóa Tài Khoản"), true, 480, parent), m_account(account) {
  setObjectName(QStringLiteral("deleteAccountPage"));
  auto* content = new QWidget();
  m_column = makeAccountPageColumn(content);
  m_column->addWidget(new AccountPageHeader(AppIcon::DeleteForever, kDeleteRed, QStringLiteral("Xóa Tài Khoản"),
                                            deleteAccountSubtitle(account ? account->user() : std::nullopt), content));

  // Its retry action calls load(), which clears the failure and asks the service again.
  m_loadBox = new LoadFailureBox(ButtonPalette::grey(), [this] { load(); }, content);
  m_column->addWidget(m_loadBox);

  m_progress = new LoadingRing(content);
  m_column->addWidget(m_progress, 0, Qt::AlignHCenter);

  m_blockedBox = new QWidget(content);
  auto* blockedColumn = new QVBoxLayout(m_blockedBox);
  blockedColumn->setContentsMargins(0, 0, 0, 0);
  blockedColumn->setSpacing(12);
  m_support = new GradientButton(m_blockedBox);
  m_support->setObjectName(QStringLiteral("support"));
  m_support->setLabel(QStringLiteral("Liên Hệ Hỗ Trợ"));
  m_support->setIcon(AppIcon::Support);
  m_support->setOnPressed([this] { openSupport(); });
  blockedColumn->addWidget(m_support);
  m_column->addWidget(m_blockedBox);

  // The form's parts sit in the page's column itself (texts that wrap get their height there).
  m_form = new NoticeCard(AppIcon::Warning, kDeleteRed, QStringLiteral("Không Hoàn Tác Được"),
                          {QStringLiteral("Xóa Thông Tin Cá Nhân (Email, Số Điện Thoại, Họ Tên, Ảnh) Và Đăng Xuất Mọi Thiết Bị."),
                           QStringLiteral("Gỡ Liên Kết Google / Apple; Tài Khoản Khóa Vĩnh Viễn.")},
                          content);
  m_column->addWidget(m_form);
  m_password = new AccountTextField(passwordFieldSpec(QStringLiteral("Mật Khẩu Tài Khoản"), AppIcon::Lock, kPasswordIndigo, QString(), true), content);
  m_password->setObjectName(QStringLiteral("password"));
  // Each keystroke runs refresh(), because the delete button's action depends on the password
  // text. refresh() also uses widgets created further down, so the text must not be changed before
  // the constructor has made them.
  connect(m_password->edit(), &QLineEdit::textChanged, this, &DeleteAccountPage::refresh);
  m_column->addWidget(m_password);
  m_confirmRow = new ConfirmRow(QStringLiteral("Tôi Hiểu Tài Khoản Sẽ Bị Xóa Vĩnh Viễn"), content);
  m_confirmRow->setObjectName(QStringLiteral("confirm"));
  m_column->addWidget(m_confirmRow);
  m_banner = makeErrorBannerBox(content);
  m_column->addWidget(m_banner);
  m_delete = new GradientButton(content);
  m_delete->setObjectName(QStringLiteral("delete"));
  m_delete->setLabel(QStringLiteral("Xóa Tài Khoản"));
  m_delete->setIcon(AppIcon::DeleteForever);
  m_delete->setGradient(accentGradient(kDeleteRed));
  m_column->addWidget(m_delete);

  auto* note = new TextBlock(QStringLiteral("Xóa Xong Bạn Vẫn Đăng Ký Lại Được Bằng Email / Google / Apple Cũ (Thành Tài Khoản Mới)."),
                             13, 500, TextRole::Muted, 0, content);
  note->setAlignment(Qt::AlignHCenter);
  m_column->addWidget(note);
  m_column->addStretch(1);
  setColumn(content);
  // Hides the parts that do not apply yet before load() starts the check.
  refresh();
  load();
}

std::optional<QString> DeleteAccountPage::bannerText() const { return errorBannerText(m_banner); }

void DeleteAccountPage::refresh() {
  // Exactly one of four states is shown: a load failure, the progress ring while there is neither
  // failure nor answer, the blocked notice when the answer lists blockers, or the form when it
  // lists none.
  const bool failed = bool(m_loadError);
  m_loadBox->showFailure(failed ? std::optional<QString>(apiErrorText(m_loadError)) : std::nullopt);
  m_progress->setVisible(!failed && !m_check);
  const bool blocked = !failed && m_check && !m_check->blockers.isEmpty();
  m_blockedBox->setVisible(blocked);
  // The notice's lines come from the latest check, so it is thrown away and built again on each
  // call. Hiding it first keeps the old one from showing until the event loop deletes it.
  if (m_blocked) {
    m_blocked->hide();
    m_blocked->deleteLater();
    m_blocked = nullptr;
  }
  if (blocked) {
    m_blocked = new NoticeCard(AppIcon::Dangerous, QColor(0xF59E0B), QStringLiteral("Chưa Xóa Được Tài Khoản"),
                               deleteBlockedLines(m_check->blockers), m_blockedBox);
    m_blocked->setObjectName(QStringLiteral("blocked"));
    // The cast holds because the constructor gave this box a QVBoxLayout. Index 0 puts the notice
    // above the support button.
    static_cast<QVBoxLayout*>(m_blockedBox->layout())->insertWidget(0, m_blocked);
  }
  const bool showForm = !failed && m_check && m_check->blockers.isEmpty();
  const bool needsPassword = m_check && m_check->needsPassword;
  for (QWidget* part : std::initializer_list<QWidget*>{m_form, m_confirmRow, m_delete}) part->setVisible(showForm);
  // The password is asked for only when the check says the account needs it.
  m_password->setVisible(showForm && needsPassword);
  m_password->setError(fieldErrorText(m_error, QStringLiteral("password")));
  m_password->setEnabledField(!m_busy);
  m_confirmRow->mark()->setChecked(m_confirmed);
  m_confirmRow->setOnPressed(m_busy ? KitAction() : KitAction([this] {
    m_confirmed = !m_confirmed;
    refresh();
  }));
  // An error that belongs to the password is shown at that field, any other in the banner, so the
  // same text does not appear twice.
  const bool bannerShown = m_error && !fieldErrorText(m_error, QStringLiteral("password"));
  showErrorBanner(m_banner, showForm && bannerShown ? std::optional<QString>(apiErrorText(m_error)) : std::nullopt);
  m_delete->setBusy(m_busy);
  // Without the tick, or when deleteAllowed() is not satisfied with the password, the button has
  // no action. Being busy is not part of this condition; remove() rejects a second call itself.
  m_delete->setOnPressed(deleteAllowed(m_confirmed, needsPassword, m_password->text()) ? KitAction([this] { remove(); })
                                                                                     : KitAction());
  m_delete->update();
}

QFuture<void> DeleteAccountPage::load() {
  if (!m_account) co_return;
  // Dropping both the old answer and the old failure brings back the progress ring, also on a
  // retry.
  m_check.reset();
  m_loadError = nullptr;
  refresh();
  QPointer<DeleteAccountPage> self(this);
  try {
    QFuture<DeleteAccountCheck> request = m_account->getDeleteCheck();
    const DeleteAccountCheck check = co_await request;
    if (!self) co_return;
    m_check = check;
  } catch (...) {
    if (!self) co_return;
    m_loadError = std::current_exception();
  }
  refresh();
}

QFuture<void> DeleteAccountPage::remove() {
  // Without an answer from the check it is unknown whether a password is needed, so nothing is
  // sent.
  if (m_busy || !m_account || !m_check) co_return;
  m_busy = true;
  m_error = nullptr;
  refresh();
  // No value, rather than an empty string, tells the controller that no password was asked for.
  const std::optional<QString> password = m_check->needsPassword ? std::optional<QString>(m_password->text()) : std::nullopt;
  QPointer<DeleteAccountPage> self(this);
  bool blocked = false;
  try {
    QFuture<void> request = m_account->deleteAccount(password);
    co_await request;
    if (!self) co_return;
    m_busy = false;
    showToast(this, QStringLiteral("Đã Xóa Tài Khoản"), ToastType::Success);
    closeWith(true);
    co_return;
  } catch (const AccountException& e) {
    if (!self) co_return;
    // This code means that something now stands in the way of the deletion although the earlier
    // check listed no blockers. It is not kept as an error; a new check fetches the reasons.
    if (e.code() == QLatin1String("USER_DELETE_BLOCKED")) blocked = true;
    else m_error = std::current_exception();
  } catch (...) {
    if (!self) co_return;
    m_error = std::current_exception();
  }
  m_busy = false;
  // m_busy is cleared before load(), whose own refresh() would otherwise still draw the form's
  // parts as busy. The new answer then decides between the notice and the form.
  if (blocked) {
    load();
    co_return;
  }
  refresh();
}

QFuture<void> DeleteAccountPage::openSupport() {
  if (!m_account) co_return;
  // A configured address is tried first outside the app. With no address, or when the system
  // cannot open it, the support page opens within the app, so the button leads somewhere in either
  // case.
  if (const std::optional<QString> address = supportAddress(m_account->config())) {
    if (QDesktopServices::openUrl(QUrl(*address))) co_return;
  }
  QFuture<void> opened = openSitePage(this, QStringLiteral("/app/support"));
  co_await opened;
}
