/*
 * Runs the VM's green threads one slice at a time. schedule_step lets wake_timed_threads release
 * expired sleeps, waits and joins, may collect garbage, then hands the next runnable thread to
 * run_thread_slice. That moves the thread's frames out for the interpreter and puts them back
 * afterwards, calling end_thread when the thread is done. Threads are known by their index in
 * vm.threads, and spawn_thread reuses the indices that end_thread puts in vm.free_threads.
 * Monitors live in vm.monitors by object id.
 */
#include "vm/sched.h"

#include <algorithm>

#include "vm/exceptions.h"
#include "vm/fatal.h"
#include "vm/gc.h"
#include "vm/init.h"
#include "vm/interp.h"
#include "vm/invoke.h"
#include "vm/text.h"

namespace kv {

namespace {

JavaThread& thread_at(Vm& vm, size_t t) {
  if (t >= vm.threads.size()) fatal("thread index out of range: " + std::to_string(t));
  return vm.threads[t];
}

void drop_frames(std::vector<Frame>& frames) {
  for (Frame& f : frames) drop_frame(f);
  frames.clear();
}

void erase_value(std::vector<size_t>& v, size_t x) { v.erase(std::remove(v.begin(), v.end(), x), v.end()); }

// A separate pass, because erasing inside end_thread's range-for over the map would invalidate its
// iterator.
void remove_idle_monitors(Vm& vm) {
  for (auto it = vm.monitors.begin(); it != vm.monitors.end();) {
    if (!it->second.owner && it->second.wait_set.empty()) it = vm.monitors.erase(it);
    else ++it;
  }
}

}  // namespace

Instant deadline_after(Instant now, int64_t ms) {
  // Zero or a negative delay gives a deadline that a wake pass at the same time or later treats as
  // expired.
  if (ms <= 0) return now;
  // Saturate: far-future deadlines (sleep(Long.MAX_VALUE)) must not wrap into the past.
  using namespace std::chrono;
  // Measured before adding, so the sum cannot overflow: with 500 ms of room, 499 is added and 500
  // gives Instant::max().
  const auto room = duration_cast<milliseconds>(Instant::max() - now).count();
  if (ms >= room) return Instant::max();
  return now + milliseconds(ms);
}

size_t spawn_thread(Vm& vm, ObjId obj, std::string_view name) {
  size_t index;
  if (!vm.free_threads.empty()) {
    index = vm.free_threads.back();
    vm.free_threads.pop_back();
  } else {
    index = vm.threads.size();
  }
  if (obj == 0) {
    // The String is made first so the Thread object exists only once it can be completed.
    ObjId str = make_string_utf8(vm, name);
    obj = heap_alloc_instance(vm.heap, vm.thread_class, vm.classes[vm.thread_class].instance_template);
    Value* f = instance_fields(vm.heap, obj);
    f[vm.thread_name_slot] = Value::make_ref(str);
    f[vm.thread_priority_slot] = Value::make_int(5);
    f[vm.thread_started_slot] = Value::make_int(1);
  }
  Value* f = instance_fields(vm.heap, obj);
  bool daemon = f[vm.thread_daemon_slot].tag == ValueTag::Int && f[vm.thread_daemon_slot].i == 1;
  // Stored as index + 1, so thread 0 is kept as 1 and stays distinct from the 0 that end_thread
  // writes.
  f[vm.thread_vm_thread_slot] = Value::make_int(static_cast<int32_t>(index + 1));

  JavaThread record;
  record.thread_object = obj;
  record.daemon = daemon;
  if (index < vm.threads.size()) {
    // Assigning the new record would destroy the old frames without passing them through
    // drop_frame.
    drop_frames(vm.threads[index].frames);
    vm.threads[index] = std::move(record);
  } else {
    // Growing the vector can move all records, so a JavaThread reference must not be kept across a
    // spawn.
    vm.threads.push_back(std::move(record));
  }
  return index;
}

void end_thread(Vm& vm, size_t t) {
  JavaThread& th = thread_at(vm, t);
  // Ownership ends whatever the entry count, since the thread will make no more monitor_exit
  // calls.
  for (auto& [obj, m] : vm.monitors) {
    if (m.owner == t) {
      m.owner.reset();
      m.count = 0;
    }
    erase_value(m.wait_set, t);
  }
  remove_idle_monitors(vm);
  if (vm.platform_state) vm.platform_state->thread_ended(vm, t);
  if (vm.event_waiter == t) vm.event_waiter.reset();
  // Joiners know their target only by index, so they are released before the index can go to a new
  // thread.
  for (JavaThread& other : vm.threads) {
    if (other.state.tag == ThreadState::Joining && other.state.target_thread == t) other.state = ThreadState{};
  }
  // A thread ended inside a static initialiser leaves that class failed rather than
  // "being initialised" for ever, so other threads get NoClassDefFoundError instead of waiting.
  for (Frame& f : th.frames) {
    if (f.initialising && vm.classes[*f.initialising].init_state == ClassInitState::Initialising) {
      vm.classes[*f.initialising].init_state = ClassInitState::Failed;
    }
  }
  th.state = ThreadState{};
  th.state.tag = ThreadState::Terminated;
  drop_frames(th.frames);
  th.resume_pc.reset();
  if (th.thread_object != 0) {
    instance_fields(vm.heap, th.thread_object)[vm.thread_vm_thread_slot] = Value::make_int(0);
    th.thread_object = 0;
  }
  // A repeated call must not list the index twice, or two later spawns would share one record.
  if (std::find(vm.free_threads.begin(), vm.free_threads.end(), t) == vm.free_threads.end()) {
    vm.free_threads.push_back(t);
  }
}

void wake_timed_threads(Vm& vm, Instant now) {
  for (size_t j = 0; j < vm.threads.size(); ++j) {
    ThreadState& st = vm.threads[j].state;
    switch (st.tag) {
      case ThreadState::Sleeping:
        if (st.deadline && *st.deadline <= now) st = ThreadState{};
        break;
      case ThreadState::Waiting:
        if (st.deadline && *st.deadline <= now) {
          // Leaving the wait set does not resume the thread: it must first own the monitor again,
          // which the check after the switch can grant in this same pass.
          if (auto it = vm.monitors.find(st.object); it != vm.monitors.end()) erase_value(it->second.wait_set, j);
          st.tag = ThreadState::BlockedOnMonitor;
          st.deadline.reset();
        }
        break;
      case ThreadState::Joining: {
        size_t target = st.target_thread;
        if (target >= vm.threads.size() || vm.threads[target].state.tag == ThreadState::Terminated ||
            (st.deadline && *st.deadline <= now)) {
          st = ThreadState{};
        }
        break;
      }
      default:
        break;
    }
    if (st.tag == ThreadState::BlockedOnMonitor) {
      // Indexing recreates an entry that monitor_exit has erased, and a new entry has no owner.
      // Blocked threads are served in index order, so the lowest one takes a free monitor.
      Monitor& m = vm.monitors[st.object];
      if (!m.owner) {
        m.owner = j;
        // The nesting depth comes back with the monitor: a saved_count of 2 needs two monitor_exit
        // calls before the owner is cleared.
        m.count = st.saved_count;
        st = ThreadState{};
      }
    }
  }
}

// Returns false, changing nothing, when the thread does not own the monitor. A count of 2 drops to
// 1 and keeps the owner; 1 drops to 0 and frees it, but the entry stays while threads wait on it.
// Blocked threads get the monitor in the next wake_timed_threads pass, not here.
bool monitor_exit(Vm& vm, size_t t, ObjId obj) {
  auto it = vm.monitors.find(obj);
  if (it == vm.monitors.end() || it->second.owner != t) return false;
  Monitor& m = it->second;
  if (m.count > 0) --m.count;
  if (m.count == 0) {
    m.owner.reset();
    if (m.wait_set.empty()) vm.monitors.erase(it);
  }
  return true;
}

StepOutcome schedule_step(Vm& vm) {
  if (vm.exit_request) return {StepOutcome::Finished, {}};
  wake_timed_threads(vm, Clock::now());
#ifdef KV_GC_STRESS
  run_collection(vm, nullptr);
#else
  if (vm.heap.live_objects > vm.gc_object_threshold || vm.heap.live_bytes > vm.gc_byte_threshold) {
    run_collection(vm, nullptr);
  }
#endif
  size_t n = vm.threads.size();
  for (size_t k = 0; k < n; ++k) {
    // With three threads and next_thread at 2 the order tried is 2, 0, 1; if 2 runs, the next step
    // starts at 0.
    size_t i = (vm.next_thread + k) % n;
    const JavaThread& th = vm.threads[i];
    if (th.state.tag != ThreadState::Runnable || th.frames.empty()) continue;
    vm.next_thread = i + 1 == n ? 0 : i + 1;
    run_thread_slice(vm, i);
    return {StepOutcome::Ran, {}};
  }
  bool alive = false;
  for (const JavaThread& th : vm.threads) {
    if (th.state.tag != ThreadState::Terminated && !th.daemon) alive = true;
  }
  if (!alive) return {StepOutcome::Finished, {}};
  // Reached only when no thread could run. Sleepers due in 30 and 10 ms give WakeAt with the 10 ms
  // deadline; without any deadline the outcome is Blocked.
  std::optional<Instant> earliest;
  for (const JavaThread& th : vm.threads) {
    const ThreadState& st = th.state;
    bool timed = st.tag == ThreadState::Sleeping || st.tag == ThreadState::Waiting || st.tag == ThreadState::Joining;
    if (timed && st.deadline && (!earliest || *st.deadline < *earliest)) earliest = st.deadline;
  }
  if (earliest) return {StepOutcome::WakeAt, *earliest};
  return {StepOutcome::Blocked, {}};
}

void run_thread_slice(Vm& vm, size_t t) {
  check_cut_off(vm);
  JavaThread& th = thread_at(vm, t);
  // The frames live in a local vector during the slice, so they stay put even if vm.threads grows.
  std::vector<Frame> frames = std::move(th.frames);
  th.frames.clear();
  th.awaiting_init.reset();
  std::optional<size_t> resume = th.resume_pc;
  th.resume_pc.reset();
  if (resume) {
    // An interrupted thread gets the exception at its current pc, and the resume pc, already
    // cleared, is not applied.
    if (th.interrupted) {
      th.interrupted = false;
      ObjId e = throw_new(vm, frames, "java/lang/InterruptedException");
      throw_in_thread(vm, t, frames, e);
    } else if (!frames.empty()) {
      frames.back().pc = *resume;
    }
  }
  vm.frame_slots_elsewhere = 0;
  for (size_t j = 0; j < vm.threads.size(); ++j) {
    // Only the top frame of each other thread counts: depth_slots of 100 and 40 give 140.
    if (j != t && !vm.threads[j].frames.empty()) vm.frame_slots_elsewhere += vm.threads[j].frames.back().depth_slots;
  }
  // Allocations that no instruction checks (exceptions, strings and objects made by natives)
  // can take the heap past its ceiling (gc.h); the thread that runs next then gets
  // OutOfMemoryError at its current instruction, unless a collection makes room.
  if (!frames.empty() && heap_past_ceiling(vm)) {
    // This thread's frames are out of vm.threads, so the collection must be given them;
    // schedule_step passes null because they are all in place there.
    run_collection(vm, &frames);
    if (heap_past_ceiling(vm)) {
      ObjId e = throw_new(vm, frames, "java/lang/OutOfMemoryError");
      throw_in_thread(vm, t, frames, e);
    }
  }
  SliceEnd end = SliceEnd::Finished;
  // The throws above may have unwound every frame; end then stays Finished and the thread is
  // retired below.
  if (!frames.empty()) {
    uint32_t budget = kSliceBudget;
    try {
      end = interpret(vm, t, frames, budget);
    } catch (const FatalError& e) {
      // Where it happened: the method of the top frame.
      if (frames.empty() || !frames.back().method || e.located()) throw;
      const MethodInfo& m = *frames.back().method;
      throw FatalError(e.text() + " at " + *class_at(vm, m.cls).name + "." + *m.name + *m.descriptor, true);
    }
  }
  // Looked up again because the slice may have spawned threads and moved the records, leaving th
  // dangling.
  JavaThread& again = vm.threads[t];
  drop_frames(again.frames);
  again.frames = std::move(frames);
  // The frames go back first because end_thread searches them for unfinished class initialisers.
  if (end == SliceEnd::Finished || again.frames.empty()) end_thread(vm, t);
}

}  // namespace kv
