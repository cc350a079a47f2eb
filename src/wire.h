// The bridge message format: how argument lists, results and stream items are laid out as
// bytes between the application and kavrilo_core. Little-endian scalars with no padding;
// bytes and text carry an i32 length, lists an i32 count, optionals one presence byte. Both
// sides write and read each function's fields in the one order its body and its caller agree
// on (the functions themselves are listed once, in kavrilo_functions.h): nothing carries type
// information.
//
// The writer only appends. The reader is strict: every read checks that its bytes are there,
// lengths must not be negative, texts must be valid UTF-8, and finish() demands that the
// position is exactly the end. Every failure is a WireError naming the field being read, so a
// bad buffer reads like a sentence ("truncated arguments of GameSession_key_down: key code").
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kavrilo_core.h"

namespace kv::wire {

// Kind byte of every result message, stream item and stream end.
enum class MessageKind : uint8_t {
  Success = KV_MESSAGE_SUCCESS,
  Error = KV_MESSAGE_ERROR,
  StreamEnd = KV_MESSAGE_STREAM_END,
  Panic = KV_MESSAGE_PANIC,
};

struct WireError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Valid UTF-8 in the strict sense: shortest forms only, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::span<const uint8_t> bytes);
// The first code point of valid UTF-8, or none for an empty text.
std::optional<char32_t> first_code_point(std::string_view text);
// A port number in decimal: an optional sign and one or more digits within int64.
std::optional<int64_t> parse_port(std::string_view text);

class Writer {
 public:
  Writer() = default;
  explicit Writer(MessageKind kind) { byte(static_cast<uint8_t>(kind)); }

  void byte(uint8_t v) { bytes_.push_back(v); }
  void boolean(bool v) { byte(v ? 1 : 0); }
  void i32(int32_t v) { scalar(v); }
  void u32(uint32_t v) { scalar(v); }
  void i64(int64_t v) { scalar(v); }
  void u64(uint64_t v) { scalar(v); }
  void f32(float v) { scalar(v); }
  void bytes(std::span<const uint8_t> v);
  void text(std::string_view v);
  void presence(bool present) { byte(present ? 1 : 0); }

  void reserve(size_t n) { bytes_.reserve(n); }
  const std::vector<uint8_t>& data() const { return bytes_; }
  std::vector<uint8_t> take() { return std::move(bytes_); }
  size_t size() const { return bytes_.size(); }

 private:
  template <class T>
  void scalar(T v) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));  // the host is little-endian, as the format is
    bytes_.insert(bytes_.end(), raw, raw + sizeof(T));
  }
  std::vector<uint8_t> bytes_;
};

class Reader {
 public:
  // what names the buffer in failure texts, e.g. "arguments of GameSession_start".
  Reader(std::span<const uint8_t> data, std::string what) : data_(data), what_(std::move(what)) {}

  uint8_t byte(const char* field);
  bool boolean(const char* field) { return byte(field) != 0; }
  int32_t i32(const char* field) { return scalar<int32_t>(field); }
  uint32_t u32(const char* field) { return scalar<uint32_t>(field); }
  int64_t i64(const char* field) { return scalar<int64_t>(field); }
  uint64_t u64(const char* field) { return scalar<uint64_t>(field); }
  float f32(const char* field) { return scalar<float>(field); }
  std::vector<uint8_t> bytes(const char* field);
  std::string text(const char* field);
  bool presence(const char* field) { return byte(field) != 0; }
  // A stream sink: a text naming the stream's port in decimal.
  int64_t port(const char* field);

  size_t position() const { return pos_; }
  size_t remaining() const { return data_.size() - pos_; }
  // Fails unless every byte was read.
  void finish() const;
  const std::string& what() const { return what_; }
  [[noreturn]] void fail(std::string_view problem, const char* field) const;

 private:
  std::span<const uint8_t> take(size_t n, const char* field);
  int32_t length(const char* field);
  template <class T>
  T scalar(const char* field) {
    T v;
    std::memcpy(&v, take(sizeof(T), field).data(), sizeof(T));
    return v;
  }

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  std::string what_;
};

}  // namespace kv::wire
