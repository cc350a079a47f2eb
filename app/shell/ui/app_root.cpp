/*
 * Builds the window's content and keeps it in step with settings, theme and zoom. The constructor
 * picks a home by process mode, puts it in a column (between a top and a bottom bar in the main
 * window), and nests that column in an overlay inside the zoom view. Change signals then lead
 * either to applyFrame, which passes on darkness and zoom, or to the rebuild methods of the two
 * bars. The root also filters the close events of the window that holds it, so that the callbacks
 * in RootHomes can hold a close back.
 */
#include "shell/ui/app_root.h"

#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "account/account_controller.h"
#include "shell/app_version.h"
#include "shell/frame_services.h"
#include "shell/system_theme.h"
#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/desktop_dialogs.h"
#include "kit/kit_paint.h"
#include "play/ui/main_play_page_hooks.h"
#include "kit/overlay_host.h"
#include "kit/toast.h"
#include "play/ui/screen_size_controls.h"
#include "shell/ui/top_bar.h"
#include "shell/ui/ui_probe.h"
#include "kit/ui_zoom_view.h"
#include "startup/ui_zoom.h"
#include "startup/window_calls.h"
#include "startup/window_geometry.h"
#include "startup/app_services.h"
#include "startup/dropped_items.h"

namespace {

// The frame under every layer: the page background and the column of bars and home.
class FrameView final : public QWidget {
 public:
  explicit FrameView(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    fillRectInBands(p, rect(), appTheme().background);
  }
};

}  // namespace

QWidget* makeStandInView(const QString& title, const QString& subtitle) {
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 16, 20, 16);
  column->addWidget(new TitledSection(title, subtitle, {}, content));
  column->addWidget(new EmptyStatePanel(AppIcon::Gamepad, title, subtitle, nullptr, content), 1);
  return new PageBackground(content);
}

void showRefusedDropToast(QWidget* context, const QList<RefusedDrop>& refused, bool openedSome) {
  if (refused.isEmpty()) return;
  // A drop that opened at least something is a warning; one that opened nothing is an error.
  showToast(context, refusedDropsText(refused), openedSome ? ToastType::Warning : ToastType::Error);
}

AppRoot::AppRoot(AppServices* services, FrameServices* frame, RootHomes homes, QWidget* parent)
    : QWidget(parent), m_services(services), m_frame(frame), m_homes(std::move(homes)) {
  ensureAppFonts();
  installQtTranslations();
  AppScope::attach(this, services);
  setWindowTitle(appProductName());
  // The root fills the window: its size is the view size that window sizing (the keypad's
  // growth, the zoom, the play page's remembered size) starts from.
  m_windowState = services && services->windowState ? services->windowState : &WindowState::instance();
  // The guarded pointer makes the provider answer an empty size once the root is gone, instead of
  // reaching into a deleted widget.
  m_windowState->setViewSizeProvider([self = QPointer<AppRoot>(this)] {
    return self ? QSizeF(self->size()) : QSizeF();
  });
  m_overlay = new OverlayHost();
  m_overlay->setFont(appFont(14, 500));
  // The one locale the frame supports (number and date formats of the standard widgets).
  m_overlay->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  auto* frameView = new FrameView();
  auto* column = new QVBoxLayout(frameView);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Home by process mode.
  if (frame->isEmulator()) {
    m_home = m_homes.emulatorHome ? m_homes.emulatorHome()
                                  : makeStandInView(QStringLiteral("Trình Giả Lập"), QStringLiteral("Kéo File .jar Vào Đây"));
  } else if (const std::optional<QString> id = frame->windowId()) {
    m_home = m_homes.playPage ? m_homes.playPage(*id)
                              : makeStandInView(QStringLiteral("Game"), *id);
  } else {
    m_home = m_homes.homeShell ? m_homes.homeShell()
                               : makeStandInView(appProductName(), QStringLiteral("Kho Game"));
  }
  // A factory may return null; the empty widget lets the code below use m_home without checking.
  if (!m_home) m_home = new QWidget();

  // Both bars are created here or not at all, which is why the rebuild methods test their pointers
  // before doing anything.
  if (isMainWindow()) {
    m_topBar = new TopBar(frameView);
    column->addWidget(m_topBar);
    // A home that is its own page stack is the window's navigation; any other is wrapped in one.
    m_pages = qobject_cast<PageStack*>(m_home);
    if (!m_pages) {
      m_pages = new PageStack(frameView);
      m_pages->push(m_home);
    }
    // The stretch of 1 hands spare height to the pages, while the bars around them keep their own.
    column->addWidget(m_pages, 1);
    m_statsBar = new StatsBar(frameView);
    column->addWidget(m_statsBar);
  } else {
    column->addWidget(m_home, 1);
  }
  m_overlay->setBase(frameView);

  // Nesting from the outside in: root, zoom view, overlay, frame view. Focus given to the root
  // goes on to the zoom view.
  m_zoom = new UiZoomView(m_overlay, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_zoom);
  setFocusProxy(m_zoom);

  connect(frame, &FrameServices::settingsChanged, this, [this] { applyFrame(true); });
  connect(&uiZoomNotifier(), &UiZoomNotifier::changed, this, [this] { applyFrame(true); });
  connect(&systemColourScheme(), &SystemColourScheme::changed, this, [this] { applyFrame(true); });
  // Colours are read again at each theme change, and both the overlay and the zoom view's viewport
  // are told to repaint.
  connect(&themeController(), &ThemeController::changed, this, [this] {
    m_overlay->setPalette(themePalette(appTheme()));
    m_overlay->update();
    m_zoom->viewport()->update();
  });
  if (isMainWindow()) {
    connect(frame, &FrameServices::settingsChanged, this, &AppRoot::scheduleTopBar);
    connect(frame, &FrameServices::libraryChanged, this, &AppRoot::scheduleTopBar);
    connect(frame, &FrameServices::runningGamesChanged, this, &AppRoot::scheduleTopBar);
    connect(frame, &FrameServices::coordinatorChanged, this, &AppRoot::scheduleTopBar);
    connect(&mainPlayPageHooks(), &MainPlayPageHooks::changed, this, &AppRoot::scheduleTopBar);
    if (services && services->account)
      connect(services->account, &AccountController::changed, this, &AppRoot::scheduleTopBar);
    connect(frame, &FrameServices::settingsChanged, this, &AppRoot::rebuildBottomBar);
    connect(&mainPlayPageHooks(), &MainPlayPageHooks::changed, this, &AppRoot::rebuildBottomBar);
    // Called directly rather than scheduled, so the bars are filled before the constructor ends.
    // Later changes reach the top bar through scheduleTopBar, and the bottom bar at once.
    rebuildTopBar();
    rebuildBottomBar();
  }
  // The first theme is applied without animation; the later calls connected above animate.
  applyFrame(false);
  startUiProbe(this);
}

AppRoot::~AppRoot() {
  // The pages go with the base class, after this part of the object: a game that stops as its
  // page goes makes these notify, and no slot of a half-destroyed root may run then.
  if (m_frame) disconnect(m_frame, nullptr, this, nullptr);
  disconnect(&uiZoomNotifier(), nullptr, this, nullptr);
  disconnect(&systemColourScheme(), nullptr, this, nullptr);
  disconnect(&themeController(), nullptr, this, nullptr);
  disconnect(&mainPlayPageHooks(), nullptr, this, nullptr);
  m_windowState->setViewSizeProvider({});
  if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
}

bool AppRoot::event(QEvent* e) {
  // The window that closes is the runner's, which takes the root in after it is built.
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) {
    // Moves the close filter to whichever window holds the root now, and takes it off the former
    // one so that its events no longer arrive here. While the root is itself the top-level window,
    // nothing is watched.
    QWidget* w = window();
    if (w != m_watchedWindow) {
      if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
      m_watchedWindow = w != this ? w : nullptr;
      if (m_watchedWindow) m_watchedWindow->installEventFilter(this);
    }
  }
  return QWidget::event(e);
}

bool AppRoot::eventFilter(QObject* watched, QEvent* e) {
  // A main window asks mayClose first. On a refusal the event is ignored and true is returned,
  // which keeps the window from handling it; with no callback set the close goes through.
  if (watched == m_watchedWindow && e->type() == QEvent::Close && isMainWindow() && m_homes.mayClose &&
      !m_homes.mayClose()) {
    e->ignore();
    return true;
  }
  // A close that another window asked for comes from the runner, not from the window manager.
  if (watched == m_watchedWindow && e->type() == QEvent::Close && !e->spontaneous() && m_frame &&
      m_frame->isEmulator() && m_homes.letGameGo && m_homes.letGameGo()) {
    // Reached when the emulator's letGameGo answered true: the window stays open. A close from the
    // window manager is spontaneous and does not get here.
    e->ignore();
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

bool AppRoot::isMainWindow() const {
  // Asked afresh at each call, so a mode change in the frame services affects later answers, but
  // not the layout that the constructor has already built.
  return m_frame && !m_frame->isEmulator() && !m_frame->windowId().has_value();
}

bool AppRoot::isDark() const { return m_lastDark.value_or(false); }

// Safe to repeat: the theme and zoom are simply set again. For example, mode System on a dark
// desktop resolves to dark, and a switch to mode Dark then leaves the core untold, as the value is
// the same.
void AppRoot::applyFrame(bool animate) {
  if (!m_frame) return;
  const bool dark = resolveDark(m_frame->themeMode(), systemColourScheme().isDark());
  themeController().setDark(dark, animate);
  // Built from the target theme directly, whereas the handler for theme changes uses appTheme() as
  // it is at that moment.
  m_overlay->setPalette(themePalette(buildAppTheme(dark)));
  // The core draws the built-in Java ME screens to match; told only when the value changed.
  if (m_lastDark != dark) {
    // An empty m_lastDark differs from both true and false, so in that state even light is
    // reported. Stored before the call, so a nested applyFrame would not report the same value
    // twice.
    m_lastDark = dark;
    m_frame->setUiDark(dark);
  }
  m_zoom->setZoom(uiZoomNotifier().value());
}

void AppRoot::scheduleTopBar() {
  // Merges a burst of signals into one rebuild: settingsChanged and libraryChanged raised in the
  // same turn of the event loop queue a single call.
  if (m_topBarPending) return;
  m_topBarPending = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the rebuild, so a change signalled during it queues another one instead of
    // being lost.
    m_topBarPending = false;
    rebuildTopBar();
  });
}

void AppRoot::rebuildTopBar() {
  if (!m_topBar || !m_frame) return;
  const QList<AppMenu> menus = m_homes.mainMenus ? m_homes.mainMenus() : QList<AppMenu>();
  const QList<MenuAction> actions = m_homes.mainActions ? m_homes.mainActions() : QList<MenuAction>();
  StatusBar* status = m_topBar->statusBar();
  AccountController* account = m_services ? m_services->account : nullptr;
  // The status bar is made once, when an account is first there, and afterwards refreshed in
  // place. Without an account and an earlier bar, setContent receives null.
  if (!status && account) {
    // The count callback may be called after the frame services are gone; the guarded pointer then
    // makes it answer 0.
    QPointer<FrameServices> frame = m_frame;
    status = new StatusBar(account, [frame] { return frame ? frame->libraryGameCount() : 0; },
                           [this] {
                             if (m_homes.onAccountTap) m_homes.onAccountTap();
                           });
  } else if (status) {
    status->refresh();
  }
  m_topBar->setContent(menus, actions, status);
}

void AppRoot::rebuildBottomBar() {
  if (!m_statsBar || !m_frame) return;
  // A panel offered by the play page's hooks takes precedence over the app-wide one.
  if (QWidget* panel = mainPlayPageHooks().makeScreenSizePanel()) {
    m_statsBar->setChild(panel);
    return;
  }
  const std::optional<QSize> size = m_frame->screenSize();
  // The child is compared as well, because a panel from the hooks may have taken the place of the
  // app-wide one; in that case a new one is built below.
  if (m_appPanel && m_statsBar->child() == m_appPanel) {
    m_appPanel->setSize(size);
    return;
  }
  QPointer<FrameServices> frame = m_frame;
  m_appPanel = new ScreenSizePanel(size, true, [frame](int w, int h) {
    if (!frame) return;
    // Stored before the window is refitted, so the refit comes after the new size is in place. If
    // storing emits settingsChanged, rebuildBottomBar updates the shown app-wide panel in place,
    // rather than replacing it while its own callback is running.
    frame->storeScreenSize(QSize(w, h));
    windowCalls().restoreSavedWindowSize(true);
  });
  m_statsBar->setChild(m_appPanel);
}
