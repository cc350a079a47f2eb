// Green threads and monitors of one machine: records in the machine's tables that the
// session thread runs one after another. Nothing here is locked or atomic.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "vm/call_frame.h"
#include "vm/value.h"

namespace kv {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

struct ThreadState {
  enum Tag : uint32_t {
    Runnable = 0, Sleeping = 1, Waiting = 2, BlockedOnMonitor = 3, Joining = 4, WaitingForEvent = 5,
    Terminated = 6,
  };
  Tag tag = Runnable;
  uint32_t saved_count = 0;
  ObjId object = 0;
  std::optional<Instant> deadline;
  size_t target_thread = 0;
};

struct JavaThread {
  std::optional<size_t> resume_pc;
  std::vector<Frame> frames;
  ThreadState state;
  ObjId thread_object = 0;
  bool interrupted = false;
  bool daemon = false;
  // The class whose initialisation by another thread ended this thread's last slice; what the
  // class-initialisation deadlock test follows.
  std::optional<uint32_t> awaiting_init;
};

struct Monitor {
  std::optional<size_t> owner;
  uint32_t count = 0;
  std::vector<size_t> wait_set;  // threads in Object.wait, in the order they began waiting
};

struct MonitorHash {
  size_t operator()(ObjId id) const { return size_t(uint64_t(id) * 0x9E3779B97F4A7C15ull >> 32); }
};

}  // namespace kv
