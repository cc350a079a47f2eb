/*
 * Draws a tab's remote screen and passes mouse, PC keys and keypad presses to its session. The
 * session drives the page: each presented frame repaints the view, and each change runs rebuild,
 * which refreshes the subtitle, the bar's buttons and the overlay. The session starts at the first
 * show, not at construction, and is closed by the destructor. Showing the keypad takes several
 * steps: it is laid out under the picture, measured in a queued call, and then the window may grow
 * or the keypad move to the side. m_keypadSerial ties those late steps to the showing that asked
 * for them.
 */
#include "cloud/ui/tab_screen_page.h"

#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/coroutine.h"
#include "cloud/ui/cloud_controls.h"
#include "cloud/ui/cloud_tabs_page.h"
#include "kit/app_scope.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/text_block.h"
#include "kit/toast.h"
#include "library/app_settings.h"
#include "play/keypad_layout.h"
#include "play/ui/keypad_view.h"
#include "startup/app_services.h"
#include "startup/app_visibility.h"

namespace {

// A name of blanks counts as no name: tab number 12 is then titled "Tab #12".
QString screenPageTitle(const CloudTab& tab) {
  const QString name = tab.name.trimmed();
  return name.isEmpty() ? QStringLiteral("Tab #") + QString::number(tab.number) : name;
}

}  // namespace

TabScreenView::TabScreenView(TabScreenSession& session, QWidget* parent) : QWidget(parent), m_session(session) {
  setObjectName(QStringLiteral("cloud-screen"));
  // Strong focus lets a click or the Tab key bring the PC keys to this view.
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, move events come only while a button is held, which is all a drag needs.
  setMouseTracking(false);
  connect(&session.pacer(), &FramePacer::presented, this, [this] { update(); });
}

// 0 means there is no picture size to fit yet. pictureRect turns that into an empty box, which the
// painting and pointer code test for.
double TabScreenView::scale() const {
  const RfbClient* client = m_session.client();
  if (!client || client->pictureWidth() < 1) return 0;
  return screenFitScale(width(), height(), client->pictureWidth(), client->pictureHeight());
}

// Centres the scaled picture and leaves equal margins. A 720 x 1280 picture at scale 0.5 in a 1000
// x 640 view is 360 x 640 and starts at x = 320, y = 0.
QRectF TabScreenView::pictureRect() const {
  const RfbClient* client = m_session.client();
  const double s = scale();
  if (!client || s <= 0) return {};
  const double w = client->pictureWidth() * s, h = client->pictureHeight() * s;
  return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void TabScreenView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x11, 0x11, 0x11));
  const QRectF box = pictureRect();
  const QImage& picture = m_session.pacer().presentedPicture();
  // A picture of an earlier connection is not shown as live: the overlay stands in for it.
  if (box.isEmpty() || picture.isNull() || !m_session.showsPicture()) return;
  // Nearest pixel: a phone screen's pixels stay sharp however far it is scaled.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(box, picture);
  if (const std::optional<QString>& line = m_session.statsLine()) {
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    // Only the size of this rectangle is used: a text of 100 x 13 gives a badge of 112 x 19. It is
    // placed 6 pixels inside the picture's corner, not the view's, so it follows the picture when
    // there are margins.
    const QRectF text = p.fontMetrics().boundingRect(*line).adjusted(-6, -3, 6, 3);
    const QRectF badge(box.topLeft() + QPointF(6, 6), text.size());
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawRoundedRect(badge, 6, 6);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, *line);
  }
}

// Call it only when pictureRect is not empty: the client is dereferenced without a check. The
// box's corner is taken off first, so with the picture starting at x = 320 a click at x = 500 is
// passed on as 180, still in view pixels, together with the scale.
QPoint TabScreenView::framebufferPoint(QPointF viewPos) const {
  const RfbClient* client = m_session.client();
  const QRectF box = pictureRect();
  return screenPointAt(viewPos.x() - box.left(), viewPos.y() - box.top(), scale(), client->pictureWidth(),
                       client->pictureHeight());
}

void TabScreenView::mousePressEvent(QMouseEvent* e) {
  // Focus is taken before the checks, so a click with another button or before the first picture
  // still directs the PC keys here.
  setFocus(Qt::MouseFocusReason);
  if (e->button() != Qt::LeftButton || pictureRect().isEmpty()) return;
  m_session.pointerPress(framebufferPoint(e->position()));
}

void TabScreenView::mouseMoveEvent(QMouseEvent* e) {
  // A drag counts only if the session already holds the pointer, so a press made before there was
  // a picture does not turn into a touch halfway.
  if (!(e->buttons() & Qt::LeftButton) || !m_session.pointerHeld() || pictureRect().isEmpty()) return;
  m_session.pointerPress(framebufferPoint(e->position()));
}

void TabScreenView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // Has to be asked before pointerRelease, which ends the hold; a release without a held pointer
  // is not noted as input.
  if (m_session.pointerHeld()) m_session.pacer().noteInput();
  m_session.pointerRelease();
}

void TabScreenView::leaveEvent(QEvent*) {
  // With the left button down Qt keeps sending the mouse events here even outside the view, so a
  // drag past the edge goes on. With the button up, a pointer still held is let go.
  if (!QGuiApplication::mouseButtons().testFlag(Qt::LeftButton)) m_session.pointerRelease();
}

void TabScreenView::focusOutEvent(QFocusEvent*) {}

// The keypad modifier tells the number pad's digits from those of the top row, which share key
// codes. A key the session does not take goes to QWidget, which ignores it so that the parent can
// handle it.
void TabScreenView::keyPressEvent(QKeyEvent* e) {
  if (!m_session.pcKey(e->key(), e->modifiers().testFlag(Qt::KeypadModifier), e->text(), true, e->isAutoRepeat()))
    QWidget::keyPressEvent(e);
}

void TabScreenView::keyReleaseEvent(QKeyEvent* e) {
  // Auto-repeat comes as release and press pairs; the press stands for both.
  if (e->isAutoRepeat()) return;
  if (!m_session.pcKey(e->key(), e->modifiers().testFlag(Qt::KeypadModifier), e->text(), false, false))
    QWidget::keyReleaseEvent(e);
}

// The account is dereferenced at once, so it must not be null.
TabScreenPage::TabScreenPage(AccountController* account, const CloudTab& tab, QWidget* parent)
    : TabScreenPage(std::make_unique<TabScreenSession>(*account, tab), parent) {}

// m_tabId is read from the session before the pointer is moved away. This relies on m_tabId being
// declared before m_session in the class, as members are initialised in that order.
TabScreenPage::TabScreenPage(std::unique_ptr<TabScreenSession> session, QWidget* parent)
    : QWidget(parent), m_tabId(session->tab().id), m_session(std::move(session)) {
  setObjectName(QStringLiteral("tabScreenPage"));
  // The widgets must exist before the signals are connected, since rebuild uses them without
  // checks.
  build();
  connect(m_session.get(), &TabScreenSession::changed, this, &TabScreenPage::rebuild);
  connect(m_session.get(), &TabScreenSession::toast, this, [this](const QString& text, bool ok) {
    showToast(this, text, ok ? ToastType::Success : ToastType::Error);
  });
  connect(m_session.get(), &TabScreenSession::closeRequested, this, [this] {
    if (PageStack* stack = PageStack::of(this)) stack->pop();
  });
  if (AppVisibility* visibility = AppVisibility::instance()) {
    // The signal reports only later changes, so the present state is handed over first.
    m_session->setAppHidden(visibility->hidden());
    connect(visibility, &AppVisibility::hiddenChanged, m_session.get(), &TabScreenSession::setAppHidden);
  }
  rebuild();
}

TabScreenPage::~TabScreenPage() {
  // The session's answers still on their way find it closed.
  disconnect(m_session.get(), nullptr, this, nullptr);
  // Held keys are let go while the session is still open, as their key-up goes through keypadKey.
  // It cannot wait for the keypad's own destruction: child widgets are deleted after the members,
  // when m_session is already gone.
  if (m_keypad) m_keypad->releaseAllPointers();
  m_session->close();
  shrinkWindow();
}

void TabScreenPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A page can be shown again after being covered or hidden; the settings connection and the start
  // must happen once.
  if (m_started) return;
  m_started = true;
  if (AppServices* services = AppScope::find(this); services && services->settings) {
    AppSettings* settings = services->settings;
    m_session->setShowStats(settings->values().showStats);
    // A change made while the viewer is open (in another window or the settings) applies now.
    connect(settings, &AppSettings::changed, this, [this, settings] { m_session->setShowStats(settings->values().showStats); });
  }
  // Started after the statistics switch is set, so the session begins with the user's choice.
  m_session->start();
  m_view->setFocus(Qt::OtherFocusReason);
}

// Builds the bar above a body that holds the picture area, the keypad panel and the side column,
// in that order; setKeypadBeside relies on it. Stop and restart get their actions from rebuild,
// not here. Widgets made with the page as parent move to barBox or inner when the layout is set on
// those.
void TabScreenPage::build() {
  const CloudTab& tab = m_session->tab();
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(4, 2, 4, 2);
  bar->setSpacing(0);
  bar->addWidget(new BackArrowButton(this));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  titles->addWidget(new TextBlock(screenPageTitle(tab), 17, 700, TextRole::Normal, 1, this));
  m_subtitle = new TextBlock({}, 12, 600, TextRole::Muted, 1, this);
  titles->addWidget(m_subtitle);
  bar->addLayout(titles, 1);
  m_stop = new ScreenToolButton(AppIcon::Power, ButtonPalette::orange(), QStringLiteral("Tắt Tab"), {}, this);
  m_restart = new ScreenToolButton(AppIcon::Refresh, ButtonPalette::violet(), QStringLiteral("Khởi Động Lại"), {}, this);
  m_keypadToggle = new ScreenToolButton(AppIcon::Keyboard, ButtonPalette::grey(), QStringLiteral("Hiện Bàn Phím"),
                                        [this] { setKeypadShown(true); }, this);
  m_keypadToggle->setObjectName(QStringLiteral("showKeypad"));
  m_keypadHide = new ScreenToolButton(AppIcon::KeyboardHide, ButtonPalette::grey(), QStringLiteral("Ẩn Bàn Phím"),
                                      [this] { setKeypadShown(false); }, this);
  m_keypadHide->setObjectName(QStringLiteral("hideKeypad"));
  m_keypadHide->hide();
  bar->addWidget(m_stop);
  bar->addSpacing(8);
  bar->addWidget(m_restart);
  bar->addSpacing(4);
  bar->addWidget(m_keypadToggle);
  bar->addWidget(m_keypadHide);
  auto* barBox = new QWidget(this);
  barBox->setFixedHeight(48);
  barBox->setLayout(bar);

  m_area = new QWidget(this);
  m_view = new TabScreenView(*m_session, m_area);
  // The overlay shares the view's cell and covers it.
  m_areaGrid = new QGridLayout(m_area);
  m_areaGrid->setContentsMargins(0, 0, 0, 0);
  m_areaGrid->addWidget(m_view, 0, 0);
  m_keypadPanel = new QWidget(this);
  auto* keypadLayout = new QVBoxLayout(m_keypadPanel);
  keypadLayout->setContentsMargins(8, 8, 8, 8);
  m_keypad = new KeypadGrid(m_keypadPanel);
  m_keypad->setObjectName(QStringLiteral("cloudKeypad"));
  m_keypad->setOnKey([this](int code, bool down) { m_session->keypadKey(code, down); });
  keypadLayout->addWidget(m_keypad);
  m_keypadPanel->hide();

  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(barBox);
  // A plain QBoxLayout, because its direction is switched at run time to put the keypad under or
  // beside the picture.
  m_body = new QBoxLayout(QBoxLayout::TopToBottom);
  m_body->setSpacing(0);
  m_body->addWidget(m_area, 1);
  m_body->addWidget(m_keypadPanel);
  m_keypadSide = new QScrollArea(this);
  m_keypadSide->setObjectName(QStringLiteral("keypadSideColumn"));
  m_keypadSide->setFrameShape(QFrame::NoFrame);
  m_keypadSide->setWidgetResizable(true);
  m_keypadSide->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_keypadSide->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_keypadSide->setFixedWidth(int(kKeypadSideWidth));
  // Lets the page background show through the column.
  m_keypadSide->viewport()->setAutoFillBackground(false);
  m_keypadSide->hide();
  m_body->addWidget(m_keypadSide);
  column->addLayout(m_body, 1);
  auto* background = new PageBackground(nullptr, this);
  auto* inner = new QWidget(background);
  inner->setLayout(column);
  background->setChild(inner);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(background);
}

// Both ways start by putting the keypad back under the picture; only placeKeypad moves it to the
// side. When shown, the key size, hidden keys and layout are read from the settings afresh, with
// default values if there are none.
void TabScreenPage::setKeypadShown(bool shown) {
  if (shown == m_keypadShown) return;
  m_keypadShown = shown;
  // Makes any measuring or growth answer still pending from an earlier showing stale.
  ++m_keypadSerial;
  if (shown) {
    KeypadGridInputs in;
    GameSettings keypad;
    if (AppServices* services = AppScope::find(this); services && services->settings)
      keypad = services->settings->values().keypadDefault.value_or(GameSettings{});
    in.keySize = keypad.keySize;
    in.hiddenKeys = keypad.hiddenKeys;
    in.layout = normalizeKeyLayout(keypad.keyLayout);
    in.opacity = 1.0;
    in.haptics = true;
    m_keypad->setInputs(in);
  } else {
    // A held key lets go before the keypad goes.
    m_keypad->releaseAllPointers();
  }
  setKeypadBeside(false);
  m_keypadPanel->setVisible(shown);
  m_keypadToggle->setVisible(!shown);
  m_keypadHide->setVisible(shown);
  rebuild();
  if (shown) {
    // Measured once the panel is laid out.
    const int serial = m_keypadSerial;
    QPointer<TabScreenPage> self(this);
    QMetaObject::invokeMethod(this, [self, serial] {
      if (self && self->m_keypadSerial == serial) self->placeKeypad();
    }, Qt::QueuedConnection);
  } else {
    // Hiding gives back the room that the window gained for the keypad.
    shrinkWindow();
  }
  // The keypad buttons may have taken the focus; without this the PC keys would stop reaching the
  // tab.
  m_view->setFocus(Qt::OtherFocusReason);
}

// Moves the one keypad panel between the body and the scrolling column. The widget checks make a
// repeated call leave the panel where it is, and only the beside flag of the keypad's inputs
// changes.
void TabScreenPage::setKeypadBeside(bool beside) {
  m_keypadBeside = beside;
  m_body->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  m_keypad->setInputs([&] {
    KeypadGridInputs in = m_keypad->inputs();
    in.beside = beside;
    return in;
  }());
  if (beside) {
    // Into the scrolling column, as wide as its viewport.
    if (m_keypadSide->widget() != m_keypadPanel) {
      // Taken out of the body first, so that the panel is not managed by two parents; setWidget
      // then gives it to the scroll area.
      m_body->removeWidget(m_keypadPanel);
      m_keypadSide->setWidget(m_keypadPanel);
    }
    m_keypadPanel->layout()->setContentsMargins(12, 8, 12, 8);
    // Qt hides a widget when its parent changes, so it has to be shown again explicitly.
    m_keypadPanel->setVisible(m_keypadShown);
    m_keypadSide->setVisible(m_keypadShown);
  } else {
    if (m_keypadSide->widget() == m_keypadPanel) {
      // takeWidget leaves the panel without a parent, and the insertion gives it one again. Index
      // 1 is between the picture area and the side column. The panel is hidden after this, and
      // setKeypadShown sets its visibility next.
      m_keypadSide->takeWidget();
      m_body->insertWidget(1, m_keypadPanel);
    }
    m_keypadSide->hide();
    m_keypadPanel->layout()->setContentsMargins(8, 8, 8, 8);
  }
}

// Runs from the queued call, when the panel's height is known. A panel without height gives
// nothing to measure, so the keypad then stays below and the window keeps its size.
void TabScreenPage::placeKeypad() {
  if (!m_keypadShown || m_keypadPanel->height() <= 0) return;
  // A fresh one each time: it remembers where it put the keypad last.
  m_sizer = std::make_unique<KeypadController>(AppScope::find(this), QString(), false, &processKeypadWindow());
  m_sizer->setAreaHeight(m_keypadPanel->height());
  const int serial = m_keypadSerial;
  QPointer<TabScreenPage> self(this);
  // The answer may come after the keypad was hidden or shown anew, so it counts only for the same
  // serial. The page as context makes it run on the page's thread.
  m_sizer->growForKeypad(processKeypadWindow().logicalSize()).then(this, [self, serial](std::optional<KeypadGrowth> g) {
    if (!self || self->m_keypadSerial != serial || !self->m_keypadShown) return;
    // A growth of zero both ways is not recorded, so shrinkWindow has nothing to undo.
    if (g && (g->width > 0 || g->height > 0)) self->m_growth = g;
    if (self->m_sizer->keypadBeside()) self->setKeypadBeside(true);
    self->rebuild();
  });
}

// The exchange clears the record, so hiding the keypad and then closing the page gives the room
// back once. A growth of 0 x 300 is passed back as -300 in height, counted from the window's
// present size and not from a remembered one.
void TabScreenPage::shrinkWindow() {
  const std::optional<KeypadGrowth> g = std::exchange(m_growth, std::nullopt);
  if (!g) return;
  KeypadWindow& window = processKeypadWindow();
  window.growBy(window.logicalSize(), -g->width, -g->height);
}

// Can run at any time and often: texts and button actions are simply set again, while the overlay
// is replaced only when its key changes.
void TabScreenPage::rebuild() {
  TabScreenSession& s = *m_session;
  const CloudTab& tab = s.tab();
  QStringList subtitle;
  if (tab.gameName && !tab.gameName->trimmed().isEmpty()) subtitle.append(tab.gameName->trimmed());
  if (const QString size = s.sizeText(); !size.isEmpty()) subtitle.append(size);
  m_subtitle->setText(subtitle.join(QStringLiteral(" · ")));
  const bool busy = s.busy();
  // While the session is busy both buttons get an empty action, so a second stop or restart cannot
  // be asked for.
  m_stop->setOnPressed(busy ? KitAction{} : KitAction([this] { confirmAction(CloudTabAction::stop); }));
  m_restart->setOnPressed(busy ? KitAction{} : KitAction([this] { confirmAction(CloudTabAction::restart); }));
  m_stop->update();
  m_restart->update();

  // The overlay: an error, a connection without its first picture, or none.
  QString key;
  if (s.errorText())
    key = QStringLiteral("error:") + *s.errorText();
  else if (!s.showsPicture())
    key = QStringLiteral("busy");
  // The key holds the error's text, so a different error brings a new overlay while the same state
  // keeps the present one. An error wins over a missing picture, and an empty key means no
  // overlay.
  if (key != m_overlayKey) {
    m_overlayKey = key;
    // Deleted later, not at once, because this may run from a press on the overlay's own retry
    // button.
    if (m_overlay) m_overlay->deleteLater();
    m_overlay = nullptr;
    if (s.errorText()) {
      auto* again = new AppButton(AppIcon::Refresh, QStringLiteral("Kết Nối Lại"), ButtonPalette::green(), 40);
      again->setOnPressed([this] { m_session->connectScreen(); });
      m_overlay = new ScreenStatusOverlay(AppIcon::CloudOff, *s.errorText(), again, false, m_area);
    } else if (!key.isEmpty()) {
      m_overlay = new ScreenStatusOverlay(AppIcon::CloudSync, QStringLiteral("Đang Mở Màn Hình Tab…"), nullptr, true,
                                          m_area);
    }
    if (m_overlay) {
      m_areaGrid->addWidget(m_overlay, 0, 0);
      // A widget added to a parent that is already visible stays hidden until shown, and raise
      // puts it above the view in the same cell.
      m_overlay->show();
      m_overlay->raise();
    }
  }
  m_view->update();
}

// Any action other than stop gets the restart dialog.
void TabScreenPage::confirmAction(CloudTabAction action) {
  const CloudTab& tab = m_session->tab();
  const QString label = tabShortName(tab);
  const bool stop = action == CloudTabAction::stop;
  QFuture<bool> asked =
      stop ? showConfirmDialog(this, QColor(0xDC2626), AppIcon::Power,
                               QStringLiteral("Game Trên Tab ") + label + QStringLiteral(" Sẽ Dừng Tới Khi Bật Lại."),
                               QStringLiteral("Tắt Tab"), QStringLiteral("Tắt Tab?"))
           : showConfirmDialog(this, QColor(0xF59E0B), AppIcon::Refresh,
                               QStringLiteral("Game Trên Tab ") + label + QStringLiteral(" Sẽ Tắt Rồi Mở Lại."),
                               QStringLiteral("Khởi Động Lại"), QStringLiteral("Khởi Động Lại Tab?"));
  QPointer<TabScreenPage> self(this);
  corofuture::whenSettled(asked, [self, asked, action]() mutable {
    bool yes = false;
    // A dialog that ends with an exception counts as a no.
    try {
      yes = corofuture::settledValue(asked);
    } catch (...) {
    }
    // The page, and the session with it, may have gone while the dialog was open.
    if (!self || !yes) return;
    self->m_session->runAction(action);
  });
}
