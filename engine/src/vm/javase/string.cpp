// The natives of java/lang/String and java/lang/Character: they work on the UTF-16 code units
// of a String's char[] directly (a supplementary character is two units, never combined),
// never read or write String.hash, and take their Unicode data from ICU in the root locale,
// so no host locale changes a result. Case mapping keeps a char unchanged unless its full
// mapping is exactly one BMP char; case mapping returns the receiver itself when no char
// changes. decode and encode check the heap limit before allocating their game-sized result.
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "vm/gc.h"
#include "vm/heap.h"
#include "vm/javase/core_natives.h"
#include "vm/objects.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {

namespace {

// Unknown is no error here: decode and encode answer it with a Java null.
enum class Charset : uint8_t { Utf8, Latin1, Ascii, Unknown };

constexpr uint16_t kReplacementUnit = 0xFFFD;

bool is_surrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The full mapping of one code point in the root locale, kept only when it is a single BMP
// char; everything else (several chars, a supplementary char, a surrogate) leaves c as it is.
uint32_t map_case(uint32_t c, bool upper) {
  // ASCII is mapped without calling ICU; the two cases lie 32 apart, as a (97) and A (65) do.
  if (c < 0x80) {
    if (upper && c >= 'a' && c <= 'z') return c - 32;
    if (!upper && c >= 'A' && c <= 'Z') return c + 32;
    return c;
  }
  // The Character natives pass on any int, so values that are no code point must be stopped before
  // the unchecked append below. A negative argument arrives as a huge unsigned number and stops
  // here too.
  if (is_surrogate(c) || c > 0x10FFFF) return c;
  // One code point takes at most two units, so the append cannot overrun.
  UChar src[2];
  int32_t src_len = 0;
  U16_APPEND_UNSAFE(src, src_len, UChar32(c));
  UChar dst[8];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = upper ? u_strToUpper(dst, 8, src, src_len, "", &status)
                    : u_strToLower(dst, 8, src, src_len, "", &status);
  // Upper-casing U+00DF gives "SS", so n is 2 and the char stays as it is. A supplementary result
  // also has two units and is dropped by the same test.
  if (U_FAILURE(status) || n != 1 || is_surrogate(dst[0])) return c;
  return dst[0];
}

NativeOutcome string_case(Vm& vm, CallingThread& caller, std::span<const Value> args, bool upper) {
  ObjId self = arg_ref(args, 0);
  if (self == 0) return throw_null_pointer(vm, caller);
  std::span<const uint16_t> chars = string_chars(vm, self);
  // Finds the first char that changes, so a string already in the wanted case costs no allocation
  // and comes back as the same object.
  size_t first = 0;
  while (first < chars.size() && map_case(chars[first], upper) == chars[first]) ++first;
  if (first == chars.size()) return NativeOutcome::make_ref(self);
  // Works on a copy because the receiver must not change. Chars before first are known to stay,
  // and since each unit maps to one unit the length stays the same.
  std::vector<uint16_t> mapped(chars.begin(), chars.end());
  for (size_t i = first; i < mapped.size(); ++i) mapped[i] = uint16_t(map_case(mapped[i], upper));
  return NativeOutcome::make_ref(make_string(vm, mapped));
}

Charset normalize_charset(const Vm& vm, ObjId name) {
  // No charset name means UTF-8.
  if (name == 0) return Charset::Utf8;
  std::string key;
  // Drops hyphens and underscores and raises ASCII letters, so "utf-8" and "UTF_8" both become
  // "UTF8" and "iso-8859-1" becomes "ISO88591". The names below must be written in this form.
  for (char c : string_text(vm, name)) {
    if (c == '-' || c == '_') continue;
    key += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
  }
  if (key == "UTF8") return Charset::Utf8;
  // All these names share one path in which byte and char have the same number, so under each of
  // them byte 0x80 decodes to U+0080.
  for (std::string_view latin : {"88591", "ISO88591", "ISOLATIN1", "LATIN1", "CP1252", "WINDOWS1252"}) {
    if (key == latin) return Charset::Latin1;
  }
  if (key == "ASCII" || key == "USASCII") return Charset::Ascii;
  return Charset::Unknown;
}

// A new array of the class holding the elements, after the heap-limit check that every
// allocation of a game-chosen size passes; 0 when the heap is full. Callers hold no handles
// that the check's collection could free (their arguments stay on the caller's stack).
template <class T>
ObjId new_filled_array(Vm& vm, CallingThread& caller, uint32_t array_class, std::span<const T> elements) {
  // The product saturates, so a huge size cannot wrap round to a small one and pass the check. The
  // elements must lie outside the Java heap, since the check may collect; both callers pass
  // buffers of their own.
  if (!ensure_heap_room(vm, saturating_mul(elements.size(), sizeof(T)), &caller.frames)) return 0;
  ObjId array = alloc_array(vm, array_class, elements.size());
  // An empty span may have a null pointer, which memcpy must not be given.
  if (!elements.empty()) {
    std::memcpy(heap_entry(vm.heap, array).data.elements<T>(), elements.data(), elements.size_bytes());
  }
  return array;
}

}  // namespace

// java/lang/String.intern()Ljava/lang/String;
NativeOutcome n_String_intern(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  if (self == 0) return throw_null_pointer(vm, caller);
  std::span<const uint16_t> chars = string_chars(vm, self);
  // The table is searched by content, so a different String object with the same chars gives the
  // one entered first.
  if (auto it = vm.interned.find(chars); it != vm.interned.end()) return NativeOutcome::make_ref(it->second);
  // The receiver itself becomes the shared string; no copy is made.
  intern_insert(vm, chars, self);
  return NativeOutcome::make_ref(self);
}

// java/lang/String.indexOf(II)I
NativeOutcome n_String_indexOf(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  int32_t ch = arg_int(args, 1);
  int32_t from = arg_int(args, 2);
  if (self == 0) return throw_null_pointer(vm, caller);
  std::span<const uint16_t> chars = string_chars(vm, self);
  // As an unsigned number a negative ch is also above 0xFFFF, so one test covers both. A
  // supplementary code point is never found, since single units are compared.
  if (uint32_t(ch) > 0xFFFF) return NativeOutcome::make_int(-1);
  size_t start = from > 0 ? size_t(from) : 0;
  // Also ends the search in an empty string, and keeps the iterator below within the range.
  if (start >= chars.size()) return NativeOutcome::make_int(-1);
  auto it = std::find(chars.begin() + ptrdiff_t(start), chars.end(), uint16_t(ch));
  return NativeOutcome::make_int(it == chars.end() ? -1 : int32_t(it - chars.begin()));
}

// java/lang/String.lastIndexOf(II)I
NativeOutcome n_String_lastIndexOf(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  int32_t ch = arg_int(args, 1);
  int32_t from = arg_int(args, 2);
  if (self == 0) return throw_null_pointer(vm, caller);
  std::span<const uint16_t> chars = string_chars(vm, self);
  // The test for an empty string must come before the size is reduced by one below, where zero
  // would wrap.
  if (ch < 0 || ch > 0xFFFF || from < 0 || chars.empty()) return NativeOutcome::make_int(-1);
  // The index starts one too high and is lowered before each look, so it reaches 0 without
  // wrapping below it. For "abca" and from 10 it starts at 4 and the first char looked at is index
  // 3.
  for (size_t i = std::min(chars.size() - 1, size_t(from)) + 1; i-- > 0;) {
    if (chars[i] == uint16_t(ch)) return NativeOutcome::make_int(int32_t(i));
  }
  return NativeOutcome::make_int(-1);
}

// java/lang/String.indexOf(Ljava/lang/String;I)I
NativeOutcome n_String_indexOf_2(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  ObjId str = arg_ref(args, 1);
  int32_t from = arg_int(args, 2);
  if (self == 0 || str == 0) return throw_null_pointer(vm, caller);
  std::span<const uint16_t> hay = string_chars(vm, self);
  std::span<const uint16_t> needle = string_chars(vm, str);
  int64_t start = from < 0 ? 0 : from;
  // The last position where the needle still fits, in signed arithmetic so that a longer needle
  // gives a negative number. "bc" in "abcabc" gives 6 - 2 = 4, so a search from 2 tries 2, 3 and 4
  // and finds it at 4.
  int64_t last = int64_t(hay.size()) - int64_t(needle.size());
  if (last < 0 || start > last) return NativeOutcome::make_int(-1);
  // An empty needle matches where the search starts, without comparing memory.
  if (needle.empty()) return NativeOutcome::make_int(int32_t(start));
  for (int64_t i = start; i <= last; ++i) {
    // The bound on i keeps the compared range within the string. The pointer steps in units, while
    // size_bytes counts two bytes for each.
    if (std::memcmp(hay.data() + i, needle.data(), needle.size_bytes()) == 0) {
      return NativeOutcome::make_int(int32_t(i));
    }
  }
  return NativeOutcome::make_int(-1);
}

// java/lang/String.lastIndexOf(Ljava/lang/String;I)I
NativeOutcome n_String_lastIndexOf_2(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  ObjId str = arg_ref(args, 1);
  int32_t from = arg_int(args, 2);
  if (self == 0 || str == 0) return throw_null_pointer(vm, caller);
  std::span<const uint16_t> hay = string_chars(vm, self);
  std::span<const uint16_t> needle = string_chars(vm, str);
  // The search starts at from or at the last position that fits, whichever is lower. "bc" in
  // "abcabc" from 3 starts at min(4, 3) = 3 and finds it at 1. A negative from or a longer needle
  // makes n negative, and the loop does not run.
  int64_t n = std::min(int64_t(hay.size()) - int64_t(needle.size()), int64_t(from));
  for (int64_t i = n; i >= 0; --i) {
    // An empty needle matches at n at once, so a from beyond the end gives the string's length.
    if (needle.empty() || std::memcmp(hay.data() + i, needle.data(), needle.size_bytes()) == 0) {
      return NativeOutcome::make_int(int32_t(i));
    }
  }
  return NativeOutcome::make_int(-1);
}

// java/lang/String.toLowerCase()Ljava/lang/String;
NativeOutcome n_String_toLowerCase(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  return string_case(vm, caller, args, false);
}

// java/lang/String.toUpperCase()Ljava/lang/String;
NativeOutcome n_String_toUpperCase(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  return string_case(vm, caller, args, true);
}

// java/lang/String.decode([BIILjava/lang/String;)[C
NativeOutcome n_String_decode(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId bytes = arg_ref(args, 0);
  int32_t offset = arg_int(args, 1);
  int32_t length = arg_int(args, 2);
  ObjId name = arg_ref(args, 3);
  if (bytes == 0) return throw_null_pointer(vm, caller);
  Charset charset = normalize_charset(vm, name);
  // An unknown charset is reported as null before the array's kind and range are looked at.
  if (charset == Charset::Unknown) return NativeOutcome::make_ref(0);
  const HeapEntry& array = heap_entry(vm.heap, bytes);
  if (array.data.kind() != DataKind::Byte) return throw_outcome(vm, caller, "java/lang/IllegalArgumentException");
  // The Java caller has checked the range; a range outside the array still never reads past it.
  if (offset < 0 || length < 0 || int64_t(offset) + length > int64_t(array.data.length())) {
    return throw_outcome(vm, caller, "java/lang/IndexOutOfBoundsException");
  }
  // This view points into the Java array, so the units are complete in a vector of their own
  // before the result is allocated.
  std::string_view in(reinterpret_cast<const char*>(array.data.elements<int8_t>()) + offset, size_t(length));
  std::vector<uint16_t> units;
  if (charset == Charset::Utf8) {
    units = utf8_to_utf16(in);
  } else {
    units.reserve(in.size());
    for (char c : in) {
      // Char may be signed; without this step byte 0xE9 would widen to 0xFFE9 instead of 0x00E9.
      uint8_t b = uint8_t(c);
      // Byte 0xE9 becomes U+00E9 under Latin-1 and the replacement char under ASCII.
      units.push_back(charset == Charset::Ascii && b >= 0x80 ? kReplacementUnit : b);
    }
  }
  ObjId result = new_filled_array<uint16_t>(vm, caller, vm.char_array_class, units);
  // Zero means only that the heap is full; empty input still gives an array of length 0.
  if (result == 0) return throw_outcome(vm, caller, "java/lang/OutOfMemoryError");
  return NativeOutcome::make_ref(result);
}

// java/lang/String.encode([CLjava/lang/String;)[B
NativeOutcome n_String_encode(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId chars = arg_ref(args, 0);
  ObjId name = arg_ref(args, 1);
  if (chars == 0) return throw_null_pointer(vm, caller);
  Charset charset = normalize_charset(vm, name);
  // The same answer as in decode: null for an unknown charset, before the array is looked at.
  if (charset == Charset::Unknown) return NativeOutcome::make_ref(0);
  const HeapEntry& array = heap_entry(vm.heap, chars);
  if (array.data.kind() != DataKind::Char) return throw_outcome(vm, caller, "java/lang/IllegalArgumentException");
  std::span<const uint16_t> in(array.data.elements<uint16_t>(), array.data.length());
  std::string out;
  if (charset == Charset::Utf8) {
    out = utf16_to_string_qmark(in);
  } else {
    // The highest unit the charset can hold in one byte.
    uint16_t top = charset == Charset::Latin1 ? 0xFF : 0x7F;
    out.reserve(in.size());
    // Units are judged one by one: U+00E9 is kept under Latin-1 and becomes a question mark under
    // ASCII, and a surrogate pair becomes two question marks.
    for (uint16_t u : in) out += u <= top ? char(u) : '?';
  }
  std::span<const int8_t> encoded(reinterpret_cast<const int8_t*>(out.data()), out.size());
  ObjId result = new_filled_array<int8_t>(vm, caller, vm.byte_array_class, encoded);
  if (result == 0) return throw_outcome(vm, caller, "java/lang/OutOfMemoryError");
  return NativeOutcome::make_ref(result);
}

// java/lang/Character.toLowerCase(C)C
NativeOutcome n_Character_toLowerCase(Vm&, CallingThread&, std::span<const Value> args) {
  // For a char argument the mask removes nothing, since map_case gives back either the char or a
  // single BMP unit; it matters only for a wider int.
  return NativeOutcome::make_int(int32_t(map_case(uint32_t(arg_int(args, 0)), false) & 0xFFFF));
}

// java/lang/Character.toUpperCase(C)C
NativeOutcome n_Character_toUpperCase(Vm&, CallingThread&, std::span<const Value> args) {
  return NativeOutcome::make_int(int32_t(map_case(uint32_t(arg_int(args, 0)), true) & 0xFFFF));
}

// java/lang/Character.isLetter(C)Z
NativeOutcome n_Character_isLetter(Vm&, CallingThread&, std::span<const Value> args) {
  uint32_t c = uint32_t(arg_int(args, 0));
  // A lone surrogate is no letter, and a negative argument is caught here as a huge unsigned
  // number.
  if (is_surrogate(c) || c > 0x10FFFF) return NativeOutcome::make_bool(false);
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return NativeOutcome::make_bool(true);
  // 170 is U+00AA, the first alphabetic char after z, so this shortcut gives the same answer as
  // ICU would.
  if (c < 170) return NativeOutcome::make_bool(false);
  return NativeOutcome::make_bool(u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC));
}

// java/lang/String.length()I
NativeOutcome n_String_length(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  if (self == 0) return throw_null_pointer(vm, caller);
  return NativeOutcome::make_int(int32_t(string_chars(vm, self).size()));
}

// java/lang/String.charAt(I)C
NativeOutcome n_String_charAt(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  int32_t index = arg_int(args, 1);
  if (self == 0) return throw_null_pointer(vm, caller);
  std::span<const uint16_t> chars = string_chars(vm, self);
  // The sign is tested first, because a negative index cast to size_t would turn into a huge one.
  if (index < 0 || size_t(index) >= chars.size()) {
    return throw_outcome(vm, caller, "java/lang/StringIndexOutOfBoundsException",
                         "String index out of range: " + std::to_string(index));
  }
  return NativeOutcome::make_int(chars[size_t(index)]);
}

// java/lang/String.equals(Ljava/lang/Object;)Z
NativeOutcome n_String_equals(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  ObjId other = arg_ref(args, 1);
  if (self == 0) return throw_null_pointer(vm, caller);
  if (other == 0) return NativeOutcome::make_bool(false);
  if (other == self) return NativeOutcome::make_bool(true);
  // Must come before string_chars, as the other object may be of any class or an array.
  if (heap_entry(vm.heap, other).cls != vm.string_class) return NativeOutcome::make_bool(false);
  std::span<const uint16_t> a = string_chars(vm, self);
  std::span<const uint16_t> b = string_chars(vm, other);
  // The sizes are compared first, so memcmp reads the same length from both; empty strings are
  // equal without calling it.
  bool same = a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
  return NativeOutcome::make_bool(same);
}

// java/lang/String.hashCode()I
NativeOutcome n_String_hashCode(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  if (self == 0) return throw_null_pointer(vm, caller);
  // Unsigned, so overflow wraps as Java's int does, where signed overflow would be undefined in
  // C++. "ab" gives 31 * 97 + 98 = 3105.
  uint32_t h = 0;
  for (uint16_t c : string_chars(vm, self)) h = 31 * h + c;
  return NativeOutcome::make_int(int32_t(h));
}

// java/lang/String.indexOf(I)I
NativeOutcome n_String_indexOf_3(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  // Adds the missing start index 0 and leaves the null and range checks to the two-argument form.
  // The array lives on this frame, which lasts until the call returns.
  const Value with_start[] = {native_arg(args, 0), native_arg(args, 1), Value::make_int(0)};
  return n_String_indexOf(vm, caller, with_start);
}

}  // namespace kv
