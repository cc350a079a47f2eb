/*
 * Carries out method calls: it picks the target method, takes the monitor of a synchronized one,
 * and then either runs a native at once or pushes a frame for the loop to run. Arguments stay on
 * the caller's stack until the call is certain to go ahead, and pc stays on the invoke instruction
 * while a pushed callee runs. Each frame's depth_slots is the running total for its thread, which
 * the limit checks read from the top frame. A monitor entered here is handed to the new frame or
 * given back on the error paths.
 */
#include "vm/text.h"
#include "vm/invoke.h"

#include <array>
#include <cstring>

#include "vm/exceptions.h"
#include "vm/fatal.h"
#include "vm/gc.h"
#include "vm/init.h"
#include "vm/objects.h"
#include "vm/sched.h"

namespace kv {

namespace {

// Tested on the flags of a class. The same bit in a method's flags means synchronized, so the two
// must not be mixed.
constexpr uint16_t kAccSuper = 0x0020;

// Up to this many arguments are copied for a native into a fixed array; a 25th makes call_native
// use a vector instead.
constexpr size_t kScratchArgs = 24;

inline bool is_cat2(const Value& v) { return v.tag == ValueTag::Long || v.tag == ValueTag::Double; }

// A long or double is one entry on the operand stack but two locals, the second a filler: the
// arguments int 5 and long 7 become the locals 5, 7, top.
void push_argument(std::vector<Value>& locals, const Value& v) {
  locals.push_back(v);
  if (v.tag == ValueTag::Long || v.tag == ValueTag::Double) locals.push_back(Value::top());
}

// The length of the invoke instruction at pc: five bytes for invokeinterface and invokedynamic,
// three for the others. It must be asked while pc is still on that instruction.
size_t advance_of(const Frame& f) {
  uint8_t op = f.pc < f.code->code.size() ? f.code->code[f.pc] : 0;
  return (op == 0xB9 || op == 0xBA) ? 5 : 3;
}

void deliver(Vm& vm, size_t thread, std::vector<Frame>& frames, const char* cls,
             std::optional<std::string> msg) {
  ObjId e = msg ? throw_new(vm, frames, cls, std::string_view(*msg)) : throw_new(vm, frames, cls);
  throw_in_thread(vm, thread, frames, e);
}

void block_on_monitor(Vm& vm, size_t thread, ObjId object, uint32_t saved_count) {
  ThreadState& st = vm.threads[thread].state;
  // The whole state is reset first, so no field of an earlier wait survives into this one.
  st = ThreadState{};
  st.tag = ThreadState::BlockedOnMonitor;
  st.object = object;
  st.saved_count = saved_count;
}

// Pushes the frame of a method called through a native's Invoke outcome.
InvokeResult push_invoked(Vm& vm, size_t thread, std::vector<Frame>& frames, NativeOutcome& out) {
  MethodRef m = out.method;
  if (!m || !m->code) fatal("method has no code");
  ObjId monitor = 0;
  if (m->is_synchronized()) {
    if (m->is_static()) {
      monitor = class_mirror(vm, m->cls);
    } else if (!out.args.empty() && out.args[0].tag == ValueTag::Ref) {
      monitor = out.args[0].ref;
    } else if (!out.args.empty()) {
      fatal("expected reference, got " + value_text(out.args[0]));
    }
  }
  // Frames pushed for a native count toward the limits, so recursion through a native ends in
  // StackOverflowError instead of unbounded growth.
  if (frames.size() > kMaxFrames) {
    deliver(vm, thread, frames, "java/lang/StackOverflowError", std::nullopt);
    return InvokeResult::Continue;
  }
  // The frame is built before the limit check because its cost depends on its locals, which can
  // outnumber max_locals. If it does not fit it is emptied again and never joins the stack.
  Frame f = make_frame(m, out.args);
  if (auto error = frame_limit_exceeded(vm, frames, frame_cost(f))) {
    drop_frame(f);
    deliver(vm, thread, frames, *error, std::nullopt);
    return InvokeResult::Continue;
  }
  f.result_override = out.result_override;
  f.monitor = monitor;
  push_frame(frames, std::move(f));
  // The frame is already pushed, so the invoke cannot simply be run again as in invoke_method. The
  // count of 1 records the single hold this frame needs.
  if (monitor != 0 && !monitor_enter(vm, thread, monitor, 1)) return InvokeResult::Blocked;
  return InvokeResult::Continue;
}

// The monitor, if not 0, has already been entered by the caller, so each way out of this function
// passes a monitor_exit.
InvokeResult call_native(Vm& vm, size_t thread, std::vector<Frame>& frames, MethodInfo* m, size_t n,
                         ObjId monitor) {
  NativeFn fn = bind_native(vm, *m);
  if (!fn) {
    if (monitor) monitor_exit(vm, thread, monitor);
    const ClassInfo& c = class_at(vm, m->cls);
    deliver(vm, thread, frames, "java/lang/UnsatisfiedLinkError", *c.name + "." + *m->name + *m->descriptor);
    return InvokeResult::Continue;
  }
  // Natives allocate without the instructions' heap check. Once that has taken the heap past
  // its ceiling, calls end in OutOfMemoryError until a collection makes room again (the
  // arguments are still on the caller's stack and survive it).
  if (heap_past_ceiling(vm)) [[unlikely]] {
    run_collection(vm, &frames);
    if (heap_past_ceiling(vm)) {
      if (monitor) monitor_exit(vm, thread, monitor);
      deliver(vm, thread, frames, "java/lang/OutOfMemoryError", std::nullopt);
      return InvokeResult::Continue;
    }
  }
  // An index rather than a reference, because the native receives the frames and may make the
  // vector move its records.
  size_t caller_index = frames.size() - 1;
  size_t base = frames[caller_index].stack.size() - n;

  // The native works on a copy, so its arguments stay readable even if the caller's stack changes
  // or moves while it runs.
  std::array<Value, kScratchArgs> scratch;
  std::vector<Value> big;
  std::span<const Value> args;
  {
    const Value* src = frames[caller_index].stack.data() + base;
    if (n <= kScratchArgs) {
      std::copy(src, src + n, scratch.begin());
      args = std::span<const Value>(scratch.data(), n);
    } else {
      big.assign(src, src + n);
      args = big;
    }
  }
  CallingThread caller{frames, thread};
  NativeOutcome out = fn(vm, caller, args);
  // Released whatever the outcome. After Retry the instruction runs again and enters the monitor
  // anew.
  if (monitor) monitor_exit(vm, thread, monitor);

  Frame& f = frames[caller_index];
  // The outcomes differ in what stays on the caller's frame. Return, Yield, Block, Invoke and Halt
  // drop the arguments; Retry and Park keep both the arguments and pc, so the same invoke can run
  // again.
  switch (out.kind) {
    case NativeOutcome::Return:
      f.stack.resize(base);
      f.pc += advance_of(f);
      if (out.result) f.stack.push_back(*out.result);
      return InvokeResult::Continue;
    case NativeOutcome::Throw:
      throw_in_thread(vm, thread, frames, out.thrown);
      return InvokeResult::Continue;
    case NativeOutcome::Block:
      f.stack.resize(base);
      // pc itself stays on the invoke while the thread is blocked; the place to go on is kept
      // apart in the thread record.
      vm.threads[thread].resume_pc = f.pc + advance_of(f);
      return InvokeResult::Blocked;
    case NativeOutcome::Yield:
      f.stack.resize(base);
      f.pc += advance_of(f);
      return InvokeResult::EndSlice;
    case NativeOutcome::Retry:
      return InvokeResult::Continue;
    case NativeOutcome::Park:
      return InvokeResult::Blocked;
    case NativeOutcome::Invoke:
      f.stack.resize(base);
      return push_invoked(vm, thread, frames, out);
    case NativeOutcome::Halt:
      f.stack.resize(base);
      return InvokeResult::EndSlice;
  }
  return InvokeResult::Continue;
}

// An entry for a resolved method not in the table yet, where its probe from dispatch_hash
// first finds a free entry.
void place_dispatch(std::vector<ClassInfo::Dispatch>& table, const ClassInfo::Dispatch& d) {
  // The mask works only for a size that is a power of two, and the probe ends only if some entry
  // is free. select_and_keep provides both with sizes 4, 8, 16 and so on, at most half full.
  const size_t mask = table.size() - 1;
  size_t i = dispatch_hash(d.resolved, mask);
  while (table[i].resolved) i = (i + 1) & mask;
  table[i] = d;
}

// The mask covers public, private and protected; with none of the three set, access is limited to
// the package.
bool is_package_private(const MethodInfo& m) { return (m.access_flags & 0x0007) == 0; }

// The class's package as a number, given on first use: equal numbers, the same package.
uint32_t package_id(Vm& vm, uint32_t cls) {
  ClassInfo& c = vm.classes[cls];
  // Zero means no number has been given yet, so numbering starts at 1. "java/lang/String" is filed
  // under "java/lang", and try_emplace returns the existing number if another class of that
  // package came first.
  if (c.package == 0) {
    std::string_view name = *c.name;
    size_t slash = name.rfind('/');
    std::string package(slash == std::string_view::npos ? std::string_view() : name.substr(0, slash));
    c.package = vm.package_ids.try_emplace(std::move(package), uint32_t(vm.package_ids.size() + 1)).first->second;
  }
  return c.package;
}

}  // namespace

// The argument is a copy that holds its own reference, so resetting first cannot lose the method
// even when it came from this very holder. A null argument just leaves the holder empty.
KeptMethod& KeptMethod::operator=(MethodRef m) {
  reset();
  if (m) p_ = new MethodRef(std::move(m));
  return *this;
}

// The pointer is cleared before the delete, so a second release finds null and does nothing.
void KeptMethod::release() {
  delete std::exchange(p_, nullptr);
}

void MemoCallDelete::operator()(MemoCall* call) const { delete call; }

// Builds a frame that owns its values and its method, for calls whose arguments do not lie on a
// caller's stack. depth_slots is left to push_frame.
Frame make_frame(const MethodRef& method, std::span<const Value> args) {
  if (!method || !method->code) fatal("method has no code");
  Frame f;
  const Code& code = *method->code;
  std::vector<Value> locals;
  locals.reserve(std::max<size_t>(code.max_locals, args.size() * 2));
  for (const Value& v : args) push_argument(locals, v);
  while (locals.size() < code.max_locals) locals.push_back(Value::top());
  f.locals = locals;
  f.stack.make_room(code.max_stack);
  f.method = method.get();
  f.code = method->code.get();
  f.owner = method;
  return f;
}

// Must agree with the sum invoke_method works out before it has a frame: locals, declared stack
// and a fixed charge for the record. With 3 locals and a max_stack of 2, that is 5 plus the
// charge.
uint64_t frame_cost(const Frame& frame) {
  return frame.locals.size() + (frame.code ? frame.code->max_stack : 0) + kFrameRecordSlots;
}

// The thread's own limit is tested first, so a call that breaks both ends in StackOverflowError. A
// total exactly at a limit still fits.
std::optional<const char*> frame_limit_exceeded(const Vm& vm, const std::vector<Frame>& frames, uint64_t cost) {
  uint64_t depth = (frames.empty() ? 0 : frames.back().depth_slots) + cost;
  if (depth > kMaxThreadFrameSlots) return "java/lang/StackOverflowError";
  if (depth + vm.frame_slots_elsewhere > kMaxMachineFrameSlots) return "java/lang/OutOfMemoryError";
  return std::nullopt;
}

void push_frame(std::vector<Frame>& frames, Frame frame) {
  // As a running total, this needs no subtraction when a frame goes: the frame below already holds
  // the right sum, including what its own stack has grown by.
  frame.depth_slots = (frames.empty() ? 0 : frames.back().depth_slots) + frame_cost(frame);
  frames.push_back(std::move(frame));
}

// Locals and stack are let go before the block, since they may be views into it, and the method
// and code pointers before the owner that keeps them valid.
void drop_frame(Frame& frame) {
  frame.locals = LocalSlots();
  frame.stack = ValueStack();
  frame.block.reset();
  frame.method = nullptr;
  frame.code = nullptr;
  frame.owner.reset();
  frame.memo_call.reset();
}

// Turns the arguments on the caller's stack into the callee's first locals, in place where the
// block has room, with the callee's operand stack right behind them. The caller must already have
// checked the limits; depth is stored as given. The frame gets no owner here.
Frame& push_call_frame(Vm& vm, std::vector<Frame>& frames, MethodInfo* m, size_t n, uint64_t depth) {
  Frame& caller = frames.back();
  const Code& code = *m->code;
  const size_t base = caller.stack.size() - n;
  // A long or double argument is one stack entry and two locals.
  size_t k = n;
  for (size_t i = 0; i < n; ++i) k += is_cat2(caller.stack[base + i]);
  // The larger of the two, so arguments that need more locals than the code declares still have
  // their place.
  const size_t nl = std::max<size_t>(code.max_locals, k);
  const size_t need = nl + code.max_stack;
  if (!caller.stack.limit() && !caller.block) {
    // A frame of its own values gets a block for its stack, where its calls then lie.
    std::unique_ptr<ValueBlock> own = FramePools::fresh(std::max(2 * (caller.stack.room() + need), FramePools::kFirstBlockValues));
    caller.stack.move_into(own->begin(), own->end());
    caller.block = std::move(own);
  }
  // Read only now, because the move above changes where the caller's values lie.
  Value* args = caller.stack.data() + base;
  Value* limit = caller.stack.limit();
  std::unique_ptr<ValueBlock> block;
  Value* at = args;
  // Without enough room up to the block's end, the callee starts in a block from the pool, and its
  // arguments must be copied there even if none is a long or double.
  if (!limit || size_t(limit - args) < need) {
    block = vm.frame_pools.take(need);
    at = block->begin();
    limit = block->end();
  }
  // Spread from the last argument down, so that in place no argument is written over before
  // it has moved.
  if (k != n || at != args) {
    // For an int and a long, n is 2 and k is 3: the filler goes to slot 2, the long to slot 1 and
    // the int to slot 0.
    Value* out = at + k;
    for (size_t i = n; i-- > 0;) {
      if (is_cat2(args[i])) *--out = Value::top();
      *--out = args[i];
    }
  }
  // The space may still hold old stack values; the locals past the arguments must not start with
  // them.
  for (Value* v = at + k; v < at + nl; ++v) *v = Value::top();
  caller.stack.set_depth(base);
  Frame& f = frames.emplace_back();  // the caller's record may move
  f.locals.bind(at, nl);
  f.stack.bind(at + nl, code.max_stack, limit);
  f.block = std::move(block);
  f.code = &code;
  f.method = m;
  f.depth_slots = depth;
  return f;
}

// A free monitor is taken with count 1 and one already held by this thread is counted up, so each
// enter needs its own exit. On false the thread is already marked as blocked, and the caller has
// to report Blocked.
bool monitor_enter(Vm& vm, size_t thread, ObjId object, uint32_t blocked_saved_count) {
  Monitor& m = vm.monitors[object];
  if (!m.owner) {
    m.owner = thread;
    m.count = 1;
    return true;
  }
  if (*m.owner == thread) {
    ++m.count;
    return true;
  }
  block_on_monitor(vm, thread, object, blocked_saved_count);
  return false;
}

// The argument count n is in stack entries and includes the receiver. The monitor is taken before
// the method is known to be callable, which is why the failures below give it back.
InvokeResult invoke_method(Vm& vm, size_t thread, std::vector<Frame>& frames, MethodInfo* m, size_t n) {
  check_cut_off(vm);
  if (frames.empty()) fatal("invoke without a frame");
  Frame& top = frames.back();
  if (top.stack.size() < n) fatal("stack");
  size_t base = top.stack.size() - n;

  ObjId monitor = 0;
  if (m->is_synchronized()) {
    if (m->is_static()) {
      monitor = class_mirror(vm, m->cls);
    } else {
      const Value& receiver = top.stack[base];
      if (receiver.tag != ValueTag::Ref || receiver.ref == 0) fatal("expected reference, got " + value_text(receiver));
      monitor = receiver.ref;
    }
    // Nothing has been popped and pc has not moved, so the invoke can run again in full; hence the
    // saved count of 0.
    if (!monitor_enter(vm, thread, monitor, 0)) return InvokeResult::Blocked;
  }

  if (m->is_native()) return call_native(vm, thread, frames, m, n, monitor);

  if (m->is_abstract() || !m->code) {
    if (monitor) monitor_exit(vm, thread, monitor);
    deliver(vm, thread, frames, "java/lang/AbstractMethodError", dotted(*class_at(vm, m->cls).name) + "." + *m->name);
    return InvokeResult::Continue;
  }
  const Code& code = *m->code;
  const uint64_t locals = frame_locals(code, n);
  const uint64_t depth = top.depth_slots + locals + code.max_stack + kFrameRecordSlots;
  if (!frame_fits(vm, frames, depth)) {
    if (monitor) monitor_exit(vm, thread, monitor);
    // Tells which limit was broken: if the frame count and the thread's own slots are within
    // bounds, the machine's total is what ran out.
    const bool whole_machine = frames.size() <= kMaxFrames && depth <= kMaxThreadFrameSlots;
    deliver(vm, thread, frames, whole_machine ? "java/lang/OutOfMemoryError" : "java/lang/StackOverflowError",
            std::nullopt);
    return InvokeResult::Continue;
  }

  // A method whose body is a lone return (Object's constructor, at the end of every
  // constructor chain) needs no frame once it is known that its frame would have fitted, so
  // the limits still end such a call in their errors.
  if (m->empty_body) {
    // Does what a call and its return would do together: the arguments go and pc moves past the
    // invoke.
    top.stack.set_depth(base);
    top.pc += advance_of(top);
    return InvokeResult::Continue;
  }

  push_call_frame(vm, frames, m, n, depth).monitor = monitor;
  return InvokeResult::Continue;
}

// For callers that hold a counted reference: a frame pushed for this method takes a share, so the
// method outlives its run. The method is compared because a native may have pushed a frame for a
// different one.
InvokeResult invoke_method(Vm& vm, size_t thread, std::vector<Frame>& frames, const MethodRef& m, size_t n) {
  const size_t depth = frames.size();
  InvokeResult r = invoke_method(vm, thread, frames, m.get(), n);
  for (size_t i = depth; i < frames.size(); ++i) {
    if (frames[i].method == m.get() && !frames[i].owner) frames[i].owner = m;
  }
  return r;
}

// A found function is kept in the method, so the key, such as "java/lang/Object.hashCode()I", is
// built once. A miss is not kept and is looked up again on the next call.
NativeFn bind_native(Vm& vm, MethodInfo& method) {
  if (method.native) return method.native;
  std::string key = *class_at(vm, method.cls).name + "." + *method.name + *method.descriptor;
  auto it = vm.natives.find(key);
  if (it == vm.natives.end()) return nullptr;
  method.native = it->second;
  return method.native;
}

MethodInfo* select_virtual(Vm& vm, uint32_t receiver_class, MethodInfo& resolved) {
  MethodRef target = find_method_cached(vm, receiver_class, resolved.member);
  if (!target) return nullptr;
  if (target.get() != &resolved && is_package_private(resolved) &&
      package_id(vm, target->cls) != package_id(vm, resolved.cls)) {
    // A package-private method is not overridden from another package: take the first
    // implementation on the way up that lies in the resolved method's package.
    target = nullptr;
    // Say p/A has a package-private f and q/B extends it with its own f. For a receiver q/B
    // resolved to A's f, B's method is passed over and A's is taken.
    for (std::optional<uint32_t> c = receiver_class; c && !target; c = vm.classes[*c].super) {
      const ClassInfo& info = vm.classes[*c];
      auto it = info.method_map.find(resolved.member);
      if (it == info.method_map.end()) continue;
      const MethodRef& m = info.methods[it->second];
      if (m->is_static() || m->is_abstract()) continue;
      if (m.get() == &resolved || package_id(vm, m->cls) == package_id(vm, resolved.cls)) target = m;
    }
    if (!target) return nullptr;
  }
  return target.get();
}

// Remembers the answer of select_virtual in the receiver's class: in the vtable when the resolved
// method has a slot there, otherwise in a hashed itable. A null answer is not kept.
MethodInfo* select_and_keep(Vm& vm, ClassInfo& receiver, MethodInfo& resolved) {
  if (resolved.vslot >= receiver.vtable_size && !receiver.itable.empty()) {
    // Kept already, past the entry its probe starts at.
    const size_t mask = receiver.itable.size() - 1;
    for (size_t i = dispatch_hash(&resolved, mask); receiver.itable[i].resolved; i = (i + 1) & mask) {
      if (receiver.itable[i].resolved == &resolved) return receiver.itable[i].target;
    }
  }
  MethodInfo* target = select_virtual(vm, receiver.index, resolved);
  if (!target) return nullptr;
  if (resolved.vslot < receiver.vtable_size) {
    if (receiver.vtable.empty()) receiver.vtable.resize(receiver.vtable_size);
    // The entry stores the resolved method beside the target, so a reader can tell which method
    // the answer belongs to.
    receiver.vtable[resolved.vslot] = {&resolved, target};
    return target;
  }
  // The itable stays at most half full, so that most entries sit where they hash to.
  std::vector<ClassInfo::Dispatch>& table = receiver.itable;
  // With size 4, a second entry still fits (2 * 2 = 4) and a third makes it 8. Entries are placed
  // anew because the larger mask changes where they hash to.
  if (2 * (receiver.itable_used + 1) > table.size()) {
    std::vector<ClassInfo::Dispatch> old = std::move(table);
    table.assign(std::max<size_t>(4, old.size() * 2), {});
    for (const ClassInfo::Dispatch& d : old) {
      if (d.resolved) place_dispatch(table, d);
    }
  }
  place_dispatch(table, {&resolved, target});
  ++receiver.itable_used;
  return target;
}

MethodInfo* select_special(Vm& vm, uint32_t c, const MethodRef& m) {
  // Constructors, private methods and the caller's own methods (nearly every invokespecial)
  // are called as resolved, without looking at either class.
  if (m->is_constructor || (m->access_flags & kAccPrivate) || m->cls == c) return m.get();
  const ClassInfo& caller = class_at(vm, c);
  const ClassInfo& declaring = class_at(vm, m->cls);
  // Only a real super call goes on: the caller has the super flag, the method comes from a class
  // it inherits from, and a superclass exists. If C extends B extends A and the reference resolved
  // to A's method, an override in B is found below.
  if (!(caller.access_flags & kAccSuper) || declaring.is_interface() || !is_assignable(vm, c, m->cls) ||
      !caller.super) {
    return m.get();
  }
  MethodRef found = find_method_cached(vm, *caller.super, m->member);
  return found ? found.get() : m.get();
}

// Makes the outer array, then calls itself with the remaining counts for each element: counts 2
// and 3 give one array holding two arrays of 3. The counts must be non-negative and room for all
// levels assured beforehand; multianewarray_slow does both.
ObjId alloc_multi_array(Vm& vm, uint32_t cls, std::span<const int32_t> counts) {
  const ClassInfo& c = class_at(vm, cls);
  if (!c.is_array()) fatal("not an array class");
  if (counts.empty()) fatal("multi-dimensional array without dimensions");
  uint32_t length = static_cast<uint32_t>(counts[0]);
  ObjId outer = heap_alloc(vm.heap, cls, make_array_data(c.array_element, length));
  if (counts.size() > 1 && length > 0 && c.array_element == 'L') {
    uint32_t component = c.component;
    for (uint32_t i = 0; i < length; ++i) {
      ObjId inner = alloc_multi_array(vm, component, counts.subspan(1));
      // The outer entry is looked up again for each element, after the inner allocation, because
      // allocating may move heap entries.
      heap_entry(vm.heap, outer).data.elements<ObjId>()[i] = inner;
    }
  }
  return outer;
}

// A shallow copy: references are copied as they are, so both objects share what they point to. The
// data is complete before heap_alloc runs, and the entry read at the start is not used after it.
ObjId clone_object(Vm& vm, ObjId object) {
  const HeapEntry& e = heap_entry(vm.heap, object);
  uint32_t cls = e.cls;
  ObjectData copy;
  if (e.data.kind() == DataKind::Instance) {
    std::vector<Value> fields(e.data.fields(), e.data.fields() + e.data.length());
    copy = ObjectData::instance(fields);
  } else {
    copy = ObjectData::array(e.data.kind(), e.data.length());
    const HeapEntry& src = heap_entry(vm.heap, object);
    if (src.data.payload_bytes() != 0) {
      std::memcpy(copy.elements<uint8_t>(), src.data.elements<uint8_t>(), src.data.payload_bytes());
    }
  }
  return heap_alloc(vm.heap, cls, std::move(copy));
}

}  // namespace kv
