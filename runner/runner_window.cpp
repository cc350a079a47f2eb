#include "runner_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

namespace {

// How long the window manager may take, after a programmatic restore of a maximised window,
// to settle on the size (it may pass through the old size, and apply ours before or after);
// changes within it are never the user's.
constexpr int kSettleMs = 1000;

}  // namespace

QIcon RunnerIcon() {
  QIcon icon;
  for (int side : {16, 20, 24, 32, 40, 48, 64, 96, 128, 256}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = side * 0.2;
    QPainterPath body;
    body.addRoundedRect(QRectF(0.5, 0.5, side - 1.0, side - 1.0), r, r);
    QLinearGradient fill(0, 0, 0, side);
    fill.setColorAt(0, QColor(0x2f, 0x9e, 0x8f));
    fill.setColorAt(1, QColor(0x1b, 0x5e, 0x7a));
    p.fillPath(body, fill);
    // A phone screen with a keypad dot: the player's mark.
    const QRectF screen(side * 0.28, side * 0.16, side * 0.44, side * 0.42);
    p.fillRect(screen, QColor(0xf4, 0xf1, 0xe6));
    p.setBrush(QColor(0xf4, 0xf1, 0xe6));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(side * 0.5, side * 0.74), side * 0.09, side * 0.09);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

RunnerWindow::RunnerWindow(const RunnerCommandLine& commandLine, QWidget* parent) : QWidget(parent) {
  setWindowTitle(commandLine.title);
  setWindowIcon(RunnerIcon());
  setAcceptDrops(true);
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
  // The window's minimum is the application's to set (setMinSize), not its widgets'.
  m_layout->setSizeConstraint(QLayout::SetNoConstraint);

  m_settleTimer.setSingleShot(true);
  connect(&m_settleTimer, &QTimer::timeout, this, [this] {
    m_resizingTo.reset();
    m_lastClientSize = size();
  });

  resize(commandLine.clientSize);
  QPoint pos = commandLine.origin;
  QSize outer = commandLine.clientSize;
  if (ClampToWorkArea(pos, outer)) {
    resize(outer);
    move(pos);
  } else {
    move(pos);
  }
  m_lastClientSize = size();
  // The native window exists from here on (hidden), so its handle and screen can be asked.
  winId();
  if (QWindow* w = windowHandle()) w->installEventFilter(this);
}

RunnerWindow::~RunnerWindow() = default;

void RunnerWindow::SetEventSink(EventSink sink) { m_sink = std::move(sink); }

void RunnerWindow::Send(const QString& method, const QVariant& argument) {
  if (m_sink) m_sink(method, argument);
}

void RunnerWindow::SetRootWidget(QWidget* root) {
  if (!root || m_root) return;
  m_root = root;
  m_layout->addWidget(root);
  root->show();
  show();
  ApplyMinimumSize();
  root->setFocus();
}

bool RunnerWindow::ClampToWorkArea(QPoint& framePos, QSize& frameSize) const {
  QScreen* s = screen();
  if (!s) s = QGuiApplication::primaryScreen();
  if (!s) return false;
  const QRect work = s->availableGeometry();
  if (work.isEmpty()) return false;
  frameSize = frameSize.boundedTo(work.size());
  const int right = work.x() + work.width();
  const int bottom = work.y() + work.height();
  framePos.setX(std::max(work.x(), std::min(right - frameSize.width(), framePos.x())));
  framePos.setY(std::max(work.y(), std::min(bottom - frameSize.height(), framePos.y())));
  return true;
}

std::optional<RunnerWindow::SizeResult> RunnerWindow::SetClientSizeProgrammatically(QSize client, bool onScreen) {
  const bool wasProgrammatic = m_programmatic;
  m_programmatic = true;
  const bool wasFilled = isMaximized() || isFullScreen();
  if (wasFilled) showNormal();
  client = AtLeastMinimum(client);
  if (onScreen) {
    const QRect frame = frameGeometry();
    const QSize margins(frame.width() - width(), frame.height() - height());
    QPoint pos = frame.topLeft();
    QSize outer = client + margins;
    if (ClampToWorkArea(pos, outer)) {
      client = AtLeastMinimum(outer - margins);
      resize(client);
      move(pos);
    } else {
      resize(client);
    }
  } else {
    resize(client);
  }
  if (isMinimized() || width() < 1 || height() < 1) {
    m_programmatic = wasProgrammatic;
    return std::nullopt;
  }
  m_lastClientSize = size();
  if (wasFilled) {
    // The window manager restores the maximised window on its own, to the size it had before,
    // and only then applies ours: the sizes on the way are not the user's either.
    m_resizingTo = size();
    m_settleTimer.start(kSettleMs);
  }
  m_programmatic = wasProgrammatic;
  return SizeResult{double(width()), double(height()), isMaximized()};
}

void RunnerWindow::SetMinimumClientSize(double width, double height) {
  auto side = [](double v) { return std::isfinite(v) && v > 0 ? int(std::min(v + 0.5, 16384.0)) : 0; };
  const int w = side(width);
  const int h = side(height);
  m_minimumClient = (w > 0 && h > 0) ? QSize(w, h) : QSize(0, 0);
  ApplyMinimumSize();
}

QSize RunnerWindow::MinimumClientSize() const { return m_minimumClient; }

void RunnerWindow::ApplyMinimumSize() {
  // Set on the native window only: the window manager enforces it when the user drags, and the
  // window is not resized now (QWidget::setMinimumSize would grow it at once).
  if (QWindow* w = windowHandle()) w->setMinimumSize(m_minimumClient);
}

QSize RunnerWindow::AtLeastMinimum(QSize client) const {
  return client.expandedTo(QSize(1, 1)).expandedTo(m_minimumClient);
}

bool RunnerWindow::TakeHandOver(const QString& path) {
  if (!m_sink) return false;
  Send(QStringLiteral("openWith"), path);
  return true;
}

void RunnerWindow::BringToForeground() {
  if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  if (!isVisible() && m_root) show();
  raise();
  activateWindow();
  if (m_root) m_root->setFocus();
}

void RunnerWindow::SetTopmost(bool on) {
  m_topmost = on;
  // Through the native window: QWidget::setWindowFlags would hide and re-create the window.
  if (QWindow* w = windowHandle()) w->setFlag(Qt::WindowStaysOnTopHint, on);
}

bool RunnerWindow::IsTopmost() const { return m_topmost; }

bool RunnerWindow::IsFilled() const { return isMaximized() || isFullScreen(); }

bool RunnerWindow::event(QEvent* e) {
  if (e->type() == QEvent::ScreenChangeInternal) {
    // A move to a screen of another scale resizes the window; that is never the user's resize.
    const bool was = m_programmatic;
    m_programmatic = true;
    const bool handled = QWidget::event(e);
    m_lastClientSize = size();
    m_programmatic = was;
    return handled;
  }
  return QWidget::event(e);
}

bool RunnerWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == windowHandle() && e->type() == QEvent::Expose && !m_firstFrameSeen && m_root) {
    if (windowHandle()->isExposed()) {
      m_firstFrameSeen = true;
      // After this event the window's first frame has been painted and flushed.
      QMetaObject::invokeMethod(this, [this] { if (m_firstFrame) m_firstFrame(); }, Qt::QueuedConnection);
    }
  }
  return QWidget::eventFilter(watched, e);
}

void RunnerWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ScheduleSizeCheck();
}

void RunnerWindow::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange) ScheduleSizeCheck();
}

void RunnerWindow::ScheduleSizeCheck() {
  // The size and the maximised state reach Qt as separate window-system events; judging them
  // once both are in keeps "userResized" from reporting a stale state.
  if (m_programmatic) {
    m_lastClientSize = size();
    return;
  }
  if (m_sizeCheckQueued) return;
  m_sizeCheckQueued = true;
  QMetaObject::invokeMethod(this, &RunnerWindow::CheckSize, Qt::QueuedConnection);
}

void RunnerWindow::CheckSize() {
  m_sizeCheckQueued = false;
  if (!isVisible() || isMinimized()) return;
  const QSize now = size();
  if (now == m_lastClientSize) return;
  m_lastClientSize = now;
  if (m_resizingTo) return;
  Send(QStringLiteral("userResized"), isMaximized());
}

void RunnerWindow::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  if (e->isAccepted() && m_closed) m_closed();
}

void RunnerWindow::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void RunnerWindow::dragMoveEvent(QDragMoveEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void RunnerWindow::dropEvent(QDropEvent* e) {
  // Local files as their paths; an address that is no local file (a web link) as its text, so
  // that the application can tell the user why it opens nothing for it.
  QStringList paths;
  for (const QUrl& url : e->mimeData()->urls()) {
    if (url.isLocalFile()) paths.append(url.toLocalFile());
    else if (url.isValid() && !url.isEmpty()) paths.append(url.toString());
  }
  e->acceptProposedAction();
  Send(QStringLiteral("dropFiles"), paths);
}
