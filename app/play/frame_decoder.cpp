#include "play/frame_decoder.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

QImage frameToRgb32(const FrameImage& frame) {
  if (frame.isNull()) return {};
  // Game frames are opaque; the painter draws RGB32 without a conversion per paint. The view
  // over the frame's memory is only read: the conversion writes the image's own pixels.
  const QImage view(frame.rgba(), frame.width(), frame.height(), frame.width() * 4, QImage::Format_RGBA8888);
  return view.convertToFormat(QImage::Format_RGB32);
}

FrameDecodeQueue::FrameDecodeQueue(QObject* parent) : QObject(parent) {
  m_decoder = [](const FrameImage& frame) { return QtConcurrent::run([frame] { return frameToRgb32(frame); }); };
}

void FrameDecodeQueue::onFrame(const FrameImage& frame) {
  if (frame.isNull()) return;
  if (m_decoding) {
    m_pending = frame;
    return;
  }
  start(frame);
}

void FrameDecodeQueue::reset() {
  m_pending.reset();
  m_decoding = false;
  ++m_generation;
}

void FrameDecodeQueue::start(const FrameImage& frame) {
  m_decoding = true;
  ++m_started;
  const quint64 generation = m_generation;
  QFuture<QImage> f;
  try {
    f = m_decoder(frame);
  } catch (...) {
    m_decoding = false;
    return;
  }
  // The queue goes with its page while a decode may still run on the pool: the continuation is
  // attached to the application, which outlives it, and checks the queue is still there (a
  // context gone before the future finishes is a fatal assertion in Qt's own checks).
  QPointer<FrameDecodeQueue> self(this);
  f.then(QCoreApplication::instance(), [self, generation](QFuture<QImage> done) {
    if (!self || generation != self->m_generation) return;
    self->m_decoding = false;
    QImage image;
    try {
      image = done.result();
    } catch (...) {
    }
    if (!image.isNull()) Q_EMIT self->decoded(image);
    if (std::optional<FrameImage> next = std::exchange(self->m_pending, std::nullopt)) self->start(*next);
  });
}
