/*
 * Draws the round avatar button and runs two account forms: one edits the name, phone and picture,
 * the other sends a code to an e-mail address and confirms it. Both forms keep their state in busy
 * flags and an exception pointer, and refresh() copies that state into the widgets. A request
 * passes its guard, sets its flag, drops old errors, refreshes, awaits the controller, then closes
 * the page with true or stores the exception and refreshes again. The user is read from the
 * controller whenever needed, so the profile page only has to refresh after the e-mail page it
 * opened has closed.
 */
#include "account/ui/profile_pages.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <memory>

#include "account/account_controller.h"
#include "account/account_exception.h"
#include "account/profile_rules.h"
#include "account/sign_in_rules.h"
#include "account/ui/sign_in_page.h"
#include "base/image_decode.h"
#include "kit/app_theme.h"
#include "kit/desktop_dialogs.h"
#include "kit/kit_paint.h"
#include "kit/text_block.h"
#include "kit/toast.h"
#include "base/file_ops.h"
#include "shell/site_url.h"

namespace profilepages {

const QColor kGreen(0x16A34A);
const QColor kAmber(0xF59E0B);

// The banner shows a failure that names none of the page's fields.
std::optional<QString> bannerFor(const std::exception_ptr& error, std::initializer_list<const char*> fields) {
  if (!error) return std::nullopt;
  // A failure appears in one place. With the fields displayName and phone, an error that has a
  // text for phone is shown under the phone field by setError and gives no banner; an error with
  // no text for either field gives the banner its general text. The list passed here must
  // therefore match the fields that refresh() fills.
  for (const char* f : fields)
    if (fieldErrorText(error, QLatin1String(f))) return std::nullopt;
  return apiErrorText(error);
}

// Empties a box without deleting its widgets on the spot. deleteLater keeps a child alive until
// control is back in the event loop, so one that is still handling an event stays valid; hide()
// takes it off the screen meanwhile. Only direct children are listed because deeper ones go with
// their parents.
void clearBox(QWidget* box) {
  for (QWidget* old : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    old->hide();
    old->deleteLater();
  }
}

}  // namespace profilepages

using namespace profilepages;

QFuture<std::optional<QString>> pickAvatarFile(QWidget* window) {
  // QPromise can only be moved. The shared pointer makes the callback copyable and keeps the
  // promise alive until the dialog answers, long after this function has returned.
  auto promise = std::make_shared<QPromise<std::optional<QString>>>();
  promise->start();
  QFuture<std::optional<QString>> future = promise->future();
  FileDialogRequest request;
  request.title = QStringLiteral("Chọn Ảnh Đại Diện");
  // The filter goes by file name only; the content is judged by avatarRefusal once
  // uploadAvatarFile has read it.
  request.nameFilters = {QStringLiteral("Ảnh (*.png *.jpg *.jpeg *.webp)")};
  request.objectName = QStringLiteral("avatarFileDialog");
  // Closed with its window: a cancel.
  openFileDialog(window, request, [promise](const QStringList& paths) {
    // An empty list means a cancel and becomes a result without a value, so the awaiting page goes
    // on in both cases. The result has to be added before finish(), as a finished promise takes no
    // more.
    promise->addResult(paths.isEmpty() ? std::nullopt : std::optional<QString>(paths.first()));
    promise->finish();
  });
  return future;
}

// --- AvatarPicker

AvatarPicker::AvatarPicker(AccountController* account, int size, QWidget* parent)
    : PaintedButton(parent), m_account(account), m_size(size), m_spin(new QTimer(this)) {
  setFixedSize(size, size);
  setToolTip(QStringLiteral("Đổi Ảnh Đại Diện (PNG / JPG / WEBP, Tối Đa 2MB)"));
  setAccessibleName(QStringLiteral("Đổi Ảnh Đại Diện"));
  connect(m_spin, &QTimer::timeout, this, [this] {
    // A step of 18 degrees every 50 ms needs 20 ticks for 360 degrees, one turn a second. fmod
    // brings 342 + 18 back to 0, so the angle stays below 360.
    m_angle = std::fmod(m_angle + 18.0, 360.0);
    update();
  });
}

void AvatarPicker::setAvatarUrl(const std::optional<QString>& avatarUrl) {
  // A missing address and one of blanks only both count as none. Others are resolved first, so the
  // comparison below is between full addresses.
  const std::optional<QString> url =
      avatarUrl && !avatarUrl->trimmed().isEmpty() ? std::optional<QString>(resolveSiteUrlFor(m_account, *avatarUrl)) : std::nullopt;
  // This runs on each refresh and each controller change, so an unchanged address must return here
  // or the picture would flicker and be fetched again. m_url starts as none, which makes a first
  // call without an address look unchanged; m_urlSet lets that first call through.
  if (m_urlSet && url == m_url) return;
  m_urlSet = true;
  m_url = url;
  // The old picture goes before the new one is fetched, so the placeholder shows in between and
  // not the picture of the former address.
  m_image = QImage();
  update();
  if (url && m_account) load(*url);
}

// The address is taken by value because the coroutine outlives the call: setAvatarUrl passes its
// local variable, which is gone when the bytes arrive. If address A is followed by B before A's
// bytes are there, A's answer finds B in m_url and is dropped.
QFuture<void> AvatarPicker::load(QString url) {
  QFuture<std::optional<QByteArray>> fetch = m_account->iconBytes(url);
  const std::optional<QByteArray> bytes = co_await fetch;
  // A newer address won meanwhile.
  if (m_url != url) co_return;
  // Without bytes the image stays null, and paintEvent then draws the green disc with the person
  // icon.
  m_image = bytes ? decodeImageChecked(*bytes) : QImage();
  update();
}

void AvatarPicker::setBusy(bool busy) {
  m_busy = busy;
  // refresh() passes the current flag even when it has not changed; stopping an idle timer does
  // nothing, and starting a running one only begins its 50 ms anew.
  if (busy) m_spin->start(50);
  else m_spin->stop();
  update();
}

void AvatarPicker::paintEvent(QPaintEvent*) {
  const AppTheme& t = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF circle(QRectF(rect()).adjusted(1, 1, -1, -1));
  QPainterPath round;
  round.addEllipse(circle);
  // The clip keeps the picture, the veil and the ring inside the circle. It is undone by restore()
  // before the badge is drawn, because the badge reaches past the circle's edge and would be cut.
  p.save();
  p.setClipPath(round);
  if (!m_image.isNull()) {
    // The picture is scaled until it covers the circle, then centred. At size 96 the circle is 94
    // wide, so a 400 x 200 picture becomes 188 x 94 and the clip cuts 47 from the left and from
    // the right.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(circle.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), m_image);
  } else {
    QLinearGradient g(circle.topLeft(), circle.bottomRight());
    g.setColorAt(0, QColor(0x4ADE80));
    g.setColorAt(1, QColor(0x16A34A));
    p.fillPath(round, g);
    const double inner = circle.width() * 0.55;
    paintIcon(p, AppIcon::Person, QRectF(circle.center() - QPointF(inner / 2, inner / 2), QSizeF(inner, inner)), Qt::white);
  }
  if (m_busy) {
    // The veil lies over the picture or the placeholder alike, and the ring is painted after it to
    // stay bright.
    p.fillPath(round, QColor(0, 0, 0, 110));
    const double ring = circle.width() * 0.3;
    paintSpinner(p, QRectF(circle.center() - QPointF(ring / 2, ring / 2), QSizeF(ring, ring)), Qt::white, 3, m_angle);
  }
  p.restore();
  // The camera badge at the bottom right.
  const double b = std::max(22.0, m_size * 0.3);
  // At size 96 the badge is 28.8 wide and spans 66.2 to 95 on both axes; the pixel left over takes
  // the outer half of the 2 wide outline. At size 60 the share would be 18, so the minimum of 22
  // applies.
  const QRectF badge(width() - b - 1, height() - b - 1, b, b);
  p.setPen(QPen(t.surface, 2));
  p.setBrush(t.primary);
  p.drawEllipse(badge);
  paintIcon(p, AppIcon::Edit, badge.adjusted(b * 0.24, b * 0.24, -b * 0.24, -b * 0.24), Qt::white);
}

// --- ProfilePage

ProfilePage::ProfilePage(AccountController* account, QWidget* parent)
    : AccountSubPage(QStringLiteral("Sửa Thông Tin"), true, 480, parent), m_account(account) {
  setObjectName(QStringLiteral("profilePage"));
  auto* content = new QWidget();
  m_column = makeAccountPageColumn(content);
  m_avatar = new AvatarPicker(account, 96, content);
  m_avatar->setObjectName(QStringLiteral("avatar"));
  m_column->addWidget(m_avatar, 0, Qt::AlignHCenter);
  m_identityLine = new TextBlock(QString(), 13.5, 500, TextRole::Muted, 2, content);
  m_identityLine->setAlignment(Qt::AlignHCenter);
  m_column->addWidget(m_identityLine);
  m_emailBox = new QWidget(content);
  auto* emailRow = new QHBoxLayout(m_emailBox);
  emailRow->setContentsMargins(0, 0, 0, 0);
  m_column->addWidget(m_emailBox);

  AccountFieldSpec name;
  name.label = QStringLiteral("Họ Tên");
  name.icon = AppIcon::Person;
  name.accent = kGreen;
  m_name = new AccountTextField(name, content);
  m_name->setObjectName(QStringLiteral("name"));
  AccountFieldSpec phone;
  phone.label = QStringLiteral("Số Điện Thoại");
  phone.icon = AppIcon::Devices;
  phone.accent = kGreen;
  phone.keyboard = AccountFieldSpec::Keyboard::Phone;
  phone.submitOnEnter = true;
  m_phone = new AccountTextField(phone, content);
  m_phone->setObjectName(QStringLiteral("phone"));
  m_phone->setOnSubmit([this](const QString&) {
    if (!m_saving) save();
  });
  // The fields are filled once, here. refresh() leaves their text alone, since it also runs after
  // a failed save and would overwrite what the user typed.
  if (account && account->user()) {
    m_name->setText(account->user()->displayName.value_or(QString()));
    m_phone->setText(account->user()->phone.value_or(QString()));
  }
  m_column->addWidget(m_name);
  m_column->addWidget(m_phone);
  m_banner = makeErrorBannerBox(content);
  m_column->addWidget(m_banner);
  m_save = makeAccountSubmitButton(QStringLiteral("Lưu Thông Tin"), AppIcon::Save, content);
  m_save->setObjectName(QStringLiteral("save"));
  m_save->setOnPressed([this] { save(); });
  m_column->addWidget(m_save);
  setColumn(content);
  // Only the avatar follows the controller; the rest reads it when the page is rebuilt.
  if (account) {
    // The picker is the context object, so Qt drops the connection when the picker is destroyed.
    // The lambda reads the guarded m_account, not the raw constructor argument.
    connect(account, &AccountController::changed, m_avatar, [this] {
      if (m_account) m_avatar->setAvatarUrl(m_account->user() ? m_account->user()->avatarUrl : std::nullopt);
    });
  }
  // Comes last because refresh() writes to the widgets made above.
  refresh();
}

std::optional<QString> ProfilePage::bannerText() const { return errorBannerText(m_banner); }

// Describes the current user under the avatar: the username, followed by the address if there is
// one, then either the verified pill or a button to the e-mail page. Without a user a neutral line
// stands there and the box is hidden.
void ProfilePage::rebuildIdentity() {
  const std::optional<AccountUser> user = m_account ? m_account->user() : std::nullopt;
  QString line = QStringLiteral("Dùng Chung Cho Web Và App");
  if (user) {
    line = user->username;
    if (user->email) line += QStringLiteral(" · ") + *user->email;
  }
  m_identityLine->setText(line);
  clearBox(m_emailBox);
  // The old widgets are waiting for deletion. Both pointers are reset so that refresh() and the
  // accessors cannot reach them; at most one is set again below.
  m_emailButton = nullptr;
  m_verifiedPill = nullptr;
  // The constructor gave this box a QHBoxLayout, which makes the cast valid. takeAt hands over the
  // layout item and not its widget, so deleting it leaves the widget to clearBox. The stretches
  // exist only as such items and would pile up with each refresh.
  auto* row = static_cast<QHBoxLayout*>(m_emailBox->layout());
  while (row->count() > 0) delete row->takeAt(0);
  m_emailBox->setVisible(user.has_value());
  if (!user) return;
  row->addStretch(1);
  if (hasVerifiedEmail(user)) {
    m_verifiedPill = new StatusPill(QStringLiteral("Email Đã Xác Minh"), kGreen, AppIcon::CheckCircle, false, m_emailBox);
    m_verifiedPill->setObjectName(QStringLiteral("emailVerified"));
    row->addWidget(m_verifiedPill);
  } else {
    m_emailButton = new AppButton(AppIcon::Mail,
                                  user->email ? QStringLiteral("Xác Minh Email") : QStringLiteral("Thêm Và Xác Minh Email"),
                                  ButtonPalette::amber(), 36, m_emailBox);
    m_emailButton->setObjectName(QStringLiteral("verifyEmail"));
    row->addWidget(m_emailButton);
  }
  row->addStretch(1);
}

// Writes the whole state into the widgets and can be called at any time. The identity comes first
// because it creates the e-mail button that gets its action further down.
void ProfilePage::refresh() {
  rebuildIdentity();
  const std::optional<AccountUser> user = m_account ? m_account->user() : std::nullopt;
  m_avatar->setAvatarUrl(user ? user->avatarUrl : std::nullopt);
  m_avatar->setBusy(m_avatarBusy);
  // An empty action turns the tap off while a save or an upload runs, so the two cannot be started
  // over each other from here.
  m_avatar->setOnPressed(m_saving || m_avatarBusy ? KitAction() : KitAction([this] { changeAvatar(); }));
  m_avatar->update();
  // rebuildIdentity() has just made a new button without an action, so it must be set on each
  // refresh. The pointer is null when the pill is shown or nobody is signed in.
  if (m_emailButton) m_emailButton->setOnPressed(m_saving ? KitAction() : KitAction([this] { openEmailPage(); }));
  m_name->setError(fieldErrorText(m_error, QStringLiteral("displayName")));
  m_phone->setError(fieldErrorText(m_error, QStringLiteral("phone")));
  m_name->setEnabledField(!m_saving);
  m_phone->setEnabledField(!m_saving);
  showErrorBanner(m_banner, bannerFor(m_error, {"displayName", "phone"}));
  m_save->setBusy(m_saving);
}

QFuture<void> ProfilePage::openEmailPage() {
  // The page's result is not looked at, since the refresh reads the user itself; after a cancel it
  // merely draws the same state again.
  QFuture<std::optional<bool>> done = pushAccountPage(this, new EmailVerificationPage(m_account));
  co_await done;
  // The user may have a verified address now.
  refresh();
}

QFuture<void> ProfilePage::save() {
  if (m_saving || !m_account) co_return;
  // The birth date, gender and address have no fields on this page. Their current values are taken
  // from the user and sent along with the edited name and phone.
  const std::optional<AccountUser> user = m_account->user();
  m_saving = true;
  m_error = nullptr;
  refresh();
  try {
    QFuture<void> update = m_account->updateProfile(m_name->text().trimmed(), m_phone->text().trimmed(),
                                                    user ? user->birthDate : std::nullopt,
                                                    user ? user->gender : std::nullopt,
                                                    user ? user->address : std::nullopt);
    co_await update;
    // The success path returns before the common end of the method, so it has to clear the flag
    // itself.
    m_saving = false;
    showToast(this, QStringLiteral("Đã Lưu Thông Tin"), ToastType::Success);
    closeWith(true);
    co_return;
  } catch (...) {
    // Only stored here; refresh() then decides between the two fields and the banner.
    m_error = std::current_exception();
  }
  m_saving = false;
  refresh();
}

QFuture<void> ProfilePage::changeAvatar() {
  if (m_saving || m_avatarBusy) co_return;
  QFuture<std::optional<QString>> picked = pickAvatarFile(window());
  const std::optional<QString> path = co_await picked;
  // The dialog may have been open for long. A page that is no longer visible starts no upload, and
  // uploadAvatarFile tests the busy flag and the account once more.
  if (!path || !isVisible()) co_return;
  QFuture<void> upload = uploadAvatarFile(*path);
  co_await upload;
}

QFuture<void> ProfilePage::uploadAvatarFile(QString path) {
  if (m_avatarBusy || !m_account) co_return;
  m_avatarBusy = true;
  refresh();
  try {
    // The size from the file system first: a huge file is never read into memory.
    const QFileInfo info(path);
    std::optional<AvatarRefusal> refusal;
    QByteArray bytes;
    // A folder or another special file is refused without being opened. A path that does not exist
    // passes this test and, with a size of 0, the next one too, so it is left to the read.
    if (info.exists() && !info.isFile()) {
      refusal = AvatarRefusal::NotAnImage;
    } else if (info.size() > kMaxAvatarBytes) {
      refusal = AvatarRefusal::TooLarge;
    } else {
      // At most one byte past the limit, and only a regular file (never a pipe or a device).
      QFuture<QByteArray> read = QtConcurrent::run([path] { return readWholeFile(path, kMaxAvatarBytes); });
      bytes = co_await read;
      // The bytes are judged as well because the file may have changed since its size was asked.
      // One that grew past the limit arrives with one byte too many, which is enough to tell.
      refusal = avatarRefusal(bytes);
    }
    if (refusal) {
      showToast(this, avatarRefusalText(*refusal), ToastType::Error);
    } else {
      QFuture<void> upload = m_account->uploadAvatar(bytes, info.fileName());
      co_await upload;
      showToast(this, QStringLiteral("Đã Đổi Ảnh Đại Diện"), ToastType::Success);
    }
  } catch (...) {
    // An upload failure becomes a toast and leaves m_error alone, so errors from an earlier save
    // stay beside their fields.
    showToast(this, apiErrorText(std::current_exception()), ToastType::Error);
  }
  // Refusal, success and failure all end here, which gives the avatar its tap back.
  m_avatarBusy = false;
  refresh();
}

// --- EmailVerificationPage

EmailVerificationPage::EmailVerificationPage(AccountController* account, QWidget* parent)
    : AccountSubPage(QStringLiteral("Xác Minh Email"), true, 480, parent), m_account(account) {
  setObjectName(QStringLiteral("emailVerificationPage"));
  auto* content = new QWidget();
  QVBoxLayout* column = makeAccountPageColumn(content);
  column->addWidget(new AccountPageHeader(AppIcon::Mail, kGreen, QStringLiteral("Xác Minh Email"),
                                          QStringLiteral("Nhận Mã Qua Email Để Lấy Lại Tài Khoản Và Bật Chặn Thiết Bị Khác"),
                                          content));
  AccountFieldSpec email;
  email.label = QStringLiteral("Email");
  email.icon = AppIcon::Mail;
  email.accent = kGreen;
  email.keyboard = AccountFieldSpec::Keyboard::Email;
  email.autofill = {QStringLiteral("email")};
  m_email = new AccountTextField(email, content);
  m_email->setObjectName(QStringLiteral("email"));
  m_send = new LinkButton(QStringLiteral("Gửi Mã"), false, m_email);
  m_send->setObjectName(QStringLiteral("send"));
  m_email->setTrailing(m_send);
  AccountFieldSpec code;
  code.label = QStringLiteral("Mã Xác Minh (6 Số)");
  code.icon = AppIcon::Pin;
  code.accent = kAmber;
  code.keyboard = AccountFieldSpec::Keyboard::Digits;
  code.submitOnEnter = true;
  m_code = new AccountTextField(code, content);
  m_code->setObjectName(QStringLiteral("code"));
  m_code->setOnSubmit([this](const QString&) {
    if (!m_verifying) verify();
  });
  // Starts with the account's own address if there is one; the user may type another.
  if (account && account->user()) m_email->setText(account->user()->email.value_or(QString()));
  column->addWidget(m_email);
  column->addWidget(m_code);
  m_banner = makeErrorBannerBox(content);
  column->addWidget(m_banner);
  m_verify = makeAccountSubmitButton(QStringLiteral("Xác Minh Email"), AppIcon::Check, content);
  m_verify->setObjectName(QStringLiteral("verify"));
  m_verify->setOnPressed([this] { verify(); });
  column->addWidget(m_verify);
  setColumn(content);
  refresh();
}

std::optional<QString> EmailVerificationPage::bannerText() const { return errorBannerText(m_banner); }

void EmailVerificationPage::refresh() {
  m_send->setLabel(emailSendLabel(m_sending, m_countdown, m_codeSent));
  // Sending is blocked while either request runs and while the countdown stands between 60 and 1;
  // at 0 the link works again.
  const bool canSend = !m_sending && !m_verifying && m_countdown < 1;
  m_send->setOnPressed(canSend ? KitAction([this] { sendCode(); }) : KitAction());
  m_send->update();
  m_email->setEnabledField(!m_verifying);
  m_code->setEnabledField(!m_verifying);
  // The page's own finding goes before the service's text for the same field.
  m_email->setError(m_localEmail ? m_localEmail : fieldErrorText(m_error, QStringLiteral("email")));
  m_code->setError(m_localCode ? m_localCode : fieldErrorText(m_error, QStringLiteral("otp")));
  showErrorBanner(m_banner, bannerFor(m_error, {"email", "otp"}));
  m_verify->setBusy(m_verifying);
}

void EmailVerificationPage::startCountdown() {
  // A timer left from an earlier send is stopped first, otherwise two would lower the same number.
  if (m_timer) {
    m_timer->stop();
    m_timer->deleteLater();
  }
  m_countdown = 60;
  refresh();
  m_timer = new QTimer(this);
  connect(m_timer, &QTimer::timeout, this, [this] {
    // The count starts at 60, the 59th tick brings it to 1 and the 60th ends here with 0, so the
    // wait lasts 60 seconds. The timer is deleted later because this code runs inside its own
    // signal.
    if (m_countdown <= 1) {
      m_timer->stop();
      m_timer->deleteLater();
      m_timer = nullptr;
      m_countdown = 0;
    } else {
      --m_countdown;
    }
    refresh();
  });
  m_timer->start(1000);
}

QFuture<void> EmailVerificationPage::sendCode() {
  if (m_sending || !m_account) co_return;
  const QString address = normalisedEmail(m_email->text());
  if (!hasEmailMarks(address)) {
    m_localEmail = QStringLiteral("Nhập Email Đúng Dạng");
    m_localCode.reset();
    refresh();
    co_return;
  }
  m_sending = true;
  m_error = nullptr;
  m_localEmail.reset();
  m_localCode.reset();
  refresh();
  try {
    QFuture<bool> send = m_account->sendEmailOtp(emailForRequest(m_email->text(), m_account->user()));
    const bool alreadyVerified = co_await send;
    // Cleared before startCountdown(), whose refresh would otherwise still show the sending state.
    m_sending = false;
    // True means there is nothing left to confirm, so the page closes as if a code had been
    // accepted.
    if (alreadyVerified) {
      showToast(this, QStringLiteral("Email Đã Được Xác Minh"), ToastType::Success);
      closeWith(true);
      co_return;
    }
    m_codeSent = true;
    // The e-mail field stays open for typing during the send. What is kept is the address taken at
    // the start, not the present text, so verify() can tell whether the field still holds the
    // address that got the code.
    m_sentEmail = address;
    // Reached only after a successful send; a failed one starts no countdown and can be repeated
    // at once.
    startCountdown();
    showToast(this, QStringLiteral("Đã Gửi Mã Tới ") + address + QStringLiteral(" — Kiểm Tra Hộp Thư"), ToastType::Info);
  } catch (...) {
    m_error = std::current_exception();
  }
  m_sending = false;
  refresh();
}

QFuture<void> EmailVerificationPage::verify() {
  if (m_verifying || !m_account) co_return;
  const QString address = normalisedEmail(m_email->text());
  std::optional<QString> emailError, codeError;
  // Both sides are normalised. If a code went to one address and the field now holds another, the
  // user is told to send again before any request is made.
  if (!m_sentEmail || *m_sentEmail != address) emailError = QStringLiteral("Bấm Gửi Mã Tới Email Này Trước");
  if (m_code->text().trimmed().size() != 6) codeError = QStringLiteral("Nhập Mã 6 Số");
  // Both checks run before this point, so a wrong address and a short code are reported together.
  if (emailError || codeError) {
    m_localEmail = emailError;
    m_localCode = codeError;
    m_error = nullptr;
    refresh();
    co_return;
  }
  m_verifying = true;
  m_error = nullptr;
  m_localEmail.reset();
  m_localCode.reset();
  refresh();
  try {
    QFuture<void> verifying = m_account->verifyEmail(m_code->text(), emailForRequest(m_email->text(), m_account->user()));
    co_await verifying;
    m_verifying = false;
    showToast(this, QStringLiteral("Đã Xác Minh Email"), ToastType::Success);
    closeWith(true);
    co_return;
  } catch (...) {
    m_error = std::current_exception();
  }
  m_verifying = false;
  refresh();
}
