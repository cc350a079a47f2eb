#include "play/frame_decoder.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

QImage decodeFrameBytes(QByteArray rgba, int width, int height) {
  if (width <= 0 || height <= 0 || rgba.size() < qsizetype(width) * height * 4) return {};
  // The image keeps the bytes alive; no second copy.
  auto* keep = new QByteArray(std::move(rgba));
  return QImage(reinterpret_cast<const uchar*>(keep->constData()), width, height, width * 4, QImage::Format_RGBA8888,
                [](void* p) { delete static_cast<QByteArray*>(p); }, keep);
}

FrameDecodeQueue::FrameDecodeQueue(QObject* parent) : QObject(parent) {
  m_decoder = [](QByteArray rgba, int width, int height) {
    return QtConcurrent::run([rgba = std::move(rgba), width, height]() mutable {
      // Game frames are opaque; the painter draws RGB32 without a conversion per paint.
      return decodeFrameBytes(std::move(rgba), width, height).convertToFormat(QImage::Format_RGB32);
    });
  };
}

void FrameDecodeQueue::onFrame(const FrameImage& frame) {
  if (frame.isNull()) return;
  if (m_decoding) {
    // A frame of a reused buffer is copied when its decode starts; the buffer then holds it,
    // because nothing newer arrived.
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
    f = m_decoder(frame.bytes(), frame.width(), frame.height());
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
