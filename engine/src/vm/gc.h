// The root set and the collection cycle of a machine, and the room test that every allocation
// the game asks for (new, the array creations, game-sized allocations of natives) passes before
// it allocates. Collections happen only at scheduler steps and slice starts, at those room
// tests, at native calls and machine-raised exceptions once the heap is past its ceiling, and
// in Runtime.gc; handles held in host variables between those points stay valid.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vm/call_frame.h"
#include "vm/vm.h"

namespace kv {

// extra_frames: the frames of the running thread, held outside its thread record; may be null.
std::vector<ObjId> collect_roots(const Vm& vm, const std::vector<Frame>* extra_frames,
                                 bool include_memo_tables);
std::vector<ObjId> collect_roots(const Vm& vm, std::span<const Frame> extra_frames, bool include_memo_tables);
void run_collection(Vm& vm, const std::vector<Frame>* extra_frames);

// Before an allocation of about `estimate` payload bytes chosen by the game: collects when the
// sum passes the byte threshold, then answers whether the allocation stays within the heap
// limit. False means the caller throws OutOfMemoryError instead of allocating.
// Because it may collect, a native calling it must first make every object it still needs
// reachable (on a frame or in vm.pinned); handles held only in host variables may be freed.
bool ensure_heap_room(Vm& vm, uint64_t estimate, const std::vector<Frame>* extra_frames);

// Saturating helpers for size estimates.
inline uint64_t saturating_add(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? UINT64_MAX : r;
}
inline uint64_t saturating_mul(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

// Whether an allocation of `estimate` bytes would pass the byte threshold or the heap limit,
// so that ensure_heap_room has work to do; the cheap test of the allocation fast paths.
inline bool heap_room_needs_check(const Vm& vm, uint64_t estimate) {
  uint64_t after = saturating_add(vm.heap.live_bytes, estimate);
  return after > vm.gc_byte_threshold || after > vm.heap_byte_limit;
}

// Allocations that no instruction checks (exceptions, strings and objects that natives make)
// may take the heap this far past its limit, so that a game that has just caught an
// OutOfMemoryError can still handle it. Beyond it the machine's check points (native calls,
// exceptions the machine raises, the start of a slice) collect, and fail with
// OutOfMemoryError when that does not help.
inline bool heap_past_ceiling(const Vm& vm) {
  return vm.heap.live_bytes > saturating_add(vm.heap_byte_limit, vm.heap_byte_limit / 16);
}

// The estimate of an instance of the class: its field slots and the per-object overhead.
inline uint64_t instance_estimate(const ClassInfo& cls) {
  return uint64_t(cls.instance_template.size()) * element_bytes(DataKind::Instance) + kObjectOverheadBytes;
}

}  // namespace kv
