// The fastscan pass and its pseudo-instruction. The recognised loop is a linear search of an
// object array for the element whose int field equals a key held in a local:
//   s:  aload A; iload I; aaload; [ifnull T2; aload A; iload I; aaload;] getfield F; iload K;
//       if_icmpne T2; <found: ...>
//   T2: iinc I 1; then either  iload I; aload A; arraylength; if_icmplt s        (test at the bottom)
//                 or  goto G;  G: iload I; aload A; arraylength; if_icmpge X; s:  (test at the top)
// The pass marks s with 0xFE; the aload it replaced stays recorded in the entry.
#include <algorithm>

#include "vm/fatal.h"
#include "vm/call_frame.h"
#include "vm/opcodes.h"
#include "vm/passes.h"
#include "vm/switches.h"
#include "vm/vm.h"

namespace kv {

namespace {

constexpr uint8_t kAload = 0x19;
constexpr uint8_t kAload0 = 0x2A;
constexpr uint8_t kIload = 0x15;
constexpr uint8_t kIload0 = 0x1A;

// Reads the code at a moving offset; every read checks that its bytes lie inside the code.
class Reader {
 public:
  Reader(std::span<const uint8_t> code, size_t at) : code_(code), at_(at) {}

  size_t at() const { return at_; }
  bool ok() const { return ok_; }

  bool byte(uint8_t want) {
    if (!ok_ || at_ >= code_.size() || code_[at_] != want) return fail();
    ++at_;
    return true;
  }
  // A load in its two-byte form (op, index) or its one-byte form (op_0 + index, index 0-3).
  std::optional<uint16_t> load(uint8_t op, uint8_t op_0) {
    if (!ok_ || at_ >= code_.size()) return fail_none();
    const uint8_t b = code_[at_];
    if (b == op) {
      if (at_ + 1 >= code_.size()) return fail_none();
      at_ += 2;
      return code_[at_ - 1];
    }
    if (b >= op_0 && b <= op_0 + 3) {
      ++at_;
      return uint16_t(b - op_0);
    }
    return fail_none();
  }
  // A branch with a 16-bit offset: its absolute target, which must not be negative.
  std::optional<size_t> branch(uint8_t op) {
    const size_t here = at_;
    if (!byte(op) || at_ + 1 >= code_.size()) return fail_none();
    const int64_t target = int64_t(here) + int16_t(uint16_t(code_[at_] << 8 | code_[at_ + 1]));
    at_ += 2;
    if (target < 0) return fail_none();
    return size_t(target);
  }
  std::optional<uint16_t> u16_after(uint8_t op) {
    if (!byte(op) || at_ + 1 >= code_.size()) return fail_none();
    at_ += 2;
    return uint16_t(code_[at_ - 2] << 8 | code_[at_ - 1]);
  }

 private:
  bool fail() {
    ok_ = false;
    return false;
  }
  std::nullopt_t fail_none() {
    ok_ = false;
    return std::nullopt;
  }

  std::span<const uint8_t> code_;
  size_t at_;
  bool ok_ = true;
};

// The loop test "iload I; aload A; arraylength; <op> target"; answers the target and leaves
// the reader after the branch.
std::optional<size_t> loop_test(Reader& r, uint16_t array, uint16_t index, uint8_t op) {
  auto i = r.load(kIload, kIload0);
  auto a = r.load(kAload, kAload0);
  if (i != index || a != array || !r.byte(uint8_t(Op::Arraylength))) return std::nullopt;
  return r.branch(op);
}

bool starts_instruction(const std::vector<bool>& starts, size_t offset) {
  return offset < starts.size() && starts[offset];
}

}  // namespace

std::optional<FastScanEntry> fastscan_match(const Code& code, const std::vector<bool>& starts, size_t s) {
  std::span<const uint8_t> bytes = code.code;
  Reader r(bytes, s);
  auto array = r.load(kAload, kAload0);
  auto index = r.load(kIload, kIload0);
  if (!array || !index || *index == *array || !r.byte(uint8_t(Op::Aaload))) return std::nullopt;

  uint8_t flags = 0;
  std::optional<size_t> null_target;
  if (r.at() < bytes.size() && bytes[r.at()] == uint8_t(Op::Ifnull)) {
    null_target = r.branch(uint8_t(Op::Ifnull));
    if (r.load(kAload, kAload0) != array || r.load(kIload, kIload0) != index || !r.byte(uint8_t(Op::Aaload))) {
      return std::nullopt;
    }
    flags = 1;
  }
  auto field = r.u16_after(uint8_t(Op::Getfield));
  auto key = r.load(kIload, kIload0);
  if (!field || !key || *key == *index) return std::nullopt;
  const size_t compare_at = r.at();
  auto next = r.branch(uint8_t(Op::IfIcmpne));
  if (!next || !r.ok()) return std::nullopt;
  if (flags && null_target != next) return std::nullopt;
  const size_t found = compare_at + 3;

  // The step: iinc I 1, exactly these three bytes.
  const size_t step = *next;
  if (step + 3 > bytes.size() || bytes[step] != uint8_t(Op::Iinc) || bytes[step + 1] != *index ||
      bytes[step + 2] != 0x01) {
    return std::nullopt;
  }
  size_t exit = 0;
  Reader tail(bytes, step + 3);
  if (step + 3 < bytes.size() && bytes[step + 3] == uint8_t(Op::Goto)) {
    auto test = tail.branch(uint8_t(Op::Goto));
    if (!test) return std::nullopt;
    Reader top(bytes, *test);
    auto out = loop_test(top, *array, *index, uint8_t(Op::IfIcmpge));
    if (!out || !top.ok() || top.at() != s) return std::nullopt;
    exit = *out;
  } else {
    auto back = loop_test(tail, *array, *index, uint8_t(Op::IfIcmplt));
    if (!back || !tail.ok() || *back != s) return std::nullopt;
    exit = tail.at();
  }
  if (!starts_instruction(starts, found) || !starts_instruction(starts, exit) || !starts_instruction(starts, step)) {
    return std::nullopt;
  }

  FastScanEntry e;
  e.pc = uint32_t(s);
  e.found_pc = int32_t(found);
  e.exhausted_pc = int32_t(exit);
  e.array_local = *array;
  e.index_local = *index;
  e.key_local = *key;
  e.field_index = *field;
  e.replaced_opcode = bytes[s];
  e.flags = flags;
  return e;
}

void fastscan_pass(Code& code) {
  if (no_fastscan_switch()) return;
  std::span<const uint8_t> bytes = code.code;
  std::vector<bool> starts(bytes.size(), false);
  for (size_t pc = 0; pc < bytes.size();) {
    auto len = class_instruction_length(bytes, pc);
    if (!len) return;
    starts[pc] = true;
    pc += *len;
  }
  std::vector<FastScanEntry> found;
  for (size_t pc = 0; pc < bytes.size(); ++pc) {
    if (!starts[pc]) continue;
    const uint8_t op = bytes[pc];
    if (op != kAload && !(op >= kAload0 && op <= kAload0 + 3)) continue;
    if (auto e = fastscan_match(code, starts, pc)) found.push_back(*e);
  }
  for (const FastScanEntry& e : found) code.code[e.pc] = uint8_t(Op::Fastscan);
  code.fastscan = std::move(found);
}

bool fastscan_execute(Vm& vm, Frame& f) {
  const FastScanEntry* entry = nullptr;
  for (const FastScanEntry& e : f.code->fastscan) {
    if (e.pc == f.pc) {
      entry = &e;
      break;
    }
  }
  if (!entry) return false;
  auto local = [&](uint16_t i) -> Value* { return i < f.locals.size() ? &f.locals[i] : nullptr; };
  Value* index = local(entry->index_local);
  Value* key = local(entry->key_local);
  Value* array = local(entry->array_local);
  const ClassInfo& c = class_at(vm, f.method->cls);
  // The fast path never resolves: until the loop's own getfield has resolved the field once,
  // the loop runs instruction by instruction.
  if (index && index->tag == ValueTag::Int && key && key->tag == ValueTag::Int && array &&
      array->tag == ValueTag::Ref && array->ref != 0 && entry->field_index < c.constants.size() &&
      c.constants[entry->field_index].kind == ConstantSlot::ResolvedField &&
      !c.constants[entry->field_index].is_static) {
    const uint64_t slot = c.constants[entry->field_index].slot;
    const HeapEntry& a = heap_entry(vm.heap, array->ref);
    const int32_t start = index->i;
    if (a.data.kind() == DataKind::Ref && start >= 0 && uint32_t(start) < a.data.length()) {
      const uint32_t length = a.data.length();
      const ObjId* elements = a.data.elements<ObjId>();
      const bool skip_null = entry->flags & 1;
      uint32_t j = uint32_t(start);
      for (; j < length; ++j) {
        const ObjId o = elements[j];
        if (o == 0) {
          if (skip_null) continue;
          break;
        }
        const HeapEntry& e = heap_entry(vm.heap, o);
        if (e.data.kind() != DataKind::Instance || e.data.length() <= slot) break;
        const Value& field = e.data.fields()[slot];
        if (field.tag != ValueTag::Int) break;
        if (field.i == key->i) {
          *index = Value::make_int(int32_t(j));
          f.pc = size_t(int64_t(entry->found_pc));
          return true;
        }
      }
      if (j == length) {
        *index = Value::make_int(int32_t(length));
        f.pc = size_t(int64_t(entry->exhausted_pc));
        return true;
      }
      *index = Value::make_int(int32_t(j));
    }
  }
  if (!array) fatal("local index out of range: " + std::to_string(entry->array_local) + " of " +
                    std::to_string(f.locals.size()));
  f.stack.push_back(*array);
  f.pc += entry->replaced_opcode == kAload ? 2 : 1;
  return true;
}

}  // namespace kv
