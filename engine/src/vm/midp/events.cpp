/*
 * Feeds host and Java events through one first-in, first-out queue. A thread that finds it empty
 * records itself as event_waiter and parks; the next queued event clears that record and resets
 * the thread's state. The repaint_pending flag spans from posting to taking, so at most one
 * REPAINT is outstanding.
 */
#include "vm/midp/events.h"

#include <algorithm>

#include "vm/heap.h"
#include "vm/midp/state.h"
#include "vm/vm.h"

namespace kv {

namespace {

void queue_event(Vm& vm, const HostEvent& event) {
  midp_state(vm).events.push_back(event);
  if (auto waiter = vm.event_waiter) {
    vm.event_waiter.reset();
    // The recorded index may be out of range or its thread no longer waiting, so both are checked
    // before the state is overwritten.
    if (*waiter < vm.threads.size() && vm.threads[*waiter].state.tag == ThreadState::WaitingForEvent) {
      vm.threads[*waiter].state = ThreadState{};
    }
  }
}

}  // namespace

void post_host_event(Vm& vm, const HostEvent& event) {
  MidpState& m = midp_state(vm);
  if (event.code == kEventRepaint) {
    if (m.repaint_pending) return;
    // Set before the hold test, so a held REPAINT also absorbs later ones.
    m.repaint_pending = true;
    if (m.hold_repaints) {
      m.repaint_held = true;
      return;
    }
  }
  queue_event(vm, event);
}

void release_repaints(Vm& vm) {
  MidpState& m = midp_state(vm);
  m.hold_repaints = false;
  if (!m.repaint_held) return;
  m.repaint_held = false;
  // Queued directly, since post_host_event would see repaint_pending still set and drop it.
  queue_event(vm, HostEvent{kEventRepaint, 0, 0, 0});
}

NativeOutcome n_Events_next(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId buffer = arg_ref(args, 0);
  if (buffer == 0) return throw_null_pointer(vm, caller);
  MidpState& m = midp_state(vm);
  if (m.events.empty()) {
    vm.event_waiter = caller.thread;
    vm.threads[caller.thread].state = ThreadState{};
    vm.threads[caller.thread].state.tag = ThreadState::WaitingForEvent;
    return NativeOutcome::make_park();
  }
  HostEvent e = m.events.front();
  m.events.pop_front();
  // Cleared on taking, so a repaint requested while painting is queued again.
  if (e.code == kEventRepaint) m.repaint_pending = false;
  HeapEntry& entry = heap_entry(vm.heap, buffer);
  if (entry.data.kind() == DataKind::Int) {
    const int32_t fields[4] = {e.code, e.a, e.b, e.c};
    // A shorter array gets only the leading fields: length 2 receives code and a.
    uint32_t n = std::min<uint32_t>(4, entry.data.length());
    std::copy(fields, fields + n, entry.data.elements<int32_t>());
  }
  return NativeOutcome::make_return();
}

NativeOutcome n_Events_post(Vm& vm, CallingThread&, std::span<const Value> args) {
  post_host_event(vm, HostEvent{arg_int(args, 0), arg_int(args, 1), arg_int(args, 2), 0});
  return NativeOutcome::make_return();
}

}  // namespace kv
