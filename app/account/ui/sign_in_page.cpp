/*
 * Signs a user in by password, through a provider's browser step, or with a second code when the
 * service asks for one. SignInPage keeps a busy flag, the last failure and the messages of its
 * local checks; each step changes these and calls refresh, which copies them into the widgets. The
 * other ways in are pushed pages that answer with an optional bool, and a true from registration,
 * the browser or the code page closes the sign-in page with true as well. Registration, password
 * recovery and device unlock come from a table of factories, while the browser and code pages are
 * built directly.
 */
#include "account/ui/sign_in_page.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>

#include "account/account_controller.h"
#include "account/account_exception.h"
#include "account/sign_in_rules.h"
#include "account/ui/browser_sign_in_page.h"
#include "account/ui/notifications_page.h"
#include "account/ui/sessions_page.h"
#include "account/ui/password_pages.h"
#include "account/ui/profile_pages.h"
#include "account/ui/security_pages.h"
#include "account/ui/signed_out_pages.h"
#include "kit/app_theme.h"
#include "kit/text_block.h"
#include "kit/toast.h"

// The table is filled on the first call and returned by mutable reference, so a replaced entry
// holds for every later lookup. An entry only describes how to make its page; nothing is built
// until it is called.
AccountPageFactories& accountPageFactories() {
  static AccountPageFactories factories = [] {
    AccountPageFactories f;
    f.registration = [](AccountController* a) -> QWidget* { return new RegistrationPage(a); };
    f.forgotPassword = [](AccountController* a) -> QWidget* { return new ForgotPasswordPage(a); };
    f.deviceUnlock = [](AccountController* a, const QString& identifier) -> QWidget* { return new DeviceUnlockPage(a, identifier); };
    f.notifications = [](AccountController* a) -> QWidget* { return new NotificationsPage(a); };
    f.sessions = [](AccountController* a) -> QWidget* { return new SessionsPage(a); };
    f.changePassword = [](AccountController* a) -> QWidget* { return new ChangePasswordPage(a); };
    f.deleteAccount = [](AccountController* a) -> QWidget* { return new DeleteAccountPage(a); };
    f.profile = [](AccountController* a) -> QWidget* { return new ProfilePage(a); };
    f.security = [](AccountController* a) -> QWidget* { return new SecurityPage(a); };
    return f;
  }();
  return factories;
}

// An empty factory or one that returns null gives a blank page with the title, so the caller can
// push the result without a null test.
QWidget* makeAccountPage(const std::function<QWidget*()>& factory, const QString& title) {
  if (factory) {
    if (QWidget* page = factory()) return page;
  }
  auto* page = new AccountSubPage(title, true, 480);
  page->setColumn(new QWidget());
  return page;
}

QWidget* makeAccountPage(const std::function<QWidget*(AccountController*)>& factory, AccountController* account,
                         const QString& title) {
  std::function<QWidget*()> make;
  // Only a factory that is set gets wrapped. A lambda around an empty one would itself count as
  // set, and calling it would throw instead of reaching the blank page.
  if (factory) make = [factory, account] { return factory(account); };
  return makeAccountPage(make, title);
}

// --- LinkButton

LinkButton::LinkButton(const QString& label, bool bold, QWidget* parent) : PaintedButton(parent), m_label(label), m_bold(bold) {
  setAccessibleName(label);
}

void LinkButton::setLabel(const QString& label) {
  if (label == m_label) return;
  m_label = label;
  setAccessibleName(label);
  updateGeometry();
  update();
}

// Must measure with the same font and weight as paintEvent. The width is cut to whole pixels
// before the padding is added: a text of 83.6 gives 83 + 16 = 99.
QSize LinkButton::sizeHint() const { return {int(textWidth(m_label, appFont(14, m_bold ? 800 : 700))) + 16, 32}; }

void LinkButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A link without an action is drawn at half strength and does not darken under the pointer, so
  // clearing the action is how a page shows it as disabled.
  p.setOpacity(hasAction() ? 1.0 : 0.5);
  p.setFont(appFont(14, m_bold ? 800 : 700));
  QColor colour = appTheme().primary;
  if (isHovered() && hasAction()) colour = colour.darker(115);
  p.setPen(colour);
  p.drawText(rect(), Qt::AlignCenter, m_label);
}

// --- ProviderSignInRow

ProviderSignInRow::ProviderSignInRow(AccountController* account, std::function<void()> onDone, QWidget* parent)
    : QWidget(parent), m_account(account), m_onDone(std::move(onDone)) {
  // The layout installs itself on the widget. rebuild casts layout() back to QVBoxLayout without a
  // check, so the type must stay the same.
  new QVBoxLayout(this);
  layout()->setContentsMargins(0, 0, 0, 0);
  hide();  // no room taken before the providers are known
}

QList<BrandSignInButton*> ProviderSignInRow::buttons() const { return findChildren<BrandSignInButton*>(); }

void ProviderSignInRow::setRowEnabled(bool enabled) {
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  rebuild();
}

void ProviderSignInRow::setRoomy(bool roomy) {
  // The first call also starts the provider request, and it does so before the equality test
  // below, so it happens even when roomy keeps its value. m_loading is not cleared again, so later
  // resizes start no second request.
  if (!m_loading && !m_providers && m_account) {
    m_loading = true;
    load();
  }
  if (roomy == m_roomy) return;
  m_roomy = roomy;
  rebuild();
}

QFuture<void> ProviderSignInRow::load() {
  try {
    QFuture<AuthProviders> request = m_account->getAuthProviders();
    const AuthProviders providers = co_await request;
    m_providers = providers;
    rebuild();
  } catch (...) {
    // The row stays empty; the rest of the page works.
  }
}

QFuture<void> ProviderSignInRow::openBrowserSignIn(QString provider) {
  QFuture<std::optional<bool>> done = pushAccountPage(this, new BrowserSignInPage(m_account, provider));
  const std::optional<bool> result = co_await done;
  // No answer and false both leave the page as it was; only an explicit true runs the callback.
  if (result == true && m_onDone) m_onDone();
}

void ProviderSignInRow::rebuild() {
  auto* column = static_cast<QVBoxLayout*>(layout());
  // takeAt hands over the layout item but not its widget, so both have to be released. The
  // clearing goes one level deep, which matches what is built below: rows that hold widgets and
  // stretches directly.
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    if (QLayout* inner = item->layout()) {
      while (QLayoutItem* sub = inner->takeAt(0)) {
        if (QWidget* w = sub->widget()) w->deleteLater();
        delete sub;
      }
      inner->deleteLater();
    }
    delete item;
  }
  const QList<QString> offered = offeredProviders(m_providers);
  // Comes after the clearing, so a row with nothing to offer is both empty and hidden and takes no
  // room.
  setVisible(!offered.isEmpty());
  if (offered.isEmpty()) return;
  column->setSpacing(12);
  auto divider = [this] {
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(appTheme().outlineVariant.name()));
    return line;
  };
  // With room the words stand on a line of their own between two dividers; otherwise a shorter
  // word goes in front of the buttons on the same line.
  if (m_roomy) {
    auto* head = new QHBoxLayout();
    head->setSpacing(10);
    head->addWidget(divider(), 1, Qt::AlignVCenter);
    head->addWidget(new TextBlock(QStringLiteral("Hoặc Tiếp Tục Với"), 13, 600, TextRole::Muted, 1, this));
    head->addWidget(divider(), 1, Qt::AlignVCenter);
    column->addLayout(head);
  }
  auto* row = new QHBoxLayout();
  row->setSpacing(10);
  row->addStretch(1);
  if (!m_roomy) row->addWidget(new TextBlock(QStringLiteral("Hoặc"), 13, 600, TextRole::Muted, 1, this));
  for (const QString& provider : offered) {
    // An id other than "google" gets the Apple mark and label, while the object name and the press
    // action carry the id itself.
    const bool google = provider == QLatin1String("google");
    auto* button = new BrandSignInButton(google ? BrandKind::Google : BrandKind::Apple,
                                         google ? QStringLiteral("Google") : QStringLiteral("Apple"), this);
    button->setObjectName(provider);
    if (m_enabled) button->setOnPressed([this, provider] { openBrowserSignIn(provider); });
    row->addWidget(button);
  }
  row->addStretch(1);
  column->addLayout(row);
}

// --- SignInPage

namespace {

AccountFieldSpec identifierSpec() {
  AccountFieldSpec spec;
  spec.label = QStringLiteral("Tài Khoản");
  spec.hint = QStringLiteral("Tên Đăng Nhập Hoặc Email");
  spec.icon = AppIcon::Person;
  spec.accent = QColor(0x16A34A);
  spec.keyboard = AccountFieldSpec::Keyboard::Email;
  spec.autofill = {QStringLiteral("username"), QStringLiteral("email")};
  return spec;
}

AccountFieldSpec passwordSpec() {
  AccountFieldSpec spec;
  spec.label = QStringLiteral("Mật Khẩu");
  spec.hint = QStringLiteral("Nhập Mật Khẩu");
  spec.icon = AppIcon::Lock;
  spec.accent = QColor(0x7C3AED);
  spec.password = true;
  spec.submitOnEnter = true;
  spec.autofill = {QStringLiteral("password")};
  return spec;
}

// The banner's text of a failure; none without one.
std::optional<QString> bannerOf(const std::exception_ptr& error) {
  return error ? std::optional<QString>(apiErrorText(error)) : std::nullopt;
}

QWidget* columnBox(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  return box;
}

}  // namespace

SignInPage::SignInPage(AccountController* account, QWidget* parent)
    : AccountSubPage(QStringLiteral("Đăng Nhập"), true, 720, parent), m_account(account) {
  setObjectName(QStringLiteral("signInPage"));
  // The callback receives a width only, so a constant height is passed and nothing but the side
  // margin is read from the result.
  setMarginsForWidth([](int width) { return signInLayout(width, 1000).sideMargin; });
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(12);

  m_identifier = new AccountTextField(identifierSpec(), content);
  m_identifier->setObjectName(QStringLiteral("identifier"));
  m_password = new AccountTextField(passwordSpec(), content);
  m_password->setObjectName(QStringLiteral("password"));
  m_password->setOnSubmit([this](const QString&) {
    if (!m_busy) submit();
  });
  m_fields = new QBoxLayout(QBoxLayout::TopToBottom);
  m_fields->setSpacing(12);
  m_fields->addWidget(m_identifier, 1, Qt::AlignTop);
  m_fields->addWidget(m_password, 1, Qt::AlignTop);
  column->addLayout(m_fields);

  // One of two links with the same action; applyLayout shows either this one or the one beside the
  // submit button.
  m_forgotBelow = new LinkButton(QStringLiteral("Quên Mật Khẩu?"), false, content);
  m_forgotBelow->setObjectName(QStringLiteral("forgot"));
  column->addWidget(m_forgotBelow, 0, Qt::AlignRight);

  m_bannerBox = columnBox(content);
  column->addWidget(m_bannerBox);
  m_unlockBox = columnBox(content);
  column->addWidget(m_unlockBox);

  auto* submitRow = new QHBoxLayout();
  submitRow->setSpacing(10);
  m_submit = makeAccountSubmitButton(QStringLiteral("Đăng Nhập"), AppIcon::Login, content);
  m_submit->setObjectName(QStringLiteral("submit"));
  m_submit->setOnPressed([this] { submit(); });
  submitRow->addWidget(m_submit, 1);
  m_forgotBeside = new LinkButton(QStringLiteral("Quên Mật Khẩu?"), false, content);
  m_forgotBeside->setObjectName(QStringLiteral("forgotBeside"));
  submitRow->addWidget(m_forgotBeside);
  column->addLayout(submitRow);

  QPointer<SignInPage> self(this);
  m_providers = new ProviderSignInRow(account, [self] {
    if (self) self->closeWith(true);
  }, content);
  column->addWidget(m_providers);

  m_registerLine = new QWidget(content);
  auto* registerRow = new QHBoxLayout(m_registerLine);
  registerRow->setContentsMargins(0, 0, 0, 0);
  registerRow->setSpacing(2);
  registerRow->addStretch(1);
  registerRow->addWidget(new TextBlock(QStringLiteral("Chưa Có Tài Khoản?"), 14, 500, TextRole::Muted, 1, m_registerLine));
  m_register = new LinkButton(QStringLiteral("Đăng Ký"), true, m_registerLine);
  m_register->setObjectName(QStringLiteral("register"));
  registerRow->addWidget(m_register);
  registerRow->addStretch(1);
  column->addWidget(m_registerLine);

  setColumn(content);
  // The registration line depends on the controller's config, which may change while the page is
  // open, so each change runs refresh again. Connecting and the first refresh come last because
  // refresh touches nearly every widget made above.
  if (account) connect(account, &AccountController::changed, this, &SignInPage::refresh);
  refresh();
  applyLayout();
}

void SignInPage::resizeEvent(QResizeEvent* e) {
  AccountSubPage::resizeEvent(e);
  applyLayout();
}

void SignInPage::applyLayout() {
  const QWidget* w = window();
  // The width is the page's own but the height is the whole window's, with the page's height used
  // only if there is no window.
  const SignInLayout layout = signInLayout(width(), w ? w->height() : height());
  // Side by side only while both hints show whole; else one under the other.
  const bool side = layout.fieldsSideBySide && hintsFitSideBySide(columnWidth(), m_fields->spacing(), m_identifier, m_password);
  // Turning the existing layout keeps both fields as they are, so typed text survives a resize.
  m_fields->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  m_forgotBelow->setVisible(!layout.forgotBesideSubmit);
  m_forgotBeside->setVisible(layout.forgotBesideSubmit);
  // The call from the constructor is also what starts loading the providers.
  m_providers->setRoomy(layout.roomy);
}

DeviceUnlockButton::DeviceUnlockButton(AccountController* account, const QString& identifier, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_button = new AppButton(AppIcon::Mail, QStringLiteral("Mất Máy Đó? Mở Bằng Mã Email"), ButtonPalette::amber(), 40, this);
  m_button->setObjectName(QStringLiteral("deviceUnlock"));
  QPointer<AccountController> a(account);
  // The identifier is captured as it was when the button was made, and the factory is looked up at
  // the press. With no factory set, the press opens a blank page with the title.
  m_button->setOnPressed([this, a, identifier] {
    std::function<QWidget*()> factory;
    if (accountPageFactories().deviceUnlock)
      factory = [a, identifier] { return accountPageFactories().deviceUnlock(a, identifier); };
    pushAccountPage(this, makeAccountPage(factory, QStringLiteral("Mở Khóa Thiết Bị")));
  });
  column->addWidget(m_button);
}

void SignInPage::refresh() {
  m_identifier->setError(fieldMessage(m_identifierMessage, m_error, QStringLiteral("identifier")));
  m_password->setError(fieldMessage(m_passwordMessage, m_error, QStringLiteral("password")));
  m_identifier->setEnabledField(!m_busy);
  m_password->setEnabledField(!m_busy);
  m_submit->setBusy(m_busy);
  showErrorBanner(m_bannerBox, bannerOf(m_error));

  // Old buttons are hidden at once because deleteLater waits for the event loop, and until then
  // they would show next to the new one. The button is made anew each time so that it carries the
  // identifier typed by now.
  for (QWidget* old : m_unlockBox->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    old->hide();
    old->deleteLater();
  }
  const bool locked = accountErrorCode(m_error) == QLatin1String("AUTH_DEVICE_LOCKED");
  if (locked) {
    auto* unlock = new DeviceUnlockButton(m_account, m_identifier->text(), m_unlockBox);
    m_unlockBox->layout()->addWidget(unlock);
  }
  m_unlockBox->setVisible(locked);

  // Without a controller there is no config to forbid registration, so the line is shown.
  const bool allowRegistration = !m_account || registrationAllowed(m_account->config());
  m_registerLine->setVisible(allowRegistration);
  // While a request runs the links lose their actions, so no other page can be opened from them
  // over a pending sign-in.
  if (m_busy) {
    m_forgotBelow->setOnPressed({});
    m_forgotBeside->setOnPressed({});
    m_register->setOnPressed({});
  } else {
    auto openForgot = [this] {
      pushAccountPage(this, makeAccountPage(accountPageFactories().forgotPassword, m_account, QStringLiteral("Quên Mật Khẩu")));
    };
    m_forgotBelow->setOnPressed(openForgot);
    m_forgotBeside->setOnPressed(openForgot);
    m_register->setOnPressed([this] { openRegistration(); });
  }
  // The links' look depends on whether they have an action, so they are repainted after the
  // actions were set or cleared.
  m_forgotBelow->update();
  m_forgotBeside->update();
  m_register->update();
  m_providers->setRowEnabled(!m_busy);
}

QFuture<void> SignInPage::openRegistration() {
  QFuture<std::optional<bool>> done =
      pushAccountPage(this, makeAccountPage(accountPageFactories().registration, m_account, QStringLiteral("Đăng Ký")));
  const std::optional<bool> result = co_await done;
  if (result == true) closeWith(true);
}

QFuture<void> SignInPage::submit() {
  if (m_busy || !m_account) co_return;
  const QString identifier = m_identifier->text();
  const QString password = m_password->text();
  const SignInChecks checks = checkSignIn(identifier, password);
  // Input that fails the local checks sends no request. The earlier failure is dropped too, so its
  // banner does not stay beside the new field messages.
  if (!checks.passed()) {
    m_identifierMessage = checks.identifier;
    m_passwordMessage = checks.password;
    m_error = nullptr;
    refresh();
    co_return;
  }
  m_busy = true;
  m_error = nullptr;
  m_identifierMessage.reset();
  m_passwordMessage.reset();
  refresh();
  std::optional<TwoFactorRequired> challenge;
  try {
    QFuture<void> login = m_account->login(identifier, password);
    co_await login;
    closeWith(true);
    co_return;
  } catch (const TwoFactorRequired& e) {
    // A demand for a second code is not a failure, so m_error stays empty. The challenge is copied
    // out because C++ forbids co_await inside a catch block, and the next page has to be awaited.
    challenge = e;
  } catch (...) {
    m_error = std::current_exception();
  }
  // The form is usable again before the code page opens, so a user who backs out of it finds the
  // text still there and can submit again. After a successful login the flag stays up, since the
  // page is closing.
  m_busy = false;
  refresh();
  if (!challenge) co_return;
  QFuture<std::optional<bool>> step =
      pushAccountPage(this, new TwoFactorSignInPage(m_account, challenge->twoFactorToken(), challenge->username()));
  const std::optional<bool> result = co_await step;
  if (result == true) closeWith(true);
}

// --- TwoFactorSignInPage

TwoFactorSignInPage::TwoFactorSignInPage(AccountController* account, QString twoFactorToken, std::optional<QString> username,
                                         QWidget* parent)
    : AccountSubPage(QStringLiteral("Xác Thực 2 Lớp"), true, 440, parent), m_account(account), m_token(std::move(twoFactorToken)) {
  setObjectName(QStringLiteral("twoFactorPage"));
  auto* content = new QWidget();
  QVBoxLayout* column = makeAccountPageColumn(content);
  QString subtitle = QStringLiteral("Mở Ứng Dụng Xác Thực (Google Authenticator…) Và Nhập Mã 6 Số");
  // The account is named only if the challenge carried a username.
  if (username) subtitle += QStringLiteral(" Của Tài Khoản ") + *username;
  column->addWidget(new AccountPageHeader(AppIcon::Shield, QColor(0xF59E0B), QStringLiteral("Nhập Mã Xác Thực"), subtitle, content));
  m_code = makeTwoFactorCodeField(content);
  m_code->setObjectName(QStringLiteral("code"));
  m_code->setOnSubmit([this](const QString&) {
    if (!m_busy) submit();
  });
  column->addWidget(m_code);
  m_bannerBox = columnBox(content);
  column->addWidget(m_bannerBox);
  m_submit = makeAccountSubmitButton(QStringLiteral("Xác Nhận"), AppIcon::Check, content);
  m_submit->setObjectName(QStringLiteral("submit"));
  m_submit->setOnPressed([this] { submit(); });
  column->addWidget(m_submit);
  setColumn(content);
  refresh();
}

void TwoFactorSignInPage::refresh() {
  const std::optional<QString> fieldError = fieldErrorText(m_error, QStringLiteral("code"));
  // The message of the local check goes before the service's error for the code field. A failure
  // shown at the field is kept out of the banner, so the same text does not appear twice.
  m_code->setError(m_codeMessage ? m_codeMessage : fieldError);
  m_code->setEnabledField(!m_busy);
  m_submit->setBusy(m_busy);
  showErrorBanner(m_bannerBox, fieldError ? std::nullopt : bannerOf(m_error));
}

QFuture<void> TwoFactorSignInPage::submit() {
  if (m_busy || !m_account) co_return;
  const std::optional<QString> code = twoFactorDigits(m_code->text());
  // Text that yields no usable code stops here with a message at the field, and no attempt is sent
  // to the service.
  if (!code) {
    m_codeMessage = twoFactorCodeMessage();
    m_error = nullptr;
    refresh();
    co_return;
  }
  m_busy = true;
  m_error = nullptr;
  m_codeMessage.reset();
  refresh();
  try {
    QFuture<void> verify = m_account->verifyTwoFactor(m_token, *code);
    co_await verify;
    closeWith(true);
    co_return;
  } catch (const AccountException& e) {
    // The token held by this page is no longer accepted, so another code could not help. The page
    // closes with false, which leaves the sign-in form open, and submitting that form again can
    // bring a new challenge. Other failures keep the page and its token for another try.
    if (e.code() == QLatin1String("AUTH_2FA_CHALLENGE_INVALID")) {
      showToast(this, apiErrorText(e), ToastType::Error);
      closeWith(false);
      co_return;
    }
    m_error = std::current_exception();
  } catch (...) {
    m_error = std::current_exception();
  }
  // A refused code is cleared so the next one can be typed into an empty field; refresh then
  // enables the field again.
  m_code->setText(QString());
  m_busy = false;
  refresh();
}
