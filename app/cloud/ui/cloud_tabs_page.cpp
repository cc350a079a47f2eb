/*
 * Shows the signed-in user's cloud tabs, keeps them fresh and carries out what the user chooses on
 * a card. Events from the account, the page stack, the app's visibility and two timers change a
 * few fields, and rebuild then derives the whole view from them. sync ties the stored data and the
 * refresh timer to the current user, while refresh loads the list and overview and drops answers
 * meant for somebody else. Actions and menu entries run as coroutines that check after a wait
 * whether the page still exists, then end in a new refresh.
 */
#include "cloud/ui/cloud_tabs_page.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPromise>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include "account/account_controller.h"
#include "account/account_exception.h"
#include "account/ui/account_page.h"
#include "account/ui/sign_in_page.h"
#include "base/app_clock.h"
#include "base/coroutine.h"
#include "base/text_case.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/ui/cloud_controls.h"
#include "cloud/ui/cloud_tab_card_kit.h"
#include "cloud/ui/hosting_routes.h"
#include "cloud/ui/tab_change_pages.h"
#include "cloud/ui/tab_saves_sheet.h"
#include "cloud/ui/tab_screen_page.h"
#include "cloud/ui/visible_rows.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/pull_to_refresh.h"
#include "kit/text_block.h"
#include "kit/toast.h"
#include "shell/ui/home_shell.h"
#include "startup/app_visibility.h"

namespace {

// Equal stretches above and below keep the child in the middle. The layout gives the child to the
// box, so deleting the box deletes both.
QWidget* centred(QWidget* child, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->addStretch(1);
  layout->addWidget(child, 0, Qt::AlignHCenter);
  layout->addStretch(1);
  return box;
}

// A spinner for the first load.
class LoadingMark final : public QWidget {
 public:
  explicit LoadingMark(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loading"));
    setFixedSize(36, 36);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
      // Twelve steps of 30 degrees make a full turn, so at 80 ms a step the mark goes round in
      // about 960 ms.
      m_angle = (m_angle + 30) % 360;
      update();
    });
    timer->start(80);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(appTheme().primary, 3.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise. The negated start makes the
    // mark turn clockwise, and 270 * 16 leaves a quarter of the ring open. The 4 pixel inset keeps
    // the 3.5 pixel pen inside the widget.
    p.drawArc(QRectF(4, 4, 28, 28), -m_angle * 16, 270 * 16);
  }

 private:
  int m_angle = 0;
};

}  // namespace

// A name of nothing but spaces counts as missing: tab number 7 is then called "#7".
QString tabShortName(const CloudTab& tab) {
  const QString name = tab.name.trimmed();
  return name.isEmpty() ? QStringLiteral("#") + QString::number(tab.number) : name;
}

CloudHostingPage::CloudHostingPage(AccountController* account, QWidget* parent)
    : QWidget(parent), m_account(account), m_kit(cloudTabCardKit()) {
  setObjectName(QStringLiteral("cloudHostingPage"));
  auto* background = new PageBackground(nullptr, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(background);
  auto* inner = new QWidget(background);
  m_column = new QVBoxLayout(inner);
  m_column->setContentsMargins(16, 12, 16, 0);
  m_column->setSpacing(10);
  background->setChild(inner);

  m_body = new QWidget(inner);
  m_body->setObjectName(QStringLiteral("hostingBody"));
  auto* bodyLayout = new QVBoxLayout(m_body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  m_pull = new PullToRefresh([this] { return refresh(false); }, m_body);
  m_list = new QWidget;
  m_list->setObjectName(QStringLiteral("tabList"));
  m_listColumn = new QVBoxLayout(m_list);
  m_listColumn->setContentsMargins(0, 0, 0, 16);
  m_listColumn->setSpacing(12);
  m_cards = new VisibleRowColumn(12, m_list);
  m_cards->setObjectName(QStringLiteral("tabCards"));
  m_cards->hide();
  // Cards made while scrolling take the pull's gestures as the first ones do.
  connect(m_cards, &VisibleRowColumn::rowsMade, this, [this] { m_pull->setContent(m_list); });
  m_pull->setContent(m_list);
  bodyLayout->addWidget(m_pull);
  m_column->addWidget(m_body, 1);

  if (AppVisibility* visibility = AppVisibility::instance()) {
    // The state is read once here because the signal reports later changes only; an app already
    // hidden would otherwise count as visible.
    m_appHidden = visibility->hidden();
    connect(visibility, &AppVisibility::hiddenChanged, this, [this](bool hidden) {
      if (hidden == m_appHidden) return;
      m_appHidden = hidden;
      rebuild();
    });
  }
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) startWatchWindow();
  });
  if (m_account) connect(m_account, &AccountController::changed, this, &CloudHostingPage::onAccountChanged);
  // The filter sits on the application because presses and wheel turns go to the cards and other
  // inner widgets, not to this page. It is installed after m_pull and m_body exist, since
  // eventFilter uses both without a check.
  qApp->installEventFilter(this);
  startWatchWindow();
  // The first dependencies: the stack that may cover the home, then the account's state.
  QTimer::singleShot(0, this, [this] {
    m_started = true;
    followStack();
    sync();
    rebuild();
  });
  // Gives the page a header and a first state at once, before the deferred sync has asked for
  // data.
  rebuild();
}

// Taken off first, while the members that eventFilter reads are still alive.
CloudHostingPage::~CloudHostingPage() { qApp->removeEventFilter(this); }

QWidget* CloudHostingPage::cardFor(const QString& tabId) const { return m_cards->rowFor(tabId); }

QList<QWidget*> CloudHostingPage::madeCards() const { return m_cards->madeRows(); }

// No account and a signed-out account both give nullopt, so callers can compare two results
// directly to see whether the user changed.
std::optional<QString> CloudHostingPage::signedInUserId() const {
  if (!m_account || !m_account->isSignedIn()) return std::nullopt;
  return m_account->user()->id;
}

// Any one of the four reasons is enough to stop the previews: another page is selected, the app is
// hidden, a pushed page covers this one, or the watch window ran out.
bool CloudHostingPage::isLive() const { return m_active && !m_appHidden && !m_tickerMuted && !m_previewsPaused; }

void CloudHostingPage::setActive(bool active) {
  if (m_active == active) return;
  // Set before the calls below, because sync and startWatchWindow both read it to decide whether
  // their timers may run.
  m_active = active;
  followStack();
  sync();
  // Leaving the page keeps m_previewsPaused as it was; coming back clears it through
  // startWatchWindow.
  if (!m_active) m_watchTimer.reset();
  else startWatchWindow();
  rebuild();
}

void CloudHostingPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The page may have been placed under another parent since the last look, so the stack is
  // searched for again.
  followStack();
}

void CloudHostingPage::followStack() {
  // The stack of the window that holds the home; pages pushed on it cover the home.
  PageStack* stack = nullptr;
  if (HomeShell* home = HomeShell::of(this)) stack = home->rootStack();
  if (!stack) stack = PageStack::of(this);
  // Stopping here on an unchanged stack also keeps coverChanged from being connected twice, as
  // this method runs on every show and activation.
  if (stack == m_stack) return;
  if (m_stack) disconnect(m_stack, nullptr, this, nullptr);
  m_stack = stack;
  if (m_stack) connect(m_stack, &PageStack::changed, this, &CloudHostingPage::coverChanged);
  coverChanged();
}

void CloudHostingPage::coverChanged() {
  bool covered = false;
  if (m_stack) {
    QWidget* top = m_stack->top();
    // A top page that contains this one is the home itself, so it does not cover it. Only a top
    // page outside this page's own chain of parents does.
    covered = top && top != this && !top->isAncestorOf(this);
  }
  if (covered == m_tickerMuted) return;
  const bool wasMuted = m_tickerMuted;
  m_tickerMuted = covered;
  // Coming back from a covering page counts as the user watching again, so paused previews resume
  // with a full window.
  if (wasMuted && !covered) startWatchWindow();
  sync();
  rebuild();
}

// Brings the stored data and the refresh timer in line with the account. Repeated calls in an
// unchanged state do nothing, so callers need not know what changed.
void CloudHostingPage::sync() {
  const std::optional<QString> id = signedInUserId();
  if (id != m_lastUserId) {
    m_lastUserId = id;
    // List, overview and error all belong to the previous user and go together, so the next
    // rebuild cannot show them under the new one.
    m_tabs.reset();
    m_overview.reset();
    m_error.reset();
  }
  const bool shouldRun = m_active && id.has_value();
  // The timer's presence is the mark that refreshing is on. Without this check each activation or
  // cover change would start another load.
  if (shouldRun && !m_refreshTimer) {
    refresh(false);
    startRefreshTimer();
  }
  if (!shouldRun) m_refreshTimer.reset();
}

void CloudHostingPage::startRefreshTimer() {
  m_refreshTimer = appClock().singleShot(kRefreshMs, this, [this] {
    // The next tick is armed before the load starts, so a slow or failed load does not delay or
    // end the chain. sync ends it by dropping m_refreshTimer.
    startRefreshTimer();
    refresh(true);
  });
}

void CloudHostingPage::onAccountChanged() {
  rebuild();
  // Most account changes need no more than the redraw above. A sync is needed when the user
  // differs from the one the data belongs to, or when an active page has a user but no timer, or a
  // timer but no user.
  const bool mismatch = signedInUserId() != m_lastUserId ||
                        (m_active && (signedInUserId().has_value() != bool(m_refreshTimer)));
  if (mismatch) scheduleSync();
}

// Several account changes in one turn of the event loop lead to a single sync.
void CloudHostingPage::scheduleSync() {
  if (m_syncScheduled) return;
  m_syncScheduled = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the work, so that a change arriving during sync can schedule another round.
    m_syncScheduled = false;
    sync();
    rebuild();
  });
}

// Starts the time for which previews stay live, counted anew from each touch. When it runs out,
// the previews pause until the next touch, activation or return to the page.
void CloudHostingPage::startWatchWindow() {
  m_watchTimer.reset();
  if (!m_active) return;
  // The rebuild happens only when a pause really ends; ordinary input during the window just moves
  // the timer.
  if (m_previewsPaused) {
    m_previewsPaused = false;
    rebuild();
  }
  m_watchTimer = appClock().singleShot(kWatchMs, this, [this] {
    m_previewsPaused = true;
    rebuild();
  });
}

bool CloudHostingPage::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The viewport can change its height without the page changing its own, and then resizeEvent
  // does not run; the empty panel has to follow here too.
  if (type == QEvent::Resize && watched == m_pull->scrollArea()->viewport() && m_tabs && m_tabs->isEmpty())
    m_list->setMinimumHeight(emptyHeight());
  if (type == QEvent::MouseButtonPress || type == QEvent::Wheel || type == QEvent::TouchBegin ||
      type == QEvent::TabletPress) {
    auto* w = qobject_cast<QWidget*>(watched);
    // Input in the header or in another window does not count as watching the tabs.
    if (w && (w == m_body || m_body->isAncestorOf(w))) startWatchWindow();
  }
  // The base class returns false, so the events seen here still reach their widgets.
  return QWidget::eventFilter(watched, event);
}

void CloudHostingPage::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The empty panel fills the pull's height so that it is centred and can still be pulled.
  if (m_tabs && m_tabs->isEmpty()) m_list->setMinimumHeight(emptyHeight());
}

// Loads the list and, if needed, the overview. A quiet run shows no spinner and hides its failure
// while a list is on screen; the other kind redraws at the start and reports its error.
QFuture<void> CloudHostingPage::refresh(bool quiet) {
  // One load runs at a time. A call made meanwhile ends at once without queueing, so its caller
  // must not take the finished future as proof of new data.
  if (m_loading) co_return;
  if (!m_account || !m_account->isSignedIn()) co_return;
  QPointer<CloudHostingPage> self(this);
  QPointer<AccountController> account = m_account;
  const std::optional<QString> user = signedInUserId();
  // The answers belong to the user they were asked for; another user by then drops them.
  auto sameUser = [self, user] { return self && self->signedInUserId() == user && self->m_lastUserId == user; };
  m_loading = true;
  if (!quiet) rebuild();
  bool dropped = false;
  try {
    QFuture<QList<CloudTab>> listJob = listTabs(*account);
    QList<CloudTab> list = co_await listJob;
    if (!self) co_return;
    std::optional<CloudOverview> overview = m_overview;
    // The timer's quiet ticks reload just the list once an overview is known. The account is
    // checked again because it may have gone during the first wait.
    if ((!quiet || !overview) && account) {
      try {
        QFuture<CloudOverview> overviewJob = loadCloudOverview(*account);
        CloudOverview loaded = co_await overviewJob;
        overview = std::move(loaded);
      } catch (const AccountException& e) {
        // An expired sign-in must not let the new list in; other failures keep the old overview.
        if (e.status() == 401) throw;
      }
      if (!self) co_return;
    }
    if (sameUser()) {
      // Stored only after both loads are over, so a 401 from the second one leaves the old list
      // and overview untouched.
      m_tabs = std::move(list);
      m_overview = std::move(overview);
      m_error.reset();
    } else {
      dropped = true;
    }
  } catch (const AccountException& e) {
    // With a list already shown, a quiet failure stays silent and the next tick tries again.
    // Without one there is nothing else to show, so the error is kept even then.
    if (sameUser() && (!quiet || !self->m_tabs)) self->m_error = e.message();
    else if (self && !sameUser()) dropped = true;
  } catch (...) {
    if (sameUser() && (!quiet || !self->m_tabs)) self->m_error = apiErrorText(std::current_exception());
    else if (self && !sameUser()) dropped = true;
  }
  if (!self) co_return;
  // Reached after success and failure alike, as both catch blocks swallow the error. If it stayed
  // set, no later refresh would start.
  m_loading = false;
  rebuild();
  // The user changed while this ran: the new user's list is loaded now rather than at the
  // next tick (the refresh asked for meanwhile was dropped).
  if (dropped && m_active && signedInUserId()) refresh(false);
}

// Takes over the page and returns a future that finishes when the page is destroyed. Without a
// stack the page is deleted and the future is already finished, so a waiting caller goes on as if
// it had been closed.
QFuture<void> CloudHostingPage::pushPage(QWidget* page) {
  PageStack* stack = m_stack ? m_stack.data() : PageStack::of(this);
  if (!stack) {
    delete page;
    return readyFuture();
  }
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  // The application is the context rather than this page, so the future finishes even if this page
  // goes first. The shared pointer keeps the promise alive until then.
  connect(page, &QObject::destroyed, QCoreApplication::instance(), [promise] { promise->finish(); });
  stack->push(page);
  return promise->future();
}

// The tab is taken by value because the coroutine goes on after the caller's reference may have
// died with a replaced list.
QFuture<void> CloudHostingPage::runAction(CloudTab tab, CloudTabAction action) {
  QPointer<CloudHostingPage> self(this);
  const QString name = tabShortName(tab);
  // Starting a tab interrupts nothing and runs without a question; stopping and restarting both
  // end the running game, so they are confirmed first.
  if (action != CloudTabAction::start) {
    const bool stop = action == CloudTabAction::stop;
    QFuture<bool> ask =
        stop ? showConfirmDialog(this, accent::red, AppIcon::Power,
                                 QStringLiteral("Game Trên Tab ") + name + QStringLiteral(" Sẽ Dừng Tới Khi Bật Lại."),
                                 QStringLiteral("Tắt Tab"), QStringLiteral("Tắt Tab?"))
             : showConfirmDialog(this, accent::amber, AppIcon::Refresh,
                                 QStringLiteral("Game Trên Tab ") + name + QStringLiteral(" Sẽ Tắt Rồi Mở Lại."),
                                 QStringLiteral("Khởi Động Lại"), QStringLiteral("Khởi Động Lại Tab?"));
    const bool confirmed = co_await ask;
    if (!confirmed || !self) co_return;
  }
  QPointer<AccountController> account = m_account;
  if (!account) co_return;
  // The mark lives here and not in the card, so it survives rebuilds and also reaches a card that
  // is made later by scrolling.
  m_busyTabs.insert(tab.id);
  rebuild();
  try {
    QFuture<void> job = runTabAction(*account, tab.id, action);
    co_await job;
    if (self) {
      const QString done = action == CloudTabAction::start  ? QStringLiteral("Đã Bật Tab ")
                           : action == CloudTabAction::stop ? QStringLiteral("Đã Tắt Tab ")
                                                            : QStringLiteral("Đang Khởi Động Lại Tab ");
      showToast(self, done + name);
    }
  } catch (...) {
    if (self) showToast(self, cloudFailureText(std::current_exception()), ToastType::Error);
  }
  if (!self) co_return;
  // A failed action gets here too, because the catch above swallows it; otherwise the card would
  // stay busy.
  m_busyTabs.remove(tab.id);
  rebuild();
  // The action's answer carries no new tab state, so the list is asked for it.
  refresh(true);
}

QFuture<void> CloudHostingPage::openScreen(CloudTab tab) {
  QPointer<CloudHostingPage> self(this);
  QFuture<void> closed = pushPage(new TabScreenPage(m_account, tab));
  co_await closed;
  if (!self) co_return;
  QFuture<void> quiet = refresh(true);
  co_await quiet;
  if (!self) co_return;
  // A second look some time after the first picks up state that changed on the server once the
  // screen was closed. Opening another screen replaces a look still pending.
  m_afterScreenTimer = appClock().singleShot(kAfterScreenMs, this, [this] { refresh(true); });
}

QFuture<void> CloudHostingPage::onMenu(CloudTab tab, TabMenuEntry entry) {
  QPointer<CloudHostingPage> self(this);
  QPointer<AccountController> account = m_account;
  const QString name = tabShortName(tab);
  switch (entry) {
    case TabMenuEntry::clone: {
      CloudOverview overview;
      try {
        if (!account) throw notSignedInError();
        // Loaded anew instead of taken from m_overview, since quiet refreshes can leave the stored
        // slot counts behind.
        QFuture<CloudOverview> job = loadCloudOverview(*account);
        overview = co_await job;
      } catch (...) {
        overview = CloudOverview{};
      }
      if (!self) co_return;
      const QList<TabRental> free = rentalsWithFreeSlot(overview.rentals);
      if (free.isEmpty()) {
        showToast(this, QStringLiteral("Không Còn Gói Nào Trống Slot — Thuê Thêm Trên Web"), ToastType::Warning);
        // Leaves the whole method, so the refresh at the end is skipped: nothing has changed.
        co_return;
      }
      auto* sheet = new CloneTabSheet(m_account, tab, free);
      QPointer<CloneTabSheet> watch(sheet);
      auto made = std::make_shared<std::optional<CloudTab>>();
      connect(sheet, &AccountResultPage::resultSet, this, [watch, made] {
        // The result is copied when the sheet reports it. By the time the wait below ends the
        // sheet is destroyed and can no longer be asked.
        if (watch) *made = watch->result();
      });
      QFuture<void> closed = pushPage(sheet);
      co_await closed;
      if (!self) co_return;
      // Still empty when the sheet was closed without a result; no message is shown then.
      if (*made)
        showToast(this, QStringLiteral("Đang Nhân Bản Sang ") + tabShortName(**made) +
                            QStringLiteral(" — Chép Dữ Liệu Xong Thì Tab Mới Sẵn Sàng"));
      break;
    }
    case TabMenuEntry::remove: {
      QFuture<bool> ask = showConfirmDialog(
          this, accent::red, AppIcon::Delete,
          QStringLiteral("Xóa Tab ") + name +
              QStringLiteral(" Và Dữ Liệu Game Của Tab Trên Cloud (Không Khôi Phục Được). Slot Trả Lại Cho Gói."),
          QStringLiteral("Xóa Tab"), QStringLiteral("Xóa Tab?"));
      const bool confirmed = co_await ask;
      if (!confirmed || !self || !account) co_return;
      try {
        QFuture<void> job = deleteTab(*account, tab.id);
        co_await job;
        if (self) showToast(self, QStringLiteral("Đã Xóa Tab ") + name);
      } catch (...) {
        if (self) showToast(self, cloudFailureText(std::current_exception()), ToastType::Error);
      }
      // A failed deletion goes on to the refresh as well, so the list shows what the server really
      // has.
      break;
    }
    case TabMenuEntry::data: {
      QFuture<void> closed = pushPage(new TabSavesSheet(m_account, tab));
      co_await closed;
      break;
    }
    case TabMenuEntry::schedule: {
      auto* sheet = new RestartScheduleSheet(m_account, tab);
      auto saved = std::make_shared<bool>(false);
      connect(sheet, &AccountResultPage::resultSet, this, [saved](bool r) { *saved = r; });
      QFuture<void> closed = pushPage(sheet);
      co_await closed;
      if (!self) co_return;
      if (*saved) showToast(this, QStringLiteral("Đã Lưu Lịch Khởi Động Lại"));
      break;
    }
    case TabMenuEntry::edit: {
      CloudOverview overview;
      // Only the versions are needed from the overview, so the stored one will do and the sheet
      // opens without a wait.
      if (m_overview) {
        overview = *m_overview;
      } else {
        try {
          if (!account) throw notSignedInError();
          QFuture<CloudOverview> job = loadCloudOverview(*account);
          overview = co_await job;
        } catch (...) {
          overview = CloudOverview{};
        }
        // Checked inside this branch because it is the only one that waited.
        if (!self) co_return;
      }
      auto* sheet = new TabSettingsSheet(m_account, tab, overview.versions);
      QPointer<TabSettingsSheet> watch(sheet);
      auto updated = std::make_shared<std::optional<CloudTab>>();
      connect(sheet, &AccountResultPage::resultSet, this, [watch, updated] {
        if (watch) *updated = watch->result();
      });
      QFuture<void> closed = pushPage(sheet);
      co_await closed;
      if (!self) co_return;
      if (*updated) showToast(this, QStringLiteral("Đã Lưu ") + tabShortName(**updated));
      break;
    }
  }
  if (!self) co_return;
  // Not quiet, so the overview is loaded too: cloning and deleting change the free slots it
  // counts. It also runs when a sheet was closed without a change.
  refresh(false);
}

QFuture<void> CloudHostingPage::openSignIn() {
  if (!m_account) return readyFuture();
  auto* page = new SignInPage(m_account);
  // In the home the sign-in page opens on the account tab; elsewhere it goes on the stack that
  // holds this page.
  if (HomeShell* home = HomeShell::of(this)) return home->pushOnAccountTab(page);
  return pushPage(page);
}

// Picks one view from the account, list, error and loading fields. A panel in `state` replaces the
// list; a null `state` means that m_tabs is set, which rebuildList relies on.
void CloudHostingPage::rebuild() {
  rebuildHeader();
  const bool signedIn = m_account && m_account->isSignedIn();
  QWidget* state = nullptr;
  if (!signedIn) {
    auto* button = makePageActionButton(QStringLiteral("Đăng Nhập"), AppIcon::Login);
    button->setObjectName(QStringLiteral("signIn"));
    button->setOnPressed([this] { openSignIn(); });
    state = new EmptyStatePanel(AppIcon::CloudSync, QStringLiteral("Treo Game 24/7 Trên Cloud"),
                                QStringLiteral("Đăng Nhập Để Xem Và Điều Khiển Tab Treo Của Bạn — Tắt Điện Thoại Game Vẫn Chạy"),
                                button);
  } else if (!m_tabs && m_error) {
    auto* button = new AppButton(AppIcon::Refresh, QStringLiteral("Thử Lại"), ButtonPalette::grey(), 46);
    button->setObjectName(QStringLiteral("retry"));
    button->setOnPressed([this] { refresh(false); });
    state = new EmptyStatePanel(AppIcon::CloudOff, QStringLiteral("Chưa Tải Được Danh Sách Tab"), titleCase(*m_error), button);
  } else if (!m_tabs) {
    // Blank when no load has begun yet, for example before the first sync.
    state = m_loading ? centred(new LoadingMark(nullptr), nullptr) : new QWidget;
  }
  if (m_stateView) {
    m_stateView->hide();
    // Deletion waits for the event loop because a rebuild can come from a press on this very
    // panel's button, as with the retry button.
    m_stateView->deleteLater();
    m_stateView = nullptr;
  }
  if (state) {
    state->setObjectName(state->objectName().isEmpty() ? QStringLiteral("hostingState") : state->objectName());
    m_stateView = state;
    state->setParent(m_body);
    m_body->layout()->addWidget(state);
    m_pull->hide();
    // The cards of a list that is no longer shown go (their previews with them).
    m_cards->setRows({}, {});
    for (QWidget* extra : std::as_const(m_listExtras)) extra->deleteLater();
    m_listExtras.clear();
    state->show();
    return;
  }
  m_pull->show();
  rebuildList();
}

void CloudHostingPage::rebuildHeader() {
  const bool signedIn = m_account && m_account->isSignedIn();
  QString subtitle = QStringLiteral("Tab Treo Game Trên Cloud");
  if (signedIn && m_tabs && !m_tabs->isEmpty()) {
    int running = 0;
    // Starting tabs count as running: one running, one starting and one stopped tab give 2 / 3.
    for (const CloudTab& t : *m_tabs)
      if (t.status == CloudTabStatus::running || t.status == CloudTabStatus::starting) ++running;
    subtitle = QStringLiteral("Đang Chạy: %1 / %2 Tab").arg(running).arg(m_tabs->size());
  }
  QList<QWidget*> trailing;
  if (signedIn) {
    auto* versions = new AppButton(AppIcon::FolderZip, QStringLiteral("File Game"), ButtonPalette::grey(), 36);
    versions->setObjectName(QStringLiteral("versions"));
    versions->setOnPressed([this] { openGameVersionsFrom(this, m_account); });
    trailing << versions;
  }
  auto* header = new TitledSection(QStringLiteral("Treo 24/7"), subtitle, trailing);
  header->setObjectName(QStringLiteral("hostingHeader"));
  if (m_header) {
    // replaceWidget hands back the old layout item, which the caller must delete. The old header
    // itself is not deleted with it and goes separately below, once its press handlers are done.
    delete m_column->replaceWidget(m_header, header);
    m_header->hide();
    m_header->deleteLater();
  } else {
    m_column->insertWidget(0, header);
  }
  m_header = header;
}

int CloudHostingPage::emptyHeight() const {
  return m_pull->scrollArea()->viewport()->height();
}

// Needs m_tabs to be set. Cards are reused across calls, while the other widgets of the column are
// made anew.
void CloudHostingPage::rebuildList() {
  // Take everything out of the column; the cards stay alive and go back in list order.
  while (QLayoutItem* item = m_listColumn->takeAt(0)) delete item;
  for (QWidget* extra : std::as_const(m_listExtras)) {
    extra->hide();
    extra->deleteLater();
  }
  m_listExtras.clear();
  // Whatever passes through here is remembered in m_listExtras, so that the next rebuild can
  // remove it.
  auto extra = [this](QWidget* w) {
    w->setParent(m_list);
    m_listExtras << w;
    w->show();
    return w;
  };
  const QList<CloudTab>& tabs = *m_tabs;
  if (tabs.isEmpty()) {
    m_cards->setRows({}, {});
    m_cards->hide();
    auto* button = makePageActionButton(QStringLiteral("Mở Tab Mới"), AppIcon::Add);
    button->setObjectName(QStringLiteral("openNewTab"));
    button->setOnPressed([this] {
      // The wizard needs the overview; without one the button does nothing.
      if (m_overview) openNewTabFrom(this, m_account, *m_overview);
    });
    // The same rule as the wizard that the button opens: a rental with a free slot, or none.
    const bool full = m_overview && rentalsWithFreeSlot(m_overview->rentals).isEmpty();
    auto* panel = new EmptyStatePanel(AppIcon::CloudSync, QStringLiteral("Mở Tab Mới Để Treo Ngay Nào"),
                                      full ? QStringLiteral("Không Còn Gói Nào Trống Slot — Thuê Thêm Trên Web")
                                           : QStringLiteral("Gói Của Bạn Còn Chỗ — Mở Tab Mới Để Bắt Đầu Treo Game"),
                                      button);
    panel->setObjectName(QStringLiteral("noTabs"));
    m_listColumn->addWidget(extra(panel), 1);
    m_list->setMinimumHeight(emptyHeight());
    return;
  }
  // Undoes the height set for the empty panel; a short list would otherwise keep it.
  m_list->setMinimumHeight(0);
  auto* newTabRow = new QWidget;
  auto* row = new QHBoxLayout(newTabRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  auto* newTab = new GradientButton(newTabRow);
  newTab->setLabel(QStringLiteral("Tab Mới"));
  newTab->setIcon(AppIcon::Add);
  newTab->setObjectName(QStringLiteral("newTab"));
  newTab->setOnPressed([this] {
    // The wizard needs the overview; without one the button does nothing.
    if (m_overview) openNewTabFrom(this, m_account, *m_overview);
  });
  row->addWidget(newTab);
  m_listColumn->addWidget(extra(newTabRow));
  if (m_error) {
    auto* line = new TextBlock(titleCase(*m_error), 14, 600, TextRole::Custom, 3);
    line->setColourSource([] { return appTheme().error; });
    line->setObjectName(QStringLiteral("listError"));
    m_listColumn->addWidget(extra(line));
  }
  if (m_previewsPaused) {
    bool anyLive = false;
    for (const CloudTab& t : tabs) anyLive = anyLive || m_kit.previewIsLive(t);
    // The banner appears only if the pause affects some tab, that is, if at least one could
    // stream.
    if (anyLive) m_listColumn->addWidget(extra(m_kit.pausedBanner()));
  }
  const bool live = isLive();
  TabCardHandlers handlers;
  QPointer<CloudHostingPage> self(this);
  handlers.onAction = [self](const CloudTab& t, CloudTabAction a) {
    if (self) self->runAction(t, a);
  };
  handlers.onOpenScreen = [self](const CloudTab& t) {
    if (self) self->openScreen(t);
  };
  handlers.onMenu = [self](const CloudTab& t, TabMenuEntry e) {
    if (self) self->onMenu(t, e);
  };
  // One card per id, in list order; a card follows its tab across rebuilds.
  QStringList ids;
  QList<int> rows;
  QSet<QString> seen;
  for (int i = 0; i < tabs.size(); ++i) {
    // Repeated ids are skipped, as cards are found by id. For ids a, a, b this leaves ids = a, b
    // and rows = 0, 2, so card 1 reads shown[2], which is b.
    if (seen.contains(tabs[i].id)) continue;
    seen.insert(tabs[i].id);
    ids << tabs[i].id;
    rows << i;
  }
  // The list as it is now (shared, not copied): a card made later while scrolling shows it.
  const QList<CloudTab> shown = tabs;
  // Everything is captured by value because m_cards may call this long after rebuildList has
  // returned. The busy mark is the exception: it is looked up in m_busyTabs at the time of the
  // call.
  auto make = [this, shown, rows, live, handlers](int index) -> QWidget* {
    const CloudTab& t = shown[rows[index]];
    QWidget* card = m_kit.make(m_account, t, live, m_busyTabs.contains(t.id), handlers);
    card->setProperty("tabId", t.id);
    return card;
  };
  auto update = [this, shown, rows, live](QWidget* card, int index) {
    const CloudTab& t = shown[rows[index]];
    m_kit.update(card, t, live, m_busyTabs.contains(t.id));
  };
  m_listColumn->addWidget(m_cards);
  m_cards->show();
  m_cards->setRows(ids, make, update);
  m_listColumn->addStretch(1);
  // Called again after the rows are set, so that the widgets made in this rebuild take the pull's
  // gestures too.
  m_pull->setContent(m_list);
}
