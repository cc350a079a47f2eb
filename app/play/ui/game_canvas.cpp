#include "play/ui/game_canvas.h"

#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

#include "base/timing.h"
#include "kit/app_theme.h"
#include "kit/overlay_host.h"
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
  m_frames = m_session->subscribeFrames(this, [this](const FrameImage& frame) {
    ++m_arrived;
    m_decoder.onFrame(frame);
  });
  m_noFrameTimer = appClock().singleShot(kNoFrameMs, this, [this] {
    if (m_image.isNull()) {
      m_starting = true;
      update();
    }
  });
}

void GameCanvas::showImage(const QImage& image) {
  const bool sameSize = !m_image.isNull() && image.size() == m_image.size() && !m_starting;
  m_image = image;
  m_scaledStale = true;
  m_paintedCurrent = false;
  m_starting = false;
  // The start-up measurements end at the first game picture on the screen.
  if (m_shown++ == 0 && timingEnabled()) afterNextFrame(this, [] { logTiming(QStringLiteral("game-frame")); });
  // A new picture of the same size changes nothing outside its rectangle.
  const FrameRect r = frameRect();
  if (sameSize && !r.isEmpty()) {
    updatePicture(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top).toAlignedRect());
  } else {
    update();
  }
}

void GameCanvas::updatePicture(const QRect& rect) {
  const QRect r = rect & this->rect();
  if (r.isEmpty() || !isVisible() || !updatesEnabled()) return;
  // Inside the UI zoom the rectangle goes to the view's viewport as it is: an update through the
  // view's scene is padded by a pixel on every side, which brought the bars above and below the
  // picture (their text and buttons) into every frame's paint.
  UiZoomView* view = nullptr;
  for (QWidget* p = parentWidget(); p && !view; p = scopeParent(p)) view = qobject_cast<UiZoomView*>(p);
  QWidget* content = view ? view->content() : nullptr;
  if (!content || !content->isAncestorOf(this)) {
    update(r);
    return;
  }
  const QRectF inContent(mapTo(content, r.topLeft()), r.size());
  view->viewport()->update(view->viewportTransform().mapRect(inContent).toAlignedRect());
}

FrameRect GameCanvas::frameRect() const {
  if (m_image.isNull()) return {};
  return fitGameRect(width(), height(), m_image.width(), m_image.height(), m_mode, devicePixelRatioF() * uiZoomOf(this));
}

bool GameCanvas::paintScaled(QPainter& p, const QRectF& frame) {
  // Smoothing, a rotation or a mirror are left to the painter.
  const QTransform device = p.deviceTransform();
  if (m_smooth || device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0) return false;
  const QRectF target = device.mapRect(frame);
  // Straight into the window's pixels where the painter draws into an image of them: the
  // picture written once, only where this paint may draw (the engine's clip, in those pixels).
  QPaintEngine* engine = p.paintEngine();
  QPaintDevice* into = engine ? engine->paintDevice() : nullptr;
  if (engine && engine->type() == QPaintEngine::Raster && into && into->devType() == QInternal::Image &&
      !p.hasClipping() && p.opacity() == 1.0 && p.compositionMode() == QPainter::CompositionMode_SourceOver) {
    auto* image = static_cast<QImage*>(into);
    const QRegion clip = engine->systemClip().isEmpty() ? QRegion(image->rect()) : engine->systemClip();
    if (m_scaler.scaleInto(m_image, target, *image, clip)) return true;
  }
  if (m_scaledStale || target != m_scaledTarget || m_scaledAt.isEmpty()) {
    m_scaledAt = m_scaler.scale(m_image, target, m_scaled);
    m_scaledTarget = target;
    m_scaledStale = false;
  }
  if (m_scaledAt.isEmpty()) return false;
  // The scaled picture goes onto the screen's pixels as they are: a world transform that
  // leaves the device transform a plain translation to its corner (the zoom view's scale
  // undone). It is placed a quarter pixel in, so that a rounding error of the inverse lands on
  // the same pixel whichever way the painter rounds.
  const QTransform world = p.worldTransform();
  const QTransform rest = world.inverted() * device;
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.setWorldTransform(QTransform::fromTranslate(m_scaledAt.left() + 0.25, m_scaledAt.top() + 0.25) * rest.inverted());
  const bool plain = p.deviceTransform().type() <= QTransform::TxTranslate;
  if (plain) p.drawImage(QPointF(0, 0), m_scaled);
  p.restore();
  return plain;
}

void GameCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const FrameRect r = frameRect();
  if (!m_image.isNull() && !r.isEmpty()) {
    const QRectF frame(r.left, r.top, r.right - r.left, r.bottom - r.top);
    // The picture covers its rectangle, so only the letterbox margins are filled; each band
    // reaches a pixel into the picture, which paints over it, so no edge pixel is left out.
    const double w = width(), h = height();
    const double top = std::max(0.0, r.top + 1), bottom = std::min(h, r.bottom - 1);
    if (r.top > 0) p.fillRect(QRectF(0, 0, w, top), Qt::black);
    if (r.bottom < h) p.fillRect(QRectF(0, bottom, w, h - bottom), Qt::black);
    if (r.left > 0) p.fillRect(QRectF(0, 0, std::max(0.0, r.left + 1), h), Qt::black);
    if (r.right < w) {
      const double right = std::min(w, r.right - 1);
      p.fillRect(QRectF(right, 0, w - right, h), Qt::black);
    }
    m_lastOwn = paintScaled(p, frame);
    if (!m_lastOwn) {
      p.setRenderHint(QPainter::SmoothPixmapTransform, m_smooth);
      p.drawImage(frame, m_image);
    }
    if (!m_paintedCurrent) {
      m_paintedCurrent = true;
      if (++m_painted % kShownMarkEvery == 0 && timingEnabled())
        logTiming(QStringLiteral("shown %1 cpu-us %2 arrived %3").arg(m_painted).arg(processCpuMicros()).arg(m_arrived));
    }
  } else {
    p.fillRect(rect(), Qt::black);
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
