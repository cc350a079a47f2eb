// Opcode facts for everything that reads bytecode: the Op enum, names, operand lengths and
// stack effects, all generated from opcodes.def, and instruction_length, the one sizing rule
// shared by the load-time passes, the interpreter's helpers and the disassembler.
//
// Invariants: a byte is assigned exactly when opcodes.def lists it (0x00-0xC9 and the
// pseudo-instructions 0xFB-0xFE); instruction_length never reads outside the code it is given
// and never answers a length that runs past the end of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kv {

// Big-endian operands read from a method's code.
inline uint16_t u16_at(std::span<const uint8_t> code, size_t at) { return uint16_t(code[at] << 8 | code[at + 1]); }
inline int16_t s16_at(std::span<const uint8_t> code, size_t at) { return int16_t(u16_at(code, at)); }
inline int32_t s32_at(std::span<const uint8_t> code, size_t at) {
  return int32_t(uint32_t{code[at]} << 24 | uint32_t{code[at + 1]} << 16 | uint32_t{code[at + 2]} << 8 |
                 uint32_t{code[at + 3]});
}

enum class Op : uint8_t {
#define KV_OPCODE(id, text, byte, length, pops, pushes) id = byte,
#include "vm/opcodes.def"
};

// operand_length for instructions whose operands decide their length.
inline constexpr int kVariableLength = -1;
// OpcodeInfo::pops / pushes when the constant, descriptor, operands or the categories of the
// values found decide.
inline constexpr int kDependsOnOperands = -1;

struct OpcodeInfo {
  std::string_view name;       // empty for unassigned bytes
  int8_t operand_length = 0;   // bytes after the opcode, or kVariableLength
  int8_t pops = 0;             // operand-stack entries, or kDependsOnOperands
  int8_t pushes = 0;
  bool assigned = false;
};

namespace detail {
inline constexpr std::array<OpcodeInfo, 256> kOpcodeInfo = [] {
  std::array<OpcodeInfo, 256> table{};
#define KV_OPCODE(id, text, byte, length, pops, pushes)                        \
  if (table[byte].assigned) throw "opcodes.def lists byte " #byte " twice";   \
  table[byte] = OpcodeInfo{text, length, pops, pushes, true};
#include "vm/opcodes.def"
  return table;
}();
}  // namespace detail

constexpr const OpcodeInfo& opcode_info(uint8_t byte) { return detail::kOpcodeInfo[byte]; }
constexpr bool is_assigned(uint8_t byte) { return detail::kOpcodeInfo[byte].assigned; }
// The mnemonic as javap prints it; empty for an unassigned byte.
constexpr std::string_view opcode_name(uint8_t byte) { return detail::kOpcodeInfo[byte].name; }
// Bytes after the opcode; kVariableLength for tableswitch, lookupswitch, wide and fastscan,
// and for unassigned bytes (ask is_assigned to tell them apart).
constexpr int operand_length(uint8_t byte) {
  return detail::kOpcodeInfo[byte].assigned ? detail::kOpcodeInfo[byte].operand_length
                                            : kVariableLength;
}

// Length of the instruction at pc of one method's code (code[0] is the method's first byte,
// which is what switch padding aligns to). Switches count their padding and tables; wide is 6
// bytes before iinc and 4 before the loads, stores and ret, the only opcodes it modifies. A
// fold pseudo-instruction answers its skip: the bytes up to the next instruction executed.
// nullopt when pc is outside the code, the byte is unassigned or fastscan (sized only by its
// fastscan entry), wide modifies anything else, a tableswitch has high < low, a lookupswitch a
// negative pair count, a fold's skip does not cover its own operands, or any of it runs past
// the end.
std::optional<size_t> instruction_length(std::span<const uint8_t> code, size_t pc);

// The sizing rule of the load-time passes, which read code as a class file gives it: the
// standard instruction lengths, breakpoint (202) one byte, and nullopt for every byte above
// 202, the pseudo-instructions included.
std::optional<size_t> class_instruction_length(std::span<const uint8_t> code, size_t pc);

// The unassigned opcode that ends a sealed copy of a method's code.
inline constexpr uint8_t kEndOfCode = 0xFF;
static_assert(!is_assigned(kEndOfCode));

struct Code;
// Fills code.sealed from code.code; the interpreter runs only sealed code.
void seal_code(Code& code);

}  // namespace kv
