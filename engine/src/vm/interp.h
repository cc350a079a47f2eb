// The bytecode interpreter: the only place where Java bytecode runs. One call runs the top
// frames of one green thread for at most `budget` instructions (one unit each, whatever the
// instruction does) and reports why it stopped. It keeps no state between calls: everything
// lives in the frames, the thread record and the machine, so a call may end at any
// instruction boundary and the next one goes on at the top frame's pc.
// While an instruction runs, pc stays on it; an exception it raises is delivered with that pc.
// Member references are resolved once per class and constant-pool index into the class's
// constant cache; later executions read the cache slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "vm/call_frame.h"
#include "vm/vm.h"

namespace kv {

enum class SliceEnd : uint8_t { Paused = 0, Blocked = 1, Finished = 2 };

inline constexpr uint32_t kSliceBudget = 4000;

// A frame's operand stack may grow past the method's max_stack (which is not enforced), but
// never beyond this many entries: the class-file format cannot describe a deeper stack, and
// bytecode that pushes without end must not exhaust the host.
inline constexpr size_t kMaxOperandStack = 65536;

SliceEnd interpret(Vm& vm, size_t thread, std::vector<Frame>& frames, uint32_t& budget);

// Resolves a method reference of class `cls` at constant-pool `index` through the class's
// constant cache; null with *throwable set when it cannot be resolved.
MethodRef resolve_method_ref(Vm& vm, std::vector<Frame>& frames, uint32_t cls, uint16_t index, ObjId* throwable);

// What a resolved field reference names: a slot of the declaring class's statics, or of an
// instance's field values.
struct FieldRef {
  bool is_static = false;
  uint32_t cls = 0;  // declaring class
  uint64_t slot = 0;
};

// Resolves a field reference of class `cls` at constant-pool `index` through the class's
// constant cache; nullopt with *throwable set when it cannot be resolved.
std::optional<FieldRef> resolve_field_ref(Vm& vm, std::vector<Frame>& frames, uint32_t cls, uint16_t index,
                                          ObjId* throwable);

}  // namespace kv
