/*
 * Parses a Java class file from a byte span into a ClassFile and resolves what the result refers
 * to: names behind constant pool indices, declared methods, type descriptors. parse_class_file
 * drives one ClassReader from front to back, so each read depends on those before it, and the pool
 * must be in place before fields, methods and attributes, since attributes are recognised by names
 * stored there. Pool entries refer to each other by index, and those indices are checked when a
 * lookup such as class_name or member_ref follows them. Failures are returned as ClassFormatError
 * values; a failed read ends the parse.
 */
#include "classfile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "utf8.h"

namespace kv {

namespace {

Err<ClassFormatError> fail(std::string message) {
  return Err<ClassFormatError>{ClassFormatError{std::move(message)}};
}

// The position is where the failed read began, not where the bytes ran out.
Err<ClassFormatError> truncated(size_t position) {
  return fail("truncated class file at byte " + std::to_string(position));
}

// Unwraps a ParseResult into `var`, or returns its error from the enclosing function.
#define KV_TRY(var, expr)                                         \
  auto var##_result = (expr);                                     \
  if (!var##_result) return Err{std::move(var##_result.error())}; \
  auto var = std::move(var##_result.value())

// Returns the error of a ParseResult whose value is not needed.
#define KV_CHECK(expr)                                              \
  do {                                                              \
    auto check_result = (expr);                                     \
    if (!check_result) return Err{std::move(check_result.error())}; \
  } while (0)

// ---- UTF-8 and UTF-16 ----

constexpr uint32_t kReplacement = 0xFFFD;

// Tells whether the bytes can serve as the text unchanged: strict UTF-8 without a zero byte. The
// modified forms, C0 80 and surrogates written as three bytes each, fail in decode and so take the
// slower path through UTF-16.
bool is_plain_utf8(std::span<const uint8_t> s) {
  size_t i = 0;
  while (i < s.size()) {
    // The unsigned subtraction wraps 0 to a huge value, so one comparison accepts 01 to 7F and
    // rejects both 00 and 80 upwards.
    if (s[i] - 1u < 0x7Fu) {  // ASCII other than zero, nearly every byte of a class file
      ++i;
      continue;
    }
    if (s[i] == 0) return false;
    const kv::utf8::Decoded d = kv::utf8::decode(s, i);
    if (!d.ok) return false;
    i += d.length;
  }
  return true;
}

// The class file's modified UTF-8: C0 80 for U+0000 and surrogates encoded one by one.
// Malformed bytes give U+FFFD and are consumed one at a time.
std::vector<uint16_t> decode_modified_utf8(std::span<const uint8_t> s) {
  std::vector<uint16_t> units;
  // No branch below yields more units than it consumes bytes, so this one reservation is enough.
  units.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t b = s[i];
    // Counts the bytes after this one; the longer branches test it before they index ahead.
    const size_t left = s.size() - i - 1;
    if (b < 0x80) {
      units.push_back(b);
      i += 1;
    } else if (b >= 0xC0 && b <= 0xDF && left >= 1) {
      units.push_back(static_cast<uint16_t>(((b & 0x1F) << 6) | (s[i + 1] & 0x3F)));
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF && left >= 2) {
      // ED A0 BD gives (0xD << 12) | (0x20 << 6) | 0x3D = 0xD83D, half of a pair. It is stored as
      // it stands, and from_utf16 joins it with its partner later.
      units.push_back(static_cast<uint16_t>(((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) |
                                            (s[i + 2] & 0x3F)));
      i += 3;
    } else {
      units.push_back(static_cast<uint16_t>(kReplacement));
      i += 1;
    }
  }
  return units;
}

// The units are kept beside the text just when the text cannot express them: an unpaired surrogate
// becomes U+FFFD in text, and utf16 then holds what was lost. Proper pairs and C0 80 convert
// without loss, so utf16 stays unset for them.
Utf8 decode_utf8_entry(std::span<const uint8_t> bytes) {
  Utf8 result;
  if (is_plain_utf8(bytes)) {
    result.text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return result;
  }
  std::vector<uint16_t> units = decode_modified_utf8(bytes);
  bool had_unpaired = false;
  result.text = kv::utf8::from_utf16(units, kReplacement, &had_unpaired);
  if (had_unpaired) result.utf16 = std::move(units);
  return result;
}

// ---- Debug rendering ----

// Shortest round-trip text in the form 1.0, 1e-7, 1.5e16, NaN, inf.
template <class F>
std::string float_debug(F v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // signbit is used instead of v < 0 because negative zero is not less than zero; it prints as
  // -0.0.
  std::string out = std::signbit(v) ? "-" : "";
  if (v == 0) return out + "0.0";
  char buf[64];
  // Without a precision argument to_chars writes the fewest digits that read back as the same
  // value.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  (void)ec;
  std::string_view sci(buf, static_cast<size_t>(end - buf));  // d[.ddd]e±XX
  const size_t e_at = sci.find('e');
  std::string digits(sci.substr(0, e_at));
  // Digits and exponent are now separate: 1.2345e+02 becomes 12345 and 2, and the point can be
  // placed anew.
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_at + 1);
  // from_chars does not accept a leading plus sign; a minus sign it reads itself.
  if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  const F magnitude = std::fabs(v);
  // Positional form covers 1e-4 up to but not including 1e16. The bounds are converted to F so
  // that a float is compared at its own precision: the float nearest to 0.0001 lies just below the
  // double 1e-4 and would otherwise get an exponent.
  if (magnitude >= F(1e-4) && magnitude < F(1e16)) {
    if (exponent >= 0) {
      const size_t int_len = static_cast<size_t>(exponent) + 1;
      // For 1500 the digits are 15 and int_len is 4, so two zeros are added and the text is
      // 1500.0. For 123.45 the digits 12345 are split after int_len = 3.
      if (digits.size() <= int_len) {
        out += digits + std::string(int_len - digits.size(), '0') + ".0";
      } else {
        out += digits.substr(0, int_len) + "." + digits.substr(int_len);
      }
    } else {
      // 0.0015 has digits 15 and exponent -3, hence two zeros after the point.
      out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
    return out;
  }
  // A lone digit gets no point: digit 1 with exponent -7 gives 1e-7, while 15 with 16 gives
  // 1.5e16.
  out += digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  return out + "e" + std::to_string(exponent);
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const kv::utf8::Decoded d = kv::utf8::decode(bytes, i);
    // Not expected to fail: the text is kept as valid UTF-8.
    const uint32_t cp = d.ok ? d.code_point : kReplacement;
    // A failed decode still moves on by one byte, so the loop ends for whatever bytes it is given.
    i += d.ok ? d.length : 1;
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
          out += buf;
        } else {
          kv::utf8::append(out, cp);
        }
    }
  }
  return out + "\"";
}

std::string pair_debug(const char* kind, const char* first, uint16_t a, const char* second,
                       uint16_t b) {
  return std::string(kind) + " { " + first + ": " + std::to_string(a) + ", " + second + ": " +
         std::to_string(b) + " }";
}

std::string single_debug(const char* kind, const std::string& payload) {
  return std::string(kind) + "(" + payload + ")";
}

// ---- Constant pool ----

ParseResult<Constant> read_constant(ClassReader& r, uint8_t tag, size_t index) {
  // The tag has already been consumed; this reads the rest of the entry. Indices are stored
  // without a check because an entry may point forward to one that has not been read yet. The
  // index parameter serves the error text alone.
  Constant c;
  switch (tag) {
    case 1: {
      KV_TRY(length, r.u2());
      KV_TRY(bytes, r.bytes(length));
      c.kind = ConstantKind::Utf8;
      // The text sits behind a shared pointer, so moving or copying the constant leaves it in
      // place and views of it remain valid.
      c.utf8 = std::make_shared<const Utf8>(decode_utf8_entry(bytes));
      return c;
    }
    case 3:
    case 4: {
      KV_TRY(word, r.u4());
      c.kind = tag == 3 ? ConstantKind::Integer : ConstantKind::Float;
      // An Integer is sign-extended, so FFFFFFFF is stored as -1. A Float keeps its bit pattern as
      // a non-negative number, not its numeric value; float_value turns it back.
      c.number = tag == 3 ? static_cast<int64_t>(static_cast<int32_t>(word)) : word;
      return c;
    }
    case 5:
    case 6: {
      KV_TRY(high, r.u4());
      KV_TRY(low, r.u4());
      c.kind = tag == 5 ? ConstantKind::Long : ConstantKind::Double;
      // The high word comes first. For a Double this is again the bit pattern, which double_value
      // reinterprets.
      c.number = static_cast<int64_t>((uint64_t{high} << 32) | low);
      return c;
    }
    case 7: case 8: case 16: case 19: case 20: {
      KV_TRY(a, r.u2());
      c.kind = tag == 7    ? ConstantKind::Class
               : tag == 8  ? ConstantKind::String
               : tag == 16 ? ConstantKind::MethodType
               : tag == 19 ? ConstantKind::Module
                           : ConstantKind::Package;
      c.a = a;
      return c;
    }
    // The two indices keep their file order in a and b, and the lookups depend on it: class then
    // name-and-type for the member refs, name then descriptor for NameAndType. For the two dynamic
    // kinds a is a bootstrap number, not a pool index.
    case 9: case 10: case 11: case 12: case 17: case 18: {
      KV_TRY(a, r.u2());
      KV_TRY(b, r.u2());
      c.kind = tag == 9    ? ConstantKind::Fieldref
               : tag == 10 ? ConstantKind::Methodref
               : tag == 11 ? ConstantKind::InterfaceMethodref
               : tag == 12 ? ConstantKind::NameAndType
               : tag == 17 ? ConstantKind::Dynamic
                           : ConstantKind::InvokeDynamic;
      c.a = a;
      c.b = b;
      return c;
    }
    case 15: {
      KV_TRY(kind, r.u1());
      KV_TRY(reference, r.u2());
      c.kind = ConstantKind::MethodHandle;
      // Here a is the one-byte kind of the handle; b is the index into the pool.
      c.a = kind;
      c.b = reference;
      return c;
    }
    default:
      // An entry's length follows from its tag, so after an unknown tag the next entry cannot be
      // found and the parse has to stop.
      return fail("unknown constant tag " + std::to_string(tag) + " at #" + std::to_string(index));
  }
}

// The vector is laid out so that an index from the file addresses it directly. Slot 0 gets a
// placeholder, and so does the slot after each Long or Double, which takes two indices: with a
// Long at #1 the next entry is #3. The stored count is one more than the highest index.
ParseResult<ConstantPool> read_constant_pool(ClassReader& r) {
  KV_TRY(count, r.u2());
  ConstantPool pool;
  // Every entry takes at least three bytes, so a count the file cannot hold reserves no more.
  pool.reserve(std::min<size_t>(std::max<size_t>(count, 1), r.remaining() / 3 + 2));
  pool.emplace_back();
  // The pool's size doubles as the index of the next entry, so the placeholders must be added as
  // they occur. A count of 0 or 1 reads nothing and leaves slot 0 alone.
  while (pool.size() < count) {
    KV_TRY(tag, r.u1());
    KV_TRY(constant, read_constant(r, tag, pool.size()));
    const bool wide = constant.kind == ConstantKind::Long || constant.kind == ConstantKind::Double;
    pool.push_back(std::move(constant));
    if (wide) pool.emplace_back();
  }
  pool.resize(std::max<size_t>(count, 1));  // a wide entry in the last slot loses its shadow
  return pool;
}

// The lookups below all pass through this check, which turns an index beyond the pool or an
// Unusable slot into an error. The pointer refers into the pool, so the pool must outlive it and
// must not be resized meanwhile.
ParseResult<const Constant*> entry_at(const ConstantPool& pool, uint16_t index) {
  if (index >= pool.size() || pool[index].kind == ConstantKind::Unusable) {
    return fail("bad constant pool index " + std::to_string(index));
  }
  return &pool[index];
}

// The message includes the entry that was found, for example: constant #5 is not Class:
// Integer(7).
Err<ClassFormatError> wrong_kind(uint16_t index, const char* what, const Constant& c) {
  return fail("constant #" + std::to_string(index) + " is not " + what + ": " + constant_debug(c));
}

// data is a view of the bytes being parsed, not a copy; whatever must outlast them has to be
// copied out.
struct Attribute {
  uint16_t name_index;
  std::span<const uint8_t> data;
};

// The whole body is consumed by its length before anyone looks at the name, so the reader stands
// at the next attribute whether or not the caller knows this one.
ParseResult<Attribute> read_attribute(ClassReader& r) {
  KV_TRY(name_index, r.u2());
  KV_TRY(length, r.u4());
  KV_TRY(data, r.bytes(length));
  return Attribute{name_index, data};
}

// The attribute's name, or empty when it cannot be read (such attributes are skipped).
std::string_view attribute_name(const ConstantPool& pool, uint16_t index) {
  auto name = utf8_text(pool, index);
  return name ? *name : std::string_view();
}

// Big-endian, as the class file stores its numbers. The caller guarantees at least two bytes.
uint16_t be16(std::span<const uint8_t> d) { return static_cast<uint16_t>((d[0] << 8) | d[1]); }

// Reads `count` records of Width u16 fields each and hands each to `emit`. A table that fits
// costs one bounds check; one that does not is read field by field, so that the error names
// the first read that fails.
template <size_t Width, class Emit>
ParseResult<bool> read_u16_records(ClassReader& r, uint16_t count, Emit&& emit) {
  // One array is reused for all records, so emit must copy what it wants to keep.
  std::array<uint16_t, Width> fields{};
  const size_t total = size_t{count} * Width * 2;
  if (r.remaining() >= total) {
    KV_TRY(data, r.bytes(total));
    for (size_t i = 0; i < total; i += Width * 2) {
      for (size_t w = 0; w < Width; ++w) fields[w] = be16(data.subspan(i + 2 * w, 2));
      emit(fields);
    }
    return true;
  }
  // remaining() is below the table's size here, so one of these reads must fail. That is why emit
  // is not called for the records that still fit.
  for (uint16_t i = 0; i < count; ++i) {
    for (size_t w = 0; w < Width; ++w) {
      KV_TRY(field, r.u2());
      fields[w] = field;
    }
  }
  return true;  // not reached: the table does not fit
}

// Lines are appended to what out already holds, so several tables for one method add up.
ParseResult<bool> read_line_numbers(std::span<const uint8_t> data, std::vector<LineNumber>& out) {
  ClassReader r(data);
  KV_TRY(count, r.u2());
  // A record takes four bytes, so a false count cannot reserve much: in a 10-byte attribute
  // claiming 65535 records, 8 bytes remain and room for 2 is added.
  out.reserve(out.size() + std::min<size_t>(count, r.remaining() / 4));
  return read_u16_records<2>(r, count, [&](const std::array<uint16_t, 2>& f) {
    out.push_back(LineNumber{f[0], f[1]});
  });
}

// Positions in errors count from the start of the attribute's data.
ParseResult<Code> read_code(std::span<const uint8_t> data, const ConstantPool& pool) {
  // The reader covers this attribute alone, so no length inside it can reach into the data that
  // follows.
  ClassReader r(data);
  Code code;
  KV_TRY(max_stack, r.u2());
  KV_TRY(max_locals, r.u2());
  KV_TRY(code_length, r.u4());
  // The claimed length is checked against the data here, before the copy below allocates anything.
  KV_TRY(bytecode, r.bytes(code_length));
  code.max_stack = max_stack;
  code.max_locals = max_locals;
  // The bytecode is copied, so Code does not depend on the input buffer.
  code.code.assign(bytecode.begin(), bytecode.end());
  KV_TRY(handlers, r.u2());
  code.exception_table.reserve(std::min<size_t>(handlers, r.remaining() / 8));
  KV_CHECK(read_u16_records<4>(r, handlers, [&](const std::array<uint16_t, 4>& f) {
    code.exception_table.push_back(ExceptionEntry{f[0], f[1], f[2], f[3]});
  }));
  KV_TRY(attributes, r.u2());
  for (uint16_t i = 0; i < attributes; ++i) {
    KV_TRY(attribute, read_attribute(r));
    // A table too short to hold its own count is skipped without an error, whereas a longer one
    // that is cut off fails the whole parse.
    if (attribute.data.size() >= 2 &&
        attribute_name(pool, attribute.name_index) == "LineNumberTable") {
      KV_CHECK(read_line_numbers(attribute.data, code.line_numbers));
    }
  }
  return code;
}

}  // namespace

// The cast keeps the low 32 bits, where read_constant put the pattern, and gives bit_cast the
// equal size it requires.
float Constant::float_value() const { return std::bit_cast<float>(static_cast<uint32_t>(number)); }

double Constant::double_value() const { return std::bit_cast<double>(number); }

// Indices are printed as numbers and not followed. No pool is needed, and an entry with broken
// references can still be shown, which the error text of wrong_kind relies on.
std::string constant_debug(const Constant& c) {
  switch (c.kind) {
    case ConstantKind::Unusable: return "Unusable";
    case ConstantKind::Utf8: {
      std::string out = "Utf8(Utf8 { text: " + quoted(c.utf8 ? c.utf8->text : "") + ", utf16: ";
      if (c.utf8 && c.utf8->utf16) {
        out += "Some([";
        for (size_t i = 0; i < c.utf8->utf16->size(); ++i) {
          if (i) out += ", ";
          out += std::to_string((*c.utf8->utf16)[i]);
        }
        out += "])";
      } else {
        out += "None";
      }
      return out + " })";
    }
    case ConstantKind::Integer: return single_debug("Integer", std::to_string(c.int_value()));
    case ConstantKind::Float: return single_debug("Float", float_debug(c.float_value()));
    case ConstantKind::Long: return single_debug("Long", std::to_string(c.long_value()));
    case ConstantKind::Double: return single_debug("Double", float_debug(c.double_value()));
    case ConstantKind::Class: return single_debug("Class", std::to_string(c.a));
    case ConstantKind::String: return single_debug("String", std::to_string(c.a));
    case ConstantKind::Fieldref: return pair_debug("Fieldref", "class", c.a, "name_and_type", c.b);
    case ConstantKind::Methodref: return pair_debug("Methodref", "class", c.a, "name_and_type", c.b);
    case ConstantKind::InterfaceMethodref:
      return pair_debug("InterfaceMethodref", "class", c.a, "name_and_type", c.b);
    case ConstantKind::NameAndType: return pair_debug("NameAndType", "name", c.a, "descriptor", c.b);
    case ConstantKind::MethodHandle: return pair_debug("MethodHandle", "kind", c.a, "reference", c.b);
    case ConstantKind::MethodType: return single_debug("MethodType", std::to_string(c.a));
    case ConstantKind::Dynamic: return pair_debug("Dynamic", "bootstrap", c.a, "name_and_type", c.b);
    case ConstantKind::InvokeDynamic:
      return pair_debug("InvokeDynamic", "bootstrap", c.a, "name_and_type", c.b);
    case ConstantKind::Module: return single_debug("Module", std::to_string(c.a));
    case ConstantKind::Package: return single_debug("Package", std::to_string(c.a));
  }
  // Reached only if kind holds none of the values listed above.
  return "Unusable";
}

// Like the other reads below, this checks remaining() first and moves pos_ only on success, so a
// failed read consumes nothing.
ParseResult<uint8_t> ClassReader::u1() {
  if (remaining() < 1) return truncated(pos_);
  return bytes_[pos_++];
}

ParseResult<uint16_t> ClassReader::u2() {
  if (remaining() < 2) return truncated(pos_);
  const uint16_t v = be16(bytes_.subspan(pos_, 2));
  pos_ += 2;
  return v;
}

ParseResult<uint32_t> ClassReader::u4() {
  if (remaining() < 4) return truncated(pos_);
  const uint8_t* p = bytes_.data() + pos_;
  pos_ += 4;
  // Each byte is widened before its shift; as a plain int, a first byte of 80 or more shifted by
  // 24 would not fit.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Comparing n with what remains avoids the sum pos_ + n, which a huge n could overflow. The result
// is a view, and n = 0 is valid even at the end.
ParseResult<std::span<const uint8_t>> ClassReader::bytes(size_t n) {
  if (remaining() < n) return truncated(pos_);
  auto s = bytes_.subspan(pos_, n);
  pos_ += n;
  return s;
}

// Reads one complete table, count included. Fields and methods have the same layout, so
// parse_class_file calls this twice, and the pool passed in must already be filled.
ParseResult<std::vector<Member>> parse_member(ClassReader& r, const ConstantPool& pool) {
  KV_TRY(count, r.u2());
  std::vector<Member> members;
  // A member takes at least eight bytes, its four u2 values, which bounds the reservation by the
  // data left.
  members.reserve(std::min<size_t>(count, r.remaining() / 8));
  for (uint16_t i = 0; i < count; ++i) {
    Member m;
    KV_TRY(access_flags, r.u2());
    KV_TRY(name_index, r.u2());
    KV_TRY(descriptor_index, r.u2());
    KV_TRY(attributes, r.u2());
    m.access_flags = access_flags;
    m.name_index = name_index;
    m.descriptor_index = descriptor_index;
    for (uint16_t k = 0; k < attributes; ++k) {
      KV_TRY(attribute, read_attribute(r));
      const std::string_view name = attribute_name(pool, attribute.name_index);
      // A ConstantValue of another size is ignored, but a Code attribute that does not parse
      // rejects the class. If either is repeated, the last one stands.
      if (name == "ConstantValue" && attribute.data.size() == 2) {
        m.constant_value = be16(attribute.data);
      } else if (name == "Code") {
        KV_TRY(code, read_code(attribute.data, pool));
        m.code = std::move(code);
      }
    }
    members.push_back(std::move(m));
  }
  return members;
}

ParseResult<ClassFile> parse_class_file(std::span<const uint8_t> bytes) {
  ClassReader r(bytes);
  ClassFile cf;
  KV_TRY(magic, r.u4());
  if (magic != 0xCAFEBABE) return fail("bad magic (not a class file)");
  KV_TRY(minor, r.u2());
  KV_TRY(major, r.u2());
  // Tested before the pool is read, so a file of an unsupported version is reported as such and
  // not by some unknown tag further on.
  if (major < 45 || major > 69) {
    return fail("unsupported class version " + std::to_string(major) + "." + std::to_string(minor));
  }
  cf.minor_version = minor;
  cf.major_version = major;
  KV_TRY(pool, read_constant_pool(r));
  // The pool moves to its final place first, because the member and attribute reads below look
  // names up in cf.constant_pool.
  cf.constant_pool = std::move(pool);
  KV_TRY(access_flags, r.u2());
  KV_TRY(this_class, r.u2());
  KV_TRY(super_class, r.u2());
  cf.access_flags = access_flags;
  cf.this_class = this_class;
  cf.super_class = super_class;
  KV_TRY(interfaces, r.u2());
  cf.interfaces.reserve(std::min<size_t>(interfaces, r.remaining() / 2));
  KV_CHECK(read_u16_records<1>(r, interfaces, [&](const std::array<uint16_t, 1>& f) {
    cf.interfaces.push_back(f[0]);
  }));
  KV_TRY(fields, parse_member(r, cf.constant_pool));
  cf.fields = std::move(fields);
  KV_TRY(methods, parse_member(r, cf.constant_pool));
  cf.methods = std::move(methods);
  KV_TRY(attributes, r.u2());
  for (uint16_t i = 0; i < attributes; ++i) {
    KV_TRY(attribute, read_attribute(r));
    if (attribute.data.size() == 2 &&
        attribute_name(cf.constant_pool, attribute.name_index) == "SourceFile") {
      cf.source_file = be16(attribute.data);
    }
  }
  // A file that parses thus has a readable name of its own. The superclass and interface indices
  // are not resolved here; a bad one shows up in super_class_name or interface_names.
  KV_CHECK(class_name(cf.constant_pool, cf.this_class));
  return cf;
}

ParseResult<const Constant*> constant_at(const ConstantPool& pool, uint16_t index) {
  return entry_at(pool, index);
}

ParseResult<const Utf8*> utf8_entry(const ConstantPool& pool, uint16_t index) {
  KV_TRY(c, entry_at(pool, index));
  if (c->kind != ConstantKind::Utf8) return wrong_kind(index, "Utf8", *c);
  // The pool keeps ownership; the caller gets a plain pointer to the shared text.
  return c->utf8.get();
}

ParseResult<std::string_view> utf8_text(const ConstantPool& pool, uint16_t index) {
  KV_TRY(u, utf8_entry(pool, index));
  // No copy is made: the view lasts as long as the Utf8 it points into, which the pool keeps
  // alive. The other name lookups return such views too.
  return std::string_view(u->text);
}

// Takes two steps, from the Class entry to the Utf8 entry it names. The name comes back as stored,
// with slashes: java/lang/String.
ParseResult<std::string_view> class_name(const ConstantPool& pool, uint16_t index) {
  KV_TRY(c, entry_at(pool, index));
  if (c->kind != ConstantKind::Class) return wrong_kind(index, "Class", *c);
  return utf8_text(pool, c->a);
}

ParseResult<std::pair<std::string_view, std::string_view>> name_and_type(const ConstantPool& pool,
                                                                         uint16_t index) {
  KV_TRY(c, entry_at(pool, index));
  if (c->kind != ConstantKind::NameAndType) return wrong_kind(index, "NameAndType", *c);
  KV_TRY(name, utf8_text(pool, c->a));
  KV_TRY(descriptor, utf8_text(pool, c->b));
  return std::pair{name, descriptor};
}

// Follows the ref to its class and to its NameAndType, and from there to name and descriptor. The
// three kinds of ref are accepted alike and the result does not say which it was, so a caller that
// must tell a field from a method has to look at the constant.
ParseResult<MemberRef> member_ref(const ConstantPool& pool, uint16_t index) {
  KV_TRY(c, entry_at(pool, index));
  if (c->kind != ConstantKind::Fieldref && c->kind != ConstantKind::Methodref &&
      c->kind != ConstantKind::InterfaceMethodref) {
    return wrong_kind(index, "a member ref", *c);
  }
  KV_TRY(nat, name_and_type(pool, c->b));
  KV_TRY(cls, class_name(pool, c->a));
  return MemberRef{cls, nat.first, nat.second};
}

std::vector<uint16_t> utf16_units(const Utf8& utf8) {
  // When utf16 is set, text has U+FFFD in place of the unpaired surrogates, so encoding it again
  // would give other units.
  if (utf8.utf16) return *utf8.utf16;
  std::vector<uint16_t> units;
  units.reserve(utf8.text.size());
  auto bytes = std::span(reinterpret_cast<const uint8_t*>(utf8.text.data()), utf8.text.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const kv::utf8::Decoded d = kv::utf8::decode(bytes, i);
    // The text is valid UTF-8; stay total all the same.
    const uint32_t cp = d.ok ? d.code_point : kReplacement;
    i += d.ok ? d.length : 1;
    if (cp >= 0x10000) {
      // For U+1F600 the offset is 0xF600: its upper part 0x3D gives D83D and its low ten bits
      // 0x200 give DE00.
      units.push_back(static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(cp));
    }
  }
  return units;
}

ParseResult<std::optional<std::string_view>> super_class_name(const ClassFile& cf) {
  // Index 0 means that there is no superclass, as in java/lang/Object. This is a success with an
  // empty optional, distinct from the error a bad index gives.
  if (cf.super_class == 0) return std::optional<std::string_view>();
  KV_TRY(name, class_name(cf.constant_pool, cf.super_class));
  return std::optional<std::string_view>(name);
}

// Names keep the order of the file. One index that does not resolve fails the whole list.
ParseResult<std::vector<std::string_view>> interface_names(const ClassFile& cf) {
  std::vector<std::string_view> names;
  names.reserve(cf.interfaces.size());
  for (uint16_t index : cf.interfaces) {
    KV_TRY(name, class_name(cf.constant_pool, index));
    names.push_back(name);
  }
  return names;
}

ParseResult<std::pair<std::string_view, std::string_view>> member_names(const ClassFile& cf,
                                                                        const Member& m) {
  KV_TRY(name, utf8_text(cf.constant_pool, m.name_index));
  KV_TRY(descriptor, utf8_text(cf.constant_pool, m.descriptor_index));
  return std::pair{name, descriptor};
}

// Searches the methods of this class itself, not inherited ones, and returns the first match.
// Members whose names do not resolve are passed over. The pointer refers into cf.methods and is
// invalid once that vector changes or goes away.
const Member* find_declared_method(const ClassFile& cf, std::string_view name,
                                   std::string_view descriptor) {
  for (const Member& m : cf.methods) {
    auto names = member_names(cf, m);
    if (names && names->first == name && names->second == descriptor) return &m;
  }
  return nullptr;
}

// Arrays are compared by following their elements down to the innermost type, so two separately
// parsed types can be equal. Primitive types are equal by kind alone.
bool FieldType::operator==(const FieldType& o) const {
  if (kind != o.kind) return false;
  if (kind == Object) return class_name == o.class_name;
  if (kind == Array) {
    // If either element is missing, the pointers are compared instead of dereferenced: two missing
    // ones are equal, one missing is not.
    if (!element || !o.element) return element == o.element;
    return *element == *o.element;
  }
  return true;
}

std::optional<std::pair<FieldType, size_t>> parse_field_type(std::string_view text,
                                                             size_t position) {
  constexpr size_t kMaxDimensions = 255;
  size_t pos = position;
  size_t dimensions = 0;
  while (pos < text.size() && text[pos] == '[') {
    // The limit also bounds how deep the element chain gets, and with it the recursion when types
    // are compared.
    if (++dimensions > kMaxDimensions) return std::nullopt;
    ++pos;
  }
  if (pos >= text.size()) return std::nullopt;
  FieldType type;
  switch (text[pos]) {
    case 'B': type.kind = FieldType::Byte; break;
    case 'C': type.kind = FieldType::Char; break;
    case 'D': type.kind = FieldType::Double; break;
    case 'F': type.kind = FieldType::Float; break;
    case 'I': type.kind = FieldType::Int; break;
    case 'J': type.kind = FieldType::Long; break;
    case 'S': type.kind = FieldType::Short; break;
    case 'Z': type.kind = FieldType::Boolean; break;
    case 'L': {
      const size_t semicolon = text.find(';', pos + 1);
      if (semicolon == std::string_view::npos) return std::nullopt;
      type.kind = FieldType::Object;
      type.class_name = std::string(text.substr(pos + 1, semicolon - pos - 1));
      // pos is left on the last character of the type, as for the one-letter types, so the shared
      // increment below steps past it.
      pos = semicolon;
      break;
    }
    default: return std::nullopt;
  }
  ++pos;
  for (size_t i = 0; i < dimensions; ++i) {
    FieldType array;
    array.kind = FieldType::Array;
    array.element = std::make_shared<const FieldType>(std::move(type));
    type = std::move(array);
  }
  return std::pair{std::move(type), pos};
}

// For (I[J)V the loop collects Int and an array of Long, each parse_field_type call starting where
// the last one stopped, until it meets the closing parenthesis.
std::optional<MethodDescriptor> parse_method_descriptor(std::string_view text) {
  if (text.empty() || text[0] != '(') return std::nullopt;
  MethodDescriptor d;
  size_t pos = 1;
  while (true) {
    if (pos >= text.size()) return std::nullopt;
    if (text[pos] == ')') break;
    auto param = parse_field_type(text, pos);
    if (!param) return std::nullopt;
    d.params.push_back(std::move(param->first));
    pos = param->second;
  }
  ++pos;
  // V is accepted only here, since parse_field_type does not know it; (V)V is therefore refused.
  // For a void method d.ret is left untouched.
  if (pos < text.size() && text[pos] == 'V') {
    ++pos;
  } else {
    auto ret = parse_field_type(text, pos);
    if (!ret) return std::nullopt;
    d.ret = std::move(ret->first);
    pos = ret->second;
  }
  // Anything after the return type makes the descriptor invalid, so ()VV gives no result.
  if (pos != text.size()) return std::nullopt;
  return d;
}

#undef KV_CHECK
#undef KV_TRY

}  // namespace kv
