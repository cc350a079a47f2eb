// The object table of one machine. Every Java object and array is an entry addressed by a
// 32-bit handle (ObjId, 0 = null, handle n = entry n-1). Freed entries go on a free list and
// are reused last-freed-first. The table keeps a live-object count and a live-byte estimate
// (payload + 48 per object) so that the collector's start test is two comparisons.
// Collection is stop-the-world mark and sweep without recursion: a byte per entry for marks
// and an explicit stack. Single-threaded: only the session thread owning the machine uses it.
// A payload block never moves while its object lives: pointers to fields or elements survive
// later allocations, while references to a HeapEntry do not (the table may grow).
// Payloads that the table allocates itself (heap_alloc_instance, heap_alloc_array) of up to
// BlockPool::kMaxBytes come from the table's pool rather than from malloc: games make and drop
// small objects by the million, and malloc and free were most of their cost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vm/value.h"

#if defined(__SANITIZE_ADDRESS__)
#define KV_POOL_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_POOL_POISON 1
#endif
#endif
#ifdef KV_POOL_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace kv {

// Array kinds 0-8 in the order of their numbers, then the two non-array payloads.
enum class DataKind : uint8_t {
  Boolean = 0, Byte = 1, Char = 2, Short = 3, Int = 4, Long = 5, Float = 6, Double = 7, Ref = 8,
  Instance = 9, Free = 10,
};

// Bytes counted per element (or field slot) of each payload kind, and per object on top.
inline constexpr uint8_t kElementBytes[] = {1, 1, 2, 2, 4, 8, 4, 8, 4, 16, 0};
constexpr size_t element_bytes(DataKind kind) {
  const size_t k = size_t(kind);
  return k < sizeof kElementBytes ? kElementBytes[k] : 0;
}
inline constexpr uint64_t kObjectOverheadBytes = 48;

// Blocks of 16 to kMaxBytes bytes in size classes of 16, cut from chunks the pool keeps; a
// block given back goes on its class's list and is the next one of its size taken. The memory
// of a class is not given to another class: a game's small objects come and go in the same
// few sizes. Chunks go back to the host only through release_idle, after a collection that
// emptied many of them. Under AddressSanitizer a block on a list is poisoned, so a payload
// used after its object was collected is reported as it is with malloc.
class BlockPool {
 public:
  static constexpr size_t kGranule = 16;
  static constexpr size_t kMaxBytes = 256;

  BlockPool() = default;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  ~BlockPool();

  // A block of `bytes` (1 to kMaxBytes) rounded up to the granule, its contents undefined;
  // host memory exhaustion is fatal.
  void* take(size_t bytes) {
    const size_t c = (bytes - 1) / kGranule;
    FreeBlock* b = free_[c];
    if (__builtin_expect(b == nullptr, 0)) return carve(c);
    unpoison(b, (c + 1) * kGranule);
    free_[c] = b->next;
    return b;
  }
  // Gives back a block that take(bytes) returned.
  void give(void* p, size_t bytes) {
    const size_t c = (bytes - 1) / kGranule;
    FreeBlock* b = static_cast<FreeBlock*>(p);
    b->next = free_[c];
    free_[c] = b;
    poison(b, (c + 1) * kGranule);
  }

  // Bytes of the chunks the pool holds.
  size_t chunk_bytes() const { return chunks_.size() * kChunkBytes; }

  // Frees whole chunks none of whose blocks is in use, for as long as more than keep_bytes of
  // chunks stay; the chunk being cut is kept. for_each_in_use(visit) calls visit(block) for
  // every block taken and not given back. Returns the bytes freed. Costs a walk of the blocks
  // in use and of the free lists: for after a collection, never on the way of an allocation.
  template <class ForEachInUse>
  size_t release_idle(size_t keep_bytes, ForEachInUse&& for_each_in_use) {
    if (chunk_bytes() < keep_bytes + 2 * kChunkBytes) return 0;
    std::vector<char*> sorted = sorted_chunks();
    std::vector<uint8_t> busy(sorted.size(), 0);
    for_each_in_use([&](const void* block) { mark_busy(sorted, busy, block); });
    return drop_idle(sorted, busy, keep_bytes);
  }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  static constexpr size_t kClasses = kMaxBytes / kGranule;
  static constexpr size_t kChunkBytes = 256 * 1024;

  void* carve(size_t c);
  std::vector<char*> sorted_chunks() const;
  static void mark_busy(const std::vector<char*>& sorted, std::vector<uint8_t>& busy, const void* block);
  size_t drop_idle(const std::vector<char*>& sorted, std::vector<uint8_t>& busy, size_t keep_bytes);
#ifdef KV_POOL_POISON
  static void poison(void* p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
  static void unpoison(void* p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
  static void poison(void*, size_t) {}
  static void unpoison(void*, size_t) {}
#endif

  FreeBlock* free_[kClasses] = {};
  char* bump_ = nullptr;
  char* bump_end_ = nullptr;
  std::vector<void*> chunks_;
};

struct Heap;
namespace heap_detail {
void append_entry(Heap& heap, uint32_t cls, uint32_t hash, DataKind kind, uint32_t length, void* block,
                  bool pooled);
}
inline ObjId heap_adopt(Heap& heap, uint64_t index, uint32_t cls, DataKind kind, uint32_t length, void* block,
                        bool pooled);

// Payload of one object: instance field slots or array elements in one owned block.
// Move-only; the block is released when the payload is dropped or replaced. A block from a
// heap's pool (pooled) belongs to that heap: the collector gives it back, and dropping the
// payload otherwise leaves it to the pool, which frees its memory when the heap goes.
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

  bool pooled() const { return pooled_; }
  void release();

 private:
  friend ObjId heap_adopt(Heap& heap, uint64_t index, uint32_t cls, DataKind kind, uint32_t length, void* block,
                          bool pooled);
  friend void heap_release(Heap& heap, ObjectData& d);
  friend ObjId heap_alloc(Heap& heap, uint32_t cls, ObjectData data);
  friend void heap_detail::append_entry(Heap& heap, uint32_t cls, uint32_t hash, DataKind kind, uint32_t length,
                                        void* block, bool pooled);

  DataKind kind_ = DataKind::Free;
  bool pooled_ = false;
  uint32_t length_ = 0;
  void* data_ = nullptr;
};

struct HeapEntry {
  ObjectData data;
  uint32_t cls = 0;   // class index; for an array, its array class
  uint32_t hash = 0;  // identity hash, below 2^31
};

struct Heap {
  BlockPool pool;  // before the entries, so that it outlives their payloads
  std::vector<HeapEntry> entries;
  std::vector<uint64_t> free_list;  // a stack of entry indices
  uint64_t live_objects = 0;
  uint64_t live_bytes = 0;
  uint32_t hash_state = 0;
  // The most live bytes a collection started with since memory was last given back.
  uint64_t peak_bytes = 0;
};

ObjId heap_alloc(Heap& heap, uint32_t cls, ObjectData data);

// An instance of cls whose fields start as a copy of `fields`, and a zero-filled array of an
// array kind, their payloads from the heap's pool where they fit. The handle is checked
// before anything changes, so a refused one (the fatal "heap index overflow") leaves the
// table and its counts as they were; host memory exhaustion is fatal.
inline ObjId heap_alloc_instance(Heap& heap, uint32_t cls, const std::vector<Value>& fields);
inline ObjId heap_alloc_array(Heap& heap, uint32_t cls, DataKind kind, uint32_t length);


// The array kind of an element descriptor char: Z B C S I J F D, anything else Ref.
DataKind array_kind(char element);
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

// Gives the host back what the table holds beyond its live objects: pool chunks left empty
// (while more than keep_bytes of them stay), the free entries at the end of the table, and the
// allocator's free memory. Handles of live objects do not change. For after a collection that
// left the heap much smaller than it was.
void heap_give_back(Heap& heap, uint64_t keep_bytes);

// Reference slots holding key among the roots and every object reachable from them.
uint64_t count_references(const Heap& heap, const std::vector<ObjId>& roots, ObjId key);

namespace heap_detail {

[[noreturn]] void index_overflow();
[[noreturn]] void too_many_fields();
[[noreturn]] void not_an_array_kind();
void* malloc_block(uint64_t bytes, bool zeroed);
void append_entry(Heap& heap, uint32_t cls, uint32_t hash, DataKind kind, uint32_t length, void* block,
                  bool pooled);

// The index of the entry the next allocation takes: the last freed, else a new one.
inline uint64_t next_index(const Heap& heap) {
  const uint64_t index = heap.free_list.empty() ? uint64_t(heap.entries.size()) : heap.free_list.back();
  if (__builtin_expect(index >= UINT32_MAX, 0)) index_overflow();
  return index;
}

// The hash state after the current one; an object's identity hash is its low 31 bits.
inline uint32_t next_hash_state(const Heap& heap) {
  uint32_t s = heap.hash_state + 0x9E3779B9u;
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

}  // namespace heap_detail

// Puts a payload block into the entry next_index gave; the counts take it in.
inline ObjId heap_adopt(Heap& heap, uint64_t index, uint32_t cls, DataKind kind, uint32_t length, void* block,
                        bool pooled) {
  const uint32_t s = heap_detail::next_hash_state(heap);
  // next_index took the last freed entry when there was one.
  if (__builtin_expect(heap.free_list.empty(), 0)) {
    heap_detail::append_entry(heap, cls, s & 0x7FFFFFFFu, kind, length, block, pooled);
  } else {
    // A free entry's payload is empty (Free, no block), so it is filled in place.
    HeapEntry& e = heap.entries.data()[index];  // a freed entry, so inside the table
    e.data.kind_ = kind;
    e.data.pooled_ = pooled;
    e.data.length_ = length;
    e.data.data_ = block;
    e.cls = cls;
    e.hash = s & 0x7FFFFFFFu;
    heap.free_list.pop_back();
  }
  heap.hash_state = s;
  heap.live_objects += 1;
  heap.live_bytes += uint64_t(length) * element_bytes(kind) + kObjectOverheadBytes;
  return ObjId(index + 1);
}

inline ObjId heap_alloc_instance(Heap& heap, uint32_t cls, const std::vector<Value>& fields) {
  const size_t n = fields.size();
  if (__builtin_expect(n > UINT32_MAX, 0)) heap_detail::too_many_fields();
  const uint64_t index = heap_detail::next_index(heap);
  const size_t bytes = n * sizeof(Value);
  void* block = nullptr;
  bool pooled = false;
  if (bytes != 0) {
    pooled = bytes <= BlockPool::kMaxBytes;
    block = pooled ? heap.pool.take(bytes) : heap_detail::malloc_block(bytes, false);
    // Slot by slot as tag and payload, as the interpreter writes slots (a short loop: most
    // objects have a few fields).
    Value* to = static_cast<Value*>(block);
    const Value* from = fields.data();
    for (size_t k = 0; k < n; ++k) {
      to[k].tag = from[k].tag;
      to[k].j = from[k].j;
    }
  }
  return heap_adopt(heap, index, cls, DataKind::Instance, uint32_t(n), block, pooled);
}

inline ObjId heap_alloc_array(Heap& heap, uint32_t cls, DataKind kind, uint32_t length) {
  if (__builtin_expect(kind > DataKind::Ref, 0)) heap_detail::not_an_array_kind();
  const uint64_t index = heap_detail::next_index(heap);
  const uint64_t bytes = uint64_t(length) * element_bytes(kind);
  void* block = nullptr;
  bool pooled = false;
  if (bytes > BlockPool::kMaxBytes) {
    block = heap_detail::malloc_block(bytes, true);
  } else if (bytes != 0) {
    pooled = true;
    block = heap.pool.take(size_t(bytes));
    std::memset(block, 0, size_t(bytes));
  }
  return heap_adopt(heap, index, cls, kind, length, block, pooled);
}

}  // namespace kv
