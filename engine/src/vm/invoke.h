// Frames and method invocation: building and retiring frames (a call's frame is a window on
// its caller's block of values, or starts a block from the machine's spare ones; see
// call_frame.h), invoke_method (synchronized entry, natives and their outcomes, abstract
// methods, the frame limit, frame push), the virtual and special selection steps and the
// per-class dispatch tables, multi-dimensional arrays and object cloning. Runs only on the
// session thread that owns the machine.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "vm/call_frame.h"
#include "vm/native.h"
#include "vm/vm.h"

namespace kv {

// A thread may hold this many frames and still invoke a Java method; one more is a
// StackOverflowError. Frames pushed by class initialisation do not count against it.
inline constexpr size_t kMaxFrames = 1499;

// Frame memory. Every frame counts its local slots, its declared operand-stack slots and a few
// slots for the record itself; one thread's frames may count kMaxThreadFrameSlots (more is a
// StackOverflowError), the frames of all threads of a machine kMaxMachineFrameSlots (more is
// an OutOfMemoryError). Class initialisation frames count too.
inline constexpr uint64_t kMaxThreadFrameSlots = uint64_t(1) << 20;   // 16 MiB of values
inline constexpr uint64_t kMaxMachineFrameSlots = uint64_t(1) << 22;  // 64 MiB of values
inline constexpr uint64_t kFrameRecordSlots = 8;

enum class InvokeResult : uint8_t { Continue = 0, EndSlice = 1, Blocked = 2 };

// The local slots a call's frame counts toward the frame limits, known before anything is
// made for it: the larger of max locals and two slots per argument.
inline uint64_t frame_locals(const Code& code, size_t n) {
  return std::max<uint64_t>(code.max_locals, uint64_t(n) * 2);
}
// Whether one more frame on `frames`, making their count `depth` slots, stays within the
// limits of frames and frame memory.
inline bool frame_fits(const Vm& vm, const std::vector<Frame>& frames, uint64_t depth) {
  return frames.size() <= kMaxFrames && depth <= kMaxThreadFrameSlots &&
         depth + vm.frame_slots_elsewhere <= kMaxMachineFrameSlots;
}
Frame make_frame(const MethodRef& method, std::span<const Value> args);
uint64_t frame_cost(const Frame& frame);
// The exception class when pushing a frame of `cost` slots onto `frames` would pass a limit.
std::optional<const char*> frame_limit_exceeded(const Vm& vm, const std::vector<Frame>& frames, uint64_t cost);
// Pushes the frame with its depth_slots set; the caller has tested the limits when they apply.
void push_frame(std::vector<Frame>& frames, Frame frame);
// Releases what the frame holds. The frames above it must not be run any more: they may lie
// in its block.
void drop_frame(Frame& frame);
// The same with the machine's own pools (the call and return path).
[[gnu::always_inline]] inline void drop_frame(Vm& vm, Frame& frame) {
  if (frame.block) [[unlikely]] vm.frame_pools.give_back(std::move(frame.block));
  frame.method = nullptr;
  frame.code = nullptr;
  if (frame.owner) [[unlikely]] frame.owner.reset();
  if (frame.memo_call) [[unlikely]] frame.memo_call.reset();
}
// Pushes the frame of a call of `method`, whose code the caller has tested, with the n
// arguments on top of the top frame's stack (which leave it) as its first locals; `depth` is
// the frame's depth_slots. The limits are tested by the caller.
Frame& push_call_frame(Vm& vm, std::vector<Frame>& frames, MethodInfo* method, size_t n, uint64_t depth);

// Calls a resolved method whose n arguments (receiver first) are the top n values of the top
// frame's operand stack.
// The method must outlive the frame: one of a class's, as every call of the interpreter's is.
InvokeResult invoke_method(Vm& vm, size_t thread, std::vector<Frame>& frames, MethodInfo* method, size_t n);
// The same for a method that may belong to no class: a frame pushed for it keeps it alive.
InvokeResult invoke_method(Vm& vm, size_t thread, std::vector<Frame>& frames, const MethodRef& method, size_t n);

NativeFn bind_native(Vm& vm, MethodInfo& method);
// The selected methods belong to their classes, which keep them for the machine's life.
MethodInfo* select_virtual(Vm& vm, uint32_t receiver_class, MethodInfo& resolved);
// select_virtual for an instance of `receiver`, kept in the class's vtable or itable for the
// next call; null when nothing is selected (nothing is kept then).
MethodInfo* select_and_keep(Vm& vm, ClassInfo& receiver, MethodInfo& resolved);
// The kept selection, or null when there is none yet.
[[gnu::always_inline]] inline MethodInfo* kept_selection(const ClassInfo& receiver, const MethodInfo* resolved) {
  if (resolved->vslot < receiver.vtable.size()) {
    const ClassInfo::Dispatch& d = receiver.vtable[resolved->vslot];
    return d.resolved == resolved ? d.target : nullptr;
  }
  if (receiver.itable.empty()) return nullptr;
  const ClassInfo::Dispatch& d = receiver.itable[dispatch_hash(resolved, receiver.itable.size() - 1)];
  return d.resolved == resolved ? d.target : nullptr;
}
MethodInfo* select_special(Vm& vm, uint32_t calling_class, const MethodRef& resolved);

ObjId alloc_multi_array(Vm& vm, uint32_t array_class, std::span<const int32_t> counts);
ObjId clone_object(Vm& vm, ObjId object);

// Monitor entry for the current thread: true when entered (or re-entered); false when another
// thread owns it, after which the thread is blocked on it with the given saved count.
bool monitor_enter(Vm& vm, size_t thread, ObjId object, uint32_t blocked_saved_count);

}  // namespace kv
