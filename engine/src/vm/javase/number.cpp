// The natives of the value classes (Float, Double, Long, Character.forDigit, Math), the
// collection shortcuts of Vector and Hashtable, and the console that carries System.out and
// System.err into the game log. Number text never depends on the host locale: digits come
// from std::to_chars and std::from_chars. The collection natives read fields by the
// well-known slots; Hashtable.find checks every value of the chain it relies on and hands
// anything unexpected to the Java findSlow instead of trusting it. The game log never holds
// more than kLogLimit bytes after an append.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <unicode/uchar.h>

#include "vm/heap.h"
#include "vm/javase/core_natives.h"
#include "vm/objects.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {

namespace {

// When an append leaves the log beyond kLogLimit bytes only its newest kLogKeep bytes stay.
constexpr size_t kLogLimit = 1'048'576;
constexpr size_t kLogKeep = 524'288;

// Significant digits and decimal exponent of a scientific text [-]d[.ddd]e(+|-)dd.
struct DecimalDigits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

DecimalDigits split_scientific(std::string_view sci) {
  DecimalDigits d;
  d.negative = sci.front() == '-';
  if (d.negative) sci.remove_prefix(1);
  size_t e_pos = sci.find('e');
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') d.digits += c;
  }
  std::string_view exp_text = sci.substr(e_pos + 1);
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), d.exponent);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// The shortest digits that read back to x (as a float when from_float is set), nearest to the
// exact value among equally short ones. Where one digit is enough, Java picks the two-digit
// decimal nearest to x that still reads back (Float.MIN_VALUE is 1.4E-45, not 1.0E-45); that
// differs from the one digit only for the smallest subnormals.
DecimalDigits shortest_digits(double x, bool from_float) {
  char buf[64];
  auto text = [&](std::optional<int> precision) {
    constexpr auto kSci = std::chars_format::scientific;
    char* end = buf + sizeof buf;
    std::to_chars_result r = from_float ? (precision ? std::to_chars(buf, end, float(x), kSci, *precision)
                                                     : std::to_chars(buf, end, float(x), kSci))
                                        : (precision ? std::to_chars(buf, end, x, kSci, *precision)
                                                     : std::to_chars(buf, end, x, kSci));
    return std::string_view(buf, size_t(r.ptr - buf));
  };
  DecimalDigits shortest = split_scientific(text(std::nullopt));
  if (shortest.digits.size() != 1) return shortest;
  std::string_view two = text(1);
  bool reads_back;
  if (from_float) {
    float back = 0;
    reads_back = std::from_chars(two.data(), two.data() + two.size(), back).ec == std::errc() && back == float(x);
  } else {
    double back = 0;
    reads_back = std::from_chars(two.data(), two.data() + two.size(), back).ec == std::errc() && back == x;
  }
  return reads_back ? split_scientific(two) : shortest;
}

// Java's Float.toString / Double.toString: the shortest digits, plain between 10^-3 and
// 10^7, else d.dddEn.
std::string float_to_java_text(double x, bool from_float) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
  auto [negative, digits, exponent] = shortest_digits(x, from_float);

  std::string out = negative ? "-" : "";
  double magnitude = std::fabs(x);
  if (magnitude >= 1e-3 && magnitude < 1e7) {
    if (exponent >= 0) {
      size_t int_len = size_t(exponent) + 1;
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
      } else {
        out += digits.substr(0, int_len);
        out += '.';
        out += digits.substr(int_len);
      }
    } else {
      out += "0.";
      out.append(size_t(-exponent - 1), '0');
      out += digits;
    }
    return out;
  }
  out += digits[0];
  out += '.';
  out += digits.size() > 1 ? digits.substr(1) : "0";
  out += 'E';
  out += std::to_string(exponent);
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_case(std::string_view a, std::string_view lower) {
  return a.size() == lower.size() && std::equal(a.begin(), a.end(), lower.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? char(x + 32) : x) == y;
         });
}

// The decimal number grammar of Double.parse: [+-] digits with an optional point (one digit at
// least) and an optional exponent [eE][+-]digits. Converts with round half to even; values
// beyond the double range become infinity, values below it zero.
std::optional<double> parse_decimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (equals_ignoring_case(s, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_case(s, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // The decimal exponent of the first non-zero digit, so that a range error can tell overflow
  // from underflow.
  size_t i = 0, mantissa_digits = 0;
  int64_t lead_exponent = 0;
  bool seen_nonzero = false, seen_point = false;
  for (; i < s.size() && (is_digit(s[i]) || (s[i] == '.' && !seen_point)); ++i) {
    if (s[i] == '.') {
      seen_point = true;
      continue;
    }
    ++mantissa_digits;
    seen_nonzero = seen_nonzero || s[i] != '0';
    if (seen_point && !seen_nonzero) --lead_exponent;
    if (!seen_point && seen_nonzero) ++lead_exponent;
  }
  if (mantissa_digits == 0) return std::nullopt;
  int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
    size_t exp_start = i;
    // Saturates far beyond any exponent that still gives a finite non-zero double.
    for (; i < s.size() && is_digit(s[i]); ++i) exponent = std::min<int64_t>(exponent * 10 + (s[i] - '0'), 1 << 30);
    if (i == exp_start) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  if (i != s.size()) return std::nullopt;
  double value = 0;
  std::from_chars_result r = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Only a number far outside the double range is reported; its magnitude decides.
    value = lead_exponent + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

bool is_white_space(uint16_t u) { return u < 0xD800 || u > 0xDFFF ? u_hasBinaryProperty(u, UCHAR_WHITE_SPACE) : false; }

std::optional<double> parse_java_double(std::span<const uint16_t> units) {
  size_t begin = 0, end = units.size();
  while (begin < end && is_white_space(units[begin])) ++begin;
  while (end > begin && is_white_space(units[end - 1])) --end;
  std::string text = utf16_to_string(units.subspan(begin, end - begin));
  while (!text.empty() && (text.back() == 'd' || text.back() == 'D' || text.back() == 'f' || text.back() == 'F')) {
    text.pop_back();
  }
  if (text == "+Infinity" || text == "Infinity") return std::numeric_limits<double>::infinity();
  if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
  if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
  return parse_decimal(text);
}

std::string long_text(int64_t value, int32_t radix) {
  if (radix < 2 || radix > 36 || radix == 10) return std::to_string(value);
  char buf[66];
  char* p = buf + sizeof buf;
  // Digits come from the value's negative form, which holds Long.MIN_VALUE exactly.
  int64_t v = value > 0 ? -value : value;
  do {
    int64_t digit = -(v % radix);
    *--p = char(digit < 10 ? '0' + digit : 'a' + digit - 10);
    v /= radix;
  } while (v != 0);
  if (value < 0) *--p = '-';
  return std::string(p, buf + sizeof buf);
}

NativeOutcome math1(std::span<const Value> args, double (*f)(double)) {
  return NativeOutcome::make_double(f(arg_double(args, 0)));
}

// The String hash of the machine (31 h + c over the units, wrapping).
int32_t string_hash(const Vm& vm, ObjId string) {
  uint32_t h = 0;
  for (uint16_t c : string_chars(vm, string)) h = 31 * h + c;
  return int32_t(h);
}

bool same_chars(const Vm& vm, ObjId a, ObjId b) {
  std::span<const uint16_t> x = string_chars(vm, a), y = string_chars(vm, b);
  return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size_bytes()) == 0);
}

// The entry found by the native walk, or no value when the Java findSlow must decide.
std::optional<ObjId> find_entry_natively(const Vm& vm, ObjId table_object, ObjId key) {
  uint32_t key_class = heap_entry(vm.heap, key).cls;
  if (key_class != vm.string_class && key_class != vm.integer_class) return std::nullopt;
  int32_t h = key_class == vm.string_class ? string_hash(vm, key)
                                           : as_int(get_field(vm, key, vm.integer_value_slot));
  Value table = get_field(vm, table_object, vm.hashtable_table_slot);
  if (!table.is_ref() || table.ref == 0) return std::nullopt;
  const HeapEntry& buckets = heap_entry(vm.heap, table.ref);
  if (buckets.data.kind() != DataKind::Ref || buckets.data.length() == 0) return std::nullopt;
  Value e = array_load(buckets.data, uint32_t(uint32_t(h & 0x7FFFFFFF) % buckets.data.length()));
  while (e.is_ref() && e.ref != 0) {
    Value hash = get_field(vm, e.ref, vm.entry_hash_slot);
    if (hash.tag == ValueTag::Int && hash.i == h) {
      Value k = get_field(vm, e.ref, vm.entry_key_slot);
      if (!k.is_ref() || k.ref == 0) return std::nullopt;
      uint32_t k_class = heap_entry(vm.heap, k.ref).cls;
      if (k_class != vm.string_class && k_class != vm.integer_class) return std::nullopt;
      if (k_class == key_class && (key_class == vm.integer_class || k.ref == key || same_chars(vm, k.ref, key))) {
        return e.ref;
      }
    }
    e = get_field(vm, e.ref, vm.entry_next_slot);
  }
  if (!e.is_ref()) return std::nullopt;
  return ObjId(0);
}

void append_to_log(Vm& vm, std::string_view bytes) {
  if (bytes.size() >= kLogKeep && vm.log.size() + bytes.size() > kLogLimit) {
    // Everything kept comes from this write: skip copying what would be dropped at once.
    vm.log.assign(bytes.substr(bytes.size() - kLogKeep));
    return;
  }
  vm.log.append(bytes);
  if (vm.log.size() > kLogLimit) vm.log.erase(0, vm.log.size() - kLogKeep);
}

}  // namespace

// java/lang/Float.floatToIntBits(F)I
NativeOutcome n_Float_floatToIntBits(Vm&, CallingThread&, std::span<const Value> args) {
  float f = arg_float(args, 0);
  return NativeOutcome::make_int(std::isnan(f) ? 0x7FC00000 : std::bit_cast<int32_t>(f));
}

// java/lang/Float.intBitsToFloat(I)F
NativeOutcome n_Float_intBitsToFloat(Vm&, CallingThread&, std::span<const Value> args) {
  return NativeOutcome::make_float(std::bit_cast<float>(arg_int(args, 0)));
}

// java/lang/Float.toString(F)Ljava/lang/String;
NativeOutcome n_Float_toString(Vm& vm, CallingThread&, std::span<const Value> args) {
  return NativeOutcome::make_ref(make_string_utf8(vm, float_to_java_text(double(arg_float(args, 0)), true)));
}

// java/lang/Double.doubleToLongBits(D)J
NativeOutcome n_Double_doubleToLongBits(Vm&, CallingThread&, std::span<const Value> args) {
  double d = arg_double(args, 0);
  return NativeOutcome::make_long(std::isnan(d) ? int64_t(0x7FF8000000000000) : std::bit_cast<int64_t>(d));
}

// java/lang/Double.longBitsToDouble(J)D
NativeOutcome n_Double_longBitsToDouble(Vm&, CallingThread&, std::span<const Value> args) {
  return NativeOutcome::make_double(std::bit_cast<double>(arg_long(args, 0)));
}

// java/lang/Double.toString(D)Ljava/lang/String;
NativeOutcome n_Double_toString(Vm& vm, CallingThread&, std::span<const Value> args) {
  return NativeOutcome::make_ref(make_string_utf8(vm, float_to_java_text(arg_double(args, 0), false)));
}

// java/lang/Double.parse(Ljava/lang/String;)D
NativeOutcome n_Double_parse(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId text = arg_ref(args, 0);
  if (text == 0) return throw_null_pointer(vm, caller);
  std::span<const uint16_t> units = string_chars(vm, text);
  if (std::optional<double> v = parse_java_double(units)) return NativeOutcome::make_double(*v);
  return throw_outcome(vm, caller, "java/lang/NumberFormatException", utf16_to_string(units));
}

// java/lang/Math.sin(D)D
NativeOutcome n_Math_sin(Vm&, CallingThread&, std::span<const Value> args) { return math1(args, std::sin); }

// java/lang/Math.cos(D)D
NativeOutcome n_Math_cos(Vm&, CallingThread&, std::span<const Value> args) { return math1(args, std::cos); }

// java/lang/Math.tan(D)D
NativeOutcome n_Math_tan(Vm&, CallingThread&, std::span<const Value> args) { return math1(args, std::tan); }

// java/lang/Math.asin(D)D
NativeOutcome n_Math_asin(Vm&, CallingThread&, std::span<const Value> args) { return math1(args, std::asin); }

// java/lang/Math.acos(D)D
NativeOutcome n_Math_acos(Vm&, CallingThread&, std::span<const Value> args) { return math1(args, std::acos); }

// java/lang/Math.atan(D)D
NativeOutcome n_Math_atan(Vm&, CallingThread&, std::span<const Value> args) { return math1(args, std::atan); }

// java/lang/Math.sqrt(D)D
NativeOutcome n_Math_sqrt(Vm&, CallingThread&, std::span<const Value> args) { return math1(args, std::sqrt); }

// java/lang/Math.exp(D)D
NativeOutcome n_Math_exp(Vm&, CallingThread&, std::span<const Value> args) { return math1(args, std::exp); }

// java/lang/Math.log(D)D
NativeOutcome n_Math_log(Vm&, CallingThread&, std::span<const Value> args) { return math1(args, std::log); }

// java/lang/Math.floor(D)D
NativeOutcome n_Math_floor(Vm&, CallingThread&, std::span<const Value> args) { return math1(args, std::floor); }

// java/lang/Math.ceil(D)D
NativeOutcome n_Math_ceil(Vm&, CallingThread&, std::span<const Value> args) { return math1(args, std::ceil); }

// java/lang/Math.rint(D)D
NativeOutcome n_Math_rint(Vm&, CallingThread&, std::span<const Value> args) { return math1(args, std::rint); }

// java/lang/Math.atan2(DD)D
NativeOutcome n_Math_atan2(Vm&, CallingThread&, std::span<const Value> args) {
  return NativeOutcome::make_double(std::atan2(arg_double(args, 0), arg_double(args, 1)));
}

// java/lang/Math.pow(DD)D
NativeOutcome n_Math_pow(Vm&, CallingThread&, std::span<const Value> args) {
  return NativeOutcome::make_double(std::pow(arg_double(args, 0), arg_double(args, 1)));
}

// java/lang/Long.toString(JI)Ljava/lang/String;
NativeOutcome n_Long_toString(Vm& vm, CallingThread&, std::span<const Value> args) {
  int64_t value = arg_long(args, 0);
  int32_t radix = arg_int(args, 1);
  return NativeOutcome::make_ref(make_string_utf8(vm, long_text(value, radix)));
}

// java/lang/Character.forDigit(II)C
NativeOutcome n_Character_forDigit(Vm&, CallingThread&, std::span<const Value> args) {
  int32_t digit = arg_int(args, 0);
  int32_t radix = arg_int(args, 1);
  if (radix < 2 || radix > 36 || digit < 0 || digit >= radix) return NativeOutcome::make_int(0);
  return NativeOutcome::make_int(digit < 10 ? '0' + digit : 'a' + digit - 10);
}

// java/util/Vector.elementAt(I)Ljava/lang/Object;
NativeOutcome n_Vector_elementAt(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  int32_t index = arg_int(args, 1);
  if (self == 0) return throw_null_pointer(vm, caller);
  int32_t count = as_int(get_field(vm, self, vm.vector_count_slot));
  if (index >= count) {
    return throw_outcome(vm, caller, "java/lang/ArrayIndexOutOfBoundsException",
                         std::to_string(index) + " >= " + std::to_string(count));
  }
  ObjId data = as_ref(get_field(vm, self, vm.vector_data_slot));
  if (data == 0) return throw_null_pointer(vm, caller);
  const HeapEntry& array = heap_entry(vm.heap, data);
  // Anything but a reference array has no elements to hand out.
  uint32_t length = array.data.kind() == DataKind::Ref ? array.data.length() : 0;
  if (index < 0 || uint32_t(index) >= length) {
    return throw_outcome(vm, caller, "java/lang/ArrayIndexOutOfBoundsException", std::to_string(index));
  }
  return NativeOutcome::make_return(array_load(array.data, uint32_t(index)));
}

// java/util/Hashtable.find(Ljava/lang/Object;)Ljava/util/Hashtable$Entry;
NativeOutcome n_Hashtable_find(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  ObjId key = arg_ref(args, 1);
  if (self == 0 || key == 0) return throw_null_pointer(vm, caller);
  if (std::optional<ObjId> found = find_entry_natively(vm, self, key)) return NativeOutcome::make_ref(*found);
  MemberId slow = member_id(vm, "findSlow", "(Ljava/lang/Object;)Ljava/util/Hashtable$Entry;");
  MethodRef method = find_method_cached(vm, heap_entry(vm.heap, self).cls, slow);
  if (!method) return throw_outcome(vm, caller, "java/lang/NoSuchMethodError", "Hashtable.findSlow");
  return NativeOutcome::make_invoke(std::move(method), {Value::make_ref(self), Value::make_ref(key)});
}

// java/util/HashtableEnumeration.hasMoreElements()Z
NativeOutcome n_HashtableEnumeration_hasMoreElements(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  if (self == 0) return throw_null_pointer(vm, caller);
  Value entry = get_field(vm, self, vm.enumeration_entry_slot);
  if (entry.is_ref() && entry.ref != 0) return NativeOutcome::make_bool(true);
  ObjId table = as_ref(get_field(vm, self, vm.enumeration_table_slot));
  if (table == 0) return throw_null_pointer(vm, caller);
  const HeapEntry& buckets = heap_entry(vm.heap, table);
  if (buckets.data.kind() != DataKind::Ref) return NativeOutcome::make_bool(false);
  int32_t index = as_int(get_field(vm, self, vm.enumeration_index_slot));
  ObjId found = 0;
  while (found == 0 && index > 0) {
    --index;
    if (uint32_t(index) < buckets.data.length()) found = as_ref(array_load(buckets.data, uint32_t(index)));
  }
  set_field(vm, self, vm.enumeration_index_slot, Value::make_int(index));
  set_field(vm, self, vm.enumeration_entry_slot, Value::make_ref(found));
  return NativeOutcome::make_bool(found != 0);
}

// vqx/vm/Console.write(I)V
NativeOutcome n_Console_write(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  int32_t b = arg_int(args, 1);
  if (self == 0) return throw_null_pointer(vm, caller);
  char c = char(uint8_t(b));
  append_to_log(vm, std::string_view(&c, 1));
  return NativeOutcome::make_return();
}

// vqx/vm/Console.write([BII)V
NativeOutcome n_Console_write_2(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  ObjId bytes = arg_ref(args, 1);
  int32_t offset = arg_int(args, 2);
  int32_t length = arg_int(args, 3);
  if (self == 0 || bytes == 0) return throw_null_pointer(vm, caller);
  const HeapEntry& array = heap_entry(vm.heap, bytes);
  if (offset < 0 || length < 0 || array.data.kind() != DataKind::Byte ||
      int64_t(offset) + length > int64_t(array.data.length())) {
    return throw_outcome(vm, caller, "java/lang/IndexOutOfBoundsException");
  }
  append_to_log(vm, std::string_view(reinterpret_cast<const char*>(array.data.elements<int8_t>()) + offset,
                                     size_t(length)));
  return NativeOutcome::make_return();
}

}  // namespace kv
