// Fuzzes the class-file parser: any bytes give a ClassFile or an error, and a parsed file
// survives every accessor over every constant-pool index, the lookups and the descriptor
// parsers, with the results held to the invariants the rest of the machine relies on.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "classfile.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool valid_utf8(std::string_view s) {
  // text is always UTF-8; converting it to UTF-16 and back must give it again
  kv::Utf8 u{std::string(s), std::nullopt};
  const std::vector<uint16_t> units = kv::utf16_units(u);
  size_t bytes = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    const uint16_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      bytes += 4;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    } else {
      bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
  }
  return bytes == s.size();
}

void exercise_descriptor(std::string_view text) {
  if (auto d = kv::parse_method_descriptor(text)) {
    check(d->params.size() <= text.size());
  }
  for (size_t pos = 0; pos <= text.size() && pos < 64; ++pos) {
    if (auto t = kv::parse_field_type(text, pos)) check(t->second > pos && t->second <= text.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parsed = kv::parse_class_file(std::span<const uint8_t>(data, size));
  if (!parsed) {
    check(!parsed.error().message.empty());
    return 0;
  }
  const kv::ClassFile& cf = *parsed;
  const kv::ConstantPool& pool = cf.constant_pool;
  check(!pool.empty() && pool[0].kind == kv::ConstantKind::Unusable);
  check(kv::class_name(pool, cf.this_class).ok());

  for (size_t i = 0; i <= pool.size() && i <= 0xFFFF; ++i) {
    const auto index = static_cast<uint16_t>(i);
    (void)kv::class_name(pool, index);
    (void)kv::member_ref(pool, index);
    (void)kv::name_and_type(pool, index);
    auto c = kv::constant_at(pool, index);
    check(c.ok() == (i < pool.size() && pool[i].kind != kv::ConstantKind::Unusable));
    if (c) check(!kv::constant_debug(**c).empty());
    if (auto u = kv::utf8_entry(pool, index)) {
      const kv::Utf8& utf8 = **u;
      check(valid_utf8(utf8.text));
      const std::vector<uint16_t> units = kv::utf16_units(utf8);
      if (utf8.utf16) check(units == *utf8.utf16);
      exercise_descriptor(utf8.text);
    }
  }

  (void)kv::super_class_name(cf);
  (void)kv::interface_names(cf);
  for (const auto* members : {&cf.fields, &cf.methods}) {
    for (const kv::Member& m : *members) {
      if (auto names = kv::member_names(cf, m)) {
        const kv::Member* found = kv::find_declared_method(cf, names->first, names->second);
        if (members == &cf.methods) check(found != nullptr);
      }
      if (m.code) check(m.code->code.size() <= size && m.code->fastscan.empty());
    }
  }
  return 0;
}
