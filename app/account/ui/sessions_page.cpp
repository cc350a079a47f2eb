/*
 * Draws the session list as a new widget tree from three pieces of state: the last list received,
 * the last load failure and a busy flag. A change to one of them ends in rebuild, which replaces
 * the whole column instead of updating widgets in place. A sign-out asks first, raises the flag,
 * sends its request and awaits a load before the flag drops. Code after a co_await may resume when
 * the page is gone, so a QPointer taken at the start is tested before members are touched.
 */
#include "account/ui/sessions_page.h"

#include <QBoxLayout>
#include <QPainter>
#include <QTimer>

#include <cmath>

#include "account/account_controller.h"
#include "account/account_exception.h"
#include "account/session_labels.h"
#include "base/timestamp.h"
#include "kit/app_theme.h"
#include "kit/dialogs.h"
#include "kit/kit_paint.h"
#include "kit/text_block.h"
#include "kit/toast.h"

namespace {

// Green marks this PC, purple the other active devices and the active card, grey what has ended,
// and red the sign-out dialogs.
const QColor kSessionGreen(0x16A34A);
const QColor kSessionPurple(0x7C3AED);
const QColor kSessionGrey(0x6B7280);
const QColor kSessionRed(0xDC2626);

// Phones have no icon of their own here: the devices mark stands for them.
AppIcon sessionDeviceIcon(const UserSession& s) {
  if (isAppSession(s)) return AppIcon::Gamepad;
  const QString os = sessionOsLabel(s);
  if (os == QLatin1String("Android") || os == QLatin1String("iOS")) return AppIcon::Devices;
  return AppIcon::Monitor;
}

// trailing may be null, as it is for this PC and for ended sessions. A trailing button made
// without a parent becomes the row's child when the layout takes it, and is deleted with the row.
QWidget* sessionRowWidget(const UserSession& s, const QColor& badge, const QString& subtitle, QWidget* trailing, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("session-") + s.id);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(14, 10, 10, 10);
  line->setSpacing(12);
  line->addWidget(new IconBadge(sessionDeviceIcon(s), badge, 40, row), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(3);
  auto* titleLine = new QHBoxLayout();
  titleLine->setSpacing(8);
  // Elided to two lines: a user agent may be as long as the service lets it be.
  auto* title = new TextBlock(sessionDeviceLabel(s), 15, 700, TextRole::Normal, 2, row);
  title->setObjectName(QStringLiteral("title"));
  titleLine->addWidget(title, 1);
  if (s.current) titleLine->addWidget(new StatusPill(QStringLiteral("Máy Này"), kSessionGreen, AppIcon::None, false, row), 0, Qt::AlignVCenter);
  texts->addLayout(titleLine);
  auto* sub = new TextBlock(subtitle, 13, 500, TextRole::Muted, 2, row);
  sub->setObjectName(QStringLiteral("subtitle"));
  texts->addWidget(sub);
  line->addLayout(texts, 1);
  if (trailing) line->addWidget(trailing, 0, Qt::AlignVCenter);
  return row;
}

QString activeSessionSubtitle(const UserSession& s) {
  QStringList parts;
  if (s.ip && !s.ip->isEmpty()) parts << QStringLiteral("IP ") + *s.ip;
  parts << QStringLiteral("Hoạt Động ") + (s.lastUsedAt ? lastPlayedText(s.lastUsedAt) : QStringLiteral("—"));
  return parts.join(QStringLiteral(" · "));
}

QString endedSessionSubtitle(const UserSession& s) {
  QStringList parts;
  parts << (s.endLabel ? *s.endLabel : sessionEndReasonLabel(s.revokedReason, s.revokedAt.has_value()));
  // The first time that is set is used, in the order revoked, ended, last used. With only endedAt
  // and lastUsedAt set, endedAt is shown; with none of the three, the reason stands alone.
  if (const std::optional<Timestamp> at = s.revokedAt ? s.revokedAt : s.endedAt ? s.endedAt : s.lastUsedAt)
    parts << lastPlayedText(at);
  return parts.join(QStringLiteral(" · "));
}

}  // namespace

SessionsPage::SessionsPage(AccountController* account, QWidget* parent)
    : AccountSubPage(QStringLiteral("Phiên Đăng Nhập"), true, 560, parent), m_account(account) {
  setObjectName(QStringLiteral("sessionsPage"));
  QPointer<SessionsPage> self(this);
  // The handler holds a QPointer instead of this, and answers with a finished future once the page
  // is gone.
  setRefresh([self]() -> QFuture<void> { return self ? self->load() : readyFuture(); });
  rebuild();
  load();
}

// A failure sets only m_error and leaves the old list in m_sessions, which is why rebuild looks at
// the list first. m_busy is not touched, so a reload during a sign-out still draws buttons without
// actions.
QFuture<void> SessionsPage::load() {
  QPointer<SessionsPage> self(this);
  QPointer<AccountController> account = m_account;
  if (!account) co_return;
  try {
    QFuture<QList<UserSession>> request = account->listSessions();
    QList<UserSession> list = co_await request;
    if (!self) co_return;
    m_sessions = std::move(list);
    m_error = nullptr;
  } catch (...) {
    if (!self) co_return;
    m_error = std::current_exception();
  }
  rebuild();
}

// Buttons get their press action only while being built, so a changed flag has to rebuild them.
void SessionsPage::setBusy(bool busy) {
  if (busy == m_busy) return;
  m_busy = busy;
  rebuild();
}

// The coroutine keeps its own copy of the session: it reads the id after the dialog's answer, when
// a reload may have replaced the list and the row it came from.
QFuture<void> SessionsPage::revokeOne(UserSession session) {
  QPointer<SessionsPage> self(this);
  const QString label = sessionDeviceLabel(session);
  QFuture<bool> asked = showConfirmDialog(this, kSessionRed, AppIcon::Logout, label + QStringLiteral(" Sẽ Phải Đăng Nhập Lại."),
                                          QStringLiteral("Đăng Xuất"), QStringLiteral("Đăng Xuất Máy Này?"), QStringLiteral("Hủy"));
  const bool confirmed = co_await asked;
  if (!confirmed || !self || !m_account) co_return;
  setBusy(true);
  bool ok = false;
  try {
    QFuture<void> request = m_account->revokeSession(session.id);
    co_await request;
    ok = true;
  } catch (...) {
    if (self) showToast(this, apiErrorText(std::current_exception()), ToastType::Error);
  }
  if (!self) co_return;
  // The reload is awaited with the busy flag still up, so the new list first appears with inert
  // buttons, and setBusy(false) then rebuilds it with working ones. After a failed request the old
  // list stays without a reload.
  if (ok) {
    showToast(this, QStringLiteral("Đã Đăng Xuất ") + label, ToastType::Success);
    QFuture<void> reload = load();
    co_await reload;
    if (!self) co_return;
  }
  setBusy(false);
}

QFuture<void> SessionsPage::revokeOthers() {
  QPointer<SessionsPage> self(this);
  QFuture<bool> asked = showConfirmDialog(
      this, kSessionRed, AppIcon::Logout, QStringLiteral("Mọi Máy Khác (Web + App) Sẽ Phải Đăng Nhập Lại. Máy Này Giữ Nguyên."),
      QStringLiteral("Đăng Xuất"), QStringLiteral("Đăng Xuất Các Máy Khác?"), QStringLiteral("Hủy"));
  const bool confirmed = co_await asked;
  if (!confirmed || !self || !m_account) co_return;
  setBusy(true);
  // Empty means the request failed. Zero is a success, so the test below is on the optional and
  // not on the number.
  std::optional<int> count;
  try {
    QFuture<int> request = m_account->revokeOtherSessions();
    count = co_await request;
  } catch (...) {
    if (self) showToast(this, apiErrorText(std::current_exception()), ToastType::Error);
  }
  if (!self) co_return;
  if (count) {
    showToast(this, QStringLiteral("Đã Đăng Xuất %1 Máy Khác").arg(*count), ToastType::Success);
    QFuture<void> reload = load();
    co_await reload;
    if (!self) co_return;
  }
  setBusy(false);
}

void SessionsPage::rebuild() {
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 4, 0, 0);
  column->setSpacing(14);
  // Without a list there is either a failure with a retry button or, when nothing has failed, the
  // loading ring. An empty list is a different case and goes on to the cards below.
  if (!m_sessions) {
    if (m_error) {
      auto* banner = new ErrorBanner(apiErrorText(m_error), content);
      banner->setObjectName(QStringLiteral("loadError"));
      column->addWidget(banner);
      auto* retry = new AppButton(AppIcon::Refresh, QStringLiteral("Thử Lại"), ButtonPalette::grey(), 46, content);
      retry->setObjectName(QStringLiteral("retry"));
      retry->setOnPressed([this] { load(); });
      column->addWidget(retry);
    } else {
      auto* wait = new LoadingRing(content);
      wait->setObjectName(QStringLiteral("loading"));
      column->addWidget(wait, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    setColumn(content);
    return;
  }
  QList<UserSession> active, ended;
  for (const UserSession& s : *m_sessions) (s.active ? active : ended).append(s);
  // Counts the active sessions that can be signed out from here. With 3 active, one of them this
  // PC, the card's title says 3 and the button below says 2; with this PC alone the count is 0 and
  // the button is left out.
  const auto others = std::count_if(active.cbegin(), active.cend(), [](const UserSession& s) { return !s.current; });

  auto* activeCard = new SectionCard(QStringLiteral("Đang Đăng Nhập · %1 Máy").arg(active.size()), AppIcon::Devices, kSessionPurple, content);
  activeCard->setObjectName(QStringLiteral("active"));
  for (const UserSession& s : active) {
    AppButton* out = nullptr;
    if (!s.current) {
      out = new AppButton(AppIcon::Logout, QString(), ButtonPalette::red(), 36);
      out->setObjectName(QStringLiteral("revoke"));
      out->setTip(QStringLiteral("Đăng Xuất Máy Này"));
      // s is captured by value because the active list is local to this call and the press comes
      // later.
      if (!m_busy) out->setOnPressed([this, s] { revokeOne(s); });
    }
    activeCard->addRow(sessionRowWidget(s, s.current ? kSessionGreen : kSessionPurple, activeSessionSubtitle(s), out, activeCard));
  }
  if (active.isEmpty()) {
    // The service listed no active session (not even this PC's): the card says so, not empty.
    auto* box = new QWidget(activeCard);
    auto* pad = new QVBoxLayout(box);
    pad->setContentsMargins(16, 12, 16, 14);
    auto* none = new TextBlock(QStringLiteral("Máy Chủ Chưa Ghi Nhận Máy Nào — Kéo Xuống Để Tải Lại"), 14, 500,
                               TextRole::Muted, 2, box);
    none->setObjectName(QStringLiteral("noActiveSessions"));
    pad->addWidget(none);
    activeCard->addRow(box);
  }
  column->addWidget(activeCard);
  if (others > 0) {
    auto* all = new AppButton(AppIcon::Logout, QStringLiteral("Đăng Xuất %1 Máy Khác").arg(others), ButtonPalette::red(), 46, content);
    all->setObjectName(QStringLiteral("revokeOthers"));
    if (!m_busy) all->setOnPressed([this] { revokeOthers(); });
    column->addWidget(all);
  }
  if (!ended.isEmpty()) {
    auto* endedCard = new SectionCard(QStringLiteral("Đã Đăng Xuất · 30 Ngày Gần Đây"), AppIcon::History, kSessionGrey, content);
    endedCard->setObjectName(QStringLiteral("ended"));
    for (const UserSession& s : ended) endedCard->addRow(sessionRowWidget(s, kSessionGrey, endedSessionSubtitle(s), nullptr, endedCard));
    column->addWidget(endedCard);
  }
  column->addStretch(1);
  setColumn(content);
}
