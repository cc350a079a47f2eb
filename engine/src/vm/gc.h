// The root set and the collection cycle of a machine, and the room test that every allocation
// whose size a game chooses passes before it allocates. Collections happen only at scheduler
// steps, array-creating instructions (and other game-sized allocations) and Runtime.gc; handles
// held in host variables between those points stay valid.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vm/frame.h"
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
uint64_t saturating_add(uint64_t a, uint64_t b);
uint64_t saturating_mul(uint64_t a, uint64_t b);

}  // namespace kv
