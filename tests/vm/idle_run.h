// Runs a machine until it is idle, for tests that drive the scheduler by hand. Java work that
// can run always runs to the end, however slow the machine under test is (a loaded CI box or a
// sanitizer build), so a test never sees half of what a step would do; only the waiting for
// sleeping threads is bounded, in real time, by the caller's limit.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "vm/sched.h"
#include "vm/vm.h"

namespace kv::test {

// Steps until every thread waits for an event or a monitor or the machine finished, waiting
// for sleeping threads in real time until `timer_limit` has passed since the machine first ran
// out of runnable work (so a slow start does not eat the waiting time); returns the log
// written meanwhile. Runnable work goes on past the limit and stops only at a hard cap of 60 s
// (a runaway loop fails the test instead of hanging it).
inline std::string run_until_idle(Vm& vm, std::chrono::milliseconds timer_limit) {
  std::string log;
  const Instant cap = Clock::now() + std::chrono::seconds(60);
  std::optional<Instant> end;
  while (Clock::now() < cap) {
    StepOutcome s = schedule_step(vm);
    log += take_log_text(vm);
    if (s.kind == StepOutcome::Ran) continue;
    if (!end) end = Clock::now() + timer_limit;
    if (s.kind != StepOutcome::WakeAt || Clock::now() >= *end) break;
    std::this_thread::sleep_until(std::min(s.at, *end));
  }
  return log;
}

// The log without the "\tat ..." frame lines of printed stack traces.
inline std::string without_frames(const std::string& log) {
  std::istringstream in(log);
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.rfind("\tat ", 0) == 0) continue;
    out += line + "\n";
  }
  return out;
}

}  // namespace kv::test
