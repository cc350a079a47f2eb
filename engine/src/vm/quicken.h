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
#include <cstring>

#include "classfile.h"

namespace kv {

// The private opcodes; no class file instruction or load-time pass uses these bytes, and
// class-file code that holds one still gets the unassigned opcode's error.
enum class QuickOp : uint8_t {
  // aload a; iload b; (iconst k | bipush k); Xastore of int, byte or boolean, char or short
  // elements: the element set to k, the store's element kind (Boolean standing for bastore's
  // byte or boolean) in jump
  StoreK = 0xCA,
  // aload a; iload b; dup2; Xaload; (iconst k | bipush k); (iadd | isub); [i2b | i2c | i2s];
  // Xastore of int, byte, char or short elements, as `a[i]++` and `a[i] += k` make it: the
  // element grows by k (negated for isub) in place; the element kind in jump's low byte, the
  // run's instruction count above it
  ElemInc,
  // aload a; iload b; (iconst k | bipush k); (iadd | isub); Xaload: the element at b + k, the
  // element kind of the load (Boolean standing for baload's byte or boolean) in jump
  ElemK,
  // pop2, dup_x2, dup2, dup2_x1 or dup2_x2 as the slots it moves (a StackShape in a), which the
  // proof fixed by the categories of the values
  Shape,
  // iload a; ifXX, or aload a; ifnull or ifnonnull: the condition as IfK's mask (against 0) in
  // k, the if b bytes on
  IfZ,
  // newarray or anewarray of a loaded array class (in jump, its element kind in a, the
  // instruction's length in len)
  NewArray,
  // aload a; iload b; Xaload
  ElemI,
  ElemB,
  ElemC,
  ElemS,
  ElemA,
  // aload a; arraylength, or aload a; arraylength; if_icmpXX with the condition as IfK's mask
  // in k (0 without it) and the if_icmp b bytes on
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
  // dup2 of two category-1 values (as `a[i]++` makes it)
  Dup2Pair,
};
inline constexpr uint8_t kFirstQuickOp = static_cast<uint8_t>(QuickOp::StoreK);
inline constexpr uint8_t kLastQuickOp = static_cast<uint8_t>(QuickOp::Dup2Pair);

// What a stack shape instruction does to the operand stack's slots (a long or double is one
// slot), top at the right: Pop1 [a] -> [], Pop2 [b a] -> [], Dup1 [a] -> [a a], Dup2 [b a] ->
// [b a b a], X1 [b a] -> [a b a], X2 [c b a] -> [a c b a], TwoX1 [c b a] -> [b a c b a],
// TwoX2 [d c b a] -> [b a d c b a].
enum class StackShape : uint8_t { None, Pop1, Pop2, Dup1, Dup2, X1, X2, TwoX1, TwoX2 };

// The mask of IfK for if_icmpeq ... if_icmple (index 0-5): bit 0 taken when the local is
// above the constant, bit 1 when equal, bit 2 when below.
inline constexpr uint8_t kIfKMasks[6] = {0b010, 0b101, 0b100, 0b011, 0b001, 0b110};
inline bool if_k_taken(uint8_t mask, int32_t x, int32_t k) { return mask >> ((x < k) * 2 + (x == k)) & 1; }

// Fills code.quick and code.quick_steps from code.sealed and code.proven_depths when the code
// is proven, has runs to quicken, field instructions, `new` or array creations, and has no
// copy yet; does
// nothing otherwise. The class file gives the constants of ldc; without it ldc is no constant.
// shapes, when given, holds the proof's StackShape of each stack shape instruction by pc.
void quicken(const ClassFile* cf, const Code& code, const std::vector<uint8_t>* shapes = nullptr);

// The resolved forms, written into the copy by the interpreter at the instruction's pc once
// the instruction has run resolved there (and, before a getfield or putfield, at the loads
// that quicken found in front of it, or at the start of a whole FieldAdd); slots beyond an
// int32 keep the instruction as it is.
void quicken_field(const Code& code, size_t pc, uint64_t slot);
void quicken_new(const Code& code, size_t pc);
// getstatic or putstatic of an initialised class: the step holds the static's own address
// (a class's statics never move once it is linked), read back with static_slot_of.
void quicken_static(const Code& code, size_t pc, void* slot);
inline void* static_slot_of(const QuickStep& s) {
  static_assert(sizeof(QuickStep) >= sizeof(void*));
  void* slot;
  std::memcpy(&slot, &s, sizeof slot);
  return slot;
}
void quicken_new_array(const Code& code, size_t pc, uint32_t array_cls, uint8_t kind);

}  // namespace kv
