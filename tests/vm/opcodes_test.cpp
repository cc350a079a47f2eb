/*
 * Checks the bytecode opcode table and the instruction sizing built on it, using GoogleTest. One
 * group of tests compares the numbering, names, operand lengths and stack effects with a
 * hand-written list, then sweeps all 256 byte values to pin down which are assigned. The other
 * group feeds instruction_length small byte sequences, among them switches assembled by a helper
 * that pads them as the class-file format requires, and expects either an exact size or an empty
 * optional. The last test joins both by walking the compiled methods of the class library, where
 * one wrong length would throw off every later step.
 */
#include "vm/opcodes.h"

#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "classfile.h"
#include "vm/class_path.h"
#include "vm/disasm.h"

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;

// Short aliases that keep the rows below narrow: V stands in the operands column, D in pops and
// pushes when the count cannot be told from the opcode alone.
constexpr int V = kVariableLength;
constexpr int D = kDependsOnOperands;

// Numbering, mnemonics and operand lengths as the class-file format defines them.
struct Known { uint8_t byte; Op op; std::string_view name; int operands, pops, pushes; };
// The rows are a selection, not the full instruction set. Stack effects count entries, and a long
// or double is one entry, so getfield is 1 to 1 whatever the field's type, and ladd pops 2. That
// is also why pop2 and the dup2 forms are D: they act on one wide entry or on two narrow ones. The
// operands column counts the bytes after the opcode, so multianewarray has 3: a two-byte index and
// a dimension count.
constexpr std::array kKnown = std::to_array<Known>({
    {0x00, Op::Nop, "nop", 0, 0, 0},
    {0x01, Op::AconstNull, "aconst_null", 0, 0, 1},
    {0x02, Op::IconstM1, "iconst_m1", 0, 0, 1},
    {0x0F, Op::Dconst1, "dconst_1", 0, 0, 1},
    {0x10, Op::Bipush, "bipush", 1, 0, 1},
    {0x11, Op::Sipush, "sipush", 2, 0, 1},
    {0x12, Op::Ldc, "ldc", 1, 0, 1},
    {0x13, Op::LdcW, "ldc_w", 2, 0, 1},
    {0x14, Op::Ldc2W, "ldc2_w", 2, 0, 1},
    {0x15, Op::Iload, "iload", 1, 0, 1},
    {0x19, Op::Aload, "aload", 1, 0, 1},
    {0x1A, Op::Iload0, "iload_0", 0, 0, 1},
    {0x2A, Op::Aload0, "aload_0", 0, 0, 1},
    {0x2D, Op::Aload3, "aload_3", 0, 0, 1},
    {0x2E, Op::Iaload, "iaload", 0, 2, 1},
    {0x35, Op::Saload, "saload", 0, 2, 1},
    {0x36, Op::Istore, "istore", 1, 1, 0},
    {0x3A, Op::Astore, "astore", 1, 1, 0},
    {0x3B, Op::Istore0, "istore_0", 0, 1, 0},
    {0x4E, Op::Astore3, "astore_3", 0, 1, 0},
    {0x4F, Op::Iastore, "iastore", 0, 3, 0},
    {0x56, Op::Sastore, "sastore", 0, 3, 0},
    {0x57, Op::Pop, "pop", 0, 1, 0},
    {0x58, Op::Pop2, "pop2", 0, D, 0},
    {0x59, Op::Dup, "dup", 0, 1, 2},
    {0x5A, Op::DupX1, "dup_x1", 0, 2, 3},
    {0x5C, Op::Dup2, "dup2", 0, D, D},
    {0x5E, Op::Dup2X2, "dup2_x2", 0, D, D},
    {0x5F, Op::Swap, "swap", 0, 2, 2},
    {0x60, Op::Iadd, "iadd", 0, 2, 1},
    {0x61, Op::Ladd, "ladd", 0, 2, 1},  // a long is one entry
    {0x6C, Op::Idiv, "idiv", 0, 2, 1},
    {0x73, Op::Drem, "drem", 0, 2, 1},
    {0x74, Op::Ineg, "ineg", 0, 1, 1},
    {0x78, Op::Ishl, "ishl", 0, 2, 1},
    {0x7D, Op::Lushr, "lushr", 0, 2, 1},
    {0x83, Op::Lxor, "lxor", 0, 2, 1},
    {0x84, Op::Iinc, "iinc", 2, 0, 0},
    {0x85, Op::I2l, "i2l", 0, 1, 1},
    {0x90, Op::D2f, "d2f", 0, 1, 1},
    {0x93, Op::I2s, "i2s", 0, 1, 1},
    {0x94, Op::Lcmp, "lcmp", 0, 2, 1},
    {0x95, Op::Fcmpl, "fcmpl", 0, 2, 1},
    {0x98, Op::Dcmpg, "dcmpg", 0, 2, 1},
    {0x99, Op::Ifeq, "ifeq", 2, 1, 0},
    {0x9F, Op::IfIcmpeq, "if_icmpeq", 2, 2, 0},
    {0xA6, Op::IfAcmpne, "if_acmpne", 2, 2, 0},
    {0xA7, Op::Goto, "goto", 2, 0, 0},
    {0xA8, Op::Jsr, "jsr", 2, 0, 1},
    {0xA9, Op::Ret, "ret", 1, 0, 0},
    {0xAA, Op::Tableswitch, "tableswitch", V, 1, 0},
    {0xAB, Op::Lookupswitch, "lookupswitch", V, 1, 0},
    {0xAC, Op::Ireturn, "ireturn", 0, 1, 0},
    {0xB1, Op::Return, "return", 0, 0, 0},
    {0xB2, Op::Getstatic, "getstatic", 2, 0, 1},
    {0xB3, Op::Putstatic, "putstatic", 2, 1, 0},
    {0xB4, Op::Getfield, "getfield", 2, 1, 1},
    {0xB5, Op::Putfield, "putfield", 2, 2, 0},
    {0xB6, Op::Invokevirtual, "invokevirtual", 2, D, D},
    {0xB7, Op::Invokespecial, "invokespecial", 2, D, D},
    {0xB8, Op::Invokestatic, "invokestatic", 2, D, D},
    {0xB9, Op::Invokeinterface, "invokeinterface", 4, D, D},
    {0xBA, Op::Invokedynamic, "invokedynamic", 4, D, D},
    {0xBB, Op::New, "new", 2, 0, 1},
    {0xBC, Op::Newarray, "newarray", 1, 1, 1},
    {0xBD, Op::Anewarray, "anewarray", 2, 1, 1},
    {0xBE, Op::Arraylength, "arraylength", 0, 1, 1},
    {0xBF, Op::Athrow, "athrow", 0, 1, 0},
    {0xC0, Op::Checkcast, "checkcast", 2, 1, 1},
    {0xC1, Op::Instanceof, "instanceof", 2, 1, 1},
    {0xC2, Op::Monitorenter, "monitorenter", 0, 1, 0},
    {0xC3, Op::Monitorexit, "monitorexit", 0, 1, 0},
    {0xC4, Op::Wide, "wide", V, D, D},
    {0xC5, Op::Multianewarray, "multianewarray", 3, D, 1},
    {0xC6, Op::Ifnull, "ifnull", 2, 1, 0},
    {0xC7, Op::Ifnonnull, "ifnonnull", 2, 1, 0},
    {0xC8, Op::GotoW, "goto_w", 4, 0, 0},
    {0xC9, Op::JsrW, "jsr_w", 4, 0, 1},
    {0xFB, Op::FoldI8, "fold_i8", 2, 0, 1},    // skip, value
    {0xFC, Op::FoldI16, "fold_i16", 3, 0, 1},
    {0xFD, Op::FoldI32, "fold_i32", 5, 0, 1},
    {0xFE, Op::Fastscan, "fastscan", V, D, D},
});

TEST(OpcodeTable, MatchesTheClassFileNumberingNamesLengthsAndStackEffects) {
  for (const Known& k : kKnown) {
    SCOPED_TRACE(k.name);
    // This ties the enumerator to its byte; the checks after it look up by the byte, so a shifted
    // enum and a shifted table row fail separately.
    EXPECT_EQ(static_cast<uint8_t>(k.op), k.byte);
    EXPECT_TRUE(is_assigned(k.byte));
    EXPECT_EQ(opcode_name(k.byte), k.name);
    EXPECT_EQ(operand_length(k.byte), k.operands);
    EXPECT_EQ(opcode_info(k.byte).pops, k.pops);
    EXPECT_EQ(opcode_info(k.byte).pushes, k.pushes);
  }
}

TEST(OpcodeTable, AssignsExactlyTheClassFileOpcodesAndThePassPseudoOpcodes) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    // This leaves 0xCA to 0xFA and 0xFF unassigned. The class-file format reserves 0xCA for
    // breakpoint, but here it counts as unassigned too.
    const bool want = b <= 0xC9 || (b >= 0xFB && b <= 0xFE);
    EXPECT_EQ(is_assigned(static_cast<uint8_t>(b)), want);
    EXPECT_EQ(opcode_name(static_cast<uint8_t>(b)).empty(), !want);
    if (!want) {
      // Unassigned bytes report the same length marker as tableswitch, so operand_length alone
      // cannot tell the two apart; is_assigned has to be asked as well.
      EXPECT_EQ(operand_length(static_cast<uint8_t>(b)), kVariableLength);
    }
  }
}

// A switch at pc, preceded by nops: opcode, zero padding up to the next multiple of 4 from
// the code start, then the given s32 words.
Bytes switch_at(size_t pc, Op op, std::vector<int32_t> words) {
  // The nops move the opcode to index pc, so the vector index doubles as the offset from the code
  // start and the padding can be taken from code.size(). At pc 7 the opcode ends at 8 and no
  // padding is added; at pc 0 it ends at 1 and three zeros follow.
  Bytes code(pc, static_cast<uint8_t>(Op::Nop));
  code.push_back(static_cast<uint8_t>(op));
  while (code.size() % 4 != 0) code.push_back(0);
  for (int32_t w : words) {
    // Words go out most significant byte first, as in class files: -5 becomes FF FF FF FB.
    for (int shift = 24; shift >= 0; shift -= 8) code.push_back(static_cast<uint8_t>(static_cast<uint32_t>(w) >> shift));
  }
  return code;
}

TEST(InstructionLength, SwitchesPadToFourBytesFromTheCodeStart) {
  struct Case { size_t pc; size_t table, lookup; };
  // tableswitch: 1 + pad + default, low, high + 2 offsets; lookupswitch: 1 + pad + default,
  // npairs + 2 pairs.
  constexpr std::array kCases = std::to_array<Case>({
      {0, 24, 28}, {1, 23, 27}, {2, 22, 26}, {3, 21, 25}, {4, 24, 28}, {7, 21, 25}});
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pc);
    // Low 5 and high 6 give two offsets. At pc 0 that is 1 + 3 + 12 + 8 = 24 bytes; at pc 3 the
    // padding vanishes and 21 remain.
    const Bytes table = switch_at(c.pc, Op::Tableswitch, {99, 5, 6, 10, 20});
    EXPECT_EQ(instruction_length(table, c.pc), c.table);
    // With the last byte gone the final offset is incomplete, so the whole instruction must be
    // refused, not sized from its header.
    EXPECT_EQ(instruction_length(Bytes(table.begin(), table.end() - 1), c.pc), std::nullopt);
    // The two pairs are (-5, 10) and (9, 20), in the ascending key order the format demands. At pc
    // 0 the size is 1 + 3 + 8 + 16 = 28.
    const Bytes lookup = switch_at(c.pc, Op::Lookupswitch, {99, 2, -5, 10, 9, 20});
    EXPECT_EQ(instruction_length(lookup, c.pc), c.lookup);
    EXPECT_EQ(instruction_length(Bytes(lookup.begin(), lookup.end() - 1), c.pc), std::nullopt);
  }
}

TEST(InstructionLength, RejectsAbsurdSwitchCountsWithoutOverflow) {
  struct Case { const char* what; Op op; std::vector<int32_t> words; std::optional<size_t> want; };
  // The large counts are chosen to break 32-bit arithmetic. Low 0 with high 0x7FFFFFFF is 2^31
  // entries, one more than an int32_t holds; INT32_MIN to INT32_MAX is 2^32, which wraps to 0 and
  // would look like an empty table; 2^31 - 1 pairs of 8 bytes overflow once multiplied. A
  // lookupswitch may have no pairs (1 + 3 + 8 = 12 bytes), while a tableswitch needs high to be at
  // least low.
  const Case cases[] = {
      {"one-entry table", Op::Tableswitch, {0, 7, 7, 0}, 20},
      {"high below low", Op::Tableswitch, {0, 7, 6}, std::nullopt},
      {"table of 2^31 entries", Op::Tableswitch, {0, 0, 0x7FFFFFFF}, std::nullopt},
      {"table of 2^32 entries", Op::Tableswitch, {0, INT32_MIN, INT32_MAX}, std::nullopt},
      {"header cut after low", Op::Tableswitch, {0, 0}, std::nullopt},
      {"no pairs", Op::Lookupswitch, {0, 0}, 12},
      {"negative pair count", Op::Lookupswitch, {0, -1}, std::nullopt},
      {"2^31 - 1 pairs", Op::Lookupswitch, {0, INT32_MAX}, std::nullopt},
      {"header cut after default", Op::Lookupswitch, {0}, std::nullopt},
      {"padding only", Op::Lookupswitch, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(instruction_length(switch_at(0, c.op, c.words), 0), c.want);
  }
}

TEST(InstructionLength, FixedInstructionsTakeTheirOperandsAndFailOneByteShort) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    const int operands = operand_length(byte);
    // The folds are left out because their skip byte, not the operand count, sets their length,
    // and the zero-filled operands below would give a skip of 0.
    if (!is_assigned(byte) || operands == kVariableLength || (byte >= 0xFB && byte <= 0xFD)) continue;
    SCOPED_TRACE(opcode_name(byte));
    // One opcode byte plus its operands, so goto gets a 3-byte buffer that must be consumed whole.
    Bytes code(1 + static_cast<size_t>(operands), 0);
    code[0] = byte;
    EXPECT_EQ(instruction_length(code, 0), code.size());
    code.pop_back();
    // Without operands the buffer is now empty, so there is no truncated instruction left to test.
    if (operands > 0) {
      EXPECT_EQ(instruction_length(code, 0), std::nullopt);
    }
  }
}

TEST(InstructionLength, SizesWideFoldsAndRefusesWhatCannotBeSized) {
  struct Case { const char* what; Bytes code; size_t pc; std::optional<size_t> want; };
  // After the wide prefix come the modified opcode and a two-byte index, 4 bytes in all; iinc adds
  // a two-byte constant (FE D4 is -300) and takes 6. A fold's skip counts from its own opcode and
  // is the full length: in "fold_i16 over 5" the value 0x0258 (600) ends at byte 4 and one
  // leftover byte is stepped over. So the skip must cover at least the opcode and operands, and
  // must stay within the code.
  const Case cases[] = {
      {"wide iload", {0xC4, 0x15, 0x01, 0x00}, 0, 4},
      {"wide astore", {0xC4, 0x3A, 0x01, 0x00}, 0, 4},
      {"wide ret", {0xC4, 0xA9, 0x01, 0x00}, 0, 4},
      {"wide iinc", {0xC4, 0x84, 0x01, 0x00, 0xFE, 0xD4}, 0, 6},
      {"wide iinc cut", {0xC4, 0x84, 0x01, 0x00, 0xFE}, 0, std::nullopt},
      {"wide iload cut", {0xC4, 0x15, 0x01}, 0, std::nullopt},
      {"wide alone", {0xC4}, 0, std::nullopt},
      {"wide bipush", {0xC4, 0x10, 0x00, 0x01}, 0, std::nullopt},
      // fold: opcode, skip, value; the skip covers the leftovers of the folded run
      {"fold_i8 over 3", {0xFB, 3, 3}, 0, 3},
      {"fold_i16 over 5", {0xFC, 5, 0x02, 0x58, 0x68}, 0, 5},
      {"fold_i32 over 9", {0xFD, 9, 0x00, 0x36, 0xEE, 0x80, 0x03, 0xE8, 0x68}, 0, 9},
      {"fold skip shorter than its operands", {0xFB, 2, 3}, 0, std::nullopt},
      {"fold skip past the end", {0xFB, 7, 3}, 0, std::nullopt},
      {"fold cut in its value", {0xFD, 6, 0, 0}, 0, std::nullopt},
      {"fastscan", {0xFE, 0x1B, 0x32}, 0, std::nullopt},
      {"breakpoint", {0xCA}, 0, std::nullopt},
      {"0xff", {0xFF}, 0, std::nullopt},
      {"pc at the end", {0x00}, 1, std::nullopt},
      {"pc beyond the end", {0x00}, 5, std::nullopt},
      {"empty code", {}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(instruction_length(c.code, c.pc), c.want);
  }
}

// javac's real output: every method of the embedded class library walks from 0 to exactly its
// code length, and the disassembler decodes all of it.
TEST(InstructionLength, WalksEveryMethodOfTheClassLibraryToItsExactEnd) {
  // Marks each byte value met at an instruction start. An opcode behind a wide prefix is not
  // marked, only the prefix itself.
  std::bitset<256> seen;
  size_t methods = 0;
  for (const ClassPathEntry& entry : open_classlib()) {
    for (const std::string& name : entry.names()) {
      if (!name.ends_with(".class")) continue;
      auto bytes = entry.read(name);
      ASSERT_TRUE(bytes) << name;
      auto cf = parse_class_file(*bytes);
      ASSERT_TRUE(cf) << name << ": " << cf.error().message;
      for (size_t m = 0; m < cf->methods.size(); ++m) {
        const auto& code = cf->methods[m].code;
        // Abstract and native methods have no code, so there is nothing to walk.
        if (!code) continue;
        SCOPED_TRACE(name + " method " + std::to_string(m));
        ++methods;
        size_t pc = 0, lines = 0;
        while (pc < code->code.size()) {
          auto length = instruction_length(code->code, pc);
          // This has to be an ASSERT: without a length the dereference below would be undefined
          // and pc could not advance.
          ASSERT_TRUE(length) << "cannot size " << opcode_name(code->code[pc]) << " at " << pc;
          seen.set(code->code[pc]);
          pc += *length;
          ++lines;
        }
        // The loop also ends when pc overshoots, so equality is what shows that the last
        // instruction stops exactly at the end.
        EXPECT_EQ(pc, code->code.size());
        const std::string text = disassemble(*code, &cf->constant_pool);
        // The disassembler must write one newline per instruction, which makes it agree with the
        // walk on how many there are. std::count returns a signed type, hence the cast.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<std::ptrdiff_t>(lines));
        EXPECT_EQ(text.find("<cannot be decoded>"), std::string::npos) << text;
      }
    }
  }
  // If the library yielded no methods, the loops above would pass without checking anything.
  EXPECT_GT(methods, 0u);
  // The variable-length forms must be among what was walked, or the walk proves little.
  EXPECT_TRUE(seen[static_cast<uint8_t>(Op::Tableswitch)]);
  EXPECT_TRUE(seen[static_cast<uint8_t>(Op::Lookupswitch)]);
}

}  // namespace
}  // namespace kv
