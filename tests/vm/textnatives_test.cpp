// The String, Character, number, Math, collection and console natives, called through the
// machine's native map with hand-made arguments (every object the test makes is pinned, as
// a caller's operand stack would hold it), and a compiled program that reaches them from Java.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "machine_support.h"
#include "vm/heap.h"
#include "vm/native.h"
#include "vm/objects.h"
#include "vm/sched.h"
#include "vm/start.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {
namespace {

using test::u16;
using test::units;

// Tests run in three steps: build arguments with str, object or array, pass them to call, then
// unpack the NativeOutcome with a result helper or thrown. No interpreter runs in between, so a
// native that wants Java code executed shows up as an Invoke outcome and is not carried out.
class Natives : public ::testing::Test {
 protected:
  void SetUp() override {
    vm = test::classlib_machine();
    ASSERT_TRUE(vm);
    // These tests start no Java program, so the one thread record is added by hand.
    vm->threads.emplace_back();
  }

  // The signature is the full map key: class, method name and descriptor. An unknown one records a
  // failure and returns an outcome without a value, so the result helpers must cope with a missing
  // result.
  NativeOutcome call(const std::string& signature, std::vector<Value> args) {
    auto it = vm->natives.find(signature);
    if (it == vm->natives.end()) {
      ADD_FAILURE() << "no native " << signature;
      return NativeOutcome::make_return();
    }
    CallingThread caller{frames, 0};
    return it->second(*vm, caller, args);
  }

  // Returns the id so that it can wrap an allocation. Nothing in the fixture removes a pin, so the
  // objects stay pinned until the test ends.
  ObjId pin(ObjId id) {
    vm->pinned.push_back(id);
    return id;
  }
  // A class that fails to load records a test failure and yields 0, and the caller carries on with
  // that id.
  uint32_t cls(const std::string& name) {
    auto r = load_class(*vm, name);
    EXPECT_TRUE(r.ok()) << name;
    return r.ok() ? *r : 0;
  }
  // Goes through make_string, not intern_string, so two calls with the same text give two objects.
  // The equals and intern tests depend on that.
  Value str(std::u16string_view s) { return Value::make_ref(pin(make_string(*vm, units(s)))); }
  Value object(const std::string& class_name) { return Value::make_ref(pin(alloc_object(*vm, cls(class_name)))); }
  template <class T>
  Value array(const std::string& array_class, const std::vector<T>& elements) {
    // The elements are copied as raw memory, so T must have the element size of the named class:
    // uint8_t for "[B", uint16_t for "[C", ObjId for reference arrays. Nothing here checks the
    // match.
    ObjId a = pin(alloc_array(*vm, cls(array_class), elements.size()));
    // An empty vector may have a null data pointer, which must not be given to memcpy.
    if (!elements.empty()) {
      std::memcpy(heap_entry(vm->heap, a).data.elements<T>(), elements.data(), elements.size() * sizeof(T));
    }
    return Value::make_ref(a);
  }
  Value bytes(const std::vector<uint8_t>& b) { return array<uint8_t>("[B", b); }
  Value chars(std::u16string_view s) { return array<uint16_t>("[C", units(s)); }

  // The result of a Return outcome as an int, a string's text or an array's units.
  int32_t int_result(const NativeOutcome& o) {
    // INT32_MIN marks a missing value, yet it is also a genuine hash in the test below, so it is
    // the kind check that reports a throw. Boolean and char results come back as ints as well.
    EXPECT_EQ(o.kind, NativeOutcome::Return) << thrown(o);
    return o.result ? as_int(*o.result) : INT32_MIN;
  }
  // A null result becomes the text "<null>", which keeps it apart from an empty string.
  std::u16string text_result(const NativeOutcome& o) {
    EXPECT_EQ(o.kind, NativeOutcome::Return) << thrown(o);
    if (!o.result || as_ref(*o.result) == 0) return u"<null>";
    return u16(string_chars(*vm, as_ref(*o.result)));
  }
  // Goes through the lossy converter, so an unpaired surrogate in the result would read as U+FFFD.
  std::string utf8_result(const NativeOutcome& o) { return utf16_to_string(units(text_result(o))); }
  template <class T>
  std::vector<T> array_result(const NativeOutcome& o) {
    // The elements are copied out of the heap. Null and an empty array both give an empty vector,
    // so tests that care about null look at the reference itself.
    EXPECT_EQ(o.kind, NativeOutcome::Return) << thrown(o);
    if (!o.result || as_ref(*o.result) == 0) return {};
    const HeapEntry& e = heap_entry(vm->heap, as_ref(*o.result));
    return {e.data.elements<T>(), e.data.elements<T>() + e.data.length()};
  }
  // "class: message" of a Throw outcome, the class alone without message, "" otherwise.
  std::string thrown(const NativeOutcome& o) {
    // Since every other kind gives "", the result helpers can stream this text behind a failed
    // kind check: it explains a throw and adds nothing otherwise.
    if (o.kind != NativeOutcome::Throw) return "";
    std::string name = *class_at(*vm, heap_entry(vm->heap, o.thrown).cls).name;
    Value message = get_field(*vm, o.thrown, vm->throwable_message_slot);
    return message.ref == 0 ? name : name + ": " + string_text(*vm, message.ref);
  }

  std::unique_ptr<Vm> vm;
  std::vector<Frame> frames;
};

Value I(int32_t v) { return Value::make_int(v); }
Value J(int64_t v) { return Value::make_long(v); }
Value F(float v) { return Value::make_float(v); }
Value D(double v) { return Value::make_double(v); }
// Object id 0 is the null reference; the helpers above compare against it.
const Value kNull = Value::make_ref(0);

// ---- String: length, chars, equality, hash -------------------------------------------------

TEST_F(Natives, StringHashIsThirtyOneTimesHashPlusCharWrapping) {
  struct Case {
    std::u16string_view s;
    int32_t want;
  };
  // "Aa" is 65 * 31 + 97 = 2112 and "BB" is 66 * 31 + 66 = 2112, a collision the Hashtable tests
  // reuse. The last case needs chars taken as unsigned: 65535 * 32 = 2097120, where signed units
  // would give -32.
  const Case cases[] = {{u"", 0}, {u"Aa", 2112}, {u"BB", 2112}, {u"hello", 99162322},
                        {u"polygenelubricants", INT32_MIN}, {u"\uFFFF\uFFFF", 65535 * 31 + 65535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16_to_string(units(c.s)));
    EXPECT_EQ(int_result(call("java/lang/String.hashCode()I", {str(c.s)})), c.want);
  }
}

// Index 3 equals the length and is the first one outside. The message carries the index as a
// signed number, so -1 must not turn into a large unsigned value.
TEST_F(Natives, CharAtOutsideTheStringNamesTheIndex) {
  Value abc = str(u"abc");
  EXPECT_EQ(int_result(call("java/lang/String.length()I", {abc})), 3);
  EXPECT_EQ(int_result(call("java/lang/String.charAt(I)C", {abc, I(2)})), 'c');
  EXPECT_EQ(thrown(call("java/lang/String.charAt(I)C", {abc, I(3)})),
            "java/lang/StringIndexOutOfBoundsException: String index out of range: 3");
  EXPECT_EQ(thrown(call("java/lang/String.charAt(I)C", {abc, I(-1)})),
            "java/lang/StringIndexOutOfBoundsException: String index out of range: -1");
  EXPECT_EQ(thrown(call("java/lang/String.length()I", {kNull})), "java/lang/NullPointerException");
}

// The answer depends on the class as well as the chars: a char[] with identical contents is not
// equal, and neither null nor a foreign object causes an exception.
TEST_F(Natives, EqualsNeedsExactlyAStringWithTheSameChars) {
  Value abc = str(u"abc");
  struct Case {
    const char* name;
    Value other;
    bool want;
  };
  const Case cases[] = {
      {"null", kNull, false},
      {"itself", abc, true},
      {"same chars", str(u"abc"), true},
      {"prefix", str(u"ab"), false},
      {"other chars", str(u"abd"), false},
      {"a char[] of the same chars", chars(u"abc"), false},
      {"an Object", object("java/lang/Object"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(int_result(call("java/lang/String.equals(Ljava/lang/Object;)Z", {abc, c.other})), c.want);
  }
  // Two separate empty strings are equal although they are different objects.
  EXPECT_EQ(int_result(call("java/lang/String.equals(Ljava/lang/Object;)Z", {str(u""), str(u"")})), 1);
}

// ---- String: searching -----------------------------------------------------------------------

TEST_F(Natives, SearchByCharFollowsTheStartRules) {
  struct Case {
    const char* sig;
    std::u16string_view s;
    int32_t ch, from, want;
  };
  const char* kIndex = "java/lang/String.indexOf(II)I";
  const char* kLast = "java/lang/String.lastIndexOf(II)I";
  // A negative start means 0 for indexOf and "not found" for lastIndexOf; a start past the end
  // finds nothing for indexOf and is pulled back to the last char for lastIndexOf. Both 0x10062
  // and 'b' - 0x10000 have the low 16 bits of 'b', so a search that cut the argument to a char
  // would wrongly report index 1.
  const Case cases[] = {
      {kIndex, u"abc", 'b', -7, 1},
      {kIndex, u"abc", 0x10062, 0, -1},  // a supplementary code point is never found
      {kIndex, u"abc", 'b' - 0x10000, 0, -1},
      {kIndex, u"abca", 'a', 1, 3},
      {kIndex, u"abc", 'a', 3, -1},
      {kIndex, u"abc", 'c', INT32_MAX, -1},
      {kLast, u"abca", 'a', 99, 3},
      {kLast, u"abca", 'a', 2, 0},
      {kLast, u"abca", 'a', -1, -1},
      {kLast, u"abca", -1, 3, -1},
      {kLast, u"", 'a', 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sig) + " " + utf16_to_string(units(c.s)) + " " + std::to_string(c.ch) + " " +
                 std::to_string(c.from));
    EXPECT_EQ(int_result(call(c.sig, {str(c.s), I(c.ch), I(c.from)})), c.want);
  }
  // The form without a start index searches from the beginning.
  EXPECT_EQ(int_result(call("java/lang/String.indexOf(I)I", {str(u"xyz"), I('z')})), 2);
  EXPECT_EQ(int_result(call("java/lang/String.indexOf(I)I", {str(u"xyz"), I('q')})), -1);
}

TEST_F(Natives, SearchBySubstringTreatsTheEmptyStringAtTheBounds) {
  struct Case {
    const char* sig;
    std::u16string_view s, needle;
    int32_t from, want;
  };
  const char* kIndex = "java/lang/String.indexOf(Ljava/lang/String;I)I";
  const char* kLast = "java/lang/String.lastIndexOf(Ljava/lang/String;I)I";
  // An empty needle matches at the start index itself while that is within the length: in "abc" a
  // start of 3 gives 3, 5 gives -1 and -4 gives 0. lastIndexOf pulls 5 back to 3 instead. For a
  // real needle the start limits where a match may begin: "bc" occurs at 1 and 4 in "abcabc", so
  // lastIndexOf from 3 gives 1 and from 0 gives -1.
  const Case cases[] = {
      {kIndex, u"abc", u"", 5, -1},
      {kIndex, u"abc", u"", 3, 3},
      {kIndex, u"abc", u"", -4, 0},
      {kIndex, u"abcabc", u"bc", 2, 4},
      {kIndex, u"abcabc", u"bd", 0, -1},
      {kIndex, u"ab", u"abc", 0, -1},
      {kIndex, u"abc", u"c", INT32_MIN, 2},
      {kLast, u"abc", u"", 5, 3},
      {kLast, u"abc", u"", -1, -1},
      {kLast, u"abc", u"", INT32_MAX, 3},
      {kLast, u"abcabc", u"bc", 99, 4},
      {kLast, u"abcabc", u"bc", 3, 1},
      {kLast, u"abcabc", u"bc", 0, -1},
      {kLast, u"abc", u"abcd", 10, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sig) + " " + utf16_to_string(units(c.s)) + " / " + utf16_to_string(units(c.needle)) +
                 " " + std::to_string(c.from));
    EXPECT_EQ(int_result(call(c.sig, {str(c.s), str(c.needle), I(c.from)})), c.want);
  }
  // A null needle throws in both directions; it is not treated as "not found".
  EXPECT_EQ(thrown(call(kIndex, {str(u"abc"), kNull, I(0)})), "java/lang/NullPointerException");
  EXPECT_EQ(thrown(call(kLast, {str(u"abc"), kNull, I(0)})), "java/lang/NullPointerException");
}

// ---- Case mapping, letters, interning --------------------------------------------------------

TEST_F(Natives, StringCaseMappingUsesOnlySingleCharFullMappings) {
  struct Case {
    std::u16string_view in, lower, upper;
  };
  // Each unit is mapped alone and replaced by exactly one unit, so the length of the text does not
  // change. That is why the pair for U+10400 and U+10428 stays as it is, although the two are each
  // other's case forms, and why a sigma at the end of a word becomes an ordinary σ.
  const Case cases[] = {
      {u"Tiếng Việt ĐÂY ư", u"tiếng việt đây ư", u"TIẾNG VIỆT ĐÂY Ư"},
      {u"straße", u"straße", u"STRAßE"},  // ß upper-cases to two chars: kept
      {u"\u0130stanbul", u"\u0130stanbul", u"\u0130STANBUL"},  // İ lower-cases to two chars: kept
      {u"\u01C5", u"\u01C6", u"\u01C4"},  // titlecase Dž
      {u"\u1F80", u"\u1F80", u"\u1F80"},  // full upper is two chars (the simple one would be U+1F88)
      {u"ΣΑΣ", u"σασ", u"ΣΑΣ"},  // no context: no final sigma
      {u"\U00010400\U00010428", u"\U00010400\U00010428", u"\U00010400\U00010428"},  // surrogates stay
      {u"µ", u"µ", u"\u039C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16_to_string(units(c.in)));
    // Both calls get the same object, so lower-casing must leave the receiver's chars alone or the
    // upper-case result would be wrong.
    Value s = str(c.in);
    EXPECT_EQ(text_result(call("java/lang/String.toLowerCase()Ljava/lang/String;", {s})), c.lower);
    EXPECT_EQ(text_result(call("java/lang/String.toUpperCase()Ljava/lang/String;", {s})), c.upper);
  }
}

TEST_F(Natives, CaseMappingWithoutChangeReturnsTheReceiver) {
  for (std::u16string_view s : {u"ß", u"already lower", u"", u"123 ?"}) {
    SCOPED_TRACE(utf16_to_string(units(s)));
    Value v = str(s);
    // ß goes to toUpperCase, since its two-char mapping is what leaves it unchanged there; the
    // other texts are already in lower case or have no case. The comparison is by content, as s is
    // a string_view.
    NativeOutcome o = call(s == u"ß" ? "java/lang/String.toUpperCase()Ljava/lang/String;"
                                     : "java/lang/String.toLowerCase()Ljava/lang/String;",
                           {v});
    ASSERT_TRUE(o.result);
    // Identity is compared, not text: an equal copy would fail here.
    EXPECT_EQ(as_ref(*o.result), v.ref);
  }
  NativeOutcome changed = call("java/lang/String.toUpperCase()Ljava/lang/String;", {str(u"a")});
  ASSERT_TRUE(changed.result);
  EXPECT_EQ(text_result(changed), u"A");
}

TEST_F(Natives, CharacterCaseMapsOneChar) {
  struct Case {
    int32_t in, lower, upper;
  };
  // The rule is the one used for whole strings: 0xDF and 0x130 stay because a full mapping needs
  // two chars. A mapping need not be reversible: 0x131 upper-cases to plain 'I', while 0x131
  // itself is its own lower case.
  const Case cases[] = {
      {'A', 'a', 'A'},          {'z', 'z', 'Z'},          {0xDF, 0xDF, 0xDF},        {0x130, 0x130, 0x130},
      {0x1C5, 0x1C6, 0x1C4},    {0x1EBF, 0x1EBF, 0x1EBE}, {0x1F80, 0x1F80, 0x1F80}, {0xD800, 0xD800, 0xD800},
      {0x131, 0x131, 'I'},      {0x110, 0x111, 0x110},    {'5', '5', '5'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(int_result(call("java/lang/Character.toLowerCase(C)C", {I(c.in)})), c.lower);
    EXPECT_EQ(int_result(call("java/lang/Character.toUpperCase(C)C", {I(c.in)})), c.upper);
  }
}

TEST_F(Natives, IsLetterIsTheAlphabeticProperty) {
  struct Case {
    int32_t ch;
    bool want;
  };
  // The property is wider than the letter categories, as the numeral and the combining mark show,
  // but not every mark has it: 0x0300 does not. Surrogate units are not letters, and 0x110000, one
  // past the last code point, must be answered with false.
  const Case cases[] = {
      {'A', true},     {'z', true},     {'1', false},    {'_', false},   {169, false},    {170, true},
      {0xD800, false}, {0xDFFF, false}, {0x4E00, true},  {0x1EA1, true}, {0x2160, true},  // Roman numeral one
      {0x0345, true},  // a combining mark with the Alphabetic property
      {0x0300, false}, {0x110000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ch);
    EXPECT_EQ(int_result(call("java/lang/Character.isLetter(C)Z", {I(c.ch)})), c.want);
  }
}

// The receiver itself becomes the canonical object, not a copy of it. This holds only because the
// text has not been interned on this machine before. The last check shows that the native and
// intern_string share one table.
TEST_F(Natives, InternMakesTheFirstCallerCanonical) {
  Value first = str(u"unique text of the intern test");
  Value second = str(u"unique text of the intern test");
  NativeOutcome a = call("java/lang/String.intern()Ljava/lang/String;", {first});
  NativeOutcome b = call("java/lang/String.intern()Ljava/lang/String;", {second});
  ASSERT_TRUE(a.result && b.result);
  EXPECT_EQ(as_ref(*a.result), first.ref);
  EXPECT_EQ(as_ref(*b.result), first.ref);
  EXPECT_EQ(intern_string(*vm, units(u"unique text of the intern test")), first.ref);
}

// ---- Charsets ---------------------------------------------------------------------------------

TEST_F(Natives, DecodeReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    const char* name;
    const char16_t* charset;  // null: the default
    std::vector<uint8_t> in;
    std::u16string want;
  };
  // A prefix that could still have become valid is replaced as a unit: F0 9F 98 before 41 gives
  // one U+FFFD, then A. Where the second byte already rules the sequence out, the lead is replaced
  // alone and decoding resumes at the next byte. ED allows only 80..9F next and F4 only 80..8F, so
  // ED A0 80 gives three replacements and F4 90 80 80 gives four.
  const Case cases[] = {
      {"C3 then a byte that is no continuation", nullptr, {0xC3, 0x28}, u"\uFFFD("},
      {"four-byte sequence", u"utf_8", {0xF0, 0x9F, 0x98, 0x80}, u"\U0001F600"},
      {"two-byte sequence", u"UTF8", {0xC3, 0xA9}, u"é"},
      {"truncated three-byte sequence", u"utf-8", {0xE2, 0x82}, u"\uFFFD"},
      {"truncated sequence then ASCII", nullptr, {0xE2, 0x28, 0xA1}, u"\uFFFD(\uFFFD"},
      {"four-byte prefix then a letter", nullptr, {0xF0, 0x9F, 0x98, 0x41}, u"\uFFFDA"},
      // E0 needs A0..BF next: each byte stands alone.
      {"overlong three-byte", nullptr, {0xE0, 0x80, 0x80}, u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", nullptr, {0xED, 0xA0, 0x80}, u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", nullptr, {0xF4, 0x90, 0x80, 0x80}, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"overlong two-byte", nullptr, {0xC0, 0xAF}, u"\uFFFD\uFFFD"},
      {"stray continuation and FF", nullptr, {0x80, 0x41, 0xFF}, u"\uFFFDA\uFFFD"},
      {"Latin-1", u"ISO-8859-1", {0xE9, 0xFF, 0x41}, u"\u00E9\u00FFA"},
      {"Cp1252 as Latin-1", u"Cp1252", {0x80, 0x9F}, u"\u0080\u009F"},
      {"windows-1252", u"windows-1252", {0xE9}, u"\u00E9"},
      {"8859_1", u"8859_1", {0xE9}, u"\u00E9"},
      {"iso_8859_1", u"iso_8859_1", {0xE9}, u"\u00E9"},
      {"Latin-1 by alias", u"Latin-1", {0xE9}, u"\u00E9"},
      {"ASCII", u"US-ASCII", {0x41, 0x80, 0xFF}, u"A\uFFFD\uFFFD"},
      {"empty", nullptr, {}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null charset name selects the default, which the cases without a name show to be UTF-8.
    Value name = c.charset ? str(c.charset) : kNull;
    NativeOutcome o = call("java/lang/String.decode([BIILjava/lang/String;)[C",
                           {bytes(c.in), I(0), I(int32_t(c.in.size())), name});
    // decode yields a char array, not a String, so the units are read straight from the array.
    std::vector<uint16_t> got = array_result<uint16_t>(o);
    EXPECT_EQ(u16(got), c.want);
  }
}

TEST_F(Natives, DecodeTakesTheRangeAndRejectsUnknownCharsetsAndWrongArrays) {
  const char* kDecode = "java/lang/String.decode([BIILjava/lang/String;)[C";
  // The second number is a length, not an end index: offset 1 and length 2 pick A and B out of
  // four bytes.
  NativeOutcome slice = call(kDecode, {bytes({'x', 'A', 'B', 'y'}), I(1), I(2), kNull});
  EXPECT_EQ(u16(array_result<uint16_t>(slice)), u"AB");
  // An unknown name is reported by a null result and not by an exception. Names are not trimmed,
  // and a dot is not accepted where a dash or underscore would be.
  for (const char16_t* unknown : {u"UTF-16", u" UTF8", u"utf.8", u""}) {
    SCOPED_TRACE(utf16_to_string(units(unknown)));
    NativeOutcome o = call(kDecode, {bytes({0x41}), I(0), I(1), str(unknown)});
    ASSERT_EQ(o.kind, NativeOutcome::Return);
    EXPECT_EQ(as_ref(*o.result), 0u);
  }
  // The charset is classified before the array kind is looked at.
  NativeOutcome unknown_first = call(kDecode, {chars(u"A"), I(0), I(1), str(u"EBCDIC")});
  ASSERT_TRUE(unknown_first.result);
  EXPECT_EQ(as_ref(*unknown_first.result), 0u);
  // Same arguments as above but with the default charset: now the kind check is reached, and a
  // char[] is an illegal argument.
  EXPECT_EQ(thrown(call(kDecode, {chars(u"A"), I(0), I(1), kNull})), "java/lang/IllegalArgumentException");
  // The null check on the array comes before the charset too, since an unknown name alone would
  // have returned null.
  EXPECT_EQ(thrown(call(kDecode, {kNull, I(0), I(0), str(u"EBCDIC")})), "java/lang/NullPointerException");
  // Offset 1 plus length 2 ends at 3, one past the two bytes.
  EXPECT_EQ(thrown(call(kDecode, {bytes({1, 2}), I(1), I(2), kNull})), "java/lang/IndexOutOfBoundsException");
}

TEST_F(Natives, EncodeWritesQuestionMarksForWhatTheCharsetLacks) {
  struct Case {
    const char* name;
    const char16_t* charset;
    std::vector<uint16_t> in;
    std::vector<uint8_t> want;
  };
  // Encoding replaces with the single byte 3F even in UTF-8, which could have represented U+FFFD;
  // decoding uses U+FFFD. Only the unpaired unit is replaced: D800 0041 gives 3F 41, so the letter
  // survives. ASCII ends at 7F, and the Latin-1 names end at FF, so 0x100 becomes 3F.
  const Case cases[] = {
      {"Latin-1", u"ISO-8859-1", {0xE9, 0x20AC}, {0xE9, 0x3F}},
      {"lone high surrogate", nullptr, {0xD800}, {0x3F}},
      {"unit after a lone high surrogate", nullptr, {0xD800, 0x41}, {0x3F, 0x41}},
      {"low before high", nullptr, {0xDC00, 0xD800}, {0x3F, 0x3F}},
      {"pair", u"UTF-8", {0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}},
      {"two-byte", nullptr, {0xE9}, {0xC3, 0xA9}},
      {"ASCII", u"ASCII", {0x41, 0x7F, 0x80, 0xE9}, {0x41, 0x7F, 0x3F, 0x3F}},
      {"Cp1252 as Latin-1", u"CP1252", {0x80, 0xFF, 0x100}, {0x80, 0xFF, 0x3F}},
      {"empty", nullptr, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value in = array<uint16_t>("[C", c.in);
    NativeOutcome o = call("java/lang/String.encode([CLjava/lang/String;)[B", {in, c.charset ? str(c.charset) : kNull});
    EXPECT_EQ(array_result<uint8_t>(o), c.want);
  }
  const char* kEncode = "java/lang/String.encode([CLjava/lang/String;)[B";
  // As in decode, an unknown charset gives null, while a wrong or null array throws.
  NativeOutcome unknown = call(kEncode, {chars(u"A"), str(u"UTF-16")});
  ASSERT_TRUE(unknown.result);
  EXPECT_EQ(as_ref(*unknown.result), 0u);
  EXPECT_EQ(thrown(call(kEncode, {bytes({0x41}), kNull})), "java/lang/IllegalArgumentException");
  EXPECT_EQ(thrown(call(kEncode, {kNull, kNull})), "java/lang/NullPointerException");
}

TEST_F(Natives, DecodeAndEncodePassTheHeapLimitBeforeAllocating) {
  Value in = bytes(std::vector<uint8_t>(4096, 'a'));
  Value text = chars(std::u16string(4096, u'a'));
  // Counts arrays by kind and exact length; each comparison adds 0 or 1. The two inputs are the
  // only arrays expected to match, so a result array of 4096 elements would raise a count to 2.
  auto arrays_of_4096 = [&](DataKind kind) {
    size_t n = 0;
    for (const HeapEntry& e : vm->heap.entries) n += e.data.kind() == kind && e.data.length() == 4096;
    return n;
  };
  // The room left is 1000 bytes. Decoding needs 4096 two-byte chars and encoding 4096 bytes, so
  // neither result fits, and both inputs are pinned and cannot be collected to make space.
  vm->heap_byte_limit = vm->heap.live_bytes + 1000;
  EXPECT_EQ(thrown(call("java/lang/String.decode([BIILjava/lang/String;)[C", {in, I(0), I(4096), kNull})),
            "java/lang/OutOfMemoryError");
  EXPECT_EQ(thrown(call("java/lang/String.encode([CLjava/lang/String;)[B", {text, kNull})),
            "java/lang/OutOfMemoryError");
  // Nothing beyond the two inputs was allocated.
  EXPECT_EQ(arrays_of_4096(DataKind::Char), 1u);
  EXPECT_EQ(arrays_of_4096(DataKind::Byte), 1u);
  // With a high limit the same call succeeds, so it was the limit that refused it and the failed
  // attempts left the machine usable.
  vm->heap_byte_limit = 1ull << 40;
  NativeOutcome ok = call("java/lang/String.decode([BIILjava/lang/String;)[C", {in, I(0), I(4096), kNull});
  EXPECT_EQ(array_result<uint16_t>(ok).size(), 4096u);
}

// ---- Float and double --------------------------------------------------------------------------

TEST_F(Natives, FloatTextUsesTheFloatsOwnShortestDigits) {
  struct Case {
    float in;
    const char* want;
  };
  // Plain notation covers magnitudes from 0.001 up to but not including 1.0E7, so 9999999.0 is
  // plain and 1.0e7f is not. The digits must be found at float precision: widened to double first,
  // 0.1f would print as 0.10000000149011612, as the double test shows. At least one digit always
  // follows the point.
  const Case cases[] = {
      {0.001f, "0.001"},
      {1.0e7f, "1.0E7"},
      {0.1f, "0.1"},
      {100.0f, "100.0"},
      {1.0e-5f, "1.0E-5"},
      {1.0e10f, "1.0E10"},
      {123456780.0f, "1.2345678E8"},
      {1234567.5f, "1234567.5"},
      {9999999.0f, "9999999.0"},
      {std::numeric_limits<float>::max(), "3.4028235E38"},
      {std::numeric_limits<float>::denorm_min(), "1.4E-45"},
      {std::numeric_limits<float>::min(), "1.1754944E-38"},  // shortest (older JDKs print 1.17549435E-38)
      {2 * std::numeric_limits<float>::denorm_min(), "2.8E-45"},
      {-0.0f, "-0.0"},
      {0.0f, "0.0"},
      {-2.5f, "-2.5"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<float>::infinity(), "-Infinity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(utf8_result(call("java/lang/Float.toString(F)Ljava/lang/String;", {F(c.in)})), c.want);
  }
}

TEST_F(Natives, DoubleTextSwitchesToExponentOutsideThePlainRange) {
  struct Case {
    double in;
    const char* want;
  };
  // The values next to the limits fix the switch: 0.0009999999999999998 lies just below 0.001 and
  // takes an exponent, while 9999999.999999998 lies just below 1e7 and stays plain. 0.1 + 0.2
  // needs 17 digits, since a shorter text would read back as a different double.
  const Case cases[] = {
      {100.0, "100.0"},
      {-0.0, "-0.0"},
      {1e10, "1.0E10"},
      {1e-5, "1.0E-5"},
      {0.001, "0.001"},
      {0.0009999999999999998, "9.999999999999998E-4"},
      {1e7, "1.0E7"},
      {9999999.999999998, "9999999.999999998"},
      {12345678.9, "1.23456789E7"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3, "0.3333333333333333"},
      {-1.5e-7, "-1.5E-7"},
      {1e22, "1.0E22"},
      {std::numeric_limits<double>::max(), "1.7976931348623157E308"},
      {std::numeric_limits<double>::denorm_min(), "4.9E-324"},  // one digit would do: Java prints two
      {2 * std::numeric_limits<double>::denorm_min(), "9.9E-324"},  // the nearer of the two-digit texts
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {double(0.1f), "0.10000000149011612"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(utf8_result(call("java/lang/Double.toString(D)Ljava/lang/String;", {D(c.in)})), c.want);
  }
}

TEST_F(Natives, DoubleTextReadsBackToTheSameBits) {
  // The fixed seed gives the same values on each run, so a failure can be repeated. Random bit
  // patterns spread over all exponents, including very small and very large numbers.
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 2000; ++i) {
    uint64_t bits = random();
    double d = std::bit_cast<double>(bits);
    // Infinities and NaNs are skipped: NaN text carries no payload, so its bits could not come
    // back.
    if (!std::isfinite(d)) continue;
    std::u16string text = text_result(call("java/lang/Double.toString(D)Ljava/lang/String;", {D(d)}));
    NativeOutcome back = call("java/lang/Double.parse(Ljava/lang/String;)D", {str(text)});
    ASSERT_TRUE(back.result) << utf16_to_string(units(text));
    ASSERT_EQ(std::bit_cast<uint64_t>(as_double(*back.result)), bits) << utf16_to_string(units(text));
    // The low 32 bits of the same number serve as a float sample, so one loop covers both types.
    float f = std::bit_cast<float>(uint32_t(bits));
    if (!std::isfinite(f)) continue;
    std::u16string ftext = text_result(call("java/lang/Float.toString(F)Ljava/lang/String;", {F(f)}));
    NativeOutcome fback = call("java/lang/Double.parse(Ljava/lang/String;)D", {str(ftext)});
    ASSERT_TRUE(fback.result);
    // There is one parser and it yields a double, so the float text is parsed as a double and then
    // narrowed. The shortest float digits must still lead back to the same float.
    ASSERT_EQ(std::bit_cast<uint32_t>(float(as_double(*fback.result))), uint32_t(bits))
        << utf16_to_string(units(ftext));
  }
}

TEST_F(Natives, ParseAcceptsSuffixesWordsAndOutOfRangeNumbers) {
  struct Case {
    std::u16string_view in;
    double want;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Digits and exponent have to be judged together: in 0.0000001e309 the exponent alone is beyond
  // the range of a double, but the value is 1e302. Exponents too long for any integer type must
  // still end in 0 or infinity, and a zero mantissa stays 0 whatever the exponent.
  // 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the even one.
  const Case cases[] = {
      {u"1.5e3d", 1500.0},
      {u"2fF", 2.0},
      {u"  -0.5\t", -0.5},
      {u"\u2003 7 \u00A0\u3000", 7.0},  // Unicode white space around
      {u"+Infinity", inf},
      {u"Infinity", inf},
      {u"-Infinity", -inf},
      {u"-infinity", -inf},
      {u"1e400", inf},
      {u"-1e400", -inf},
      {u"0.0000001e309", 1e302},
      {u"1e-400", 0.0},
      {u"-1e-400", -0.0},
      {u"1e-99999999999999999999", 0.0},
      {u"0e99999999999999999999", 0.0},
      {u".5", 0.5},
      {u"5.", 5.0},
      {u"+1E+2", 100.0},
      {u"1.e5", 1e5},
      {u"-.5E-1", -0.05},
      {u"000120", 120.0},
      {u"4.9e-324", std::numeric_limits<double>::denorm_min()},
      {u"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min()},  // just above half: rounds up
      {u"9007199254740993", 9007199254740992.0},  // a tie: to even
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16_to_string(units(c.in)));
    NativeOutcome o = call("java/lang/Double.parse(Ljava/lang/String;)D", {str(c.in)});
    ASSERT_EQ(o.kind, NativeOutcome::Return) << thrown(o);
    // Bits are compared because 0.0 == -0.0 would hide a lost sign, as in -1e-400.
    EXPECT_EQ(std::bit_cast<uint64_t>(as_double(*o.result)), std::bit_cast<uint64_t>(c.want));
  }
  // NaN differs from itself and its bits are not fixed here, so isnan is the check. The word takes
  // a sign, a type suffix and lower case like the other forms.
  for (std::u16string_view nan : {u"NaN", u"NaNd", u"-nan"}) {
    NativeOutcome o = call("java/lang/Double.parse(Ljava/lang/String;)D", {str(nan)});
    ASSERT_TRUE(o.result);
    EXPECT_TRUE(std::isnan(as_double(*o.result)));
  }
}

TEST_F(Natives, ParseRejectsOtherTextWithTheWholeTextAsMessage) {
  // Some of these are valid for the C library's strtod, such as inf and 0x10, so its grammar
  // cannot be used unfiltered. The message keeps the text as it was passed: " 1e " retains its
  // blanks although they are skipped when a number is parsed.
  for (std::u16string_view bad : {u"1e", u" 1e ", u"", u".", u"e5", u"1.2.3", u"inf", u"--1", u"1e+", u"0x10",
                                  u"1_000", u"Infinityx", u"1 2", u"1\uFFFD"}) {
    SCOPED_TRACE(utf16_to_string(units(bad)));
    EXPECT_EQ(thrown(call("java/lang/Double.parse(Ljava/lang/String;)D", {str(bad)})),
              "java/lang/NumberFormatException: " + utf16_to_string(units(bad)));
  }
  // The message is made from the units as received; an unpaired surrogate reads as U+FFFD.
  EXPECT_EQ(thrown(call("java/lang/Double.parse(Ljava/lang/String;)D", {str(std::u16string{u'1', char16_t(0xD800)})})),
            "java/lang/NumberFormatException: 1\uFFFD");
  EXPECT_EQ(thrown(call("java/lang/Double.parse(Ljava/lang/String;)D", {kNull})), "java/lang/NullPointerException");
}

TEST_F(Natives, BitConversionsCanonicaliseNaNOnlyTowardsBits) {
  // Takes raw bits so that a particular NaN can be sent in. Each NaN, whatever its sign or
  // payload, must come out as 7FC00000, while -0.0 keeps its sign bit.
  auto float_bits = [&](uint32_t bits) {
    return uint32_t(int_result(call("java/lang/Float.floatToIntBits(F)I", {F(std::bit_cast<float>(bits))})));
  };
  EXPECT_EQ(float_bits(0x7FC00001u), 0x7FC00000u);
  EXPECT_EQ(float_bits(0xFF800001u), 0x7FC00000u);
  EXPECT_EQ(float_bits(0x80000000u), 0x80000000u);
  EXPECT_EQ(float_bits(0x3F800000u), 0x3F800000u);
  // The opposite direction must not touch the pattern. 7F800001 is a signalling NaN, and
  // arithmetic or a conversion on the way could set its quiet bit and make it 7FC00001.
  NativeOutcome f = call("java/lang/Float.intBitsToFloat(I)F", {I(int32_t(0x7F800001u))});
  EXPECT_EQ(std::bit_cast<uint32_t>(as_float(*f.result)), 0x7F800001u);

  // The same rule for 64 bits: NaNs become 7FF8000000000000 and everything else passes through.
  auto double_bits = [&](uint64_t bits) {
    NativeOutcome o = call("java/lang/Double.doubleToLongBits(D)J", {D(std::bit_cast<double>(bits))});
    return uint64_t(as_long(*o.result));
  };
  EXPECT_EQ(double_bits(0xFFF8000000000001ull), 0x7FF8000000000000ull);
  EXPECT_EQ(double_bits(0x8000000000000000ull), 0x8000000000000000ull);
  NativeOutcome d = call("java/lang/Double.longBitsToDouble(J)D", {J(int64_t(0x7FF0000000000001ull))});
  EXPECT_EQ(std::bit_cast<uint64_t>(as_double(*d.result)), 0x7FF0000000000001ull);
}

// ---- Integers as text, digits, Math -----------------------------------------------------------

TEST_F(Natives, LongTextInARadix) {
  struct Case {
    int64_t value;
    int32_t radix;
    std::string want;
  };
  // A radix outside 2..36 falls back to 10, so 99 and 1 print decimal digits. Negative numbers are
  // a sign and a magnitude, not two's complement: -255 is -ff. INT64_MIN has no positive
  // counterpart in 64 signed bits, so its magnitude 2^63, a one and 63 zeros in binary, must be
  // formed another way than by plain negation.
  const Case cases[] = {
      {-255, 16, "-ff"},
      {5, 99, "5"},
      {-5, 1, "-5"},
      {INT64_MIN, 2, "-1" + std::string(63, '0')},
      {INT64_MIN, 10, "-9223372036854775808"},
      {INT64_MIN, 16, "-8000000000000000"},
      {INT64_MAX, 36, "1y2p0ij32e8e7"},
      {0, 2, "0"},
      {35, 36, "z"},
      {-1, 2, "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(utf8_result(call("java/lang/Long.toString(JI)Ljava/lang/String;", {J(c.value), I(c.radix)})), c.want);
  }
}

TEST_F(Natives, ForDigitGivesCharZeroOutsideTheRadix) {
  struct Case {
    int32_t digit, radix, want;
  };
  // The result is char 0, not an exception, when the digit is negative or not below the radix (5
  // in radix 4), or when the radix lies outside 2..36 (1 and 37).
  const Case cases[] = {{11, 16, 'b'}, {5, 4, 0},  {9, 10, '9'}, {35, 36, 'z'},
                        {0, 1, 0},     {-1, 10, 0}, {0, 37, 0},  {1, 2, '1'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.digit) + " " + std::to_string(c.radix));
    EXPECT_EQ(int_result(call("java/lang/Character.forDigit(II)C", {I(c.digit), I(c.radix)})), c.want);
  }
}

TEST_F(Natives, MathFollowsTheCLibraryIncludingAnnexFPowers) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* sig;
    double x, y, want;
  };
  // For the one-argument functions y is a filler that is not passed on. rint sends ties to the
  // even neighbour, 2.5 to 2 and 3.5 to 4, and rint, ceil and sin must keep the sign of a zero
  // result.
  const Case cases[] = {
      {"java/lang/Math.pow(DD)D", 1.0, nan, 1.0},
      {"java/lang/Math.pow(DD)D", -1.0, inf, 1.0},
      {"java/lang/Math.pow(DD)D", 2.0, 10.0, 1024.0},
      {"java/lang/Math.atan2(DD)D", 1.0, 0.0, M_PI / 2},  // (y, x)
      {"java/lang/Math.sqrt(D)D", 2.0, 0, 1.4142135623730951},
      {"java/lang/Math.rint(D)D", 2.5, 0, 2.0},
      {"java/lang/Math.rint(D)D", 3.5, 0, 4.0},
      {"java/lang/Math.rint(D)D", -0.5, 0, -0.0},
      {"java/lang/Math.floor(D)D", -0.5, 0, -1.0},
      {"java/lang/Math.ceil(D)D", -0.5, 0, -0.0},
      {"java/lang/Math.log(D)D", 0.0, 0, -inf},
      {"java/lang/Math.exp(D)D", 0.0, 0, 1.0},
      {"java/lang/Math.sin(D)D", -0.0, 0, -0.0},
      {"java/lang/Math.cos(D)D", 0.0, 0, 1.0},
      {"java/lang/Math.tan(D)D", 0.0, 0, 0.0},
      {"java/lang/Math.asin(D)D", 1.0, 0, M_PI / 2},
      {"java/lang/Math.acos(D)D", 1.0, 0, 0.0},
      {"java/lang/Math.atan(D)D", inf, 0, M_PI / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sig) + " " + std::to_string(c.x));
    // The number of arguments is read from the descriptor: two doubles in a row before the closing
    // bracket mean a two-argument function.
    bool binary = std::string_view(c.sig).find("DD)") != std::string_view::npos;
    NativeOutcome o = binary ? call(c.sig, {D(c.x), D(c.y)}) : call(c.sig, {D(c.x)});
    ASSERT_TRUE(o.result);
    // The comparison is exact, without tolerance, and tells -0.0 from 0.0.
    EXPECT_EQ(std::bit_cast<uint64_t>(as_double(*o.result)), std::bit_cast<uint64_t>(c.want));
  }
  NativeOutcome sqrt_neg = call("java/lang/Math.sqrt(D)D", {D(-1.0)});
  EXPECT_TRUE(std::isnan(as_double(*sqrt_neg.result)));
}

// ---- Collections ------------------------------------------------------------------------------

TEST_F(Natives, VectorElementAtChecksTheCountThenTheArray) {
  Value v = object("java/util/Vector");
  Value a = str(u"a"), b = str(u"b");
  // The array and the count are set by hand, so the later steps can make them disagree, which the
  // Java class itself would not normally do.
  Value data = array<ObjId>("[Ljava/lang/Object;", {a.ref, b.ref, 0});
  set_field(*vm, v.ref, vm->vector_data_slot, data);
  set_field(*vm, v.ref, vm->vector_count_slot, I(3));
  const char* kAt = "java/util/Vector.elementAt(I)Ljava/lang/Object;";
  NativeOutcome got = call(kAt, {v, I(1)});
  ASSERT_TRUE(got.result);
  EXPECT_EQ(as_ref(*got.result), b.ref);
  // An index at or above the count gets the message with both numbers. A negative index passes
  // that comparison and is caught at the array, whose message is the index alone.
  EXPECT_EQ(thrown(call(kAt, {v, I(3)})), "java/lang/ArrayIndexOutOfBoundsException: 3 >= 3");
  EXPECT_EQ(thrown(call(kAt, {v, I(-1)})), "java/lang/ArrayIndexOutOfBoundsException: -1");
  // The count now claims 5 elements while the array has 3, so index 4 passes the count check and
  // fails at the array with the short message.
  set_field(*vm, v.ref, vm->vector_count_slot, I(5));
  EXPECT_EQ(thrown(call(kAt, {v, I(4)})), "java/lang/ArrayIndexOutOfBoundsException: 4");
  // A null array is an ordinary null pointer error, reached because index 0 is below the count.
  set_field(*vm, v.ref, vm->vector_data_slot, kNull);
  EXPECT_EQ(thrown(call(kAt, {v, I(0)})), "java/lang/NullPointerException");
  EXPECT_EQ(thrown(call(kAt, {kNull, I(0)})), "java/lang/NullPointerException");
}

// Builds tables field by field without running Java code, so each test controls the chains, the
// hashes and the classes of the keys. The helpers at the end separate the two outcomes of a
// lookup: an answer from the native, or a hand-over to the Java method findSlow.
class HashtableNatives : public Natives {
 protected:
  // A table of `buckets` buckets; entries are put at the head of their bucket's chain.
  Value table(size_t buckets) {
    // Only the bucket array is filled in, with every chain empty. A size of 0 is allowed for
    // lookups but not for put, which divides by the length.
    Value t = object("java/util/Hashtable");
    set_field(*vm, t.ref, vm->hashtable_table_slot,
              array<ObjId>("[Ljava/util/Hashtable$Entry;", std::vector<ObjId>(buckets, 0)));
    return t;
  }
  Value put(Value t, Value key, int32_t hash) {
    // The entry is allocated before the reference to the bucket array is taken below, because an
    // allocation can grow the object table and leave such a reference dangling.
    Value e = object("java/util/Hashtable$Entry");
    ObjId buckets = as_ref(get_field(*vm, t.ref, vm->hashtable_table_slot));
    ObjectData& data = heap_entry(vm->heap, buckets).data;
    // The mask clears the sign bit so that a negative hash still gives a valid index. The caller
    // supplies the hash and it is not checked, so it must equal the key's real hash or the lookup
    // will search another bucket.
    uint32_t index = uint32_t(hash & 0x7FFFFFFF) % data.length();
    set_field(*vm, e.ref, vm->entry_hash_slot, I(hash));
    set_field(*vm, e.ref, vm->entry_key_slot, key);
    // The old head goes into the new entry before the bucket is overwritten; the other way round
    // the entry would point to itself.
    set_field(*vm, e.ref, vm->entry_next_slot, array_load(data, index));
    array_store(data, index, e);
    return e;
  }
  Value integer(int32_t v) {
    Value i = object("java/lang/Integer");
    set_field(*vm, i.ref, vm->integer_value_slot, I(v));
    return i;
  }
  NativeOutcome find(Value t, Value key) {
    return call("java/util/Hashtable.find(Ljava/lang/Object;)Ljava/util/Hashtable$Entry;", {t, key});
  }
  // 0 is a real answer, "no such key", so a missing result is given as ~0u instead.
  ObjId found(const NativeOutcome& o) {
    EXPECT_EQ(o.kind, NativeOutcome::Return) << "outcome kind " << int(o.kind);
    return o.result ? as_ref(*o.result) : ObjId(~0u);
  }
  // The native does not run findSlow itself: it returns the method with the original table and key
  // as arguments for its caller to invoke. Each part is checked, since a swapped or replaced
  // argument would look up something else.
  void expect_find_slow(const NativeOutcome& o, Value t, Value key) {
    ASSERT_EQ(o.kind, NativeOutcome::Invoke);
    EXPECT_EQ(*o.method->name, "findSlow");
    ASSERT_EQ(o.args.size(), 2u);
    EXPECT_EQ(as_ref(o.args[0]), t.ref);
    EXPECT_EQ(as_ref(o.args[1]), key.ref);
    EXPECT_FALSE(o.result_override);
  }
};

TEST_F(HashtableNatives, StringAndIntegerKeysAreFoundWithoutJava) {
  // With 7 buckets, hash 2112 lands in bucket 5 and hash 7 in bucket 0. As put inserts at the
  // head, bucket 5 finally holds Integer 2112, then "BB", then "Aa".
  Value t = table(7);
  Value aa = put(t, str(u"Aa"), 2112);
  Value bb = put(t, str(u"BB"), 2112);  // same hash, same bucket, head of the chain
  Value seven = put(t, integer(7), 7);
  Value int_2112 = put(t, integer(2112), 2112);
  EXPECT_EQ(found(find(t, str(u"Aa"))), aa.ref);  // walks past an Integer and a String of equal hash
  EXPECT_EQ(found(find(t, str(u"BB"))), bb.ref);
  EXPECT_EQ(found(find(t, integer(7))), seven.ref);
  EXPECT_EQ(found(find(t, integer(2112))), int_2112.ref);
  EXPECT_EQ(found(find(t, str(u"absent"))), 0u);
  // 14 % 7 is 0, so the chain with key 7 is searched, but its stored hash differs and the lookup
  // ends with null.
  EXPECT_EQ(found(find(t, integer(14))), 0u);  // same bucket as 7, other hash
  EXPECT_EQ(thrown(find(t, kNull)), "java/lang/NullPointerException");
}

TEST_F(HashtableNatives, OtherKeysAndOddTablesGoToFindSlow) {
  Value t = table(5);
  // A key that is neither String nor Integer is handed over at once, even though this table is
  // empty and could not contain it.
  Value long_key = object("java/lang/Long");
  expect_find_slow(find(t, long_key), t, long_key);
  // An entry of equal hash whose key is of another class.
  put(t, long_key, 2112);
  // "Aa" also has hash 2112 and so meets the entry with the Long key. Equal hashes with a key of a
  // foreign class need that pair's Java equality, so the native gives up rather than skip the
  // entry.
  Value key = str(u"Aa");
  expect_find_slow(find(t, key), t, key);
  // Without buckets there is no index to compute, as the remainder by 0 is undefined. Both the
  // zero-length and the null array are left to the Java code.
  Value empty = table(0);
  expect_find_slow(find(empty, key), empty, key);
  set_field(*vm, empty.ref, vm->hashtable_table_slot, kNull);
  expect_find_slow(find(empty, key), empty, key);
}

TEST_F(HashtableNatives, EnumerationWalksBucketsDownwardsAndStoresItsPlace) {
  Value t = table(4);
  Value e = put(t, str(u"x"), 1);
  Value en = object("java/util/HashtableEnumeration");
  set_field(*vm, en.ref, vm->enumeration_table_slot, get_field(*vm, t.ref, vm->hashtable_table_slot));
  // The index is one past the next bucket to visit. From 4 the walk looks at 3, 2 and 1, finds the
  // entry in bucket 1 (hash 1 of 4 buckets) and stores index 1 and that entry.
  set_field(*vm, en.ref, vm->enumeration_index_slot, I(4));
  const char* kHas = "java/util/HashtableEnumeration.hasMoreElements()Z";
  EXPECT_EQ(int_result(call(kHas, {en})), 1);
  EXPECT_EQ(as_int(get_field(*vm, en.ref, vm->enumeration_index_slot)), 1);
  EXPECT_EQ(as_ref(get_field(*vm, en.ref, vm->enumeration_entry_slot)), e.ref);
  EXPECT_EQ(int_result(call(kHas, {en})), 1);  // the entry is still there
  // Clearing the entry stands for having consumed it. The walk goes on with bucket 0, finds
  // nothing and leaves the index at 0.
  set_field(*vm, en.ref, vm->enumeration_entry_slot, kNull);
  EXPECT_EQ(int_result(call(kHas, {en})), 0);
  EXPECT_EQ(as_int(get_field(*vm, en.ref, vm->enumeration_index_slot)), 0);
  // An index past the end reads as empty buckets.
  set_field(*vm, en.ref, vm->enumeration_index_slot, I(100));
  // Buckets 99 down to 4 do not exist and are passed over, and the walk then finds the entry in
  // bucket 1 once more.
  EXPECT_EQ(int_result(call(kHas, {en})), 1);
  set_field(*vm, en.ref, vm->enumeration_entry_slot, kNull);
  // The elements of an int[] must not be taken for object ids, so such a table simply has no more
  // entries.
  set_field(*vm, en.ref, vm->enumeration_table_slot, array<int32_t>("[I", {1, 2}));
  EXPECT_EQ(int_result(call(kHas, {en})), 0);
  set_field(*vm, en.ref, vm->enumeration_table_slot, kNull);
  EXPECT_EQ(thrown(call(kHas, {en})), "java/lang/NullPointerException");
}

// ---- Console ----------------------------------------------------------------------------------

TEST_F(Natives, ConsoleAppendsBytesAndRejectsBadRangesWhole) {
  Value console = object("vqx/vm/Console");
  const char* kByte = "vqx/vm/Console.write(I)V";
  const char* kBytes = "vqx/vm/Console.write([BII)V";
  // 0x141 is 0x100 + 0x41; the upper bits are dropped without an error.
  EXPECT_EQ(call(kByte, {console, I(0x141)}).kind, NativeOutcome::Return);  // low 8 bits: 'A'
  Value b = bytes({'x', 'y', 'z'});
  EXPECT_EQ(call(kBytes, {console, b, I(1), I(2)}).kind, NativeOutcome::Return);
  struct Case {
    const char* name;
    Value array;
    int32_t offset, length;
  };
  // Adding offset and length in 32 bits would wrap for 1 + INT32_MAX and come out negative,
  // passing a plain comparison with the array length. A wrong element kind is reported in the same
  // way as a bad range.
  const Case bad[] = {
      {"negative offset", b, -1, 1}, {"negative length", b, 0, -1}, {"beyond the end", b, 2, 2},
      {"sum overflows", b, 1, INT32_MAX}, {"a char[]", chars(u"xyz"), 0, 1},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(thrown(call(kBytes, {console, c.array, I(c.offset), I(c.length)})),
              "java/lang/IndexOutOfBoundsException");
  }
  // Null is rejected even though a length of 0 would copy nothing.
  EXPECT_EQ(thrown(call(kBytes, {console, kNull, I(0), I(0)})), "java/lang/NullPointerException");
  // Only the two good writes have left bytes, so a rejected call appends nothing, not even the
  // part that was in range.
  EXPECT_EQ(vm->log, "Ayz");
}

TEST_F(Natives, ConsoleKeepsTheNewestHalfMegabyteOnceTheLogPassesOneMegabyte) {
  Value console = object("vqx/vm/Console");
  const size_t kLimit = 1'048'576, kKeep = 524'288;
  // Old and new data use different seeds, so the checks notice when the wrong side of the join was
  // kept.
  auto pattern = [](size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
    return v;
  };
  auto write = [&](const std::vector<uint8_t>& data) {
    ASSERT_EQ(call("vqx/vm/Console.write([BII)V", {console, bytes(data), I(0), I(int32_t(data.size()))}).kind,
              NativeOutcome::Return);
  };
  struct Case {
    const char* name;
    size_t before, written;
  };
  // The log is cut only when it goes beyond the limit, and then down to the kept size at once.
  // After 900,000 and 300,000 bytes the total is 1,200,000, so 224,288 old bytes and all the new
  // ones remain. With 600,000 twice, only the last 524,288 bytes of the second write survive.
  const Case cases[] = {
      {"one write one byte past the limit", 0, kLimit + 1},
      {"exactly at the limit stays whole", 0, kLimit},
      {"small write on a full log", kLimit, 1},
      {"write of more than the kept part", 600'000, 600'000},
      {"write of less than the kept part", 900'000, 300'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vm->log.clear();
    std::vector<uint8_t> old = pattern(c.before, 1), now = pattern(c.written, 5);
    if (!old.empty()) write(old);
    write(now);
    // The expected log is built by joining everything and cutting the front, independent of how
    // the native splits the work.
    std::string all(old.begin(), old.end());
    all.append(now.begin(), now.end());
    std::string want = all.size() > kLimit ? all.substr(all.size() - kKeep) : all;
    ASSERT_EQ(vm->log.size(), want.size());
    // Compared through EXPECT_TRUE so that a mismatch does not print up to a megabyte of bytes.
    EXPECT_TRUE(vm->log == want);
  }
  // The single-byte write has to obey the same limit: one byte over, and only the newest half
  // remains, ending with the byte just written.
  vm->log.assign(kLimit, 'a');
  call("vqx/vm/Console.write(I)V", {console, I('b')});
  EXPECT_EQ(vm->log.size(), kKeep);
  EXPECT_EQ(vm->log.back(), 'b');
}

// ---- From Java --------------------------------------------------------------------------------

// The fixture program prints one line per check; its expected output is the block of
// "// expect: " lines at the end of Main.java, which the host JDK prints as well.
TEST(TextNativesProgram, PrintsTheExpectedLines) {
  auto vm = test::fixture_machine("textnatives");
  ASSERT_TRUE(vm);
  auto started = start_main(*vm, "textnatives.Main", {});
  ASSERT_TRUE(started.ok()) << vm_error_text(started.error());
  // The bound keeps a program that does not finish from hanging the test; its incomplete output
  // then fails the final comparison. Blocked counts as a failure because this loop does nothing
  // that could wake a waiting thread.
  for (int step = 0; step < 100'000; ++step) {
    StepOutcome s = schedule_step(*vm);
    if (s.kind == StepOutcome::Finished) break;
    ASSERT_NE(s.kind, StepOutcome::Blocked);
  }
  std::string source = [] {
    auto bytes = test::file_bytes(test::source_dir() + "/tests/fixtures/textnatives/textnatives/Main.java");
    return std::string(bytes.begin(), bytes.end());
  }();
  std::string want;
  // The marker is 11 characters long, so the expected text starts at at + 11 and runs to the end
  // of the line. The newline is added back, because each line is printed with one. The fixture
  // must list these lines in the order of its output.
  for (size_t at = source.find("// expect: "); at != std::string::npos; at = source.find("// expect: ", at + 1)) {
    size_t begin = at + 11, end = source.find('\n', begin);
    want += source.substr(begin, end - begin) + "\n";
  }
  EXPECT_EQ(take_log_text(*vm), want);
}

}  // namespace
}  // namespace kv
