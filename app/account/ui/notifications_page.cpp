/*
 * Keeps the loaded notifications in m_items and the last load failure in m_error, and derives the
 * whole page from these two in rebuild(). The load and mark methods are coroutines that talk to
 * the account controller, change that state and then rebuild. Tiles hold their own copy of an item
 * and never change it: a tap goes back to the page, which updates the list and makes new tiles.
 * Failed loads end up in a banner, failed marks in a toast.
 */
#include "account/ui/notifications_page.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "account/account_controller.h"
#include "account/account_exception.h"
#include "account/account_forms.h"
#include "base/text_case.h"
#include "kit/app_theme.h"
#include "kit/kit_paint.h"
#include "kit/text_block.h"
#include "kit/toast.h"

namespace {

// Moves each channel from base towards over by amount, which belongs between 0 and 1; the result
// is opaque, since no alpha is passed on. A red channel of 255 mixed with 22 at 0.06 gives 255 -
// 233 * 0.06, about 241.
QColor mixed(const QColor& base, const QColor& over, double amount) {
  return QColor::fromRgbF(float(base.redF() + (over.redF() - base.redF()) * amount),
                          float(base.greenF() + (over.greenF() - base.greenF()) * amount),
                          float(base.blueF() + (over.blueF() - base.blueF()) * amount));
}

// The failures of the page: the service's message, the generic text for anything else.
QString failureText(const std::exception_ptr& error) {
  // Rethrowing is the way to get at the type inside an exception_ptr. The pointer must not be
  // null; the callers pass std::current_exception() from within a catch block.
  try {
    std::rethrow_exception(error);
  } catch (const AccountException& e) {
    return e.message();
  } catch (...) {
  }
  return apiErrorText(error);
}

}  // namespace

// --- NotificationTile

NotificationTile::NotificationTile(const AccountNotification& item, std::function<void()> onTap, QWidget* parent)
    : PaintedButton(parent), m_item(item) {
  // The object name carries the item's id, so a single tile can be found by name among its
  // siblings.
  setObjectName(QStringLiteral("notification-") + item.id);
  setAccessibleName(titleCase(item.title));
  setOnPressed(std::move(onTap));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  row->addWidget(new IconBadge(AppIcon::Bell, QColor(0x16A34A), 40, this), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(3);
  auto* titleLine = new QHBoxLayout();
  titleLine->setSpacing(8);
  auto* title = new TextBlock(titleCase(item.title), 15, unread() ? 800 : 600, TextRole::Normal, 4, this);
  title->setObjectName(QStringLiteral("title"));
  titleLine->addWidget(title, 1);
  // unread() reads m_item, which the initialiser list has already filled. For a read item no dot
  // is made and m_dot stays null.
  if (unread()) {
    m_dot = new QWidget(this);
    m_dot->setObjectName(QStringLiteral("unreadDot"));
    m_dot->setFixedSize(9, 9);
    m_dot->setStyleSheet(QStringLiteral("background: #DC2626; border-radius: 4px;"));
    titleLine->addWidget(m_dot, 0, Qt::AlignTop);
  }
  texts->addLayout(titleLine);
  if (!item.message.isEmpty()) {
    auto* message = new TextBlock(titleCase(item.message), 13, 500, TextRole::Muted, 0, this);
    message->setObjectName(QStringLiteral("message"));
    texts->addWidget(message);
  }
  auto* time = new TextBlock(notificationTimeText(item.createdAt), 12, 500, TextRole::Muted, 1, this);
  time->setObjectName(QStringLiteral("time"));
  texts->addWidget(time);
  row->addLayout(texts, 1);
}

void NotificationTile::paintEvent(QPaintEvent*) {
  const AppTheme& t = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  // The half-pixel inset puts the 1-pixel outline on pixel centres, so antialiasing does not smear
  // it over two rows.
  card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  QColor fill = unread() ? mixed(t.surface, QColor(0x16A34A), 0.06) : t.surface;
  // Only a tile with an action reacts to the pointer. A factor of 104 divides the colour's
  // brightness by 1.04, a drop of about 4 percent.
  if (isHovered() && hasAction()) fill = fill.darker(104);
  p.fillPath(card, fill);
  p.setPen(QPen(t.outlineVariant, 1));
  p.drawPath(card);
}

// --- NotificationsPage

NotificationsPage::NotificationsPage(AccountController* account, QWidget* parent)
    : AccountSubPage(QStringLiteral("Thông Báo"), true, 720, parent), m_account(account) {
  setObjectName(QStringLiteral("notificationsPage"));
  // The refresh action may be called after the page is gone; the QPointer then turns null and a
  // finished future is returned instead.
  QPointer<NotificationsPage> self(this);
  setRefresh([self]() -> QFuture<void> { return self ? self->load() : readyFuture(); });
  // Neither items nor an error exist yet, so this first build shows the loading ring until load()
  // rebuilds.
  rebuild();
  load();
}

QList<NotificationTile*> NotificationsPage::tiles() const {
  QList<NotificationTile*> out;
  // isVisible() is also false for a child of a hidden page, so the list is empty while the page
  // itself is not on screen.
  for (NotificationTile* t : findChildren<NotificationTile*>())
    if (t->isVisible()) out.append(t);
  return out;
}

QFuture<void> NotificationsPage::load() {
  if (!m_account) co_return;
  try {
    QFuture<NotificationPage> request = m_account->loadNotifications();
    const NotificationPage page = co_await request;
    m_items = page.items;
    // The old error is dropped only once new items are in; during a reload the previous banner
    // stays.
    m_error.reset();
  } catch (...) {
    m_error = failureText(std::current_exception());
  }
  rebuild();
}

// The id is taken by value because a coroutine's reference parameter could dangle once it is
// suspended.
QFuture<void> NotificationsPage::markRead(QString id) {
  if (!m_account || !m_items) co_return;
  bool found = false;
  for (AccountNotification& n : *m_items) {
    if (n.id == id && !n.readAt) {
      // Shown as read at once; the service's answer does not take it back.
      n.readAt = Timestamp::now();
      found = true;
    }
  }
  // An unknown id or an item already read ends here, without a rebuild or a request to the
  // service.
  if (!found) co_return;
  rebuild();
  try {
    QFuture<void> request = m_account->markNotificationRead(id);
    co_await request;
  } catch (...) {
    showToast(this, titleCase(failureText(std::current_exception())), ToastType::Error);
  }
}

QFuture<void> NotificationsPage::markAllRead() {
  if (!m_account) co_return;
  try {
    // Unlike markRead(), this waits for the service before it touches the list, so a failure
    // leaves every item as it was shown.
    QFuture<void> request = m_account->markAllNotificationsRead();
    co_await request;
  } catch (...) {
    showToast(this, titleCase(failureText(std::current_exception())), ToastType::Error);
    co_return;
  }
  if (m_items) {
    // One timestamp is shared by all items marked here; items read earlier keep their own time.
    const Timestamp now = Timestamp::now();
    for (AccountNotification& n : *m_items)
      if (!n.readAt) n.readAt = now;
  }
  rebuild();
  showToast(this, QStringLiteral("Đã Đánh Dấu Đọc Hết"), ToastType::Success);
}

void NotificationsPage::rebuild() {
  const bool anyUnread = m_items && std::any_of(m_items->cbegin(), m_items->cend(), [](const AccountNotification& n) { return !n.readAt; });
  QList<QWidget*> trailing;
  // Cleared first, so readAllButton() returns null whenever nothing is unread, which includes a
  // list that is empty or not loaded.
  m_readAll = nullptr;
  if (anyUnread) {
    m_readAll = new AppButton(AppIcon::DoneAll, QString(), ButtonPalette::green(), 36);
    m_readAll->setObjectName(QStringLiteral("readAll"));
    m_readAll->setTip(QStringLiteral("Đọc Hết"));
    m_readAll->setOnPressed([this] { markAllRead(); });
    trailing.append(m_readAll);
  }
  setTrailing(trailing);

  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 4, 0, 0);
  column->setSpacing(10);
  if (m_error) {
    auto* banner = new ErrorBanner(titleCase(*m_error), content);
    banner->setObjectName(QStringLiteral("loadError"));
    column->addWidget(banner);
  }
  // Four cases follow from the two fields: nothing yet gives the ring, an error without items
  // gives the banner alone, an empty list gives the placeholder, and items give tiles. In the last
  // two the banner can stand above.
  if (!m_items) {
    if (!m_error) column->addWidget(new LoadingRing(content), 0, Qt::AlignHCenter);
  } else if (m_items->isEmpty()) {
    auto* empty = new QWidget(content);
    empty->setObjectName(QStringLiteral("empty"));
    auto* l = new QVBoxLayout(empty);
    l->setContentsMargins(0, 48, 0, 0);
    l->setSpacing(10);
    l->addWidget(new IconBadge(AppIcon::Bell, QColor(0xF59E0B), 64, empty), 0, Qt::AlignHCenter);
    auto* title = new TextBlock(QStringLiteral("Chưa Có Thông Báo"), 17, 800, TextRole::Normal, 1, empty);
    title->setAlignment(Qt::AlignHCenter);
    l->addWidget(title);
    auto* hint = new TextBlock(QStringLiteral("Tin Mới Từ Kavrilo Sẽ Hiện Ở Đây"), 13, 500, TextRole::Muted, 1, empty);
    hint->setAlignment(Qt::AlignHCenter);
    l->addWidget(hint);
    column->addWidget(empty);
  } else {
    for (const AccountNotification& n : *m_items) {
      // The handler captures a copy of the id, not the list element, because load() replaces the
      // list. A read item gets an empty function, which leaves its tile without an action.
      const QString id = n.id;
      const bool unread = !n.readAt;
      column->addWidget(new NotificationTile(n, unread ? std::function<void()>([this, id] { markRead(id); }) : std::function<void()>(),
                                             content));
    }
  }
  setColumn(content);
}
