// Java arithmetic on host types: the one place where the interpreter, the constant-folding
// pass and anything else computing Java values get two's-complement wrapping, masked shift
// counts, the fixed MIN / -1 cases and the saturating float-to-integer conversions. Signed
// overflow and out-of-range float conversions are undefined behaviour in C++, so every int
// operation that can overflow goes through the unsigned type.
//
// Preconditions: the divisor of idiv, irem, ldiv and lrem is not 0 (the caller throws
// ArithmeticException first). Float and double arithmetic is plain IEEE 754 with round to
// nearest, which x86-64 SSE gives as long as nothing builds with -ffast-math.
// Call these qualified (jarith::ldiv): the names are the Java mnemonics and some of them are
// also C library functions.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__FAST_MATH__)
#error "Java float semantics need IEEE arithmetic: do not build with -ffast-math"
#endif

namespace kv::jarith {

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);

inline constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
inline constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
inline constexpr int64_t kLongMin = std::numeric_limits<int64_t>::min();
inline constexpr int64_t kLongMax = std::numeric_limits<int64_t>::max();

constexpr int32_t iadd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
constexpr int32_t isub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
constexpr int32_t imul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
constexpr int32_t ineg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
constexpr int64_t ladd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
constexpr int64_t lsub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
constexpr int64_t lmul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
constexpr int64_t lneg(int64_t a) { return static_cast<int64_t>(uint64_t{0} - static_cast<uint64_t>(a)); }

// Truncating division; MIN / -1 is MIN and x % -1 is 0, where the hardware would trap.
constexpr int32_t idiv(int32_t a, int32_t b) { return b == -1 ? ineg(a) : a / b; }
constexpr int32_t irem(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
constexpr int64_t ldiv(int64_t a, int64_t b) { return b == -1 ? lneg(a) : a / b; }
constexpr int64_t lrem(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

// The count is the low 5 (int) or 6 (long) bits of the int operand, whatever its sign.
constexpr int32_t ishl(int32_t a, int32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(a) << (n & 31)); }
constexpr int32_t ishr(int32_t a, int32_t n) { return a >> (n & 31); }
constexpr int32_t iushr(int32_t a, int32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(a) >> (n & 31)); }
constexpr int64_t lshl(int64_t a, int32_t n) { return static_cast<int64_t>(static_cast<uint64_t>(a) << (n & 63)); }
constexpr int64_t lshr(int64_t a, int32_t n) { return a >> (n & 63); }
constexpr int64_t lushr(int64_t a, int32_t n) { return static_cast<int64_t>(static_cast<uint64_t>(a) >> (n & 63)); }

constexpr int32_t l2i(int64_t a) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(a))); }
constexpr int32_t i2b(int32_t a) { return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(a))); }
constexpr int32_t i2c(int32_t a) { return static_cast<uint16_t>(static_cast<uint32_t>(a)); }
constexpr int32_t i2s(int32_t a) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(a))); }

// NaN gives 0, values at or beyond the range saturate, the rest truncate toward zero. The
// bounds are powers of two, exact in every source type; the comparisons are written so that
// the cast only ever sees values inside the range.
constexpr int32_t d2i(double d) {
  if (d != d) return 0;
  if (d >= 2147483648.0) return kIntMax;
  if (d <= -2147483649.0) return kIntMin;
  return static_cast<int32_t>(d);
}
constexpr int32_t f2i(float f) { return d2i(static_cast<double>(f)); }
constexpr int64_t d2l(double d) {
  if (d != d) return 0;
  if (d >= 9223372036854775808.0) return kLongMax;
  if (d < -9223372036854775808.0) return kLongMin;
  return static_cast<int64_t>(d);
}
constexpr int64_t f2l(float f) { return d2l(static_cast<double>(f)); }

// Integer to floating point rounds to nearest; float to double is exact. d2f of a value
// beyond float's range is an infinity under IEEE 754, which GCC and Clang follow (Annex F).
constexpr int64_t i2l(int32_t a) { return a; }
constexpr float i2f(int32_t a) { return static_cast<float>(a); }
constexpr double i2d(int32_t a) { return a; }
constexpr float l2f(int64_t a) { return static_cast<float>(a); }
constexpr double l2d(int64_t a) { return static_cast<double>(a); }
constexpr double f2d(float f) { return f; }
constexpr float d2f(double d) { return static_cast<float>(d); }

constexpr int32_t lcmp(int64_t a, int64_t b) { return (a > b) - (a < b); }
// The l forms answer -1 and the g forms 1 when either operand is NaN; -0.0 equals 0.0.
constexpr int32_t fcmpl(float a, float b) { return a > b ? 1 : a == b ? 0 : -1; }
constexpr int32_t fcmpg(float a, float b) { return a < b ? -1 : a == b ? 0 : 1; }
constexpr int32_t dcmpl(double a, double b) { return a > b ? 1 : a == b ? 0 : -1; }
constexpr int32_t dcmpg(double a, double b) { return a < b ? -1 : a == b ? 0 : 1; }

// Java's % on floating point is C's fmod: truncating, the sign of the dividend.
inline float frem(float a, float b) { return std::fmod(a, b); }
inline double drem(double a, double b) { return std::fmod(a, b); }

}  // namespace kv::jarith
