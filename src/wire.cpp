#include "wire.h"

#include <limits>

namespace kv::wire {

bool valid_utf8(std::span<const uint8_t> s) {
  size_t i = 0;
  while (i < s.size()) {
    uint8_t c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;  // overlong
      if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;  // overlong
      if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    if (s.size() - i <= n) return false;
    if (s[i + 1] < lo || s[i + 1] > hi) return false;
    for (size_t k = 2; k <= n; ++k)
      if ((s[i + k] & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

std::optional<char32_t> first_code_point(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto b = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t c = b(0);
  if (c < 0x80) return c;
  size_t n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  char32_t cp = c & (0x3F >> n);
  for (size_t i = 1; i <= n && i < text.size(); ++i) cp = (cp << 6) | (b(i) & 0x3F);
  return cp;
}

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
    if (value < (kMin + d) / 10) return std::nullopt;
    value = value * 10 - d;
  }
  if (!negative) {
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
