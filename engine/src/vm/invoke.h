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

#include "vm/frame.h"
#include "vm/native.h"
#include "vm/vm.h"

namespace kv {

// A thread may hold this many frames and still invoke a Java method; one more is a
// StackOverflowError. Frames pushed by class initialisation do not count against it.
inline constexpr size_t kMaxFrames = 1499;

enum class InvokeResult : uint8_t { Continue = 0, EndSlice = 1, Blocked = 2 };

Frame make_frame(const MethodRef& method, std::span<const Value> args);
void drop_frame(Frame& frame);
void recycle_frame_buffers(std::vector<Value>& locals, std::vector<Value>& stack);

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
