/*
 * Moves text between UTF-8 bytes, UTF-16 units and String objects on the machine's heap. One
 * decoder drives validation, lossy cleaning and conversion, each handing it a different sink, so
 * they agree on what is ill-formed. String creation stores the char[] that string_chars later
 * borrows, and interning searches the machine's map first, with a hash and equality that accept
 * unit spans, so a hit copies nothing.
 */
#include "vm/text.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>

#include "utf8.h"
#include "vm/fatal.h"
#include "vm/objects.h"
#include "vm/vm.h"

namespace kv {

std::string dotted(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '/', '.');
  return out;
}

namespace {

uint64_t mix64(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// One random value per process, spread over the maps by a counter.
uint64_t next_map_seed() {
  static const uint64_t process_seed = [] {
    std::random_device rd;
    return (uint64_t(rd()) << 32) ^ rd();
  }();
  static std::atomic<uint64_t> counter{0};
  // The multiplier is odd and mix64 is one-to-one on 64 bits, so different counter values give
  // different seeds. Relaxed order is enough, since only the atomic increment matters.
  return mix64(process_seed + counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull);
}

template <class Units>
size_t hash_units(uint64_t seed, const Units& units) {
  uint64_t h = seed ^ 0xCBF29CE484222325ull;
  // Narrowing to uint16_t makes both overloads hash equal units alike; otherwise a lookup by span
  // could miss a key stored as a u16string.
  for (auto u : units) h = (h ^ uint16_t(u)) * 0x100000001B3ull;
  return size_t(mix64(h ^ units.size()));
}

// Decodes UTF-8, handing each code point to `out`; every maximal ill-formed subpart (the
// longest prefix of a valid sequence that cannot be completed, or one stray byte) gives one
// U+FFFD. Returns whether the text was valid.
template <class Out>
bool decode_utf8(std::string_view s, Out&& out) {
  // Viewed as unsigned bytes because char may be signed, and then every byte would pass the ASCII
  // test below.
  const auto bytes = std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  bool valid = true;
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] < 0x80) {
      out(char32_t(bytes[i]));
      ++i;
      continue;
    }
    const utf8::Decoded d = utf8::decode(bytes, i);
    valid = valid && d.ok;
    out(d.code_point);  // U+FFFD when ill-formed
    i += d.length;
  }
  return valid;
}

}  // namespace

Utf16Hash::Utf16Hash() : seed(next_map_seed()) {}

size_t Utf16Hash::operator()(std::span<const uint16_t> units) const { return hash_units(seed, units); }

size_t Utf16Hash::operator()(std::u16string_view units) const { return hash_units(seed, units); }

bool Utf16Equal::operator()(std::span<const uint16_t> a, std::u16string_view b) const {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](uint16_t x, char16_t y) {
           return x == uint16_t(y);
         });
}

bool is_valid_utf8(std::string_view bytes) {
  return decode_utf8(bytes, [](char32_t) {});
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a first guess: one stray byte grows to the three bytes of U+FFFD, so the result can be
  // longer than the input.
  out.reserve(bytes.size());
  decode_utf8(bytes, [&](char32_t cp) { utf8::append(out, cp); });
  return out;
}

std::vector<uint16_t> utf8_to_utf16(std::string_view text) {
  std::vector<uint16_t> out;
  out.reserve(text.size());
  decode_utf8(text, [&](char32_t cp) {
    // Splits a code point above U+FFFF into a surrogate pair. U+1F600 leaves 0xF600, whose upper
    // bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(uint16_t(0xD800 | (cp >> 10)));
      out.push_back(uint16_t(0xDC00 | (cp & 0x3FF)));
    } else {
      out.push_back(uint16_t(cp));
    }
  });
  return out;
}

std::string utf16_to_string(std::span<const uint16_t> units) { return utf8::from_utf16(units, utf8::kReplacement); }

std::string utf16_to_string_qmark(std::span<const uint16_t> units) { return utf8::from_utf16(units, U'?'); }

ObjId make_string(Vm& vm, std::span<const uint16_t> units) {
  ObjId array = alloc_array(vm, vm.char_array_class, units.size());
  if (!units.empty()) {
    std::memcpy(heap_entry(vm.heap, array).data.elements<uint16_t>(), units.data(), units.size_bytes());
  }
  ObjId string = alloc_object(vm, vm.string_class);
  set_field(vm, string, vm.string_value_slot, Value::make_ref(array));
  return string;
}

ObjId make_string_utf8(Vm& vm, std::string_view text) { return make_string(vm, utf8_to_utf16(text)); }

std::span<const uint16_t> string_chars(const Vm& vm, ObjId string) {
  // Must come before the heap lookup, because handle 0 names no entry.
  if (string == 0) return {};
  const HeapEntry& e = heap_entry(vm.heap, string);
  if (e.data.kind() != DataKind::Instance) fatal("field access on array");
  if (e.cls != vm.string_class || vm.string_value_slot >= e.data.length()) return {};
  const Value& v = e.data.fields()[vm.string_value_slot];
  if (v.tag != ValueTag::Ref || v.ref == 0) return {};
  const HeapEntry& a = heap_entry(vm.heap, v.ref);
  if (a.data.kind() != DataKind::Char) return {};
  return {a.data.elements<uint16_t>(), a.data.length()};
}

std::string string_text(const Vm& vm, ObjId string) { return utf16_to_string(string_chars(vm, string)); }

ObjId intern_string(Vm& vm, std::span<const uint16_t> units) {
  if (auto it = vm.interned.find(units); it != vm.interned.end()) return it->second;
  ObjId string = make_string(vm, units);
  // The key is an owned copy of the units, so the entry does not depend on the caller's span
  // staying alive.
  vm.interned.emplace(std::u16string(units.begin(), units.end()), string);
  return string;
}

void intern_insert(Vm& vm, std::span<const uint16_t> units, ObjId string) {
  if (auto it = vm.interned.find(units); it != vm.interned.end()) {
    // Overwrites explicitly, since emplace would keep the older String. References to that older
    // String are not redirected.
    it->second = string;
    return;
  }
  vm.interned.emplace(std::u16string(units.begin(), units.end()), string);
}

}  // namespace kv
