// The interpreter loop. The hot state of the running frame (pc, code bounds, locals, operand
// stack pointers, current class and its constant cache) lives in locals of interpret. While
// the loop holds a frame, that frame's stack vector is sized to the method's max stack (or its
// depth, if more) and the local `sp` marks the real top; SAVE() writes pc and the real depth back into the frame and
// LOAD() takes the top frame again. Every call that can allocate, collect, throw, push or pop
// frames or switch threads runs between the two, so what it sees of the frames is exact.
// Plain instructions allocate nothing and look nothing up by name.
// GCC's global common-subexpression pass hoists loads across the computed gotos and leaves
// the operand-stack pointer in memory for the whole loop; without it sp stays in a register.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-gcse")
#endif
#include "vm/interp.h"

#include <algorithm>
#include <array>
#include <string>

#include "vm/exceptions.h"
#include "vm/fatal.h"
#include "vm/gc.h"
#include "vm/init.h"
#include "vm/interp_cold.h"
#include "vm/invoke.h"
#include "vm/jarith.h"
#include "vm/memo.h"
#include "vm/objects.h"
#include "vm/opcodes.h"
#include "vm/passes.h"
#include "vm/proof.h"
#include "vm/quicken.h"
#include "vm/sched.h"
#include "vm/text.h"

#if !defined(KV_INTERP_SWITCH) && (defined(__GNUC__) || defined(__clang__))
#define KV_COMPUTED_GOTO 1
#endif

#define KV_LIKELY(x) __builtin_expect(!!(x), 1)
#define KV_UNLIKELY(x) __builtin_expect(!!(x), 0)

namespace kv {

namespace {

using namespace interp_cold;

constexpr uint16_t kAccSynchronized = 0x0020;
constexpr uint16_t kAccNative = 0x0100;
constexpr uint16_t kAccInterface = 0x0200;
constexpr uint16_t kAccAbstract = 0x0400;

inline bool is_cat2(const Value& v) {
  // Long (1) and Double (3) are the only tags equal to 1 once bit 1 is cleared.
  return (static_cast<uint8_t>(v.tag) & 0xFD) == 1;
}

// The heap entry of a non-null handle; a freed or unknown entry is fatal.
inline HeapEntry& live_entry(Heap& heap, ObjId id) {
  if (KV_UNLIKELY(size_t(id) - 1 >= heap.entries.size())) dangling();
  HeapEntry& e = heap.entries.data()[id - 1];  // bounds tested above
  if (KV_UNLIKELY(e.data.kind() == DataKind::Free)) dangling();
  return e;
}

// The class-initialisation step of getstatic, putstatic, new and invokestatic.
Go init_step(Ctx& x, uint32_t cls, bool& ready) {
  InitResult r = init_class(x.vm, x.thread, x.frames, cls);
  ready = false;
  switch (r.kind) {
    case InitResult::Ready: ready = true; return Go::On;
    case InitResult::ClinitPushed: return Go::On;
    case InitResult::InitElsewhere: return Go::Pause;
    case InitResult::InitFailed: throw_in_thread(x.vm, x.thread, x.frames, r.throwable); return Go::On;
  }
  return Go::On;
}

// invokestatic of a method with a memo table: a hit completes the instruction; a miss that can
// be stored calls the method and hands the pending call to the frame it pushed (only when it
// pushed exactly one fresh frame: a native or a failed call keeps nothing); otherwise the
// caller invokes as usual.
enum class MemoGo : uint8_t { Hit, Invoked, Plain, Paused, Blocked };

[[gnu::noinline]] MemoGo memo_invoke(Ctx& x, const MethodRef& m) {
  MemoProbe probe = memo_lookup(x.vm, x.frames.back(), m->cls, *m->memo);
  if (probe.hit) return MemoGo::Hit;
  if (!probe.call) return MemoGo::Plain;
  const size_t depth = x.frames.size();
  InvokeResult r = invoke_method(x.vm, x.thread, x.frames, m.get(), m->arg_kinds.size());
  if (r == InvokeResult::Blocked) return MemoGo::Blocked;
  if (r == InvokeResult::EndSlice) return MemoGo::Paused;
  if (x.frames.size() == depth + 1 && x.frames.back().pc == 0) {
    x.frames.back().memo_call.reset(new MemoCall(std::move(*probe.call)));
  }
  return MemoGo::Invoked;
}

// The heap entry a reference value names, or null for null, a non-reference or an id past the
// table. The range is tested on addresses, which spares a division by the entry size; null
// wraps to the largest index, far past any table, so one test covers both.
inline HeapEntry* entry_of(Heap& heap, const Value& o) {
  if (KV_UNLIKELY(o.tag != ValueTag::Ref)) return nullptr;
  const uintptr_t at = uintptr_t(heap.entries.data()) + uint64_t(ObjId(o.ref - 1u)) * sizeof(HeapEntry);
  if (KV_UNLIKELY(at >= uintptr_t(heap.entries.data() + heap.entries.size()))) return nullptr;
  // An entry below the end of a table lies at a real address, never 0 (an id is 32 bits, so
  // the sum cannot wrap): telling the compiler spares the callers a second null test.
  if (at == 0) __builtin_unreachable();
  return reinterpret_cast<HeapEntry*>(at);
}

// The slot of a resolved instance field `k` in the live instance `o`, or null for anything
// else (the checked handler then decides).
inline Value* instance_slot(Heap& heap, const ConstantSlot* cs, size_t ncs, uint16_t k, const Value& o) {
  if (KV_UNLIKELY(k >= ncs || cs[k].kind != ConstantSlot::ResolvedField || cs[k].is_static)) return nullptr;
  HeapEntry* e = entry_of(heap, o);
  if (KV_UNLIKELY(!e)) return nullptr;
  ObjectData& d = e->data;
  const uint64_t slot = cs[k].slot;
  if (KV_UNLIKELY(d.kind() != DataKind::Instance || slot >= d.length())) return nullptr;
  return d.fields() + slot;
}

// The running frame's state that the loop keeps in memory (pc, sp and lp it keeps in
// registers), and what the call and return helpers hand back for those.
struct LoopState {
  Frame* f = nullptr;
  const uint8_t* code = nullptr;
  const uint8_t* end = nullptr;
  size_t len = 0;
  size_t nl = 0;
  Value* sb = nullptr;
  Value* sl = nullptr;
  uint32_t cur = 0;
  ConstantSlot* cs = nullptr;
  size_t ncs = 0;
  const QuickStep* qs = nullptr;
  // The step of the instruction at pc lies at qx + pc * sizeof(QuickStep) (step_bias), which
  // spares the quickened handlers a load and a subtraction each.
  uintptr_t qx = 0;
  // Handed back by the call and return helpers.
  const uint8_t* pc = nullptr;
  Value* sp = nullptr;
  bool proven = false;
  // The caller of a leaf that runs without a frame (leaf_length): where it goes on, its
  // arguments' place (the value's), its locals, code, quickened steps and constants.
  const uint8_t* leaf_pc = nullptr;
  Value* leaf_sp = nullptr;
  Value* leaf_lp = nullptr;
  const uint8_t* leaf_code = nullptr;
  const QuickStep* leaf_qs = nullptr;
  ConstantSlot* leaf_cs = nullptr;
  size_t leaf_ncs = 0;
};

inline uintptr_t step_bias(const QuickStep* qs, const uint8_t* code) {
  return uintptr_t(qs) - uintptr_t(code) * sizeof(QuickStep);
}

// The instructions a leaf is made of, with their lengths (0: not one): int and long
// constants (ldc of numbers only), local loads and stores, arithmetic that cannot throw, and
// the returns. Their proven handlers touch nothing but the pc, the stack, the locals, the code
// and its quickened steps, the constants and the budget; none throws, calls, allocates or
// jumps.
constexpr std::array<uint8_t, 256> kLeafLength = [] {
  std::array<uint8_t, 256> len{};
  for (Op op : {Op::IconstM1, Op::Iconst0, Op::Iconst1, Op::Iconst2, Op::Iconst3, Op::Iconst4, Op::Iconst5,
                Op::Lconst0, Op::Lconst1, Op::Iload0, Op::Iload1, Op::Iload2, Op::Iload3, Op::Lload0, Op::Lload1,
                Op::Lload2, Op::Lload3, Op::Istore0, Op::Istore1, Op::Istore2, Op::Istore3, Op::Lstore0,
                Op::Lstore1, Op::Lstore2, Op::Lstore3, Op::Dup, Op::Iadd, Op::Ladd, Op::Isub, Op::Lsub, Op::Imul,
                Op::Lmul, Op::Ineg, Op::Ishl, Op::Lshl, Op::Ishr, Op::Lshr, Op::Iushr, Op::Lushr, Op::Iand,
                Op::Land, Op::Ior, Op::Lor, Op::Ixor, Op::Lxor, Op::I2l, Op::L2i, Op::I2b, Op::I2c, Op::I2s,
                Op::Lcmp, Op::Ireturn, Op::Lreturn, Op::Return}) {
    len[static_cast<uint8_t>(op)] = 1;
  }
  for (Op op : {Op::Bipush, Op::Iload, Op::Lload, Op::Istore, Op::Lstore, Op::Ldc}) len[static_cast<uint8_t>(op)] = 2;
  for (Op op : {Op::Sipush, Op::Iinc, Op::LdcW, Op::Ldc2W}) len[static_cast<uint8_t>(op)] = 3;
  return len;
}();
inline constexpr uint32_t kMaxLeafInstructions = 64;

// A leaf: proven code of leaf instructions (kLeafLength) in a straight line that ends in its
// one return, the one its descriptor names. Its count of instructions, else 0. A call of a
// leaf from proven code with the budget for all of them runs it without a frame (the caller's
// frame stays the top one): nothing in it can throw, call, allocate, switch threads or look at
// the frames, so no one sees the difference, and it costs the budget what it did.
// An ldc of a leaf is one of a number, kept in the constant cache here as the ldc handler
// keeps it, so that the proven handler always finds it.
uint32_t leaf_length(ClassInfo& cls, const MethodInfo& m, const Code& code) {
  if (code.proven_depths.empty()) return 0;
  const std::vector<uint8_t>& c = code.code;
  uint32_t n = 0;
  for (size_t pc = 0; pc < c.size();) {
    const uint8_t op = c[pc];
    const size_t len = kLeafLength[op];
    if (len == 0 || pc + len > c.size() || ++n > kMaxLeafInstructions) return 0;
    if (op == static_cast<uint8_t>(Op::Ldc) || op == static_cast<uint8_t>(Op::LdcW) ||
        op == static_cast<uint8_t>(Op::Ldc2W)) {
      const size_t k = op == static_cast<uint8_t>(Op::Ldc) ? c[pc + 1] : size_t(c[pc + 1]) << 8 | c[pc + 2];
      if (!cls.class_file || k >= cls.constants.size() || k >= cls.class_file->constant_pool.size()) return 0;
      ConstantSlot& slot = cls.constants[k];
      if (slot.kind == ConstantSlot::Empty) {
        const Constant& cp = cls.class_file->constant_pool[k];
        Value v;
        switch (cp.kind) {
          case ConstantKind::Integer: v = Value::make_int(cp.int_value()); break;
          case ConstantKind::Float: v = Value::make_float(cp.float_value()); break;
          case ConstantKind::Long: v = Value::make_long(cp.long_value()); break;
          case ConstantKind::Double: v = Value::make_double(cp.double_value()); break;
          default: return 0;
        }
        slot.kind = ConstantSlot::Number;
        slot.number_tag = v.tag;
        slot.slot = uint64_t(v.j);
      }
      if (slot.kind != ConstantSlot::Number) return 0;
    }
    const bool last = pc + len == c.size();
    const bool is_return = op == static_cast<uint8_t>(Op::Ireturn) || op == static_cast<uint8_t>(Op::Lreturn) ||
                           op == static_cast<uint8_t>(Op::Return);
    if (is_return != last) return 0;
    if (last) {
      const uint8_t want = m.return_kind == 0 ? static_cast<uint8_t>(Op::Return)
                           : m.return_kind == 1 ? static_cast<uint8_t>(Op::Ireturn)
                           : m.return_kind == 2 ? static_cast<uint8_t>(Op::Lreturn)
                                                : 0;
      if (op != want) return 0;
    }
    pc += len;
  }
  return n;
}

// Makes the method's RunInfo for its code: what LOAD finds out about a frame's code the first
// time (the tests, the proof, the code to run), kept for the calls and returns after it.
[[gnu::noinline]] void prepare_run(Vm& vm, MethodInfo& m, const Code& code) {
  const size_t len = code.code.size();
  if (code.sealed.size() != len + 1) fatal("code not sealed");
  ClassInfo& c = class_at(vm, m.cls);
  if (!code.proof_tried) prove_on_first_run(c.class_file.get(), m, code);
  MethodInfo::RunInfo& r = m.run;
#ifdef KV_COMPUTED_GOTO
  if (code.quick.size() == len + 1) {
    r.ops = code.quick.data();
    r.steps = code.quick_steps.data();
  } else {
    r.ops = code.sealed.data();
    r.steps = nullptr;
  }
#else
  r.ops = code.sealed.data();
  r.steps = nullptr;
#endif
  r.len = len;
  r.constants = c.constants.data();
  r.nconstants = c.constants.size();
  r.proven_entry = !code.proven_depths.empty() && code.proven_depths.front() == 0;
  r.nargs = m.arg_kinds.size() + (m.is_static() ? 0 : 1);
  r.wide_args = size_t(std::count_if(m.arg_kinds.begin(), m.arg_kinds.end(), [](char k) { return k == 'J' || k == 'D'; }));
  r.frame_slots = frame_locals(code, r.nargs) + code.max_stack + kFrameRecordSlots;
  r.nlocals = std::max<size_t>(code.max_locals, r.nargs);
  r.max_stack = code.max_stack;
  r.call = (m.access_flags & (kAccNative | kAccAbstract | kAccSynchronized)) == 0 && m.code.get() == &code ? &code : nullptr;
  r.leaf = r.call && r.proven_entry && r.wide_args == 0 ? leaf_length(c, m, code) : 0;
  r.code = &code;
}

enum class CallGo : uint8_t { Invoke, Entered, NoFrame, Leaf };

// A call the loop makes itself: a plain method whose frame fits where its n arguments lie on
// the running frame's stack (sp its top, at least n above its base; pc its invoke, `proven`
// whether it runs proven), and
// a machine not cut off. Entered: the caller's pc and depth are saved, the frame pushed with
// its arguments as its first locals (spread where a long or double takes two) and `st` is
// the new frame's.
// NoFrame: a lone-return method, which needs no frame; nothing is changed. Leaf: a leaf
// called from proven code with more than its instructions left of the budget (`left`), which
// runs without a frame: st.pc, st.sp, st.code, st.qs, st.cs and st.ncs are the leaf's, st.leaf_* the caller's
// (but its locals). Invoke: invoke_method's call, nothing is changed either.
[[gnu::always_inline]] inline CallGo call_in_place(Vm& vm, std::vector<Frame>& frames, LoopState& st, MethodInfo* t,
                                                   size_t n, Value* sp, const uint8_t* pc, bool proven,
                                                   uint32_t left) {
  if (vm.cut_off && vm.cut_off->load(std::memory_order_relaxed)) return CallGo::Invoke;
  Frame& caller = *st.f;
  if (t->empty_body) {
    // As invoke_method takes it: no frame, once it is known that its frame would have fitted.
    const Code& c = *t->code;
    if (!frame_fits(vm, frames, caller.depth_slots + frame_locals(c, n) + c.max_stack + kFrameRecordSlots)) {
      return CallGo::Invoke;
    }
    st.sp = sp - n;
    return CallGo::NoFrame;
  }
  const MethodInfo::RunInfo& r = t->run;
  if (r.call == nullptr || r.call != t->code.get() || n != r.nargs) return CallGo::Invoke;
  const uint64_t depth = caller.depth_slots + r.frame_slots;
  Value* const args = sp - n;
  Value* const limit = caller.stack.limit();
  // Proven code passes the kinds the descriptor names; other code is taken by its values.
  size_t wide = r.wide_args;
  if (!proven) {
    wide = 0;
    for (size_t i = 0; i < n; ++i) wide += is_cat2(args[i]);
  }
  if (!frame_fits(vm, frames, depth) || limit == nullptr || size_t(limit - args) < r.nlocals + r.max_stack + wide) {
    return CallGo::Invoke;
  }
  if (proven && r.leaf != 0 && left > r.leaf) {
    // Its locals are its arguments and slots that it writes before it reads them (the proof).
    st.leaf_pc = pc + (*pc == static_cast<uint8_t>(Op::Invokeinterface) ? 5 : 3);
    st.leaf_sp = args;
    st.leaf_code = st.code;
    st.leaf_qs = st.qs;
    st.leaf_cs = st.cs;
    st.leaf_ncs = st.ncs;
    st.code = r.ops;
    st.qs = r.steps;
    st.qx = step_bias(r.steps, r.ops);
    st.cs = r.constants;
    st.ncs = r.nconstants;
    st.pc = r.ops;
    st.sp = args + r.nlocals;
    return CallGo::Leaf;
  }
  size_t nl = r.nlocals;
  if (wide != 0) [[unlikely]] {
    Value* out = args + n + wide;
    for (size_t i = n; i-- > 0;) {
      if (is_cat2(args[i])) *--out = Value::top();
      *--out = args[i];
    }
    nl = std::max<size_t>(r.call->max_locals, n + wide);
  }
  for (Value* v = args + n + wide; v < args + nl; ++v) *v = Value::top();
  caller.pc = size_t(pc - st.code);
  caller.stack.set_depth(size_t(args - st.sb));
  const uint8_t plain = !proven ? Frame::kPlainChecked : t->return_kind == 0 ? Frame::kPlainVoid : Frame::kPlainValue;
  st.f = &frames.emplace_back(args, nl, r.max_stack, limit, t, r.call, depth, plain);
  st.code = r.ops;
  st.qs = r.steps;
  st.qx = step_bias(r.steps, r.ops);
  st.len = r.len;
  st.end = r.ops + r.len;
  st.cur = t->cls;
  st.cs = r.constants;
  st.ncs = r.nconstants;
  st.nl = nl;
  st.sb = args + nl;
  st.sl = st.sb + r.max_stack;
  st.pc = r.ops;
  st.sp = st.sb;
  st.proven = r.proven_entry;
  return CallGo::Entered;
}

[[gnu::noinline]] CallGo enter_call(Vm& vm, std::vector<Frame>& frames, LoopState& st, MethodInfo* t, size_t n,
                                    Value* sp, const uint8_t* pc, bool proven) {
  if (size_t(sp - st.sb) < n) return CallGo::Invoke;
  return call_in_place(vm, frames, st, t, n, sp, pc, proven, 0);
}

// An invoke instruction whose method is resolved, that throws nothing and needs no class
// initialisation, memo or selection that is not kept yet, and whose call is one the loop
// makes itself (call_in_place); anything else is Invoke, with nothing changed, and the
// instruction's own handler runs.
[[gnu::noinline]] CallGo fast_invoke(Vm& vm, std::vector<Frame>& frames, LoopState& st, Value* sp, const uint8_t* pc,
                                     bool proven, uint32_t left) {
  const uint8_t op = *pc;
  // Proven code has its instructions' operands, and the arguments on the stack.
  if (!proven && size_t(st.end - pc) <= (op == static_cast<uint8_t>(Op::Invokeinterface) ? 4u : 2u)) {
    return CallGo::Invoke;
  }
  const uint16_t k = interp_cold::u16_at(pc + 1);
  if (k >= st.ncs || st.cs[k].kind != ConstantSlot::ResolvedMethod) return CallGo::Invoke;
  MethodInfo* m = st.cs[k].method.get();
  MethodInfo* t = m;
  size_t n = m->arg_kinds.size();
  if (op == static_cast<uint8_t>(Op::Invokestatic)) {
    if (!m->is_static() || m->memo != nullptr || (!proven && size_t(sp - st.sb) < n)) return CallGo::Invoke;
    if (!m->class_ready) {
      if (vm.classes[m->cls].init_state != ClassInitState::Initialised) return CallGo::Invoke;
      m->class_ready = true;
    }
  } else {
    ++n;
    if (m->is_static() || (!proven && size_t(sp - st.sb) < n)) return CallGo::Invoke;
    const Value& receiver = sp[-ptrdiff_t(n)];
    if (op == static_cast<uint8_t>(Op::Invokespecial)) {
      // As select_special takes them: constructors, private methods and the caller's own.
      if (receiver.tag != ValueTag::Ref || receiver.ref == 0 ||
          !(m->is_constructor || (m->access_flags & kAccPrivate) || m->cls == st.cur)) {
        return CallGo::Invoke;
      }
    } else {
      HeapEntry* e = entry_of(vm.heap, receiver);
      if (e == nullptr || e->data.kind() == DataKind::Free) return CallGo::Invoke;
      t = kept_selection(vm.classes[e->cls], m);
      if (t == nullptr) return CallGo::Invoke;
    }
  }
  return call_in_place(vm, frames, st, t, n, sp, pc, proven, left);
}

// The caller's state from its method's RunInfo, for the return of a frame the loop made in
// place: the frame popped, and the caller's code the one its RunInfo is for. st.pc is the
// instruction after the caller's invoke, st.sp its stack top.
[[gnu::always_inline]] inline void resume_state(LoopState& st, Frame& caller, const MethodInfo::RunInfo& r) {
  st.f = &caller;
  st.code = r.ops;
  st.qs = r.steps;
  st.qx = step_bias(r.steps, r.ops);
  st.len = r.len;
  st.end = r.ops + r.len;
  st.cur = caller.method->cls;
  st.cs = r.constants;
  st.ncs = r.nconstants;
  st.nl = caller.locals.size();
  st.sb = caller.stack.data();
  st.sl = st.sb + caller.stack.room();
  const uint8_t* pc = r.ops + caller.pc;  // the invoke, within the code: its operands were
  st.pc = pc + (*pc == static_cast<uint8_t>(Op::Invokeinterface) ? 5 : 3);
  st.sp = st.sb + caller.stack.size();
}

// The rest of such a return, where the caller ran checked at its invoke or the method gave
// other than its descriptor says: the value pushed if any and `st` the caller's, proven if its
// code is proven at that pc and depth. False when the caller's method has no RunInfo for its
// code: the invoke is completed, the value pushed, and the loop loads the caller itself.
[[gnu::noinline]] bool resume_checked(std::vector<Frame>& frames, LoopState& st, bool has_value, const Value& value) {
  frames.pop_back();
  Frame& caller = frames.back();
  const MethodInfo::RunInfo& r = caller.method->run;
  if (r.code != caller.code) [[unlikely]] {
    const uint8_t op = caller.code->code[caller.pc];
    caller.pc += op == static_cast<uint8_t>(Op::Invokeinterface) ? 5 : 3;
    if (has_value) caller.stack.push_back(value);
    return false;
  }
  resume_state(st, caller, r);
  if (has_value) {
    if (st.sp == st.sl) [[unlikely]] {
      interp_cold::StackView v = interp_cold::grow_stack(caller, size_t(st.sp - st.sb), 1);
      st.sb = v.base;
      st.sp = v.top;
      st.sl = v.limit;
    }
    *st.sp++ = value;
  }
  const std::vector<uint16_t>& pd = caller.code->proven_depths;
  const size_t at = size_t(st.pc - st.code);
  st.proven = at < pd.size() && pd.data()[at] == size_t(st.sp - st.sb) && st.nl >= caller.code->max_locals &&
              size_t(st.sl - st.sb) >= caller.code->max_stack;
  return true;
}

// The dispatch table: byte -> handler, built from the opcode list with unassigned bytes on
// the VerifyError handler.
constexpr std::array<uint8_t, 256> kHandlerSlot = [] {
  std::array<uint8_t, 256> slot{};
  uint8_t n = 0;
#define KV_OPCODE(id, text, byte, length, pops, pushes) slot[byte] = ++n;
#include "vm/opcodes.def"
  return slot;
}();

[[maybe_unused]] std::array<void*, 256> spread_handlers(void* const* handlers) {
  std::array<void*, 256> table{};
  for (size_t b = 0; b < 256; ++b) table[b] = handlers[kHandlerSlot[b]];
  return table;
}

// The checked table with the private opcodes of quickened code on one handler, which runs the
// original instruction.
[[maybe_unused]] std::array<void*, 256> with_quick(std::array<void*, 256> table, void* quick) {
  for (unsigned b = kFirstQuickOp; b <= kLastQuickOp; ++b) table[b] = quick;
  return table;
}

struct FastOp {
  Op op;
  void* handler;
};

template <size_t N>
[[maybe_unused]] std::array<void*, 256> fast_handlers(const std::array<void*, 256>& checked, const FastOp (&ops)[N]) {
  std::array<void*, 256> table = checked;
  for (const FastOp& o : ops) table[static_cast<uint8_t>(o.op)] = o.handler;
  return table;
}

[[maybe_unused]] std::array<void*, 256> leaf_handlers(const std::array<void*, 256>& checked,
                                                      const std::array<void*, 256>& fast, void* none,
                                                      void* value_return, void* void_return) {
  std::array<void*, 256> table{};
  for (size_t b = 0; b < 256; ++b) {
    // The checked handlers read the frame, which a leaf runs without; the returns are the
    // leaf's own.
    const bool is_return = b == static_cast<uint8_t>(Op::Ireturn) || b == static_cast<uint8_t>(Op::Lreturn) ||
                           b == static_cast<uint8_t>(Op::Return);
    if (kLeafLength[b] != 0 && !is_return && fast[b] == checked[b]) fatal("a leaf instruction without a proven handler");
    table[b] = kLeafLength[b] != 0 ? fast[b] : none;
  }
  // The steps the quickening makes of leaf instructions: a local int with a constant or as
  // the right operand.
  for (unsigned b = static_cast<uint8_t>(QuickOp::AddK); b <= static_cast<uint8_t>(QuickOp::UshrL); ++b) {
    table[b] = fast[b];
  }
  table[static_cast<uint8_t>(Op::Ireturn)] = value_return;
  table[static_cast<uint8_t>(Op::Lreturn)] = value_return;
  table[static_cast<uint8_t>(Op::Return)] = void_return;
  return table;
}

}  // namespace

SliceEnd interpret(Vm& vm, size_t thread, std::vector<Frame>& frames, uint32_t& budget) {
#ifdef KV_COMPUTED_GOTO
  static void* const kHandlers[] = {
      &&op_unassigned,
#define KV_OPCODE(id, text, byte, length, pops, pushes) &&op_##id,
#include "vm/opcodes.def"
  };
  static const std::array<void*, 256> kDispatch = with_quick(spread_handlers(kHandlers), &&op_quick);
  // Proven code (vm/proof.h) runs these handlers without the stack, local and kind tests;
  // every opcode not listed keeps its checked handler, which is right for any code.
  static const FastOp kFastOps[] = {
      {Op::AconstNull, &&fast_AconstNull}, {Op::IconstM1, &&fast_IconstM1}, {Op::Iconst0, &&fast_Iconst0},
      {Op::Iconst1, &&fast_Iconst1}, {Op::Iconst2, &&fast_Iconst2}, {Op::Iconst3, &&fast_Iconst3},
      {Op::Iconst4, &&fast_Iconst4}, {Op::Iconst5, &&fast_Iconst5}, {Op::Lconst0, &&fast_Lconst0},
      {Op::Lconst1, &&fast_Lconst1}, {Op::Bipush, &&fast_Bipush}, {Op::Sipush, &&fast_Sipush},
      {Op::Iload, &&fast_Load}, {Op::Lload, &&fast_Load}, {Op::Fload, &&fast_Load}, {Op::Dload, &&fast_Load},
      {Op::Aload, &&fast_Load}, {Op::Iload0, &&fast_Load0}, {Op::Lload0, &&fast_Load0}, {Op::Fload0, &&fast_Load0},
      {Op::Dload0, &&fast_Load0}, {Op::Aload0, &&fast_Load0}, {Op::Iload1, &&fast_Load1}, {Op::Lload1, &&fast_Load1},
      {Op::Fload1, &&fast_Load1}, {Op::Dload1, &&fast_Load1}, {Op::Aload1, &&fast_Load1}, {Op::Iload2, &&fast_Load2},
      {Op::Lload2, &&fast_Load2}, {Op::Fload2, &&fast_Load2}, {Op::Dload2, &&fast_Load2}, {Op::Aload2, &&fast_Load2},
      {Op::Iload3, &&fast_Load3}, {Op::Lload3, &&fast_Load3}, {Op::Fload3, &&fast_Load3}, {Op::Dload3, &&fast_Load3},
      {Op::Aload3, &&fast_Load3}, {Op::Istore, &&fast_Store1}, {Op::Fstore, &&fast_Store1},
      {Op::Astore, &&fast_Store1}, {Op::Lstore, &&fast_Store2}, {Op::Dstore, &&fast_Store2},
      {Op::Istore0, &&fast_Store1_0}, {Op::Fstore0, &&fast_Store1_0}, {Op::Astore0, &&fast_Store1_0},
      {Op::Istore1, &&fast_Store1_1}, {Op::Fstore1, &&fast_Store1_1}, {Op::Astore1, &&fast_Store1_1},
      {Op::Istore2, &&fast_Store1_2}, {Op::Fstore2, &&fast_Store1_2}, {Op::Astore2, &&fast_Store1_2},
      {Op::Istore3, &&fast_Store1_3}, {Op::Fstore3, &&fast_Store1_3}, {Op::Astore3, &&fast_Store1_3},
      {Op::Lstore0, &&fast_Store2_0}, {Op::Dstore0, &&fast_Store2_0}, {Op::Lstore1, &&fast_Store2_1},
      {Op::Dstore1, &&fast_Store2_1}, {Op::Lstore2, &&fast_Store2_2}, {Op::Dstore2, &&fast_Store2_2},
      {Op::Lstore3, &&fast_Store2_3}, {Op::Dstore3, &&fast_Store2_3}, {Op::Iinc, &&fast_Iinc},
      {Op::Iaload, &&fast_Iaload}, {Op::Baload, &&fast_Baload}, {Op::Caload, &&fast_Caload},
      {Op::Saload, &&fast_Saload}, {Op::Aaload, &&fast_Aaload}, {Op::Iastore, &&fast_Iastore},
      {Op::Bastore, &&fast_Bastore}, {Op::Castore, &&fast_Castore}, {Op::Sastore, &&fast_Sastore},
      {Op::Arraylength, &&fast_Arraylength}, {Op::Dup, &&fast_Dup},
      {Op::Pop2, &&fast_by_kind}, {Op::DupX2, &&fast_by_kind}, {Op::Dup2, &&fast_by_kind},
      {Op::Dup2X1, &&fast_by_kind}, {Op::Dup2X2, &&fast_by_kind},
      {Op::Iadd, &&fast_Iadd}, {Op::Isub, &&fast_Isub}, {Op::Imul, &&fast_Imul}, {Op::Iand, &&fast_Iand},
      {Op::Ior, &&fast_Ior}, {Op::Ixor, &&fast_Ixor}, {Op::Ishl, &&fast_Ishl}, {Op::Ishr, &&fast_Ishr},
      {Op::Iushr, &&fast_Iushr}, {Op::Idiv, &&fast_Idiv}, {Op::Irem, &&fast_Irem}, {Op::Ladd, &&fast_Ladd},
      {Op::Lsub, &&fast_Lsub}, {Op::Lmul, &&fast_Lmul}, {Op::Land, &&fast_Land}, {Op::Lor, &&fast_Lor},
      {Op::Lxor, &&fast_Lxor}, {Op::Lshl, &&fast_Lshl}, {Op::Lshr, &&fast_Lshr}, {Op::Lushr, &&fast_Lushr},
      {Op::Ineg, &&fast_Ineg}, {Op::I2l, &&fast_I2l}, {Op::L2i, &&fast_L2i}, {Op::I2b, &&fast_I2b},
      {Op::I2c, &&fast_I2c}, {Op::I2s, &&fast_I2s}, {Op::Lcmp, &&fast_Lcmp},
      {Op::Ifeq, &&fast_Ifeq}, {Op::Ifne, &&fast_Ifne}, {Op::Iflt, &&fast_Iflt}, {Op::Ifge, &&fast_Ifge},
      {Op::Ifgt, &&fast_Ifgt}, {Op::Ifle, &&fast_Ifle}, {Op::IfIcmpeq, &&fast_IfIcmpeq},
      {Op::IfIcmpne, &&fast_IfIcmpne}, {Op::IfIcmplt, &&fast_IfIcmplt}, {Op::IfIcmpge, &&fast_IfIcmpge},
      {Op::IfIcmpgt, &&fast_IfIcmpgt}, {Op::IfIcmple, &&fast_IfIcmple}, {Op::IfAcmpeq, &&fast_IfAcmpeq},
      {Op::IfAcmpne, &&fast_IfAcmpne}, {Op::Ifnull, &&fast_Ifnull}, {Op::Ifnonnull, &&fast_Ifnonnull},
      {Op::Goto, &&fast_Goto}, {Op::Getfield, &&fast_Getfield}, {Op::Putfield, &&fast_Putfield},
      {Op::Getstatic, &&fast_Getstatic}, {Op::Putstatic, &&fast_Putstatic}, {Op::New, &&fast_New}, {Op::Ldc, &&fast_Ldc},
      {Op::Newarray, &&fast_Newarray}, {Op::Anewarray, &&fast_Anewarray}, {Op::Aastore, &&fast_Aastore},
      {Op::LdcW, &&fast_LdcW}, {Op::Ldc2W, &&fast_Ldc2W},
      {Op(QuickOp::ElemI), &&quick_ElemI}, {Op(QuickOp::ElemB), &&quick_ElemB},
      {Op(QuickOp::ElemC), &&quick_ElemC}, {Op(QuickOp::ElemS), &&quick_ElemS},
      {Op(QuickOp::ElemA), &&quick_ElemA}, {Op(QuickOp::LengthOf), &&quick_LengthOf},
      {Op(QuickOp::AddK), &&quick_AddK}, {Op(QuickOp::SubK), &&quick_SubK}, {Op(QuickOp::MulK), &&quick_MulK},
      {Op(QuickOp::AndK), &&quick_AndK}, {Op(QuickOp::OrK), &&quick_OrK}, {Op(QuickOp::XorK), &&quick_XorK},
      {Op(QuickOp::ShlK), &&quick_ShlK}, {Op(QuickOp::ShrK), &&quick_ShrK}, {Op(QuickOp::UshrK), &&quick_UshrK},
      {Op(QuickOp::AddL), &&quick_AddL}, {Op(QuickOp::SubL), &&quick_SubL}, {Op(QuickOp::MulL), &&quick_MulL},
      {Op(QuickOp::AndL), &&quick_AndL}, {Op(QuickOp::OrL), &&quick_OrL}, {Op(QuickOp::XorL), &&quick_XorL},
      {Op(QuickOp::ShlL), &&quick_ShlL}, {Op(QuickOp::ShrL), &&quick_ShrL}, {Op(QuickOp::UshrL), &&quick_UshrL},
      {Op(QuickOp::IfEq), &&quick_IfEq}, {Op(QuickOp::IfNe), &&quick_IfNe}, {Op(QuickOp::IfLt), &&quick_IfLt},
      {Op(QuickOp::IfGe), &&quick_IfGe}, {Op(QuickOp::IfGt), &&quick_IfGt}, {Op(QuickOp::IfLe), &&quick_IfLe},
      {Op(QuickOp::IincGoto), &&quick_IincGoto}, {Op(QuickOp::Getfield), &&quick_Getfield},
      {Op(QuickOp::Putfield), &&quick_Putfield}, {Op(QuickOp::Getstatic), &&quick_Getstatic},
      {Op(QuickOp::Putstatic), &&quick_Putstatic}, {Op(QuickOp::New), &&quick_New},
      {Op(QuickOp::NewDup), &&quick_NewDup}, {Op(QuickOp::LoadGetfield), &&quick_LoadGetfield},
      {Op(QuickOp::LoadDupGetfield), &&quick_LoadDupGetfield}, {Op(QuickOp::LocalsPutfield), &&quick_LocalsPutfield},
      {Op(QuickOp::IfK), &&quick_IfK}, {Op(QuickOp::IfZ), &&quick_IfZ}, {Op(QuickOp::FieldAdd), &&quick_FieldAdd},
      {Op(QuickOp::NewArray), &&quick_NewArray}, {Op(QuickOp::Shape), &&quick_Shape},
      {Op(QuickOp::Dup2Pair), &&quick_Dup2Pair}, {Op(QuickOp::ElemK), &&quick_ElemK},
      {Op(QuickOp::ElemInc), &&quick_ElemInc}, {Op(QuickOp::StoreK), &&quick_StoreK},
  };
  static const std::array<void*, 256> kFast = fast_handlers(kDispatch, kFastOps);
  // A leaf run without a frame (leaf_length): kFast's handlers for its instructions and its
  // quickened steps, its own for the returns, and no other instruction.
  static const std::array<void*, 256> kLeaf = leaf_handlers(kDispatch, kFast, &&leaf_none, &&leaf_value_return,
                                                            &&leaf_void_return);
#if defined(__x86_64__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wregister"
  register void* const* tbl asm("r14") = kDispatch.data();
#pragma GCC diagnostic pop
#else
  void* const* tbl = kDispatch.data();
#endif
#endif

  Ctx ctx{vm, thread, frames};
  // The budget is tested and taken by every instruction: kept in a register of its own (one
  // the calls preserve), or the compiler leaves it in memory and every instruction waits on
  // the one before it to store it.
#if defined(KV_COMPUTED_GOTO) && defined(__x86_64__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wregister"
  register uint32_t left asm("r15") = budget;
#pragma GCC diagnostic pop
#else
  uint32_t left = budget;
#endif

  // State of the top frame. pc, sp and lp are used by almost every instruction and are the
  // register candidates; the rest only changes with the top frame and is read from memory,
  // so that it does not compete with them for registers across the whole loop.
  // GCC at -O2 keeps sp and lp in memory across the computed gotos unless they are given
  // registers of their own (ones the calls preserve), and every push and load then goes
  // through the stack frame.
#if defined(KV_COMPUTED_GOTO) && defined(__x86_64__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wregister"
  register const uint8_t* pc asm("r12") = nullptr;
  register Value* sp asm("r13") = nullptr;
  register Value* lp asm("rbx") = nullptr;
#pragma GCC diagnostic pop
#else
  const uint8_t* pc = nullptr;
  Value* sp = nullptr;
  Value* lp = nullptr;
#endif
  LoopState hot;
  // Its address escapes once, so that the members are never split into registers of their own.
  asm volatile("" : : "r"(&hot) : "memory");
  Frame*& f = hot.f;
  const uint8_t*& code = hot.code;
  const uint8_t*& end = hot.end;
  size_t& len = hot.len;
  size_t& nl = hot.nl;
  Value*& sb = hot.sb;
  Value*& sl = hot.sl;
  uint32_t& cur = hot.cur;
  ConstantSlot*& cs = hot.cs;
  size_t& ncs = hot.ncs;
  const QuickStep*& qs = hot.qs;

  // Shared by the instructions that jump to common tails.
  Value ret_value;
  bool has_value = false;
  uint16_t cp_index = 0;
  size_t ins_len = 0;
  uint8_t invoke_op = 0;

#define SAVE()                                   \
  do {                                           \
    f->pc = size_t(pc - code);                   \
    f->stack.set_depth(size_t(sp - sb));         \
  } while (0)

#define LOAD()                                                             \
  do {                                                                     \
    if (frames.empty()) goto finished;                                     \
    f = &frames.back();                                                    \
    if (KV_UNLIKELY(!f->code || !f->method)) fatal("frame without code");  \
    len = f->code->code.size();                                            \
    if (KV_UNLIKELY(f->code->sealed.size() != len + 1)) fatal("code not sealed"); \
    cur = f->method->cls;                                                  \
    {                                                                      \
      ClassInfo& cc_ = vm.classes[cur];                                    \
      cs = cc_.constants.data();                                           \
      ncs = cc_.constants.size();                                          \
      if (KV_UNLIKELY(f->method->run.code != f->code))                    \
        prepare_run(vm, *f->method, *f->code);                             \
    }                                                                      \
    PICK_CODE();                                                           \
    end = code + len;                                                      \
    pc = code + std::min(f->pc, len);                                      \
    lp = f->locals.data();                                                 \
    nl = f->locals.size();                                                 \
    {                                                                      \
      size_t depth_ = f->stack.size();                                     \
      f->stack.make_room(f->code->max_stack);                              \
      sb = f->stack.data();                                                \
      sp = sb + depth_;                                                    \
      sl = sb + f->stack.room();                                           \
    }                                                                      \
    PICK_TABLE();                                                          \
  } while (0)

#ifdef KV_COMPUTED_GOTO
// Quickened code runs from its copy; the checked handlers take its private opcodes back to
// the original instructions, so a frame may run it in either table.
#define PICK_CODE()                                                  \
  do {                                                               \
    if (f->code->quick.size() == len + 1) {                          \
      code = f->code->quick.data();                                  \
      qs = f->code->quick_steps.data();                              \
      hot.qx = step_bias(qs, code);                                  \
    } else {                                                         \
      code = f->code->sealed.data();                                 \
      qs = nullptr;                                                  \
    }                                                                \
  } while (0)
#else
#define PICK_CODE()                  \
  do {                               \
    code = f->code->sealed.data();   \
  } while (0)
#endif

#ifdef KV_COMPUTED_GOTO
// Proven code runs unchecked only while the frame is where the proof says: its depth is the
// proven one at this pc and its locals and stack have the declared room. Whatever pushed or
// popped from outside the loop (returns, natives, handlers) is checked here, once per entry.
#define PICK_TABLE()                                                                   \
  do {                                                                               \
    const std::vector<uint16_t>& pd_ = f->code->proven_depths;                         \
    const size_t at_ = size_t(pc - code);                                              \
    tbl = (at_ < pd_.size() && pd_.data()[at_] == size_t(sp - sb) && nl >= f->code->max_locals && \
           size_t(sl - sb) >= f->code->max_stack)                                      \
              ? kFast.data()                                                           \
              : kDispatch.data();                                                      \
  } while (0)
#define IS_PROVEN() (tbl == kFast.data())
#define LEAF_TABLE() (tbl = kLeaf.data())
// The table for a frame a call helper has found proven or not.
#define PROVEN_TABLE(proven)                               \
  do {                                                     \
    tbl = (proven) ? kFast.data() : kDispatch.data();      \
  } while (0)
#else
#define PICK_TABLE() \
  do {               \
  } while (0)
#define IS_PROVEN() false
#define LEAF_TABLE() fatal("leaf without computed goto")
#define PROVEN_TABLE(proven) \
  do {                       \
  } while (0)
#endif

#ifdef KV_COMPUTED_GOTO
// The one per-instruction test is the budget's: code is sealed (its copy ends in an unassigned
// opcode), so a pc that runs off the end reaches the unassigned handler, which tells the two
// apart.
#define DISPATCH()                                                      \
  do {                                                                  \
    if (KV_UNLIKELY(left == 0)) goto budget_spent;                      \
    --left;                                                             \
    goto* tbl[*pc];                                                     \
  } while (0)
#define CASE(id) op_##id
#define UNASSIGNED op_unassigned
#else
#define DISPATCH() goto dispatch
#define CASE(id) case static_cast<uint8_t>(Op::id)
#define UNASSIGNED default
#endif

// Operand bytes after the opcode must lie inside the code.
#define NEED(k) \
  if (KV_UNLIKELY(size_t(end - pc) <= size_t(k))) bad_operand(size_t(pc - code), len)
#define NEED_STACK(k) \
  if (KV_UNLIKELY(sp - sb < (k))) underflow()
#define ENSURE(k)                                                                       \
  if (KV_UNLIKELY(sl - sp < (k))) {                                                     \
    StackView v_ = grow_stack(*f, size_t(sp - sb), size_t(k));                          \
    sb = v_.base;                                                                       \
    sp = v_.top;                                                                        \
    sl = v_.limit;                                                                      \
  }
// The value is made straight into its slot once there is room (no push takes a reference
// into the operand stack, which growing it would move).
#define PUSH(expr) \
  do {             \
    ENSURE(1);     \
    *sp = (expr);  \
    ++sp;          \
  } while (0)
#define CHECK(v, want, text) \
  if (KV_UNLIKELY((v).tag != ValueTag::want)) bad_kind(text, v)
#define LOCAL(i) \
  (KV_UNLIKELY(size_t(i) >= nl) ? bad_local(size_t(i), nl) : (void)0, lp[i])
#define THROW(cls, msg)   \
  do {                    \
    SAVE();               \
    raise(ctx, cls, msg); \
    LOAD();               \
    DISPATCH();           \
  } while (0)
#define DELIVER(obj)                                \
  do {                                              \
    SAVE();                                         \
    throw_in_thread(vm, thread, frames, obj);       \
    LOAD();                                         \
    DISPATCH();                                     \
  } while (0)
#define JUMP_TO(target)                                                      \
  do {                                                                       \
    int64_t t_ = (target);                                                   \
    if (KV_UNLIKELY(t_ < 0 || t_ > int64_t(len))) bad_pc(t_, len);           \
    pc = code + t_;                                                          \
    DISPATCH();                                                              \
  } while (0)
#define BRANCH(offset) JUMP_TO(int64_t(pc - code) + (offset))
#define SLOW(call)  \
  do {              \
    SAVE();         \
    call;           \
    LOAD();         \
    DISPATCH();     \
  } while (0)
// The class-initialisation step; falls through when the class is ready.
#define INIT_STEP(cls_index)                                                  \
  if (KV_UNLIKELY(vm.classes[cls_index].init_state != ClassInitState::Initialised)) { \
    SAVE();                                                                   \
    bool ready_ = false;                                                      \
    Go g_ = init_step(ctx, cls_index, ready_);                                \
    if (g_ == Go::Pause) {                                                    \
      budget = left;                                                          \
      return SliceEnd::Paused;                                                \
    }                                                                         \
    LOAD();                                                                   \
    if (!ready_) DISPATCH();                                                  \
  }

#define BIN_I(fn)                                               \
  {                                                             \
    NEED_STACK(2);                                              \
    Value& b_ = sp[-1];                                         \
    Value& a_ = sp[-2];                                         \
    CHECK(b_, Int, "int");                                      \
    CHECK(a_, Int, "int");                                      \
    a_.i = fn(a_.i, b_.i);                                      \
    --sp;                                                       \
    ++pc;                                                       \
    DISPATCH();                                                 \
  }
#define BIN_L(fn)                                               \
  {                                                             \
    NEED_STACK(2);                                              \
    Value& b_ = sp[-1];                                         \
    Value& a_ = sp[-2];                                         \
    CHECK(b_, Long, "long");                                    \
    CHECK(a_, Long, "long");                                    \
    a_.j = fn(a_.j, b_.j);                                      \
    --sp;                                                       \
    ++pc;                                                       \
    DISPATCH();                                                 \
  }
#define BIN_F(expr)                                             \
  {                                                             \
    NEED_STACK(2);                                              \
    Value& b_ = sp[-1];                                         \
    Value& a_ = sp[-2];                                         \
    CHECK(b_, Float, "float");                                  \
    CHECK(a_, Float, "float");                                  \
    float x = a_.f, y = b_.f;                                   \
    a_.f = (expr);                                              \
    --sp;                                                       \
    ++pc;                                                       \
    DISPATCH();                                                 \
  }
#define BIN_D(expr)                                             \
  {                                                             \
    NEED_STACK(2);                                              \
    Value& b_ = sp[-1];                                         \
    Value& a_ = sp[-2];                                         \
    CHECK(b_, Double, "double");                                \
    CHECK(a_, Double, "double");                                \
    double x = a_.d, y = b_.d;                                  \
    a_.d = (expr);                                              \
    --sp;                                                       \
    ++pc;                                                       \
    DISPATCH();                                                 \
  }
// Integer division: a zero divisor throws before anything is popped.
#define DIV_I(fn)                                                           \
  {                                                                         \
    NEED_STACK(2);                                                          \
    Value& b_ = sp[-1];                                                     \
    Value& a_ = sp[-2];                                                     \
    CHECK(b_, Int, "int");                                                  \
    CHECK(a_, Int, "int");                                                  \
    if (KV_UNLIKELY(b_.i == 0)) THROW("java/lang/ArithmeticException", "/ by zero"); \
    a_.i = fn(a_.i, b_.i);                                                  \
    --sp;                                                                   \
    ++pc;                                                                   \
    DISPATCH();                                                             \
  }
#define DIV_L(fn)                                                           \
  {                                                                         \
    NEED_STACK(2);                                                          \
    Value& b_ = sp[-1];                                                     \
    Value& a_ = sp[-2];                                                     \
    CHECK(b_, Long, "long");                                                \
    CHECK(a_, Long, "long");                                                \
    if (KV_UNLIKELY(b_.j == 0)) THROW("java/lang/ArithmeticException", "/ by zero"); \
    a_.j = fn(a_.j, b_.j);                                                  \
    --sp;                                                                   \
    ++pc;                                                                   \
    DISPATCH();                                                             \
  }
// Long shifts: an Int count over a Long value.
#define SHIFT_L(fn)                                             \
  {                                                             \
    NEED_STACK(2);                                              \
    Value& b_ = sp[-1];                                         \
    Value& a_ = sp[-2];                                         \
    CHECK(b_, Int, "int");                                      \
    CHECK(a_, Long, "long");                                    \
    a_.j = fn(a_.j, b_.i);                                      \
    --sp;                                                       \
    ++pc;                                                       \
    DISPATCH();                                                 \
  }
// A comparison of two operands of one kind into an Int.
#define CMP(want, text, field, fn)                              \
  {                                                             \
    NEED_STACK(2);                                              \
    Value& b_ = sp[-1];                                         \
    Value& a_ = sp[-2];                                         \
    CHECK(b_, want, text);                                      \
    CHECK(a_, want, text);                                      \
    a_ = Value::make_int(fn(a_.field, b_.field));               \
    --sp;                                                       \
    ++pc;                                                       \
    DISPATCH();                                                 \
  }
// A one-operand instruction: the operand of kind `want` becomes make(fn(operand)).
#define UNARY(want, text, field, make, fn)                      \
  {                                                             \
    NEED_STACK(1);                                              \
    Value& a_ = sp[-1];                                         \
    CHECK(a_, want, text);                                      \
    a_ = Value::make(fn(a_.field));                             \
    ++pc;                                                       \
    DISPATCH();                                                 \
  }
#define IF_ZERO(op)                                             \
  {                                                             \
    NEED(2);                                                    \
    NEED_STACK(1);                                              \
    const Value& v_ = *--sp;                                    \
    CHECK(v_, Int, "int");                                      \
    if (v_.i op 0) BRANCH(s16_at(pc + 1));                      \
    pc += 3;                                                    \
    DISPATCH();                                                 \
  }
#define IF_ICMP(op)                                             \
  {                                                             \
    NEED(2);                                                    \
    NEED_STACK(2);                                              \
    const Value& b_ = sp[-1];                                   \
    const Value& a_ = sp[-2];                                   \
    CHECK(b_, Int, "int");                                      \
    CHECK(a_, Int, "int");                                      \
    sp -= 2;                                                    \
    if (a_.i op b_.i) BRANCH(s16_at(pc + 1));                   \
    pc += 3;                                                    \
    DISPATCH();                                                 \
  }
#define LOAD_N(n)            \
  {                          \
    PUSH(LOCAL(n));          \
    ++pc;                    \
    DISPATCH();              \
  }
#define STORE_AT(index_expr, step)                              \
  {                                                             \
    NEED_STACK(1);                                              \
    size_t i_ = (index_expr);                                   \
    const Value& v_ = sp[-1];                                   \
    if (is_cat2(v_)) {                                          \
      if (KV_UNLIKELY(i_ + 1 >= nl)) bad_local(i_ + 1, nl);     \
      lp[i_ + 1] = Value::top();                                \
    } else if (KV_UNLIKELY(i_ >= nl)) {                         \
      bad_local(i_, nl);                                        \
    }                                                           \
    lp[i_] = v_;                                                \
    --sp;                                                       \
    pc += (step);                                               \
    DISPATCH();                                                 \
  }
// Array access: pops an Int index and a Ref (below `above` further entries); binds `ae` to
// the array's entry and `ai` to the checked index, or throws.
#define ARRAY_OPERANDS(above)                                                   \
  NEED_STACK(2 + (above));                                                      \
  Value& iv_ = sp[-1 - (above)];                                                \
  Value& av_ = sp[-2 - (above)];                                                \
  CHECK(iv_, Int, "int");                                                       \
  CHECK(av_, Ref, "reference");                                                 \
  if (KV_UNLIKELY(av_.ref == 0)) THROW("java/lang/NullPointerException", std::nullopt); \
  HeapEntry& ae = live_entry(vm.heap, av_.ref);                                 \
  if (KV_UNLIKELY(!ae.data.is_array())) THROW("java/lang/NullPointerException", std::nullopt); \
  const int32_t ai = iv_.i;                                                     \
  if (KV_UNLIKELY(uint32_t(ai) >= ae.data.length()))                            \
    THROW("java/lang/ArrayIndexOutOfBoundsException", std::to_string(ai));
#define ARRAY_LOAD(K, type, make)                                            \
  {                                                                             \
    ARRAY_OPERANDS(0)                                                           \
    if (KV_LIKELY(ae.data.kind() == DataKind::K))                            \
      av_ = Value::make(ae.data.elements<type>()[ai]);                          \
    else                                                                        \
      av_ = array_load(ae.data, uint32_t(ai));                                  \
    --sp;                                                                       \
    ++pc;                                                                       \
    DISPATCH();                                                                 \
  }
#define ARRAY_STORE(K, tagname, type, field)                                 \
  {                                                                             \
    ARRAY_OPERANDS(1)                                                           \
    const Value& vv_ = sp[-1];                                                  \
    if (KV_LIKELY(ae.data.kind() == DataKind::K && vv_.tag == ValueTag::tagname)) \
      ae.data.elements<type>()[ai] = static_cast<type>(vv_.field);              \
    else                                                                        \
      array_store(ae.data, uint32_t(ai), vv_);                                  \
    sp -= 3;                                                                    \
    ++pc;                                                                       \
    DISPATCH();                                                                 \
  }
// The constant-cache slot of a field instruction, resolving it on first use.
#define FIELD_SLOT()                                                                         \
  NEED(2);                                                                                   \
  cp_index = u16_at(pc + 1);                                                                 \
  if (KV_UNLIKELY(cp_index >= ncs || cs[cp_index].kind != ConstantSlot::ResolvedField)) {    \
    SAVE();                                                                                  \
    ObjId t_ = 0;                                                                            \
    if (!resolve_field_ref(vm, frames, cur, cp_index, &t_)) {                                \
      throw_in_thread(vm, thread, frames, t_);                                               \
      LOAD();                                                                                \
      DISPATCH();                                                                            \
    }                                                                                        \
    LOAD();                                                                                  \
  }                                                                                          \
  const ConstantSlot& fs = cs[cp_index];
// The constant-cache slot of an invoke instruction, resolving it on first use.
#define METHOD_SLOT()                                                                        \
  NEED(2);                                                                                   \
  cp_index = u16_at(pc + 1);                                                                 \
  if (KV_UNLIKELY(cp_index >= ncs || cs[cp_index].kind != ConstantSlot::ResolvedMethod)) {   \
    SAVE();                                                                                  \
    ObjId t_ = 0;                                                                            \
    if (!resolve_method_ref(vm, frames, cur, cp_index, &t_)) {                               \
      throw_in_thread(vm, thread, frames, t_);                                               \
      LOAD();                                                                                \
      DISPATCH();                                                                            \
    }                                                                                        \
    LOAD();                                                                                  \
  }                                                                                          \
  const MethodRef& mref = cs[cp_index].method;                                               \
  MethodInfo* m = mref.get();
// The class of a class constant, resolving it on first use.
#define CLASS_SLOT(out)                                                                      \
  NEED(2);                                                                                   \
  cp_index = u16_at(pc + 1);                                                                 \
  uint32_t out;                                                                              \
  if (KV_LIKELY(cp_index < ncs && cs[cp_index].kind == ConstantSlot::ResolvedClass)) {       \
    out = cs[cp_index].cls;                                                                  \
  } else {                                                                                   \
    SAVE();                                                                                  \
    Resolved r_ = resolve_class_constant(vm, frames, cur, cp_index);                         \
    if (!r_.ok) {                                                                            \
      throw_in_thread(vm, thread, frames, r_.throwable);                                     \
      LOAD();                                                                                \
      DISPATCH();                                                                            \
    }                                                                                        \
    LOAD();                                                                                  \
    out = r_.cls;                                                                            \
  }
// A call of a plain Java method whose frame fits where its arguments lie is made here: the
// arguments become its first locals in place (spread where a long or double takes two), and
// the loop goes on in it. Everything else (natives, synchronized and abstract methods, the
// frame limits, a call that starts a block, a cut-off machine) is invoke_method's.
// What both invoke paths do once the call is made: a frame entered goes on in the callee; a
// call that needed no frame has left its result and goes on after the instruction.
#define CALL_ENTERED(go)                                                         \
  if (KV_LIKELY((go) == CallGo::Entered)) {                                      \
    pc = hot.pc;                                                                 \
    sp = hot.sp;                                                                 \
    lp = f->locals.data();                                                       \
    PROVEN_TABLE(hot.proven);                                                    \
    DISPATCH();                                                                  \
  }
#define CALL_WITHOUT_FRAME(go)                                                   \
  if ((go) == CallGo::NoFrame) {                                                 \
    sp = hot.sp;                                                                 \
    pc += *pc == static_cast<uint8_t>(Op::Invokeinterface) ? 5 : 3;              \
    DISPATCH();                                                                  \
  }
// The invoke instructions' common case first (fast_invoke); the handler's own code runs for
// the rest.
#define FAST_INVOKE()                                                            \
  do {                                                                           \
    const CallGo g_ = fast_invoke(vm, frames, hot, sp, pc, IS_PROVEN(), left);   \
    CALL_ENTERED(g_);                                                            \
    if (g_ == CallGo::Leaf) {                                                    \
      hot.leaf_lp = lp;                                                          \
      lp = hot.leaf_sp;                                                          \
      pc = hot.pc;                                                               \
      sp = hot.sp;                                                               \
      LEAF_TABLE();                                                              \
      DISPATCH();                                                                \
    }                                                                            \
    CALL_WITHOUT_FRAME(g_);                                                      \
  } while (0)
#define DO_INVOKE(target, n)                                                     \
  do {                                                                           \
    MethodInfo* const t_ = (target);                                             \
    const size_t n_ = (n);                                                       \
    const CallGo g_ = enter_call(vm, frames, hot, t_, n_, sp, pc, IS_PROVEN());   \
    CALL_ENTERED(g_);                                                            \
    CALL_WITHOUT_FRAME(g_);                                                      \
    SAVE();                                                                      \
    InvokeResult ir_ = invoke_method(vm, thread, frames, t_, n_);                \
    if (KV_UNLIKELY(ir_ != InvokeResult::Continue)) {                            \
      budget = left;                                                             \
      return ir_ == InvokeResult::Blocked ? SliceEnd::Blocked : SliceEnd::Paused; \
    }                                                                            \
    LOAD();                                                                      \
    DISPATCH();                                                                  \
  } while (0)

  LOAD();

#ifdef KV_COMPUTED_GOTO
  DISPATCH();
  {
#else
dispatch:
  if (KV_UNLIKELY((left == 0) | (pc >= end))) goto slow_dispatch;
  --left;
  switch (*pc) {
#endif

    // ---- Constants.
    CASE(Nop) : { ++pc; DISPATCH(); }
    CASE(AconstNull) : { PUSH(Value::make_ref(0)); ++pc; DISPATCH(); }
    CASE(IconstM1) : { PUSH(Value::make_int(-1)); ++pc; DISPATCH(); }
    CASE(Iconst0) : { PUSH(Value::make_int(0)); ++pc; DISPATCH(); }
    CASE(Iconst1) : { PUSH(Value::make_int(1)); ++pc; DISPATCH(); }
    CASE(Iconst2) : { PUSH(Value::make_int(2)); ++pc; DISPATCH(); }
    CASE(Iconst3) : { PUSH(Value::make_int(3)); ++pc; DISPATCH(); }
    CASE(Iconst4) : { PUSH(Value::make_int(4)); ++pc; DISPATCH(); }
    CASE(Iconst5) : { PUSH(Value::make_int(5)); ++pc; DISPATCH(); }
    CASE(Lconst0) : { PUSH(Value::make_long(0)); ++pc; DISPATCH(); }
    CASE(Lconst1) : { PUSH(Value::make_long(1)); ++pc; DISPATCH(); }
    CASE(Fconst0) : { PUSH(Value::make_float(0.0f)); ++pc; DISPATCH(); }
    CASE(Fconst1) : { PUSH(Value::make_float(1.0f)); ++pc; DISPATCH(); }
    CASE(Fconst2) : { PUSH(Value::make_float(2.0f)); ++pc; DISPATCH(); }
    CASE(Dconst0) : { PUSH(Value::make_double(0.0)); ++pc; DISPATCH(); }
    CASE(Dconst1) : { PUSH(Value::make_double(1.0)); ++pc; DISPATCH(); }
    CASE(Bipush) : {
      NEED(1);
      PUSH(Value::make_int(int8_t(pc[1])));
      pc += 2;
      DISPATCH();
    }
    CASE(Sipush) : {
      NEED(2);
      PUSH(Value::make_int(s16_at(pc + 1)));
      pc += 3;
      DISPATCH();
    }
    CASE(Ldc) : {
      NEED(1);
      cp_index = pc[1];
      ins_len = 2;
      goto do_ldc;
    }
    CASE(LdcW) : CASE(Ldc2W) : {
      NEED(2);
      cp_index = u16_at(pc + 1);
      ins_len = 3;
      goto do_ldc;
    }
  do_ldc : {
    if (KV_LIKELY(cp_index < ncs)) {
      ConstantSlot& s = cs[cp_index];
      if (s.kind == ConstantSlot::Number) {
        ENSURE(1);
        sp->tag = s.number_tag;
        sp->j = int64_t(s.slot);
        ++sp;
        pc += ins_len;
        DISPATCH();
      }
      if (s.kind == ConstantSlot::InternedString) {
        PUSH(Value::make_ref(s.string));
        pc += ins_len;
        DISPATCH();
      }
    }
    const ClassFile* cf = vm.classes[cur].class_file.get();
    if (KV_UNLIKELY(!cf)) fatal("class file");
    if (cp_index < cf->constant_pool.size()) {
      const Constant& c = cf->constant_pool[cp_index];
      Value v;
      bool number = true;
      switch (c.kind) {
        case ConstantKind::Integer: v = Value::make_int(c.int_value()); break;
        case ConstantKind::Float: v = Value::make_float(c.float_value()); break;
        case ConstantKind::Long: v = Value::make_long(c.long_value()); break;
        case ConstantKind::Double: v = Value::make_double(c.double_value()); break;
        default: number = false; break;
      }
      if (number) {
        // Kept in the constant cache, so that the next run of this ldc reads no class file.
        if (cp_index < ncs && cs[cp_index].kind == ConstantSlot::Empty) {
          cs[cp_index].kind = ConstantSlot::Number;
          cs[cp_index].number_tag = v.tag;
          cs[cp_index].slot = uint64_t(v.j);
        }
        PUSH(v);
        pc += ins_len;
        DISPATCH();
      }
    }
    SLOW(ldc_slow(ctx, cp_index, ins_len));
  }

    // ---- Locals.
    CASE(Iload) : CASE(Lload) : CASE(Fload) : CASE(Dload) : CASE(Aload) : {
      NEED(1);
      PUSH(LOCAL(pc[1]));
      pc += 2;
      DISPATCH();
    }
    CASE(Iload0) : CASE(Lload0) : CASE(Fload0) : CASE(Dload0) : CASE(Aload0) : LOAD_N(0)
    CASE(Iload1) : CASE(Lload1) : CASE(Fload1) : CASE(Dload1) : CASE(Aload1) : LOAD_N(1)
    CASE(Iload2) : CASE(Lload2) : CASE(Fload2) : CASE(Dload2) : CASE(Aload2) : LOAD_N(2)
    CASE(Iload3) : CASE(Lload3) : CASE(Fload3) : CASE(Dload3) : CASE(Aload3) : LOAD_N(3)
    CASE(Istore) : CASE(Lstore) : CASE(Fstore) : CASE(Dstore) : CASE(Astore) : {
      NEED(1);
      STORE_AT(pc[1], 2)
    }
    CASE(Istore0) : CASE(Lstore0) : CASE(Fstore0) : CASE(Dstore0) : CASE(Astore0) : STORE_AT(0, 1)
    CASE(Istore1) : CASE(Lstore1) : CASE(Fstore1) : CASE(Dstore1) : CASE(Astore1) : STORE_AT(1, 1)
    CASE(Istore2) : CASE(Lstore2) : CASE(Fstore2) : CASE(Dstore2) : CASE(Astore2) : STORE_AT(2, 1)
    CASE(Istore3) : CASE(Lstore3) : CASE(Fstore3) : CASE(Dstore3) : CASE(Astore3) : STORE_AT(3, 1)
    CASE(Iinc) : {
      NEED(2);
      Value& v = LOCAL(pc[1]);
      CHECK(v, Int, "int");
      v.i = jarith::iadd(v.i, int8_t(pc[2]));
      pc += 3;
      DISPATCH();
    }

    // ---- Arrays.
    CASE(Iaload) : ARRAY_LOAD(Int, int32_t, make_int)
    CASE(Laload) : ARRAY_LOAD(Long, int64_t, make_long)
    CASE(Faload) : ARRAY_LOAD(Float, float, make_float)
    CASE(Daload) : ARRAY_LOAD(Double, double, make_double)
    CASE(Aaload) : ARRAY_LOAD(Ref, ObjId, make_ref)
    CASE(Baload) : ARRAY_LOAD(Byte, int8_t, make_int)
    CASE(Caload) : ARRAY_LOAD(Char, uint16_t, make_int)
    CASE(Saload) : ARRAY_LOAD(Short, int16_t, make_int)
    CASE(Iastore) : ARRAY_STORE(Int, Int, int32_t, i)
    CASE(Lastore) : ARRAY_STORE(Long, Long, int64_t, j)
    CASE(Fastore) : ARRAY_STORE(Float, Float, float, f)
    CASE(Dastore) : ARRAY_STORE(Double, Double, double, d)
    CASE(Bastore) : ARRAY_STORE(Byte, Int, uint8_t, i)
    CASE(Castore) : ARRAY_STORE(Char, Int, uint16_t, i)
    CASE(Sastore) : ARRAY_STORE(Short, Int, uint16_t, i)
    CASE(Aastore) : {
      ARRAY_OPERANDS(1)
      const Value& v = sp[-1];
      if (v.tag == ValueTag::Ref && v.ref != 0 && ae.data.kind() == DataKind::Ref) {
        uint32_t value_cls = live_entry(vm.heap, v.ref).cls;
        uint32_t component = vm.classes[ae.cls].component;
        if (value_cls != component && !is_assignable(vm, value_cls, component)) {
          THROW("java/lang/ArrayStoreException", dotted(*vm.classes[value_cls].name));
        }
      }
      array_store(ae.data, uint32_t(ai), v);
      sp -= 3;
      ++pc;
      DISPATCH();
    }
    CASE(Arraylength) : {
      NEED_STACK(1);
      Value& v = sp[-1];
      CHECK(v, Ref, "reference");
      if (KV_UNLIKELY(v.ref == 0)) THROW("java/lang/NullPointerException", std::nullopt);
      const HeapEntry& e = live_entry(vm.heap, v.ref);
      if (KV_UNLIKELY(!e.data.is_array())) THROW("java/lang/NullPointerException", std::nullopt);
      v = Value::make_int(int32_t(e.data.length()));
      ++pc;
      DISPATCH();
    }
    CASE(Newarray) : {
      NEED(1);
      SLOW(newarray_slow(ctx, pc[1]));
    }
    CASE(Anewarray) : {
      NEED(2);
      SLOW(anewarray_slow(ctx, u16_at(pc + 1)));
    }
    CASE(Multianewarray) : {
      NEED(3);
      SLOW(multianewarray_slow(ctx, u16_at(pc + 1), pc[3]));
    }

    // ---- Stack shapes.
    CASE(Pop) : {
      NEED_STACK(1);
      --sp;
      ++pc;
      DISPATCH();
    }
    CASE(Pop2) : {
      NEED_STACK(1);
      if (is_cat2(sp[-1])) {
        --sp;
      } else {
        NEED_STACK(2);
        sp -= 2;
      }
      ++pc;
      DISPATCH();
    }
    CASE(Dup) : {
      if (KV_UNLIKELY(sp == sb)) fatal("dup on empty stack");
      ENSURE(1);
      *sp = sp[-1];
      ++sp;
      ++pc;
      DISPATCH();
    }
    CASE(DupX1) : {
      NEED_STACK(2);
      ENSURE(1);
      Value a = sp[-1], b = sp[-2];
      sp[-2] = a;
      sp[-1] = b;
      sp[0] = a;
      ++sp;
      ++pc;
      DISPATCH();
    }
    CASE(DupX2) : {
      NEED_STACK(2);
      ENSURE(1);
      Value a = sp[-1], b = sp[-2];
      if (is_cat2(b)) {
        sp[-2] = a;
        sp[-1] = b;
        sp[0] = a;
      } else {
        NEED_STACK(3);
        Value c = sp[-3];
        sp[-3] = a;
        sp[-2] = c;
        sp[-1] = b;
        sp[0] = a;
      }
      ++sp;
      ++pc;
      DISPATCH();
    }
    CASE(Dup2) : {
      NEED_STACK(1);
      ENSURE(2);
      Value a = sp[-1];
      if (is_cat2(a)) {
        sp[0] = a;
        sp += 1;
      } else {
        NEED_STACK(2);
        Value b = sp[-2];
        sp[0] = b;
        sp[1] = a;
        sp += 2;
      }
      ++pc;
      DISPATCH();
    }
    CASE(Dup2X1) : {
      NEED_STACK(2);
      ENSURE(2);
      Value a = sp[-1], b = sp[-2];
      if (is_cat2(a)) {
        sp[-2] = a;
        sp[-1] = b;
        sp[0] = a;
        sp += 1;
      } else {
        NEED_STACK(3);
        Value c = sp[-3];
        sp[-3] = b;
        sp[-2] = a;
        sp[-1] = c;
        sp[0] = b;
        sp[1] = a;
        sp += 2;
      }
      ++pc;
      DISPATCH();
    }
    CASE(Dup2X2) : {
      NEED_STACK(2);
      ENSURE(2);
      Value a = sp[-1], b = sp[-2];
      if (is_cat2(a)) {
        if (is_cat2(b)) {
          sp[-2] = a;
          sp[-1] = b;
          sp[0] = a;
        } else {
          NEED_STACK(3);
          Value c = sp[-3];
          sp[-3] = a;
          sp[-2] = c;
          sp[-1] = b;
          sp[0] = a;
        }
        sp += 1;
      } else {
        NEED_STACK(3);
        Value c = sp[-3];
        if (is_cat2(c)) {
          sp[-3] = b;
          sp[-2] = a;
          sp[-1] = c;
          sp[0] = b;
          sp[1] = a;
        } else {
          NEED_STACK(4);
          Value d = sp[-4];
          sp[-4] = b;
          sp[-3] = a;
          sp[-2] = d;
          sp[-1] = c;
          sp[0] = b;
          sp[1] = a;
        }
        sp += 2;
      }
      ++pc;
      DISPATCH();
    }
    CASE(Swap) : {
      NEED_STACK(2);
      std::swap(sp[-1], sp[-2]);
      ++pc;
      DISPATCH();
    }

    // ---- Arithmetic.
    CASE(Iadd) : BIN_I(jarith::iadd)
    CASE(Isub) : BIN_I(jarith::isub)
    CASE(Imul) : BIN_I(jarith::imul)
    CASE(Iand) : BIN_I([](int32_t x, int32_t y) { return x & y; })
    CASE(Ior) : BIN_I([](int32_t x, int32_t y) { return x | y; })
    CASE(Ixor) : BIN_I([](int32_t x, int32_t y) { return x ^ y; })
    CASE(Ishl) : BIN_I(jarith::ishl)
    CASE(Ishr) : BIN_I(jarith::ishr)
    CASE(Iushr) : BIN_I(jarith::iushr)
    CASE(Idiv) : DIV_I(jarith::idiv)
    CASE(Irem) : DIV_I(jarith::irem)
    CASE(Ladd) : BIN_L(jarith::ladd)
    CASE(Lsub) : BIN_L(jarith::lsub)
    CASE(Lmul) : BIN_L(jarith::lmul)
    CASE(Land) : BIN_L([](int64_t x, int64_t y) { return x & y; })
    CASE(Lor) : BIN_L([](int64_t x, int64_t y) { return x | y; })
    CASE(Lxor) : BIN_L([](int64_t x, int64_t y) { return x ^ y; })
    CASE(Ldiv) : DIV_L(jarith::ldiv)
    CASE(Lrem) : DIV_L(jarith::lrem)
    CASE(Lshl) : SHIFT_L(jarith::lshl)
    CASE(Lshr) : SHIFT_L(jarith::lshr)
    CASE(Lushr) : SHIFT_L(jarith::lushr)
    CASE(Fadd) : BIN_F(x + y)
    CASE(Fsub) : BIN_F(x - y)
    CASE(Fmul) : BIN_F(x * y)
    CASE(Fdiv) : BIN_F(x / y)
    CASE(Frem) : BIN_F(jarith::frem(x, y))
    CASE(Dadd) : BIN_D(x + y)
    CASE(Dsub) : BIN_D(x - y)
    CASE(Dmul) : BIN_D(x * y)
    CASE(Ddiv) : BIN_D(x / y)
    CASE(Drem) : BIN_D(jarith::drem(x, y))
    CASE(Ineg) : UNARY(Int, "int", i, make_int, jarith::ineg)
    CASE(Lneg) : UNARY(Long, "long", j, make_long, jarith::lneg)
    CASE(Fneg) : UNARY(Float, "float", f, make_float, [](float x) { return -x; })
    CASE(Dneg) : UNARY(Double, "double", d, make_double, [](double x) { return -x; })

    // ---- Conversions and comparisons.
    CASE(I2l) : UNARY(Int, "int", i, make_long, jarith::i2l)
    CASE(I2f) : UNARY(Int, "int", i, make_float, jarith::i2f)
    CASE(I2d) : UNARY(Int, "int", i, make_double, jarith::i2d)
    CASE(L2i) : UNARY(Long, "long", j, make_int, jarith::l2i)
    CASE(L2f) : UNARY(Long, "long", j, make_float, jarith::l2f)
    CASE(L2d) : UNARY(Long, "long", j, make_double, jarith::l2d)
    CASE(F2i) : UNARY(Float, "float", f, make_int, jarith::f2i)
    CASE(F2l) : UNARY(Float, "float", f, make_long, jarith::f2l)
    CASE(F2d) : UNARY(Float, "float", f, make_double, jarith::f2d)
    CASE(D2i) : UNARY(Double, "double", d, make_int, jarith::d2i)
    CASE(D2l) : UNARY(Double, "double", d, make_long, jarith::d2l)
    CASE(D2f) : UNARY(Double, "double", d, make_float, jarith::d2f)
    CASE(I2b) : UNARY(Int, "int", i, make_int, jarith::i2b)
    CASE(I2c) : UNARY(Int, "int", i, make_int, jarith::i2c)
    CASE(I2s) : UNARY(Int, "int", i, make_int, jarith::i2s)
    CASE(Lcmp) : CMP(Long, "long", j, jarith::lcmp)
    CASE(Fcmpl) : CMP(Float, "float", f, jarith::fcmpl)
    CASE(Fcmpg) : CMP(Float, "float", f, jarith::fcmpg)
    CASE(Dcmpl) : CMP(Double, "double", d, jarith::dcmpl)
    CASE(Dcmpg) : CMP(Double, "double", d, jarith::dcmpg)

    // ---- Branches, subroutines and switches.
    CASE(Ifeq) : IF_ZERO(==)
    CASE(Ifne) : IF_ZERO(!=)
    CASE(Iflt) : IF_ZERO(<)
    CASE(Ifge) : IF_ZERO(>=)
    CASE(Ifgt) : IF_ZERO(>)
    CASE(Ifle) : IF_ZERO(<=)
    CASE(IfIcmpeq) : IF_ICMP(==)
    CASE(IfIcmpne) : IF_ICMP(!=)
    CASE(IfIcmplt) : IF_ICMP(<)
    CASE(IfIcmpge) : IF_ICMP(>=)
    CASE(IfIcmpgt) : IF_ICMP(>)
    CASE(IfIcmple) : IF_ICMP(<=)
    CASE(IfAcmpeq) : CASE(IfAcmpne) : {
      NEED(2);
      NEED_STACK(2);
      const Value& b = sp[-1];
      const Value& a = sp[-2];
      CHECK(b, Ref, "reference");
      CHECK(a, Ref, "reference");
      sp -= 2;
      if ((a.ref == b.ref) == (*pc == static_cast<uint8_t>(Op::IfAcmpeq))) BRANCH(s16_at(pc + 1));
      pc += 3;
      DISPATCH();
    }
    CASE(Ifnull) : CASE(Ifnonnull) : {
      NEED(2);
      NEED_STACK(1);
      const Value& v = *--sp;
      CHECK(v, Ref, "reference");
      if ((v.ref == 0) == (*pc == static_cast<uint8_t>(Op::Ifnull))) BRANCH(s16_at(pc + 1));
      pc += 3;
      DISPATCH();
    }
    CASE(Goto) : {
      NEED(2);
      BRANCH(s16_at(pc + 1));
    }
    CASE(GotoW) : {
      NEED(4);
      BRANCH(s32_at(pc + 1));
    }
    CASE(Jsr) : {
      NEED(2);
      PUSH(Value::make_ret(uint32_t(pc - code) + 3));
      BRANCH(s16_at(pc + 1));
    }
    CASE(JsrW) : {
      NEED(4);
      PUSH(Value::make_ret(uint32_t(pc - code) + 5));
      BRANCH(s32_at(pc + 1));
    }
    CASE(Ret) : {
      NEED(1);
      const Value& v = LOCAL(pc[1]);
      if (KV_UNLIKELY(v.tag != ValueTag::RetAddr)) bad_ret(v);
      JUMP_TO(int64_t(v.ret));
    }
    CASE(Tableswitch) : CASE(Lookupswitch) : {
      NEED_STACK(1);
      const Value& key = *--sp;
      CHECK(key, Int, "int");
      JUMP_TO(switch_target(code, len, size_t(pc - code), key.i, *pc == static_cast<uint8_t>(Op::Tableswitch)));
    }
    CASE(Wide) : {
      NEED(1);
      const uint8_t w = pc[1];
      if ((w >= 0x15 && w <= 0x19) || (w >= 0x36 && w <= 0x3A) || w == 0xA9) {
        NEED(3);
        const size_t index = u16_at(pc + 2);
        if (w <= 0x19) {
          PUSH(LOCAL(index));
          pc += 4;
          DISPATCH();
        }
        if (w == 0xA9) {
          const Value& v = LOCAL(index);
          if (KV_UNLIKELY(v.tag != ValueTag::RetAddr)) bad_ret(v);
          JUMP_TO(int64_t(v.ret));
        }
        STORE_AT(index, 4)
      }
      if (w == 0x84) {
        NEED(5);
        Value& v = LOCAL(u16_at(pc + 2));
        CHECK(v, Int, "int");
        v.i = jarith::iadd(v.i, s16_at(pc + 4));
        pc += 6;
        DISPATCH();
      }
      bad_wide(w);
    }

    // ---- Fields and objects.
    CASE(Getstatic) : {
      FIELD_SLOT()
      if (KV_UNLIKELY(!fs.is_static)) THROW("java/lang/IncompatibleClassChangeError", "expected static field");
      INIT_STEP(fs.cls)
      PUSH(vm.classes[fs.cls].statics[fs.slot]);
      pc += 3;
      DISPATCH();
    }
    CASE(Putstatic) : {
      FIELD_SLOT()
      if (KV_UNLIKELY(!fs.is_static)) THROW("java/lang/IncompatibleClassChangeError", "expected static field");
      INIT_STEP(fs.cls)
      NEED_STACK(1);
      vm.classes[fs.cls].statics[fs.slot] = *--sp;
      pc += 3;
      DISPATCH();
    }
    CASE(Getfield) : {
      FIELD_SLOT()
      if (KV_UNLIKELY(fs.is_static)) THROW("java/lang/IncompatibleClassChangeError", "expected instance field");
      NEED_STACK(1);
      Value& o = sp[-1];
      CHECK(o, Ref, "reference");
      if (KV_UNLIKELY(o.ref == 0)) THROW("java/lang/NullPointerException", std::nullopt);
      HeapEntry& e = live_entry(vm.heap, o.ref);
      if (KV_UNLIKELY(e.data.kind() != DataKind::Instance)) fatal("field access on array");
      if (KV_UNLIKELY(fs.slot >= e.data.length())) fatal("field slot out of range");
      o = e.data.fields()[fs.slot];
      pc += 3;
      DISPATCH();
    }
    CASE(Putfield) : {
      FIELD_SLOT()
      if (KV_UNLIKELY(fs.is_static)) THROW("java/lang/IncompatibleClassChangeError", "expected instance field");
      NEED_STACK(2);
      const Value& o = sp[-2];
      CHECK(o, Ref, "reference");
      if (KV_UNLIKELY(o.ref == 0)) THROW("java/lang/NullPointerException", std::nullopt);
      HeapEntry& e = live_entry(vm.heap, o.ref);
      if (KV_UNLIKELY(e.data.kind() != DataKind::Instance)) fatal("field access on array");
      if (KV_UNLIKELY(fs.slot >= e.data.length())) fatal("field slot out of range");
      e.data.fields()[fs.slot] = sp[-1];
      sp -= 2;
      pc += 3;
      DISPATCH();
    }
    CASE(New) : {
      CLASS_SLOT(cls)
      const ClassInfo& c = cs[cp_index].owner ? *cs[cp_index].owner : vm.classes[cls];
      if (KV_UNLIKELY(c.access_flags & (kAccInterface | kAccAbstract))) {
        THROW("java/lang/InstantiationError", dotted(*c.name));
      }
      if (KV_UNLIKELY(c.init_state != ClassInitState::Initialised)) {
        INIT_STEP(cls)
      }
      if (KV_UNLIKELY(heap_room_needs_check(vm, instance_estimate(c)))) {
        SAVE();
        const bool room = heap_room(ctx, instance_estimate(vm.classes[cls]));
        LOAD();
        if (!room) DISPATCH();
      }
      // Allocating never collects, so the stack need not be written back around it.
      PUSH(Value::make_ref(heap_alloc_instance(vm.heap, cls, c.instance_template)));
      pc += 3;
      DISPATCH();
    }
    CASE(Checkcast) : CASE(Instanceof) : {
      if (KV_UNLIKELY(sp == sb)) fatal("stack");
      CLASS_SLOT(target)
      Value& v = sp[-1];
      CHECK(v, Ref, "reference");
      const bool is_checkcast = *pc == static_cast<uint8_t>(Op::Checkcast);
      bool fits = is_checkcast;
      if (v.ref != 0) {
        uint32_t cls = live_entry(vm.heap, v.ref).cls;
        fits = cls == target || is_assignable(vm, cls, target);
        if (!fits && is_checkcast) {
          THROW("java/lang/ClassCastException",
                dotted(*vm.classes[cls].name) + " cannot be cast to " + dotted(*vm.classes[target].name));
        }
      }
      if (!is_checkcast) v = Value::make_int(fits ? 1 : 0);
      pc += 3;
      DISPATCH();
    }

    // ---- Invocation.
    CASE(Invokevirtual) : CASE(Invokeinterface) : {
      FAST_INVOKE();
      invoke_op = *pc;
      if (invoke_op == static_cast<uint8_t>(Op::Invokeinterface)) NEED(4);
      METHOD_SLOT()
      if (KV_UNLIKELY(m->is_static())) {
        THROW("java/lang/IncompatibleClassChangeError", dotted(*vm.classes[m->cls].name) + "." + *m->name);
      }
      const size_t n = m->arg_kinds.size() + 1;
      if (KV_UNLIKELY(size_t(sp - sb) < n)) underflow();
      const Value& receiver = sp[-ptrdiff_t(n)];
      CHECK(receiver, Ref, "reference");
      if (KV_UNLIKELY(receiver.ref == 0)) THROW("java/lang/NullPointerException", std::nullopt);
      const uint32_t rcls = live_entry(vm.heap, receiver.ref).cls;
      ClassInfo& rc = vm.classes[rcls];
      MethodInfo* selected = kept_selection(rc, m);
      if (KV_UNLIKELY(!selected)) {
        selected = select_and_keep(vm, rc, *m);
        if (KV_UNLIKELY(!selected)) {
          THROW("java/lang/AbstractMethodError", dotted(*vm.classes[rcls].name) + "." + *m->name + *m->descriptor);
        }
      }
      DO_INVOKE(selected, n);
    }
    CASE(Invokespecial) : {
      FAST_INVOKE();
      METHOD_SLOT()
      if (KV_UNLIKELY(m->is_static())) {
        THROW("java/lang/IncompatibleClassChangeError", dotted(*vm.classes[m->cls].name) + "." + *m->name);
      }
      const size_t n = m->arg_kinds.size() + 1;
      if (KV_UNLIKELY(size_t(sp - sb) < n)) underflow();
      const Value& receiver = sp[-ptrdiff_t(n)];
      CHECK(receiver, Ref, "reference");
      if (KV_UNLIKELY(receiver.ref == 0)) THROW("java/lang/NullPointerException", std::nullopt);
      DO_INVOKE(select_special(vm, cur, mref), n);
    }
    CASE(Invokestatic) : {
      FAST_INVOKE();
      METHOD_SLOT()
      if (KV_UNLIKELY(!m->is_static())) {
        THROW("java/lang/IncompatibleClassChangeError", dotted(*vm.classes[m->cls].name) + "." + *m->name);
      }
      INIT_STEP(m->cls)
      if (KV_UNLIKELY(m->memo != nullptr)) {
        SAVE();
        const MemoGo g = memo_invoke(ctx, mref);
        if (KV_UNLIKELY(g == MemoGo::Paused || g == MemoGo::Blocked)) {
          budget = left;
          return g == MemoGo::Blocked ? SliceEnd::Blocked : SliceEnd::Paused;
        }
        LOAD();
        if (g != MemoGo::Plain) DISPATCH();
      }
      DO_INVOKE(m, m->arg_kinds.size());
    }
    CASE(Invokedynamic) : THROW("java/lang/UnsupportedOperationException", "invokedynamic");

    // ---- Returns.
// The return of a frame the loop made in place (nothing to release, store or leave) from a
// proven caller, given what the method's descriptor says (kind): the caller goes on proven, as
// its stack had the room, and its code the depth, for the value.
#define PLAIN_RETURN(kind, PUSH)                                           \
  do {                                                                     \
    if (KV_LIKELY(f->plain_return == (kind))) {                            \
      Frame* const caller_ = f - 1; /* a frame the loop made has one */    \
      const MethodInfo::RunInfo& r_ = caller_->method->run;                \
      if (KV_LIKELY(r_.code == caller_->code)) {                           \
        frames.pop_back();                                                 \
        resume_state(hot, *caller_, r_);                                   \
        pc = hot.pc;                                                       \
        sp = hot.sp;                                                       \
        lp = caller_->locals.data();                                       \
        PUSH;                                                              \
        PROVEN_TABLE(true);                                                \
        DISPATCH();                                                        \
      }                                                                    \
    }                                                                      \
  } while (0)
    CASE(Ireturn) : CASE(Lreturn) : CASE(Freturn) : CASE(Dreturn) : CASE(Areturn) : {
      NEED_STACK(1);
      {
        const Value v = sp[-1];
        PLAIN_RETURN(Frame::kPlainValue, *sp++ = v);
      }
      ret_value = *--sp;
      has_value = true;
      goto do_return;
    }
    CASE(Return) : {
      PLAIN_RETURN(Frame::kPlainVoid, (void)0);
      has_value = false;
      goto do_return;
    }
#undef PLAIN_RETURN
  do_return : {
    Frame& done = *f;
    // The other returns of a frame the loop made in place.
    if (KV_LIKELY(done.plain_return != 0)) {
      if (KV_LIKELY(resume_checked(frames, hot, has_value, ret_value))) {
        pc = hot.pc;
        sp = hot.sp;
        lp = f->locals.data();
        PROVEN_TABLE(hot.proven);
        DISPATCH();
      }
      LOAD();
      DISPATCH();
    }
    if (KV_UNLIKELY(done.memo_call != nullptr)) {
      MemoCallPtr call = std::move(done.memo_call);
      if (has_value && done.method->memo) {
        // The returning frame is no longer one of the thread's frames for the store.
        memo_store(vm, std::span<const Frame>(frames.data(), frames.size() - 1), done.method->cls, *done.method->memo,
                   std::move(*call), ret_value);
      }
    }
    if (done.monitor != 0) monitor_exit(vm, thread, done.monitor);
    if (done.initialising) class_at(vm, *done.initialising).init_state = ClassInitState::Initialised;
    if (frames.size() == 1) {
      drop_frame(vm, done);
      frames.pop_back();
      goto finished;
    }
    if (!done.initialising) {
      Frame& caller = frames[frames.size() - 2];
      const std::vector<uint8_t>& caller_code = caller.code->code;
      if (caller.pc >= caller_code.size()) bad_pc(int64_t(caller.pc), caller_code.size());
      const uint8_t op = caller_code[caller.pc];
      caller.pc += (op == static_cast<uint8_t>(Op::Invokeinterface) || op == static_cast<uint8_t>(Op::Invokedynamic))
                       ? 5
                       : 3;
      if (done.result_override) {
        caller.stack.push_back(*done.result_override);
      } else if (has_value) {
        caller.stack.push_back(ret_value);
      }
    }
    drop_frame(vm, done);
    frames.pop_back();
    LOAD();
    DISPATCH();
  }

    // ---- Exceptions and monitors.
    CASE(Athrow) : {
      NEED_STACK(1);
      const Value& v = sp[-1];
      CHECK(v, Ref, "reference");
      if (KV_UNLIKELY(v.ref == 0)) THROW("java/lang/NullPointerException", std::nullopt);
      // The throwable stays on the stack while it is delivered, so it is reachable from a
      // root whatever the delivery allocates; delivery replaces the stack anyway.
      DELIVER(v.ref);
    }
    CASE(Monitorenter) : {
      if (KV_UNLIKELY(sp == sb)) fatal("stack");
      const Value& v = sp[-1];
      CHECK(v, Ref, "reference");
      if (KV_UNLIKELY(v.ref == 0)) THROW("java/lang/NullPointerException", std::nullopt);
      if (KV_UNLIKELY(!monitor_enter(vm, thread, v.ref, 0))) {
        SAVE();
        budget = left;
        return SliceEnd::Blocked;
      }
      --sp;
      ++pc;
      DISPATCH();
    }
    CASE(Monitorexit) : {
      NEED_STACK(1);
      const Value& v = sp[-1];
      CHECK(v, Ref, "reference");
      if (KV_UNLIKELY(v.ref == 0)) THROW("java/lang/NullPointerException", std::nullopt);
      if (KV_UNLIKELY(!monitor_exit(vm, thread, v.ref))) {
        THROW("java/lang/IllegalMonitorStateException", std::nullopt);
      }
      --sp;
      ++pc;
      DISPATCH();
    }

    // ---- Pseudo-instructions of the load-time passes.
    CASE(FoldI8) : {
      NEED(2);
      if (KV_UNLIKELY(pc[1] < 3)) fatal("fold skip " + std::to_string(pc[1]) + " too short");
      PUSH(Value::make_int(int8_t(pc[2])));
      JUMP_TO(int64_t(pc - code) + pc[1]);
    }
    CASE(FoldI16) : {
      NEED(3);
      if (KV_UNLIKELY(pc[1] < 4)) fatal("fold skip " + std::to_string(pc[1]) + " too short");
      PUSH(Value::make_int(s16_at(pc + 2)));
      JUMP_TO(int64_t(pc - code) + pc[1]);
    }
    CASE(FoldI32) : {
      NEED(5);
      if (KV_UNLIKELY(pc[1] < 6)) fatal("fold skip " + std::to_string(pc[1]) + " too short");
      PUSH(Value::make_int(s32_at(pc + 2)));
      JUMP_TO(int64_t(pc - code) + pc[1]);
    }
    CASE(Fastscan) : {
      SAVE();
      if (!fastscan_execute(vm, frames.back())) raise(ctx, "java/lang/VerifyError", "opcode 0xfe");
      LOAD();
      DISPATCH();
    }

#ifdef KV_COMPUTED_GOTO
    // A private opcode of quickened code met by the checked handlers runs the instruction it
    // stands in for. The same byte in a method's own code is no instruction.
  op_quick : {
    // Raw data(): pc lies inside the code, whose sealed copy has the quickened copy's length.
    const uint8_t original = f->code->sealed.data()[size_t(pc - code)];
    if (KV_UNLIKELY(original == *pc)) goto op_unassigned;
    goto* kDispatch.data()[original];
  }

    // ---- Proven code. The proof fixed the depth and the kinds of every operand, so these
    // handlers neither test the stack's room nor the values' tags. Each one still writes whole
    // values, tag included, so the collector reads every slot right even if a caller handed a
    // proven method something else; whatever touches the heap keeps its null, handle and bounds
    // tests, and anything unusual goes to the checked handler of the same opcode.
#define FPUSH(expr) \
  do {              \
    *sp = (expr);   \
    ++sp;           \
  } while (0)
// A value copied from a slot moves as its tag and its payload, never as one 16-byte block:
// slots are written that way (a tag byte, then the payload), and a wide load across two
// narrower stores is not forwarded from them and waits for them to reach the cache.
#define FMOVE(to, from)              \
  do {                               \
    const Value& from_ = (from);      \
    const ValueTag t_ = from_.tag;   \
    const int64_t j_ = from_.j;      \
    Value& to_ = (to);               \
    to_.tag = t_;                    \
    to_.j = j_;                      \
  } while (0)
#define FPUSH_COPY(from) \
  do {                   \
    FMOVE(*sp, from);    \
    ++sp;                \
  } while (0)
#define FCONST(name, expr) \
  fast_##name : {          \
    FPUSH(expr);           \
    ++pc;                  \
    DISPATCH();            \
  }
#define FBIN(name, make, field, fn)                        \
  fast_##name : {                                          \
    sp[-2] = Value::make(fn(sp[-2].field, sp[-1].field));  \
    --sp;                                                  \
    ++pc;                                                  \
    DISPATCH();                                            \
  }
#define FSHIFT_L(name, fn)                                 \
  fast_##name : {                                          \
    sp[-2] = Value::make_long(fn(sp[-2].j, sp[-1].i));     \
    --sp;                                                  \
    ++pc;                                                  \
    DISPATCH();                                            \
  }
#define FDIV(name, make, field, fn)                                                    \
  fast_##name : {                                                                      \
    if (KV_UNLIKELY(sp[-1].field == 0)) THROW("java/lang/ArithmeticException", "/ by zero"); \
    sp[-2] = Value::make(fn(sp[-2].field, sp[-1].field));                              \
    --sp;                                                                              \
    ++pc;                                                                              \
    DISPATCH();                                                                        \
  }
#define FUNARY(name, make, field, fn)           \
  fast_##name : {                               \
    sp[-1] = Value::make(fn(sp[-1].field));     \
    ++pc;                                       \
    DISPATCH();                                 \
  }
#define FLOAD_N(n)                 \
  fast_Load##n : {                 \
    FPUSH_COPY(lp[n]);             \
    ++pc;                          \
    DISPATCH();                    \
  }
#define FSTORE1_N(n)   \
  fast_Store1_##n : {  \
    --sp;              \
    FMOVE(lp[n], *sp); \
    ++pc;              \
    DISPATCH();        \
  }
#define FSTORE2_N(n)             \
  fast_Store2_##n : {            \
    --sp;                        \
    FMOVE(lp[n], *sp);           \
    lp[n + 1] = Value::top();    \
    ++pc;                        \
    DISPATCH();                  \
  }
#define FIF(name, cond)                                       \
  fast_##name : {                                             \
    --sp;                                                     \
    pc += (cond) ? ptrdiff_t(s16_at(pc + 1)) : ptrdiff_t(3);  \
    DISPATCH();                                               \
  }
#define FIF2(name, cond)                                      \
  fast_##name : {                                             \
    sp -= 2;                                                  \
    pc += (cond) ? ptrdiff_t(s16_at(pc + 1)) : ptrdiff_t(3);  \
    DISPATCH();                                               \
  }
// An array instruction's operands: the checked handler takes anything but a live array of
// the expected kind with the index inside it, and throws or fails exactly as it does.
#define FARRAY(above, checked, kind_test)                                            \
  HeapEntry* const ae_ = entry_of(vm.heap, sp[-2 - (above)]);                        \
  const int32_t ai = sp[-1 - (above)].i;                                             \
  if (KV_UNLIKELY(!ae_)) goto checked;                                               \
  HeapEntry& ae = *ae_;                                                              \
  if (KV_UNLIKELY(!(kind_test) || uint32_t(ai) >= ae.data.length())) goto checked;
#define FALOAD(name, kind_test, type, make)                           \
  fast_##name : {                                                     \
    FARRAY(0, op_##name, kind_test)                                   \
    sp[-2] = Value::make(ae.data.elements<type>()[ai]);               \
    --sp;                                                             \
    ++pc;                                                             \
    DISPATCH();                                                       \
  }
#define FASTORE(name, kind_test, type)                                \
  fast_##name : {                                                     \
    FARRAY(1, op_##name, kind_test)                                   \
    ae.data.elements<type>()[ai] = static_cast<type>(sp[-1].i);       \
    sp -= 3;                                                          \
    ++pc;                                                             \
    DISPATCH();                                                       \
  }

    FCONST(AconstNull, Value::make_ref(0))
    FCONST(IconstM1, Value::make_int(-1))
    FCONST(Iconst0, Value::make_int(0))
    FCONST(Iconst1, Value::make_int(1))
    FCONST(Iconst2, Value::make_int(2))
    FCONST(Iconst3, Value::make_int(3))
    FCONST(Iconst4, Value::make_int(4))
    FCONST(Iconst5, Value::make_int(5))
    FCONST(Lconst0, Value::make_long(0))
    FCONST(Lconst1, Value::make_long(1))
  fast_Bipush : {
    FPUSH(Value::make_int(int8_t(pc[1])));
    pc += 2;
    DISPATCH();
  }
  fast_Sipush : {
    FPUSH(Value::make_int(s16_at(pc + 1)));
    pc += 3;
    DISPATCH();
  }
  fast_Load : {
    FPUSH_COPY(lp[pc[1]]);
    pc += 2;
    DISPATCH();
  }
    FLOAD_N(0)
    FLOAD_N(1)
    FLOAD_N(2)
    FLOAD_N(3)
  fast_Store1 : {
    --sp;
    FMOVE(lp[pc[1]], *sp);
    pc += 2;
    DISPATCH();
  }
  fast_Store2 : {
    --sp;
    FMOVE(lp[pc[1]], *sp);
    lp[pc[1] + 1] = Value::top();
    pc += 2;
    DISPATCH();
  }
    FSTORE1_N(0)
    FSTORE1_N(1)
    FSTORE1_N(2)
    FSTORE1_N(3)
    FSTORE2_N(0)
    FSTORE2_N(1)
    FSTORE2_N(2)
    FSTORE2_N(3)
  fast_Iinc : {
    Value& v = lp[pc[1]];
    v = Value::make_int(jarith::iadd(v.i, int8_t(pc[2])));
    pc += 3;
    DISPATCH();
  }
  fast_Dup : {
    FMOVE(*sp, sp[-1]);
    ++sp;
    ++pc;
    DISPATCH();
  }
  // The shapes that depend on the values' categories leave proven running until the frame is
  // next taken up, so that a category the proof did not foresee can never move the depth.
  // Quickened code has them as the slot movements the proof found (quick_Shape), which move
  // the depth as proven whatever the values.
  fast_by_kind : {
    tbl = kDispatch.data();
    goto* tbl[*pc];
  }
    FBIN(Iadd, make_int, i, jarith::iadd)
    FBIN(Isub, make_int, i, jarith::isub)
    FBIN(Imul, make_int, i, jarith::imul)
    FBIN(Iand, make_int, i, [](int32_t x, int32_t y) { return x & y; })
    FBIN(Ior, make_int, i, [](int32_t x, int32_t y) { return x | y; })
    FBIN(Ixor, make_int, i, [](int32_t x, int32_t y) { return x ^ y; })
    FBIN(Ishl, make_int, i, jarith::ishl)
    FBIN(Ishr, make_int, i, jarith::ishr)
    FBIN(Iushr, make_int, i, jarith::iushr)
    FDIV(Idiv, make_int, i, jarith::idiv)
    FDIV(Irem, make_int, i, jarith::irem)
    FBIN(Ladd, make_long, j, jarith::ladd)
    FBIN(Lsub, make_long, j, jarith::lsub)
    FBIN(Lmul, make_long, j, jarith::lmul)
    FBIN(Land, make_long, j, [](int64_t x, int64_t y) { return x & y; })
    FBIN(Lor, make_long, j, [](int64_t x, int64_t y) { return x | y; })
    FBIN(Lxor, make_long, j, [](int64_t x, int64_t y) { return x ^ y; })
    FBIN(Lcmp, make_int, j, jarith::lcmp)
    FSHIFT_L(Lshl, jarith::lshl)
    FSHIFT_L(Lshr, jarith::lshr)
    FSHIFT_L(Lushr, jarith::lushr)
    FUNARY(Ineg, make_int, i, jarith::ineg)
    FUNARY(I2l, make_long, i, jarith::i2l)
    FUNARY(L2i, make_int, j, jarith::l2i)
    FUNARY(I2b, make_int, i, jarith::i2b)
    FUNARY(I2c, make_int, i, jarith::i2c)
    FUNARY(I2s, make_int, i, jarith::i2s)
    FIF(Ifeq, sp[0].i == 0)
    FIF(Ifne, sp[0].i != 0)
    FIF(Iflt, sp[0].i < 0)
    FIF(Ifge, sp[0].i >= 0)
    FIF(Ifgt, sp[0].i > 0)
    FIF(Ifle, sp[0].i <= 0)
    FIF2(IfIcmpeq, sp[0].i == sp[1].i)
    FIF2(IfIcmpne, sp[0].i != sp[1].i)
    FIF2(IfIcmplt, sp[0].i < sp[1].i)
    FIF2(IfIcmpge, sp[0].i >= sp[1].i)
    FIF2(IfIcmpgt, sp[0].i > sp[1].i)
    FIF2(IfIcmple, sp[0].i <= sp[1].i)
    FIF2(IfAcmpeq, sp[0].ref == sp[1].ref)
    FIF2(IfAcmpne, sp[0].ref != sp[1].ref)
    FIF(Ifnull, sp[0].ref == 0)
    FIF(Ifnonnull, sp[0].ref != 0)
  fast_Goto : {
    pc += s16_at(pc + 1);
    DISPATCH();
  }
    FALOAD(Iaload, ae.data.kind() == DataKind::Int, int32_t, make_int)
    FALOAD(Baload, uint8_t(ae.data.kind()) <= uint8_t(DataKind::Byte), int8_t, make_int)
    FALOAD(Caload, ae.data.kind() == DataKind::Char, uint16_t, make_int)
    FALOAD(Saload, ae.data.kind() == DataKind::Short, int16_t, make_int)
    FALOAD(Aaload, ae.data.kind() == DataKind::Ref, ObjId, make_ref)
    FASTORE(Iastore, ae.data.kind() == DataKind::Int, int32_t)
    FASTORE(Bastore, uint8_t(ae.data.kind()) <= uint8_t(DataKind::Byte), uint8_t)
    FASTORE(Castore, ae.data.kind() == DataKind::Char, uint16_t)
    FASTORE(Sastore, ae.data.kind() == DataKind::Short, uint16_t)
  // A reference stored where the array's element class takes it for certain: null, an object
  // of that very class, or any object in an array of Object (a Vector's elements); the rest
  // is the checked handler's, with its ArrayStoreException.
  fast_Aastore : {
    FARRAY(1, op_Aastore, ae.data.kind() == DataKind::Ref)
    const Value& v = sp[-1];
    if (KV_UNLIKELY(v.tag != ValueTag::Ref)) goto op_Aastore;
    if (v.ref != 0) {
      const HeapEntry* ve = entry_of(vm.heap, v);
      if (KV_UNLIKELY(!ve || ve->data.kind() == DataKind::Free)) goto op_Aastore;
      const uint32_t component = vm.classes[ae.cls].component;
      if (ve->cls != component) {
        const ClassInfo& cc = vm.classes[component];
        if (cc.super || cc.is_interface() || cc.is_array()) goto op_Aastore;
      }
    }
    ae.data.elements<ObjId>()[ai] = v.ref;
    sp -= 3;
    ++pc;
    DISPATCH();
  }
  fast_Arraylength : {
    Value& v = sp[-1];
    const HeapEntry* e = entry_of(vm.heap, v);
    if (KV_UNLIKELY(!e || !e->data.is_array())) goto op_Arraylength;
    v = Value::make_int(int32_t(e->data.length()));
    ++pc;
    DISPATCH();
  }
  // A resolved instance field of a live instance; the rest is the checked handler's. Run from
  // the quickened copy, the instruction takes its resolved form there (vm/quicken.h).
  fast_Getfield : {
    const uint16_t k = u16_at(pc + 1);
    Value* v = instance_slot(vm.heap, cs, ncs, k, sp[-1]);
    if (KV_UNLIKELY(!v)) goto op_Getfield;
    if (qs && *pc == static_cast<uint8_t>(Op::Getfield)) quicken_field(*f->code, size_t(pc - code), cs[k].slot);
    FMOVE(sp[-1], *v);
    pc += 3;
    DISPATCH();
  }
  fast_Putfield : {
    const uint16_t k = u16_at(pc + 1);
    Value* v = instance_slot(vm.heap, cs, ncs, k, sp[-2]);
    if (KV_UNLIKELY(!v)) goto op_Putfield;
    if (qs && *pc == static_cast<uint8_t>(Op::Putfield)) quicken_field(*f->code, size_t(pc - code), cs[k].slot);
    FMOVE(*v, sp[-1]);
    sp -= 2;
    pc += 3;
    DISPATCH();
  }
  // new of a resolved, initialised class that can have instances takes its quickened form;
  // everything else, and code without a quickened copy, is the checked handler's.
  fast_New : {
    if (qs && *pc == static_cast<uint8_t>(Op::New)) {
      const uint16_t k = u16_at(pc + 1);
      if (k < ncs && cs[k].kind == ConstantSlot::ResolvedClass && cs[k].owner &&
          cs[k].owner->init_state == ClassInitState::Initialised &&
          !(cs[k].owner->access_flags & (kAccInterface | kAccAbstract))) {
        quicken_new(*f->code, size_t(pc - code));
        if (*pc != static_cast<uint8_t>(Op::New)) goto* kFast[*pc];
      }
    }
    goto op_New;
  }
  // An array creation takes its quickened form once its array class is at hand: at once for
  // newarray, once the class constant is resolved for anewarray.
  fast_Newarray : {
    if (qs && *pc == static_cast<uint8_t>(Op::Newarray)) {
      SAVE();
      const std::optional<uint32_t> made = new_array_class(ctx, *pc, pc[1]);
      if (made) quicken_new_array(*f->code, size_t(pc - code), *made, uint8_t(array_kind(vm.classes[*made].array_element)));
      LOAD();
      if (*pc != static_cast<uint8_t>(Op::Newarray)) goto* kFast[*pc];
    }
    goto op_Newarray;
  }
  fast_Anewarray : {
    if (qs && *pc == static_cast<uint8_t>(Op::Anewarray)) {
      const uint16_t k = u16_at(pc + 1);
      if (k < ncs && cs[k].kind == ConstantSlot::ResolvedClass) {
        SAVE();
        const std::optional<uint32_t> made = new_array_class(ctx, *pc, k);
        if (made) quicken_new_array(*f->code, size_t(pc - code), *made, uint8_t(DataKind::Ref));
        LOAD();
        if (*pc != static_cast<uint8_t>(Op::Anewarray)) goto* kFast[*pc];
      }
    }
    goto op_Anewarray;
  }
// A constant already in the class's constant cache; anything else takes the checked handler.
#define FLDC(name, index_expr, step)                                  \
  fast_##name : {                                                     \
    const size_t k = (index_expr);                                    \
    if (KV_LIKELY(k < ncs)) {                                         \
      const ConstantSlot& c = cs[k];                                  \
      if (KV_LIKELY(c.kind == ConstantSlot::Number)) {                \
        sp->tag = c.number_tag;                                       \
        sp->j = int64_t(c.slot);                                      \
        ++sp;                                                         \
        pc += (step);                                                 \
        DISPATCH();                                                   \
      }                                                               \
      if (c.kind == ConstantSlot::InternedString) {                   \
        FPUSH(Value::make_ref(c.string));                             \
        pc += (step);                                                 \
        DISPATCH();                                                   \
      }                                                               \
    }                                                                 \
    goto op_##name;                                                   \
  }
    FLDC(Ldc, pc[1], 2)
    FLDC(LdcW, u16_at(pc + 1), 3)
    FLDC(Ldc2W, u16_at(pc + 1), 3)
  // A resolved static field of an initialised class; the rest is the checked handler's.
  fast_Getstatic : {
    const uint16_t k = u16_at(pc + 1);
    if (KV_UNLIKELY(k >= ncs || cs[k].kind != ConstantSlot::ResolvedField || !cs[k].is_static)) goto op_Getstatic;
    if (KV_UNLIKELY(!cs[k].owner || cs[k].owner->init_state != ClassInitState::Initialised)) goto op_Getstatic;
    ClassInfo& c = *cs[k].owner;
    if (qs && *pc == static_cast<uint8_t>(Op::Getstatic)) quicken_static(*f->code, size_t(pc - code), &c.statics[cs[k].slot]);
    FPUSH_COPY(c.statics[cs[k].slot]);
    pc += 3;
    DISPATCH();
  }
  fast_Putstatic : {
    const uint16_t k = u16_at(pc + 1);
    if (KV_UNLIKELY(k >= ncs || cs[k].kind != ConstantSlot::ResolvedField || !cs[k].is_static)) goto op_Putstatic;
    if (KV_UNLIKELY(!cs[k].owner || cs[k].owner->init_state != ClassInitState::Initialised)) goto op_Putstatic;
    ClassInfo& c = *cs[k].owner;
    if (qs && *pc == static_cast<uint8_t>(Op::Putstatic)) quicken_static(*f->code, size_t(pc - code), &c.statics[cs[k].slot]);
    --sp;
    FMOVE(c.statics[cs[k].slot], *sp);
    pc += 3;
    DISPATCH();
  }
  // ---- Quickened runs (vm/quicken.h). Each costs the budget every instruction of its run;
  // with fewer units left, or where an element load would throw, the run's first instruction
  // runs alone from its original byte.
#define QSTEP(extra)                                   \
  if (KV_UNLIKELY(left < (extra))) goto quick_single;  \
  QAT()
#define QAT() const QuickStep& q = *reinterpret_cast<const QuickStep*>(hot.qx + uintptr_t(pc) * sizeof(QuickStep));
#define QELEM(name, kind_test, type, make)                                              \
  quick_##name : {                                                                      \
    QSTEP(2)                                                                            \
    HeapEntry* const qe_ = entry_of(vm.heap, lp[q.a]);                                  \
    const int32_t qi_ = lp[q.b].i;                                                      \
    if (KV_UNLIKELY(!qe_)) goto quick_single;                                           \
    const ObjectData& ae = qe_->data;                                                   \
    if (KV_UNLIKELY(!(kind_test) || uint32_t(qi_) >= ae.length())) goto quick_single;   \
    FPUSH(Value::make(ae.elements<type>()[qi_]));                                       \
    left -= 2;                                                                          \
    pc += q.len;                                                                        \
    DISPATCH();                                                                         \
  }
#define QCONST(name, fn)                                   \
  quick_##name : {                                         \
    QSTEP(2)                                               \
    FPUSH(Value::make_int(fn(lp[q.a].i, int32_t(q.k))));   \
    left -= 2;                                             \
    pc += q.len;                                           \
    DISPATCH();                                            \
  }
#define QLOCAL(name, fn)                                   \
  quick_##name : {                                         \
    QSTEP(1)                                               \
    sp[-1] = Value::make_int(fn(sp[-1].i, lp[q.a].i));     \
    left -= 1;                                             \
    pc += q.len;                                           \
    DISPATCH();                                            \
  }
#define QIF(name, cond)                                                   \
  quick_##name : {                                                        \
    QSTEP(2)                                                              \
    const int32_t x = lp[q.a].i;                                          \
    const int32_t y = lp[q.b].i;                                          \
    left -= 2;                                                            \
    pc += (cond) ? ptrdiff_t(q.jump) : ptrdiff_t(q.len);                  \
    DISPATCH();                                                           \
  }
    QELEM(ElemI, ae.kind() == DataKind::Int, int32_t, make_int)
    QELEM(ElemB, uint8_t(ae.kind()) <= uint8_t(DataKind::Byte), int8_t, make_int)
    QELEM(ElemC, ae.kind() == DataKind::Char, uint16_t, make_int)
    QELEM(ElemS, ae.kind() == DataKind::Short, int16_t, make_int)
    QELEM(ElemA, ae.kind() == DataKind::Ref, ObjId, make_ref)
  // An element at a local index plus a constant: the load's kind in the step.
  quick_ElemK : {
    QSTEP(4)
    HeapEntry* const qe_ = entry_of(vm.heap, lp[q.a]);
    const int32_t qi_ = jarith::iadd(lp[q.b].i, int32_t(q.k));
    if (KV_UNLIKELY(!qe_)) goto quick_single;
    const ObjectData& ae = qe_->data;
    const DataKind want = DataKind(q.jump);
    const DataKind have = ae.kind();
    if (KV_UNLIKELY(uint32_t(qi_) >= ae.length())) goto quick_single;
    if (KV_LIKELY(have == want && want == DataKind::Int)) {
      FPUSH(Value::make_int(ae.elements<int32_t>()[qi_]));
    } else if (want == DataKind::Boolean && uint8_t(have) <= uint8_t(DataKind::Byte)) {
      FPUSH(Value::make_int(ae.elements<int8_t>()[qi_]));
    } else if (have != want) {
      goto quick_single;
    } else if (want == DataKind::Char) {
      FPUSH(Value::make_int(ae.elements<uint16_t>()[qi_]));
    } else if (want == DataKind::Short) {
      FPUSH(Value::make_int(ae.elements<int16_t>()[qi_]));
    } else if (want == DataKind::Ref) {
      FPUSH(Value::make_ref(ae.elements<ObjId>()[qi_]));
    } else {
      goto quick_single;
    }
    left -= 4;
    pc += q.len;
    DISPATCH();
  }
  // A constant stored at a local index: the store's kind in the step.
  quick_StoreK : {
    QSTEP(3)
    HeapEntry* const qe_ = entry_of(vm.heap, lp[q.a]);
    const int32_t qi_ = lp[q.b].i;
    if (KV_UNLIKELY(!qe_)) goto quick_single;
    ObjectData& ae = qe_->data;
    const DataKind want = DataKind(q.jump);
    const DataKind have = ae.kind();
    if (KV_UNLIKELY(uint32_t(qi_) >= ae.length())) goto quick_single;
    if (want == DataKind::Boolean && uint8_t(have) <= uint8_t(DataKind::Byte)) {
      ae.elements<uint8_t>()[qi_] = uint8_t(q.k);
    } else if (have != want) {
      goto quick_single;
    } else if (want == DataKind::Int) {
      ae.elements<int32_t>()[qi_] = int32_t(q.k);
    } else if (want == DataKind::Char || want == DataKind::Short) {
      ae.elements<uint16_t>()[qi_] = uint16_t(q.k);
    } else {
      goto quick_single;
    }
    left -= 3;
    pc += q.len;
    DISPATCH();
  }
  // An element grown in place by a constant (`a[i]++`): the element kind and the run's count
  // of instructions in the step.
  quick_ElemInc : {
    QAT()
    const uint32_t units = uint32_t(q.jump) >> 8;
    if (KV_UNLIKELY(left < units - 1)) goto quick_single;
    HeapEntry* const qe_ = entry_of(vm.heap, lp[q.a]);
    const int32_t qi_ = lp[q.b].i;
    if (KV_UNLIKELY(!qe_)) goto quick_single;
    ObjectData& ae = qe_->data;
    const DataKind kind = DataKind(q.jump & 0xFF);
    if (KV_UNLIKELY(ae.kind() != kind || uint32_t(qi_) >= ae.length())) goto quick_single;
    if (KV_LIKELY(kind == DataKind::Int)) {
      int32_t& e = ae.elements<int32_t>()[qi_];
      e = jarith::iadd(e, int32_t(q.k));
    } else if (kind == DataKind::Byte) {
      int8_t& e = ae.elements<int8_t>()[qi_];
      e = int8_t(jarith::iadd(e, int32_t(q.k)));
    } else if (kind == DataKind::Char) {
      uint16_t& e = ae.elements<uint16_t>()[qi_];
      e = uint16_t(jarith::iadd(e, int32_t(q.k)));
    } else {
      int16_t& e = ae.elements<int16_t>()[qi_];
      e = int16_t(jarith::iadd(e, int32_t(q.k)));
    }
    left -= units - 1;
    pc += q.len;
    DISPATCH();
  }
  quick_LengthOf : {
    QAT()
    const HeapEntry* e = entry_of(vm.heap, lp[q.a]);
    if (q.k != 0) {
      // The value under it compared with the length, and the branch taken or not.
      if (KV_UNLIKELY(left < 2 || !e || !e->data.is_array())) goto quick_single;
      const bool taken = if_k_taken(uint8_t(q.k), sp[-1].i, int32_t(e->data.length()));
      --sp;
      left -= 2;
      pc += taken ? ptrdiff_t(q.b) + s16_at(pc + q.b + 1) : ptrdiff_t(q.len);
      DISPATCH();
    }
    if (KV_UNLIKELY(left < 1 || !e || !e->data.is_array())) goto quick_single;
    FPUSH(Value::make_int(int32_t(e->data.length())));
    left -= 1;
    pc += q.len;
    DISPATCH();
  }
    QCONST(AddK, jarith::iadd)
    QCONST(SubK, jarith::isub)
    QCONST(MulK, jarith::imul)
    QCONST(AndK, [](int32_t x, int32_t y) { return x & y; })
    QCONST(OrK, [](int32_t x, int32_t y) { return x | y; })
    QCONST(XorK, [](int32_t x, int32_t y) { return x ^ y; })
    QCONST(ShlK, jarith::ishl)
    QCONST(ShrK, jarith::ishr)
    QCONST(UshrK, jarith::iushr)
    QLOCAL(AddL, jarith::iadd)
    QLOCAL(SubL, jarith::isub)
    QLOCAL(MulL, jarith::imul)
    QLOCAL(AndL, [](int32_t x, int32_t y) { return x & y; })
    QLOCAL(OrL, [](int32_t x, int32_t y) { return x | y; })
    QLOCAL(XorL, [](int32_t x, int32_t y) { return x ^ y; })
    QLOCAL(ShlL, jarith::ishl)
    QLOCAL(ShrL, jarith::ishr)
    QLOCAL(UshrL, jarith::iushr)
    QIF(IfEq, x == y)
    QIF(IfNe, x != y)
    QIF(IfLt, x < y)
    QIF(IfGe, x >= y)
    QIF(IfGt, x > y)
    QIF(IfLe, x <= y)
  quick_IfK : {
    QSTEP(2)
    const bool taken = if_k_taken(uint8_t(q.k), lp[q.a].i, q.jump);
    left -= 2;
    pc += taken ? ptrdiff_t(q.b) + s16_at(pc + q.b + 1) : ptrdiff_t(q.len);
    DISPATCH();
  }
  quick_IfZ : {
    QSTEP(1)
    const bool taken = if_k_taken(uint8_t(q.k), lp[q.a].i, 0);
    left -= 1;
    pc += taken ? ptrdiff_t(q.b) + s16_at(pc + q.b + 1) : ptrdiff_t(q.len);
    DISPATCH();
  }
  quick_IincGoto : {
    QSTEP(1)
    Value& v = lp[q.a];
    v = Value::make_int(jarith::iadd(v.i, int32_t(q.k)));
    left -= 1;
    pc += q.jump;
    DISPATCH();
  }
  // The resolved field instructions: the slot is the step's; an object that is no live
  // instance with the slot (null among them) is the original instruction's to fail on. A
  // class's statics never move, and a class once initialised stays so.
#define QFIELD(object_value)                                                               \
  HeapEntry* const qe_ = entry_of(vm.heap, object_value);                                  \
  if (KV_UNLIKELY(!qe_ || qe_->data.kind() != DataKind::Instance || uint32_t(q.jump) >= qe_->data.length())) \
    goto quick_single;                                                                     \
  Value& field = qe_->data.fields()[uint32_t(q.jump)];
  quick_Getfield : {
    QAT()
    QFIELD(sp[-1])
    FMOVE(sp[-1], field);
    pc += 3;
    DISPATCH();
  }
  quick_Putfield : {
    QAT()
    QFIELD(sp[-2])
    FMOVE(field, sp[-1]);
    sp -= 2;
    pc += 3;
    DISPATCH();
  }
  quick_LoadGetfield : {
    QSTEP(1)
    QFIELD(lp[q.a])
    FPUSH_COPY(field);
    left -= 1;
    pc += q.len;
    DISPATCH();
  }
  quick_LoadDupGetfield : {
    QSTEP(2)
    QFIELD(lp[q.a])
    FPUSH_COPY(lp[q.a]);
    FPUSH_COPY(field);
    left -= 2;
    pc += q.len;
    DISPATCH();
  }
  quick_LocalsPutfield : {
    QSTEP(2)
    QFIELD(lp[q.a])
    FMOVE(field, lp[q.b]);
    left -= 2;
    pc += q.len;
    DISPATCH();
  }
  // Six instructions: the field's int is read, added to and written back in place.
  quick_FieldAdd : {
    QSTEP(5)
    QFIELD(lp[q.a])
    const int32_t by = q.b == 0xFF ? int32_t(q.k) : lp[q.b].i;
    field = Value::make_int(jarith::iadd(field.i, by));
    left -= 5;
    pc += q.len;
    DISPATCH();
  }
  // A static's address is its step's (quicken_static).
  quick_Getstatic : {
    QAT()
    FPUSH_COPY(*static_cast<const Value*>(static_slot_of(q)));
    pc += 3;
    DISPATCH();
  }
  quick_Putstatic : {
    QAT()
    --sp;
    FMOVE(*static_cast<Value*>(static_slot_of(q)), *sp);
    pc += 3;
    DISPATCH();
  }
  // new of an initialised class; an allocation that may have to collect first is the checked
  // handler's. Allocating never collects, so the stack need not be written back around it.
#define QNEW()                                                                       \
  const ConstantSlot& qc_ = cs[u16_at(pc + 1)];                                      \
  const ClassInfo& qk_ = *qc_.owner;                                                 \
  if (KV_UNLIKELY(heap_room_needs_check(vm, instance_estimate(qk_)))) goto op_New;   \
  const Value made = Value::make_ref(heap_alloc_instance(vm.heap, qc_.cls, qk_.instance_template));
  quick_New : {
    QNEW()
    FPUSH(made);
    pc += 3;
    DISPATCH();
  }
  quick_NewDup : {
    if (KV_UNLIKELY(left < 1)) goto quick_single;
    QNEW()
    FPUSH(made);
    FPUSH(made);
    left -= 1;
    pc += 4;
    DISPATCH();
  }
  // An array of the step's class: a negative length, an allocation that may have to collect
  // first, and a machine being cut off are the original instruction's, as is every one under
  // the collection stress test, which collects at each of them.
  quick_NewArray : {
    QAT()
    const int32_t count = sp[-1].i;
    const DataKind kind = DataKind(q.a);
#ifdef KV_GC_STRESS
    goto quick_single;
#endif
    if (KV_UNLIKELY(count < 0 || heap_room_needs_check(vm, uint64_t(count) * element_bytes(kind)) ||
                    (vm.cut_off && vm.cut_off->load(std::memory_order_relaxed)))) {
      goto quick_single;
    }
    sp[-1] = Value::make_ref(heap_alloc_array(vm.heap, uint32_t(q.jump), kind, uint32_t(count)));
    pc += q.len;
    DISPATCH();
  }
  quick_Dup2Pair : {
    FMOVE(sp[0], sp[-2]);
    FMOVE(sp[1], sp[-1]);
    sp += 2;
    ++pc;
    DISPATCH();
  }
  quick_Shape : {
    QAT()
    switch (StackShape(q.a)) {
      case StackShape::Pop1: sp -= 1; break;
      case StackShape::Pop2: sp -= 2; break;
      case StackShape::Dup1:
        FMOVE(sp[0], sp[-1]);
        sp += 1;
        break;
      case StackShape::Dup2:
        FMOVE(sp[0], sp[-2]);
        FMOVE(sp[1], sp[-1]);
        sp += 2;
        break;
      case StackShape::X1: {
        const Value a = sp[-1], b = sp[-2];
        sp[-2] = a;
        sp[-1] = b;
        sp[0] = a;
        sp += 1;
        break;
      }
      case StackShape::X2: {
        const Value a = sp[-1], b = sp[-2], c = sp[-3];
        sp[-3] = a;
        sp[-2] = c;
        sp[-1] = b;
        sp[0] = a;
        sp += 1;
        break;
      }
      case StackShape::TwoX1: {
        const Value a = sp[-1], b = sp[-2], c = sp[-3];
        sp[-3] = b;
        sp[-2] = a;
        sp[-1] = c;
        sp[0] = b;
        sp[1] = a;
        sp += 2;
        break;
      }
      case StackShape::TwoX2: {
        const Value a = sp[-1], b = sp[-2], c = sp[-3], d = sp[-4];
        sp[-4] = b;
        sp[-3] = a;
        sp[-2] = d;
        sp[-1] = c;
        sp[0] = b;
        sp[1] = a;
        sp += 2;
        break;
      }
      default: goto fast_by_kind;
    }
    ++pc;
    DISPATCH();
  }
  quick_single : {
    goto* kFast.data()[f->code->sealed.data()[size_t(pc - code)]];
  }
    // The return of a leaf run without a frame: the value, if any, where the arguments were,
    // and the caller, proven at its invoke, goes on proven after it.
  leaf_value_return : {
    const Value v = sp[-1];
    sp = hot.leaf_sp;
    *sp++ = v;
    goto leaf_resume;
  }
  leaf_void_return : {
    sp = hot.leaf_sp;
    goto leaf_resume;
  }
  leaf_resume : {
    pc = hot.leaf_pc;
    lp = hot.leaf_lp;
    code = hot.leaf_code;
    qs = hot.leaf_qs;
    hot.qx = step_bias(qs, code);
    cs = hot.leaf_cs;
    ncs = hot.leaf_ncs;
    tbl = kFast.data();
    DISPATCH();
  }
  leaf_none : {
    fatal("not an instruction of a leaf");
  }
#undef QSTEP
#undef QAT
#undef QFIELD
#undef QNEW
#undef QELEM
#undef QCONST
#undef QLOCAL
#undef QIF
#undef FLDC
#undef FPUSH
#undef FPUSH_COPY
#undef FMOVE
#undef FCONST
#undef FBIN
#undef FSHIFT_L
#undef FDIV
#undef FUNARY
#undef FLOAD_N
#undef FSTORE1_N
#undef FSTORE2_N
#undef FIF
#undef FIF2
#undef FARRAY
#undef FALOAD
#undef FASTORE
#endif

    UNASSIGNED : {
      if (KV_UNLIKELY(pc >= end)) bad_pc(int64_t(pc - code), len);
      THROW("java/lang/VerifyError", "opcode " + hex(*pc));
    }
  }

#ifdef KV_COMPUTED_GOTO
budget_spent:
  goto paused;
#else
slow_dispatch:
  if (left == 0) goto paused;
  bad_pc(int64_t(pc - code), len);
#endif

paused:
  SAVE();
  budget = left;
  return SliceEnd::Paused;

finished:
  budget = left;
  return SliceEnd::Finished;

#undef SAVE
#undef LOAD
#undef PROVEN_TABLE
#undef IS_PROVEN
#undef LEAF_TABLE
#undef DISPATCH
#undef CASE
#undef UNASSIGNED
#undef NEED
#undef NEED_STACK
#undef ENSURE
#undef PUSH
#undef CHECK
#undef LOCAL
#undef THROW
#undef DELIVER
#undef JUMP_TO
#undef BRANCH
#undef SLOW
#undef INIT_STEP
#undef BIN_I
#undef BIN_L
#undef BIN_F
#undef BIN_D
#undef DIV_I
#undef DIV_L
#undef SHIFT_L
#undef CMP
#undef UNARY
#undef IF_ZERO
#undef IF_ICMP
#undef LOAD_N
#undef STORE_AT
#undef ARRAY_OPERANDS
#undef ARRAY_LOAD
#undef ARRAY_STORE
#undef FIELD_SLOT
#undef METHOD_SLOT
#undef CLASS_SLOT
#undef DO_INVOKE
#undef FAST_INVOKE
#undef CALL_WITHOUT_FRAME
#undef CALL_ENTERED
}

}  // namespace kv
