// Quickening of proven code: short runs of instructions that games' loops are made of (an
// element of a local array at a local index, a local int with a constant, a comparison of two
// local ints, a loop's closing increment and jump) start, in a copy of the code, with a private opcode that the interpreter's proven
// handlers run as one step. The step costs the budget every instruction of the run, and a run
// that would throw or cannot have its units runs instruction by instruction from the original
// bytes, so what the program sees, and where threads switch, stays the same.
#pragma once

#include <cstdint>

#include "classfile.h"

namespace kv {

// The private opcodes; no class file instruction or load-time pass uses these bytes, and
// class-file code that holds one still gets the unassigned opcode's error.
enum class QuickOp : uint8_t {
  // aload a; iload b; Xaload
  ElemI = 0xD0,
  ElemB,
  ElemC,
  ElemS,
  ElemA,
  // aload a; arraylength
  LengthOf,
  // iload a; iconst k (or bipush k); op
  AddK,
  SubK,
  MulK,
  AndK,
  OrK,
  XorK,
  ShlK,
  ShrK,
  UshrK,
  // iload a; op, with a as the right operand
  AddL,
  SubL,
  MulL,
  AndL,
  OrL,
  XorL,
  ShlL,
  ShrL,
  UshrL,
  // iload a; iload b; if_icmpXX
  IfEq,
  IfNe,
  IfLt,
  IfGe,
  IfGt,
  IfLe,
  // iinc a k; goto
  IincGoto,
};
inline constexpr uint8_t kFirstQuickOp = static_cast<uint8_t>(QuickOp::ElemI);
inline constexpr uint8_t kLastQuickOp = static_cast<uint8_t>(QuickOp::IincGoto);

// Fills code.quick and code.quick_steps from code.sealed and code.proven_depths when the code
// is proven, has runs to quicken and has no copy yet; does nothing otherwise.
void quicken(const Code& code);

}  // namespace kv
