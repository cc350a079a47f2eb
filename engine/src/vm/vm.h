// The machine record: everything of one running Java machine (class world, object table,
// green threads and monitors, natives, properties, game log, platform state). One game session
// builds one Vm and its session thread is the only thread that touches it; nothing inside is
// locked.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vm/class.h"
#include "vm/class_path.h"
#include "vm/heap.h"
#include "vm/midp.h"
#include "vm/thread.h"

namespace kv {

// A further game running inside the machine (a MIDlet started by the game's own launcher).
struct GameSlot {
  ObjId midlet = 0;
};

struct Vm {
  // Class world.
  ClassPath class_path;
  std::deque<ClassInfo> classes;  // a deque: references to a class stay valid while others load
  std::unordered_map<std::string, uint32_t> loaded;
  std::vector<std::string> loading;
  std::unordered_map<std::string, MemberId> member_ids;

  // Objects.
  Heap heap;
  std::vector<ObjId> pinned;
  uint64_t gc_object_threshold = 50'000;
  uint64_t gc_byte_threshold = 16'777'216;
  uint64_t heap_byte_limit = 536'870'912;
  Instant last_gc = Clock::now();
  std::unordered_map<std::u16string, ObjId> interned;
  std::unordered_map<ObjId, Monitor, MonitorHash> monitors;

  // Threads.
  std::vector<JavaThread> threads;
  std::vector<size_t> free_threads;
  size_t next_thread = 0;
  std::optional<size_t> event_waiter;
  Instant started_at = Clock::now();
  std::optional<int32_t> exit_request;
  std::optional<std::string> main_failure;

  // Natives, properties and log.
  std::unordered_map<std::string, NativeFn> natives;
  std::unordered_map<std::string, std::string> properties;
  std::string log;

  // Further games of a combined jar, by the class index of their MIDlet class.
  std::map<uint32_t, GameSlot> slots;

  MidpState midp;
};

}  // namespace kv
