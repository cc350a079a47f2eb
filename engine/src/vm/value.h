// Value: the tagged value of locals, operand stacks, fields and native arguments.
// ObjId: a 32-bit handle into the object table; 0 is null, handle n names entry n-1.
// Reading a Value as the wrong kind is a broken invariant and a fatal error whose text names
// the expected kind and the value's text form (Int(5), Ref(ObjId(3)), Top ...).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

using ObjId = uint32_t;

enum class ValueTag : uint8_t { Int = 0, Long = 1, Float = 2, Double = 3, Ref = 4, RetAddr = 5, Top = 6 };

struct Value {
  ValueTag tag = ValueTag::Int;
  union {
    int32_t i;
    int64_t j;
    float f;
    double d;
    ObjId ref;
    uint32_t ret;
  };

  Value() : j(0) {}
  static Value make_int(int32_t v) { Value x; x.tag = ValueTag::Int; x.i = v; return x; }
  static Value make_long(int64_t v) { Value x; x.tag = ValueTag::Long; x.j = v; return x; }
  static Value make_float(float v) { Value x; x.tag = ValueTag::Float; x.j = 0; x.f = v; return x; }
  static Value make_double(double v) { Value x; x.tag = ValueTag::Double; x.d = v; return x; }
  static Value make_ref(ObjId v) { Value x; x.tag = ValueTag::Ref; x.ref = v; return x; }
  static Value make_ret(uint32_t pc) { Value x; x.tag = ValueTag::RetAddr; x.ret = pc; return x; }
  static Value top() { Value x; x.tag = ValueTag::Top; return x; }

  bool is_ref() const { return tag == ValueTag::Ref; }
};
static_assert(sizeof(Value) == 16);

// Shortest text that reads back to the same value, with exponent form outside
// [1e-4, 1e16): 1.0, 0.5, 1e-7, 1.5e16, NaN, inf, -inf.
std::string float_text(double v);
std::string float_text(float v);

// Int(5), Long(5), Float(1.5), Double(2.0), Ref(ObjId(3)), RetAddr(12), Top.
std::string value_text(const Value& v);

// The zero value of a field descriptor, chosen by its first character.
Value default_value(std::string_view descriptor);

int32_t as_int(const Value& v);
int64_t as_long(const Value& v);
float as_float(const Value& v);
double as_double(const Value& v);
ObjId as_ref(const Value& v);

// The Int payloads of a run of values, sign-extended; any other kind is fatal.
std::vector<int64_t> collect_int_args(std::span<const Value> values);

}  // namespace kv
