// What the machine keeps for the MIDP platform and its natives. The platform's natives and
// state are filled in by the MIDP layer; the machine only creates the state empty and enters
// the rows into its native map between the core and the Java SE tables.
// Record stores: with a record-store folder every store is a file set in it (record_store.h);
// without one they live in memory_stores and end with the machine, never touching the disk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vm/native.h"

namespace kv {

// One event from outside the game (key, pointer, size, action...); unused fields are 0.
struct HostEvent {
  int32_t code = 0;
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
};

struct MidpState {
  // Pending host events, oldest first; grows as needed so no event is lost. The thread that
  // waits for one is the machine's event_waiter.
  std::deque<HostEvent> events;
  bool repaint_pending = false;  // a REPAINT is queued and not yet taken

  // Set once by the runner when it makes the machine; never changed while Java code runs.
  std::optional<std::string> record_store_folder;
  // Blob name (UTF-8) -> bytes, for a session without a folder.
  std::map<std::string, std::vector<uint8_t>> memory_stores;
};

// The MIDP native table in its fixed row order; a row without a function is not built yet.
inline constexpr size_t kMidpNativeCount = 53;
extern const std::array<NativeRow, kMidpNativeCount> midp_natives;

// The MIDP native rows in their fixed order. Only allocates; cannot fail.
std::vector<NativeEntry> register_midp_natives();

struct Vm;
// Forgets what the platform keeps for a thread that ends (its pending connection attempt).
void midp_thread_ended(Vm& vm, size_t thread);

}  // namespace kv
