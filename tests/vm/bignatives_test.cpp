// The big-integer natives called directly: the byte forms, parsing and formatting, every
// operation code with its failures, and the bounds that refuse a result before GMP computes
// it. Random operands (fixed seed) are checked against a reference that needs no GMP:
// 128-bit integer arithmetic on 64-bit operands, with its own shortest two's-complement
// writer and decimal text.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "machine_support.h"
#include "vm/exceptions.h"
#include "vm/gc.h"
#include "vm/heap.h"
#include "vm/javase/se_natives.h"
#include "vm/objects.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {
namespace {

using SignedBytes = std::vector<int8_t>;
using i128 = __int128;

// The shortest two's-complement form of a 128-bit value, most significant byte first.
SignedBytes reference_bytes(i128 v) {
  // Fills all 16 bytes from the low end. The shift of a negative value brings in sign bits, so the
  // upper bytes become 0 or -1 and can be trimmed afterwards.
  SignedBytes all(16);
  for (int k = 15; k >= 0; --k) {
    all[size_t(k)] = int8_t(uint8_t(v & 0xFF));
    v >>= 8;
  }
  // A leading byte goes only while it repeats the sign of the byte after it. For 255 the tail is
  // 0, -1; the 0 stays, since -1 alone would read as minus one. Stopping at index 15 leaves one
  // byte for zero, so the result is [0] and not empty.
  size_t start = 0;
  while (start < 15 && ((all[start] == 0 && all[start + 1] >= 0) || (all[start] == -1 && all[start + 1] < 0))) ++start;
  return SignedBytes(all.begin() + long(start), all.end());
}

// Builds the decimal text digit by digit with repeated division by ten, because std::to_string has
// no 128-bit overload. Zero is answered first, as the loop would produce no digits for it.
std::string reference_text(i128 v) {
  if (v == 0) return "0";
  bool negative = v < 0;
  // The lowest 128-bit value has no positive counterpart, so 1 is added before negating and given
  // back in unsigned arithmetic. For -5 this is -(-4) + 1 = 5.
  unsigned __int128 m = negative ? (unsigned __int128)(-(v + 1)) + 1 : (unsigned __int128)v;
  std::string digits;
  while (m > 0) {
    digits.insert(digits.begin(), char('0' + int(m % 10)));
    m /= 10;
  }
  return negative ? "-" + digits : digits;
}

// Euclid's algorithm on absolute values, so the result is not negative. With a = 0 and b = -5 the
// first pass swaps them to 5 and 0 and answers 5; two zeros answer 0.
i128 reference_gcd(i128 a, i128 b) {
  if (a < 0) a = -a;
  if (b < 0) b = -b;
  while (b != 0) {
    i128 t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// a^-1 mod m by the extended Euclidean algorithm; 0 with ok false when there is none.
i128 reference_inverse(i128 a, i128 m, bool& ok) {
  // Each r stays congruent to its s times a, modulo m, so when r0 reaches 1, s0 is the inverse.
  // For 3 mod 7, r0 runs 3, 7, 3, 1 and s0 runs 1, 0, 1, -2; lifting -2 into range gives 5. m must
  // be positive.
  i128 r0 = ((a % m) + m) % m, r1 = m, s0 = 1, s1 = 0;
  while (r1 != 0) {
    i128 q = r0 / r1;
    i128 r = r0 - q * r1;
    r0 = r1;
    r1 = r;
    i128 s = s0 - q * s1;
    s0 = s1;
    s1 = s;
  }
  // r0 now holds the gcd of a and m, and an inverse exists only when that is 1. Modulus 1
  // qualifies and gives 0.
  ok = r0 == 1;
  return ok ? ((s0 % m) + m) % m : 0;
}

// Square-and-multiply, taking the exponent's bits from the lowest up. It needs e >= 0 and m > 0,
// and an m small enough that the product of two residues fits in 128 bits; the random test keeps m
// at or below 1,000,000,007.
i128 reference_mod_pow(i128 base, i128 e, i128 m) {
  // Starting from 1 % m and not 1 makes modulus 1 answer 0 even when the exponent is 0 and the
  // loop does not run.
  i128 result = 1 % m, b = ((base % m) + m) % m;
  while (e > 0) {
    if (e & 1) result = result * b % m;
    b = b * b % m;
    e >>= 1;
  }
  return result;
}

// Carries a test value from reference arithmetic into a native and back: a 128-bit number becomes
// a pinned Java byte array, the native is called directly, and its outcome is turned into text so
// that values, nulls and exceptions can all be compared as strings.
class BigNatives : public ::testing::Test {
 protected:
  // The fatal assertion matters here: it leaves SetUp before a null machine is dereferenced, and
  // GoogleTest then skips the test body.
  void SetUp() override {
    vm = test::classlib_machine();
    ASSERT_TRUE(vm);
    vm->threads.emplace_back();
  }

  // Calls the native's C++ function with no bytecode running; frames stays empty throughout. The
  // arguments are taken by value so that a braced list at the call site lives until the native
  // returns.
  NativeOutcome call(NativeFn fn, std::vector<Value> args) {
    CallingThread caller{frames, 0};
    return fn(*vm, caller, args);
  }

  // A byte[] of the values, kept alive for the test.
  Value array(const SignedBytes& bytes) {
    ObjId a = alloc_array(*vm, vm->byte_array_class, bytes.size());
    std::copy(bytes.begin(), bytes.end(), heap_entry(vm->heap, a).data.elements<int8_t>());
    vm->pinned.push_back(a);
    return Value::make_ref(a);
  }

  // Encodes with the reference writer and not with a native, so a fault in the natives' own
  // encoding cannot hide itself in the operands.
  Value big(i128 v) { return array(reference_bytes(v)); }

  // Pinned for the same reason as the arrays, since a reference held only in a C++ Value is all
  // the test has.
  Value str(std::string_view text) {
    ObjId s = make_string_utf8(*vm, text);
    vm->pinned.push_back(s);
    return Value::make_ref(s);
  }

  // The result's bytes as "[1 -2 ...]", "null", or "throws <class>: <message>".
  std::string text(const NativeOutcome& o) {
    if (o.kind == NativeOutcome::Throw) {
      std::string d = describe_throwable(*vm, o.thrown);
      // Only the first line is compared. When there is no newline, find returns npos and substr
      // keeps the whole text.
      return "throws " + d.substr(0, d.find('\n'));
    }
    // A different kind of outcome, or a return without a value, becomes text that matches no
    // expected result, and the empty optional is not dereferenced below.
    if (o.kind != NativeOutcome::Return || !o.result) return "kind " + std::to_string(int(o.kind));
    const Value& v = *o.result;
    if (v.tag == ValueTag::Int) return std::to_string(v.i);
    if (v.ref == 0) return "null";
    const HeapEntry& e = heap_entry(vm->heap, v.ref);
    // Strings are told apart by class. Whatever else arrives is read as int8_t elements, so a
    // native tested through here must return an int, a string, null or a byte array.
    if (e.cls == vm->string_class) return string_text(*vm, v.ref);
    std::string out = "[";
    for (uint32_t k = 0; k < e.data.length(); ++k) out += (k ? " " : "") + std::to_string(e.data.elements<int8_t>()[k]);
    return out + "]";
  }

  // Must keep the same layout as text(), because the random test compares the two strings
  // directly.
  static std::string bytes_text(const SignedBytes& b) {
    std::string out = "[";
    for (size_t k = 0; k < b.size(); ++k) out += (k ? " " : "") + std::to_string(b[k]);
    return out + "]";
  }

  std::string op(int code, i128 a, i128 b) { return text(call(n_Big_op, {Value::make_int(code), big(a), big(b)})); }

  std::unique_ptr<Vm> vm;
  std::vector<Frame> frames;
};

// The inputs include padded and empty arrays, which a caller may pass although they are not the
// shortest form. Reading is by sign of the first byte: {-1, 127} is -256 + 127 = -129, and an
// empty array counts as zero.
TEST_F(BigNatives, ValuesCrossAsShortestTwosComplementBytes) {
  struct Case {
    SignedBytes in;
    const char* decimal;
    const char* shortest;
  };
  const Case cases[] = {
      {{}, "0", "[0]"},
      {{0}, "0", "[0]"},
      {{-128}, "-128", "[-128]"},
      {{0, -128}, "128", "[0 -128]"},
      {{0, -1}, "255", "[0 -1]"},
      {{-1, 127}, "-129", "[-1 127]"},
      {{-1, -1, -1, -1, -1, -1, -1, -1}, "-1", "[-1]"},
      {{0, 0, 0, 1}, "1", "[1]"},
      {{-1, 0}, "-256", "[-1 0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(bytes_text(c.in));
    EXPECT_EQ(text(call(n_Big_format, {array(c.in), Value::make_int(10)})), c.decimal);
    // Adding zero writes the value back in its shortest form.
    EXPECT_EQ(text(call(n_Big_op, {Value::make_int(1), array(c.in), array({})})), c.shortest);
  }
  EXPECT_EQ(text(call(n_Big_format, {array({-1}), Value::make_int(16)})), "-1");
  EXPECT_EQ(text(call(n_Big_format, {array({0, -128}), Value::make_int(2)})), "10000000");
  // A radix outside 2 to 36 falls back to decimal when formatting, whereas parsing with one
  // answers null.
  EXPECT_EQ(text(call(n_Big_format, {array({0, -1}), Value::make_int(1)})), "255");
  EXPECT_EQ(text(call(n_Big_format, {array({0, -1}), Value::make_int(37)})), "255");
  EXPECT_EQ(text(call(n_Big_format, {array({35}), Value::make_int(36)})), "z");
  // 2^70 is 64 times 2^64, hence a 64 followed by eight zero bytes.
  EXPECT_EQ(text(call(n_Big_shift, {big(1), Value::make_int(70)})), "[64 0 0 0 0 0 0 0 0]");
}

// Plus signs may come before the number or before a minus, but a minus must be followed by a
// digit. Expected bytes are signed: 1000 is 3 * 256 + 232, and 232 prints as -24; "zz" is 35 * 36
// + 35 = 1295, or 5 * 256 + 15.
TEST_F(BigNatives, ParseIsLenientAboutSignsAndUnderscoresAndAnswersNullForNonNumbers) {
  struct Case {
    const char* in;
    int radix;
    const char* want;
  };
  const Case cases[] = {
      {"++12", 10, "[12]"},    {"+-12", 10, "[-12]"},   {"1_000", 10, "[3 -24]"}, {"-0", 10, "[0]"},
      {"ff", 16, "[0 -1]"},    {"-FF", 16, "[-1 1]"},   {"zz", 36, "[5 15]"},     {"101", 2, "[5]"},
      {"_1", 10, "null"},      {"-", 10, "null"},       {"--1", 10, "null"},      {"-+1", 10, "null"},
      {"12x", 10, "null"},     {"", 10, "null"},        {"+", 10, "null"},        {"2", 2, "null"},
      {"1", 37, "null"},       {"1", 1, "null"},        {"1 2", 10, "null"},      {"\xc3\xa9", 10, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(text(call(n_Big_parse, {str(c.in), Value::make_int(c.radix)})), c.want);
  }
  // A null string throws; the null result is kept for text that is not a number.
  EXPECT_EQ(text(call(n_Big_parse, {Value::make_ref(0), Value::make_int(10)})), "throws java.lang.NullPointerException");
}

// Code 4 truncates toward zero, 5 takes the dividend's sign and 6 is never negative, so -7 and 2
// give -3, -1 and 1. Exponents from 2^32 up fail with the same message as negative ones. For code
// 13 a zero or negative modulus counts as not invertible, and codes outside 1 to 13 answer null.
TEST_F(BigNatives, OperationCodesFollowTheirSignRulesAndFailures) {
  struct Case {
    int code;
    i128 a, b;
    const char* want;
  };
  const Case cases[] = {
      {4, -7, 2, "[-3]"}, {5, -7, 2, "[-1]"}, {6, -7, 2, "[1]"}, {6, -7, -2, "[1]"}, {6, 7, -2, "[1]"},
      {7, -1, 12, "[12]"}, {8, -6, 3, "[-5]"}, {9, -6, 3, "[-7]"}, {11, 12, -1, "[0]"}, {11, -8, -16, "[8]"},
      {10, 12, -18, "[6]"}, {10, 0, 0, "[0]"}, {10, 0, -5, "[5]"},
      {12, 0, 0, "[1]"}, {12, -3, 3, "[-27]"}, {12, 2, 10, "[4 0]"},
      {13, 3, 7, "[5]"}, {13, -3, 7, "[2]"}, {13, 10, 1, "[0]"},
      {4, 1, 0, "throws java.lang.ArithmeticException: BigInteger divide by zero"},
      {5, 1, 0, "throws java.lang.ArithmeticException: BigInteger divide by zero"},
      {6, 1, 0, "throws java.lang.ArithmeticException: BigInteger divide by zero"},
      {12, 2, -1, "throws java.lang.ArithmeticException: Negative exponent"},
      {12, 2, i128(1) << 32, "throws java.lang.ArithmeticException: Negative exponent"},
      {13, 2, 4, "throws java.lang.ArithmeticException: BigInteger not invertible."},
      {13, 2, 0, "throws java.lang.ArithmeticException: BigInteger not invertible."},
      {13, 2, -7, "throws java.lang.ArithmeticException: BigInteger not invertible."},
      {0, 1, 1, "null"}, {14, 1, 1, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("op " + std::to_string(c.code) + " " + reference_text(c.a) + " " + reference_text(c.b));
    EXPECT_EQ(op(c.code, c.a, c.b), c.want);
  }
}

TEST_F(BigNatives, ModPowCompareAndShift) {
  auto mod_pow = [&](i128 b, i128 e, i128 m) { return text(call(n_Big_modPow, {big(b), big(e), big(m)})); };
  EXPECT_EQ(mod_pow(-2, 3, 5), "[2]");
  EXPECT_EQ(mod_pow(3, -1, 7), "[5]");
  // The result is 445, which is 256 + 189, and 189 as a signed byte is -67.
  EXPECT_EQ(mod_pow(4, 13, 497), "[1 -67]");
  EXPECT_EQ(mod_pow(5, 0, 1), "[0]");
  EXPECT_EQ(mod_pow(2, -1, 4), "throws java.lang.ArithmeticException: BigInteger not invertible.");
  EXPECT_EQ(mod_pow(2, 1, 0), "throws java.lang.ArithmeticException: BigInteger: modulus not positive");
  EXPECT_EQ(mod_pow(2, 1, -3), "throws java.lang.ArithmeticException: BigInteger: modulus not positive");

  auto compare = [&](i128 a, i128 b) { return text(call(n_Big_compare, {big(a), big(b)})); };
  EXPECT_EQ(compare(-5, 3), "-1");
  EXPECT_EQ(compare(-3, -5), "1");
  EXPECT_EQ(compare(0, 0), "0");
  // Both operands need more than 64 bits and differ by one, so a comparison that narrowed or
  // rounded them would not answer 1.
  EXPECT_EQ(compare(i128(1) << 100, (i128(1) << 100) - 1), "1");

  auto shift = [&](i128 v, int32_t n) { return text(call(n_Big_shift, {big(v), Value::make_int(n)})); };
  // A negative count shifts right and rounds down: -5 / 2 is -2.5, giving -3 where division would
  // give -2.
  EXPECT_EQ(shift(-5, -1), "[-3]");
  EXPECT_EQ(shift(-1, -1), "[-1]");
  // INT32_MIN cannot be negated in 32 bits, so this is the edge for turning the count into a right
  // shift. All value bits are gone by then, leaving -1 for negative values and 0 for others.
  EXPECT_EQ(shift(-1, INT32_MIN), "[-1]");
  EXPECT_EQ(shift(12345, INT32_MIN), "[0]");
  // Zero stays zero at a count that makes 1 overflow the supported range.
  EXPECT_EQ(shift(0, INT32_MAX), "[0]");
}

TEST_F(BigNatives, NullAndNonByteArrayArgumentsThrowNullPointerException) {
  // A genuine array of the wrong element type, to show that being an array is not enough.
  Value ints = Value::make_ref(alloc_array(*vm, *load_class(*vm, "[I"), 1));
  vm->pinned.push_back(ints.ref);
  const std::string npe = "throws java.lang.NullPointerException";
  EXPECT_EQ(text(call(n_Big_op, {Value::make_int(1), Value::make_ref(0), big(1)})), npe);
  // b is read first even for an unknown code.
  EXPECT_EQ(text(call(n_Big_op, {Value::make_int(99), big(1), ints})), npe);
  EXPECT_EQ(text(call(n_Big_format, {ints, Value::make_int(10)})), npe);
  EXPECT_EQ(text(call(n_Big_compare, {big(1), Value::make_ref(0)})), npe);
  EXPECT_EQ(text(call(n_Big_shift, {str("12"), Value::make_int(1)})), npe);
  EXPECT_EQ(text(call(n_Big_modPow, {big(1), big(1), Value::make_ref(0)})), npe);
}

// The sizes GMP would be asked for are checked first: beyond Java's range of 2^31 - 1 bits
// the operation throws, and a result the heap cannot hold is an OutOfMemoryError, both
// before anything is computed.
TEST_F(BigNatives, ResultsAreBoundedBeforeTheyAreComputed) {
  const std::string overflow = "throws java.lang.ArithmeticException: BigInteger would overflow supported range";
  // 2^(2^31 - 1) needs 2^31 bits, one more than the range allows.
  EXPECT_EQ(text(call(n_Big_shift, {big(1), Value::make_int(INT32_MAX)})), overflow);
  EXPECT_EQ(op(12, 3, INT32_MAX), overflow);
  EXPECT_EQ(op(12, -7, 0xFFFFFFFFll), overflow);
  // 2^(2^31 - 2) has 2^31 - 1 bits: within range, so only the heap refuses it.
  vm->heap_byte_limit = vm->heap.live_bytes + (1 << 20);
  // The result would take about 256 MiB, against the 1 MiB of headroom just set.
  EXPECT_EQ(op(12, 2, INT32_MAX - 1), "throws java.lang.OutOfMemoryError");
  EXPECT_EQ(text(call(n_Big_shift, {big(3), Value::make_int(100'000'000)})), "throws java.lang.OutOfMemoryError");
  // Powers of 0, 1 and -1 stay small whatever the exponent.
  EXPECT_EQ(op(12, 1, 0xFFFFFFFFll), "[1]");
  // The exponent is odd, so the sign survives.
  EXPECT_EQ(op(12, -1, 0xFFFFFFFFll), "[-1]");
  EXPECT_EQ(op(12, 0, 0xFFFFFFFFll), "[0]");
  // Within the heap the same kind of result is computed.
  EXPECT_EQ(text(call(n_Big_format, {Value::make_ref(call(n_Big_shift, {big(1), Value::make_int(64)}).result->ref),
                                     Value::make_int(16)})),
            "10000000000000000");
}

// Random 64-bit operands, every code, against the 128-bit reference.
TEST_F(BigNatives, RandomOperandsAgreeWithReferenceArithmetic) {
  // The fixed seed repeats the same operands on each run, so a failure can be reproduced from its
  // trace.
  std::mt19937_64 random(20240531);
  auto operand = [&]() -> i128 {
    int bits = int(random() % 64);
    // The first shift keeps bits + 1 random bits and the second drops one, so short and long
    // values are equally common; bits = 0 gives 0. With bits = 63 the cast may already be
    // negative, but the second shift keeps the magnitude within 2^62, so the negation below cannot
    // overflow.
    int64_t v = int64_t(random() >> (63 - bits)) >> 1;
    if (random() % 2) v = -v;
    if (random() % 16 == 0) v = int64_t(random());  // full range, INT64_MIN included at times
    return v;
  };
  for (int round = 0; round < 3000; ++round) {
    i128 a = operand(), b = operand();
    SCOPED_TRACE(reference_text(a) + " " + reference_text(b));
    ASSERT_EQ(op(1, a, b), bytes_text(reference_bytes(a + b)));
    ASSERT_EQ(op(2, a, b), bytes_text(reference_bytes(a - b)));
    // The largest product, INT64_MIN squared, is 2^126 and still fits the signed 128-bit
    // reference.
    ASSERT_EQ(op(3, a, b), bytes_text(reference_bytes(a * b)));
    // Division by zero is undefined in the reference; the fixed cases cover what the native throws
    // for it.
    if (b != 0) {
      ASSERT_EQ(op(4, a, b), bytes_text(reference_bytes(a / b)));
      ASSERT_EQ(op(5, a, b), bytes_text(reference_bytes(a % b)));
      i128 m = a % b;
      // C++ gives the remainder the dividend's sign, so |b| is added to make it non-negative: -7 %
      // -2 is -1, which becomes 1.
      if (m < 0) m += b < 0 ? -b : b;
      ASSERT_EQ(op(6, a, b), bytes_text(reference_bytes(m)));
    }
    // Operands come from int64_t, so narrowing loses nothing, and sign extension makes the 64-bit
    // bitwise results equal to the unbounded ones.
    int64_t x = int64_t(a), y = int64_t(b);
    ASSERT_EQ(op(7, a, b), bytes_text(reference_bytes(x & y)));
    ASSERT_EQ(op(8, a, b), bytes_text(reference_bytes(x | y)));
    ASSERT_EQ(op(9, a, b), bytes_text(reference_bytes(x ^ y)));
    ASSERT_EQ(op(11, a, b), bytes_text(reference_bytes(x & ~y)));
    ASSERT_EQ(op(10, a, b), bytes_text(reference_bytes(reference_gcd(a, b))));
    ASSERT_EQ(text(call(n_Big_compare, {big(a), big(b)})), a < b ? "-1" : a > b ? "1" : "0");
    // Counts stop at 62 so that a * 2^n stays within 2^125. Multiplying replaces a left shift,
    // which older C++ standards leave undefined for negative values.
    int n = int(random() % 63);
    ASSERT_EQ(text(call(n_Big_shift, {big(a), Value::make_int(n)})), bytes_text(reference_bytes(a * (i128(1) << n))));
    ASSERT_EQ(text(call(n_Big_shift, {big(a), Value::make_int(-n)})), bytes_text(reference_bytes(a >> n)));
    ASSERT_EQ(text(call(n_Big_format, {big(a), Value::make_int(10)})), reference_text(a));
    ASSERT_EQ(text(call(n_Big_parse, {str(reference_text(a)), Value::make_int(10)})), bytes_text(reference_bytes(a)));
    // A base below 100,000 in magnitude and an exponent of at most 6 keep the power under 10^30,
    // well inside 128 bits.
    i128 small = a % 100000;
    int e = int(random() % 7);
    i128 power = 1;
    for (int k = 0; k < e; ++k) power *= small;
    ASSERT_EQ(op(12, small, e), bytes_text(reference_bytes(power)));
    // Gives a modulus from 1 to 1,000,000,007, which meets the preconditions of both
    // reference_inverse and reference_mod_pow.
    i128 m = (b < 0 ? -b : b) % 1'000'000'007 + 1;
    bool invertible = false;
    i128 inverse = reference_inverse(a, m, invertible);
    ASSERT_EQ(op(13, a, m), invertible ? bytes_text(reference_bytes(inverse))
                                       : "throws java.lang.ArithmeticException: BigInteger not invertible.");
    // Kept non-negative because the reference loop would treat a negative exponent as zero.
    i128 exponent = (a < 0 ? -a : a) % 1000;
    ASSERT_EQ(text(call(n_Big_modPow, {big(b), big(exponent), big(m)})),
              bytes_text(reference_bytes(reference_mod_pow(b, exponent, m))));
    // Releases the round's operands once nothing refers to them; otherwise the pins of 3000 rounds
    // would pile up in the heap.
    vm->pinned.clear();
  }
}

// Rows 4 to 9 of the Java SE table name these natives.
TEST_F(BigNatives, TableRowsResolveToTheNatives) {
  // The order is part of the test: entry k is compared with table row 4 + k.
  const std::pair<const char*, NativeFn> rows[] = {
      {"vqx/vm/Big.parse(Ljava/lang/String;I)[B", n_Big_parse},
      {"vqx/vm/Big.format([BI)Ljava/lang/String;", n_Big_format},
      {"vqx/vm/Big.op(I[B[B)[B", n_Big_op},
      {"vqx/vm/Big.modPow([B[B[B)[B", n_Big_modPow},
      {"vqx/vm/Big.compare([B[B)I", n_Big_compare},
      {"vqx/vm/Big.shift([BI)[B", n_Big_shift},
  };
  for (size_t k = 0; k < std::size(rows); ++k) {
    SCOPED_TRACE(rows[k].first);
    EXPECT_EQ(javase_native_table[4 + k].signature, rows[k].first);
    // Fatal, so that at() on the next line is not reached with a missing key, where it would
    // throw.
    ASSERT_EQ(vm->natives.count(rows[k].first), 1u);
    EXPECT_EQ(vm->natives.at(rows[k].first), rows[k].second);
  }
}

TEST_F(BigNatives, ObjectBytesCopiesByteArraysOnly) {
  Value b = array({1, -2, 3});
  // The copy is unsigned, so -2 comes out as 254.
  EXPECT_EQ(object_bytes(*vm, b.ref), (std::optional<std::vector<uint8_t>>{{1, 254, 3}}));
  EXPECT_EQ(object_bytes(*vm, 0), std::nullopt);
  EXPECT_EQ(object_bytes(*vm, str("x").ref), std::nullopt);
  ObjId booleans = alloc_array(*vm, *load_class(*vm, "[Z"), 2);
  EXPECT_EQ(object_bytes(*vm, booleans), std::nullopt);
  // An empty byte array gives an empty vector, distinct from the nullopt that means no byte array
  // at all.
  EXPECT_EQ(object_bytes(*vm, array({}).ref), (std::optional<std::vector<uint8_t>>{std::vector<uint8_t>{}}));
}

}  // namespace
}  // namespace kv
