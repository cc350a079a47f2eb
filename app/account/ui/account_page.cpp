/*
 * Shows the account page in its two states and runs the dialogs that lead out of and back into a
 * sign-in. The page keeps no widgets in step by hand: each change the controller signals builds
 * the trailing buttons and the whole column anew from the controller's current state. Rows and
 * buttons push further pages and don't use their results, as the page learns of a new sign-in
 * state through that same signal. The dialogs are coroutines, so controller and home are held in
 * guarded pointers wherever they are used after a wait or in a later click.
 */
#include "account/ui/account_page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "account/account_controller.h"
#include "account/sign_in_rules.h"
#include "account/ui/sign_in_page.h"
#include "base/coroutine.h"
#include "kit/app_theme.h"
#include "kit/dialogs.h"
#include "kit/text_block.h"
#include "shell/ui/home_shell.h"
#include "startup/app_services.h"

namespace {

// Where a row of the management card places its badge and its texts.
constexpr int kManageRowBadgeLeft = 12;
constexpr int kManageRowTextLeft = 60;

// Opens its own painter on the widget and ends it on return, so a caller that paints more must
// start its painter after this call. The half-pixel inset keeps the 1 px border on whole pixels:
// at width 100 the path runs from 0.5 to 99.5 and its stroke covers 0 to 1 and 99 to 100.
void paintCard(QWidget* w, double radius = 16) {
  const AppTheme& t = appTheme();
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  p.fillPath(card, t.surface);
  p.setPen(QPen(t.outlineVariant, 1));
  p.drawPath(card);
}

// The header card of the signed-in user.
class UserHeaderCard final : public QWidget {
 public:
  UserHeaderCard(AccountController* account, const AccountUser& user, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("userHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    row->addWidget(new AvatarView(account, user.avatarUrl, 56, this));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* name = new TextBlock(displayLabel(user), 18, 700, TextRole::Normal, 1, this);
    name->setObjectName(QStringLiteral("displayLabel"));
    texts->addWidget(name);
    // A missing and an empty address are treated alike, so the name stands alone without a blank
    // line under it.
    if (user.email && !user.email->isEmpty()) {
      auto* email = new TextBlock(*user.email, 13, 500, TextRole::Muted, 1, this);
      email->setObjectName(QStringLiteral("email"));
      texts->addWidget(email);
    }
    row->addLayout(texts, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override { paintCard(this, 18); }
};

}  // namespace

// --- AccountNavTile

AccountNavTile::AccountNavTile(AppIcon icon, const QColor& accent, const QString& title, std::optional<int> count,
                               QWidget* parent)
    : PaintedButton(parent), m_icon(icon), m_accent(accent), m_title(title), m_count(count) {
  // At this height the 38 px badge has 13 px above and below it; a taller tile still centres the
  // badge and the pill.
  setMinimumHeight(64);
  setAccessibleName(title);
}

// Paints from back to front: card, hover tint, badge, count pill, title. The title comes last
// because its width depends on where the pill ends up.
void AccountNavTile::paintEvent(QPaintEvent*) {
  const AppTheme& t = appTheme();
  // Must run before the painter below is opened, since a widget takes only one active painter at a
  // time.
  paintCard(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (isHovered()) {
    QPainterPath card;
    // Same inset and radius as the card, so that the tint follows its rounded corners.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(card, withAlpha(m_accent, 0.06));
  }
  IconBadge::paint(p, QRectF(14, (height() - 38) / 2.0, 38, 38), m_icon, m_accent);
  double right = width() - 14;
  // A count of 0 would still get a pill; rebuild() passes none when nothing is unread.
  if (m_count) {
    const QString text = countBadgeText(*m_count);
    const QFont font = appFont(12, 800);
    // Never narrower than the pill's height of 24, so short texts give a circle. A text 20 px wide
    // gives 34, which is 7 px on each side.
    const double w = std::max(24.0, textWidth(text, font) + 14);
    const QRectF pill(right - w, (height() - 24) / 2.0, w, 24);
    QPainterPath path;
    path.addRoundedRect(pill, 12, 12);
    p.fillPath(path, QColor(0xDC2626));
    p.setPen(Qt::white);
    p.setFont(font);
    p.drawText(pill, Qt::AlignCenter, text);
    // Ends the title 10 px before the pill. In a tile 320 px wide with a 24 px pill, the pill
    // starts at 282 and the title runs from 64 to 272.
    right = pill.left() - 10;
  }
  paintElidedText(p, QRectF(64, 0, right - 64, height()), m_title, appFont(15.5, 700), t.onSurface);
}

// --- SignInPrompt

SignInPrompt::SignInPrompt(AccountController* account, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("signInPrompt"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(14);
  auto* head = new QHBoxLayout();
  head->setSpacing(12);
  head->addWidget(new IconBadge(AppIcon::PersonOutline, QColor(0x16A34A), 44, this));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  texts->addWidget(new TextBlock(QStringLiteral("Chưa Đăng Nhập"), 17, 700, TextRole::Normal, 1, this));
  texts->addWidget(new TextBlock(QStringLiteral("Đăng Nhập Để Mở Khóa Nhiều Tính Năng"), 13, 500, TextRole::Muted, 2, this));
  head->addLayout(texts, 1);
  column->addLayout(head);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(10);
  // With its twin after the buttons this centres them, whether there is one or two.
  buttons->addStretch(1);
  auto* signIn = new AppButton(AppIcon::Login, QStringLiteral("Đăng Nhập"), ButtonPalette::green(), 40, this);
  signIn->setObjectName(QStringLiteral("signIn"));
  // The clicks come later than this constructor, when the controller may be gone; the guarded
  // pointer then hands on null instead of a dangling address.
  QPointer<AccountController> ref(account);
  signIn->setOnPressed([this, ref] { openSignInPage(this, ref); });
  buttons->addWidget(signIn);
  // Registration is hidden only when a controller is there and its config forbids it; without a
  // controller the button stays.
  if (!account || registrationAllowed(account->config())) {
    auto* registration = new AppButton(AppIcon::PersonAdd, QStringLiteral("Đăng Ký"), ButtonPalette::violet(), 40, this);
    registration->setObjectName(QStringLiteral("register"));
    registration->setOnPressed([this, ref] {
      pushAccountPage(this, makeAccountPage(accountPageFactories().registration, ref, QStringLiteral("Đăng Ký")));
    });
    buttons->addWidget(registration);
  }
  buttons->addStretch(1);
  column->addLayout(buttons);
}

void SignInPrompt::paintEvent(QPaintEvent*) { paintCard(this, 18); }

// --- AccountPage

AccountPage::AccountPage(AccountController* account, bool onTab, QWidget* parent)
    : AccountSubPage(QStringLiteral("Tài Khoản"), !onTab, 720, parent), m_account(account) {
  setObjectName(QStringLiteral("accountPage"));
  QPointer<AccountController> ref(account);
  // Without a controller there is nothing to sync, so the pull gets a future that is already
  // finished.
  setRefresh([ref]() -> QFuture<void> { return ref ? ref->syncAccount() : readyFuture(); });
  if (account) connect(account, &AccountController::changed, this, &AccountPage::rebuild);
  // The signal covers later changes only, so the first content is built here.
  rebuild();
}

// Builds everything again on each call, so a new part of the page needs no update code of its own,
// but anything kept inside the old widgets is lost. The column is finished before setColumn() puts
// it in place, in both the signed-in and the signed-out path.
void AccountPage::rebuild() {
  ++m_rebuilds;
  AccountController* account = m_account;
  const bool signedIn = account && account->isSignedIn();
  QList<QWidget*> trailing;
  if (signedIn) {
    auto* logout = new AppButton(AppIcon::Logout, QString(), ButtonPalette::red(), 36);
    logout->setObjectName(QStringLiteral("logout"));
    logout->setTip(QStringLiteral("Đăng Xuất"));
    logout->setOnPressed([this] { confirmLogout(); });
    trailing.append(logout);
  }
  // Called with an empty list too, since after a logout the bar still has the button from the
  // signed-in build.
  setTrailing(trailing);

  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 4, 0, 0);
  column->setSpacing(14);
  if (account) {
    // Stands above both states, so a signed-out user sees the notice as well.
    if (const std::optional<QString> notice = maintenanceNotice(account->config())) {
      auto* banner = new ErrorBanner(*notice, content);
      banner->setObjectName(QStringLiteral("maintenance"));
      column->addWidget(banner);
    }
  }
  if (!signedIn) {
    column->addWidget(new SignInPrompt(account, content));
    setColumn(content);
    return;
  }
  // The user is dereferenced unchecked; this relies on the early return above and on isSignedIn()
  // being true only when there is a user.
  column->addWidget(new UserHeaderCard(account, *account->user(), content));
  const int unread = account->unreadCount();
  auto* tile = new AccountNavTile(AppIcon::Notifications, QColor(0xF59E0B), QStringLiteral("Thông Báo"),
                                  unread >= 1 ? std::optional<int>(unread) : std::nullopt, content);
  tile->setObjectName(QStringLiteral("notifications"));
  QPointer<AccountController> ref(account);
  tile->setOnPressed([tile, ref] {
    pushAccountPage(tile, makeAccountPage(accountPageFactories().notifications, ref, QStringLiteral("Thông Báo")));
  });
  column->addWidget(tile);
  auto* manage = new SectionCard(QStringLiteral("Quản Lý Tài Khoản"), AppIcon::ManageAccounts, QColor(0xDC2626), content);
  auto* profile = new AccountNavRow(AppIcon::Edit, QColor(0x16A34A), QStringLiteral("Sửa Thông Tin"),
                                    QStringLiteral("Họ Tên, Số Điện Thoại"), kManageRowBadgeLeft, kManageRowTextLeft, manage);
  profile->setObjectName(QStringLiteral("profile"));
  profile->setOnPressed([profile, ref] {
    pushAccountPage(profile, makeAccountPage(accountPageFactories().profile, ref, QStringLiteral("Sửa Thông Tin")));
  });
  auto* security = new AccountNavRow(AppIcon::Shield, QColor(0x7C3AED), QStringLiteral("Bảo Mật"),
                                     QStringLiteral("Mật Khẩu, Phiên Đăng Nhập, Xóa Tài Khoản"), kManageRowBadgeLeft,
                                     kManageRowTextLeft, manage);
  security->setObjectName(QStringLiteral("security"));
  security->setOnPressed([security, ref] {
    pushAccountPage(security, makeAccountPage(accountPageFactories().security, ref, QStringLiteral("Bảo Mật")));
  });
  manage->addRow(profile);
  manage->addRow(security);
  column->addWidget(manage);
  setColumn(content);
}

// Logs out only after a yes. It leaves the page's widgets alone: their signed-out look comes from
// rebuild() when the controller signals a change.
QFuture<void> AccountPage::confirmLogout() {
  QFuture<bool> asked = showConfirmDialog(this, QColor(0xDC2626), AppIcon::Logout,
                                          QStringLiteral("Máy Này Sẽ Đăng Xuất Khỏi Tài Khoản. Game Đã Có Vẫn Chơi Được."),
                                          QStringLiteral("Đăng Xuất"), QStringLiteral("Đăng Xuất Khỏi Máy Này?"),
                                          QStringLiteral("Hủy"));
  const bool confirmed = co_await asked;
  if (confirmed && m_account) m_account->logout();
}

QFuture<std::optional<bool>> openSignInPage(QWidget* context, AccountController* account) {
  return pushAccountPage(context, new SignInPage(account));
}

// The returned future covers more than the dialog: after a yes it finishes only when the sign-in
// page has closed too. followSessionReplaced() relies on this to hold back a second dialog for
// that whole time.
QFuture<void> showSessionReplacedDialog(HomeShell* home) {
  QPointer<HomeShell> ref(home);
  QFuture<bool> asked = showConfirmDialog(
      home, QColor(0xF59E0B), AppIcon::Devices,
      QStringLiteral("Tài Khoản Này Vừa Đăng Nhập Trên Một Máy Windows Khác. Mỗi Tài Khoản Chỉ Dùng 2 Máy Windows Cùng "
                     "Lúc Nên Máy Này Đã Đăng Xuất (Máy Đăng Nhập Lâu Nhất Bị Thay)."),
      QStringLiteral("Đăng Nhập Lại"), QStringLiteral("Đã Đăng Nhập Ở Máy Windows Khác"), QStringLiteral("Đóng"));
  const bool again = co_await asked;
  // The home may have been destroyed while the dialog waited, so it is reached only through the
  // guarded pointer from here on.
  if (!again || !ref) co_return;
  QWidget* page = ref->signInPage();
  QFuture<std::optional<bool>> closed = awaitPageResult(page, ref->pushOnAccountTab(page));
  // The result is not used; the wait only keeps this coroutine unfinished while the page is open.
  co_await closed;
}

void followSessionReplaced(HomeShell* home) {
  if (!home || !home->services() || !home->services()->account) return;
  AccountController* account = home->services()->account;
  // Returns before the flag is cleared, so a replacement noticed while the home is hidden is kept
  // for a later call.
  if (!account->sessionReplaced() || !home->isVisible()) return;
  // Cleared before the check for an open dialog, so a repeated report is used up and doesn't raise
  // another dialog once the first is done.
  account->clearSessionReplaced();
  // One replacement may reach the home more than once (every signed-in call that was refused
  // reports it); while the dialog is open it stands for all of them.
  static const char* const kOpen = "sessionReplacedDialogOpen";
  // A property that was never set reads as false, so the first call passes. Being stored on the
  // home, the mark is separate for each home.
  if (home->property(kOpen).toBool()) return;
  home->setProperty(kOpen, true);
  QPointer<HomeShell> ref(home);
  corofuture::whenSettled(showSessionReplacedDialog(home), [ref] {
    // The home can go before the dialog's future finishes; its property went with it, so there is
    // nothing to reset.
    if (ref) ref->setProperty(kOpen, false);
  });
}
