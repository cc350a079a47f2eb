// The bridge message format on the application's side: CoreArgs writes the arguments of one
// call straight into an argument buffer of the library (core_buffer_new, grown with
// core_buffer_resize), CoreReader reads result messages and stream items. Little-endian
// scalars without padding; bytes and text carry an i32 length, optionals one presence byte.
// The reader checks every length against what is left and rejects texts that are not UTF-8;
// its failures are CoreError (Format) naming the field, like "FrameData: rgba".
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>

#include "core_client/core_error.h"

class CoreArgs final {
 public:
  using NewFn = uint8_t* (*)(int32_t);
  using ResizeFn = uint8_t* (*)(uint8_t*, int32_t, int32_t);

  CoreArgs(NewFn allocate, ResizeFn resize, qsizetype expected = 64);
  // A buffer that was never handed over cannot be given back to the library; the writers
  // are only made right before a dispatch, so this happens only when memory ran out.
  ~CoreArgs() = default;
  CoreArgs(const CoreArgs&) = delete;
  CoreArgs& operator=(const CoreArgs&) = delete;

  void byte(quint8 v) { put(&v, 1); }
  void boolean(bool v) { byte(v ? 1 : 0); }
  void i32(qint32 v) { put(&v, 4); }
  void u32(quint32 v) { put(&v, 4); }
  void i64(qint64 v) { put(&v, 8); }
  void u64(quint64 v) { put(&v, 8); }
  void bytes(const QByteArray& v);
  void text(const QString& v);
  void presence(bool present) { byte(present ? 1 : 0); }

  uint8_t* data() const { return m_data; }
  int32_t capacity() const { return m_capacity; }
  int32_t length() const { return m_length; }
  // The buffer leaves the writer (it belongs to the library once dispatched).
  uint8_t* release();

 private:
  void put(const void* bytes, qsizetype n);
  void reserve(qsizetype more);

  NewFn m_new;
  ResizeFn m_resize;
  qsizetype m_expected;
  uint8_t* m_data = nullptr;
  int32_t m_capacity = 0;
  int32_t m_length = 0;
};

class CoreReader final {
 public:
  // what names the message in failure texts ("result of GameSession_stats").
  CoreReader(const uchar* data, qsizetype size, QString what) : m_data(data), m_size(size), m_what(std::move(what)) {}

  quint8 byte(const char* field);
  bool boolean(const char* field) { return byte(field) != 0; }
  qint32 i32(const char* field) { return scalar<qint32>(field); }
  quint32 u32(const char* field) { return scalar<quint32>(field); }
  qint64 i64(const char* field) { return scalar<qint64>(field); }
  quint64 u64(const char* field) { return scalar<quint64>(field); }
  float f32(const char* field) { return scalar<float>(field); }
  bool presence(const char* field) { return byte(field) != 0; }
  QByteArray bytes(const char* field);
  // The position and length of a byte string, skipped without copying.
  std::pair<qsizetype, qsizetype> bytesAt(const char* field);
  QString text(const char* field);
  // Fails unless every byte was read.
  void finish() const;
  qsizetype position() const { return m_pos; }
  [[noreturn]] void fail(const QString& problem, const char* field) const;

 private:
  const uchar* take(qsizetype n, const char* field);
  qsizetype length(const char* field);
  template <class T>
  T scalar(const char* field) {
    T v;
    std::memcpy(&v, take(sizeof(T), field), sizeof(T));
    return v;
  }

  const uchar* m_data;
  qsizetype m_size;
  qsizetype m_pos = 0;
  QString m_what;
};
