// Every expected value below was printed by the host JDK (OpenJDK 17) running the same
// expressions in Java, so the tables state Java's answers, not ours.
#include "vm/jarith.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kv {
namespace {

namespace ja = jarith;

constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kLongMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kLongMax = std::numeric_limits<int64_t>::max();

// Building floats from their bits makes NaN, infinities and negative zero explicit, and keeps
// decimal rounding out of the inputs.
float f32(uint32_t bits) { return std::bit_cast<float>(bits); }
double f64(uint64_t bits) { return std::bit_cast<double>(bits); }

// Two operands, then the expected result of each operation on them in the order the names give.
struct IntCase { int32_t a, b, add, sub, mul, div, rem; };
// Sums, differences and products keep the low 32 bits: 65536 * 65536 is 2^32, so the product is 0.
// Quotients drop the fraction, and the remainder fits them: -7 / 2 is -3, and -3 * 2 + -1 gives -7
// again.
constexpr std::array kIntCases = std::to_array<IntCase>({
    {2147483647, 1, -2147483648, 2147483646, 2147483647, 2147483647, 0},
    {-2147483648, -1, 2147483647, -2147483647, -2147483648, -2147483648, 0},
    {-2147483648, 1, -2147483647, 2147483647, -2147483648, -2147483648, 0},
    {65536, 65536, 131072, 0, 0, 1, 0},
    {7, -3, 4, 10, -21, -2, 1},
    {-7, 3, -4, -10, -21, -2, -1},
    {-7, 2, -5, -9, -14, -3, -1},
    {-2147483648, 2, -2147483646, 2147483646, 0, -1073741824, 0},
    {5, 7, 12, -2, 35, 0, 5},
});

TEST(JavaIntArithmetic, WrapsAndDividesTowardZeroWithMinOverMinusOneFixed) {
  for (const IntCase& c : kIntCases) {
    SCOPED_TRACE(testing::Message() << c.a << " op " << c.b);
    EXPECT_EQ(ja::iadd(c.a, c.b), c.add);
    EXPECT_EQ(ja::isub(c.a, c.b), c.sub);
    EXPECT_EQ(ja::imul(c.a, c.b), c.mul);
    // For the smallest int over -1 the true quotient 2147483648 does not fit. Java answers with
    // the dividend and remainder 0, whereas the plain C++ operators have undefined behavior there.
    EXPECT_EQ(ja::idiv(c.a, c.b), c.div);
    EXPECT_EQ(ja::irem(c.a, c.b), c.rem);
  }
  // The positive counterpart does not exist in 32 bits, so negation wraps back to the same value.
  EXPECT_EQ(ja::ineg(kIntMin), kIntMin);
  EXPECT_EQ(ja::ineg(5), -5);
}

// The same layout in 64 bits, with the three-way comparison of the operands as an extra column.
struct LongCase { int64_t a, b, add, sub, mul, div, rem; int32_t cmp; };
// The wrap is now at 2^64: 4294967296 squared is exactly 2^64 and gives 0, and kLongMax * 3 keeps
// 2^63 - 3, which is 9223372036854775805.
constexpr std::array kLongCases = std::to_array<LongCase>({
    {kLongMax, 1, kLongMin, 9223372036854775806LL, kLongMax, kLongMax, 0, 1},
    {kLongMin, -1, kLongMax, -9223372036854775807LL, kLongMin, kLongMin, 0, -1},
    {kLongMin, 1, -9223372036854775807LL, kLongMax, kLongMin, kLongMin, 0, -1},
    {4294967296LL, 4294967296LL, 8589934592LL, 0, 0, 1, 0, 0},
    {kLongMax, 3, -9223372036854775806LL, 9223372036854775804LL, 9223372036854775805LL, 3074457345618258602LL, 1, 1},
    {7, -3, 4, 10, -21, -2, 1, 1},
    {-7, 3, -4, -10, -21, -2, -1, -1},
    {-7, 2, -5, -9, -14, -3, -1, -1},
});

TEST(JavaLongArithmetic, WrapsAndDividesTowardZeroWithMinOverMinusOneFixed) {
  for (const LongCase& c : kLongCases) {
    SCOPED_TRACE(testing::Message() << c.a << " op " << c.b);
    EXPECT_EQ(ja::ladd(c.a, c.b), c.add);
    EXPECT_EQ(ja::lsub(c.a, c.b), c.sub);
    EXPECT_EQ(ja::lmul(c.a, c.b), c.mul);
    EXPECT_EQ(ja::ldiv(c.a, c.b), c.div);
    EXPECT_EQ(ja::lrem(c.a, c.b), c.rem);
    // The comparison cannot be taken from the sign of the difference: kLongMin - 1 wraps to
    // kLongMax, which is positive, yet kLongMin compares as less than 1.
    EXPECT_EQ(ja::lcmp(c.a, c.b), c.cmp);
  }
  EXPECT_EQ(ja::lneg(kLongMin), kLongMin);
}

struct IntShift { int32_t a, n, shl, shr, ushr; };
// Only the low five bits of the count matter: 33 shifts by 1, 36 by 4, -1 by 31, and 32 not at
// all. In C++ a count outside 0 to 31 is undefined for these operands, so the masking has to be
// explicit.
constexpr std::array kIntShifts = std::to_array<IntShift>({
    {1, 31, -2147483648, 0, 0},
    {1, 32, 1, 1, 1},
    {1, 33, 2, 0, 0},
    {1, -1, -2147483648, 0, 0},
    {-16, 2, -64, -4, 1073741820},
    {-1, 28, -268435456, -1, 15},
    {-1, 32, -1, -1, -1},
    {-1, -1, -2147483648, -1, 1},
    {-2147483648, 31, 0, -1, 1},
    {305419896, 36, 591751040, 19088743, 19088743},
});

// The count stays an int even though the value is 64 bits wide.
struct LongShift { int64_t a; int32_t n; int64_t shl, shr, ushr; };
// Here six bits count, so 64 leaves the value alone, 65 shifts by 1 and 68 by 4. A five-bit mask
// would turn 63 into 31 and fail the first row.
constexpr std::array kLongShifts = std::to_array<LongShift>({
    {1, 63, kLongMin, 0, 0},
    {1, 64, 1, 1, 1},
    {1, 65, 2, 0, 0},
    {1, -1, kLongMin, 0, 0},
    {-8, 1, -16, -4, 9223372036854775804LL},
    {-1, 63, kLongMin, -1, 1},
    {-1, -1, kLongMin, -1, 1},
    {kLongMin, 63, 0, -1, 1},
    {4886718345LL, 68, 78187493520LL, 305419896, 305419896},
});

TEST(JavaShifts, MaskTheCountAndKeepSignOnlyForShr) {
  for (const IntShift& c : kIntShifts) {
    SCOPED_TRACE(testing::Message() << c.a << " by " << c.n);
    EXPECT_EQ(ja::ishl(c.a, c.n), c.shl);
    EXPECT_EQ(ja::ishr(c.a, c.n), c.shr);
    // The unsigned shift fills with zeros: -1 by 28 leaves the four top bits, 15, where the signed
    // shift stays at -1. With a masked count of 0 even this variant returns the negative value
    // unchanged.
    EXPECT_EQ(ja::iushr(c.a, c.n), c.ushr);
  }
  for (const LongShift& c : kLongShifts) {
    SCOPED_TRACE(testing::Message() << c.a << "L by " << c.n);
    EXPECT_EQ(ja::lshl(c.a, c.n), c.shl);
    EXPECT_EQ(ja::lshr(c.a, c.n), c.shr);
    EXPECT_EQ(ja::lushr(c.a, c.n), c.ushr);
  }
}

struct FloatToInt { uint32_t bits; int32_t to_int; int64_t to_long; };
// The expected longs are those of the stored float, not of the decimal in the remark. Near 3e10
// neighboring floats are 2048 apart, so the nearest one is 30000001024.
constexpr std::array kFloatToInt = std::to_array<FloatToInt>({
    {0x7fc00000u, 0, 0},                    // NaN
    {0x7f800000u, 2147483647, kLongMax},    // +inf
    {0xff800000u, -2147483648, kLongMin},   // -inf
    {0x501502f9u, 2147483647, 10000000000LL},    // 1e10
    {0xd01502f9u, -2147483648, -10000000000LL},  // -1e10
    {0xbff33333u, -1, -1},                  // -1.9
    {0x3ff33333u, 1, 1},                    // 1.9
    {0x50df8476u, 2147483647, 30000001024LL},    // 3e10
    {0xd0df8476u, -2147483648, -30000001024LL},  // -3e10
    {0x4effffffu, 2147483520, 2147483520LL},     // largest float below 2^31
    {0xcf000000u, -2147483648, -2147483648LL},   // -2^31
    {0x5f01103du, 2147483647, kLongMax},    // 9.3e18
    {0xdf01103du, -2147483648, kLongMin},   // -9.3e18
    {0x80000000u, 0, 0},                    // -0.0
    {0x3f000000u, 0, 0},                    // 0.5
});

// Adds the narrowing to float, given as bits, to the two integer conversions.
struct DoubleToInt { uint64_t bits; int32_t to_int; int64_t to_long; uint32_t to_float; };
// The rows around the int limits separate truncation from saturation: 2147483647.9 truncates to a
// value that fits, while -2147483649 is clamped as an int and exact as a long. As a float,
// 2147483647.9 rounds up to 2^31, 0x4f000000.
constexpr std::array kDoubleToInt = std::to_array<DoubleToInt>({
    {0x7ff8000000000000ull, 0, 0, 0x7fc00000u},                      // NaN
    {0x7ff0000000000000ull, 2147483647, kLongMax, 0x7f800000u},      // +inf
    {0xfff0000000000000ull, -2147483648, kLongMin, 0xff800000u},     // -inf
    {0x4202a05f20000000ull, 2147483647, 10000000000LL, 0x501502f9u}, // 1e10
    {0xc202a05f20000000ull, -2147483648, -10000000000LL, 0xd01502f9u},
    {0xbffe666666666666ull, -1, -1, 0xbff33333u},                    // -1.9
    {0x41dffffffff9999aull, 2147483647, 2147483647LL, 0x4f000000u},  // 2147483647.9
    {0xc1e00000001ccccdull, -2147483648, -2147483648LL, 0xcf000000u},// -2147483648.9
    {0xc1e0000000200000ull, -2147483648, -2147483649LL, 0xcf000000u},// -2147483649
    {0x43e02207973f6440ull, 2147483647, kLongMax, 0x5f01103du},      // 9.3e18
    {0xc3e02207973f6440ull, -2147483648, kLongMin, 0xdf01103du},     // -9.3e18
    {0x43e158e460913d00ull, 2147483647, kLongMax, 0x5f0ac723u},      // 1e19
    {0xc3e158e460913d00ull, -2147483648, kLongMin, 0xdf0ac723u},     // -1e19
    {0x43e0000000000000ull, 2147483647, kLongMax, 0x5f000000u},      // 2^63
    {0x8000000000000000ull, 0, 0, 0x80000000u},                      // -0.0
    {0x7e37e43c8800759cull, 2147483647, kLongMax, 0x7f800000u},      // 1e300: d2f overflows
});

TEST(JavaConversions, FloatToIntegerIsZeroForNaNSaturatesAndTruncates) {
  for (const FloatToInt& c : kFloatToInt) {
    SCOPED_TRACE(testing::Message() << f32(c.bits));
    // A plain C++ cast is undefined for NaN and for values outside the target's range, so those
    // rows depend on the helper settling such inputs before it casts.
    EXPECT_EQ(ja::f2i(f32(c.bits)), c.to_int);
    EXPECT_EQ(ja::f2l(f32(c.bits)), c.to_long);
  }
  for (const DoubleToInt& c : kDoubleToInt) {
    SCOPED_TRACE(testing::Message() << f64(c.bits));
    EXPECT_EQ(ja::d2i(f64(c.bits)), c.to_int);
    EXPECT_EQ(ja::d2l(f64(c.bits)), c.to_long);
    // Comparing bits rather than values lets the NaN row match, since NaN never equals itself, and
    // tells -0.0 from 0.0.
    EXPECT_EQ(std::bit_cast<uint32_t>(ja::d2f(f64(c.bits))), c.to_float);
  }
}

TEST(JavaConversions, IntegerToFloatingRoundsToNearest) {
  // 2^63 - 1 has more significant bits than either format holds, so both results round up to 2^63.
  EXPECT_EQ(std::bit_cast<uint32_t>(ja::l2f(kLongMax)), 0x5f000000u);
  EXPECT_EQ(std::bit_cast<uint64_t>(ja::l2d(kLongMax)), 0x43e0000000000000ull);
  // Doubles just below 2^63 are 1024 apart. The argument equals 2^63 - 1024, the largest of them,
  // so it converts exactly.
  EXPECT_EQ(std::bit_cast<uint64_t>(ja::l2d(kLongMax - 1023)), 0x43dfffffffffffffull);
  EXPECT_EQ(std::bit_cast<uint32_t>(ja::i2f(2147483647)), 0x4f000000u);
  // 2^24 + 1 lies halfway between the floats 2^24 and 2^24 + 2, and the even significand wins,
  // which gives 2^24.
  EXPECT_EQ(std::bit_cast<uint32_t>(ja::i2f(16777217)), 0x4b800000u);  // ties to even
  EXPECT_EQ(ja::i2d(kIntMin), -2147483648.0);
  EXPECT_EQ(ja::i2l(-1), -1);
}

// The narrowed results are listed as ints, because the JVM's stack holds them widened again.
struct Narrow { int32_t a, to_byte, to_char, to_short; };
// Traced for 40000, which is 0x9C40: the low byte 0x40 is 64, the char keeps all 16 bits as 40000,
// and the short reads the same bits as 40000 - 65536 = -25536.
constexpr std::array kNarrow = std::to_array<Narrow>({
    {200, -56, 200, 200},
    {128, -128, 128, 128},
    {-129, 127, 65407, -129},
    {-1, -1, 65535, -1},
    {65601, 65, 65, 65},
    {40000, 64, 40000, -25536},
    {32768, 0, 32768, -32768},
    {-2147483648, 0, 0, 0},
    {305419896, 120, 22136, 22136},
});

TEST(JavaConversions, NarrowingKeepsLowBitsSignExtendingAllButChar) {
  for (const Narrow& c : kNarrow) {
    SCOPED_TRACE(c.a);
    EXPECT_EQ(ja::i2b(c.a), c.to_byte);
    EXPECT_EQ(ja::i2c(c.a), c.to_char);
    EXPECT_EQ(ja::i2s(c.a), c.to_short);
  }
  // Only the low 32 bits survive, whatever the sign of the long: 2^32 + 1 gives 1, kLongMin gives
  // 0 and kLongMax, whose low half is all ones, gives -1.
  EXPECT_EQ(ja::l2i(4294967297LL), 1);
  EXPECT_EQ(ja::l2i(static_cast<int64_t>(0xFFFFFFFF80000000ull)), kIntMin);
  EXPECT_EQ(ja::l2i(kLongMin), 0);
  EXPECT_EQ(ja::l2i(kLongMax), -1);
}

// l and g are the answers of the two comparison variants; they differ only when an operand is NaN,
// where l is -1 and g is 1.
struct FloatCompare { uint32_t a, b; int32_t l, g; };
constexpr std::array kFloatCompares = std::to_array<FloatCompare>({
    {0x7fc00000u, 0x3f800000u, -1, 1},  // NaN, 1
    {0x3f800000u, 0x7fc00000u, -1, 1},  // 1, NaN
    {0x7fc00000u, 0x7fc00000u, -1, 1},  // NaN, NaN
    {0x00000000u, 0x80000000u, 0, 0},   // 0.0, -0.0
    {0x80000000u, 0x00000000u, 0, 0},   // -0.0, 0.0
    {0x3f800000u, 0x40000000u, -1, -1}, // 1, 2
    {0x40000000u, 0x3f800000u, 1, 1},   // 2, 1
    {0xff800000u, 0x7f800000u, -1, -1}, // -inf, +inf
});

TEST(JavaCompares, NaNDecidesByVariantAndNegativeZeroEqualsZero) {
  for (const FloatCompare& c : kFloatCompares) {
    SCOPED_TRACE(testing::Message() << f32(c.a) << " vs " << f32(c.b));
    // With two variants, compiled code can pick the one that makes a comparison involving NaN come
    // out false for less-than as well as for greater-than.
    EXPECT_EQ(ja::fcmpl(f32(c.a), f32(c.b)), c.l);
    EXPECT_EQ(ja::fcmpg(f32(c.a), f32(c.b)), c.g);
    EXPECT_EQ(ja::dcmpl(f32(c.a), f32(c.b)), c.l);  // every float is exactly a double
    EXPECT_EQ(ja::dcmpg(f32(c.a), f32(c.b)), c.g);
  }
}

// The operands are doubles; the float column expects the remainder after both have been narrowed
// to float.
struct Remainder { double a, b; uint32_t frem_bits; uint64_t drem_bits; };
constexpr double kInf = std::numeric_limits<double>::infinity();
// The quotient is truncated, so -7.5 % 2 is -7.5 + 3 * 2 = -1.5; rounding it to -4 instead would
// give 0.5. A finite dividend over infinity comes back unchanged.
constexpr std::array kRemainders = std::to_array<Remainder>({
    {-7.5, 2.0, 0xbfc00000u, 0xbff8000000000000ull},
    {7.5, -2.0, 0x3fc00000u, 0x3ff8000000000000ull},
    {-7.5, -2.0, 0xbfc00000u, 0xbff8000000000000ull},
    {5.0, 0.0, 0x7fc00000u, 0x7ff8000000000000ull},   // NaN
    {kInf, 1.0, 0x7fc00000u, 0x7ff8000000000000ull},  // NaN
    {1.0, kInf, 0x3f800000u, 0x3ff0000000000000ull},
    {-0.0, 1.0, 0x80000000u, 0x8000000000000000ull},
    {-4.0, 2.0, 0x80000000u, 0x8000000000000000ull},  // exact: the dividend's sign
    {1e300, 3.0, 0x7fc00000u, 0x0ull},                // as float 1e300 is infinite
});

TEST(JavaRemainder, TruncatesWithTheDividendsSign) {
  for (const Remainder& c : kRemainders) {
    SCOPED_TRACE(testing::Message() << c.a << " % " << c.b);
    // Narrowing happens before the operation, which is why 1e300 gives NaN here and zero in the
    // double version.
    const float fr = ja::frem(static_cast<float>(c.a), static_cast<float>(c.b));
    const double dr = ja::drem(c.a, c.b);
    // NaN payloads are not observable through Java arithmetic; only NaN-ness is compared.
    if (std::isnan(f32(c.frem_bits))) {
      EXPECT_TRUE(std::isnan(fr));
    } else {
      // Value equality would accept 0.0 for -0.0. The bits check that an exact division such as -4
      // % 2 keeps the dividend's sign.
      EXPECT_EQ(std::bit_cast<uint32_t>(fr), c.frem_bits);
    }
    if (std::isnan(f64(c.drem_bits))) {
      EXPECT_TRUE(std::isnan(dr));
    } else {
      EXPECT_EQ(std::bit_cast<uint64_t>(dr), c.drem_bits);
    }
  }
}

TEST(JavaFloatingPoint, NegativeZeroSurvivesNegationAndMultiplication) {
  // Volatile keeps the compiler from folding: the host's run-time arithmetic is under test.
  volatile double zero = 0.0;
  // The float twin of the zero above, volatile for the same reason.
  volatile float fzero = 0.0f;
  EXPECT_EQ(std::bit_cast<uint64_t>(-zero), 0x8000000000000000ull);
  EXPECT_EQ(std::bit_cast<uint64_t>(zero * -1.0), 0x8000000000000000ull);
  // Opposite zeros add up to positive zero under round-to-nearest, while -0.0 - 0.0 in the next
  // line stays negative. Negation therefore cannot be written as 0.0 - x, which would turn 0.0
  // into 0.0 again.
  EXPECT_EQ(std::bit_cast<uint64_t>(-zero + zero), 0x0ull);
  EXPECT_EQ(std::bit_cast<uint64_t>(-zero - zero), 0x8000000000000000ull);
  EXPECT_EQ(std::bit_cast<uint32_t>(-fzero), 0x80000000u);
  EXPECT_EQ(ja::f2i(-fzero), 0);
  EXPECT_EQ(ja::dcmpg(zero, -zero), 0);
}

// Signed overflow is not allowed in a constant expression, so this would fail to compile, not just
// compare unequal, if a helper really divided the smallest int by -1.
static_assert(ja::idiv(kIntMin, -1) == kIntMin && ja::irem(kIntMin, -1) == 0,
              "the helpers fold in constant expressions, as the constant-folding pass needs");

}  // namespace
}  // namespace kv
