/*
 * Runs three e-mail-code flows for a user who is not signed in: registration, password recovery
 * and lifting a device block. Each page keeps its state in plain members (the busy and sending
 * flags, the local field messages, the last error, the countdown), and refresh() copies that state
 * into the widgets, so a change of state shows only after a refresh(). A press starts a coroutine
 * that returns at once when it may not run, raises its flag, clears the old messages, refreshes
 * and awaits the account controller. A failure is stored and shown by the next refresh(). Success
 * closes the page, or for a sent code starts the countdown that holds back the next send.
 */
#include "account/ui/signed_out_pages.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QResizeEvent>

#include "account/account_controller.h"
#include "account/account_exception.h"
#include "account/sign_in_rules.h"
#include "account/ui/sign_in_page.h"
#include "kit/control_kit.h"
#include "kit/text_block.h"
#include "kit/toast.h"

namespace {

AccountFieldSpec fieldSpec(const QString& label, AppIcon icon, const QColor& accent, const QString& hint = QString()) {
  AccountFieldSpec spec;
  spec.label = label;
  spec.icon = icon;
  spec.accent = accent;
  spec.hint = hint;
  return spec;
}

AccountFieldSpec emailSpec(const QString& hint) {
  AccountFieldSpec spec = fieldSpec(QStringLiteral("Email"), AppIcon::Mail, QColor(0x0EA5E9), hint);
  spec.keyboard = AccountFieldSpec::Keyboard::Email;
  spec.autofill = {QStringLiteral("email")};
  return spec;
}

// done decides whether Enter in the code field submits: true where the code is the last field of
// the step, false on the recovery page, where the new password still follows.
AccountFieldSpec codeSpec(const QString& label, const QString& hint, bool done) {
  AccountFieldSpec spec = fieldSpec(label, AppIcon::Pin, QColor(0xF59E0B), hint);
  spec.keyboard = AccountFieldSpec::Keyboard::Digits;
  spec.submitOnEnter = done;
  return spec;
}

// Tells a field without a message (nullopt) from one with a message, and looks it up without
// adding an entry to the map.
std::optional<QString> own(const FieldMessages& messages, const QString& field) {
  const auto it = messages.constFind(field);
  if (it == messages.constEnd()) return std::nullopt;
  return *it;
}

// The button that asks for a code: enabled only while nothing runs and the countdown is over.
void setPress(PaintedButton* button, bool enabled, std::function<void()> action) {
  // The button holds either the action or an empty one, so whoever changes a flag that enabled
  // depends on has to run refresh() to get here again.
  button->setOnPressed(enabled ? KitAction(std::move(action)) : KitAction());
  button->update();
}

}  // namespace

// --- RegistrationPage

RegistrationPage::RegistrationPage(AccountController* account, QWidget* parent)
    : AccountSubPage(QStringLiteral("Đăng Ký"), true, 100000, parent),
      m_account(account),
      m_countdown(new CodeCountdown(this)) {
  setObjectName(QStringLiteral("registrationPage"));
  // The margin depends on the step as well as the width. At width 1000 the form gets 20 + (1000 -
  // 760) / 2 = 140 on each side and the code step 20 + (1000 - 440) / 2 = 300. At 390 the
  // difference is negative, so max() leaves the plain 20.
  setMarginsForWidth([this](int width) {
    const int column = !m_codeStep && width >= 400 ? 760 : 440;
    return 20 + std::max(0, (width - column) / 2);
  });
  // Holds both steps on top of each other. They are built once and only shown or hidden later, so
  // the typed text survives a change of step.
  auto* content = new QWidget();
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);

  // The form step.
  m_form = new QWidget(content);
  QVBoxLayout* column = makeAccountPageColumn(m_form);
  m_displayName = new AccountTextField(fieldSpec(QStringLiteral("Họ Và Tên"), AppIcon::PersonOutline, QColor(0x16A34A),
                                                 QStringLiteral("Nhập Tên")), m_form);
  // The object names are more than labels: refresh() uses them as keys for the local messages and
  // the service's field errors, registerNow() tests the same names, and field() searches by them.
  // Renaming one means changing all of these together.
  m_displayName->setObjectName(QStringLiteral("displayName"));
  AccountFieldSpec user = fieldSpec(QStringLiteral("Tên Đăng Nhập"), AppIcon::Person, QColor(0x0EA5E9),
                                    QStringLiteral("Chữ Thường, Số, Dấu Gạch Dưới"));
  user.autofill = {QStringLiteral("newUsername")};
  m_username = new AccountTextField(user, m_form);
  m_username->setObjectName(QStringLiteral("username"));
  AccountFieldSpec secret = fieldSpec(QStringLiteral("Mật Khẩu"), AppIcon::Lock, QColor(0x7C3AED), QStringLiteral("Từ 4 Ký Tự"));
  secret.password = true;
  secret.autofill = {QStringLiteral("newPassword")};
  m_password = new AccountTextField(secret, m_form);
  m_password->setObjectName(QStringLiteral("password"));
  AccountFieldSpec mail = emailSpec(emailRequired() ? QString() : QStringLiteral("Không Bắt Buộc"));
  mail.submitOnEnter = true;
  m_email = new AccountTextField(mail, m_form);
  m_email->setObjectName(QStringLiteral("email"));
  m_email->setOnSubmit([this](const QString&) {
    if (!m_busy) submit();
  });
  // Starts stacked; applyLayout() turns the direction at the end of the constructor and on each
  // resize. The equal stretch shares the width when side by side, and the top alignment keeps both
  // inputs level when only one of them shows a message below it.
  m_namesRow = new QBoxLayout(QBoxLayout::TopToBottom);
  m_namesRow->setSpacing(12);
  m_namesRow->addWidget(m_displayName, 1, Qt::AlignTop);
  m_namesRow->addWidget(m_username, 1, Qt::AlignTop);
  m_secretsRow = new QBoxLayout(QBoxLayout::TopToBottom);
  m_secretsRow->setSpacing(12);
  m_secretsRow->addWidget(m_password, 1, Qt::AlignTop);
  m_secretsRow->addWidget(m_email, 1, Qt::AlignTop);
  column->addLayout(m_namesRow);
  column->addLayout(m_secretsRow);
  m_formBanner = makeErrorBannerBox(m_form);
  column->addWidget(m_formBanner);
  m_submit = makeAccountSubmitButton(QStringLiteral("Đăng Ký"), AppIcon::PersonAdd, m_form);
  m_submit->setObjectName(QStringLiteral("submit"));
  m_submit->setOnPressed([this] { submit(); });
  column->addWidget(m_submit);
  // The provider row and the back guard keep this callback for later, so they hold a QPointer,
  // which turns null once the page is destroyed, instead of a bare this.
  QPointer<RegistrationPage> self(this);
  m_providers = new ProviderSignInRow(account, [self] {
    if (self) self->closeWith(true);
  }, m_form);
  column->addWidget(m_providers);
  auto* signInLine = new QHBoxLayout();
  signInLine->setSpacing(2);
  signInLine->addStretch(1);
  signInLine->addWidget(new TextBlock(QStringLiteral("Đã Có Tài Khoản?"), 14, 500, TextRole::Muted, 1, m_form));
  m_signIn = new LinkButton(QStringLiteral("Đăng Nhập"), true, m_form);
  m_signIn->setObjectName(QStringLiteral("signIn"));
  signInLine->addWidget(m_signIn);
  signInLine->addStretch(1);
  column->addLayout(signInLine);
  stack->addWidget(m_form);

  // The e-mail code step.
  m_code = new QWidget(content);
  QVBoxLayout* codeColumn = makeAccountPageColumn(m_code);
  m_codeHeader = new AccountPageHeader(AppIcon::Mail, QColor(0x0EA5E9), QStringLiteral("Xác Thực Email"), QString(), m_code);
  codeColumn->addWidget(m_codeHeader);
  m_send = new AppButton(AppIcon::Send, QStringLiteral("Gửi Mã"), ButtonPalette::green(), 40, m_code);
  m_send->setObjectName(QStringLiteral("sendCode"));
  codeColumn->addWidget(m_send);
  m_otp = new AccountTextField(codeSpec(QStringLiteral("Mã OTP (6 Số)"), QStringLiteral("Bấm Gửi Mã Rồi Xem Hộp Thư Email"), true), m_code);
  m_otp->setObjectName(QStringLiteral("otp"));
  m_otp->setOnSubmit([this](const QString&) {
    if (!m_busy) confirm();
  });
  codeColumn->addWidget(m_otp);
  m_codeBanner = makeErrorBannerBox(m_code);
  codeColumn->addWidget(m_codeBanner);
  m_confirm = makeAccountSubmitButton(QStringLiteral("Xác Nhận Đăng Ký"), AppIcon::CheckCircle, m_code);
  m_confirm->setObjectName(QStringLiteral("confirm"));
  m_confirm->setOnPressed([this] { confirm(); });
  codeColumn->addWidget(m_confirm);
  m_edit = new LinkButton(QStringLiteral("Sửa Thông Tin Đăng Ký"), true, m_code);
  m_edit->setObjectName(QStringLiteral("edit"));
  codeColumn->addWidget(m_edit, 0, Qt::AlignHCenter);
  stack->addWidget(m_code);

  setColumn(content);
  // From the code step, back returns to the form.
  PageStack::setBackGuard(this, [self] {
    if (!self || !self->m_codeStep) return false;
    self->m_codeStep = false;
    self->refresh();
    return true;
  });
  // The countdown drives the send button: its label and its enabled state are worked out again in
  // refresh() on each change.
  connect(m_countdown, &CodeCountdown::changed, this, &RegistrationPage::refresh);
  refresh();
  applyLayout();
}

// Without a controller there is no configuration to ask, so the e-mail counts as required. The
// answer selects the path in submit() and decides whether registerNow() sends a code.
bool RegistrationPage::emailRequired() const { return !m_account || registrationNeedsEmail(m_account->config()); }

// Finds a field of either step by its exact object name; an unknown name gives null, so callers
// have to check.
AccountTextField* RegistrationPage::field(const QString& name) const {
  for (AccountTextField* f : {m_displayName, m_username, m_password, m_email, m_otp})
    if (f->objectName() == name) return f;
  return nullptr;
}

// Offers both sources for one field, the local check's message and the service's error. It also
// runs while m_error is still null, first from the constructor's refresh().
std::optional<QString> RegistrationPage::messageFor(const QString& field) const {
  return fieldMessage(own(m_messages, field), m_error, field);
}

void RegistrationPage::resizeEvent(QResizeEvent* e) {
  AccountSubPage::resizeEvent(e);
  applyLayout();
}

void RegistrationPage::applyLayout() {
  // Below 400 the rows are stacked whatever the hints need. This is the same limit at which the
  // margins switch to the wide form column.
  const bool wide = width() >= 400;
  // Side by side only while both hints show whole; else one under the other.
  const auto side = [&](const QBoxLayout* row, const AccountTextField* a, const AccountTextField* b) {
    return wide && hintsFitSideBySide(columnWidth(), row->spacing(), a, b) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  };
  m_namesRow->setDirection(side(m_namesRow, m_displayName, m_username));
  m_secretsRow->setDirection(side(m_secretsRow, m_password, m_email));
  const QWidget* w = window();
  // Measures the whole window, not this page: a height of 500 leaves 400 and counts as roomy, 499
  // does not.
  m_providers->setRoomy((w ? w->height() : height()) - 100 >= 400);
}

// Needs every widget of both steps to exist, which is why the constructor calls it last but for
// the layout. It may run at any time, also on countdown ticks during a request, and reads only the
// members and the typed text.
void RegistrationPage::refresh() {
  setTitle(m_codeStep ? QStringLiteral("Xác Thực Email") : QStringLiteral("Đăng Ký"));
  m_form->setVisible(!m_codeStep);
  m_code->setVisible(m_codeStep);
  bool anyFieldMessage = false;
  for (AccountTextField* f : {m_displayName, m_username, m_password, m_email}) {
    const std::optional<QString> message = messageFor(f->objectName());
    f->setError(message);
    f->setEnabledField(!m_busy);
    anyFieldMessage = anyFieldMessage || message.has_value();
  }
  const std::optional<QString> codeMessage = messageFor(QStringLiteral("otp"));
  m_otp->setError(codeMessage);
  // Only m_busy locks the fields. While a code is being sent the user can already type in the code
  // field and confirm.
  m_otp->setEnabledField(!m_busy);
  const std::optional<QString> text = m_error ? std::optional<QString>(apiErrorText(m_error)) : std::nullopt;
  // An error shows in one place: next to its field if one of the form's fields has a message, else
  // in the banner of the visible step. A refused username therefore leaves the banner empty, while
  // an error that names no field fills it.
  showErrorBanner(m_formBanner, !m_codeStep && !anyFieldMessage ? text : std::nullopt);
  showErrorBanner(m_codeBanner, m_codeStep && !codeMessage ? text : std::nullopt);
  m_submit->setBusy(m_busy);
  m_confirm->setBusy(m_busy);
  m_providers->setRowEnabled(!m_busy);
  setPress(m_signIn, !m_busy, [this] { closeWithoutResult(); });
  setPress(m_edit, !m_busy, [this] {
    m_codeStep = false;
    refresh();
  });
  // Read from the hidden form on each refresh, so an address corrected through the edit link shows
  // here when the user comes back to this step.
  m_codeHeader->setSubtitle(QStringLiteral("Gửi Mã Tới ") + m_email->text().trimmed() +
                            QStringLiteral(" Rồi Nhập Mã 6 Số Để Hoàn Tất Đăng Ký"));
  m_send->setLabel(sendCodeLabel(CodeButtonStyle::Registration, m_sending, m_countdown->seconds(), m_sentOnce));
  // Three conditions hold the button back: a send under way, a registration under way, and a
  // countdown that still has a second or more to run.
  setPress(m_send, !m_sending && !m_busy && m_countdown->seconds() < 1, [this] { sendCode(); });
  relayoutColumn();  // the margins follow the step
}

// The form's button. Failed local checks stay on the form and no request goes out. Otherwise it
// registers at once when no e-mail is needed, or moves on to the code step.
QFuture<void> RegistrationPage::submit() {
  if (m_busy || !m_account) co_return;
  const RegistrationForm form{m_displayName->text(), m_username->text(), m_password->text(), m_email->text()};
  const FieldMessages messages = checkRegistration(form, emailRequired());
  if (!messages.isEmpty()) {
    m_messages = messages;
    m_error = nullptr;
    refresh();
    co_return;
  }
  if (!emailRequired()) {
    QFuture<void> done = registerNow();
    co_await done;
    co_return;
  }
  // Only changes the step. No code is requested here; the user has to press the send button, as
  // the code field's hint tells them.
  m_codeStep = true;
  m_messages.clear();
  m_error = nullptr;
  refresh();
}

// Does not check the address itself: the code step is reached only through submit(), which has
// already run checkRegistration() on the form. Old messages are dropped, also one below the code
// field.
QFuture<void> RegistrationPage::sendCode() {
  if (m_sending || m_busy || !m_account) co_return;
  m_sending = true;
  m_error = nullptr;
  m_messages.clear();
  refresh();
  try {
    QFuture<OtpSent> request = m_account->sendRegisterOtp(m_email->text());
    const OtpSent sent = co_await request;
    m_sentOnce = true;
    // The service sets the wait: an answer of 90 keeps the button off until fewer than one second
    // is left. A failed send starts no countdown, so it can be repeated at once.
    m_countdown->start(sent.resendAfterSeconds);
    showToast(this, QStringLiteral("Đã Gửi Mã Xác Thực — Kiểm Tra Hộp Thư Email"), ToastType::Success);
  } catch (...) {
    m_error = std::current_exception();
  }
  // Reached after success and failure alike; without it the button would stay off for good, since
  // sendCode() and refresh() both test the flag.
  m_sending = false;
  refresh();
}

// Checks only the code, as the form passed its checks before this step. A missing controller is
// caught in registerNow().
QFuture<void> RegistrationPage::confirm() {
  if (m_busy) co_return;
  const FieldMessages messages = checkRegistrationCode(m_otp->text());
  if (!messages.isEmpty()) {
    m_messages = messages;
    m_error = nullptr;
    refresh();
    co_return;
  }
  QFuture<void> done = registerNow();
  co_await done;
}

// The shared end of both paths, called by submit() without a code and by confirm() with one.
// Callers have done the local checks; this sets the busy flag, which blocks a second submit,
// confirm or send until the answer is in.
QFuture<void> RegistrationPage::registerNow() {
  if (!m_account) co_return;
  m_busy = true;
  m_error = nullptr;
  m_messages.clear();
  refresh();
  // An address of spaces alone trims to empty and is sent as no address at all, not as an empty
  // string.
  const QString email = m_email->text().trimmed();
  try {
    QFuture<void> request = m_account->registerAccount(
        m_displayName->text(), m_username->text(), email.isEmpty() ? std::nullopt : std::optional<QString>(email),
        emailRequired() ? std::optional<QString>(m_otp->text()) : std::nullopt, m_password->text());
    co_await request;
    // Success leaves through co_return, so the error handling below the catch runs only after a
    // failure.
    m_busy = false;
    closeWith(true);
    co_return;
  } catch (...) {
    m_error = std::current_exception();
  }
  // These four fields live on the form, which is hidden during the code step. If the service
  // refuses one of them, the page goes back to the form so that the message is visible. A refused
  // code is not in the list and leaves the user on the code step.
  for (const char* name : {"displayName", "username", "password", "email"})
    if (fieldErrorText(m_error, QLatin1String(name))) m_codeStep = false;
  m_busy = false;
  refresh();
}

// --- ForgotPasswordPage

ForgotPasswordPage::ForgotPasswordPage(AccountController* account, QWidget* parent)
    : AccountSubPage(QStringLiteral("Quên Mật Khẩu"), true, 440, parent), m_account(account), m_countdown(new CodeCountdown(this)) {
  setObjectName(QStringLiteral("forgotPasswordPage"));
  auto* content = new QWidget();
  QVBoxLayout* column = makeAccountPageColumn(content);
  column->addWidget(new AccountPageHeader(AppIcon::RestartAlt, QColor(0x7C3AED), QStringLiteral("Quên Mật Khẩu"),
                                          QStringLiteral("Nhập Email Của Tài Khoản Để Nhận Mã Đặt Lại Mật Khẩu"), content));
  m_email = new AccountTextField(emailSpec(QString()), content);
  m_email->setObjectName(QStringLiteral("email"));
  m_send = new LinkButton(QStringLiteral("Gửi Mã"), false);
  m_send->setObjectName(QStringLiteral("sendCode"));
  m_email->setTrailing(m_send);
  column->addWidget(m_email);
  m_code = new AccountTextField(codeSpec(QStringLiteral("Mã OTP (6 Số)"), QString(), false), content);
  m_code->setObjectName(QStringLiteral("otp"));
  column->addWidget(m_code);
  AccountFieldSpec secret = fieldSpec(QStringLiteral("Mật Khẩu Mới"), AppIcon::RestartAlt, QColor(0x7C3AED));
  secret.password = true;
  secret.submitOnEnter = true;
  secret.autofill = {QStringLiteral("newPassword")};
  m_password = new AccountTextField(secret, content);
  m_password->setObjectName(QStringLiteral("password"));
  // The password is the last field, so Enter here does the same as the button.
  m_password->setOnSubmit([this](const QString&) {
    if (!m_busy) reset();
  });
  column->addWidget(m_password);
  m_banner = makeErrorBannerBox(content);
  column->addWidget(m_banner);
  m_submit = makeAccountSubmitButton(QStringLiteral("Đổi Mật Khẩu"), AppIcon::Check, content);
  m_submit->setObjectName(QStringLiteral("submit"));
  m_submit->setOnPressed([this] { reset(); });
  column->addWidget(m_submit);
  setColumn(content);
  connect(m_countdown, &CodeCountdown::changed, this, &ForgotPasswordPage::refresh);
  refresh();
}

// Field messages come from the local checks alone. What the service reports is already turned into
// text in m_errorText and goes to the banner, even when it concerns one of the fields.
void ForgotPasswordPage::refresh() {
  m_email->setError(own(m_messages, QStringLiteral("email")));
  m_code->setError(own(m_messages, QStringLiteral("otp")));
  m_password->setError(own(m_messages, QStringLiteral("password")));
  for (AccountTextField* f : {m_email, m_code, m_password}) f->setEnabledField(!m_busy);
  showErrorBanner(m_banner, m_errorText);
  m_submit->setBusy(m_busy);
  m_send->setLabel(sendCodeLabel(CodeButtonStyle::Recovery, m_sending, m_countdown->seconds(), m_sentOnce));
  setPress(m_send, !m_sending && !m_busy && m_countdown->seconds() < 1, [this] { sendCode(); });
}

QFuture<void> ForgotPasswordPage::sendCode() {
  if (m_sending || m_busy || !m_account) co_return;
  // Asking for a code needs the address only, so an empty code or password raises no message yet.
  const FieldMessages messages = checkRecoveryEmail(m_email->text());
  if (!messages.isEmpty()) {
    m_messages = messages;
    refresh();
    co_return;
  }
  m_sending = true;
  m_errorText.reset();
  m_messages.clear();
  refresh();
  try {
    QFuture<OtpSent> request = m_account->forgotPassword(m_email->text());
    const OtpSent sent = co_await request;
    m_sentOnce = true;
    m_countdown->start(sent.resendAfterSeconds);
    // Worded with an "if", so the toast does not tell whether an account exists for the address.
    showToast(this, QStringLiteral("Nếu Email Có Tài Khoản, Mã Đã Được Gửi — Kiểm Tra Hộp Thư"), ToastType::Info);
  } catch (...) {
    m_errorText = apiErrorText(std::current_exception());
  }
  m_sending = false;
  refresh();
}

QFuture<void> ForgotPasswordPage::reset() {
  if (m_busy || !m_account) co_return;
  // All three fields are checked together before any request, so a password that breaks the rules
  // does not use up the code.
  const FieldMessages messages = checkRecovery(m_email->text(), m_code->text(), m_password->text());
  if (!messages.isEmpty()) {
    m_messages = messages;
    m_errorText.reset();
    refresh();
    co_return;
  }
  m_busy = true;
  m_errorText.reset();
  m_messages.clear();
  refresh();
  try {
    // The reset token lives for this press only.
    QFuture<QString> verified = m_account->verifyResetOtp(m_email->text(), m_code->text());
    // Two requests in a fixed order: the code is traded for a token, and the token allows the
    // change. If either one fails, the catch below skips the rest, and the next press starts again
    // with verifying the code.
    const QString resetToken = co_await verified;
    QFuture<void> changed = m_account->resetPassword(resetToken, m_password->text());
    co_await changed;
    m_busy = false;
    showToast(this, QStringLiteral("Đã Đổi Mật Khẩu — Đăng Nhập Bằng Mật Khẩu Mới"), ToastType::Success);
    // The password is changed but nobody is signed in, so the page closes without the true that a
    // finished registration gives.
    closeWithoutResult();
    co_return;
  } catch (...) {
    m_errorText = apiErrorText(std::current_exception());
  }
  m_busy = false;
  refresh();
}

// --- DeviceUnlockPage

DeviceUnlockPage::DeviceUnlockPage(AccountController* account, const QString& identifier, QWidget* parent)
    : AccountSubPage(QStringLiteral("Mở Chặn Thiết Bị Khác"), true, 440, parent),
      m_account(account),
      m_countdown(new CodeCountdown(this)) {
  setObjectName(QStringLiteral("deviceUnlockPage"));
  auto* content = new QWidget();
  QVBoxLayout* column = makeAccountPageColumn(content);
  column->addWidget(new AccountPageHeader(AppIcon::Devices, QColor(0xF59E0B), QStringLiteral("Mở Chặn Thiết Bị Khác"),
                                          QStringLiteral("Mã Gửi Về Email Đã Xác Minh Của Tài Khoản — Mở Xong Đăng Nhập Được Ở Máy Này"),
                                          content));
  AccountFieldSpec who = fieldSpec(QStringLiteral("Tên Đăng Nhập Hoặc Email"), AppIcon::Person, QColor(0x16A34A));
  who.keyboard = AccountFieldSpec::Keyboard::Email;
  m_identifier = new AccountTextField(who, content);
  m_identifier->setObjectName(QStringLiteral("identifier"));
  // Filled in with the identifier the caller passed, without outer spaces; the user can still
  // change it.
  m_identifier->setText(identifier.trimmed());
  m_send = new LinkButton(QStringLiteral("Gửi Mã"), false);
  m_send->setObjectName(QStringLiteral("sendCode"));
  m_identifier->setTrailing(m_send);
  column->addWidget(m_identifier);
  m_code = new AccountTextField(codeSpec(QStringLiteral("Mã (6 Số)"), QString(), true), content);
  m_code->setObjectName(QStringLiteral("otp"));
  m_code->setOnSubmit([this](const QString&) {
    if (!m_busy) unlock();
  });
  column->addWidget(m_code);
  m_banner = makeErrorBannerBox(content);
  column->addWidget(m_banner);
  m_submit = makeAccountSubmitButton(QStringLiteral("Mở Chặn"), AppIcon::Lock, content);
  m_submit->setObjectName(QStringLiteral("submit"));
  m_submit->setOnPressed([this] { unlock(); });
  column->addWidget(m_submit);
  setColumn(content);
  connect(m_countdown, &CodeCountdown::changed, this, &DeviceUnlockPage::refresh);
  refresh();
}

std::optional<QString> DeviceUnlockPage::messageFor(const QString& field) const {
  return fieldMessage(own(m_messages, field), m_error, field);
}

void DeviceUnlockPage::refresh() {
  m_identifier->setError(messageFor(QStringLiteral("identifier")));
  m_code->setError(messageFor(QStringLiteral("otp")));
  m_identifier->setEnabledField(!m_busy);
  m_code->setEnabledField(!m_busy);
  // Asks only about the service's error, and only for the two fields this page has. An error
  // naming identifier or otp appears at that field; one about anything else would have no place to
  // show, so it goes to the banner.
  const bool named = fieldErrorText(m_error, QStringLiteral("identifier")) || fieldErrorText(m_error, QStringLiteral("otp"));
  showErrorBanner(m_banner, m_error && !named ? std::optional<QString>(apiErrorText(m_error)) : std::nullopt);
  m_submit->setBusy(m_busy);
  m_send->setLabel(sendCodeLabel(CodeButtonStyle::Recovery, m_sending, m_countdown->seconds(), m_sentOnce));
  setPress(m_send, !m_sending && !m_busy && m_countdown->seconds() < 1, [this] { sendCode(); });
}

QFuture<void> DeviceUnlockPage::sendCode() {
  if (m_sending || m_busy || !m_account) co_return;
  // Only the identifier is needed to ask for a code; unlock() checks both fields.
  const FieldMessages messages = checkUnlockIdentifier(m_identifier->text());
  if (!messages.isEmpty()) {
    m_messages = messages;
    refresh();
    co_return;
  }
  m_sending = true;
  m_error = nullptr;
  m_messages.clear();
  refresh();
  try {
    QFuture<std::optional<QString>> request = m_account->sendUnlockOtp(m_identifier->text());
    const std::optional<QString> masked = co_await request;
    m_sentOnce = true;
    // Always a minute, whatever the service's answer says.
    m_countdown->start(60);
    // The controller may return a masked address, which is then shown. Without one the text stays
    // conditional and does not say that a mail went out.
    showToast(this,
              masked ? QStringLiteral("Đã Gửi Mã Tới ") + *masked
                     : QStringLiteral("Nếu Tài Khoản Đang Chặn Thiết Bị Khác, Mã Đã Gửi Về Email"),
              ToastType::Info);
  } catch (...) {
    m_error = std::current_exception();
  }
  m_sending = false;
  refresh();
}

// Works on its own from sendCode(): a code that was mailed earlier can be entered without asking
// for a new one on this page.
QFuture<void> DeviceUnlockPage::unlock() {
  if (m_busy || !m_account) co_return;
  const FieldMessages messages = checkUnlock(m_identifier->text(), m_code->text());
  if (!messages.isEmpty()) {
    m_messages = messages;
    m_error = nullptr;
    refresh();
    co_return;
  }
  m_busy = true;
  m_error = nullptr;
  m_messages.clear();
  refresh();
  try {
    QFuture<void> request = m_account->unlockDevice(m_identifier->text(), m_code->text());
    co_await request;
    // Nothing below the catch runs after a successful unlock. The account is not signed in by it,
    // so the toast asks the user to sign in again.
    m_busy = false;
    showToast(this, QStringLiteral("Đã Mở Chặn Thiết Bị Khác — Đăng Nhập Lại Nhé"), ToastType::Success);
    closeWith(true);
    co_return;
  } catch (...) {
    // Kept as the exception, not as text, because refresh() still has to find out which field it
    // names.
    m_error = std::current_exception();
  }
  m_busy = false;
  refresh();
}
