/*
 * Checks the disassembler's listing against text written out by hand. Small builders make a
 * constant pool and a byte sequence, and disassemble turns them into lines that each start with
 * the pc of an instruction. Operands in kSample are indices into sample_pool, and the expected
 * strings repeat both indices and pcs, so a change to one of the three has to be carried through
 * the others. The later tests use short sequences of their own, for rewritten opcodes and for
 * bytes at which the listing ends.
 */
#include "vm/disasm.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

namespace kv {
namespace {

Constant utf8(std::string text) {
  Constant c;
  c.kind = ConstantKind::Utf8;
  c.utf8 = std::make_shared<const Utf8>(Utf8{std::move(text), std::nullopt});
  return c;
}
// Class and String entries hold one index and leave b at 0; the NameAndType and member reference
// entries need both.
Constant ref(ConstantKind kind, uint16_t a, uint16_t b = 0) {
  Constant c;
  c.kind = kind;
  c.a = a;
  c.b = b;
  return c;
}
// Float and Double pass their bit pattern here, not their numeric value: 1.5f goes in as
// 0x3FC00000.
Constant number(ConstantKind kind, int64_t n) {
  Constant c;
  c.kind = kind;
  c.number = n;
  return c;
}

// An entry's position is its index, so inserting one shifts all that follow. Resolving #6 goes to
// class 2, whose name is 1, and to name-and-type 5, which joins 3 and 4:
// java/lang/Object.<init>:()V.
ConstantPool sample_pool() {
  using K = ConstantKind;
  return {
      {},                                  // 0
      utf8("java/lang/Object"),            // 1
      ref(K::Class, 1),                    // 2
      utf8("<init>"),                      // 3
      utf8("()V"),                         // 4
      ref(K::NameAndType, 3, 4),           // 5
      ref(K::Methodref, 2, 5),             // 6
      number(K::Integer, 42),              // 7
      ref(K::String, 9),                   // 8
      utf8("say \"hi\"\n"),                // 9
      number(K::Long, 5000000000),         // 10
      {},                                  // 11: second half of the long
      number(K::Float, std::bit_cast<uint32_t>(1.5f)),     // 12
      number(K::Double, std::bit_cast<int64_t>(2.5)),      // 13
      utf8("[[I"),                         // 14
      ref(K::Class, 14),                   // 15
      utf8("java/lang/Runnable"),          // 16
      ref(K::Class, 16),                   // 17
      utf8("run"),                         // 18
      ref(K::NameAndType, 18, 4),          // 19
      ref(K::InterfaceMethodref, 17, 19),  // 20
  };
}

Code code_of(std::vector<uint8_t> bytes) {
  Code c;
  c.code = std::move(bytes);
  return c;
}

// Switch operands start at the next multiple of four after the opcode, so adding or removing bytes
// before pc 49 can change the padding as well as the pcs. Branch offsets count from the pc of
// their own instruction: 0xFFE3 is -29, and 46 - 29 gives 17.
const Code kSample = code_of({
    0x2A,                          // 0: aload_0
    0xB7, 0x00, 0x06,              // 1: invokespecial #6
    0x12, 0x07,                    // 4: ldc #7
    0x13, 0x00, 0x08,              // 6: ldc_w #8
    0x14, 0x00, 0x0A,              // 9: ldc2_w #10
    0x12, 0x0C,                    // 12: ldc #12
    0x14, 0x00, 0x0D,              // 14: ldc2_w #13
    0x10, 0xFB,                    // 17: bipush -5
    0x11, 0x01, 0x2C,              // 19: sipush 300
    0x84, 0x01, 0xFF,              // 22: iinc 1 -1
    0xC4, 0x84, 0x01, 0x2C, 0xFE, 0xD4,  // 25: wide iinc 300 -300
    0xC4, 0x19, 0x01, 0x00,        // 31: wide aload 256
    0xBC, 0x0A,                    // 35: newarray int
    0xC5, 0x00, 0x0F, 0x02,        // 37: multianewarray #15, 2 dimensions
    0xB9, 0x00, 0x14, 0x01, 0x00,  // 41: invokeinterface #20, count 1, zero
    0xC6, 0xFF, 0xE3,              // 46: ifnull -29
    0xAA, 0x00, 0x00,              // 49: tableswitch, padding to 52
    0x00, 0x00, 0x00, 0x1E,        //   default +30
    0x00, 0x00, 0x00, 0x01,        //   low 1
    0x00, 0x00, 0x00, 0x02,        //   high 2
    0x00, 0x00, 0x00, 0x14,        //   1: +20
    0x00, 0x00, 0x00, 0x19,        //   2: +25
    0xAB, 0x00, 0x00, 0x00,        // 72: lookupswitch, padding to 76
    0x00, 0x00, 0x00, 0x0A,        //   default +10
    0x00, 0x00, 0x00, 0x01,        //   one pair
    0xFF, 0xFF, 0xFF, 0xFF,        //   match -1
    0x00, 0x00, 0x00, 0x04,        //   +4
    0xC8, 0xFF, 0xFF, 0xFF, 0xA4,  // 92: goto_w -92
    0x12, 0x63,                    // 97: ldc #99, past the pool
    0xFB, 0x03, 0xFF,              // 99: fold_i8 skip 3, value -1
    0xB1,                          // 102: return
});

// Jumps are shown as absolute targets, for example 49 + 20 = 69 for case 1 of the tableswitch.
// Targets are not checked against instruction starts: 69 lies inside the switch's own operands.
// The bad index 99 still takes its two bytes, so the listing goes on at pc 99.
TEST(Disassemble, RendersEveryOperandFormWithResolvedConstants) {
  const ConstantPool pool = sample_pool();
  EXPECT_EQ(disassemble(kSample, &pool),
            "0: aload_0\n"
            "1: invokespecial #6 java/lang/Object.<init>:()V\n"
            "4: ldc #7 42\n"
            "6: ldc_w #8 \"say \\\"hi\\\"\\n\"\n"
            "9: ldc2_w #10 5000000000L\n"
            "12: ldc #12 1.5f\n"
            "14: ldc2_w #13 2.5\n"
            "17: bipush -5\n"
            "19: sipush 300\n"
            "22: iinc 1 -1\n"
            "25: wide iinc 300 -300\n"
            "31: wide aload 256\n"
            "35: newarray int\n"
            "37: multianewarray #15 [[I 2\n"
            "41: invokeinterface #20 java/lang/Runnable.run:()V 1\n"
            "46: ifnull 17\n"
            "49: tableswitch [1..2] 1: 69 2: 74 default: 79\n"
            "72: lookupswitch -1: 76 default: 82\n"
            "92: goto_w 0\n"
            "97: ldc #99 <bad constant pool index 99>\n"
            "99: fold_i8 -1 skip 3\n"
            "102: return\n");
}

TEST(Disassemble, WithoutAPoolShowsOnlyIndices) {
  const std::string text = disassemble(kSample, nullptr);
  // The newline right after the index proves that nothing was resolved. Operands that do not come
  // from the pool stay, such as the dimension count 2 below.
  EXPECT_NE(text.find("1: invokespecial #6\n"), std::string::npos) << text;
  EXPECT_NE(text.find("37: multianewarray #15 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("97: ldc #99\n"), std::string::npos) << text;
}

TEST(Disassemble, FollowsRewrittenCodeAndStopsAtWhatCannotBeDecoded) {
  struct Case { const char* what; std::vector<uint8_t> code; const char* want; };
  // A fold's skip counts from its own opcode and covers the whole replaced run: 2 + 2 + 1 + 3 + 1
  // = 9 bytes in the first case. The header takes six of them, and the three left over must not be
  // listed as instructions. Where no length can be found, the listing ends with a note, even if
  // more bytes follow.
  const Case cases[] = {
      // bipush 60; bipush 60; imul; sipush 1000; imul, folded: header, then the run's leftovers
      {"folded run", {0xFD, 0x09, 0x00, 0x36, 0xEE, 0x80, 0x03, 0xE8, 0x68, 0xAC},
       "0: fold_i32 3600000 skip 9\n9: ireturn\n"},
      {"fold_i16", {0xFC, 0x05, 0x02, 0x58, 0x68}, "0: fold_i16 600 skip 5\n"},
      {"fastscan without its entry", {0xFE, 0x1B, 0x32}, "0: fastscan <no fastscan entry>\n"},
      {"truncated sipush", {0x00, 0x11, 0x01}, "0: nop\n1: sipush <cannot be decoded>\n"},
      {"unassigned", {0x00, 0xCA, 0x00}, "0: nop\n1: 0xca <unassigned opcode>\n"},
      {"empty", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(disassemble(code_of(c.code), nullptr), c.want);
  }
}

TEST(Disassemble, SizesFastscanByTheAloadItsEntryRecords) {
  // Two search loops' first bytes: aload_1 at 0 and aload 5 at 3, each followed by iload; aaload.
  Code code = code_of({0xFE, 0x1A, 0x32, 0xFE, 0x05, 0x1A, 0x32, 0xB1});
  // The fastscan opcode overwrites only the first byte of the aload, so the instruction's length
  // has to come from replaced_opcode: one byte for aload_1, two for aload with an index. That puts
  // the following iload_0 at pc 1 and at pc 5.
  FastScanEntry one{};
  one.pc = 0;
  one.found_pc = 10;
  one.exhausted_pc = 20;
  one.replaced_opcode = 0x2B;  // aload_1
  FastScanEntry two = one;
  two.pc = 3;
  two.replaced_opcode = 0x19;  // aload, its index byte 5 still in place
  code.fastscan = {one, two};
  EXPECT_EQ(disassemble(code, nullptr),
            "0: fastscan aload_1 found 10 exhausted 20\n"
            "1: iload_0\n"
            "2: aaload\n"
            "3: fastscan aload 5 found 10 exhausted 20\n"
            "5: iload_0\n"
            "6: aaload\n"
            "7: return\n");
}

}  // namespace
}  // namespace kv
