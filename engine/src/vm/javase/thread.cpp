// The monitor and thread natives: Object.wait/notify over the monitor table and the Thread
// natives over the thread table. Nothing here waits: a native that must wait sets its thread's
// state and returns Block, and the scheduler wakes the thread; another thread's record is
// changed in place and takes effect when the scheduler next looks at it.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "vm/exceptions.h"
#include "vm/heap.h"
#include "vm/invoke.h"
#include "vm/javase/core_natives.h"
#include "vm/objects.h"
#include "vm/sched.h"

namespace kv {

namespace {

// Codes of Thread.state0, indices into the constants of java/lang/Thread$State.
constexpr int32_t kStateRunnable = 1;
constexpr int32_t kStateBlocked = 2;
constexpr int32_t kStateWaiting = 3;
constexpr int32_t kStateTimedWaiting = 4;
constexpr int32_t kStateTerminated = 5;

NativeOutcome negative_timeout(Vm& vm, CallingThread& caller) {
  return throw_outcome(vm, caller, "java/lang/IllegalArgumentException", "timeout value is negative");
}

// The machine thread of a Thread object, none while it is not linked. A vmThread naming no slot
// counts as not linked, so a stale field can never index past the table.
std::optional<size_t> linked_thread(Vm& vm, ObjId thread_object) {
  Value v = get_field(vm, thread_object, vm.thread_vm_thread_slot);
  if (v.tag != ValueTag::Int || v.i <= 0) return std::nullopt;
  size_t index = static_cast<size_t>(v.i) - 1;
  if (index >= vm.threads.size()) return std::nullopt;
  return index;
}

// The object's monitor when the calling thread owns it.
Monitor* owned_monitor(Vm& vm, size_t thread, ObjId object) {
  auto it = vm.monitors.find(object);
  if (it == vm.monitors.end() || it->second.owner != thread) return nullptr;
  return &it->second;
}

// A thread leaving a wait set queues for the monitor again with the count it had.
void requeue_for_monitor(ThreadState& st) {
  st.tag = ThreadState::BlockedOnMonitor;
  st.deadline.reset();
}

NativeOutcome notify_waiters(Vm& vm, CallingThread& caller, std::span<const Value> args, bool all) {
  ObjId obj = arg_ref(args, 0);
  if (obj == 0) return throw_null_pointer(vm, caller);
  Monitor* m = owned_monitor(vm, caller.thread, obj);
  if (!m) return throw_outcome(vm, caller, "java/lang/IllegalMonitorStateException");
  size_t n = all ? m->wait_set.size() : std::min<size_t>(1, m->wait_set.size());
  for (size_t k = 0; k < n; ++k) {
    size_t t = m->wait_set[k];
    if (t < vm.threads.size() && vm.threads[t].state.tag == ThreadState::Waiting) {
      requeue_for_monitor(vm.threads[t].state);
    }
  }
  m->wait_set.erase(m->wait_set.begin(), m->wait_set.begin() + static_cast<std::ptrdiff_t>(n));
  return NativeOutcome::make_return();
}

}  // namespace

// java/lang/Object.notify()V
NativeOutcome n_Object_notify(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  return notify_waiters(vm, caller, args, false);
}

// java/lang/Object.notifyAll()V
NativeOutcome n_Object_notifyAll(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  return notify_waiters(vm, caller, args, true);
}

// java/lang/Object.wait(J)V
NativeOutcome n_Object_wait(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId obj = arg_ref(args, 0);
  if (obj == 0) return throw_null_pointer(vm, caller);
  int64_t timeout = arg_long(args, 1);
  if (timeout < 0) return negative_timeout(vm, caller);
  Monitor* m = owned_monitor(vm, caller.thread, obj);
  if (!m) return throw_outcome(vm, caller, "java/lang/IllegalMonitorStateException");
  JavaThread& self = vm.threads[caller.thread];
  if (self.interrupted) {
    self.interrupted = false;
    return throw_outcome(vm, caller, "java/lang/InterruptedException");
  }
  uint32_t count = m->count;
  m->owner.reset();
  m->count = 0;
  m->wait_set.push_back(caller.thread);
  ThreadState st;
  st.tag = ThreadState::Waiting;
  st.saved_count = count;
  st.object = obj;
  if (timeout > 0) st.deadline = deadline_after(Clock::now(), timeout);
  self.state = st;
  return NativeOutcome::make_block();
}

// java/lang/Thread.start0()V
NativeOutcome n_Thread_start0(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId obj = arg_ref(args, 0);
  if (obj == 0) return throw_null_pointer(vm, caller);
  MethodRef run = find_method_cached(vm, heap_entry(vm.heap, obj).cls, member_id(vm, "run", "()V"));
  if (!run) return throw_outcome(vm, caller, "java/lang/AbstractMethodError", "run");
  if (!run->code) {
    end_thread(vm, spawn_thread(vm, obj, ""));
    return NativeOutcome::make_return();
  }
  Value receiver = Value::make_ref(obj);
  Frame frame = make_frame(run, std::span<const Value>(&receiver, 1));
  // The new thread's frames count toward the machine's frame memory from now on.
  const uint64_t cost = frame_cost(frame);
  const uint64_t running = caller.frames.empty() ? 0 : caller.frames.back().depth_slots;
  if (running + vm.frame_slots_elsewhere + cost > kMaxMachineFrameSlots) {
    drop_frame(frame);
    return throw_outcome(vm, caller, "java/lang/OutOfMemoryError");
  }
  vm.frame_slots_elsewhere += cost;
  size_t t = spawn_thread(vm, obj, "");
  JavaThread& th = vm.threads[t];
  if (run->is_synchronized()) {
    // The frame starts at its first instruction, so the monitor is taken before the thread
    // runs: the scheduler hands it over with the count of the one entry this frame stands for.
    frame.monitor = obj;
    th.state.tag = ThreadState::BlockedOnMonitor;
    th.state.saved_count = 1;
    th.state.object = obj;
  }
  push_frame(th.frames, std::move(frame));
  return NativeOutcome::make_return();
}

// java/lang/Thread.currentThread()Ljava/lang/Thread;
NativeOutcome n_Thread_currentThread(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return NativeOutcome::make_ref(vm.threads[caller.thread].thread_object);
}

// java/lang/Thread.yield()V
NativeOutcome n_Thread_yield(Vm&, CallingThread&, std::span<const Value>) { return NativeOutcome::make_yield(); }

// java/lang/Thread.sleep(J)V
NativeOutcome n_Thread_sleep(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  int64_t ms = arg_long(args, 0);
  if (ms < 0) return negative_timeout(vm, caller);
  JavaThread& self = vm.threads[caller.thread];
  if (self.interrupted) {
    self.interrupted = false;
    return throw_outcome(vm, caller, "java/lang/InterruptedException", "sleep interrupted");
  }
  if (ms == 0) return NativeOutcome::make_yield();
  ThreadState st;
  st.tag = ThreadState::Sleeping;
  st.deadline = deadline_after(Clock::now(), ms);
  self.state = st;
  return NativeOutcome::make_block();
}

// java/lang/Thread.isAlive()Z
NativeOutcome n_Thread_isAlive(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId obj = arg_ref(args, 0);
  if (obj == 0) return throw_null_pointer(vm, caller);
  std::optional<size_t> t = linked_thread(vm, obj);
  return NativeOutcome::make_bool(t && vm.threads[*t].state.tag != ThreadState::Terminated);
}

// java/lang/Thread.join(J)V
NativeOutcome n_Thread_join(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId obj = arg_ref(args, 0);
  if (obj == 0) return throw_null_pointer(vm, caller);
  int64_t ms = arg_long(args, 1);
  if (ms < 0) return negative_timeout(vm, caller);
  std::optional<size_t> t = linked_thread(vm, obj);
  if (!t || *t == caller.thread || vm.threads[*t].state.tag == ThreadState::Terminated) {
    return NativeOutcome::make_return();
  }
  ThreadState st;
  st.tag = ThreadState::Joining;
  st.target_thread = *t;
  if (ms > 0) st.deadline = deadline_after(Clock::now(), ms);
  vm.threads[caller.thread].state = st;
  return NativeOutcome::make_block();
}

// java/lang/Thread.interrupt()V
NativeOutcome n_Thread_interrupt(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId obj = arg_ref(args, 0);
  if (obj == 0) return throw_null_pointer(vm, caller);
  std::optional<size_t> t = linked_thread(vm, obj);
  if (!t) return NativeOutcome::make_return();
  JavaThread& th = vm.threads[*t];
  th.interrupted = true;
  switch (th.state.tag) {
    case ThreadState::Sleeping:
    case ThreadState::Joining:
      th.state = ThreadState{};
      break;
    case ThreadState::Waiting:
      if (th.state.object == 0) {
        // Parked by the class-initialisation deadlock test, on no monitor: it asks again.
        th.state = ThreadState{};
        break;
      }
      if (auto it = vm.monitors.find(th.state.object); it != vm.monitors.end()) {
        std::erase(it->second.wait_set, *t);
      }
      requeue_for_monitor(th.state);
      break;
    default:
      break;
  }
  return NativeOutcome::make_return();
}

// java/lang/Thread.isInterrupted()Z
NativeOutcome n_Thread_isInterrupted(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId obj = arg_ref(args, 0);
  if (obj == 0) return throw_null_pointer(vm, caller);
  std::optional<size_t> t = linked_thread(vm, obj);
  return NativeOutcome::make_bool(t && vm.threads[*t].interrupted);
}

// java/lang/Thread.interrupted()Z
NativeOutcome n_Thread_interrupted(Vm& vm, CallingThread& caller, std::span<const Value>) {
  JavaThread& self = vm.threads[caller.thread];
  bool was = self.interrupted;
  self.interrupted = false;
  return NativeOutcome::make_bool(was);
}

// java/lang/Thread.activeCount()I
NativeOutcome n_Thread_activeCount(Vm& vm, CallingThread&, std::span<const Value>) {
  int32_t n = 0;
  for (const JavaThread& th : vm.threads) {
    if (th.state.tag != ThreadState::Terminated) ++n;
  }
  return NativeOutcome::make_int(n);
}

// java/lang/Thread.liveThreads()[Ljava/lang/Thread;
NativeOutcome n_Thread_liveThreads(Vm& vm, CallingThread& caller, std::span<const Value>) {
  auto array_class = load_class(vm, "[Ljava/lang/Thread;");
  if (!array_class.ok()) return throw_outcome(vm, caller, "java/lang/InternalError", "Thread[]");
  std::vector<ObjId> live;
  for (const JavaThread& th : vm.threads) {
    if (th.state.tag != ThreadState::Terminated && th.thread_object != 0) live.push_back(th.thread_object);
  }
  // The Thread objects stay reachable through the thread table; the array is no larger than
  // the table, so it needs no room test.
  ObjId array = alloc_array(vm, *array_class, live.size());
  ObjId* elements = heap_entry(vm.heap, array).data.elements<ObjId>();
  for (size_t i = 0; i < live.size(); ++i) elements[i] = live[i];
  return NativeOutcome::make_ref(array);
}

// java/lang/Thread.state0()I
NativeOutcome n_Thread_state0(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId obj = arg_ref(args, 0);
  if (obj == 0) return throw_null_pointer(vm, caller);
  std::optional<size_t> t = linked_thread(vm, obj);
  if (!t) return NativeOutcome::make_int(kStateTerminated);
  const ThreadState& st = vm.threads[*t].state;
  switch (st.tag) {
    case ThreadState::Runnable:
      return NativeOutcome::make_int(kStateRunnable);
    case ThreadState::Sleeping:
      return NativeOutcome::make_int(kStateTimedWaiting);
    case ThreadState::Waiting:
    case ThreadState::Joining:
      return NativeOutcome::make_int(st.deadline ? kStateTimedWaiting : kStateWaiting);
    case ThreadState::BlockedOnMonitor:
      return NativeOutcome::make_int(kStateBlocked);
    case ThreadState::WaitingForEvent:
      return NativeOutcome::make_int(kStateWaiting);
    case ThreadState::Terminated:
      break;
  }
  return NativeOutcome::make_int(kStateTerminated);
}

// java/lang/Thread.currentStack()[Ljava/lang/String;
NativeOutcome n_Thread_currentStack(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return NativeOutcome::make_ref(build_backtrace(vm, caller.frames, 0));
}

}  // namespace kv
