/*
 * Lets Java code keep, read, list and remove byte blobs under string names. Each native turns its
 * arguments into native strings and spans, asks folder_of where blobs live, and then either calls
 * the record_store.h functions or works on the memory_stores map in the MIDP state. The two places
 * are never mixed within a call. Results that become Java objects go through a heap room check
 * first, and a null name ends a call early with its "nothing there" result instead of an
 * exception.
 */
#include "vm/midp/storage.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "vm/gc.h"
#include "vm/heap.h"
#include "vm/midp/state.h"
#include "vm/objects.h"
#include "vm/midp/record_store.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {
namespace {

// Wall-clock time, so a later call can return a smaller value if the system clock is set back.
// Saving and setting aside pass it on as their timestamp.
int64_t now_unix_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// An empty result is what sends every caller to the in-memory branch.
std::optional<std::filesystem::path> folder_of(const Vm& vm) {
  if (!midp_state(vm).record_store_folder) return std::nullopt;
  return std::filesystem::path(*midp_state(vm).record_store_folder);
}

// No file becomes more than a Java array can hold or the heap could take.
uint64_t read_limit(const Vm& vm) { return std::min<uint64_t>(INT32_MAX, vm.heap_byte_limit); }

// A new byte[] of the bytes, or the OutOfMemoryError the heap limit calls for.
NativeOutcome byte_array_result(Vm& vm, CallingThread& caller, const std::vector<uint8_t>& bytes) {
  // The room check has to come before alloc_array. It may run a collection, which cannot touch the
  // bytes because they are in native memory.
  if (!ensure_heap_room(vm, bytes.size(), &caller.frames)) return throw_outcome(vm, caller, "java/lang/OutOfMemoryError");
  ObjId array = alloc_array(vm, vm.byte_array_class, bytes.size());
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(heap_entry(vm.heap, array).data.elements<uint8_t>(), bytes.data(), bytes.size());
  return NativeOutcome::make_ref(array);
}

}  // namespace

// vqx/vm/Storage.load(Ljava/lang/String;)[B
NativeOutcome n_Storage_load(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId name_ref = arg_ref(args, 0);
  // Null stands for "no blob", while a stored empty blob in memory comes back as a zero-length
  // array, so Java can tell the two apart.
  if (name_ref == 0) return NativeOutcome::make_ref(0);
  std::string name = string_text(vm, name_ref);
  if (auto folder = folder_of(vm)) {
    auto bytes = load_record_blob(*folder, name, read_limit(vm));
    return bytes ? byte_array_result(vm, caller, *bytes) : NativeOutcome::make_ref(0);
  }
  auto it = midp_state(vm).memory_stores.find(name);
  if (it == midp_state(vm).memory_stores.end()) return NativeOutcome::make_ref(0);
  return byte_array_result(vm, caller, it->second);
}

// vqx/vm/Storage.save(Ljava/lang/String;[B)V
NativeOutcome n_Storage_save(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId name_ref = arg_ref(args, 0);
  ObjId data_ref = arg_ref(args, 1);
  if (name_ref == 0 || data_ref == 0) return NativeOutcome::make_return();
  const HeapEntry& data = heap_entry(vm.heap, data_ref);
  // Must come before the typed view below, which reads the elements as single bytes.
  if (data.data.kind() != DataKind::Byte) return NativeOutcome::make_return();
  // A view of the Java array's own elements, not a copy, so keep anything that could trigger a
  // collection out of the path from here to the write.
  std::span<const uint8_t> bytes(data.data.elements<uint8_t>(), data.data.length());
  std::string name = string_text(vm, name_ref);
  if (auto folder = folder_of(vm)) {
    // A value here means failure, and its text becomes the exception's message; an empty optional
    // means the blob was saved.
    if (auto error = save_record_blob(*folder, name, bytes, now_unix_ms())) {
      return throw_outcome(vm, caller, "java/io/IOException", *error);
    }
    return NativeOutcome::make_return();
  }
  // Creates the entry or replaces its whole content. The bytes are copied, so later changes to the
  // Java array do not reach the store.
  midp_state(vm).memory_stores[name].assign(bytes.begin(), bytes.end());
  return NativeOutcome::make_return();
}

// vqx/vm/Storage.delete(Ljava/lang/String;)Z
NativeOutcome n_Storage_delete(Vm& vm, CallingThread&, std::span<const Value> args) {
  ObjId name_ref = arg_ref(args, 0);
  if (name_ref == 0) return NativeOutcome::make_bool(false);
  std::string name = string_text(vm, name_ref);
  if (auto folder = folder_of(vm)) return NativeOutcome::make_bool(delete_record_blob(*folder, name));
  return NativeOutcome::make_bool(midp_state(vm).memory_stores.erase(name) > 0);
}

// vqx/vm/Storage.list()[Ljava/lang/String;
NativeOutcome n_Storage_list(Vm& vm, CallingThread& caller, std::span<const Value>) {
  std::vector<std::string> names;
  if (auto folder = folder_of(vm)) {
    names = list_record_blobs(*folder);
  } else {
    for (const auto& entry : midp_state(vm).memory_stores) names.push_back(entry.first);
  }
  // One room check for the array and every string: nothing is allocated in between that a
  // collection could take, since make_string never collects.
  uint64_t estimate = saturating_mul(names.size(), 4);
  // Two bytes per UTF-8 byte is an upper bound, since no UTF-8 sequence yields more UTF-16 units
  // than it has bytes. For "ab" and "xyz" the sum is 8 for the references, then 4 + 64 and 6 + 64,
  // giving 146. Saturating arithmetic keeps a huge total from wrapping to a small one that would
  // pass the check.
  for (const std::string& n : names) estimate = saturating_add(estimate, saturating_mul(n.size(), 2) + 64);
  if (!ensure_heap_room(vm, estimate, &caller.frames)) return throw_outcome(vm, caller, "java/lang/OutOfMemoryError");
  ObjId array = alloc_array(vm, vm.string_array_class, names.size());
  for (size_t k = 0; k < names.size(); ++k) {
    ObjId s = make_string_utf8(vm, names[k]);
    // The array is looked up again for each element, so no pointer into the heap is held across
    // the string allocation.
    heap_entry(vm.heap, array).data.elements<ObjId>()[k] = s;
  }
  return NativeOutcome::make_ref(array);
}

// vqx/vm/Storage.size(Ljava/lang/String;)J
NativeOutcome n_Storage_size(Vm& vm, CallingThread&, std::span<const Value> args) {
  ObjId name_ref = arg_ref(args, 0);
  if (name_ref == 0) return NativeOutcome::make_long(-1);
  std::string name = string_text(vm, name_ref);
  if (auto folder = folder_of(vm)) return NativeOutcome::make_long(record_blob_size(*folder, name));
  auto it = midp_state(vm).memory_stores.find(name);
  // A missing blob gives -1 and an empty one 0.
  return NativeOutcome::make_long(it == midp_state(vm).memory_stores.end() ? -1 : int64_t(it->second.size()));
}

// vqx/vm/Storage.modified(Ljava/lang/String;)J
NativeOutcome n_Storage_modified(Vm& vm, CallingThread&, std::span<const Value> args) {
  ObjId name_ref = arg_ref(args, 0);
  auto folder = folder_of(vm);
  // The memory stores hold only bytes and no times, so without a folder even an existing blob
  // reports 0.
  if (name_ref == 0 || !folder) return NativeOutcome::make_long(0);
  return NativeOutcome::make_long(record_blob_modified(*folder, string_text(vm, name_ref)));
}

// vqx/vm/Storage.backup(Ljava/lang/String;)[B
NativeOutcome n_Storage_backup(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId name_ref = arg_ref(args, 0);
  auto folder = folder_of(vm);
  // Without a folder there is no earlier copy to return, as a save in memory overwrites the old
  // bytes.
  if (name_ref == 0 || !folder) return NativeOutcome::make_ref(0);
  auto bytes = load_record_backup(*folder, string_text(vm, name_ref), read_limit(vm));
  return bytes ? byte_array_result(vm, caller, *bytes) : NativeOutcome::make_ref(0);
}

// vqx/vm/Storage.setAside(Ljava/lang/String;)V
NativeOutcome n_Storage_setAside(Vm& vm, CallingThread&, std::span<const Value> args) {
  ObjId name_ref = arg_ref(args, 0);
  if (name_ref == 0) return NativeOutcome::make_return();
  std::string name = string_text(vm, name_ref);
  if (auto folder = folder_of(vm)) {
    set_aside_record_blob(*folder, name, now_unix_ms());
  } else {
    // In memory the blob is simply dropped and cannot be recovered afterwards.
    midp_state(vm).memory_stores.erase(name);
  }
  return NativeOutcome::make_return();
}

}  // namespace kv
