/*
 * Renders tagged values as text and unpacks them behind a tag check. Each checked reader compares
 * the tag before touching the union and, on a mismatch, ends in one fatal helper that describes
 * the value through value_text. For floats, std::to_chars supplies the digits and shortest_form
 * lays them out as decimal or exponent text.
 */
#include "vm/value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "vm/fatal.h"

namespace kv {

namespace {

// Formats the shortest round-trip digits of a finite, non-zero value. `scientific` is what
// std::to_chars gives in scientific shortest form, e.g. "-1.5e+16" or "1e-07".
std::string shortest_form(std::string_view scientific, bool exponent_form) {
  std::string out;
  size_t pos = 0;
  if (scientific[pos] == '-') {
    out += '-';
    ++pos;
  }
  size_t e = scientific.find('e', pos);
  std::string digits;
  for (size_t k = pos; k < e; ++k) {
    if (scientific[k] != '.') digits += scientific[k];
  }
  // atoi accepts the sign and leading zeros that to_chars writes, so "+16" gives 16 and "-07"
  // gives -7.
  int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());

  if (exponent_form) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(exponent);
    return out;
  }
  if (exponent >= 0) {
    // The integer part has exponent + 1 digits. For 1.5e+03, digits "15" are padded to four
    // places, giving "1500.0"; for 1.2345e+02 the point falls after three digits, giving "123.45".
    size_t int_len = size_t(exponent) + 1;
    if (digits.size() <= int_len) {
      out += digits;
      out.append(int_len - digits.size(), '0');
      out += ".0";
    } else {
      out.append(digits, 0, int_len);
      out += '.';
      out.append(digits, int_len);
    }
  } else {
    out += "0.";
    // For 1.5e-03 the exponent -3 puts two zeros after the point, giving "0.0015".
    out.append(size_t(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

// The range test is made in the value's own type, so that a float equal to 1e-4f counts as
// inside the decimal range even though it is slightly below the double 1e-4.
template <class T>
std::string float_text_of(T v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // Zero is handled before the range test, which would otherwise pick exponent form and print
  // "0e0". signbit is needed because -0.0 compares equal to 0.
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  T a = std::fabs(v);
  bool exponent_form = a < T(1e-4) || a >= T(1e16);
  return shortest_form(std::string_view(buf, size_t(r.ptr - buf)), exponent_form);
}

// Never returns, so the readers below reach their union access only when the tag matched.
[[noreturn]] void expected(const char* kind, const Value& v) {
  fatal(std::string("expected ") + kind + ", got " + value_text(v));
}

}  // namespace

std::string float_text(double v) { return float_text_of(v); }
std::string float_text(float v) { return float_text_of(v); }

std::string value_text(const Value& v) {
  switch (v.tag) {
    case ValueTag::Int: return "Int(" + std::to_string(v.i) + ")";
    case ValueTag::Long: return "Long(" + std::to_string(v.j) + ")";
    case ValueTag::Float: return "Float(" + float_text(v.f) + ")";
    case ValueTag::Double: return "Double(" + float_text(v.d) + ")";
    case ValueTag::Ref: return "Ref(ObjId(" + std::to_string(v.ref) + "))";
    case ValueTag::RetAddr: return "RetAddr(" + std::to_string(v.ret) + ")";
    case ValueTag::Top: return "Top";
  }
  // Reached only when the tag holds a number outside the enumerators; printing it keeps the fatal
  // message usable for a corrupt value.
  return "Tag(" + std::to_string(int(v.tag)) + ")";
}

Value default_value(std::string_view descriptor) {
  // An empty descriptor has no first character to read, so it is mapped to '\0' and falls to the
  // Int default, as do the descriptors Z, B, C, S and I.
  switch (descriptor.empty() ? '\0' : descriptor[0]) {
    case 'D': return Value::make_double(0.0);
    case 'F': return Value::make_float(0.0f);
    case 'J': return Value::make_long(0);
    case 'L':
    case '[': return Value::make_ref(0);
    default: return Value::make_int(0);
  }
}

int32_t as_int(const Value& v) {
  if (v.tag != ValueTag::Int) expected("int", v);
  return v.i;
}

int64_t as_long(const Value& v) {
  if (v.tag != ValueTag::Long) expected("long", v);
  return v.j;
}

float as_float(const Value& v) {
  if (v.tag != ValueTag::Float) expected("float", v);
  return v.f;
}

double as_double(const Value& v) {
  if (v.tag != ValueTag::Double) expected("double", v);
  return v.d;
}

ObjId as_ref(const Value& v) {
  if (v.tag != ValueTag::Ref) expected("reference", v);
  return v.ref;
}

std::vector<int64_t> collect_int_args(std::span<const Value> values) {
  std::vector<int64_t> out;
  out.reserve(values.size());
  for (const Value& v : values) out.push_back(as_int(v));
  return out;
}

}  // namespace kv
