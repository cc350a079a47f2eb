/*
 * Assembles a machine in a fixed order: cut-off flag, platform tables, properties, class path,
 * boot classes, then field slots. Two constant tables drive the last two steps by pairing names
 * with pointers to members of the machine record, so each index or slot lands in its field without
 * code of its own. A load failure returns an error, and the half-built machine is destroyed with
 * its unique_ptr. The remaining functions set a property, drain the log or word an error.
 */
#include "vm/vm.h"

#include <array>
#include <utility>

#include "vm/text.h"

namespace kv {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kDefaultProperties = {{
    {"microedition.configuration", "CLDC-1.1"},
    {"microedition.profiles", "MIDP-2.0"},
    {"microedition.encoding", "UTF-8"},
    {"microedition.locale", "vi-VN"},
    {"microedition.platform", "Kavrilo"},
    {"file.encoding", "UTF-8"},
    {"line.separator", "\n"},
}};

// Null on a thread that never binds a flag; machines built there carry a null pointer, and
// check_cut_off then does nothing.
thread_local const std::atomic<bool>* t_cut_off = nullptr;

VmError load_failure(const LoadError& e) { return VmError{VmError::Load, load_error_debug(e)}; }

// The classes loaded in order by create_vm, with the record field that keeps each index.
struct BootClass {
  std::string_view name;
  // Null when no index is kept; such a class is still loaded, and the slot table may look it up by
  // name.
  uint32_t Vm::*kept;
};

// The size is written by hand here and in the other tables. Raising it without adding a row leaves
// a blank entry, which create_vm would try to load as a class with an empty name.
constexpr std::array<BootClass, 13> kBootClasses = {{
    {"java/lang/Object", nullptr},
    {"java/lang/String", &Vm::string_class},
    {"java/lang/Class", &Vm::class_class},
    {"java/lang/Thread", &Vm::thread_class},
    {"java/lang/Throwable", &Vm::throwable_class},
    {"[C", &Vm::char_array_class},
    {"[B", &Vm::byte_array_class},
    {"[Ljava/lang/String;", &Vm::string_array_class},
    {"java/lang/Integer", &Vm::integer_class},
    {"java/util/Vector", nullptr},
    {"java/util/Hashtable", nullptr},
    {"java/util/Hashtable$Entry", nullptr},
    {"java/util/HashtableEnumeration", nullptr},
}};
// The first four are the core of every other class; they are loaded directly.
constexpr size_t kDirectlyLoaded = 4;

// One row of the slot table: the slot found for this class, field name and descriptor is written
// to the machine member that slot points to.
struct WellKnownField {
  std::string_view cls, name, descriptor;
  size_t Vm::*slot;
};

constexpr std::array<WellKnownField, 20> kWellKnownFields = {{
    {"java/lang/String", "value", "[C", &Vm::string_value_slot},
    {"java/lang/Class", "vmClass", "I", &Vm::class_vm_class_slot},
    {"java/lang/Thread", "vmThread", "I", &Vm::thread_vm_thread_slot},
    {"java/lang/Thread", "name", "Ljava/lang/String;", &Vm::thread_name_slot},
    {"java/lang/Thread", "priority", "I", &Vm::thread_priority_slot},
    {"java/lang/Thread", "daemon", "Z", &Vm::thread_daemon_slot},
    {"java/lang/Thread", "started", "Z", &Vm::thread_started_slot},
    {"java/lang/Thread", "target", "Ljava/lang/Runnable;", &Vm::thread_target_slot},
    {"java/lang/Throwable", "detailMessage", "Ljava/lang/String;", &Vm::throwable_message_slot},
    {"java/lang/Throwable", "backtrace", "Ljava/lang/Object;", &Vm::throwable_backtrace_slot},
    {"java/lang/Integer", "value", "I", &Vm::integer_value_slot},
    {"java/util/Vector", "elementData", "[Ljava/lang/Object;", &Vm::vector_data_slot},
    {"java/util/Vector", "elementCount", "I", &Vm::vector_count_slot},
    {"java/util/Hashtable", "table", "[Ljava/util/Hashtable$Entry;", &Vm::hashtable_table_slot},
    {"java/util/Hashtable$Entry", "hash", "I", &Vm::entry_hash_slot},
    {"java/util/Hashtable$Entry", "key", "Ljava/lang/Object;", &Vm::entry_key_slot},
    {"java/util/Hashtable$Entry", "next", "Ljava/util/Hashtable$Entry;", &Vm::entry_next_slot},
    {"java/util/HashtableEnumeration", "table", "[Ljava/util/Hashtable$Entry;", &Vm::enumeration_table_slot},
    {"java/util/HashtableEnumeration", "index", "I", &Vm::enumeration_index_slot},
    {"java/util/HashtableEnumeration", "entry", "Ljava/util/Hashtable$Entry;", &Vm::enumeration_entry_slot},
}};

}  // namespace

void bind_thread_cut_off(const std::atomic<bool>* flag) { t_cut_off = flag; }

const std::atomic<bool>* thread_cut_off() { return t_cut_off; }

std::string vm_error_text(const VmError& e) {
  switch (e.kind) {
    case VmError::Load: return "load error: " + e.detail;
    case VmError::MissingMain: return "no main method: " + e.detail;
    case VmError::Uncaught: return "uncaught exception: " + e.detail;
    case VmError::Timeout: return "timeout";
  }
  // A kind outside the enumerators also reads as a timeout.
  return "timeout";
}

Result<uint32_t, VmError> load_bootstrap_class(Vm& vm, std::string_view name) {
  auto r = load_class(vm, name);
  if (!r) return Err{load_failure(r.error())};
  return *r;
}

Result<std::unique_ptr<Vm>, VmError> create_vm(ClassPath class_path, const Platform& platform) {
  auto vm = std::make_unique<Vm>();
  vm->cut_off = thread_cut_off();
  // Only the address is stored, which is why the caller's platform has to outlive the machine.
  vm->platform = &platform;
  vm->natives = build_native_map(platform.native_tables);
  // A platform may leave make_state unset; platform_state then stays null.
  if (platform.make_state) vm->platform_state = platform.make_state();
  vm->properties.reserve(kDefaultProperties.size());
  for (auto [key, value] : kDefaultProperties) vm->properties.emplace(key, value);
  vm->started_at = Clock::now();
  vm->last_gc = Clock::now();
  // Has to be in place before the loop below, because load_class is given nothing but the machine
  // and a name.
  vm->class_path = std::move(class_path);

  for (size_t k = 0; k < kBootClasses.size(); ++k) {
    const BootClass& boot = kBootClasses[k];
    uint32_t index;
    if (k < kDirectlyLoaded) {
      auto r = load_class(*vm, boot.name);
      if (!r) return Err{load_failure(r.error())};
      index = *r;
    } else {
      auto r = load_bootstrap_class(*vm, boot.name);
      if (!r) return Err{std::move(r.error())};
      index = *r;
    }
    if (boot.kept) (*vm).*boot.kept = index;
  }

  for (const WellKnownField& f : kWellKnownFields) {
    // at() throws when the name is absent, so a class named in the field table must also be loaded
    // by the boot loop. Reading the map by name also covers classes whose index is not kept, such
    // as java/util/Vector.
    uint32_t cls = vm->loaded.at(std::string(f.cls));
    (*vm).*f.slot = field_slot(*vm, cls, f.name, f.descriptor);
  }
  return Result<std::unique_ptr<Vm>, VmError>(std::move(vm));
}

void set_system_property(Vm& vm, std::string_view key, std::string_view value) {
  // Replaces an existing value, so a default set by create_vm can be overridden; emplace would
  // leave the default standing.
  vm.properties.insert_or_assign(std::string(key), std::string(value));
}

std::string take_log_text(Vm& vm) {
  // The exchange empties the log as it takes the bytes, so text is handed out once and a second
  // call right after returns an empty string.
  std::string bytes = std::exchange(vm.log, std::string());
  return utf8_lossy(bytes);
}

Vm::~Vm() = default;

}  // namespace kv
