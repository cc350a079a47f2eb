// GameCanvas: the running game's picture. It listens to the frames of one session, decodes them
// off the UI thread (one at a time, the newest pending), paints the image scaled into its area by
// the scale mode without smoothing, and turns mouse presses, drags and releases over the picture
// into pointer events in game pixels. A session that has sent no frame after 700 ms shows a
// spinner and "Đang Khởi Động Game…". With timing on (base/timing.h) it marks its first picture
// on the screen ("game-frame") and every kShownMarkEvery-th picture painted ("shown <n> cpu-us
// <process CPU time> arrived <frames the session gave>"), from which the window benchmark takes
// CPU time per shown frame.
#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

#include "library/game_settings.h"
#include "play/frame_decoder.h"
#include "play/picture_scale.h"
#include "play/play_geometry.h"
#include "base/app_clock.h"

class CoreSession;
class QPainter;

class GameCanvas final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(GameCanvas)

 public:
  explicit GameCanvas(QWidget* parent = nullptr);
  ~GameCanvas() override;

  void setSession(std::shared_ptr<CoreSession> session);
  void setLive(bool live);
  void setScaleMode(ScaleMode mode);
  void setSmooth(bool smooth);

  const QImage& image() const { return m_image; }
  FrameRect frameRect() const;
  bool isStarting() const { return m_starting; }
  FrameDecodeQueue& decoder() { return m_decoder; }
  quint64 framesShown() const { return m_shown; }
  // Pictures painted, each counted once however often it is painted.
  quint64 framesPainted() const { return m_painted; }
  // The last paint copied the canvas's own scaled picture (not the painter's scaled draw).
  bool lastPaintScaledOwn() const { return m_lastOwn; }
  // One pointer event at a position in the canvas (also what the mouse handlers do); false
  // when it reached no game pixel.
  bool sendPointer(PointerPhase phase, QPointF position);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void subscribe();
  void showImage(const QImage& image);
  // Repaints this rectangle of the canvas (the picture's, for a new picture of the same size).
  void updatePicture(const QRect& rect);
  // Draws the picture unsmoothed into frame through the canvas's own scaler, copied onto the
  // screen's pixels 1:1; false (nothing drawn) where the painter must scale it.
  bool paintScaled(QPainter& p, const QRectF& frame);

  std::shared_ptr<CoreSession> m_session;
  bool m_live = true;
  ScaleMode m_mode = ScaleMode::fit;
  bool m_smooth = false;
  QImage m_image;
  // m_image scaled to the screen pixels m_scaledAt, made on the first paint that needs it.
  PictureScaler m_scaler;
  QImage m_scaled;
  QRectF m_scaledTarget;
  QRect m_scaledAt;
  bool m_scaledStale = true;
  bool m_lastOwn = false;
  FrameDecodeQueue m_decoder;
  QMetaObject::Connection m_frames;
  std::unique_ptr<TimerHandle> m_noFrameTimer;
  bool m_starting = false;
  bool m_pressed = false;
  quint64 m_shown = 0;
  quint64 m_painted = 0;
  quint64 m_arrived = 0;  // frames of the session, painted or not
  bool m_paintedCurrent = false;  // the current picture has been painted
};

inline constexpr quint64 kShownMarkEvery = 30;

inline constexpr int kNoFrameMs = 700;
inline constexpr char16_t kGameStartingText[] = u"Đang Khởi Động Game…";
