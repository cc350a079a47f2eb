// Green threads and the scheduler: thread creation and retirement, waking sleepers and timed
// waiters, handing free monitors to blocked threads, leaving monitors, and the scheduler step
// that runs one slice of the next runnable thread in round-robin order.
#pragma once

#include <cstddef>
#include <string_view>

#include "vm/thread.h"
#include "vm/vm.h"

namespace kv {

struct StepOutcome {
  enum Kind : uint8_t { Ran, WakeAt, Blocked, Finished };
  Kind kind = Ran;
  Instant at{};  // WakeAt
};

size_t spawn_thread(Vm& vm, ObjId thread_object, std::string_view name);
void end_thread(Vm& vm, size_t thread);
void wake_timed_threads(Vm& vm, Instant now);
bool monitor_exit(Vm& vm, size_t thread, ObjId object);
StepOutcome schedule_step(Vm& vm);
void run_thread_slice(Vm& vm, size_t thread);

// now + ms, saturating instead of overflowing (sleep(Long.MAX_VALUE) means "for ever").
Instant deadline_after(Instant now, int64_t ms);

}  // namespace kv
