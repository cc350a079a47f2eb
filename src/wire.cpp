/*
 * Implements the length-prefixed, text and port parts of the message format. Writer puts an i32
 * size before the raw bytes; Reader undoes this by reading the size through length() and then the
 * payload through take(), the one place that moves the position. Checks that find bad input end in
 * fail(), which throws, so a Reader call returns only with a usable value.
 */
#include "wire.h"

#include <limits>

#include "utf8.h"

namespace kv::wire {

bool valid_utf8(std::span<const uint8_t> s) { return utf8::valid(s); }

std::optional<char32_t> first_code_point(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return utf8::decode(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0).code_point;
}

// Returns none for an empty text, a lone sign, a non-digit or a value outside int64; "+7" gives 7.
std::optional<int64_t> parse_port(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  // Accumulate as a negative number so that INT64_MIN fits.
  int64_t value = 0;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    int d = c - '0';
    // Division truncates toward zero, so this rejects exactly the digits that would overflow: at
    // -922337203685477580 an 8 still fits and a 9 does not.
    if (value < (kMin + d) / 10) return std::nullopt;
    value = value * 10 - d;
  }
  if (!negative) {
    // INT64_MIN has no positive counterpart, so negating it would overflow.
    if (value == kMin) return std::nullopt;
    value = -value;
  }
  return value;
}

void Writer::bytes(std::span<const uint8_t> v) {
  i32(static_cast<int32_t>(v.size()));
  bytes_.insert(bytes_.end(), v.begin(), v.end());
}

void Writer::text(std::string_view v) {
  i32(static_cast<int32_t>(v.size()));
  bytes_.insert(bytes_.end(), v.begin(), v.end());
}

void Reader::fail(std::string_view problem, const char* field) const {
  std::string text = what_;
  text += ": ";
  text += problem;
  if (field) {
    text += ": ";
    text += field;
  }
  throw WireError(text);
}

std::span<const uint8_t> Reader::take(size_t n, const char* field) {
  // Comparing with what remains avoids a sum that could wrap; a failed read leaves the position
  // unchanged.
  if (remaining() < n) fail("too short", field);
  auto s = data_.subspan(pos_, n);
  pos_ += n;
  return s;
}

uint8_t Reader::byte(const char* field) { return take(1, field)[0]; }

int32_t Reader::length(const char* field) {
  int32_t n = i32(field);
  if (n < 0) fail("negative length", field);
  return n;
}

std::vector<uint8_t> Reader::bytes(const char* field) {
  auto s = take(static_cast<size_t>(length(field)), field);
  return {s.begin(), s.end()};
}

std::string Reader::text(const char* field) {
  auto s = take(static_cast<size_t>(length(field)), field);
  if (!valid_utf8(s)) fail("text is not UTF-8", field);
  return {reinterpret_cast<const char*>(s.data()), s.size()};
}

int64_t Reader::port(const char* field) {
  std::string t = text(field);
  auto port = parse_port(t);
  if (!port) fail("stream sink is not a port number \"" + t + "\"", field);
  return *port;
}

void Reader::finish() const {
  if (size_t n = remaining(); n != 0)
    fail(std::to_string(n) + (n == 1 ? " byte" : " bytes") + " left after the last value", nullptr);
}

}  // namespace kv::wire
