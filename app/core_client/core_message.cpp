/*
 * Encodes call arguments into a buffer obtained from the library and decodes its messages with
 * bounds checks. Each write passes through reserve() and put(), each read through take(), so the
 * limits are enforced in those places. A failed read throws CoreError, and finish() ends a decode
 * by refusing leftover bytes.
 */
#include "core_client/core_message.h"

#include <QStringDecoder>

#include <limits>

CoreArgs::CoreArgs(NewFn allocate, ResizeFn resize, qsizetype expected)
    : m_new(allocate), m_resize(resize), m_expected(qMax<qsizetype>(expected, 16)) {}

void CoreArgs::reserve(qsizetype more) {
  // Added up in qsizetype, so the sum cannot wrap before it is compared with the int32_t limit.
  const qsizetype need = qsizetype(m_length) + more;
  if (need > std::numeric_limits<int32_t>::max())
    throw CoreError(CoreError::Kind::Argument, QStringLiteral("the arguments do not fit an argument buffer"));
  if (need <= m_capacity) return;
  // Doubles, or jumps straight to the need: with capacity 64 and length 60, 10 more bytes give
  // 128, while 200 more give 260.
  qsizetype grown = m_capacity ? qsizetype(m_capacity) * 2 : m_expected;
  grown = qMin<qsizetype>(qMax(grown, need), std::numeric_limits<int32_t>::max());
  uint8_t* p = m_data ? m_resize(m_data, m_capacity, int32_t(grown)) : m_new(int32_t(grown));
  if (!p) {
    m_data = nullptr;  // a failed resize has freed the old buffer
    m_capacity = m_length = 0;
    throw CoreError(CoreError::Kind::Argument, QStringLiteral("no memory for an argument buffer"));
  }
  m_data = p;
  m_capacity = int32_t(grown);
}

void CoreArgs::put(const void* bytes, qsizetype n) {
  reserve(n);
  // A zero-length write to a fresh writer allocates nothing, so m_data may still be null here and
  // memcpy is skipped.
  if (n) std::memcpy(m_data + m_length, bytes, size_t(n));
  m_length += int32_t(n);
}

void CoreArgs::bytes(const QByteArray& v) {
  // Reserving prefix and content together means at most one growth, and proves that the size fits
  // the qint32 written next.
  reserve(4 + v.size());
  i32(qint32(v.size()));
  put(v.constData(), v.size());
}

void CoreArgs::text(const QString& v) { bytes(v.toUtf8()); }

uint8_t* CoreArgs::release() {
  uint8_t* p = m_data;
  // Nothing may be written after this: the capacity keeps its value, so reserve() would see room
  // behind a null pointer. The length stays readable.
  m_data = nullptr;
  return p;
}

void CoreReader::fail(const QString& problem, const char* field) const {
  throw CoreError(CoreError::Kind::Format, m_what + QStringLiteral(": ") + QLatin1String(field) + QStringLiteral(": ") + problem);
}

const uchar* CoreReader::take(qsizetype n, const char* field) {
  // Comparing with the remainder avoids overflow in m_pos + n, and a failure leaves the position
  // where it was.
  if (n > m_size - m_pos) fail(QStringLiteral("truncated"), field);
  const uchar* p = m_data + m_pos;
  m_pos += n;
  return p;
}

quint8 CoreReader::byte(const char* field) { return *take(1, field); }

qsizetype CoreReader::length(const char* field) {
  const qint32 n = i32(field);
  // take() checks only the upper bound, so a negative length has to stop here.
  if (n < 0) fail(QStringLiteral("negative length"), field);
  return n;
}

QByteArray CoreReader::bytes(const char* field) {
  const qsizetype n = length(field);
  return QByteArray(reinterpret_cast<const char*>(take(n, field)), n);
}

std::pair<qsizetype, qsizetype> CoreReader::bytesAt(const char* field) {
  const qsizetype n = length(field);
  // Taken after the prefix: a length of 100 stored at position 8 gives {12, 100} and moves the
  // reader to 112.
  const qsizetype at = m_pos;
  take(n, field);
  return {at, n};
}

QString CoreReader::text(const char* field) {
  const qsizetype n = length(field);
  const char* p = reinterpret_cast<const char*>(take(n, field));
  // Stateless treats the input as complete, so a sequence cut off at the end counts as an error
  // instead of waiting for more bytes.
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString s = decode(QByteArrayView(p, n));
  if (decode.hasError()) fail(QStringLiteral("not UTF-8"), field);
  return s;
}

void CoreReader::finish() const {
  if (m_pos != m_size) fail(QStringLiteral("%1 bytes left over").arg(m_size - m_pos), "end");
}
