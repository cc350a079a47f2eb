// The machine record: everything of one running Java machine (class world, object table,
// green threads and monitors, natives, properties, game log, the platform's state). One game session
// builds one Vm with create_vm and its session thread is the only thread that touches it;
// nothing inside is locked. The record is made complete or not at all and never moves (it is
// handed out in a unique_ptr and cannot be copied or moved), so natives and the core may keep
// references to it. After construction it only grows or recycles entries until it is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "result.h"
#include "vm/class.h"
#include "vm/fatal.h"
#include "vm/class_path.h"
#include "vm/heap.h"
#include "vm/native.h"
#include "vm/platform.h"
#include "vm/text.h"
#include "vm/thread.h"

namespace kv {

struct Vm {
  Vm() = default;
  ~Vm();
  Vm(const Vm&) = delete;
  Vm& operator=(const Vm&) = delete;

  // Class world.
  ClassPath class_path;
  ClassTable classes;  // references to a class stay valid while others load
  std::unordered_map<std::string, uint32_t> package_ids;  // package name -> ClassInfo::package
  std::unordered_map<std::string, uint32_t> loaded;
  std::vector<std::string> loading;
  std::unordered_multiset<std::string> loading_names;  // the same names, for the cycle test
  size_t load_nesting = 0;                             // load_class calls in progress
  std::unordered_map<std::string, MemberId> member_ids;

  // Objects.
  Heap heap;
  std::vector<ObjId> pinned;
  uint64_t gc_object_threshold = 50'000;
  uint64_t gc_byte_threshold = 16'777'216;
  uint64_t heap_byte_limit = 536'870'912;
  Instant last_gc = Clock::now();
  std::unordered_map<std::u16string, ObjId, Utf16Hash, Utf16Equal> interned;
  std::unordered_map<ObjId, Monitor, MonitorHash> monitors;

  // Threads.
  std::vector<JavaThread> threads;
  FramePools frame_pools;  // spare frame storage for calls and returns
  std::vector<size_t> free_threads;
  size_t next_thread = 0;
  std::optional<size_t> event_waiter;
  Instant started_at = Clock::now();
  std::optional<int32_t> exit_request;  // only its presence is read
  // Frame slots (frame_cost) held by the threads other than the running one: set when a slice
  // starts, raised by threads started during it.
  uint64_t frame_slots_elsewhere = 0;
  std::optional<std::string> main_failure;

  // Natives, properties and log.
  NativeMap natives;
  std::unordered_map<std::string, std::string> properties;
  std::string log;  // UTF-8 bytes; taken whole by take_log_text

  // Well-known classes, resolved by create_vm (0 in a record built by hand).
  uint32_t string_class = 0;
  uint32_t class_class = 0;
  uint32_t thread_class = 0;
  uint32_t char_array_class = 0;
  uint32_t byte_array_class = 0;
  uint32_t string_array_class = 0;
  uint32_t integer_class = 0;
  uint32_t throwable_class = 0;  // lets throw_new check that a class can carry a message

  // Well-known field slots, resolved by create_vm, so the core and the hottest natives reach
  // these fields by index.
  size_t string_value_slot = 0;         // String.value [C
  size_t class_vm_class_slot = 0;       // Class.vmClass I
  size_t thread_vm_thread_slot = 0;     // Thread.vmThread I: thread index + 1, 0 = not linked
  size_t thread_name_slot = 0;          // Thread.name
  size_t thread_priority_slot = 0;      // Thread.priority
  size_t thread_daemon_slot = 0;        // Thread.daemon
  size_t thread_started_slot = 0;       // Thread.started
  size_t thread_target_slot = 0;        // Thread.target
  size_t throwable_message_slot = 0;    // Throwable.detailMessage
  size_t throwable_backtrace_slot = 0;  // Throwable.backtrace, a String[]
  size_t integer_value_slot = 0;        // Integer.value
  size_t vector_data_slot = 0;          // Vector.elementData
  size_t vector_count_slot = 0;         // Vector.elementCount
  size_t hashtable_table_slot = 0;      // Hashtable.table
  size_t entry_hash_slot = 0;           // Hashtable$Entry.hash
  size_t entry_key_slot = 0;            // Hashtable$Entry.key
  size_t entry_next_slot = 0;           // Hashtable$Entry.next
  size_t enumeration_table_slot = 0;    // HashtableEnumeration.table
  size_t enumeration_index_slot = 0;    // HashtableEnumeration.index
  size_t enumeration_entry_slot = 0;    // HashtableEnumeration.entry

  // The platform the machine was made for and what it keeps in the machine (platform.h); a
  // machine built by hand has neither until a platform's code gives it its state.
  const Platform* platform = nullptr;
  std::unique_ptr<PlatformState> platform_state;

  // Raised by the session that owns the machine when it gives up on it; read at the check
  // points (calls, game-sized allocations, slices), where the machine then unwinds with
  // MachineCutOff. The one field another thread writes; it outlives the machine.
  const std::atomic<bool>* cut_off = nullptr;
};

// The cut-off flag of the calling thread's session: create_vm gives it to every machine built
// on that thread. Set by a session thread before it builds its runner.
void bind_thread_cut_off(const std::atomic<bool>* flag);
const std::atomic<bool>* thread_cut_off();

inline void check_cut_off(const Vm& vm) {
  if (vm.cut_off && vm.cut_off->load(std::memory_order_relaxed)) [[unlikely]] throw MachineCutOff();
}

struct VmError {
  enum Kind : uint8_t { Load = 0, MissingMain = 1, Uncaught = 2, Timeout = 3 };
  Kind kind = Load;
  // Load: the load failure's debug text, NotFound("java/lang/Thread"); MissingMain: the class
  // name as the caller gave it; Uncaught: the throwable's description; Timeout: empty.
  std::string detail;
};

// "load error: ...", "no main method: ...", "uncaught exception: ..." or "timeout".
std::string vm_error_text(const VmError& e);

// Builds a machine over the class path for the platform: its native map and state, property
// defaults, bootstrap classes and well-known slots. The platform outlives the machine. A bootstrap class that cannot be loaded is the Load error; a well-known
// field missing from the class library is fatal.
Result<std::unique_ptr<Vm>, VmError> create_vm(ClassPath class_path, const Platform& platform);
Result<uint32_t, VmError> load_bootstrap_class(Vm& vm, std::string_view name);

void set_system_property(Vm& vm, std::string_view key, std::string_view value);
// Takes the whole log, leaving it empty; invalid UTF-8 becomes U+FFFD.
std::string take_log_text(Vm& vm);

}  // namespace kv
