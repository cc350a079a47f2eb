#include "play/ui/game_canvas.h"

#include <QMouseEvent>
#include <QPainter>

#include "kit/app_theme.h"
#include "kit/ui_zoom_view.h"
#include "core_client/game_core.h"

GameCanvas::GameCanvas(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
  connect(&m_decoder, &FrameDecodeQueue::decoded, this, &GameCanvas::showImage);
}

GameCanvas::~GameCanvas() {
  QObject::disconnect(m_frames);
  m_decoder.reset();
}

void GameCanvas::setSession(std::shared_ptr<CoreSession> session) {
  if (session == m_session) return;
  m_session = std::move(session);
  subscribe();
}

void GameCanvas::setLive(bool live) {
  if (live == m_live) return;
  m_live = live;
  subscribe();
}

void GameCanvas::setScaleMode(ScaleMode mode) {
  if (mode == m_mode) return;
  m_mode = mode;
  update();
}

void GameCanvas::setSmooth(bool smooth) {
  if (smooth == m_smooth) return;
  m_smooth = smooth;
  update();
}

void GameCanvas::subscribe() {
  QObject::disconnect(m_frames);
  m_noFrameTimer.reset();
  m_decoder.reset();
  if (m_starting) {
    m_starting = false;
    update();
  }
  if (!m_live || !m_session) return;
  m_frames = m_session->subscribeFrames(this, [this](const FrameImage& frame) { m_decoder.onFrame(frame); });
  m_noFrameTimer = appClock().singleShot(kNoFrameMs, this, [this] {
    if (m_image.isNull()) {
      m_starting = true;
      update();
    }
  });
}

void GameCanvas::showImage(const QImage& image) {
  m_image = image;
  m_starting = false;
  ++m_shown;
  update();
}

FrameRect GameCanvas::frameRect() const {
  if (m_image.isNull()) return {};
  return fitGameRect(width(), height(), m_image.width(), m_image.height(), m_mode, devicePixelRatioF() * uiZoomOf(this));
}

void GameCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  const FrameRect r = frameRect();
  if (!m_image.isNull() && !r.isEmpty()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_smooth);
    p.drawImage(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top), m_image);
  }
  if (m_image.isNull() && m_starting) {
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QRectF spinner(centre.x() - 14, centre.y() - 34, 28, 28);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(Qt::white, 0.7), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(spinner, 90 * 16, -270 * 16);
    p.setFont(appFont(14, 500));
    p.setPen(withAlpha(Qt::white, 0.7));
    p.drawText(QRectF(0, centre.y() + 6, width(), 24), Qt::AlignHCenter | Qt::AlignTop,
               QString::fromUtf16(kGameStartingText));
  }
}

bool GameCanvas::sendPointer(PointerPhase phase, QPointF position) {
  if (!m_session || m_image.isNull()) return false;
  const std::optional<QPoint> at =
      mapPointer(frameRect(), m_image.width(), m_image.height(), position.x(), position.y(), phase);
  if (!at) return false;
  m_session->pointer(phase, at->x(), at->y());
  return true;
}

void GameCanvas::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  // A press on the border reaches no game, and neither do its drag and release.
  m_pressed = sendPointer(PointerPhase::Down, e->position());
}

void GameCanvas::mouseMoveEvent(QMouseEvent* e) {
  if (!m_pressed) return QWidget::mouseMoveEvent(e);
  sendPointer(PointerPhase::Move, e->position());
}

void GameCanvas::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !m_pressed) return QWidget::mouseReleaseEvent(e);
  m_pressed = false;
  sendPointer(PointerPhase::Up, e->position());
}
