/*
 * Pins down the behaviour of tagged values: the text they print as, the readers that demand one
 * kind, the widening of argument lists and the zero value picked from a descriptor. Several tests
 * walk a table of cases, with SCOPED_TRACE naming the case that failed. Values go in through the
 * make_ functions and come out through the as_ readers or value_text. A reader given the wrong
 * kind stops the machine, so those calls run inside fatal_text, which hands back the message for
 * comparison.
 */
#include "vm/value.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "machine_support.h"
#include "vm/fatal.h"

namespace kv {
namespace {

using test::fatal_text;

TEST(FloatText, DoublesUseShortestRoundTripDigitsWithExponentOutsideDecimalRange) {
  struct Case {
    double v;
    const char* want;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Plain decimal notation covers magnitudes from 1e-4 up to but not including 1e16:
  // 9999999999999998.0 keeps all its digits, while 1e16 switches to an exponent. A whole number
  // keeps its ".0", and the sign of negative zero survives.
  const Case cases[] = {
      {1.0, "1.0"},
      {0.5, "0.5"},
      {100.0, "100.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {123456.789, "123456.789"},
      {1e-4, "0.0001"},
      {-2.5e-5, "-2.5e-5"},
      {1e-7, "1e-7"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
      {std::nan(""), "NaN"},
      {inf, "inf"},
      {-inf, "-inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(float_text(c.v), c.want);
  }
}

TEST(FloatText, FloatsUseSinglePrecisionDigitsAndRange) {
  struct Case {
    float v;
    const char* want;
  };
  const Case cases[] = {
      {1.5f, "1.5"},
      {0.1f, "0.1"},            // not the double expansion 0.10000000149011612
      {1e-4f, "0.0001"},        // below the double 1e-4, yet inside the range in float terms
      {16777216.0f, "16777216.0"},
      {1e16f, "1e16"},
      {3.4028235e38f, "3.4028235e38"},
      {-1e-5f, "-1e-5"},
      {-0.0f, "-0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // The argument must reach float_text as a float. Widened to double first, 3.4028235e38f would
    // need more digits to round-trip and the text would differ.
    EXPECT_EQ(float_text(c.v), c.want);
  }
}

TEST(ValueText, NamesTheVariantAndItsPayload) {
  struct Case {
    Value v;
    const char* want;
  };
  const Case cases[] = {
      {Value::make_int(5), "Int(5)"},
      {Value::make_int(INT32_MIN), "Int(-2147483648)"},
      {Value::make_long(5), "Long(5)"},
      {Value::make_long(INT64_MIN), "Long(-9223372036854775808)"},
      {Value::make_float(1.5f), "Float(1.5)"},
      {Value::make_double(2.0), "Double(2.0)"},
      {Value::make_ref(3), "Ref(ObjId(3))"},
      {Value::make_ref(0), "Ref(ObjId(0))"},
      {Value::make_ret(12), "RetAddr(12)"},
      {Value::top(), "Top"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(value_text(c.v), c.want);
  }
}

TEST(ValueAccess, WrongKindIsFatalWithExpectedKindAndValueText) {
  struct Case {
    // Held as a callable so that nothing is read while the table is built; the read happens inside
    // fatal_text.
    std::function<void()> read;
    const char* want;
  };
  const Case cases[] = {
      {[] { as_int(Value::make_long(5)); }, "expected int, got Long(5)"},
      {[] { as_long(Value::make_int(1)); }, "expected long, got Int(1)"},
      {[] { as_float(Value::make_double(2.0)); }, "expected float, got Double(2.0)"},
      {[] { as_double(Value::top()); }, "expected double, got Top"},
      {[] { as_ref(Value::make_int(0)); }, "expected reference, got Int(0)"},
      {[] { as_ref(Value::make_ret(7)); }, "expected reference, got RetAddr(7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(fatal_text(c.read), c.want);
  }
}

TEST(ValueAccess, MatchingKindGivesPayload) {
  EXPECT_EQ(as_int(Value::make_int(-7)), -7);
  EXPECT_EQ(as_long(Value::make_long(INT64_MAX)), INT64_MAX);
  EXPECT_EQ(as_float(Value::make_float(0.25f)), 0.25f);
  EXPECT_EQ(as_double(Value::make_double(-1e300)), -1e300);
  EXPECT_EQ(as_ref(Value::make_ref(42)), 42u);
}

TEST(CollectIntArgs, SignExtendsIntsAndRejectsOtherKinds) {
  const Value ints[] = {Value::make_int(-1), Value::make_int(INT32_MAX), Value::make_int(0)};
  // Each 32-bit int widens with its sign: -1 stays -1 rather than becoming 4294967295.
  EXPECT_EQ(collect_int_args(ints), (std::vector<int64_t>{-1, 2147483647, 0}));
  EXPECT_TRUE(collect_int_args({}).empty());

  const Value mixed[] = {Value::make_int(1), Value::make_float(1.5f)};
  // A valid first element does not help: one wrong kind stops the whole collection, and the
  // message shows the offending element.
  EXPECT_EQ(fatal_text([&] { collect_int_args(mixed); }), "expected int, got Float(1.5)");
}

TEST(DefaultValue, ChosenByFirstDescriptorCharacter) {
  struct Case {
    const char* descriptor;
    ValueTag tag;
  };
  // Object and array descriptors both give a reference, while Z, C and even an empty descriptor
  // give Int.
  const Case cases[] = {
      {"D", ValueTag::Double}, {"F", ValueTag::Float},          {"J", ValueTag::Long},
      {"Ljava/lang/Object;", ValueTag::Ref}, {"[I", ValueTag::Ref}, {"I", ValueTag::Int},
      {"Z", ValueTag::Int},    {"C", ValueTag::Int},            {"", ValueTag::Int},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descriptor);
    Value v = default_value(c.descriptor);
    EXPECT_EQ(v.tag, c.tag);
    EXPECT_EQ(v.j, 0);  // every zero value has an all-zero payload (+0.0, null, 0)
  }
}

}  // namespace
}  // namespace kv
