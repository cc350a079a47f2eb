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

#include "library/library_store.h"
#include "play/play_windows.h"
#include "play/ui/game_canvas.h"
#include "play/ui/native_screen_view.h"
#include "play/ui/play_keypad.h"
#include "shell/ui/app_scope.h"
#include "shell/ui/app_theme.h"
#include "shell/ui/control_kit.h"
#include "shell/ui/main_play_page_hooks.h"
#include "shell/ui/screen_size_controls.h"
#include "shell/ui/toast.h"
#include "shell/ui/ui_zoom_view.h"
#include "startup/app_services.h"
#include "startup/running_games.h"
#include "startup/window_geometry.h"

namespace {

// A black view centred on a column (the open error, the exited game, the gone game).
class StateView final : public QWidget {
 public:
  explicit StateView(QWidget* parent = nullptr) : QWidget(parent) {
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(12);
    m_column->addStretch(1);
  }
  void addIcon(AppIcon icon, QColor colour) {
    auto* w = new IconView(icon, colour, this);
    m_column->addWidget(w, 0, Qt::AlignHCenter);
  }
  QLabel* addText(const QString& text, double px, int weight, QColor colour) {
    auto* l = new QLabel(text, this);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignHCenter);
    l->setFont(appFont(px, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    m_column->addWidget(l);
    return l;
  }
  void addButton(QWidget* button) {
    button->setFixedWidth(240);
    m_column->addWidget(button, 0, Qt::AlignHCenter);
  }
  void finish() { m_column->addStretch(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }

 private:
  class IconView final : public QWidget {
   public:
    IconView(AppIcon icon, QColor colour, QWidget* parent) : QWidget(parent), m_icon(icon), m_colour(colour) {
      setFixedSize(44, 44);
    }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      paintIcon(p, m_icon, QRectF(rect()), m_colour);
    }

   private:
    AppIcon m_icon;
    QColor m_colour;
  };
  QVBoxLayout* m_column;
};

// The cover of a sleeping game: opaque, a tap wakes it.
class SleepCover final : public QWidget {
 public:
  SleepCover(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x0B1020));
    p.setRenderHint(QPainter::Antialiasing);
    const double cx = width() / 2.0, cy = height() / 2.0;
    const char* letters[] = {"z", "z", "Z"};
    for (int i = 0; i < 3; ++i) {
      p.setFont(appFont(16 + 6 * i, 700));
      p.setPen(withAlpha(Qt::white, 0.45 + 0.25 * i));
      p.drawText(QPointF(cx - 30 + 18 * i, cy - 22 - 12 * i), QString::fromLatin1(letters[i]));
    }
    p.setFont(appFont(18, 700));
    p.setPen(Qt::white);
    p.drawText(QRectF(0, cy, width(), 26), Qt::AlignHCenter, QString::fromUtf16(kAsleepTitle));
    p.setFont(appFont(12, 500));
    p.setPen(QColor(0x94A3B8));
    p.drawText(QRectF(0, cy + 28, width(), 20), Qt::AlignHCenter, QString::fromUtf16(kAsleepHint));
  }
  void mousePressEvent(QMouseEvent*) override {
    if (m_onTap) m_onTap();
  }
  void wheelEvent(QWheelEvent* e) override { e->accept(); }

 private:
  std::function<void()> m_onTap;
};

// The game area: canvas, screen layer and covers stacked; reports its size.
class GameArea final : public QWidget {
 public:
  GameArea(std::function<void()> relayout, std::function<void(QWheelEvent*)> wheel, QWidget* parent)
      : QWidget(parent), m_relayout(std::move(relayout)), m_wheel(std::move(wheel)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
  void resizeEvent(QResizeEvent*) override { m_relayout(); }
  void wheelEvent(QWheelEvent* e) override { m_wheel(e); }

 private:
  std::function<void()> m_relayout;
  std::function<void(QWheelEvent*)> m_wheel;
};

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
  m_layer = new NativeScreenLayer(m_area);
  m_controller->setTextFieldFocusProbe([this] {
    const QWidget* f = QApplication::focusWidget();
    return f && isAncestorOf(f) && isEditableTextWidget(f);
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
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { m_controller->onAppLifecycle(state); });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    const bool wasInside = old && (old == this || isAncestorOf(old));
    const bool isInside = now && (now == this || isAncestorOf(now));
    if (wasInside && !isInside) m_controller->releaseAllKeys(m_controller->session());
  });
  // "\" and pointer-downs reach the page before any child (a focused text field) sees them.
  qApp->installEventFilter(this);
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
          const std::optional<QSize> size = c.fixedScreenSize() ? c.fixedScreenSize() : c.sessionSize();
          return new ScreenSizePanel(size, true, [self](int w, int h) {
            if (self) self->controller().setWindowScreenSize(QSize(w, h));
          });
        },
        [self]() -> QList<MenuEntry> {
          if (!self) return {};
          PlayController& c = self->controller();
          return {buildScreenSizeMenu(
              self, [self](std::optional<QSize> s) { if (self) self->controller().setWindowScreenSize(s); },
              c.fixedScreenSize(), c.sessionSize())};
        });
    m_hooked = true;
  }
  rebuild();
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
  // A canvas's soft keys stand under the picture; the game screen is the rest of the area.
  const int bar = m_layer->isHidden() ? 0 : m_layer->canvasBarHeight();
  const QRect game = r.adjusted(0, 0, 0, -bar);
  m_canvas->setGeometry(game);
  m_layer->placeIn(r);
  if (m_stateView) m_stateView->setGeometry(r);
  if (m_sleepCover) m_sleepCover->setGeometry(r);
  if (m_layer->isVisible()) m_layer->raise();
  if (m_sleepCover) m_sleepCover->raise();
  if (m_stateView) m_stateView->raise();
  m_controller->onLayout(QSizeF(game.size()));
}

QWidget* PlayPage::makeStateView(PlayController::View view) {
  auto* v = new StateView(m_area);
  switch (view) {
    case PlayController::View::Gone:
      v->addText(QString::fromUtf16(kGameGoneText), 16, 700, Qt::white);
      break;
    case PlayController::View::OpenError: {
      v->addIcon(AppIcon::Dangerous, QColor(0xDC2626));
      v->addText(QString::fromUtf16(kOpenErrorTitle), 18, 700, Qt::white);
      v->addText(m_controller->openErrorText(), 14, 500, withAlpha(Qt::white, 0.7));
      auto* retry = new GradientButton(v);
      retry->setLabel(QString::fromUtf16(kRetryText));
      retry->setIcon(AppIcon::Refresh);
      retry->setButtonHeight(46);
      retry->setOnPressed([this] { m_controller->restartGame(); });
      v->addButton(retry);
      break;
    }
    case PlayController::View::Exited: {
      v->addIcon(AppIcon::Check, QColor(0x16A34A));
      v->addText(QString::fromUtf16(kExitedTitle), 18, 700, Qt::white);
      auto* replay = new GradientButton(v);
      replay->setLabel(QString::fromUtf16(kReplayText));
      replay->setIcon(AppIcon::Refresh);
      replay->setButtonHeight(46);
      replay->setOnPressed([this] {
        m_countdown.reset();
        m_controller->restartGame();
      });
      v->addButton(replay);
      const bool standalone = m_controller->isStandalone();
      auto* leave = new AppButton(standalone ? AppIcon::Close : AppIcon::ArrowBack,
                                  standalone ? QString::fromUtf16(kCloseWindowText)
                                             : QStringLiteral("Kho Game - %1s").arg(m_countdownLeft = 5),
                                  ButtonPalette::grey(), 46, v);
      leave->setOnPressed([this] {
        m_countdown.reset();
        m_controller->leavePage();
      });
      v->addButton(leave);
      if (!standalone) {
        // The main window goes back to the library 5 s after the game ended.
        m_countdownLabel = leave;
        m_countdown = appClock().singleShot(1000, this, [this] { countdownStep(); });
      }
      break;
    }
    default:
      break;
  }
  v->finish();
  return v;
}

void PlayPage::countdownStep() {
  if (--m_countdownLeft <= 0) {
    m_countdown.reset();
    m_controller->leavePage();
    return;
  }
  if (m_countdownLabel) static_cast<AppButton*>(m_countdownLabel.data())->setLabel(QStringLiteral("Kho Game - %1s").arg(m_countdownLeft));
  m_countdown = appClock().singleShot(1000, this, [this] { countdownStep(); });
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
    if (view != PlayController::View::Exited) m_countdown.reset();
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
    m_sleepCover = new SleepCover([this] { m_controller->wake(); }, m_area);
    m_sleepCover->setGeometry(m_area->rect());
    m_sleepCover->show();
  } else if (!m_controller->isAsleep() && m_sleepCover) {
    m_sleepCover->hide();
    m_sleepCover->deleteLater();
    m_sleepCover = nullptr;
  }
  m_keypad->refresh();
  placeArea();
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
      type != QEvent::ShortcutOverride)
    return false;
  auto* w = qobject_cast<QWidget*>(watched);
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
