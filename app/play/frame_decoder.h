// Turns a session's frames into images for the game canvas, off the UI thread, one at a time.
// At most one decode is in flight; a frame that arrives meanwhile waits in the one pending slot,
// replacing any earlier one, so a slow decode lowers the shown frame rate and never builds a
// backlog. The pixels are copied out of the frame on the UI thread when its decode starts: a
// session in frame-copy mode reuses one buffer, which the next frame overwrites on the UI
// thread. UI thread only, except the decode itself.
#pragma once

#include <QFuture>
#include <QImage>
#include <QObject>

#include <functional>
#include <optional>

#include "core_client/game_core.h"

// RGBA bytes, width × height, rows from the top, into an image (Format_RGBA8888).
QImage decodeFrameBytes(QByteArray rgba, int width, int height);

class FrameDecodeQueue final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(FrameDecodeQueue)

 public:
  // Starts the decode of a frame's copied bytes; the default runs decodeFrameBytes on the
  // thread pool and converts the image to RGB32 there (what the painter draws fastest). Tests
  // give their own to hold a decode open.
  using Decoder = std::function<QFuture<QImage>(QByteArray rgba, int width, int height)>;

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
