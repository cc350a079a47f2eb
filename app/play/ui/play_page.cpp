#include "play/ui/play_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "library/library_store.h"
#include "play/play_windows.h"
#include "play/ui/game_area.h"
#include "play/ui/game_canvas.h"
#include "play/ui/native_screen_view.h"
#include "play/ui/play_keypad.h"
#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "play/ui/main_play_page_hooks.h"
#include "play/ui/screen_size_controls.h"
#include "kit/toast.h"
#include "kit/ui_zoom_view.h"
#include "startup/app_services.h"
#include "startup/app_visibility.h"
#include "startup/running_games.h"
#include "startup/window_geometry.h"

namespace {

// The game area: canvas, screen layer and covers stacked; reports its size.
bool isEditableTextWidget(const QObject* o) {
  if (const auto* line = qobject_cast<const QLineEdit*>(o)) return !line->isReadOnly();
  if (const auto* multi = qobject_cast<const QPlainTextEdit*>(o)) return !multi->isReadOnly();
  return false;
}

}  // namespace

bool openGameGate(QWidget* context, const GameEntry& entry) {
  AppServices* services = context ? AppScope::find(context) : nullptr;
  PlayWindows& windows = playWindows();
  const std::optional<OtherWindow> other = windows.windowRunningGame(entry.id);
  const bool runsHere = services && services->runningGames && services->runningGames->isRunning(entry.id);
  switch (decideGameGate(other, windows.nowMs(), runsHere)) {
    case GateDecision::Open: return true;
    case GateDecision::OpenAndRescan:
      windows.heartbeatNow();
      return true;
    case GateDecision::ShownElsewhere:
      windows.focusWindow(*other);
      showToast(context, QString::fromUtf16(kGameOpenElsewhereToast), ToastType::Info);
      return false;
  }
  return true;
}

QWidget* makeStandalonePlayPage(const QString& gameId) { return new PlayPage(nullptr, gameId, true); }

PlayPage::PlayPage(AppServices* services, QString gameId, bool standalone, PlayPlace place, bool emulator,
                   QWidget* parent)
    : QWidget(parent) {
  if (!place.gate) {
    place.gate = [this](const GameEntry& entry) { return openGameGate(this, entry); };
  }
  m_controller = std::make_unique<PlayController>(services, std::move(gameId), standalone, emulator, std::move(place));
  setFocusPolicy(Qt::StrongFocus);
  setObjectName(QStringLiteral("play"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_area = new GameArea([this] { placeArea(); },
                        [this](QWheelEvent* e) {
                          // Qt's wheel is positive upwards; the routing takes positive as down.
                          const QPoint d = e->angleDelta();
                          m_controller->keys().onWheel(-d.x(), -d.y());
                          e->accept();
                        },
                        this);
  layout->setSpacing(0);
  // The game area stands in a row so the keypad can stand beside it, or in the column below.
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addWidget(m_area, 1);
  layout->addLayout(row, 1);
  m_keypad = new PlayKeypad(this, *m_controller, layout, row);
  m_canvas = new GameCanvas(m_area);
  m_area->setOpaqueChild(m_canvas);
  m_layer = new NativeScreenLayer(m_area);
  m_controller->setTextFieldFocusProbe([this] {
    // Inside the zoom view the application's focus widget is the view: the window's own focus
    // child tells where the keys go.
    const QWidget* f = window()->focusWidget();
    return f && isAncestorOf(f) && isEditableTextWidget(f);
  });
  m_controller->setChromeProbe([this]() -> std::optional<QSizeF> {
    // The page's window is the zoom view's content: its size is in logical px.
    const QWidget* w = window();
    if (!isVisible() || m_canvas->width() <= 0 || m_canvas->height() <= 0 || !w) return std::nullopt;
    return QSizeF(std::max(0, w->width() - m_canvas->width()), std::max(0, w->height() - m_canvas->height()));
  });
  connect(m_controller.get(), &PlayController::changed, this, &PlayPage::rebuild);
  connect(m_controller.get(), &PlayController::sessionChanged, this, [this] {
    m_canvas->setSession(m_controller->session());
    m_layer->setSession(m_controller->session());
  });
  connect(m_controller.get(), &PlayController::sizeChanged, this, [this] {
    if (mainPlayPageHooks().page() == this) mainPlayPageHooks().notify();
  });
  connect(m_layer, &NativeScreenLayer::shown, this, [this](bool) { placeArea(); });
  if (AppVisibility* visibility = AppVisibility::instance())
    connect(visibility, &AppVisibility::hiddenChanged, this, [this](bool hidden) { m_controller->onAppHidden(hidden); });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    const bool wasInside = old && (old == this || isAncestorOf(old));
    const bool isInside = now && (now == this || isAncestorOf(now));
    if (wasInside && !isInside) m_controller->releaseAllKeys(m_controller->session());
  });
  // "\" and pointer-downs reach the page before any child (a focused text field) sees them.
  qApp->installEventFilter(this);
  setUpChrome();
}

PlayPage::~PlayPage() {
  qApp->removeEventFilter(this);
  // The base's destructor moves the focus away, after the controller is gone.
  disconnect(qApp, nullptr, this, nullptr);
  if (m_hooked) mainPlayPageHooks().clear(this);
  delete m_keypad;
  m_controller->dispose();
}

void PlayPage::ensureStarted() {
  if (m_controller->isMounted()) return;
  if (!m_controller->services()) m_controller->setServices(AppScope::find(this));
  if (!m_controller->services()) return;
  m_controller->start();
  m_keypad->start();
  if (!m_controller->isStandalone()) {
    QPointer<PlayPage> self(this);
    mainPlayPageHooks().set(
        this,
        [self]() -> QWidget* {
          if (!self) return nullptr;
          PlayController& c = self->controller();
          return new ScreenSizePanel(c.gameScreenSize(), true, [self](int w, int h) {
            if (self) self->controller().setWindowScreenSize(QSize(w, h));
          });
        },
        [self]() -> QList<MenuEntry> {
          if (!self) return {};
          PlayController& c = self->controller();
          return {buildScreenSizeMenu(
              self, [self](std::optional<QSize> s) { if (self) self->controller().setWindowScreenSize(s); },
              c.fixedScreenSize(), c.sessionSize(), c.screenSizeDialogSize())};
        },
        [self]() -> QList<MenuAction> { return self ? self->keypadMenuItems() : QList<MenuAction>(); });
    m_hooked = true;
  }
  rebuild();
  // The bars the build just added take their room now, so the game starts on the area it keeps.
  layout()->activate();
  placeArea();
}

void PlayPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  ensureStarted();
  if (!m_controller->isMounted()) {
    // A game window's page is shown while its root is still being put together, before the
    // scope above it can be found: it starts once the root is complete.
    QMetaObject::invokeMethod(this, [this] { if (isVisible()) ensureStarted(); }, Qt::QueuedConnection);
  }
  setFocus(Qt::OtherFocusReason);
}

void PlayPage::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (m_controller->isStandalone()) {
    QSizeF logical = displayLogicalSize();
    if (logical.isEmpty()) logical = QSizeF(window()->size()) / uiZoomOf(this);
    m_controller->rememberWindowSize(logical);
  }
}

void PlayPage::placeArea() {
  const QRect r = m_area->rect();
  // A canvas's soft keys stand under the picture, which is fitted into the rest of the area. The
  // game's screen is sized from the whole area: the bar comes and goes with the game's commands,
  // after the game has read its size, and many games never redraw past their first width.
  const int bar = m_layer->isHidden() ? 0 : m_layer->canvasBarHeight();
  // The frames-per-second badge has a strip of its own above the picture and the screens.
  const int strip = m_fpsStrip ? kFpsBadgeHeight : 0;
  const QRect game = r.adjusted(0, strip, 0, -bar);
  m_canvas->setGeometry(game);
  m_layer->placeIn(r.adjusted(0, strip, 0, 0));
  if (m_stateView) m_stateView->setGeometry(r);
  if (m_sleepCover) m_sleepCover->setGeometry(r);
  if (m_layer->isVisible()) m_layer->raise();
  if (m_sleepCover) m_sleepCover->raise();
  if (m_stateView) m_stateView->raise();
  m_controller->onLayout(QSizeF(r.size()));
  if (m_placedBar >= 0 && bar != m_placedBar) {
    QPointer<PlayPage> self(this);
    QMetaObject::invokeMethod(this, [self] { if (self) self->m_controller->onChromeChanged(); }, Qt::QueuedConnection);
  }
  m_placedBar = bar;
}

QWidget* PlayPage::makeStateView(PlayController::View view) {
  switch (view) {
    case PlayController::View::Gone: return new GameGoneView(QString::fromUtf16(kGameGoneText), m_area);
    case PlayController::View::OpenError:
      return new GameOpenError(m_controller->openErrorText(), [this] { m_controller->restartGame(); }, m_area,
                               m_controller->failureDetail());
    case PlayController::View::Exited:
      return new GameExitedPage([this] { m_controller->restartGame(); }, [this] { m_controller->leavePage(); },
                                m_controller->isStandalone(), m_area);
    default: return new GameGoneView(QString(), m_area);
  }
}

void PlayPage::rebuild() {
  const PlayController::View view = m_controller->view();
  const QString error = m_controller->openErrorText();
  const bool needsView = view == PlayController::View::Gone || view == PlayController::View::OpenError ||
                         view == PlayController::View::Exited;
  if (!needsView || view != m_shownView || error != m_shownError) {
    if (m_stateView) {
      m_stateView->hide();
      m_stateView->deleteLater();
      m_stateView = nullptr;
    }
    if (needsView) {
      m_stateView = makeStateView(view);
      m_stateView->setGeometry(m_area->rect());
      m_stateView->show();
    }
  }
  m_shownView = view;
  m_shownError = error;
  m_canvas->setScaleMode(m_controller->canvasScaleMode());
  m_canvas->setSession(m_controller->session());
  m_layer->setVisible(m_layer->showsScreen() && !needsView);
  if (m_controller->isAsleep() && !m_sleepCover) {
    m_sleepCover = new SleepOverlay([this] { m_controller->wake(); }, m_area);
    m_sleepCover->setGeometry(m_area->rect());
    m_sleepCover->show();
  } else if (!m_controller->isAsleep() && m_sleepCover) {
    m_sleepCover->hide();
    m_sleepCover->deleteLater();
    m_sleepCover = nullptr;
  }
  m_keypad->refresh();
  placeArea();
  rebuildChrome();
}

bool PlayPage::routeKey(QKeyEvent* e) {
  const KeyPhase phase = e->type() == QEvent::KeyRelease ? KeyPhase::Up
                         : e->isAutoRepeat()            ? KeyPhase::Repeat
                                                        : KeyPhase::Down;
  // Qt repeats as release/press pairs; the release of a repeat is not a key-up.
  if (e->type() == QEvent::KeyRelease && e->isAutoRepeat()) return m_controller->keys().heldPcKeys().contains(pcKeyOf(*e).physical);
  return m_controller->keys().onKey(phase, pcKeyOf(*e));
}

void PlayPage::keyPressEvent(QKeyEvent* e) {
  if (routeKey(e)) e->accept();
  else QWidget::keyPressEvent(e);
}

void PlayPage::keyReleaseEvent(QKeyEvent* e) {
  if (routeKey(e)) e->accept();
  else QWidget::keyReleaseEvent(e);
}

bool PlayPage::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress &&
      type != QEvent::ShortcutOverride && type != QEvent::FocusIn)
    return false;
  auto* w = qobject_cast<QWidget*>(watched);
  if (type == QEvent::FocusIn) {
    // A click on a key of the keypad, a row of a built-in screen or a button of the page gives
    // the keyboard to the scroll area or control under it, which would eat the arrow keys: only
    // text fields keep it; the rest goes back to the game.
    if (w && w != this && isAncestorOf(w) && !isEditableTextWidget(w)) {
      QPointer<PlayPage> self(this);
      QMetaObject::invokeMethod(this, [self] {
        const QWidget* f = self ? self->window()->focusWidget() : nullptr;
        if (f && f != self && self->isAncestorOf(f) && !isEditableTextWidget(f)) self->setFocus(Qt::OtherFocusReason);
      }, Qt::QueuedConnection);
    }
    return false;
  }
  // The key-up of a key sent to the game reaches it wherever the keyboard went meanwhile (a
  // field that took the focus, a screen rebuilt under the key), or the core would repeat it.
  if (type == QEvent::KeyRelease && w != this) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (!key->isAutoRepeat() && m_controller->keys().heldPcKeys().contains(pcKeyOf(*key).physical)) routeKey(key);
  }
  if (!w || w == this || !isAncestorOf(w)) return false;
  if (type == QEvent::MouseButtonPress) {
    if (w == m_area || m_area->isAncestorOf(w)) m_controller->wake();
    return false;
  }
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Backslash) return false;
  if (type == QEvent::ShortcutOverride) {
    // Claims "\" before a text field takes it as typing.
    if (m_controller->session()) key->accept();
    return false;
  }
  return routeKey(key);
}
