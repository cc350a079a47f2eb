// Java text: UTF-16/UTF-8 conversions, String objects and interning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_support.h"
#include "vm/heap.h"
#include "vm/objects.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {
namespace {

using test::fatal_text;
using test::u16;
using test::units;

// Both converters read the same units and differ only in what replaces an unpaired surrogate. In
// "high high low" the first D83D has no low unit after it and is replaced, while the second joins
// DE00: 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
TEST(Utf16ToString, UnpairedSurrogatesBecomeReplacementOrQuestionMark) {
  struct Case {
    const char* name;
    std::vector<uint16_t> in;
    std::string lossy, qmark;
  };
  const Case cases[] = {
      {"empty", {}, "", ""},
      {"ascii and Vietnamese", units(u"Mạnh A"), "Mạnh A", "Mạnh A"},
      // The unit after an unpaired high surrogate is decoded on its own.
      {"high then letter", {0xD800, 0x0041}, "\uFFFDA", "?A"},
      {"lone low", {0xDC00}, "\uFFFD", "?"},
      {"pair", {0xD83D, 0xDE00}, "\U0001F600", "\U0001F600"},
      {"high at end", {0x0041, 0xDBFF}, "A\uFFFD", "A?"},
      {"low before high", {0xDE00, 0xD83D}, "\uFFFD\uFFFD", "??"},
      {"high high low", {0xD83D, 0xD83D, 0xDE00}, "\uFFFD\U0001F600", "?\U0001F600"},
      {"edge of the BMP", {0x0000, 0x07FF, 0x0800, 0xFFFF}, std::string("\0", 1) + "\u07FF\u0800\uFFFF",
       std::string("\0", 1) + "\u07FF\u0800\uFFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf16_to_string(c.in), c.lossy);
    EXPECT_EQ(utf16_to_string_qmark(c.in), c.qmark);
  }
}

// A sequence cut short by the end of input counts as one error, so F0 9F 98 gives a single U+FFFD
// rather than three.
TEST(Utf8ToUtf16, EncodesSupplementaryCharactersAsPairsAndInvalidBytesAsReplacement) {
  struct Case {
    const char* name;
    std::string in;
    std::u16string want;
  };
  const Case cases[] = {
      {"empty", "", u""},
      {"text", "Điểm: 10", u"Điểm: 10"},
      {"supplementary", "\U0001F600!", u"\U0001F600!"},
      {"stray byte", "a\xFF", u"a\uFFFD"},
      {"truncated at end", "\xF0\x9F\x98", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(u16(utf8_to_utf16(c.in)), c.want);
  }
}

// gtest builds a new fixture for each test, and a failed ASSERT in SetUp skips the test body, so
// the bodies use vm without checking it.
class Strings : public ::testing::Test {
 protected:
  void SetUp() override {
    vm = test::classlib_machine();
    ASSERT_TRUE(vm);
  }
  // Reads the raw field instead of going through string_chars, which cannot tell a null value
  // field from an empty array.
  Value value_field(ObjId s) { return get_field(*vm, s, vm->string_value_slot); }

  std::unique_ptr<Vm> vm;
};

// string_chars is empty for a missing array too, so the field, the class, the kind and the length
// are checked one by one.
TEST_F(Strings, EmptyStringHoldsAnEmptyCharArray) {
  ObjId s = make_string(*vm, std::vector<uint16_t>{});
  Value v = value_field(s);
  ASSERT_TRUE(v.is_ref());
  ASSERT_NE(v.ref, 0u);
  const HeapEntry& a = heap_entry(vm->heap, v.ref);
  EXPECT_EQ(a.cls, vm->char_array_class);
  EXPECT_EQ(a.data.kind(), DataKind::Char);
  EXPECT_EQ(a.data.length(), 0u);
  EXPECT_TRUE(string_chars(*vm, s).empty());
}

TEST_F(Strings, CharsReadBackExactlyAndSurviveLaterAllocations) {
  std::vector<uint16_t> text = {0x0048, 0xD800, 0x0069, 0x0000, 0xFFFF};
  ObjId s = make_string(*vm, text);
  EXPECT_EQ(heap_entry(vm->heap, s).cls, vm->string_class);
  auto chars = string_chars(*vm, s);
  // The chars are fetched before this loop and compared after it, so what string_chars hands out
  // must outlast 1000 further allocations. The text holds a lone surrogate and a zero unit, which
  // a conversion or a terminator would lose.
  for (int k = 0; k < 1000; ++k) make_string_utf8(*vm, "filler");  // the object table grows
  EXPECT_EQ(std::vector<uint16_t>(chars.begin(), chars.end()), text);
  EXPECT_EQ(string_text(*vm, make_string_utf8(*vm, "Trò chơi")), "Trò chơi");
}

TEST_F(Strings, AStringWithoutACharArrayReadsAsEmpty) {
  ObjId null_value = make_string_utf8(*vm, "x");
  set_field(*vm, null_value, vm->string_value_slot, Value::make_ref(0));
  ObjId byte_value = make_string_utf8(*vm, "x");
  // The byte array has four elements, so code that ignored the element kind would return something
  // here.
  set_field(*vm, byte_value, vm->string_value_slot, Value::make_ref(alloc_array(*vm, vm->byte_array_class, 4)));
  ObjId not_a_string = alloc_object(*vm, vm->integer_class);
  for (ObjId s : {null_value, byte_value, not_a_string}) EXPECT_TRUE(string_chars(*vm, s).empty());

  // An array has no fields at all, so it ends in a fatal error instead of reading as empty.
  ObjId array = alloc_array(*vm, vm->char_array_class, 3);
  EXPECT_EQ(fatal_text([&] { string_chars(*vm, array); }), "field access on array");
}

TEST_F(Strings, InterningGivesOneObjectPerExactText) {
  ObjId a = intern_string(*vm, units(u"score"));
  EXPECT_EQ(intern_string(*vm, units(u"score")), a);
  EXPECT_EQ(u16(string_chars(*vm, a)), u"score");
  EXPECT_NE(intern_string(*vm, units(u"scorf")), a);

  // Texts differing only in one surrogate unit are different texts.
  ObjId p = intern_string(*vm, std::vector<uint16_t>{0xD83D, 0xDE00});
  ObjId q = intern_string(*vm, std::vector<uint16_t>{0xD83D, 0xDE01});
  EXPECT_NE(p, q);
  EXPECT_EQ(intern_string(*vm, std::vector<uint16_t>{0xD83D, 0xDE00}), p);
  // Length is part of the text: a single zero unit is not the empty string.
  EXPECT_NE(intern_string(*vm, std::vector<uint16_t>{}), intern_string(*vm, std::vector<uint16_t>{0}));
}

// Only the table's mapping changes. The object interned first still exists, but later lookups of
// the same units yield the inserted one.
TEST_F(Strings, InternInsertReplacesTheCanonicalString) {
  ObjId first = intern_string(*vm, units(u"key"));
  ObjId mine = make_string_utf8(*vm, "key");
  intern_insert(*vm, units(u"key"), mine);
  EXPECT_EQ(intern_string(*vm, units(u"key")), mine);
  EXPECT_NE(mine, first);

  // The insert also works for a text that this test has not interned before.
  ObjId fresh = make_string_utf8(*vm, "new");
  intern_insert(*vm, units(u"new"), fresh);
  EXPECT_EQ(intern_string(*vm, units(u"new")), fresh);
}

}  // namespace
}  // namespace kv
