// The object table of one machine. Every Java object and array is an entry addressed by a
// 32-bit handle (ObjId, 0 = null, handle n = entry n-1). Freed entries go on a free list and
// are reused last-freed-first. The table keeps a live-object count and a live-byte estimate
// (payload + 48 per object) so that the collector's start test is two comparisons.
// Collection is stop-the-world mark and sweep without recursion: a byte per entry for marks
// and an explicit stack. Single-threaded: only the session thread owning the machine uses it.
// A payload block never moves while its object lives: pointers to fields or elements survive
// later allocations, while references to a HeapEntry do not (the table may grow).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vm/value.h"

namespace kv {

// Array kinds 0-8 in the order of their numbers, then the two non-array payloads.
enum class DataKind : uint8_t {
  Boolean = 0, Byte = 1, Char = 2, Short = 3, Int = 4, Long = 5, Float = 6, Double = 7, Ref = 8,
  Instance = 9, Free = 10,
};

// Bytes counted per element (or field slot) of each payload kind, and per object on top.
size_t element_bytes(DataKind kind);
inline constexpr uint64_t kObjectOverheadBytes = 48;

// Payload of one object: instance field slots or array elements in one owned block.
// Move-only; the block is released when the payload is dropped or replaced.
class ObjectData {
 public:
  ObjectData() = default;
  ObjectData(ObjectData&& o) noexcept;
  ObjectData& operator=(ObjectData&& o) noexcept;
  ObjectData(const ObjectData&) = delete;
  ObjectData& operator=(const ObjectData&) = delete;
  ~ObjectData();

  static ObjectData instance(const std::vector<Value>& template_fields);
  // A zero-filled array; host memory exhaustion is fatal.
  static ObjectData array(DataKind kind, uint32_t length);

  DataKind kind() const { return kind_; }
  bool is_array() const { return kind_ <= DataKind::Ref; }
  uint32_t length() const { return length_; }
  uint64_t payload_bytes() const { return uint64_t(length_) * element_bytes(kind_); }

  template <class T>
  T* elements() { return static_cast<T*>(data_); }
  template <class T>
  const T* elements() const { return static_cast<const T*>(data_); }
  Value* fields() { return static_cast<Value*>(data_); }
  const Value* fields() const { return static_cast<const Value*>(data_); }

  void release();

 private:
  DataKind kind_ = DataKind::Free;
  uint32_t length_ = 0;
  void* data_ = nullptr;
};

struct HeapEntry {
  ObjectData data;
  uint32_t cls = 0;   // class index; for an array, its array class
  uint32_t hash = 0;  // identity hash, below 2^31
};

struct Heap {
  std::vector<HeapEntry> entries;
  std::vector<uint64_t> free_list;  // a stack of entry indices
  uint64_t live_objects = 0;
  uint64_t live_bytes = 0;
  uint32_t hash_state = 0;
};

ObjId heap_alloc(Heap& heap, uint32_t cls, ObjectData data);

// Zero-filled payload for an element descriptor char: Z B C S I J F D, anything else gives a
// reference array of nulls. The caller has rejected negative lengths.
ObjectData make_array_data(char element, uint32_t length);

Value array_load(const ObjectData& array, uint32_t index);
void array_store(ObjectData& array, uint32_t index, const Value& v);

// Entry access; a free or out-of-range entry is the fatal "dangling object reference".
HeapEntry& heap_entry(Heap& heap, ObjId id);
const HeapEntry& heap_entry(const Heap& heap, ObjId id);
// The entry when it is an array, else null.
HeapEntry* array_entry(Heap& heap, ObjId id);
// Instance field slots; an array is the fatal "field access on array".
Value* instance_fields(Heap& heap, ObjId id);

// Mark from the roots (consumed as the mark stack) and sweep; returns the freed count.
uint64_t collect_garbage(Heap& heap, std::vector<ObjId> roots);

// Reference slots holding key among the roots and every object reachable from them.
uint64_t count_references(const Heap& heap, const std::vector<ObjId>& roots, ObjId key);

}  // namespace kv
