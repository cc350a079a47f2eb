// UTF-8 in the strict sense (shortest forms only, no surrogates, nothing above U+10FFFF), the
// one reading and writing of it for the class-file reader, the machine's strings and the bridge
// codec. Decoding never reads past the span; what each caller does with an ill-formed sequence
// (refuse the text, or put U+FFFD in its place) is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kv::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// One code point at s[at] (at < s.size()). An ill-formed sequence gives ok false, the code point
// U+FFFD and as length its maximal ill-formed subpart: the lead byte and the continuation bytes
// that still fitted it, at least one byte.
struct Decoded {
  char32_t code_point;
  size_t length;
  bool ok;
};
Decoded decode(std::span<const uint8_t> s, size_t at);

// Whether the whole span is well-formed UTF-8.
bool valid(std::span<const uint8_t> s);

// Appends the encoding of a code point (at most U+10FFFF; surrogates are the caller's affair).
void append(std::string& out, char32_t code_point);

// UTF-8 of UTF-16 units: pairs become their code point, each unpaired surrogate becomes
// `unpaired`; *had_unpaired (when given) tells whether there was one.
std::string from_utf16(std::span<const uint16_t> units, char32_t unpaired = kReplacement,
                       bool* had_unpaired = nullptr);

}  // namespace kv::utf8
