/*
 * Builds the home of the main window: a stack of five tab pages above a painted tab bar, and the
 * menus that act on them. A click on the bar goes through selectTab to applyTab, which brings the
 * page stack, the bar and the pages' "active" property in line with m_current. Changes in running
 * games, game windows and the account lead back to refreshBadges. Handlers for requests from the
 * window coordinator are installed once the event loop runs and cleared by the destructor. Leaving
 * the app goes through exitApplication, which stops the games first, then waits for queued writes,
 * shuts the coordinator down and ends the process.
 */
#include "shell/ui/home_shell.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPromise>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "account/account_controller.h"
#include "library/app_settings.h"
#include "library/catalogue_sync.h"
#include "library/library_store.h"
#include "library/ui/catalogue_panel.h"
#include "library/ui/games_tab.h"
#include "library/ui/game_launcher.h"
#include "library/ui/library_imports.h"
#include "play/ui/play_menus.h"
#include "shell/ui/app_root.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/kit_paint.h"
#include "play/ui/main_play_page_hooks.h"
#include "shell/ui/site_pages.h"
#include "shell/ui/update_dialog.h"
#include "kit/overlay_host.h"
#include "play/ui/screen_size_controls.h"
#include "startup/ui_zoom.h"
#include "startup/window_calls.h"
#include "base/json_file_store.h"
#include "startup/app_services.h"
#include "base/async.h"
#include "startup/running_games.h"
#include "startup/system_notifications.h"
#include "startup/window_coordinator.h"

// --- tabs

const QList<HomeTabDescriptor>& homeTabDescriptors() {
  // Rows must stay in the order of the HomeTab values: the tooltip code indexes this list with a
  // cell number, while clicks cast the same number to HomeTab. A row out of place would show one
  // tab's tooltip over another's cell.
  static const QList<HomeTabDescriptor> tabs = {
      {HomeTab::games, QColor(0x16A34A), QStringLiteral("Kho Game"), QStringLiteral("Kho Game")},
      {HomeTab::hosting, QColor(0x0891B2), QStringLiteral("Treo 24/7"), QStringLiteral("Treo 24/7")},
      {HomeTab::running, QColor(0x7C3AED), QStringLiteral("Đang Chạy"), QStringLiteral("Game Đang Chạy")},
      {HomeTab::account, QColor(0xF59E0B), QStringLiteral("Tài Khoản"), QStringLiteral("Tài Khoản")},
      {HomeTab::settings, QColor(0x64748B), QStringLiteral("Cài Đặt"), QStringLiteral("Cài Đặt")},
  };
  return tabs;
}

// Decides whether labels are drawn beside the icons. The widest label is measured in the 700
// weight used for the selected tab, so selecting a tab cannot make the labels stop fitting. A bar
// 800 wide has cells of 160, so labels are shown while the widest is at most 102. The divisor 5
// must follow the number of tabs.
bool homeTabLabelsFit(double barWidth) {
  // Measured on the first call and kept for the life of the process.
  static const double widest = [] {
    double w = 0;
    for (const HomeTabDescriptor& d : homeTabDescriptors()) w = std::max(w, textWidth(d.label, appFont(12, 700)));
    return w;
  }();
  return widest + 58 <= barWidth / 5.0;
}

namespace {

}  // namespace

// The switch has no default, so a compiler can warn when a new tab is given no icon here; a value
// outside the cases falls through to AppIcon::None.
AppIcon homeTabIcon(HomeTab tab, bool selected) {
  switch (tab) {
    case HomeTab::games: return selected ? AppIcon::Gamepad : AppIcon::GamepadOutline;
    case HomeTab::hosting: return selected ? AppIcon::Cloud : AppIcon::CloudOutline;
    case HomeTab::running: return selected ? AppIcon::PlayCircle : AppIcon::PlayCircleOutline;
    case HomeTab::account: return selected ? AppIcon::Person : AppIcon::PersonOutline;
    case HomeTab::settings: return selected ? AppIcon::Settings : AppIcon::SettingsOutline;
  }
  return AppIcon::None;
}

namespace {

// The bar's shadow cast upward over the page above it: a sibling laid over the page's bottom
// edge, so the page keeps its full height and its input.
class TabBarShadow final : public QWidget {
 public:
  static constexpr int kHeight = 18;
  explicit TabBarShadow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("homeTabBarShadow"));
    // The strip lies over the bottom 18 pixels of the page, so clicks there have to pass through
    // to the page.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&themeController(), &ThemeController::changed, this, qOverload<>(&QWidget::update));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour(0, 0, 0, appTheme().dark ? 77 : 15);
    QPainterPath bar;
    // The shape casting the shadow starts exactly at the widget's bottom edge, so none of it lies
    // inside the clip: what shows is just the part of the shadow that spreads upward.
    bar.addRect(QRectF(0, height(), width(), 36));
    p.setClipRect(rect());
    paintSoftShadow(p, bar, colour, -2, 12, 0);
  }
};

// Draws a red pill centred on the given point. The minimum width of 16 equals the height, which
// keeps short counts round; a text 14 wide gives a pill of 22. The caller passes the bar's surface
// colour as border, which sets the badge off from the icon beneath.
void paintBadge(QPainter& p, const QPointF& topRight, const QString& text, const QColor& border) {
  const QFont font = appFont(9.5, 800);
  const double w = std::max(16.0, textWidth(text, font) + 8);
  const QRectF r(topRight.x() - w / 2, topRight.y() - 8, w, 16);
  p.setPen(QPen(border, 1.5));
  p.setBrush(QColor(0xDC2626));
  p.drawPath(pillPath(r));
  p.setPen(Qt::white);
  p.setFont(font);
  p.drawText(r, Qt::AlignCenter, text);
}

}  // namespace

HomeTabBar::HomeTabBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("homeTabBar"));
  setFixedHeight(36);
  // Without tracking, Qt sends move events just while a button is held, and the hover highlight
  // would not follow the pointer.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_anim = new QVariantAnimation(this);
  m_anim->setDuration(180);
  m_anim->setStartValue(0.0);
  m_anim->setEndValue(1.0);
  // Each tick moves every fade by the fraction t of the distance still left, so a tab change in
  // mid-animation carries on from the current look without a jump. For a fade at 0 with target 1,
  // a tick at t = 0.5 gives 0.5 and the next at 0.6 gives 0.5 + 0.5 * 0.6 = 0.8. The last tick, t
  // = 1, lands exactly on the target.
  connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const double t = v.toDouble();
    for (int i = 0; i < kHomeTabCount; ++i) {
      const double target = i == int(m_current) ? 1.0 : 0.0;
      m_fade[i] = m_fade[i] + (target - m_fade[i]) * t;
    }
    update();
  });
  connect(&themeController(), &ThemeController::changed, this, qOverload<>(&QWidget::update));
  // The shadow is a child of the bar's parent, since a child of the bar would be clipped to the
  // bar's own rectangle. A bar without a parent gets no shadow.
  if (parent) m_shadow = new TabBarShadow(parent);
}

// As a sibling, the shadow does not follow the bar by itself, so the move, resize, show and hide
// events all come here. With the bar at y = 564 the strip covers 546 to 564. Raising it keeps it
// above the page it overlaps.
void HomeTabBar::placeShadow() {
  if (!m_shadow) return;
  m_shadow->setGeometry(x(), y() - TabBarShadow::kHeight, width(), TabBarShadow::kHeight);
  m_shadow->setVisible(isVisible());
  m_shadow->raise();
}

void HomeTabBar::moveEvent(QMoveEvent*) { placeShadow(); }
void HomeTabBar::resizeEvent(QResizeEvent*) { placeShadow(); }
void HomeTabBar::showEvent(QShowEvent*) { placeShadow(); }
void HomeTabBar::hideEvent(QHideEvent*) { placeShadow(); }

void HomeTabBar::setCurrent(HomeTab tab) {
  if (tab == m_current) return;
  // Set before the animation starts, because its ticks read m_current to choose each tab's target.
  // The fades themselves are not reset.
  m_current = tab;
  m_anim->stop();
  m_anim->start();
  update();
}

// Unchanged counts return early, so the frequent change signals behind refreshBadges cause no
// needless repaint.
void HomeTabBar::setCounts(int running, int unread) {
  if (running == m_running && unread == m_unread) return;
  m_running = running;
  m_unread = unread;
  update();
}

// An empty string means no badge. paintEvent relies on this both to skip the pill and to choose
// the narrower gap before the label.
QString HomeTabBar::badgeText(HomeTab tab) const {
  const int count = tab == HomeTab::running ? m_running : tab == HomeTab::account ? m_unread : 0;
  return count > 0 ? countBadgeText(count) : QString();
}

// Both edges are rounded from the same multiples of the cell width, so neighbouring cells meet
// with no gap or overlap and the last one ends at the bar's edge. At width 803 a cell is 160.6:
// the first spans 0 to 161 and the second starts at 161 and ends at 321.
QRect HomeTabBar::itemRect(HomeTab tab) const {
  const double w = width() / double(kHomeTabCount);
  const int i = int(tab);
  return QRect(int(std::round(i * w)), 0, int(std::round((i + 1) * w)) - int(std::round(i * w)), height());
}

// Gives the cell index under a point, or -1 outside the bar, which callers must test before
// casting to HomeTab. At width 800, x = 400 gives 2000 / 800, cut down to 2, the middle tab. The
// max guards against dividing by zero.
int HomeTabBar::itemAt(const QPoint& pos) const {
  if (!rect().contains(pos)) return -1;
  return std::clamp(int(pos.x() * kHomeTabCount / std::max(1, width())), 0, kHomeTabCount - 1);
}

void HomeTabBar::paintEvent(QPaintEvent*) {
  const AppTheme& t = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), t.surface);
  QColor line = t.outlineVariant;
  line.setAlphaF(0.6);
  p.fillRect(QRectF(0, 0, width(), 1), line);
  const bool labels = showsLabels();
  const QFont selectedFont = appFont(12, 700), otherFont = appFont(12, 600);
  for (const HomeTabDescriptor& d : homeTabDescriptors()) {
    const int i = int(d.tab);
    const QRect cell = itemRect(d.tab);
    const QString badge = badgeText(d.tab);
    const QFont& font = d.tab == m_current ? selectedFont : otherFont;
    // The badge is centred 2 pixels right of the icon, so one of minimum width reaches 10 pixels
    // past it. A gap of 12 keeps the label clear of it; without a badge 6 is enough.
    const double gap = badge.isEmpty() ? 6 : 12;
    // The label gets at most what the cell leaves after padding, icon and gap: a cell of 160 with
    // a badge leaves 160 - 20 - 18 - 12 = 110. A longer label is elided when painted.
    const double labelW = labels ? std::min(textWidth(d.label, font), cell.width() - 2.0 * 10 - 18 - gap) : 0;
    const double contentW = 18 + (labels ? gap + labelW : 0);
    const double pad = labels ? 10 : 12;
    // The pill wraps its content but stays 4 pixels narrower than the cell. A label of 60 without
    // a badge gives content of 18 + 6 + 60 = 84 and a pill of 104.
    const double itemW = std::min<double>(cell.width() - 4, contentW + 2 * pad);
    const QRectF item(cell.center().x() - itemW / 2 + 0.5, 3, itemW, height() - 6);
    // Tests the fade and not m_current, so during a change the tab being left fades out while the
    // new one fades in. The hover tint is drawn just where no such pill shows.
    if (m_fade[i] > 0.01) {
      QColor top = d.colour, bottom = d.colour, border = d.colour;
      top.setAlphaF((t.dark ? 0.34 : 0.26) * m_fade[i]);
      bottom.setAlphaF((t.dark ? 0.08 : 0.05) * m_fade[i]);
      border.setAlphaF((t.dark ? 0.45 : 0.35) * m_fade[i]);
      QLinearGradient g(item.topLeft(), item.bottomRight());
      g.setColorAt(0, top);
      g.setColorAt(1, bottom);
      p.setPen(QPen(border, 1));
      p.setBrush(g);
      p.drawPath(roundedPath(item, 10));
    } else if (i == m_hover) {
      QColor hover = d.colour;
      hover.setAlphaF(0.08);
      p.setPen(Qt::NoPen);
      p.setBrush(hover);
      p.drawPath(roundedPath(item, 10));
    }
    // Icon and label are placed from the middle of the pill, so they stay centred even where the
    // pill's width was capped.
    const double x0 = item.center().x() - contentW / 2;
    const QRectF iconBox(x0, item.center().y() - 9, 18, 18);
    paintIcon(p, homeTabIcon(d.tab, d.tab == m_current), iconBox, d.colour);
    if (!badge.isEmpty()) paintBadge(p, QPointF(iconBox.right() + 2, iconBox.top() + 1), badge, t.surface);
    if (labels) {
      const QColor colour = d.tab == m_current ? d.colour : t.muted;
      // The extra pixel is slack, so that a label that just fits is not elided through rounding.
      paintElidedText(p, QRectF(iconBox.right() + gap, item.top(), labelW + 1, item.height()), d.label, font, colour);
    }
  }
}

void HomeTabBar::mouseMoveEvent(QMouseEvent* e) {
  const int i = itemAt(e->position().toPoint());
  // Repaints when the pointer enters another cell, not on each pixel of movement.
  if (i != m_hover) {
    m_hover = i;
    setCursor(i >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
}

// Reports each tab's label under "n" and its cell under "r", in the bar's own coordinates.
QVariantList HomeTabBar::probeItems() const {
  QVariantList items;
  for (const HomeTabDescriptor& d : homeTabDescriptors())
    items.append(QVariantMap{{QStringLiteral("n"), d.label}, {QStringLiteral("r"), itemRect(d.tab)}});
  return items;
}

void HomeTabBar::leaveEvent(QEvent*) {
  // No move event arrives once the pointer has left, so the highlight has to be cleared here.
  m_hover = -1;
  update();
}

// Acts on release, so dragging off the bar before letting go cancels the click. The bar does not
// select anything itself: it calls the owner, which comes back through setCurrent. That keeps
// m_current in the shell as the leading state.
void HomeTabBar::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const int i = itemAt(e->position().toPoint());
  if (i >= 0 && m_onSelect) m_onSelect(HomeTab(i));
}

// One widget serves five tooltips, so the text for the cell under the pointer is set just before
// the base class handles the same event and shows it. Outside the cells the text is empty and Qt
// shows nothing.
bool HomeTabBar::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    const int i = itemAt(mapFromGlobal(QCursor::pos()));
    setToolTip(i >= 0 ? homeTabDescriptors()[i].tooltip : QString());
  }
  return QWidget::event(e);
}

// --- the shell

namespace {

QWidget* placeholderPage(const QString& title, const QString& subtitle) { return makeStandInView(title, subtitle); }

// The launcher must be given the page before the pop, because afterwards top() names the page
// below. A stack without a launcher is simply popped.
void disposeTop(PageStack* stack) {
  if (GameLauncher* launcher = gameLauncherOf(stack)) launcher->closePage(stack->top());
  stack->pop();
}

// The main window's play route, as the composition root handed it in.
bool passesGate(QWidget* context, const GameEntry& entry) {
  // Without a launcher the answer is false, so openRecent stops there and does not open the game.
  GameLauncher* launcher = gameLauncherOf(context);
  return launcher && launcher->gate(context, entry);
}

void showInMainWindow(QWidget* context, const QString& gameId) {
  if (GameLauncher* launcher = gameLauncherOf(context)) launcher->showInMainWindow(context, gameId);
}

}  // namespace

// Builds the pages, then the bar, then connects the change signals. The bar must exist before
// refreshBadges and applyTab, which both write to it. The services pointer may be null; the wiring
// is then skipped and the badges count 0.
HomeShell::HomeShell(AppServices* services, HomePages pages, QWidget* parent)
    : QWidget(parent), m_services(services), m_pages(std::move(pages)) {
  setObjectName(QStringLiteral("homeShell"));
  auto* imports = new LibraryImports(services, this);
  // m_imports is cast back to LibraryImports with static_cast wherever it is used, so it must hold
  // nothing but this object.
  m_imports = imports;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_stack = new QStackedWidget(this);
  column->addWidget(m_stack, 1);

  // Pages, in tab order.
  {
    QWidget* games = nullptr;
    if (m_pages.games) {
      games = m_pages.games(*this);
    } else {
      // The callbacks given to the page run later and hold a guarded pointer, which reads null
      // once the shell is destroyed.
      QPointer<HomeShell> self(this);
      std::function<QWidget*()> panel;
      if (m_pages.cataloguePanel) panel = [self] { return self ? self->m_pages.cataloguePanel(*self) : nullptr; };
      auto* page = new LibraryHomePage(services, panel);
      // "Thêm" and the empty library's button import only; the menu's "Mở File .Jar" also opens.
      page->setImportAction([self] {
        if (self) static_cast<LibraryImports*>(self->m_imports)->importPickedJars();
      });
      page->setGameSettingsAction([self](const QString& gameId) {
        if (!self || !self->m_pages.gameSettings) return;
        // The settings page goes on the stack that holds the shell itself, so it covers the tab
        // bar as well, unlike pages pushed on the account tab.
        PageStack* stack = self->rootStack();
        QWidget* settingsPage = self->m_pages.gameSettings(*self, gameId);
        if (stack && settingsPage) stack->push(settingsPage);
      });
      games = new PageBackground(page);
      games->setObjectName(QStringLiteral("gamesTab"));
    }
    m_pagesByTab[int(HomeTab::games)] = games;
  }
  m_pagesByTab[int(HomeTab::hosting)] =
      makePage(m_pages.hosting, HomeTab::hosting);
  m_pagesByTab[int(HomeTab::running)] = makePage(m_pages.running, HomeTab::running);
  // The account tab has a stack of its own, so sign-in and notification pages open above the
  // account page while the tab bar stays in view, and they survive a switch to another tab.
  m_accountStack = new PageStack();
  m_accountStack->setObjectName(QStringLiteral("accountStack"));
  m_accountStack->push(makePage(m_pages.account, HomeTab::account));
  m_pagesByTab[int(HomeTab::account)] = m_accountStack;
  m_pagesByTab[int(HomeTab::settings)] = makePage(m_pages.settings, HomeTab::settings);
  // Pages are added in the order of the HomeTab values, which makes the stack index equal to
  // int(tab); applyTab depends on it. The stacked widget takes ownership of them.
  for (QWidget* page : m_pagesByTab) m_stack->addWidget(page);

  m_bar = new HomeTabBar(this);
  m_bar->setOnSelect([this](HomeTab tab) { selectTab(tab); });
  column->addWidget(m_bar);

  if (services) {
    if (services->runningGames) connect(services->runningGames, &RunningGames::changed, this, &HomeShell::refreshBadges);
    if (services->coordinator) connect(services->coordinator, &WindowCoordinator::changed, this, &HomeShell::refreshBadges);
    if (services->account) connect(services->account, &AccountController::changed, this, &HomeShell::refreshBadges);
  }
  // The first counts are read by hand, since no change signal has arrived yet. The first tab is
  // set with applyTab because selectTab returns early when the tab is already current.
  refreshBadges();
  applyTab();
  // Runs when control is back in the event loop, by which time makeMainWindowHome has put the
  // shell in its stack. With this as context, the call is dropped if the shell dies first.
  QTimer::singleShot(0, this, &HomeShell::afterFirstFrame);
}

HomeShell::~HomeShell() {
  // The coordinator outlives the home: its handlers must not reach a home that is gone.
  if (m_services && m_services->coordinator && !m_exiting) {
    // Empties the four handlers that afterFirstFrame installs. During an exit this is skipped, as
    // exitApplication shuts the coordinator down itself.
    m_services->coordinator->setOpener({});
    m_services->coordinator->setRefusedDropHandler({});
    m_services->coordinator->setShowGameHandler({});
    m_services->coordinator->setLoginHandler({});
  }
}

QWidget* HomeShell::makePage(const HomePages::PageFactory& factory, HomeTab tab) {
  if (factory) {
    if (QWidget* page = factory(*this)) return page;
  }
  switch (tab) {
    case HomeTab::hosting: return placeholderPage(QStringLiteral("Treo 24/7"), QStringLiteral("Treo Game Trên Máy Chủ"));
    case HomeTab::running: return placeholderPage(QStringLiteral("Game Đang Chạy"), QStringLiteral("Các Game Đang Chạy"));
    case HomeTab::account: return placeholderPage(QStringLiteral("Tài Khoản"), QStringLiteral("Đăng Nhập Để Đồng Bộ"));
    case HomeTab::settings: return placeholderPage(QStringLiteral("Cài Đặt"), QStringLiteral("Cài Đặt App"));
    case HomeTab::games: break;
  }
  return new QWidget();
}

// Searches from the widget itself upward through scopeParent, so a shell passed in finds itself.
// Null means that no shell encloses the widget.
HomeShell* HomeShell::of(const QWidget* w) {
  for (const QWidget* p = w; p; p = scopeParent(p)) {
    if (auto* shell = qobject_cast<HomeShell*>(const_cast<QWidget*>(p))) return shell;
  }
  return nullptr;
}

// Also finds the shell from a page pushed over it. Such a page sits beside the shell in the main
// stack, not inside it, so the walk upward meets the stack, whose children are then searched.
HomeShell* HomeShell::ofWindow(const QWidget* w) {
  if (HomeShell* shell = of(w)) return shell;
  for (const QWidget* p = w; p; p = scopeParent(p)) {
    if (auto* stack = qobject_cast<PageStack*>(const_cast<QWidget*>(p))) {
      if (auto* shell = stack->findChild<HomeShell*>()) return shell;
    }
  }
  return nullptr;
}

QWidget* HomeShell::page(HomeTab tab) const { return m_pagesByTab[int(tab)]; }

// This is the stack around the shell, not m_accountStack inside it. Callers test the result for
// null.
PageStack* HomeShell::rootStack() const { return PageStack::of(this); }

void HomeShell::applyTab() {
  m_stack->setCurrentIndex(int(m_current));
  m_bar->setCurrent(m_current);
  // These two pages learn through a property whether they are the one on show, so the shell needs
  // to know nothing of their classes.
  for (HomeTab tab : {HomeTab::hosting, HomeTab::running})
    m_pagesByTab[int(tab)]->setProperty("active", m_current == tab);
}

// Choosing the current tab again does nothing, not even a new account sync. The page is switched
// before the signal goes out, so listeners already see the new tab in place.
void HomeShell::selectTab(HomeTab tab) {
  if (tab == m_current) return;
  m_current = tab;
  applyTab();
  Q_EMIT currentTabChanged(tab);
  if (tab == HomeTab::account && m_services && m_services->account) {
    ++m_accountSyncs;
    m_services->account->syncAccount();
  }
}

// Stops when the stack has nothing more to pop, which leaves the shell as the bottom page. Each
// page goes through disposeTop so the launcher can close it first.
void HomeShell::popToHome() {
  PageStack* stack = rootStack();
  if (!stack) return;
  while (stack->canPop()) disposeTop(stack);
}

void HomeShell::goToTab(HomeTab tab) {
  // Pages lying over the shell are popped first, since the tab chosen below them would stay
  // hidden.
  popToHome();
  selectTab(tab);
}

// Takes over the page. The returned future finishes when that page is destroyed, not when it is
// shown, so callers can wait for the user to be done with it. A null page still switches to the
// account tab and gives a finished future.
QFuture<void> HomeShell::pushOnAccountTab(QWidget* page) {
  selectTab(HomeTab::account);
  if (!page) return readyFuture();
  if (!m_accountStack) {
    delete page;
    return readyFuture();
  }
  // A QPromise cannot be copied, so the lambda shares it and keeps it alive until the page goes.
  // The connection uses the application as context, not the shell, so the future also finishes
  // when the page dies along with the shell.
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  // Done once the popped page is gone.
  connect(page, &QObject::destroyed, QCoreApplication::instance(), [promise] { promise->finish(); });
  m_accountStack->push(page);
  return promise->future();
}

// Returns true when the step back was used up here. With a sign-in page open on the account tab,
// the first call closes that page, the second goes to the games tab and the third returns false,
// leaving the event to the base class.
bool HomeShell::onBack() {
  if (m_current == HomeTab::account && m_accountStack && m_accountStack->canPop()) {
    m_accountStack->back();
    return true;
  }
  if (m_current == HomeTab::games) return false;
  selectTab(HomeTab::games);
  return true;
}

void HomeShell::keyPressEvent(QKeyEvent* e) {
  // The modifiers are compared for equality, so Left with Alt and Shift together does not count as
  // back.
  if (e->key() == Qt::Key_Back || (e->key() == Qt::Key_Left && e->modifiers() == Qt::AltModifier)) {
    if (onBack()) {
      e->accept();
      return;
    }
  }
  QWidget::keyPressEvent(e);
}

void HomeShell::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::BackButton && onBack()) {
    e->accept();
    return;
  }
  QWidget::mouseReleaseEvent(e);
}

// Adds games running in this process to those in windows of their own: two here and one separate
// window give 3. The exit question counts just the first kind.
int HomeShell::runningBadgeCount() const {
  if (!m_services) return 0;
  int n = m_services->runningGames ? m_services->runningGames->count() : 0;
  if (m_services->coordinator) n += int(m_services->coordinator->gameWindows().size());
  return n;
}

int HomeShell::unreadBadgeCount() const {
  // Signed out counts as zero, whatever number the controller still holds.
  if (!m_services || !m_services->account || !m_services->account->isSignedIn()) return 0;
  return m_services->account->unreadCount();
}

void HomeShell::refreshBadges() { m_bar->setCounts(runningBadgeCount(), unreadBadgeCount()); }

QWidget* HomeShell::signInPage() {
  if (m_pages.signIn) {
    if (QWidget* page = m_pages.signIn(*this)) return page;
  }
  return placeholderPage(QStringLiteral("Đăng Nhập"), QStringLiteral("Đăng Nhập Tài Khoản"));
}

// A supplied openFile hook takes the place of the built-in import route entirely.
QFuture<void> HomeShell::openFile(const QString& path, bool ownWindow) {
  if (m_pages.openFile) return m_pages.openFile(this, path, ownWindow);
  return static_cast<LibraryImports*>(m_imports)->openFile(this, path, ownWindow);
}

void HomeShell::afterFirstFrame() {
  if (!m_services) return;
  QPointer<HomeShell> self(this);
  if (AccountController* account = m_services->account) {
    // A second connection to the same signal: the one made in the constructor updates the badges,
    // this one handles notifications permission, updates and the page hook.
    connect(account, &AccountController::changed, this, &HomeShell::onAccountChanged);
    // A click on one of the desktop notifications opens the whole list (they carry no payload).
    connect(&notificationClicks(), &NotificationClicks::changed, this, [this] {
      if (!m_pages.notifications || !m_services || !m_services->account || !m_services->account->isSignedIn()) return;
      if (QWidget* page = m_pages.notifications(*this)) pushOnAccountTab(page);
    });
    // A sync that ran while no home was shown (a game stopped, the automatic sync) left its
    // outcome for the home to show.
    CatalogueSync* catalogue = m_services->catalogue();
    connect(catalogue, &CatalogueSync::changed, this, &HomeShell::showPendingCatalogueResult);
    // Called once by hand after connecting, because a result left before the connection existed
    // would send no further signal.
    showPendingCatalogueResult();
  }
  WindowCoordinator* coordinator = m_services->coordinator;
  // The handlers below belong to the main window; any other instance stops here.
  if (!coordinator || !coordinator->isMainWindow()) return;
  // The coordinator can outlive the shell, so each handler holds a guarded pointer and checks it
  // before use.
  coordinator->setOpener([self](const QString& path, bool ownWindow) -> QFuture<void> {
    if (!self) return readyFuture();
    self->selectTab(HomeTab::games);
    return self->openFile(path, ownWindow);
  });
  coordinator->setRefusedDropHandler([self](const QList<RefusedDrop>& refused, bool openedSome) {
    if (self) showRefusedDropToast(self, refused, openedSome);
  });
  coordinator->setShowGameHandler([self](const QString& gameId) {
    if (!self || !self->m_services || !self->m_services->runningGames) return;
    // A request for a game that has stopped in the meantime is ignored.
    if (!self->m_services->runningGames->isRunning(gameId)) return;
    showInMainWindow(self, gameId);
  });
  coordinator->setLoginHandler([self] {
    if (!self || !self->m_services) return;
    if (self->m_services->account && self->m_services->account->isSignedIn()) return;
    self->pushOnAccountTab(self->signInPage());
  });
  // Taken last, when the opener and the other handlers are in place to serve the file the app was
  // started with.
  if (const std::optional<WindowCoordinator::PendingFile> first = coordinator->takePendingFirstFile())
    coordinator->openFile(first->path, first->ownWindow);
}

void HomeShell::onAccountChanged() {
  if (!m_services) return;
  if (m_services->account && m_services->account->isSignedIn()) requestNotificationPermission();
  // A configuration that announces a newer build is offered as soon as it is loaded.
  offerUpdate(this, m_services->account, m_services->coordinator, m_services->runningGames);
  if (m_pages.accountChanged) m_pages.accountChanged(*this);
}

// Runs on the catalogue's change signal as well as at start, so finding nothing to show is the
// normal case.
void HomeShell::showPendingCatalogueResult() {
  if (!m_services || !m_services->catalogueSlot) return;
  if (const std::optional<CatalogueSyncResult> result = m_services->catalogueSlot->takePendingResult())
    showCatalogueSummary(this, *result);
}

// --- menus

QString exitQuestionText(int runningHere) {
  // The number covers games in this process alone. The text also tells the user that games in
  // separate windows go on running.
  return QStringLiteral("Còn ") + QString::number(runningHere) +
         QStringLiteral(" Game Đang Chạy Sẽ Dừng. Dữ Liệu Chưa Lưu Trong Game Có Thể Mất. Cửa Sổ Game Riêng Vẫn Chạy.");
}

namespace {

MenuAction action(const QString& label, AppIcon icon, std::function<void()> run) {
  MenuAction a;
  a.label = label;
  a.icon = icon;
  a.onSelected = std::move(run);
  return a;
}

// Has nothing to run; it fills a submenu that would otherwise be empty.
MenuAction disabled(const QString& label) {
  MenuAction a;
  a.label = label;
  return a;
}

// A record marks a game in its own window; without one the game runs in this process. closeFile
// takes a different route for each.
struct CloseEntry {
  QString id;
  QString label;
  std::optional<InstanceRecord> record;
};

}  // namespace

// Builds the menus from the state at this moment. The entries run later, so they capture ids and
// values, not references into the lists made here, and reach the shell through a guarded pointer.
QList<AppMenu> HomeShell::buildMainMenu() {
  QPointer<HomeShell> self(this);
  auto run = [self](std::function<void(HomeShell&)> f) {
    return [self, f = std::move(f)] {
      if (self) f(*self);
    };
  };
  const QList<GameEntry> games = m_services && m_services->library ? m_services->library->games() : QList<GameEntry>();

  // Recent: played games, newest first, at most 8.
  QList<GameEntry> played;
  // Games without a play time must be left out before the sort, which reads lastPlayedAt without
  // checking it.
  for (const GameEntry& e : games)
    if (e.lastPlayedAt) played.append(e);
  // Equal times keep their library order. The cut to 8 comes after the sort, so of 11 played games
  // the 3 oldest drop out.
  std::stable_sort(played.begin(), played.end(),
                   [](const GameEntry& a, const GameEntry& b) { return *a.lastPlayedAt > *b.lastPlayedAt; });
  if (played.size() > 8) played.resize(8);
  QList<MenuEntry> recent;
  for (const GameEntry& e : std::as_const(played))
    recent.append(MenuEntry::fromAction(action(e.name, AppIcon::Gamepad, run([id = e.id](HomeShell& s) { s.openRecent(id); }))));
  if (recent.isEmpty()) recent.append(MenuEntry::fromAction(disabled(QStringLiteral("Chưa Mở Game Nào"))));

  // Close-file list.
  QHash<QString, QString> names;
  // Maps id to name. Running games that are no longer in the library have no name to show, so they
  // are left out of the list below.
  for (const GameEntry& e : games) names.insert(e.id, e.name);
  QList<CloseEntry> closing;
  if (m_services && m_services->runningGames) {
    for (const QString& id : m_services->runningGames->ids())
      if (names.contains(id)) closing.append({id, names.value(id), std::nullopt});
  }
  if (m_services && m_services->coordinator) {
    for (const InstanceRecord& r : m_services->coordinator->gameWindows())
      if (r.window && names.contains(*r.window))
        closing.append({*r.window, names.value(*r.window) + QStringLiteral(" (Cửa Sổ Riêng)"), r});
  }
  MenuEntry closeEntry;
  // A single running game is closed straight from the entry. With none or several a submenu
  // appears instead, holding a disabled line when there are none.
  if (closing.size() == 1) {
    const CloseEntry c = closing.first();
    closeEntry = MenuEntry::fromAction(
        action(QStringLiteral("Đóng File"), AppIcon::Close, run([c](HomeShell& s) { s.closeFile(c.id, c.record); })));
  } else {
    QList<MenuEntry> items;
    for (const CloseEntry& c : std::as_const(closing))
      items.append(MenuEntry::fromAction(action(c.label, AppIcon::StopCircle, run([c](HomeShell& s) { s.closeFile(c.id, c.record); }))));
    if (items.isEmpty()) items.append(MenuEntry::fromAction(disabled(QStringLiteral("Không Có Game Đang Chạy"))));
    closeEntry = MenuEntry::subMenu(QStringLiteral("Đóng File"), AppIcon::Close, items);
  }

  AppMenu file;
  file.title = QStringLiteral("File");
  file.entries = {
      MenuEntry::fromAction(action(QStringLiteral("Mở File .Jar"), AppIcon::Folder, run([](HomeShell& s) { s.openJarFiles(); }))),
      MenuEntry::subMenu(QStringLiteral("File Mở Gần Đây"), AppIcon::Refresh, recent),
      closeEntry,
      MenuEntry::separator(),
      MenuEntry::fromAction(action(QStringLiteral("Kho Game"), AppIcon::Gamepad, run([](HomeShell& s) { s.goToTab(HomeTab::games); }))),
      MenuEntry::fromAction(action(QStringLiteral("Game Đang Chạy"), AppIcon::PlayCircle, run([](HomeShell& s) { s.goToTab(HomeTab::running); }))),
      MenuEntry::separator(),
      MenuEntry::fromAction(action(QStringLiteral("Mở Website"), AppIcon::Public, run([](HomeShell& s) { openSitePage(&s, QStringLiteral("/")); }))),
      MenuEntry::fromAction(action(QStringLiteral("Liên Hệ Hỗ Trợ"), AppIcon::Support, run([](HomeShell& s) { openSitePage(&s, QStringLiteral("/app/support")); }))),
      MenuEntry::fromAction(action(QStringLiteral("Thông Tin"), AppIcon::Info, run([](HomeShell& s) { showAboutDialog(&s); }))),
      MenuEntry::separator(),
      MenuEntry::fromAction(action(QStringLiteral("Thoát"), AppIcon::Logout, run([](HomeShell& s) { s.confirmExit(); }))),
  };

  // Cấu Hình.
  AppSettings* settings = m_services ? m_services->settings : nullptr;
  // Without settings the menu shows the default values, and choosing an entry changes nothing.
  const AppSettingsValues values = settings ? settings->values() : AppSettingsValues();
  QPointer<AppSettings> st(settings);
  // Wraps a change so that it is applied when the entry is chosen, and just if the settings object
  // still exists.
  auto store = [st](std::function<void(AppSettingsValues&)> change) {
    return [st, change = std::move(change)] {
      if (st) st->update(change);
    };
  };
  AppMenu config;
  config.title = QStringLiteral("Cấu Hình");
  config.entries.append(MenuEntry::fromAction(
      action(QStringLiteral("Cài Đặt App"), AppIcon::Settings, run([](HomeShell& s) { s.goToTab(HomeTab::settings); }))));
  config.entries.append(MenuEntry::subMenu(QStringLiteral("Phóng To"), AppIcon::AspectRatio,
                                           m_pages.zoomMenu ? m_pages.zoomMenu() : uiZoomMenu(settings).entries));
  {
    // A play page may lend its own size menu, which then replaces the one built from the stored
    // setting.
    const QList<MenuEntry> lent = mainPlayPageHooks().screenSizeMenu();
    if (!lent.isEmpty()) {
      config.entries.append(MenuEntry::subMenu(QStringLiteral("Cỡ Màn Game"), AppIcon::AspectRatio, lent));
    } else {
      // An empty value means that no fixed size is stored; choosing that option clears the setting
      // in the callback below.
      std::optional<QSize> fixed;
      if (settings) {
        if (const std::optional<ScreenSize> size = settings->screenSize()) fixed = QSize(size->width, size->height);
      }
      config.entries.append(buildScreenSizeMenu(
          this,
          [st](std::optional<QSize> size) {
            if (!st) return;
            if (!size) {
              st->setScreenSize(std::nullopt);
              return;
            }
            st->setScreenSize(ScreenSize{size->width(), size->height()}, true);
            windowCalls().restoreSavedWindowSize(true);
          },
          fixed));
    }
  }
  config.entries.append(MenuEntry::fromAction(action(QStringLiteral("Gán Phím…"), AppIcon::Gamepad, run([](HomeShell& s) {
    PageStack* stack = s.rootStack();
    if (!stack) return;
    if (s.m_pages.keyMapping) {
      // A factory may open its page elsewhere (a layer over the window) and give nothing back.
      if (QWidget* page = s.m_pages.keyMapping(s)) stack->push(page);
      return;
    }
    stack->push(placeholderPage(QStringLiteral("Gán Phím"), QStringLiteral("Gán Phím PC Cho Phím Điện Thoại")));
  }))));
  QList<MenuEntry> themes;
  for (auto [mode, label] : {std::pair{ThemeMode::system, QStringLiteral("Theo Máy")}, std::pair{ThemeMode::light, QStringLiteral("Sáng")},
                             std::pair{ThemeMode::dark, QStringLiteral("Tối")}}) {
    // The init-capture copies mode, as a plain capture of a structured binding is not allowed
    // before C++20.
    MenuAction a = action(label, AppIcon::None, store([mode = mode](AppSettingsValues& v) { v.themeMode = mode; }));
    a.checked = values.themeMode == mode;
    themes.append(MenuEntry::fromAction(a));
  }
  config.entries.append(MenuEntry::subMenu(QStringLiteral("Giao Diện"), AppIcon::Moon, themes));
  {
    // Stores the opposite of the value read when the menu was built: with showStats false the
    // entry is unchecked and choosing it stores true.
    MenuAction a = action(QStringLiteral("Hiện Thông Số FPS"), AppIcon::None,
                          store([show = values.showStats](AppSettingsValues& v) { v.showStats = !show; }));
    a.checked = values.showStats;
    config.entries.append(MenuEntry::fromAction(a));
  }
  {
    // An unset autoSleep counts as on, so the entry starts checked and choosing it stores an
    // explicit false.
    const bool on = values.autoSleep.value_or(true);
    MenuAction a = action(QStringLiteral("Chế Độ Tự Ngủ"), AppIcon::None, store([on](AppSettingsValues& v) { v.autoSleep = !on; }));
    a.checked = on;
    config.entries.append(MenuEntry::fromAction(a));
  }
  // The keypad switch and the rotation of the play page shown in this window.
  if (const QList<MenuAction> lent = mainPlayPageHooks().keypadMenuItems(); !lent.isEmpty()) {
    config.entries.append(MenuEntry::separator());
    for (const MenuAction& a : lent) config.entries.append(MenuEntry::fromAction(a));
  }
  return {file, config};
}

// Offers sign-in unless an account is signed in; without an account controller it is offered too.
QList<MenuAction> HomeShell::mainActions() {
  QList<MenuAction> actions;
  if (m_services && m_services->account && m_services->account->isSignedIn()) return actions;
  QPointer<HomeShell> self(this);
  MenuAction signIn = action(QStringLiteral("Đăng Nhập"), AppIcon::Person, [self] {
    if (self) self->pushOnAccountTab(self->signInPage());
  });
  actions.append(signIn);
  return actions;
}

// Finds the new game by comparing the library before and after the import. With a and b known and
// c and d added, the first new one in library order opens, here c, and the loop stops. If the
// picked files add no new id, nothing opens.
QFuture<void> HomeShell::openJarFiles() {
  QSet<QString> before;
  if (m_services && m_services->library)
    for (const GameEntry& e : m_services->library->games()) before.insert(e.id);
  goToTab(HomeTab::games);
  QPointer<HomeShell> self(this);
  return static_cast<LibraryImports*>(m_imports)->importPickedJars().then(this, [self, before] {
    if (!self || !self->m_services || !self->m_services->library) return;
    for (const GameEntry& e : self->m_services->library->games()) {
      if (!before.contains(e.id)) {
        self->openRecent(e.id);
        return;
      }
    }
  });
}

void HomeShell::openRecent(const QString& gameId) {
  if (!m_services || !m_services->library) return;
  // Looked up again by id, because the game may have left the library since the menu was built.
  const std::optional<GameEntry> entry = m_services->library->findById(gameId);
  if (!entry || !passesGate(this, *entry)) return;
  showInMainWindow(this, gameId);
}

QFuture<void> HomeShell::closeFile(const QString& gameId, const std::optional<InstanceRecord>& record) {
  if (!m_services) return readyFuture();
  if (record) {
    // A game in its own window is asked to close and dropped from the coordinator's list at once;
    // the returned future does not wait for the window to go.
    closeInstanceWindow(*record);
    if (m_services->coordinator) m_services->coordinator->forgetWindow(*record);
    return readyFuture();
  }
  RunningGames* running = m_services->runningGames;
  if (!running) return readyFuture();
  // Whether the game is in front, and which one follows it, must be worked out before close, while
  // the registry still knows it.
  const bool front = running->frontGameId() == gameId;
  std::optional<QString> next;
  if (front && m_services->library) {
    QStringList entries;
    for (const GameEntry& e : m_services->library->games())
      if (e.id == gameId || running->isRunning(e.id)) entries.append(e.id);
    const qsizetype at = entries.indexOf(gameId);
    if (at > 0) next = entries[at - 1];
    else if (entries.size() >= 2) next = entries[1];
  }
  QPointer<HomeShell> self(this);
  // The continuation takes the future itself, so it also runs when closing failed. Waiting on it
  // rethrows the error, which is dropped here.
  return running->close(gameId).then(this, [self, front, next](QFuture<void> f) {
    try {
      f.waitForFinished();
    } catch (...) {
      // The game left the registry all the same.
    }
    // Closing a game in the background leaves the view alone.
    if (!self || !front) return;
    self->popToHome();
    // Checked again, since the next game may have stopped while this one was closing.
    if (next && self->m_services && self->m_services->runningGames && self->m_services->runningGames->isRunning(*next))
      showInMainWindow(self, *next);
  });
}

// With no game in this process there is nothing to lose, so the app exits without a question.
// Otherwise the answer arrives later, and unwrap makes the returned future cover the exit as well
// as the dialog.
QFuture<void> HomeShell::confirmExit() {
  const int n = m_services && m_services->runningGames ? m_services->runningGames->count() : 0;
  if (n == 0) return exitApplication();
  // A second request while the question is open asks nothing more.
  if (m_askingExit) return readyFuture();
  m_askingExit = true;
  QPointer<HomeShell> self(this);
  return showConfirmDialog(this, QColor(0xF59E0B), AppIcon::Logout, exitQuestionText(n), QStringLiteral("Thoát"),
                           QStringLiteral("Thoát App?"))
      .then(this, [self](bool confirmed) -> QFuture<void> {
        if (!self) return readyFuture();
        // Cleared for either answer, so that after a refusal the next request asks again.
        self->m_askingExit = false;
        if (!confirmed) return readyFuture();
        return self->exitApplication();
      })
      .unwrap();
}

// True means the window may close now. With games running it returns false and opens the question,
// and a yes there leads to exitApplication. Once an exit is under way it returns true, so the user
// is not asked twice.
bool HomeShell::closeRequested() {
  const int n = m_services && m_services->runningGames ? m_services->runningGames->count() : 0;
  if (m_exiting || n == 0) return true;
  confirmExit();
  return false;
}

// Runs once: m_exiting is never cleared, so later calls return a finished future and have no
// effect.
QFuture<void> HomeShell::exitApplication() {
  if (m_exiting) return readyFuture();
  m_exiting = true;
  // Copied out of the shell, because finish runs after the games have stopped and the shell may be
  // gone by then.
  QPointer<AppServices> services = m_services;
  std::function<void(int)> exitProcess = m_pages.exitProcess;
  auto finish = [services, exitProcess] {
    // Queued library and settings writes reach the disk first.
    waitForQueuedWrites(std::chrono::milliseconds(3000));
    if (services && services->coordinator) services->coordinator->shutdown();
    // A supplied exitProcess replaces the normal end of the event loop.
    if (exitProcess) exitProcess(0);
    else QCoreApplication::exit(0);
  };
  QFuture<void> stopped = services && services->runningGames ? services->runningGames->stopAll() : readyFuture();
  // The application is the context, so finish runs even if the shell is destroyed while games are
  // stopping. Taking the future as argument lets it run after a failed stop too.
  return stopped.then(QCoreApplication::instance(), [finish](QFuture<void> f) {
    try {
      f.waitForFinished();
    } catch (const std::exception&) {
      // A game that failed to stop does not keep the window open.
    }
    finish();
  });
}

// Uses ofWindow so that a page lying over the shell can end the app as well. Where no shell is
// found nothing exits and the future is already finished.
QFuture<void> exitMainWindow(QWidget* context) {
  HomeShell* shell = HomeShell::ofWindow(context);
  return shell ? shell->exitApplication() : readyFuture();
}

// The shell is pushed first and so forms the bottom page, the one popToHome comes back to. The
// stack is created without a parent, so the caller has to take ownership.
PageStack* makeMainWindowHome(AppServices* services, HomePages pages) {
  auto* stack = new PageStack();
  stack->setObjectName(QStringLiteral("mainStack"));
  stack->push(new HomeShell(services, std::move(pages)));
  return stack;
}
