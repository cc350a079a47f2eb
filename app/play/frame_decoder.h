// Turns a session's frames into images for the game canvas, off the UI thread, one at a time.
// At most one decode is in flight; a frame that arrives meanwhile waits in the one pending slot,
// replacing any earlier one, so a slow decode lowers the shown frame rate and never builds a
// backlog. The decode reads the frame's own memory, which nobody changes while the frame is
// held (game_core.h): the pixels are copied once, into the image. UI thread only, except the
// decode itself.
#pragma once

#include <QFuture>
#include <QImage>
#include <QObject>

#include <functional>
#include <optional>

#include "core_client/game_core.h"

// The frame as an opaque RGB32 image of its own (null for a null frame).
QImage frameToRgb32(const FrameImage& frame);

class FrameDecodeQueue final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(FrameDecodeQueue)

 public:
  // Starts the decode of a frame; the default converts its pixels to an RGB32 image (what the
  // painter draws fastest) on the thread pool. Tests give their own to hold a decode open.
  using Decoder = std::function<QFuture<QImage>(const FrameImage& frame)>;

  explicit FrameDecodeQueue(QObject* parent = nullptr);
  void setDecoder(Decoder decoder) { m_decoder = std::move(decoder); }

  void onFrame(const FrameImage& frame);
  // Drops the pending frame and ignores a decode still running.
  void reset();

  bool isDecoding() const { return m_decoding; }
  bool hasPending() const { return m_pending.has_value(); }
  quint64 decodesStarted() const { return m_started; }

 Q_SIGNALS:
  // One image per decoded frame, in order.
  void decoded(const QImage& image);

 private:
  void start(const FrameImage& frame);

  Decoder m_decoder;
  bool m_decoding = false;
  std::optional<FrameImage> m_pending;
  quint64 m_generation = 0;
  quint64 m_started = 0;
};
