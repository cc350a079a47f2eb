#include "vm/gc.h"

#include <algorithm>

#include "vm/memo.h"
#include "vm/proof.h"

namespace kv {

namespace {

constexpr uint64_t kMinObjectThreshold = 50'000;
constexpr uint64_t kMinByteThreshold = 16'777'216;
// How far the live bytes must have fallen below their peak before memory is given back.
constexpr uint64_t kGiveBackBytes = 64ull * 1024 * 1024;

void push_ref(std::vector<ObjId>& out, const Value& v) {
  if (v.tag == ValueTag::Ref && v.ref != 0) out.push_back(v.ref);
}

// A reference in a local that the method can no longer load is no root: old class files leave
// dead objects in their slots (a loop's last node in the handler after it), and a JVM frees
// them too.
void push_frame_roots(std::vector<ObjId>& out, const Frame& f) {
  const uint64_t* live = f.code ? live_locals_at(*f.code, f.pc) : nullptr;
  const size_t known = live ? std::min<size_t>(f.locals.size(), f.code->max_locals) : 0;
  for (size_t i = 0; i < known; ++i) {
    if (live[i >> 6] >> (i & 63) & 1) push_ref(out, f.locals[i]);
  }
  for (size_t i = known; i < f.locals.size(); ++i) push_ref(out, f.locals[i]);
  for (const Value& v : f.stack) push_ref(out, v);
  if (f.monitor != 0) out.push_back(f.monitor);
  if (f.result_override) push_ref(out, *f.result_override);
}

}  // namespace

std::vector<ObjId> collect_roots(const Vm& vm, const std::vector<Frame>* extra_frames,
                                 bool include_memo_tables) {
  return collect_roots(vm, extra_frames ? std::span<const Frame>(*extra_frames) : std::span<const Frame>(),
                       include_memo_tables);
}

std::vector<ObjId> collect_roots(const Vm& vm, std::span<const Frame> extra_frames, bool include_memo_tables) {
  std::vector<ObjId> roots;
  for (const JavaThread& t : vm.threads) {
    if (t.thread_object != 0) roots.push_back(t.thread_object);
  }
  for (const JavaThread& t : vm.threads) {
    for (const Frame& f : t.frames) push_frame_roots(roots, f);
  }
  for (const Frame& f : extra_frames) push_frame_roots(roots, f);
  for (const ClassInfo& c : vm.classes) {
    for (const Value& v : c.statics) push_ref(roots, v);
    if (c.mirror != 0) roots.push_back(c.mirror);
    if (include_memo_tables) {
      for (const MethodRef& m : c.methods) {
        if (m && m->memo) memo_roots(*m->memo, roots);
      }
    }
    for (const ConstantSlot& s : c.constants) {
      if (s.kind == ConstantSlot::InternedString && s.string != 0) roots.push_back(s.string);
    }
  }
  for (const auto& [text, id] : vm.interned) roots.push_back(id);
  for (const auto& [id, monitor] : vm.monitors) roots.push_back(id);
  roots.insert(roots.end(), vm.pinned.begin(), vm.pinned.end());
  if (vm.platform_state) vm.platform_state->add_roots(roots);
  return roots;
}

void run_collection(Vm& vm, const std::vector<Frame>* extra_frames) {
  Heap& heap = vm.heap;
  heap.peak_bytes = std::max(heap.peak_bytes, heap.live_bytes);
  collect_garbage(heap, collect_roots(vm, extra_frames, true));
  vm.gc_object_threshold = std::max(saturating_mul(heap.live_objects, 2), kMinObjectThreshold);
  vm.gc_byte_threshold = std::max(saturating_mul(heap.live_bytes, 2), kMinByteThreshold);
  vm.last_gc = Clock::now();
  // A heap that shrank to less than a quarter of its peak, by a lot (a game that filled it and
  // let go), gives its memory back, keeping what the game may allocate before the next
  // collection. A steady game peaks near the threshold, twice what it keeps live, and gives
  // back nothing.
  if (heap.peak_bytes - std::min(heap.peak_bytes, heap.live_bytes) >= kGiveBackBytes &&
      saturating_mul(heap.live_bytes, 4) < heap.peak_bytes) {
    heap_give_back(heap, vm.gc_byte_threshold);
    heap.peak_bytes = heap.live_bytes;
  }
}

bool ensure_heap_room(Vm& vm, uint64_t estimate, const std::vector<Frame>* extra_frames) {
  check_cut_off(vm);
#ifdef KV_GC_STRESS
  run_collection(vm, extra_frames);
#else
  // Past the limit a collection runs whatever the threshold says: after a collection that
  // left more than half the limit live the threshold lies beyond the limit, and garbage made
  // since then must not make the allocation fail.
  if (heap_room_needs_check(vm, estimate)) run_collection(vm, extra_frames);
#endif
  return saturating_add(vm.heap.live_bytes, estimate) <= vm.heap_byte_limit;
}

}  // namespace kv
