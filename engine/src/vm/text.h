// Java text inside the machine: UTF-16 code units (u16). This module converts between UTF-8
// and UTF-16 (unpaired surrogates and invalid UTF-8 never fail a conversion: they become
// U+FFFD, or '?' in the encoding variant), makes and reads java/lang/String objects, and keeps
// the interned Strings. A String is an instance of the String class whose value field holds a
// char[] of exactly its units; a String whose value is null or not a char[] reads as empty.
// Interned Strings are never removed: the map is a collection root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vm/value.h"

namespace kv {

struct Vm;

// Hashing of the interned map: one random seed per map, and lookups by a span of units
// without building a key.
struct Utf16Hash {
  using is_transparent = void;
  Utf16Hash();
  size_t operator()(std::span<const uint16_t> units) const;
  size_t operator()(std::u16string_view units) const;
  uint64_t seed;
};

struct Utf16Equal {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const { return a == b; }
  bool operator()(std::span<const uint16_t> a, std::u16string_view b) const;
  bool operator()(std::u16string_view a, std::span<const uint16_t> b) const { return (*this)(b, a); }
};

bool is_valid_utf8(std::string_view bytes);
// Each invalid sequence (a maximal ill-formed subpart) becomes one U+FFFD.
// A binary class name ("java/lang/String") in the dotted form Java shows ("java.lang.String").
std::string dotted(std::string_view name);

std::string utf8_lossy(std::string_view bytes);
std::vector<uint16_t> utf8_to_utf16(std::string_view text);
// UTF-8 of the units; each unpaired surrogate becomes U+FFFD.
std::string utf16_to_string(std::span<const uint16_t> units);
// The same with '?' for each unpaired surrogate (String encoding).
std::string utf16_to_string_qmark(std::span<const uint16_t> units);

// A new String of the units; its char[] is allocated first.
ObjId make_string(Vm& vm, std::span<const uint16_t> units);
ObjId make_string_utf8(Vm& vm, std::string_view text);
// The units of a String, borrowed from its char[]: valid while that array lives, whatever is
// allocated meanwhile. Null, a non-char[] value or an object of another class read as empty;
// an array is the fatal "field access on array".
std::span<const uint16_t> string_chars(const Vm& vm, ObjId string);
// utf16_to_string of string_chars.
std::string string_text(const Vm& vm, ObjId string);

// The canonical String of the text, made on first request.
ObjId intern_string(Vm& vm, std::span<const uint16_t> units);
// Makes string the canonical String of the text, replacing an earlier one.
void intern_insert(Vm& vm, std::span<const uint16_t> units, ObjId string);

}  // namespace kv
