// Class-file parsing over hand-built bytes: every check and error text of the reader, the
// constant-pool accessors, the debug rendering used in those texts, and the descriptors.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "classfile.h"

namespace kv {
namespace {

// Appends class-file pieces big-endian; each call is one field group of the format.
class Bytes {
 public:
  // Returns *this so that calls chain. The multi-byte writers are built on this one.
  Bytes& u1(uint8_t v) {
    b_.push_back(v);
    return *this;
  }
  // The high byte goes first and the cast drops the rest: u2(0x1234) appends 12 34.
  Bytes& u2(uint16_t v) { return u1(uint8_t(v >> 8)).u1(uint8_t(v)); }
  Bytes& u4(uint32_t v) { return u2(uint16_t(v >> 16)).u2(uint16_t(v)); }
  Bytes& raw(std::initializer_list<uint8_t> v) {
    b_.insert(b_.end(), v.begin(), v.end());
    return *this;
  }
  Bytes& text(std::string_view s) {
    b_.insert(b_.end(), s.begin(), s.end());
    return *this;
  }
  // The argument must be a different object, because inserting a vector's own range into itself is
  // undefined.
  Bytes& add(const Bytes& o) {
    b_.insert(b_.end(), o.b_.begin(), o.b_.end());
    return *this;
  }
  // The length field has 16 bits, so text over 65535 bytes would get a wrong length from the cast.
  // utf8("run") appends 01 00 03 72 75 6E.
  Bytes& utf8(std::string_view s) { return u1(1).u2(uint16_t(s.size())).text(s); }  // tag 1
  Bytes& cls(uint16_t name) { return u1(7).u2(name); }                              // tag 7
  // The length is taken from the data and is therefore correct. Cases that need a false length
  // write the name, length and bytes by hand instead.
  Bytes& attribute(uint16_t name, const Bytes& data) {
    return u2(name).u4(uint32_t(data.size())).add(data);
  }
  size_t size() const { return b_.size(); }
  const std::vector<uint8_t>& bytes() const { return b_; }

 private:
  std::vector<uint8_t> b_;
};

// The file stores minor before major, the reverse of the parameter order. The result is 8 bytes
// long, so the constant pool count starts at byte 8.
Bytes header(uint16_t major = 52, uint16_t minor = 0) {
  return Bytes().u4(0xCAFEBABE).u2(minor).u2(major);
}

// The shared constant pool of the structural tests; the indices below name its entries.
enum : uint16_t {
  // The values count up from 1 and must stay in the order in which shared_pool() appends its
  // entries. kPoolCount comes out as 17, one more than the last index 16, which is what the count
  // field of the format holds.
  kThisName = 1, kThis, kCode, kConstantValue, kSourceFile, kLineNumberTable, kSourceName,
  kInt42, kIfaceName, kIface, kRun, kVoidDesc, kX, kIntDesc, kSuperName, kSuper, kPoolCount,
};

// The result begins with the count, so it goes directly after header(). A new entry needs an
// enumerator at the same place, or later indices silently name the wrong constant.
Bytes shared_pool() {
  return Bytes()
      .u2(kPoolCount)
      .utf8("Test")                // #1
      .cls(kThisName)              // #2
      .utf8("Code")                // #3
      .utf8("ConstantValue")       // #4
      .utf8("SourceFile")          // #5
      .utf8("LineNumberTable")     // #6
      .utf8("Test.java")           // #7
      .u1(3).u4(42)                // #8 Integer 42
      .utf8("java/lang/Runnable")  // #9
      .cls(kIfaceName)             // #10
      .utf8("run")                 // #11
      .utf8("()V")                 // #12
      .utf8("x")                   // #13
      .utf8("I")                   // #14
      .utf8("java/lang/Object")    // #15
      .cls(kSuperName);            // #16
}

// access_flags, this_class = #2, super_class = 0, no interfaces, fields, methods or attributes.
Bytes empty_body() { return Bytes().u2(0x0021).u2(kThis).u2(0).u2(0).u2(0).u2(0).u2(0); }

// The smallest valid class: #1 Utf8 "A", #2 Class #1 and an empty body.
Bytes minimal_class(uint16_t major = 52, uint16_t minor = 0) {
  // The count is 3 for two entries, because index 0 is reserved but counted.
  return header(major, minor).u2(3).utf8("A").cls(1).add(empty_body());
}

std::string truncated_at(size_t position) {
  return "truncated class file at byte " + std::to_string(position);
}

// Success becomes the text "parsed", so a malformed file that is accepted shows up as an ordinary
// mismatch instead of an access to a missing error.
std::string parse_error(const Bytes& b) {
  auto r = parse_class_file(b.bytes());
  return r ? "parsed" : r.error().message;
}

// A truncation error gives the position where the failed read began, not where the bytes ran out.
// The wanted positions are mostly taken from the builder's size, so they follow when the bytes
// before them change.
TEST(ClassFile, MalformedFilesFailWithTheirExactText) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string want;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, Bytes b, std::string want) {
    cases.push_back({name, std::move(b), std::move(want)});
  };

  add("empty file", Bytes(), truncated_at(0));
  // The magic is read as one four-byte value, so three bytes fail at 0 and not at 3.
  add("three bytes", Bytes().raw({0xCA, 0xFE, 0xBA}), truncated_at(0));
  add("wrong magic", Bytes().u4(0xCAFEBABF).u2(0).u2(52), "bad magic (not a class file)");
  add("magic only", Bytes().u4(0xCAFEBABE), truncated_at(4));
  // One byte of major is present, but the two-byte read starts at 6 and fails as a whole.
  add("major cut", Bytes().u4(0xCAFEBABE).u2(0).u1(0), truncated_at(6));
  // 44 and 70 lie just outside the accepted range of 45 to 69.
  add("major 44", minimal_class(44, 0), "unsupported class version 44.0");
  add("major 70", minimal_class(70, 0), "unsupported class version 70.0");
  add("major before minor", minimal_class(70, 3), "unsupported class version 70.3");
  add("no constant_pool_count", header(), truncated_at(8));
  {
    Bytes b = header().u2(3).u1(1).u2(5);  // count 3; tag Utf8, length 5
    // Taken after the length field and before the text: 8 + 2 + 1 + 2 = 13. The five bytes of text
    // are one read, so having two of them does not move the position.
    const size_t at = b.size();
    add("Utf8 cut short", b.text("ab"), truncated_at(at));
  }
  {
    Bytes b = header().u2(3).u1(5).u4(0);  // count 3; tag Long, high word only
    // 8 + 2 + 1 + 4 = 15. The high word has been read by then, so the failure is at the low word
    // and not at the start of the eight-byte value.
    const size_t at = b.size();
    add("Long cut short", b.u2(0), truncated_at(at));
  }
  {
    Bytes b = header().u2(3).u1(15).u1(6);  // count 3; MethodHandle kind, no reference
    add("MethodHandle cut short", b, truncated_at(b.size()));
  }
  // A count the bytes cannot hold ends in a truncation, not in a huge allocation.
  add("65535 entries in 18 bytes", header().u2(65535).utf8("A").cls(1).u1(1), truncated_at(18));
  add("tag 2", header().u2(3).utf8("A").u1(2).u2(0), "unknown constant tag 2 at #2");
  // These values sit at the edges of the known tags: 0 below the first, 13 and 14 in the gap
  // between 12 and 15, 21 just above the last, and 255 as the largest byte.
  for (uint8_t tag : {0, 13, 14, 21, 255}) {
    // #1 Long takes #1 and #2, so the bad tag is read for #3
    Bytes b = header().u2(5).u1(5).u4(0).u4(7).u1(tag);
    // The reported index proves the two-slot rule: a reader that moved on by one after the Long
    // would say #2.
    add("unknown tag after a Long", b, "unknown constant tag " + std::to_string(tag) + " at #3");
  }
  {
    Bytes b = header().u2(3).utf8("A").cls(1).u2(0x21).u2(2);  // flags, this_class
    add("no super_class", b, truncated_at(b.size()));
  }
  {
    // One of three announced interfaces is given, so the second read fails at the end of the
    // bytes.
    Bytes b = header().u2(3).utf8("A").cls(1).u2(0x21).u2(2).u2(0).u2(3).u2(2);  // 3 interfaces
    add("interfaces cut short", b, truncated_at(b.size()));
  }
  {
    Bytes b = header().u2(3).utf8("A").cls(1).u2(0x21).u2(2).u2(0).u2(0);
    b.u2(65535);  // fields_count far beyond the bytes
    add("fields cut short", b, truncated_at(b.size()));
  }
  {
    Bytes b = header().u2(3).utf8("A").cls(1).u2(0x21).u2(2).u2(0).u2(0).u2(0);
    b.u2(1).u2(0).u2(1).u2(1).u2(1);  // one method: flags, name, descriptor, 1 attribute
    b.u2(1).u4(10).u1(0);             // attribute #1 of length 10 with one byte of data
    // The ten data bytes are one read that starts right after the length field. One byte exists
    // there, hence size() - 1.
    add("member attribute cut short", b, truncated_at(b.size() - 1));
  }
  {
    Bytes b = header().u2(3).utf8("A").cls(1).u2(0x21).u2(2).u2(0).u2(0).u2(0).u2(0);
    // The second attribute has its name index but no length, so the read of the length fails at
    // the end.
    b.u2(2).attribute(1, Bytes().u2(0)).u2(1);  // two class attributes, the second one cut
    add("class attribute cut short", b, truncated_at(b.size()));
  }
  add("this_class 0", header().u2(3).utf8("A").cls(1).u2(0x21).u2(0).add(Bytes().u2(0).u2(0).u2(0).u2(0).u2(0)),
      "bad constant pool index 0");
  // Counts 0 and 1 both mean a pool without usable entries. Count 0 must not wrap round when one
  // is subtracted from it, and the failure comes from this_class = 2 in both cases.
  add("empty pool, count 0", header().u2(0).add(empty_body()), "bad constant pool index 2");
  add("empty pool, count 1", header().u2(1).add(empty_body()), "bad constant pool index 2");
  // A count of 2 leaves only index 1 usable, so the index 2 equals the count and is already out of
  // range.
  add("this_class past the pool", header().u2(2).utf8("A").add(empty_body()),
      "bad constant pool index 2");
  add("this_class names a Utf8", header().u2(3).utf8("A").utf8("B").add(empty_body()),
      "constant #2 is not Class: Utf8(Utf8 { text: \"B\", utf16: None })");
  // The class entry #2 is itself valid, so the error names the entry it points to, #1. The four FF
  // bytes are shown as -1 because Integer is signed.
  add("this_class's name is an Integer", header().u2(3).u1(3).u4(0xFFFFFFFF).cls(1).add(empty_body()),
      "constant #1 is not Utf8: Integer(-1)");

  // Positions inside Code count from the attribute's data, inside LineNumberTable from its own.
  auto with_method_code = [](const Bytes& code) {
    Bytes b = header().add(shared_pool()).u2(0x21).u2(kThis).u2(0).u2(0).u2(0);
    b.u2(1).u2(0x0001).u2(kRun).u2(kVoidDesc).u2(1);  // one method with one attribute
    return b.attribute(kCode, code).u2(0);            // no class attributes
  };
  // max_stack, max_locals and code_length take 2 + 2 + 4 = 8 bytes, so the code itself starts at
  // 8.
  add("code_length past the attribute",
      with_method_code(Bytes().u2(1).u2(1).u4(100).raw({0xB1})), truncated_at(8));
  // Adding this length to the position in 32 bits would wrap, 8 + 0xFFFFFFFF = 7, and pass a naive
  // bounds check.
  add("code_length 0xFFFFFFFF", with_method_code(Bytes().u2(1).u2(1).u4(0xFFFFFFFF)),
      truncated_at(8));
  add("max_locals cut", with_method_code(Bytes().u2(1).u1(0)), truncated_at(2));
  // The fixed part, one code byte and the entry count take 11 bytes. The first entry takes 8 more,
  // so the second fails at 19.
  add("exception table cut",  // 2 entries announced, one given
      with_method_code(Bytes().u2(1).u2(1).u4(1).raw({0xB1}).u2(2).u2(0).u2(1).u2(1).u2(0)),
      truncated_at(19));
  // The table's own data holds a two-byte count and one four-byte pair, which puts the second pair
  // at 6. The offset within Code does not enter into it.
  add("LineNumberTable cut",  // 2 pairs announced, one given
      with_method_code(Bytes().u2(1).u2(1).u4(1).raw({0xB1}).u2(0).u2(1).attribute(
          kLineNumberTable, Bytes().u2(2).u2(0).u2(7))),
      truncated_at(6));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_error(c.bytes), c.want);
  }
}

TEST(ClassFile, VersionsFrom45To69AreAcceptedWithAnyMinor) {
  // 45 and 69 are the ends of the accepted range. The minor is stored but does not decide
  // acceptance, even at 65535.
  constexpr std::pair<uint16_t, uint16_t> kVersions[] = {{45, 0}, {45, 3}, {52, 0}, {61, 0}, {69, 65535}};
  for (auto [major, minor] : kVersions) {
    SCOPED_TRACE(std::to_string(major) + "." + std::to_string(minor));
    auto cf = parse_class_file(minimal_class(major, minor).bytes());
    ASSERT_TRUE(cf) << cf.error().message;
    EXPECT_EQ(cf->major_version, major);
    EXPECT_EQ(cf->minor_version, minor);
  }
}

// One file mixes pieces that are kept with pieces that must be passed over without an error. Where
// a usable attribute repeats, SourceFile and Code take the last one, while LineNumberTable entries
// accumulate.
TEST(ClassFile, KeepsMembersAttributesAndSkipsWhatItDoesNotUse) {
  Bytes b = header(50, 1).add(shared_pool());
  b.u2(0x0421).u2(kThis).u2(kSuper);  // access_flags, this_class, super_class
  b.u2(1).u2(kIface);                 // interfaces
  b.u2(2);                            // fields_count
  b.u2(0x0018).u2(kX).u2(kIntDesc).u2(3);                     // field x: 3 attributes
  b.attribute(kConstantValue, Bytes().u2(kInt42));            //   kept
  // It follows the good attribute on purpose: ignoring it must also leave the value already found
  // in place.
  b.attribute(kConstantValue, Bytes().u4(kInt42));            //   length 4: ignored
  // An attribute whose name index does not resolve is skipped by its length and does not fail the
  // parse.
  b.attribute(0, Bytes().u2(kInt42));                         //   name #0: ignored
  b.u2(0x0008).u2(kRun).u2(kIntDesc).u2(1);                   // field run: 1 attribute
  b.attribute(kConstantValue, Bytes().u4(kInt42));            //   length 4: ignored
  b.u2(3);                                                    // methods_count
  b.u2(0x0001).u2(kRun).u2(kVoidDesc).u2(1);                  // run()V with Code
  // The attribute length bounds the reader, so the two leftover bytes at the end do no harm. The
  // one-byte LineNumberTable is too short for a count and is ignored, whereas a table with a count
  // but missing pairs is an error.
  b.attribute(kCode, Bytes()
                         .u2(3).u2(2)                          // max_stack, max_locals
                         .u4(4).raw({0x2A, 0x59, 0x57, 0xB1})  // code
                         .u2(1).u2(0).u2(3).u2(3).u2(kIface)   // one exception entry
                         .u2(4)                                // 4 attributes
                         .attribute(kLineNumberTable, Bytes().u2(2).u2(0).u2(10).u2(1).u2(11))
                         .attribute(kInt42, Bytes().u2(1).u2(0).u2(99))  // name not Utf8
                         .attribute(kLineNumberTable, Bytes().u2(1).u2(3).u2(12))
                         .attribute(kLineNumberTable, Bytes().u1(9))  // shorter than 2
                         .raw({0xDE, 0xAD}));                         // leftover bytes
  b.u2(0x0101).u2(kX).u2(kVoidDesc).u2(2);                    // x()V: two Code attributes
  b.attribute(kCode, Bytes().u2(9).u2(9).u4(1).raw({0x00}).u2(0).u2(0));
  b.attribute(kCode, Bytes().u2(1).u2(0).u4(1).raw({0xB1}).u2(0).u2(0));  //   this one wins
  // Name index 0 passes the parse. It fails only when member_names() is asked to resolve it.
  b.u2(0x0401).u2(0).u2(kVoidDesc).u2(0);                     // unnamed, abstract
  b.u2(4);                                                    // attributes_count
  b.attribute(kSourceFile, Bytes().u2(kThisName).u1(0));      // length 3: ignored
  b.attribute(kSourceFile, Bytes().u2(kThisName));            // replaced by the next
  b.attribute(kSourceFile, Bytes().u2(kSourceName));
  b.attribute(999, Bytes().u2(kThisName));                    // name out of range: ignored
  // Bytes after the last class attribute are ignored.
  b.text("trailing bytes");

  auto parsed = parse_class_file(b.bytes());
  ASSERT_TRUE(parsed) << parsed.error().message;
  const ClassFile& cf = *parsed;
  // The size equals the count in the file, because slot 0 is present as an entry. Constant indices
  // can therefore be used directly as vector indices.
  EXPECT_EQ(cf.constant_pool.size(), size_t{kPoolCount});
  EXPECT_EQ(cf.minor_version, 1);
  EXPECT_EQ(cf.major_version, 50);
  EXPECT_EQ(cf.access_flags, 0x0421);
  EXPECT_EQ(cf.this_class, kThis);
  EXPECT_EQ(cf.source_file, std::optional<uint16_t>(kSourceName));
  // The outer result carries a lookup error and the inner optional says whether there is a
  // superclass at all. The dereference removes only the outer one.
  EXPECT_EQ(*super_class_name(cf), std::optional<std::string_view>("java/lang/Object"));
  EXPECT_EQ(*interface_names(cf), std::vector<std::string_view>{"java/lang/Runnable"});

  ASSERT_EQ(cf.fields.size(), 2u);
  EXPECT_EQ(cf.fields[0].constant_value, std::optional<uint16_t>(kInt42));
  EXPECT_EQ(cf.fields[0].access_flags, 0x0018);
  EXPECT_FALSE(cf.fields[0].code);
  EXPECT_EQ(cf.fields[1].constant_value, std::nullopt);
  EXPECT_EQ(*member_names(cf, cf.fields[1]), (std::pair<std::string_view, std::string_view>("run", "I")));

  ASSERT_EQ(cf.methods.size(), 3u);
  const Member& run = cf.methods[0];
  ASSERT_TRUE(run.code);
  EXPECT_EQ(run.code->max_stack, 3);
  EXPECT_EQ(run.code->max_locals, 2);
  EXPECT_EQ(run.code->code, (std::vector<uint8_t>{0x2A, 0x59, 0x57, 0xB1}));
  ASSERT_EQ(run.code->exception_table.size(), 1u);
  const ExceptionEntry& h = run.code->exception_table[0];
  // The 16-bit fields are widened to int so that the whole entry compares, and prints on failure,
  // as one list.
  EXPECT_EQ((std::vector<int>{h.start_pc, h.end_pc, h.handler_pc, h.catch_type}),
            (std::vector<int>{0, 3, 3, kIface}));
  std::vector<std::pair<int, int>> lines;
  for (const LineNumber& l : run.code->line_numbers) lines.emplace_back(l.start_pc, l.line_number);
  EXPECT_EQ(lines, (std::vector<std::pair<int, int>>{{0, 10}, {1, 11}, {3, 12}}));
  // The parser leaves fastscan empty, even for a method with code.
  EXPECT_TRUE(run.code->fastscan.empty());

  ASSERT_TRUE(cf.methods[1].code);
  EXPECT_EQ(cf.methods[1].code->max_stack, 1);
  EXPECT_EQ(cf.methods[1].code->code, std::vector<uint8_t>{0xB1});
  EXPECT_FALSE(cf.methods[2].code);
  EXPECT_FALSE(member_names(cf, cf.methods[2]));

  // The result is a pointer to the element inside cf.methods, so it is compared by address and is
  // valid only while that vector is unchanged.
  EXPECT_EQ(find_declared_method(cf, "run", "()V"), &cf.methods[0]);
  EXPECT_EQ(find_declared_method(cf, "x", "()V"), &cf.methods[1]);
  // The search goes past the method with the unresolvable name and ends in nullptr, not in an
  // error.
  EXPECT_EQ(find_declared_method(cf, "run", "()I"), nullptr);
}

// A Long or Double uses its own index and the next one. The slot after it stays in the pool as
// Unusable, so later indices keep their meaning.
TEST(ClassFile, WideConstantsTakeTwoSlotsAndMayEndThePool) {
  Bytes b = header().u2(7).utf8("A").cls(1);
  // 0x40000000 followed by a zero word has the exponent 1024 - 1023 = 1 and no fraction bits,
  // which is 2.0.
  b.u1(6).u4(0x40000000).u4(0);            // #3 Double 2.0, #4 its unusable shadow
  // The low word has its top bit set. It must be joined without sign extension for the pair to
  // give -2.
  b.u1(5).u4(0xFFFFFFFF).u4(0xFFFFFFFE);   // #5 Long -2, #6 its shadow
  // The byte buffer is a temporary that dies at the end of this statement, so what is read from cf
  // later must be owned by it.
  auto cf = parse_class_file(Bytes(b).add(Bytes().u2(0).u2(2).u2(0).u2(0).u2(0).u2(0).u2(0)).bytes());
  ASSERT_TRUE(cf) << cf.error().message;
  // With count 6 the Long sits at index N-1: accepted, its shadow dropped
  Bytes last = header().u2(6).utf8("A").cls(1).u1(6).u4(0x40000000).u4(0).u1(5).u4(0).u4(5);
  auto cf2 = parse_class_file(last.add(Bytes().u2(0).u2(2).u2(0).u2(0).u2(0).u2(0).u2(0)).bytes());
  ASSERT_TRUE(cf2) << cf2.error().message;
  // The shadow of the Long would be #6, but the pool keeps the six slots the count announced. The
  // assertion also guards the indexing below.
  ASSERT_EQ(cf2->constant_pool.size(), 6u);
  EXPECT_EQ(cf2->constant_pool[5].kind, ConstantKind::Long);
  EXPECT_EQ(cf2->constant_pool[5].long_value(), 5);
  EXPECT_EQ(cf2->constant_pool[3].double_value(), 2.0);
  EXPECT_EQ(cf2->constant_pool[4].kind, ConstantKind::Unusable);

  const ConstantPool& pool = cf->constant_pool;
  ASSERT_EQ(pool.size(), 7u);
  EXPECT_EQ(pool[5].long_value(), -2);
  EXPECT_EQ(class_name(pool, 0).error().message, "bad constant pool index 0");
  // A shadow slot gives the same text as index 0 or an index past the end. #4 belongs to the
  // Double and #6 to the Long.
  EXPECT_EQ(class_name(pool, 4).error().message, "bad constant pool index 4");
  EXPECT_EQ(constant_at(pool, 6).error().message, "bad constant pool index 6");
  EXPECT_EQ(constant_at(pool, 7).error().message, "bad constant pool index 7");
}

// A pool with one entry of each kind the accessors meet; comments give the indices.
ConstantPool accessor_pool() {
  // a and b are the two index operands, whose meaning depends on the kind, and number holds a
  // numeric value. Operands that a kind does not use stay 0.
  auto make = [](ConstantKind k, uint16_t a = 0, uint16_t b = 0, int64_t n = 0) {
    Constant c;
    c.kind = k;
    c.a = a;
    c.b = b;
    c.number = n;
    return c;
  };
  auto utf8 = [](std::string s) {
    Constant c;
    c.kind = ConstantKind::Utf8;
    c.utf8 = std::make_shared<const Utf8>(Utf8{std::move(s), std::nullopt});
    return c;
  };
  // The position in this list is the index the other entries refer to, so an entry added in the
  // middle would shift them. Some entries are deliberately wrong, to reach the second and third
  // step of a lookup.
  return {
      Constant(),                                     // #0
      utf8("pkg/Owner"),                              // #1
      make(ConstantKind::Class, 1),                   // #2
      utf8("field"),                                  // #3
      utf8("I"),                                      // #4
      make(ConstantKind::NameAndType, 3, 4),          // #5
      make(ConstantKind::Fieldref, 2, 5),             // #6
      make(ConstantKind::Methodref, 2, 5),            // #7
      make(ConstantKind::InterfaceMethodref, 2, 5),   // #8
      make(ConstantKind::Integer, 0, 0, -1),          // #9
      make(ConstantKind::String, 12),                 // #10
      make(ConstantKind::Fieldref, 9, 10),            // #11: bad class and bad name_and_type
      make(ConstantKind::NameAndType, 3, 40),         // #12: descriptor out of range
      make(ConstantKind::Class, 9),                   // #13: name is an Integer
      make(ConstantKind::Double, 0, 0, 0),            // #14
      Constant(),                                     // #15
      make(ConstantKind::Methodref, 13, 5),           // #16: good name_and_type, bad class
  };
}

TEST(ConstantPoolAccessors, FollowIndicesWithTheSameChecks) {
  // Held in a named constant because the lambdas below capture it by reference, and one check
  // compares addresses inside it.
  const ConstantPool pool = accessor_pool();
  struct Case {
    const char* call;
    std::function<std::string()> run;
    const char* want;
  };
  // The accessors return results of different types. This reduces them to one string, so a single
  // table can hold successes and failures.
  auto text = [](auto r) -> std::string {
    if (!r) return r.error().message;
    return "ok";
  };
  // Index 17 equals the pool size and is the first one past the end. #11 has both operands wrong,
  // and the error about #10 shows that name_and_type is resolved before the class. #16 has only a
  // bad class, which is then reported through its name #9.
  const Case cases[] = {
      {"class_name(0)", [&] { return text(class_name(pool, 0)); }, "bad constant pool index 0"},
      {"class_name(17)", [&] { return text(class_name(pool, 17)); }, "bad constant pool index 17"},
      {"class_name after Double", [&] { return text(class_name(pool, 15)); }, "bad constant pool index 15"},
      {"class_name(Integer)", [&] { return text(class_name(pool, 9)); }, "constant #9 is not Class: Integer(-1)"},
      {"class_name with Integer name", [&] { return text(class_name(pool, 13)); },
       "constant #9 is not Utf8: Integer(-1)"},
      {"member_ref(Class)", [&] { return text(member_ref(pool, 2)); },
       "constant #2 is not a member ref: Class(1)"},
      {"member_ref reports name_and_type first", [&] { return text(member_ref(pool, 11)); },
       "constant #10 is not NameAndType: String(12)"},
      {"member_ref then class", [&] { return text(member_ref(pool, 16)); },
       "constant #9 is not Utf8: Integer(-1)"},
      {"name_and_type(String)", [&] { return text(name_and_type(pool, 10)); },
       "constant #10 is not NameAndType: String(12)"},
      {"name_and_type bad descriptor", [&] { return text(name_and_type(pool, 12)); },
       "bad constant pool index 40"},
      {"utf8_text(Fieldref)", [&] { return text(utf8_text(pool, 6)); },
       "constant #6 is not Utf8: Fieldref { class: 2, name_and_type: 5 }"},
      {"utf8_entry(Double)", [&] { return text(utf8_entry(pool, 14)); },
       "constant #14 is not Utf8: Double(0.0)"},
      {"constant_at(0)", [&] { return text(constant_at(pool, 0)); }, "bad constant pool index 0"},
      {"constant_at(Integer)", [&] { return text(constant_at(pool, 9)); }, "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(c.run(), c.want);
  }

  // The three reference kinds carry the same operands, 2 and 5, so they must resolve to the same
  // three names.
  for (uint16_t index : {6, 7, 8}) {
    SCOPED_TRACE(index);
    auto ref = member_ref(pool, index);
    ASSERT_TRUE(ref) << ref.error().message;
    EXPECT_EQ(ref->class_name, "pkg/Owner");
    EXPECT_EQ(ref->name, "field");
    EXPECT_EQ(ref->descriptor, "I");
  }
  EXPECT_EQ(*class_name(pool, 2), "pkg/Owner");
  EXPECT_EQ(*name_and_type(pool, 5), (std::pair<std::string_view, std::string_view>("field", "I")));
  // The accessor returns a pointer to the entry in the pool and not to a copy.
  EXPECT_EQ(*constant_at(pool, 9), &pool[9]);
}

TEST(ConstantPoolAccessors, LookupsReportTheFirstFailure) {
  ClassFile cf;
  cf.constant_pool = accessor_pool();
  // super_class is still 0 here, which means no superclass: a successful lookup with an empty
  // value, not a bad index.
  EXPECT_EQ(*super_class_name(cf), std::nullopt);
  cf.super_class = 9;
  EXPECT_EQ(super_class_name(cf).error().message, "constant #9 is not Class: Integer(-1)");
  // The first interface is valid, the second and third are not. The error for index 0 shows that
  // the walk goes in order, stops at the first failure and returns no partial list.
  cf.interfaces = {2, 0, 9};
  EXPECT_EQ(interface_names(cf).error().message, "bad constant pool index 0");
}

TEST(ConstantDebug, RendersEachKindLikeTheErrorTextsShowIt) {
  auto make = [](ConstantKind k, uint16_t a, uint16_t b = 0, int64_t n = 0) {
    Constant c;
    c.kind = k;
    c.a = a;
    c.b = b;
    c.number = n;
    return c;
  };
  auto utf8 = [](std::string text, std::optional<std::vector<uint16_t>> units) {
    Constant c;
    c.kind = ConstantKind::Utf8;
    c.utf8 = std::make_shared<const Utf8>(Utf8{std::move(text), std::move(units)});
    return c;
  };
  // The float is stored as its 32 raw bits, widened without a sign: -0.0f becomes 0x80000000, or
  // 2147483648, and not a negative number. Keeping the bits also preserves the sign of zero.
  auto f32 = [](float v) {
    Constant c;
    c.kind = ConstantKind::Float;
    c.number = std::bit_cast<uint32_t>(v);
    return c;
  };
  // A double fills all 64 bits of number, so the signed type only carries the pattern.
  auto f64 = [](double v) {
    Constant c;
    c.kind = ConstantKind::Double;
    c.number = std::bit_cast<int64_t>(v);
    return c;
  };
  // Numbers use the shortest digits that identify the value. Plain notation holds from 1e-4 up to
  // below 1e16 and has at least one decimal, and outside that range an exponent is used without a
  // forced ".0". The escaped string contains a zero byte, so its length 19 is given explicitly.
  // Control characters such as U+0085 are escaped, while a printable é stays as it is.
  const std::pair<Constant, std::string> cases[] = {
      {Constant(), "Unusable"},
      {make(ConstantKind::Class, 7), "Class(7)"},
      {make(ConstantKind::String, 12), "String(12)"},
      {make(ConstantKind::MethodType, 4), "MethodType(4)"},
      {make(ConstantKind::Module, 3), "Module(3)"},
      {make(ConstantKind::Package, 65535), "Package(65535)"},
      {make(ConstantKind::Integer, 0, 0, -2147483648LL), "Integer(-2147483648)"},
      {make(ConstantKind::Long, 0, 0, INT64_MIN), "Long(-9223372036854775808)"},
      {make(ConstantKind::Fieldref, 3, 9), "Fieldref { class: 3, name_and_type: 9 }"},
      {make(ConstantKind::Methodref, 3, 9), "Methodref { class: 3, name_and_type: 9 }"},
      {make(ConstantKind::InterfaceMethodref, 3, 9), "InterfaceMethodref { class: 3, name_and_type: 9 }"},
      {make(ConstantKind::NameAndType, 4, 5), "NameAndType { name: 4, descriptor: 5 }"},
      {make(ConstantKind::MethodHandle, 5, 3), "MethodHandle { kind: 5, reference: 3 }"},
      {make(ConstantKind::Dynamic, 0, 5), "Dynamic { bootstrap: 0, name_and_type: 5 }"},
      {make(ConstantKind::InvokeDynamic, 1, 5), "InvokeDynamic { bootstrap: 1, name_and_type: 5 }"},
      {utf8("abc", std::nullopt), "Utf8(Utf8 { text: \"abc\", utf16: None })"},
      {utf8(std::string("q\"b\\n\nr\rt\t0\0c\x01\x7f\xc2\x85\xc3\xa9", 19), std::nullopt),
       "Utf8(Utf8 { text: \"q\\\"b\\\\n\\nr\\rt\\t0\\0c\\u{1}\\u{7f}\\u{85}\xc3\xa9\", utf16: None })"},
      {utf8("\xef\xbf\xbd", std::vector<uint16_t>{55296}),
       "Utf8(Utf8 { text: \"\xef\xbf\xbd\", utf16: Some([55296]) })"},
      {utf8("\xef\xbf\xbd" "a", std::vector<uint16_t>{56320, 97}),
       "Utf8(Utf8 { text: \"\xef\xbf\xbd" "a\", utf16: Some([56320, 97]) })"},
      {f32(1.5f), "Float(1.5)"},
      {f32(1.0f), "Float(1.0)"},
      {f32(-0.0f), "Float(-0.0)"},
      {f32(0.1f), "Float(0.1)"},
      {f32(1e-7f), "Float(1e-7)"},
      {f32(1e-4f), "Float(0.0001)"},
      {f32(16777216.0f), "Float(16777216.0)"},
      {f32(1e16f), "Float(1e16)"},
      {f32(3.4028235e38f), "Float(3.4028235e38)"},
      {f32(std::numeric_limits<float>::denorm_min()), "Float(1e-45)"},
      {f32(std::numeric_limits<float>::quiet_NaN()), "Float(NaN)"},
      {f32(std::numeric_limits<float>::infinity()), "Float(inf)"},
      {f32(-std::numeric_limits<float>::infinity()), "Float(-inf)"},
      {f64(2.0), "Double(2.0)"},
      {f64(0.1), "Double(0.1)"},
      {f64(-123.456), "Double(-123.456)"},
      {f64(9999999999999998.0), "Double(9999999999999998.0)"},
      {f64(1.5e16), "Double(1.5e16)"},
      {f64(2e23), "Double(2e23)"},
      {f64(1.2345e-5), "Double(1.2345e-5)"},
      {f64(5e-324), "Double(5e-324)"},
      {f64(std::numeric_limits<double>::quiet_NaN()), "Double(NaN)"},
  };
  for (const auto& [c, want] : cases) {
    SCOPED_TRACE(want);
    EXPECT_EQ(constant_debug(c), want);
  }
}

// Bytes that are valid UTF-8 are taken unchanged, even a four-byte sequence, which modified UTF-8
// does not have. Otherwise they are decoded as modified UTF-8, with U+FFFD for what cannot be
// decoded.
TEST(Utf8Entries, PlainUtf8IsKeptAndModifiedUtf8IsDecoded) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string text;
    // Set only when the text lost an unpaired surrogate to U+FFFD. Without the kept units, D800
    // and DC00 could no longer be told apart. Malformed bytes have no unit to keep, so this stays
    // empty for them.
    std::optional<std::vector<uint16_t>> utf16;  // kept units
    std::vector<uint16_t> units;                 // utf16_units
  };
  const std::string fffd = "\xef\xbf\xbd";
  // The surrogate pair D83D DE00 joins to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The overlong
  // C1 81 gives (1 << 6) | 1 = 0x41, the letter A. E0 80 yields two replacements, one for each
  // byte.
  const Case cases[] = {
      {"ASCII", {'a', 'b'}, "ab", std::nullopt, {'a', 'b'}},
      {"empty", {}, "", std::nullopt, {}},
      {"two-byte UTF-8", {0xC3, 0xA9}, "\xc3\xa9", std::nullopt, {0xE9}},
      {"four-byte UTF-8 kept as is", {0xF0, 0x9F, 0x98, 0x80}, "\xf0\x9f\x98\x80", std::nullopt,
       {0xD83D, 0xDE00}},
      {"C0 80 is U+0000", {'a', 0xC0, 0x80}, std::string("a\0", 2), std::nullopt, {'a', 0}},
      {"raw zero byte", {0x00, 'b'}, std::string("\0b", 2), std::nullopt, {0, 'b'}},
      {"surrogate pair for U+1F600", {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}, "\xf0\x9f\x98\x80",
       std::nullopt, {0xD83D, 0xDE00}},
      {"unpaired high surrogate", {0xED, 0xA0, 0x80}, fffd, std::vector<uint16_t>{0xD800}, {0xD800}},
      {"unpaired low surrogate then ASCII", {0xED, 0xB0, 0x80, 'z'}, fffd + "z",
       std::vector<uint16_t>{0xDC00, 'z'}, {0xDC00, 'z'}},
      {"reversed pair", {0xED, 0xB0, 0x80, 0xED, 0xA0, 0x80}, fffd + fffd,
       std::vector<uint16_t>{0xDC00, 0xD800}, {0xDC00, 0xD800}},
      {"lone E0 at the end", {'a', 0xE0}, "a" + fffd, std::nullopt, {'a', 0xFFFD}},
      {"E0 with one byte after it", {0xE0, 0x80}, fffd + fffd, std::nullopt, {0xFFFD, 0xFFFD}},
      {"stray continuation byte", {0x80, 'a'}, fffd + "a", std::nullopt, {0xFFFD, 'a'}},
      {"lead byte F8", {0xF8}, fffd, std::nullopt, {0xFFFD}},
      {"overlong two-byte A", {0xC1, 0x81}, "A", std::nullopt, {'A'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The entry under test is not the name of the class. That name is #2, so strange bytes in #1
    // cannot affect the checks on this_class.
    Bytes b = header().u2(4).u1(1).u2(uint16_t(c.bytes.size()));  // #1 Utf8 under test
    for (uint8_t byte : c.bytes) b.u1(byte);
    b.utf8("A").cls(2);  // #2 name, #3 this class
    b.u2(0).u2(3).u2(0).u2(0).u2(0).u2(0).u2(0);
    auto cf = parse_class_file(b.bytes());
    ASSERT_TRUE(cf) << cf.error().message;
    auto entry = utf8_entry(cf->constant_pool, 1);
    ASSERT_TRUE(entry) << entry.error().message;
    EXPECT_EQ((*entry)->text, c.text);
    EXPECT_EQ((*entry)->utf16, c.utf16);
    // Units are derived from the text when none were kept, so callers get UTF-16 in both cases.
    EXPECT_EQ(utf16_units(**entry), c.units);
  }
}

// A read that does not fit consumes nothing, so a smaller read can still succeed from the same
// place. The positions in the error texts depend on this.
TEST(ClassReader, AFailedReadLeavesThePosition) {
  const uint8_t bytes[] = {0x12, 0x34, 0x56};
  ClassReader r(bytes);
  EXPECT_EQ(r.u4().error().message, "truncated class file at byte 0");
  EXPECT_EQ(r.position(), 0u);
  // The failed four-byte read left the position at 0, so this read gets the first two bytes.
  EXPECT_EQ(*r.u2(), 0x1234);
  EXPECT_EQ(r.bytes(2).error().message, "truncated class file at byte 2");
  EXPECT_EQ(r.u2().error().message, "truncated class file at byte 2");
  EXPECT_EQ(*r.u1(), 0x56);
  EXPECT_EQ(r.remaining(), 0u);
  // Reading zero bytes at the very end succeeds, which lets empty data close a file.
  EXPECT_TRUE(r.bytes(0));
}

FieldType prim(FieldType::Kind k) {
  FieldType t;
  t.kind = k;
  return t;
}
FieldType object(std::string name) {
  FieldType t;
  t.kind = FieldType::Object;
  t.class_name = std::move(name);
  return t;
}
// The element sits behind a shared pointer because a type cannot contain itself by value. Equality
// therefore has to compare the pointed-to types, since two equal arrays built here never share a
// pointer.
FieldType array(FieldType element) {
  FieldType t;
  t.kind = FieldType::Array;
  t.element = std::make_shared<const FieldType>(std::move(element));
  return t;
}

// The parser reads one type from the given position and returns it with the position just after
// it, leaving the rest of the text to the caller. The end is an offset into the whole text: J at 2
// in "(IJ)V" ends at 3.
TEST(Descriptors, FieldTypesParseFromAPosition) {
  struct Case {
    std::string text;
    size_t position;
    std::optional<std::pair<FieldType, size_t>> want;
  };
  const Case cases[] = {
      {"B", 0, {{prim(FieldType::Byte), 1}}},
      {"C", 0, {{prim(FieldType::Char), 1}}},
      {"D", 0, {{prim(FieldType::Double), 1}}},
      {"F", 0, {{prim(FieldType::Float), 1}}},
      {"I", 0, {{prim(FieldType::Int), 1}}},
      {"J", 0, {{prim(FieldType::Long), 1}}},
      {"S", 0, {{prim(FieldType::Short), 1}}},
      {"Z", 0, {{prim(FieldType::Boolean), 1}}},
      {"(IJ)V", 2, {{prim(FieldType::Long), 3}}},
      {"Ljava/lang/String;I", 0, {{object("java/lang/String"), 18}}},
      {"[[J", 0, {{array(array(prim(FieldType::Long))), 3}}},
      {"[Lx;", 0, {{array(object("x")), 4}}},
      {"Ljava/lang/String", 0, std::nullopt},
      {"V", 0, std::nullopt},
      {"", 0, std::nullopt},
      {"I", 1, std::nullopt},
      {"I", 5, std::nullopt},
      {"[", 0, std::nullopt},
      {"[V", 0, std::nullopt},
      {"X", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " at " + std::to_string(c.position));
    EXPECT_EQ(parse_field_type(c.text, c.position), c.want);
  }

  FieldType deep = prim(FieldType::Int);
  // Each step moves the type built so far into a new array around it, giving 255 dimensions over
  // int.
  for (int i = 0; i < 255; ++i) deep = array(std::move(deep));
  EXPECT_EQ(parse_field_type(std::string(255, '[') + "I", 0), std::pair(deep, size_t{256}));
  // 255 dimensions are the limit. One more bracket is refused, although the text is otherwise well
  // formed.
  EXPECT_EQ(parse_field_type(std::string(256, '[') + "I", 0), std::nullopt);
  // Both sides have the kind Array, or Object in the next check, so a comparison of kinds alone
  // would wrongly call them equal.
  EXPECT_FALSE(array(prim(FieldType::Int)) == array(prim(FieldType::Long)));
  EXPECT_FALSE(object("a") == object("b"));
}

// Unlike the field type parser, this one must use up the whole text. V is allowed only as the
// return type, where it is stored as an empty optional.
TEST(Descriptors, MethodDescriptorsMustBeCompleteAndEndExactly) {
  auto d = parse_method_descriptor("(I[Ljava/lang/String;J)V");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->params, (std::vector<FieldType>{prim(FieldType::Int), array(object("java/lang/String")),
                                               prim(FieldType::Long)}));
  EXPECT_EQ(d->ret, std::nullopt);

  auto ret = parse_method_descriptor("()[[Ljava/lang/Object;");
  ASSERT_TRUE(ret);
  EXPECT_TRUE(ret->params.empty());
  EXPECT_EQ(ret->ret, array(array(object("java/lang/Object"))));

  // These cover a missing return type, text after a complete descriptor, a missing parenthesis,
  // void as a parameter and a class name without its semicolon. The last one ends in a space,
  // which also counts as leftover text.
  for (const char* bad : {"(I)", "(I)VV", "(I)II", "I)V", "", "(", "(I", "(V)V", "()", "()X",
                          "(Ljava/lang/String)V", "()V "}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_method_descriptor(bad));
  }
}

}  // namespace
}  // namespace kv
