#include "play/ui/game_canvas.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <cstring>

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

int GameCanvas::wholeScale(const FrameRect& r) const {
  if (m_smooth || m_image.isNull() || m_image.depth() != 32) return 0;
  const double ps = devicePixelRatioF() * uiZoomOf(this);
  const double k = (r.right - r.left) * ps / m_image.width();
  const double kh = (r.bottom - r.top) * ps / m_image.height();
  const double rk = std::round(k);
  auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
  if (rk < 2 || rk > 16 || !whole(k) || std::abs(kh - rk) > 1e-6 || !whole(r.left * ps) || !whole(r.top * ps)) return 0;
  return int(rk);
}

namespace {

// Each game pixel repeated k times across and each row k times down, into out (kept from frame
// to frame: a new buffer of this size each frame costs its page faults): the whole-factor scale
// that Qt's general scaler would spend far longer on.
void scaleByWhole(const QImage& image, int k, QImage& out) {
  const int w = image.width(), h = image.height();
  if (out.width() != w * k || out.height() != h * k || out.format() != image.format()) {
    out = QImage(w * k, h * k, image.format());
  }
  if (out.isNull()) return;
  for (int y = 0; y < h; ++y) {
    const auto* from = reinterpret_cast<const quint32*>(image.constScanLine(y));
    auto* row = reinterpret_cast<quint32*>(out.scanLine(y * k));
    for (int x = 0; x < w; ++x) {
      const quint32 v = from[x];
      for (int i = 0; i < k; ++i) *row++ = v;
    }
    const uchar* first = out.constScanLine(y * k);
    for (int i = 1; i < k; ++i) std::memcpy(out.scanLine(y * k + i), first, size_t(w) * k * 4);
  }
}

}  // namespace

FrameRect GameCanvas::frameRect() const {
  if (m_image.isNull()) return {};
  return fitGameRect(width(), height(), m_image.width(), m_image.height(), m_mode, devicePixelRatioF() * uiZoomOf(this));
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
    if (const int k = wholeScale(r)) {
      if (m_scaledStale || m_scaled.width() != m_image.width() * k || m_scaled.height() != m_image.height() * k) {
        scaleByWhole(m_image, k, m_scaled);
        m_scaledStale = false;
      }
      m_scaled.setDevicePixelRatio(devicePixelRatioF() * uiZoomOf(this));
      p.drawImage(frame.topLeft(), m_scaled);
    } else {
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
