#include "play/frame_decoder.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <bit>
#include <cstring>

#include "base/coroutine.h"

namespace {

// One row of RGBA bytes as opaque RGB32 words (0xFFRRGGBB), four pixels at a time where the
// bytes allow it.
void rgbaRowToRgb32(const uchar* from, int w, quint32* out) {
  int x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    using Words4 = quint32 __attribute__((vector_size(16)));
    for (; x + 4 <= w; x += 4) {
      Words4 p;
      std::memcpy(&p, from + 4 * x, sizeof p);
      const Words4 v = (p & 0x0000FF00u) | ((p << 16) & 0x00FF0000u) | ((p >> 16) & 0x000000FFu) | 0xFF000000u;
      std::memcpy(out + x, &v, sizeof v);
    }
  }
  for (; x < w; ++x) {
    const uchar* p = from + 4 * x;
    out[x] = 0xFF000000u | quint32(p[0]) << 16 | quint32(p[1]) << 8 | p[2];
  }
}

}  // namespace

QImage frameToRgb32(const FrameImage& frame) {
  if (frame.isNull()) return {};
  // Game frames are opaque; the painter draws RGB32 without a conversion per paint, and on one
  // thread (a scaled draw of RGBA spreads over the pool's threads, at a higher cost in all). The
  // pass is our own: Qt's conversion took twice as long.
  QImage image(frame.width(), frame.height(), QImage::Format_RGB32);
  if (image.isNull()) return {};
  const uchar* from = frame.rgba();
  for (int y = 0; y < frame.height(); ++y)
    rgbaRowToRgb32(from + qsizetype(y) * frame.width() * 4, frame.width(), reinterpret_cast<quint32*>(image.scanLine(y)));
  return image;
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
  // The queue goes with its page while a decode may still run on the pool: what waits for the
  // decode checks that the queue is still there. It waits through a watcher, not QFuture::then:
  // Qt 6.4's then() attached while the pool's thread finishes the future may run its
  // continuation twice, the second time on a promise already moved away (a crash).
  QPointer<FrameDecodeQueue> self(this);
  corofuture::whenSettled(f, [self, generation, f]() mutable {
    if (!self || generation != self->m_generation) return;
    self->m_decoding = false;
    QImage image;
    try {
      image = corofuture::settledValue(f);
    } catch (...) {
    }
    if (!image.isNull()) Q_EMIT self->decoded(image);
    if (std::optional<FrameImage> next = std::exchange(self->m_pending, std::nullopt)) self->start(*next);
  });
}
