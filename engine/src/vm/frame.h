// One method call in progress on a green thread. A thread's frames are a vector, bottom first;
// the last frame runs. A calling frame's pc stays on its invoke instruction while the callee
// runs; the return moves it past the instruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vm/class.h"
#include "vm/value.h"

namespace kv {

struct MemoCall {
  uint64_t key = 0;
};

struct Frame {
  std::vector<Value> locals;  // a long or double takes its slot and a Top slot after it
  std::vector<Value> stack;   // a long or double is one entry
  std::optional<uint32_t> initialising;  // set on a frame running a class's <clinit>
  std::optional<Value> result_override;
  MethodRef method;
  std::shared_ptr<const Code> code;
  size_t pc = 0;
  std::unique_ptr<MemoCall> memo_call;
  ObjId monitor = 0;  // entered because the method is synchronized
  // Value slots counted for this frame and every frame below it on its thread (see
  // frame_cost); the top frame's figure is what the thread's frames hold.
  uint64_t depth_slots = 0;
};

}  // namespace kv
