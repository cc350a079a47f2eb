/*
 * Holds frames and hands them out: a FrameImage pairs a raw pixel pointer with a shared owner, and
 * a CoreSession emits each published frame to its subscribers.
 */
#include "core_client/game_core.h"

#include <cstring>

FrameImage::FrameImage(int width, int height, QByteArray rgba) : m_width(width), m_height(height) {
  auto owner = std::make_shared<QByteArray>(std::move(rgba));
  // The pointer is read before owner is moved from, which would leave it null.
  m_rgba = reinterpret_cast<const uchar*>(owner->constData());
  m_owner = std::move(owner);
}

FrameImage::FrameImage(int width, int height, std::shared_ptr<const void> owner, const uchar* rgba)
    : m_width(width), m_height(height), m_owner(std::move(owner)), m_rgba(rgba) {}

QByteArray FrameImage::bytes() const {
  if (isNull()) return {};
  return QByteArray(reinterpret_cast<const char*>(m_rgba), byteCount());
}

QImage FrameImage::toImage() const {
  if (isNull()) return {};
  QImage view(m_rgba, m_width, m_height, m_width * 4, QImage::Format_RGBA8888);
  // The view only borrows the pixels, so a deep copy is returned that can outlive this frame.
  return view.copy();
}

QMetaObject::Connection CoreSession::subscribeFrames(QObject* context, std::function<void(const FrameImage&)> onFrame) {
  if (m_latest) onFrame(*m_latest);
  return connect(this, &CoreSession::frameArrived, context, [onFrame = std::move(onFrame)](const FrameImage& f) { onFrame(f); });
}

void CoreSession::publishFrame(const FrameImage& frame, bool keepLatest) {
  if (keepLatest) m_latest = frame;
  Q_EMIT frameArrived(frame);
}
