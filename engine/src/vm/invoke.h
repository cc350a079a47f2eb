// Frames and method invocation: building and retiring frames (their two value vectors come
// from and go back to a small per-thread pool, so calls do not allocate in the common case),
// invoke_method (synchronized entry, natives and their outcomes, abstract methods, the frame
// limit, frame push), the virtual and special selection steps, multi-dimensional arrays and
// object cloning. Runs only on the session thread that owns the machine.
#pragma once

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

Frame make_frame(const MethodRef& method, std::span<const Value> args);
uint64_t frame_cost(const Frame& frame);
// The exception class when pushing a frame of `cost` slots onto `frames` would pass a limit.
std::optional<const char*> frame_limit_exceeded(const Vm& vm, const std::vector<Frame>& frames, uint64_t cost);
// Pushes the frame with its depth_slots set; the caller has tested the limits when they apply.
void push_frame(std::vector<Frame>& frames, Frame frame);
void drop_frame(Frame& frame);
// The same with the machine's own pools (the call and return path).
void drop_frame(Vm& vm, Frame& frame);
void recycle_frame_buffers(std::vector<Value>& locals, ValueStack& stack);

// Calls a resolved method whose n arguments (receiver first) are the top n values of the top
// frame's operand stack.
InvokeResult invoke_method(Vm& vm, size_t thread, std::vector<Frame>& frames, MethodRef method, size_t n);

NativeFn bind_native(Vm& vm, MethodInfo& method);
MethodRef select_virtual(const MethodRef& cached, Vm& vm, uint32_t receiver_class, MethodInfo& resolved);
MethodRef select_special(Vm& vm, uint32_t calling_class, const MethodRef& resolved);

ObjId alloc_multi_array(Vm& vm, uint32_t array_class, std::span<const int32_t> counts);
ObjId clone_object(Vm& vm, ObjId object);

// Monitor entry for the current thread: true when entered (or re-entered); false when another
// thread owns it, after which the thread is blocked on it with the given saved count.
bool monitor_enter(Vm& vm, size_t thread, ObjId object, uint32_t blocked_saved_count);

}  // namespace kv
