/*
 * Turns UTF-8 bytes into code points and back, and UTF-16 units into UTF-8. Whether a sequence is
 * well formed is decided in decode alone, on which valid builds its walk; from_utf16 joins
 * surrogate pairs and writes through append, which does no checking. Nothing is remembered between
 * calls.
 */
#include "utf8.h"

namespace kv::utf8 {

Decoded decode(std::span<const uint8_t> s, size_t at) {
  const uint8_t b = s[at];
  if (b < 0x80) return {b, 1, true};
  size_t need;
  uint8_t lo = 0x80, hi = 0xBF;  // range of the first continuation byte
  char32_t cp;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;  // overlong
    if (b == 0xED) hi = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;  // overlong
    if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    // 80 to C1 and F5 to FF cannot start a strict sequence, so such a byte is an ill-formed part
    // of length 1.
    return {kReplacement, 1, false};
  }
  // k counts the bytes accepted so far, lead included, so after a break it is the length to skip.
  // E2 82 41 stops at k = 2: the result is U+FFFD with length 2, and the 41 is left for the next
  // call.
  size_t k = 1;
  for (; k <= need && at + k < s.size(); ++k) {
    const uint8_t c = s[at + k];
    if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) break;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (k <= need) return {kReplacement, k, false};
  return {cp, k, true};
}

bool valid(std::span<const uint8_t> s) {
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] < 0x80) {  // nearly every byte of the texts met here
      ++i;
      continue;
    }
    const Decoded d = decode(s, i);
    if (!d.ok) return false;
    i += d.length;
  }
  return true;
}

void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string from_utf16(std::span<const uint16_t> units, char32_t unpaired, bool* had_unpaired) {
  std::string out;
  out.reserve(units.size());
  if (had_unpaired) *had_unpaired = false;
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + ((0x3D << 10) | 0x200) = 0x1F600.
      append(out, 0x10000 + (((u - 0xD800) << 10) | (units[i + 1] - 0xDC00u)));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append(out, unpaired);
      if (had_unpaired) *had_unpaired = true;
    } else {
      append(out, u);
    }
  }
  return out;
}

}  // namespace kv::utf8
