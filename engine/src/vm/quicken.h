// Quickening of proven code: short runs of instructions that games' loops are made of (an
// element of a local array at a local index, a local int with a constant, a comparison of two
// local ints, a loop's closing increment and jump) start, in a copy of the code, with a private opcode that the interpreter's proven
// handlers run as one step. The step costs the budget every instruction of the run, and a run
// that would throw or cannot have its units runs instruction by instruction from the original
// bytes, so what the program sees, and where threads switch, stays the same.
// Field instructions, `new` and the array creations take their private opcodes later, when
// they first run with their constant resolved (and, for statics and `new`, their class
// initialised; for an array creation, its array class loaded): the step then holds the
// field's slot or the array class, so it reads no constant cache and looks up no class by
// name, and a load of the object before a getfield or of the object and the value before a
// putfield joins the step.
#pragma once

#include <cstdint>

#include "classfile.h"

namespace kv {

// The private opcodes; no class file instruction or load-time pass uses these bytes, and
// class-file code that holds one still gets the unassigned opcode's error.
enum class QuickOp : uint8_t {
  // iload a; ifXX, or aload a; ifnull or ifnonnull: the condition as IfK's mask (against 0) in
  // k, the if b bytes on
  IfZ = 0xCE,
  // newarray or anewarray of a loaded array class (in jump, its element kind in a, the
  // instruction's length in len)
  NewArray,
  // aload a; iload b; Xaload
  ElemI,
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
  // The resolved field instructions (the slot in jump) and new of an initialised class.
  Getfield,
  Putfield,
  Getstatic,
  Putstatic,
  New,
  // new; dup
  NewDup,
  // aload a; getfield
  LoadGetfield,
  // aload a; dup; getfield
  LoadDupGetfield,
  // aload a; (i|l|f|d|a)load b; putfield
  LocalsPutfield,
  // iload a; an int constant (iconst, bipush, sipush, ldc); if_icmpXX: the constant in jump,
  // the if_icmp b bytes on, the condition as a mask in k
  IfK,
  // aload a; dup; getfield f; (iload b | iconst k | bipush k); (iadd | isub); putfield f: the
  // field's int grows by local b, or by k when b is 0xFF (k negated for isub)
  FieldAdd,
};
inline constexpr uint8_t kFirstQuickOp = static_cast<uint8_t>(QuickOp::IfZ);
inline constexpr uint8_t kLastQuickOp = static_cast<uint8_t>(QuickOp::FieldAdd);

// The mask of IfK for if_icmpeq ... if_icmple (index 0-5): bit 0 taken when the local is
// above the constant, bit 1 when equal, bit 2 when below.
inline constexpr uint8_t kIfKMasks[6] = {0b010, 0b101, 0b100, 0b011, 0b001, 0b110};
inline bool if_k_taken(uint8_t mask, int32_t x, int32_t k) { return mask >> ((x < k) * 2 + (x == k)) & 1; }

// Fills code.quick and code.quick_steps from code.sealed and code.proven_depths when the code
// is proven, has runs to quicken, field instructions, `new` or array creations, and has no
// copy yet; does
// nothing otherwise. The class file gives the constants of ldc; without it ldc is no constant.
void quicken(const ClassFile* cf, const Code& code);

// The resolved forms, written into the copy by the interpreter at the instruction's pc once
// the instruction has run resolved there (and, before a getfield or putfield, at the loads
// that quicken found in front of it, or at the start of a whole FieldAdd); slots beyond an
// int32 keep the instruction as it is.
void quicken_field(const Code& code, size_t pc, uint64_t slot);
void quicken_new(const Code& code, size_t pc);
void quicken_new_array(const Code& code, size_t pc, uint32_t array_cls, uint8_t kind);

}  // namespace kv
