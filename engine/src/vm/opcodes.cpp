/*
 * Finds where each bytecode instruction ends and prepares the copy of a method's code that ends in
 * a marker byte. The class-file rule is a filter in front of the general one: it settles
 * breakpoint and the bytes above it, then delegates the rest. Both work from the bytes left after
 * pc, so a truncated instruction yields nullopt.
 */
#include "vm/opcodes.h"

#include "classfile.h"

namespace kv {
namespace {

// The caller must have checked that at + 3 is inside the code. Bytes are widened to uint32_t
// first, since shifting a promoted int by 24 could reach its sign bit.
int32_t read_s32(std::span<const uint8_t> code, size_t at) {
  return static_cast<int32_t>(uint32_t{code[at]} << 24 | uint32_t{code[at + 1]} << 16 |
                              uint32_t{code[at + 2]} << 8 | uint32_t{code[at + 3]});
}

// The two range tests rely on the typed loads, and likewise the typed stores, having consecutive
// opcode values.
bool wide_modifies(uint8_t op) {
  return (op >= static_cast<uint8_t>(Op::Iload) && op <= static_cast<uint8_t>(Op::Aload)) ||
         (op >= static_cast<uint8_t>(Op::Istore) && op <= static_cast<uint8_t>(Op::Astore)) ||
         op == static_cast<uint8_t>(Op::Ret) || op == static_cast<uint8_t>(Op::Iinc);
}

}  // namespace

std::optional<size_t> instruction_length(std::span<const uint8_t> code, size_t pc) {
  if (pc >= code.size()) return std::nullopt;
  const size_t left = code.size() - pc;
  const uint8_t byte = code[pc];
  // Lengths are computed in 64 bits so that a table of 2^32 entries cannot wrap.
  auto fits = [left](uint64_t length) -> std::optional<size_t> {
    if (length > left) return std::nullopt;
    return static_cast<size_t>(length);
  };
  switch (static_cast<Op>(byte)) {
    case Op::Tableswitch: {
      // At pc 4 this gives 8, so 3 padding bytes; at pc 7 it also gives 8, with no padding.
      const size_t operands = (pc & ~size_t{3}) + 4;  // first multiple of 4 after the opcode
      // The 12 bytes are the default offset, low and high; they must be present before low and
      // high are read.
      if (operands - pc + 12 > left) return std::nullopt;
      const int64_t low = read_s32(code, operands + 4);
      const int64_t high = read_s32(code, operands + 8);
      if (high < low) return std::nullopt;
      // For pc 4, low 0 and high 2 the length is 4 + 12 + 4 * 3 = 28.
      return fits(operands - pc + 12 + 4 * static_cast<uint64_t>(high - low + 1));
    }
    case Op::Lookupswitch: {
      const size_t operands = (pc & ~size_t{3}) + 4;
      if (operands - pc + 8 > left) return std::nullopt;
      const int32_t npairs = read_s32(code, operands + 4);
      if (npairs < 0) return std::nullopt;
      // Each pair is a 4-byte key and a 4-byte offset: at pc 7 with 2 pairs, 1 + 8 + 16 = 25.
      return fits(operands - pc + 8 + 8 * static_cast<uint64_t>(npairs));
    }
    case Op::Wide: {
      if (left < 2 || !wide_modifies(code[pc + 1])) return std::nullopt;
      return fits(code[pc + 1] == static_cast<uint8_t>(Op::Iinc) ? 6 : 4);
    }
    case Op::FoldI8:
    case Op::FoldI16:
    case Op::FoldI32: {
      const size_t own = 1 + static_cast<size_t>(operand_length(byte));
      // The byte after the opcode is the skip. Requiring it to cover the fold's own bytes keeps a
      // walker moving forward and never landing inside the operands.
      if (own > left || code[pc + 1] < own) return std::nullopt;
      return fits(code[pc + 1]);
    }
    default: {
      const int operands = operand_length(byte);
      if (operands == kVariableLength) return std::nullopt;  // unassigned, fastscan
      return fits(1 + static_cast<uint64_t>(operands));
    }
  }
}

std::optional<size_t> class_instruction_length(std::span<const uint8_t> code, size_t pc) {
  constexpr uint8_t kBreakpoint = 0xCA;
  // Pseudo-instructions are rejected here because instruction_length would accept them.
  if (pc >= code.size() || code[pc] > kBreakpoint) return std::nullopt;
  if (code[pc] == kBreakpoint) return 1;
  return instruction_length(code, pc);
}

void seal_code(Code& code) {
  code.sealed.reserve(code.code.size() + 1);
  code.sealed.assign(code.code.begin(), code.code.end());
  // Execution that runs off the last instruction fetches this marker instead of reading beyond the
  // vector.
  code.sealed.push_back(kEndOfCode);
}

}  // namespace kv
