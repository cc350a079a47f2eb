// A kind-tracking walk over every reachable path of a method. It mirrors what the checked
// handlers do (a long or double is one stack entry, loads and stores take the value as it is),
// so that where it accepts, the checked handlers would raise none of their fatal errors on
// values of the kinds the descriptors promise.
#include "vm/proof.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "vm/class.h"
#include "vm/opcodes.h"
#include "vm/quicken.h"
#include "vm/switches.h"

namespace kv {

namespace {

// T is a kind the walk does not know (a value from a merge of different kinds, or an unset
// local): nothing that needs a kind or a category accepts it.
enum class K : uint8_t { I, J, F, D, A, T };

// Answers false for T as well, so a caller that must know whether an entry is one or two
// categories wide has to rule out T first. The stack shape cases below do this before they ask.
bool cat2(K k) { return k == K::J || k == K::D; }

// The back of stack is the top. A long or double is one entry in stack but takes two in locals,
// where the second is marked T so that no load accepts it. The size of locals stays at max_locals
// from the entry state on, which lets two states be compared index by index.
struct State {
  std::vector<K> stack;
  std::vector<K> locals;
};

// Only the first character decides, so an array or a class gives A without its name being read.
// Byte, char, short and boolean are held as int. V is not a kind here and gives nullopt, which is
// why signature_of tests for it separately.
std::optional<K> kind_of_descriptor(std::string_view d) {
  if (d.empty()) return std::nullopt;
  switch (d[0]) {
    case 'B': case 'C': case 'I': case 'S': case 'Z': return K::I;
    case 'J': return K::J;
    case 'F': return K::F;
    case 'D': return K::D;
    case 'L': case '[': return K::A;
    default: return std::nullopt;
  }
}

// Parameter kinds and the return kind (nullopt inside for void) of a method descriptor.
struct Signature {
  std::vector<K> params;
  std::optional<K> ret;
};

// For "(I[JLa;)V" the parameters come out as I, A, A and ret stays empty. Empty text, a missing
// parenthesis, a class name without its semicolon or an unknown letter gives nullopt, and the
// callers then refuse the proof.
std::optional<Signature> signature_of(std::string_view d) {
  if (d.empty() || d[0] != '(') return std::nullopt;
  Signature s;
  size_t i = 1;
  while (i < d.size() && d[i] != ')') {
    const size_t start = i;
    while (i < d.size() && d[i] == '[') ++i;
    if (i >= d.size()) return std::nullopt;
    if (d[i] == 'L') {
      while (i < d.size() && d[i] != ';') ++i;
      if (i >= d.size()) return std::nullopt;
    }
    auto k = kind_of_descriptor(d.substr(start));
    if (!k) return std::nullopt;
    // By now i has moved past start only if brackets or a class name were skipped, and both mean a
    // reference. A primitive leaves i at start and keeps the kind found for its letter.
    s.params.push_back(i > start ? K::A : *k);
    ++i;
  }
  if (i >= d.size()) return std::nullopt;
  ++i;
  if (i < d.size() && d[i] == 'V') return s;
  auto r = kind_of_descriptor(d.substr(i));
  if (!r) return std::nullopt;
  s.ret = *r;
  return s;
}

// The limit is on code length times (max_locals + max_stack + 1). A method of 60000 bytes, for
// instance, may have at most 68 locals and stack entries together, since 60000 * 70 is already
// above 4194304.
constexpr uint64_t kMaxStateSlots = uint64_t{1} << 22;
// Each step goes through the whole exception table, so the number of handlers multiplies the cost
// of every visit.
constexpr size_t kMaxHandlers = 256;

// A worklist walk: states_ holds what is known before each instruction, step applies one
// instruction to a copy of it, and merge passes the result on and queues whatever changed. depths
// and shapes describe proven code only after run has returned true; after a false they hold
// whatever the walk had reached.
class Prover {
 public:
  Prover(const ClassFile& cf, const Code& code)
      : cf_(cf), code_(code), len_(code.code.size()), states_(len_), shapes_(len_, uint8_t(StackShape::None)) {}

  bool run(std::string_view descriptor, bool is_static) {
    if (len_ == 0 || len_ >= kUnreached) return false;
    // A state per instruction and a bounded number of visits keep the walk's memory and time
    // small whatever the class file declares; code beyond that simply stays checked.
    if (uint64_t(len_) * (uint64_t(code_.max_locals) + code_.max_stack + 1) > kMaxStateSlots) return false;
    uint64_t visits = 0;
    // A method of 100 bytes may use 1824 visits. The walk would end without this bound, because a
    // revisit needs some slot to turn into T and a slot does that once, but with many locals it
    // could take long.
    const uint64_t max_visits = uint64_t(len_) * 8 + 1024;
    auto sig = signature_of(descriptor);
    if (!sig) return false;
    State entry;
    entry.locals.assign(code_.max_locals, K::T);
    size_t at = 0;
    auto arg = [&](K k) {
      if (at >= entry.locals.size()) return false;
      entry.locals[at++] = k;
      if (cat2(k)) {
        if (at >= entry.locals.size()) return false;
        entry.locals[at++] = K::T;
      }
      return true;
    };
    if (!is_static && !arg(K::A)) return false;
    for (K k : sig->params) {
      if (!arg(k)) return false;
    }
    if (code_.exception_table.size() > kMaxHandlers) return false;
    for (const ExceptionEntry& e : code_.exception_table) {
      // Ranges are half open, so end_pc may equal the code length while handler_pc may not.
      // Liveness indexes its tables with handler_pc unchecked and relies on this test having
      // passed.
      if (e.start_pc >= e.end_pc || e.end_pc > len_ || e.handler_pc >= len_) return false;
    }
    // The entry state goes through merge like any other, so a jump back to pc 0 is met with it and
    // must arrive with an empty stack.
    if (!merge(0, entry)) return false;
    while (!work_.empty()) {
      if (++visits > max_visits) return false;
      // A pc can be in the list more than once, since merge does not look for it there. A repeated
      // visit just reads the state as it stands by then; it costs one of the allowed visits and
      // changes nothing else.
      const size_t pc = work_.back();
      work_.pop_back();
      if (!step(pc)) return false;
    }
    return true;
  }

  std::vector<uint16_t> depths() const {
    std::vector<uint16_t> out(len_, kUnreached);
    for (size_t pc = 0; pc < len_; ++pc) {
      // Bytes inside an instruction and code that no path reaches have no state and keep
      // kUnreached. Later passes use this to tell where a proven instruction starts.
      if (states_[pc]) out[pc] = uint16_t(states_[pc]->stack.size());
    }
    return out;
  }

  // The slot movement of each stack shape instruction, by the categories the walk found.
  const std::vector<uint8_t>& shapes() const { return shapes_; }

 private:
  bool merge(size_t pc, const State& s) {
    if (pc >= len_) return false;
    std::optional<State>& have = states_[pc];
    if (!have) {
      have = s;
      work_.push_back(pc);
      return true;
    }
    // Each pc must have one stack depth whatever path led to it, because proven_depths stores a
    // single number for it.
    if (have->stack.size() != s.stack.size()) return false;
    bool changed = false;
    auto meet = [&](std::vector<K>& into, const std::vector<K>& from) {
      for (size_t i = 0; i < into.size(); ++i) {
        if (into[i] != from[i] && into[i] != K::T) {
          into[i] = K::T;
          changed = true;
        }
      }
    };
    meet(have->stack, s.stack);
    meet(have->locals, s.locals);
    // What the successors were told came from the stronger state, so the instruction has to be
    // stepped again. Without a change its earlier results still hold, and loops end here.
    if (changed) work_.push_back(pc);
    return true;
  }

  // Neither reader checks its range; step and decode call them only after instruction_length has
  // accepted the instruction. The result is unsigned, so branch offsets are cast to int16_t by the
  // caller: 0xFFFD then means -3.
  uint16_t u16(size_t at) const { return uint16_t(code_.code[at] << 8 | code_.code[at + 1]); }
  int32_t s32(size_t at) const {
    return int32_t(uint32_t(code_.code[at]) << 24 | uint32_t(code_.code[at + 1]) << 16 |
                   uint32_t(code_.code[at + 2]) << 8 | uint32_t(code_.code[at + 3]));
  }

  // Applies one instruction to a copy of its state and merges the outcome into each place control
  // can go next. False refuses the whole method, not just this path.
  bool step(size_t pc) {
    // One scratch state for every step: assigning reuses its vectors' room.
    State& s = scratch_;
    // A copy is needed because the state before this instruction must survive: a branch back to pc
    // itself merges into states_[pc] while s is still in use.
    s = *states_[pc];
    for (const ExceptionEntry& e : code_.exception_table) {
      if (pc >= e.start_pc && pc < e.end_pc) {
        // This happens before the instruction takes effect, since it may throw before storing
        // anything. The handler sees the locals as they were and a stack holding only the thrown
        // reference. A later instruction in the range passes on the locals that this one leaves.
        handler_.stack.assign(1, K::A);
        handler_.locals = s.locals;
        if (!merge(e.handler_pc, handler_)) return false;
      }
    }
    auto length = instruction_length(code_.code, pc);
    if (!length) return false;
    const size_t next = pc + *length;
    const uint8_t op = code_.code[pc];
    bool ok = true;
    // A failed pop clears ok and leaves the stack alone, so the rest of a case can run on without
    // harm and the verdict falls at the end of step. T is never asked for, so an unknown kind
    // always fails here.
    auto pop = [&](K want) {
      if (s.stack.empty() || s.stack.back() != want) {
        ok = false;
        return;
      }
      s.stack.pop_back();
    };
    // For instructions that move entries without reading them. An empty stack gives T and clears
    // ok, so a case that refuses T also stops there.
    auto pop_any = [&]() -> K {
      if (s.stack.empty()) {
        ok = false;
        return K::T;
      }
      K k = s.stack.back();
      s.stack.pop_back();
      return k;
    };
    auto push = [&](K k) { s.stack.push_back(k); };
    auto shape = [&](StackShape m) { shapes_[pc] = uint8_t(m); };
    auto load = [&](size_t index, K want) {
      if (index >= s.locals.size() || s.locals[index] != want) ok = false;
      else push(want);
    };
    // The value is popped first, and the local is written only if both the kind and the index were
    // right. With max_locals 4, a long store to local 3 needs 5 slots and fails, since its second
    // half would lie outside.
    auto store = [&](size_t index, K want) {
      pop(want);
      const size_t need = index + (cat2(want) ? 2 : 1);
      if (need > s.locals.size()) ok = false;
      if (!ok) return;
      s.locals[index] = want;
      if (cat2(want)) s.locals[index + 1] = K::T;
    };
    // Offsets count from the opcode itself, not from the next instruction: a goto at 10 with
    // offset -3 leads to 7. The target receives s as it is now, so a case has to do its pops
    // first. merge refuses targets past the end.
    auto branch = [&](int64_t offset) {
      const int64_t t = int64_t(pc) + offset;
      if (t < 0 || !merge(size_t(t), s)) ok = false;
    };
    // Group kinds of the i/l/f/d/a instruction families, in that order.
    static constexpr K kGroup[5] = {K::I, K::J, K::F, K::D, K::A};
    bool falls = true;

    if (op >= 0x15 && op <= 0x19) {
      load(code_.code[pc + 1], kGroup[op - 0x15]);
    } else if (op >= 0x1A && op <= 0x2D) {
      // The short forms run through four locals for each kind in turn. For 0x1E the difference is
      // 4, which gives local 0 and group 1, so it loads a long from local 0.
      load((op - 0x1A) % 4, kGroup[(op - 0x1A) / 4]);
    } else if (op >= 0x36 && op <= 0x3A) {
      store(code_.code[pc + 1], kGroup[op - 0x36]);
    } else if (op >= 0x3B && op <= 0x4E) {
      store((op - 0x3B) % 4, kGroup[(op - 0x3B) / 4]);
    } else {
      switch (op) {
        case 0x00: break;
        case 0x01: push(K::A); break;
        case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: push(K::I); break;
        case 0x09: case 0x0A: push(K::J); break;
        case 0x0B: case 0x0C: case 0x0D: push(K::F); break;
        case 0x0E: case 0x0F: push(K::D); break;
        case 0x10: case 0x11: push(K::I); break;
        case 0x12: case 0x13: case 0x14: {
          // 0x12 has a one byte pool index, the other two have two bytes. The constant's own kind,
          // not the opcode, decides what is pushed.
          const uint16_t index = op == 0x12 ? code_.code[pc + 1] : u16(pc + 1);
          auto c = constant_at(cf_.constant_pool, index);
          if (!c) return false;
          switch ((*c)->kind) {
            case ConstantKind::Integer: push(K::I); break;
            case ConstantKind::Float: push(K::F); break;
            case ConstantKind::Long: push(K::J); break;
            case ConstantKind::Double: push(K::D); break;
            case ConstantKind::String: case ConstantKind::Class: push(K::A); break;
            default: return false;
          }
          break;
        }
        // Array loads and stores.
        case 0x2E: case 0x33: case 0x34: case 0x35: pop(K::I); pop(K::A); push(K::I); break;
        case 0x2F: pop(K::I); pop(K::A); push(K::J); break;
        case 0x30: pop(K::I); pop(K::A); push(K::F); break;
        case 0x31: pop(K::I); pop(K::A); push(K::D); break;
        case 0x32: pop(K::I); pop(K::A); push(K::A); break;
        case 0x4F: case 0x54: case 0x55: case 0x56: pop(K::I); pop(K::I); pop(K::A); break;
        case 0x50: pop(K::J); pop(K::I); pop(K::A); break;
        case 0x51: pop(K::F); pop(K::I); pop(K::A); break;
        case 0x52: pop(K::D); pop(K::I); pop(K::A); break;
        case 0x53: pop(K::A); pop(K::I); pop(K::A); break;
        // Stack shapes, by the categories the checked handlers test; the form chosen is kept
        // for the quickening (a kind, once known at a pc, stays or the proof fails there).
        case 0x57: pop_any(); break;
        // A long or double is a single entry, so only one is dropped for it, and two otherwise.
        // With T the walk could not tell which, and a wrong choice would shift the depth of
        // everything after it.
        case 0x58: {
          K a = pop_any();
          if (a == K::T) return false;
          if (!cat2(a)) pop_any();
          shape(cat2(a) ? StackShape::Pop1 : StackShape::Pop2);
          break;
        }
        case 0x59: {
          K a = pop_any();
          push(a);
          push(a);
          break;
        }
        case 0x5A: {
          K a = pop_any(), b = pop_any();
          push(a); push(b); push(a);
          break;
        }
        // With the top at the right, b a becomes a b a when b is a long or double. Otherwise a
        // third entry c takes part and c b a becomes a c b a. Only b needs a known kind, because
        // the choice of form rests on it alone.
        case 0x5B: {
          K a = pop_any(), b = pop_any();
          if (b == K::T) return false;
          if (cat2(b)) {
            push(a); push(b); push(a);
            shape(StackShape::X1);
          } else {
            K c = pop_any();
            push(a); push(c); push(b); push(a);
            shape(StackShape::X2);
          }
          break;
        }
        case 0x5C: {
          K a = pop_any();
          if (a == K::T) return false;
          if (cat2(a)) {
            push(a); push(a);
            shape(StackShape::Dup1);
          } else {
            K b = pop_any();
            push(b); push(a); push(b); push(a);
            shape(StackShape::Dup2);
          }
          break;
        }
        // A long or double on top is copied beneath one entry, so b a becomes a b a. Otherwise the
        // pair b a is copied beneath c, and c b a becomes b a c b a.
        case 0x5D: {
          K a = pop_any(), b = pop_any();
          if (a == K::T) return false;
          if (cat2(a)) {
            push(a); push(b); push(a);
            shape(StackShape::X1);
          } else {
            K c = pop_any();
            push(b); push(a); push(c); push(b); push(a);
            shape(StackShape::TwoX1);
          }
          break;
        }
        // Four forms, chosen by the top entry and then by the first one below what is copied. With
        // two ints over a long, c b a becomes b a c b a; with four single-category entries, d c b
        // a becomes b a d c b a. A kind is tested for T just where it decides the form.
        case 0x5E: {
          K a = pop_any(), b = pop_any();
          if (a == K::T) return false;
          if (cat2(a)) {
            if (b == K::T) return false;
            if (cat2(b)) {
              push(a); push(b); push(a);
              shape(StackShape::X1);
            } else {
              K c = pop_any();
              push(a); push(c); push(b); push(a);
              shape(StackShape::X2);
            }
          } else {
            K c = pop_any();
            if (c == K::T) return false;
            if (cat2(c)) {
              push(b); push(a); push(c); push(b); push(a);
              shape(StackShape::TwoX1);
            } else {
              K d = pop_any();
              push(b); push(a); push(d); push(c); push(b); push(a);
              shape(StackShape::TwoX2);
            }
          }
          break;
        }
        case 0x5F: {
          K a = pop_any(), b = pop_any();
          push(a);
          push(b);
          break;
        }
        // Arithmetic: add, sub, mul, div, rem in i l f d order, then neg.
        case 0x60: case 0x64: case 0x68: case 0x6C: case 0x70: pop(K::I); pop(K::I); push(K::I); break;
        case 0x61: case 0x65: case 0x69: case 0x6D: case 0x71: pop(K::J); pop(K::J); push(K::J); break;
        case 0x62: case 0x66: case 0x6A: case 0x6E: case 0x72: pop(K::F); pop(K::F); push(K::F); break;
        case 0x63: case 0x67: case 0x6B: case 0x6F: case 0x73: pop(K::D); pop(K::D); push(K::D); break;
        case 0x74: pop(K::I); push(K::I); break;
        case 0x75: pop(K::J); push(K::J); break;
        case 0x76: pop(K::F); push(K::F); break;
        case 0x77: pop(K::D); push(K::D); break;
        case 0x78: case 0x7A: case 0x7C: pop(K::I); pop(K::I); push(K::I); break;
        // The shift count is an int even for a long, and it lies on top of the value.
        case 0x79: case 0x7B: case 0x7D: pop(K::I); pop(K::J); push(K::J); break;
        case 0x7E: case 0x80: case 0x82: pop(K::I); pop(K::I); push(K::I); break;
        case 0x7F: case 0x81: case 0x83: pop(K::J); pop(K::J); push(K::J); break;
        case 0x84:
          // The local must already hold an int and still does afterwards, so the state is passed
          // on unchanged.
          if (code_.code[pc + 1] >= s.locals.size() || s.locals[code_.code[pc + 1]] != K::I) return false;
          break;
        // Conversions.
        case 0x85: pop(K::I); push(K::J); break;
        case 0x86: pop(K::I); push(K::F); break;
        case 0x87: pop(K::I); push(K::D); break;
        case 0x88: pop(K::J); push(K::I); break;
        case 0x89: pop(K::J); push(K::F); break;
        case 0x8A: pop(K::J); push(K::D); break;
        case 0x8B: pop(K::F); push(K::I); break;
        case 0x8C: pop(K::F); push(K::J); break;
        case 0x8D: pop(K::F); push(K::D); break;
        case 0x8E: pop(K::D); push(K::I); break;
        case 0x8F: pop(K::D); push(K::J); break;
        case 0x90: pop(K::D); push(K::F); break;
        case 0x91: case 0x92: case 0x93: pop(K::I); push(K::I); break;
        case 0x94: pop(K::J); pop(K::J); push(K::I); break;
        case 0x95: case 0x96: pop(K::F); pop(K::F); push(K::I); break;
        case 0x97: case 0x98: pop(K::D); pop(K::D); push(K::I); break;
        // Branches.
        case 0x99: case 0x9A: case 0x9B: case 0x9C: case 0x9D: case 0x9E:
          pop(K::I);
          // After a failed pop the stack would have the wrong depth, so nothing is merged into the
          // target.
          if (ok) branch(int16_t(u16(pc + 1)));
          break;
        case 0x9F: case 0xA0: case 0xA1: case 0xA2: case 0xA3: case 0xA4:
          pop(K::I);
          pop(K::I);
          if (ok) branch(int16_t(u16(pc + 1)));
          break;
        case 0xA5: case 0xA6:
          pop(K::A);
          pop(K::A);
          if (ok) branch(int16_t(u16(pc + 1)));
          break;
        case 0xC6: case 0xC7:
          pop(K::A);
          if (ok) branch(int16_t(u16(pc + 1)));
          break;
        case 0xA7: branch(int16_t(u16(pc + 1))); falls = false; break;
        case 0xC8: branch(s32(pc + 1)); falls = false; break;
        case 0xAA: case 0xAB: {
          pop(K::I);
          if (!ok) return false;
          // Switch operands start at the first multiple of four after the opcode: for pc 4 to 7
          // that is 8. The default offset comes first. A table switch then has low, high and its
          // offsets from base + 12; a lookup switch has its pair count and then pairs of match and
          // offset, so offset k lies at base + 12 + 8 * k.
          const size_t base = (pc & ~size_t{3}) + 4;
          branch(s32(base));
          if (op == 0xAA) {
            // In 64 bits, high - low cannot overflow even when the two are the extremes of
            // int32_t. The loop stops at the first target that fails.
            const int64_t low = s32(base + 4), high = s32(base + 8);
            for (int64_t k = 0; ok && k <= high - low; ++k) branch(s32(base + 12 + 4 * size_t(k)));
          } else {
            const int32_t pairs = s32(base + 4);
            for (int32_t k = 0; ok && k < pairs; ++k) branch(s32(base + 12 + 8 * size_t(k)));
          }
          falls = false;
          break;
        }
        // Returns and throws end the path.
        case 0xAC: pop(K::I); falls = false; break;
        case 0xAD: pop(K::J); falls = false; break;
        case 0xAE: pop(K::F); falls = false; break;
        case 0xAF: pop(K::D); falls = false; break;
        case 0xB0: pop(K::A); falls = false; break;
        case 0xB1: falls = false; break;
        case 0xBF: pop(K::A); falls = false; break;
        // Fields and invocations, by their descriptors.
        case 0xB2: case 0xB3: case 0xB4: case 0xB5: {
          auto ref = member_ref(cf_.constant_pool, u16(pc + 1));
          if (!ref) return false;
          auto k = kind_of_descriptor(ref->descriptor);
          if (!k) return false;
          if (op == 0xB2) {
            push(*k);
          } else if (op == 0xB3) {
            pop(*k);
          } else if (op == 0xB4) {
            pop(K::A);
            push(*k);
          } else {
            // The value was pushed after the object, so it comes off first.
            pop(*k);
            pop(K::A);
          }
          break;
        }
        case 0xB6: case 0xB7: case 0xB8: case 0xB9: {
          auto ref = member_ref(cf_.constant_pool, u16(pc + 1));
          if (!ref) return false;
          auto sig = signature_of(ref->descriptor);
          if (!sig) return false;
          for (size_t k = sig->params.size(); ok && k-- > 0;) pop(sig->params[k]);
          if (op != 0xB8) pop(K::A);
          if (sig->ret) push(*sig->ret);
          break;
        }
        case 0xBB: push(K::A); break;
        case 0xBC: pop(K::I); push(K::A); break;
        case 0xBD: pop(K::I); push(K::A); break;
        case 0xBE: pop(K::A); push(K::I); break;
        case 0xC0: pop(K::A); push(K::A); break;
        case 0xC1: pop(K::A); push(K::I); break;
        case 0xC2: case 0xC3: pop(K::A); break;
        case 0xC4: {
          const uint8_t w = code_.code[pc + 1];
          // The wide prefix gives the instruction after it a two byte local index. The same load
          // and store checks apply; prefixed opcodes not named here refuse the proof.
          const size_t index = u16(pc + 2);
          if (w >= 0x15 && w <= 0x19) load(index, kGroup[w - 0x15]);
          else if (w >= 0x36 && w <= 0x3A) store(index, kGroup[w - 0x36]);
          else if (w == 0x84) ok = index < s.locals.size() && s.locals[index] == K::I;
          else return false;
          break;
        }
        case 0xC5: {
          // The dimension count follows the two byte class index, and one int length is popped for
          // each dimension.
          const uint8_t dims = code_.code[pc + 3];
          if (dims == 0) return false;
          for (uint8_t k = 0; ok && k < dims; ++k) pop(K::I);
          push(K::A);
          break;
        }
        case 0xFB: case 0xFC: case 0xFD: push(K::I); break;
        // Subroutines, invokedynamic, fastscan and everything unassigned stay checked.
        default: return false;
      }
    }
    // The depth is tested once the instruction is complete. Branch cases have merged into their
    // targets by now, but they only pop, so no target received a deeper stack than the one that
    // led here.
    if (!ok || s.stack.size() > code_.max_stack) return false;
    // Code that would run off its end is refused here, because merge does not accept a next equal
    // to the length.
    if (falls && !merge(next, s)) return false;
    return true;
  }

  const ClassFile& cf_;
  const Code& code_;
  size_t len_;
  std::vector<std::optional<State>> states_;
  std::vector<uint8_t> shapes_;
  std::vector<size_t> work_;
  State scratch_;
  State handler_;
};

// Backward liveness of the reference locals over proven code. Only aload reads a reference
// from a local (the proof holds every other load to its own kind), and every store overwrites
// its local (a long or double store the one after it too), so a local that no path from an
// instruction loads before storing is dead there. An exception may leave any instruction of
// a handler's range before it has stored anything: the handler's live locals count in full.
class Liveness {
 public:
  // One bit per local, rounded up to whole words: 65 locals take two words. Without locals words_
  // is 0 and run gives up at once.
  explicit Liveness(const Code& code)
      : code_(code), len_(code.code.size()), words_((size_t(code.max_locals) + 63) / 64) {}

  // Computes the live set before each instruction from those of its successors until nothing
  // changes. Bits are only ever added during this, so it settles. rows receives words_ words per
  // code byte, and its contents count only when run returns true.
  bool run(std::vector<uint64_t>& rows) {
    const std::vector<uint16_t>& depths = code_.proven_depths;
    // Unproven code has empty depths and stops here. The rest leans on the proof for handler
    // targets and for local indices.
    if (words_ == 0 || depths.size() != len_) return false;
    facts_.assign(len_, Facts{});
    std::vector<uint32_t> pred_count(len_ + 1, 0);
    std::vector<std::pair<uint32_t, uint32_t>> edges;  // (from, to)
    for (size_t pc = 0; pc < len_; ++pc) {
      if (depths[pc] == kUnreached) continue;
      if (!decode(pc, edges)) return false;
    }
    // Many handlers over long ranges would make the graph large: such code keeps its locals.
    const size_t max_edges = len_ * 8 + 4096;
    for (const ExceptionEntry& e : code_.exception_table) {
      for (size_t pc = e.start_pc; pc < e.end_pc && pc < len_; ++pc) {
        // These edges let a handler that gains a live local requeue every instruction it covers.
        if (depths[pc] != kUnreached) edges.emplace_back(uint32_t(pc), uint32_t(e.handler_pc));
      }
      if (edges.size() > max_edges) return false;
    }
    // Predecessors of each instruction, in one block.
    for (const auto& [from, to] : edges) ++pred_count[to + 1];
    // Running sums turn the counts into starting positions, so the predecessors of pc lie in preds
    // from pred_count[pc] up to pred_count[pc + 1]. With two edges into 2 and one into 5, those of
    // 2 take places 0 and 1, and that of 5 takes place 2.
    for (size_t k = 0; k < len_; ++k) pred_count[k + 1] += pred_count[k];
    std::vector<uint32_t> preds(edges.size());
    // A separate copy serves as the write position for each target, because the main loop still
    // needs the starts unchanged.
    std::vector<uint32_t> fill(pred_count.begin(), pred_count.end() - 1);
    for (const auto& [from, to] : edges) preds[fill[to]++] = from;

    rows.assign(len_ * words_, 0);
    std::vector<uint64_t> next(words_);
    std::vector<uint32_t> work;
    std::vector<bool> queued(len_, false);
    for (size_t pc = 0; pc < len_; ++pc) {
      if (depths[pc] != kUnreached) {
        // Every reached instruction is seeded, as each may load a local. Work is taken from the
        // back, so later instructions come first, which suits facts that flow backward.
        work.push_back(uint32_t(pc));
        queued[pc] = true;
      }
    }
    // Each instruction is visited again only when a successor gained a live local; the bound
    // keeps hostile code from making a collection slow, at the price of keeping its locals.
    uint64_t visits = 0;
    const uint64_t max_visits = uint64_t(len_) * 16 + 4096;
    while (!work.empty()) {
      if (++visits > max_visits) return false;
      const uint32_t pc = work.back();
      work.pop_back();
      // Cleared before the new row is computed, so that an instruction which is its own
      // predecessor can be queued again.
      queued[pc] = false;
      const Facts& f = facts_[pc];
      std::fill(next.begin(), next.end(), 0);
      for (uint32_t s : {f.succ[0], f.succ[1]}) {
        if (s != kNone) merge(next, row(rows, s));
      }
      for (uint32_t k = 0; k < f.switch_count; ++k) merge(next, row(rows, switch_targets_[f.switch_first + k]));
      // The kills come after the successors and before the handlers. For astore 2 inside a range
      // whose handler loads local 2, the bit is cleared for the normal path and then set again by
      // the handler, because the exception may come before the store.
      for (uint8_t k = 0; k < f.kills; ++k) clear(next, f.kill[k]);
      if (f.gen != kNone) set(next, f.gen);
      for (const ExceptionEntry& e : code_.exception_table) {
        if (pc >= e.start_pc && pc < e.end_pc) merge(next, row(rows, e.handler_pc));
      }
      uint64_t* have = rows.data() + size_t(pc) * words_;
      if (!std::equal(next.begin(), next.end(), have)) {
        std::copy(next.begin(), next.end(), have);
        for (uint32_t k = pred_count[pc]; k < pred_count[pc + 1]; ++k) {
          const uint32_t p = preds[k];
          if (!queued[p]) {
            queued[p] = true;
            work.push_back(p);
          }
        }
      }
    }
    return true;
  }

  size_t words() const { return words_; }

 private:
  // Stands for no successor and no local read; real values are code positions or 16 bit local
  // indices and cannot reach it.
  static constexpr uint32_t kNone = UINT32_MAX;

  // What one instruction does to the locals and where it goes on (not counting handlers).
  struct Facts {
    // The first entry is the fall through, the second a branch target. Switch targets are a slice
    // of switch_targets_ instead, given by switch_first and switch_count.
    uint32_t succ[2] = {kNone, kNone};
    uint32_t switch_first = 0;
    uint32_t switch_count = 0;
    uint32_t gen = kNone;   // the local aload reads
    uint32_t kill[2] = {0, 0};
    uint8_t kills = 0;
  };

  const uint64_t* row(const std::vector<uint64_t>& rows, size_t pc) const { return rows.data() + pc * words_; }
  void merge(std::vector<uint64_t>& into, const uint64_t* from) const {
    for (size_t w = 0; w < words_; ++w) into[w] |= from[w];
  }
  void set(std::vector<uint64_t>& bits, size_t i) const {
    // Local 70 is bit 6 of word 1. The test keeps an index at or above max_locals from touching
    // another row's bits or memory past the end.
    if (i < size_t(code_.max_locals)) bits[i >> 6] |= uint64_t{1} << (i & 63);
  }
  void clear(std::vector<uint64_t>& bits, size_t i) const {
    if (i < size_t(code_.max_locals)) bits[i >> 6] &= ~(uint64_t{1} << (i & 63));
  }

  uint16_t u16(size_t at) const { return uint16_t(code_.code[at] << 8 | code_.code[at + 1]); }
  int32_t s32(size_t at) const {
    return int32_t(uint32_t(code_.code[at]) << 24 | uint32_t(code_.code[at + 1]) << 16 |
                   uint32_t(code_.code[at + 2]) << 8 | uint32_t(code_.code[at + 3]));
  }

  // Fills the instruction's facts and its edges; false for anything the proof never accepts.
  bool decode(size_t pc, std::vector<std::pair<uint32_t, uint32_t>>& edges) {
    auto length = instruction_length(code_.code, pc);
    if (!length) return false;
    Facts& f = facts_[pc];
    const uint8_t op = code_.code[pc];
    const size_t next = pc + *length;
    auto target = [&](int64_t offset) -> std::optional<uint32_t> {
      const int64_t t = int64_t(pc) + offset;
      if (t < 0 || t >= int64_t(len_)) return std::nullopt;
      return uint32_t(t);
    };
    // Stores of other kinds kill too, since they overwrite whatever reference was there. A long
    // store to local 3 kills 3 and 4.
    auto store = [&](size_t index, bool wide_value) {
      f.kill[f.kills++] = uint32_t(index);
      if (wide_value) f.kill[f.kills++] = uint32_t(index + 1);
    };
    bool falls = true;
    if (op == 0x19) {
      f.gen = code_.code[pc + 1];
    } else if (op >= 0x2A && op <= 0x2D) {
      f.gen = op - 0x2A;
    } else if (op >= 0x36 && op <= 0x3A) {
      store(code_.code[pc + 1], op == 0x37 || op == 0x39);
    } else if (op >= 0x3B && op <= 0x4E) {
      // Groups 1 and 3 are long and double. For 0x3F the difference is 4, so it stores a long in
      // local 0 and kills 0 and 1.
      const int group = (op - 0x3B) / 4;
      store((op - 0x3B) % 4, group == 1 || group == 3);
    } else if (op == 0xC4) {
      const uint8_t w = code_.code[pc + 1];
      if (w == 0x19) f.gen = u16(pc + 2);
      else if (w >= 0x36 && w <= 0x3A) store(u16(pc + 2), w == 0x37 || w == 0x39);
    } else if ((op >= 0x99 && op <= 0xA6) || op == 0xC6 || op == 0xC7) {
      auto t = target(int16_t(u16(pc + 1)));
      if (!t) return false;
      f.succ[1] = *t;
    } else if (op == 0xA7 || op == 0xC8) {
      auto t = target(op == 0xA7 ? int16_t(u16(pc + 1)) : s32(pc + 1));
      if (!t) return false;
      f.succ[1] = *t;
      falls = false;
    } else if (op == 0xAA || op == 0xAB) {
      const size_t base = (pc & ~size_t{3}) + 4;
      f.switch_first = uint32_t(switch_targets_.size());
      auto add = [&](int32_t offset) {
        auto t = target(offset);
        if (!t) return false;
        switch_targets_.push_back(*t);
        // Switch edges are recorded as they are read, because the loop at the end of decode covers
        // only the two entries of succ.
        edges.emplace_back(uint32_t(pc), *t);
        return true;
      };
      if (!add(s32(base))) return false;
      if (op == 0xAA) {
        const int64_t low = s32(base + 4), high = s32(base + 8);
        for (int64_t k = 0; k <= high - low; ++k) {
          if (!add(s32(base + 12 + 4 * size_t(k)))) return false;
        }
      } else {
        const int32_t pairs = s32(base + 4);
        for (int32_t k = 0; k < pairs; ++k) {
          if (!add(s32(base + 12 + 8 * size_t(k)))) return false;
        }
      }
      f.switch_count = uint32_t(switch_targets_.size()) - f.switch_first;
      falls = false;
    } else if ((op >= 0xAC && op <= 0xB1) || op == 0xBF) {
      falls = false;
    } else if (op == 0xA8 || op == 0xA9 || op == 0xC9 || op == 0xFE) {
      return false;  // subroutines and fastscan are never proven
    }
    if (falls) {
      if (next >= len_) return false;
      f.succ[0] = uint32_t(next);
    }
    for (uint32_t s : {f.succ[0], f.succ[1]}) {
      if (s != kNone) edges.emplace_back(uint32_t(pc), s);
    }
    return true;
  }

  const Code& code_;
  size_t len_;
  size_t words_;
  std::vector<Facts> facts_;
  std::vector<uint32_t> switch_targets_;
};

}  // namespace

// The result is cached in code, although the reference is const. The returned row points into
// code.live_locals, so it holds only until prove_code clears that vector.
const uint64_t* live_locals_at(const Code& code, size_t pc) {
  if (!code.liveness_tried) {
    // Set before the attempt, so an analysis that gives up is not repeated on each call;
    // live_locals then stays empty and callers get null.
    code.liveness_tried = true;
    Liveness l(code);
    std::vector<uint64_t> rows;
    if (l.run(rows)) {
      code.live_locals = std::move(rows);
      code.live_words = uint32_t(l.words());
    }
  }
  if (code.live_locals.empty() || pc >= code.proven_depths.size() || code.proven_depths[pc] == kUnreached) {
    return nullptr;
  }
  return code.live_locals.data() + pc * code.live_words;
}

void prove_code(const ClassFile& cf, const Code& code, std::string_view descriptor, bool is_static) {
  code.proof_tried = true;
  // Results of an earlier proof are dropped first. The liveness rows were derived from the old
  // depths, so they go too and may be computed afresh.
  code.proven_depths.clear();
  code.live_locals.clear();
  code.liveness_tried = false;
  Prover p(cf, code);
  if (p.run(descriptor, is_static)) {
    // The depths must be in place before quicken runs, since it reads them from code to find the
    // proven instructions. It leaves code that already has a quick form as it is.
    code.proven_depths = p.depths();
    quicken(&cf, code, &p.shapes());
  }
}

void prove_on_first_run(const ClassFile* cf, const MethodInfo& method, const Code& code) {
  // Marked even when the next line declines, so a method without a class file or descriptor also
  // counts as tried and keeps its checked handlers.
  code.proof_tried = true;
  if (!cf || !method.descriptor || no_proof_switch()) return;
  prove_code(*cf, code, *method.descriptor, method.is_static());
}

}  // namespace kv
