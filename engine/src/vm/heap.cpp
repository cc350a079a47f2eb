#include "vm/heap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "vm/fatal.h"
#include "vm/host_memory.h"

namespace kv {

static_assert(std::is_trivially_copyable_v<Value>, "instance slots are copied as bytes");

namespace {

[[noreturn]] void host_memory_exhausted() { fatal("host memory exhausted"); }

uint64_t counted_bytes(const ObjectData& data) { return data.payload_bytes() + kObjectOverheadBytes; }

// Runs a step that grows host containers; the host running out of memory is a fatal machine
// error (which the session reports), not a C++ exception that escapes the engine.
template <class F>
auto growing(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    host_memory_exhausted();
  }
}

// The block of `count` items of `size` bytes; the product is checked before it is formed.
void* allocate_block(uint64_t count, uint64_t size, bool zeroed) {
  if (count == 0) return nullptr;
  if (size != 0 && count > SIZE_MAX / size) host_memory_exhausted();
  void* p = zeroed ? std::calloc(size_t(count), size_t(size)) : std::malloc(size_t(count * size));
  if (!p) host_memory_exhausted();
  return p;
}

const ObjectData& array_data(const ObjectData& array, uint32_t index) {
  if (!array.is_array()) fatal("array access on non-array");
  if (index >= array.length()) fatal("array index out of range");
  return array;
}

[[noreturn]] void store_mismatch(const ObjectData& array, const Value& v) {
  fatal("array store type mismatch: " + value_text(v) + " into Discriminant(" +
        std::to_string(int(array.kind())) + ")");
}

}  // namespace

static_assert(element_bytes(DataKind::Instance) == sizeof(Value));

BlockPool::~BlockPool() {
  for (void* c : chunks_) {
    unpoison(c, kChunkBytes);
    std::free(c);
  }
}

void* BlockPool::carve(size_t c) {
  const size_t size = (c + 1) * kGranule;
  if (size_t(bump_end_ - bump_) < size) {
    // What is left of the chunk serves the class of its size, so no memory is lost.
    if (const size_t rest = size_t(bump_end_ - bump_); rest >= kGranule) {
      unpoison(bump_, rest);
      give(bump_, rest);
    }
    void* chunk = std::malloc(kChunkBytes);
    if (!chunk) host_memory_exhausted();
    growing([&] { chunks_.push_back(chunk); });
    bump_ = static_cast<char*>(chunk);
    bump_end_ = bump_ + kChunkBytes;
    poison(chunk, kChunkBytes);
  }
  void* p = bump_;
  bump_ += size;
  unpoison(p, size);
  return p;
}

std::vector<char*> BlockPool::sorted_chunks() const {
  std::vector<char*> sorted;
  sorted.reserve(chunks_.size());
  for (void* c : chunks_) sorted.push_back(static_cast<char*>(c));
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

void BlockPool::mark_busy(const std::vector<char*>& sorted, std::vector<uint8_t>& busy, const void* block) {
  const char* p = static_cast<const char*>(block);
  auto after = std::upper_bound(sorted.begin(), sorted.end(), p, [](const char* a, const char* b) { return a < b; });
  if (after == sorted.begin()) return;
  const size_t k = size_t(after - sorted.begin()) - 1;
  if (p < sorted[k] + kChunkBytes) busy[k] = 1;
}

size_t BlockPool::drop_idle(const std::vector<char*>& sorted, std::vector<uint8_t>& busy, size_t keep_bytes) {
  // The chunk being cut holds the blocks still to come.
  if (bump_end_ != nullptr) mark_busy(sorted, busy, bump_end_ - 1);
  const size_t droppable = (chunk_bytes() - std::min(chunk_bytes(), keep_bytes)) / kChunkBytes;
  constexpr uint8_t kDrop = 2;
  size_t dropping = 0;
  for (size_t k = 0; k < sorted.size() && dropping < droppable; ++k) {
    if (busy[k] == 0) {
      busy[k] = kDrop;
      ++dropping;
    }
  }
  if (dropping == 0) return 0;
  auto dropped = [&](const void* block) {
    const char* p = static_cast<const char*>(block);
    auto after = std::upper_bound(sorted.begin(), sorted.end(), p, [](const char* a, const char* b) { return a < b; });
    const size_t k = size_t(after - sorted.begin()) - 1;  // every listed block lies in a chunk
    return busy[k] == kDrop;
  };
  // The lists keep their order without the blocks of the chunks that go.
  for (size_t c = 0; c < kClasses; ++c) {
    const size_t size = (c + 1) * kGranule;
    FreeBlock* head = nullptr;
    FreeBlock* tail = nullptr;
    for (FreeBlock* b = free_[c]; b != nullptr;) {
      unpoison(b, sizeof(FreeBlock));
      FreeBlock* next = b->next;
      poison(b, size);
      if (!dropped(b)) {
        if (tail != nullptr) {
          unpoison(tail, sizeof(FreeBlock));
          tail->next = b;
          poison(tail, size);
        } else {
          head = b;
        }
        tail = b;
      }
      b = next;
    }
    if (tail != nullptr) {
      unpoison(tail, sizeof(FreeBlock));
      tail->next = nullptr;
      poison(tail, size);
    }
    free_[c] = head;
  }
  std::vector<void*> kept;
  kept.reserve(chunks_.size() - dropping);
  for (size_t k = 0; k < sorted.size(); ++k) {
    if (busy[k] == kDrop) {
      unpoison(sorted[k], kChunkBytes);
      std::free(sorted[k]);
    } else {
      kept.push_back(sorted[k]);
    }
  }
  chunks_.swap(kept);
  return dropping * kChunkBytes;
}

namespace heap_detail {

void index_overflow() { fatal("heap index overflow"); }
void too_many_fields() { fatal("instance has too many fields"); }
void not_an_array_kind() { fatal("array of a non-array kind"); }

void* malloc_block(uint64_t bytes, bool zeroed) { return allocate_block(bytes, 1, zeroed); }

void append_entry(Heap& heap, uint32_t cls, uint32_t hash, DataKind kind, uint32_t length, void* block,
                  bool pooled) {
  HeapEntry e;
  e.data.kind_ = kind;
  e.data.pooled_ = pooled;
  e.data.length_ = length;
  e.data.data_ = block;
  e.cls = cls;
  e.hash = hash;
  growing([&] { heap.entries.push_back(std::move(e)); });
}

}  // namespace heap_detail

ObjectData::ObjectData(ObjectData&& o) noexcept
    : kind_(o.kind_), pooled_(o.pooled_), length_(o.length_), data_(o.data_) {
  o.kind_ = DataKind::Free;
  o.pooled_ = false;
  o.length_ = 0;
  o.data_ = nullptr;
}

ObjectData& ObjectData::operator=(ObjectData&& o) noexcept {
  if (this != &o) {
    release();
    kind_ = o.kind_;
    pooled_ = o.pooled_;
    length_ = o.length_;
    data_ = o.data_;
    o.kind_ = DataKind::Free;
    o.pooled_ = false;
    o.length_ = 0;
    o.data_ = nullptr;
  }
  return *this;
}

ObjectData::~ObjectData() { release(); }

void ObjectData::release() {
  // A pooled block is its heap's pool's, which frees it with the rest of its memory.
  if (!pooled_) std::free(data_);
  data_ = nullptr;
  pooled_ = false;
  length_ = 0;
  kind_ = DataKind::Free;
}

// Frees the payload's block (to the pool when pooled) and leaves it Free; the collector's
// sweep runs it for every dead object, so it is made part of the sweep's loop.
[[gnu::always_inline]] inline void heap_release(Heap& heap, ObjectData& d) {
  if (d.pooled_) {
    heap.pool.give(d.data_, size_t(d.payload_bytes()));
  } else {
    std::free(d.data_);
  }
  d.data_ = nullptr;
  d.pooled_ = false;
  d.length_ = 0;
  d.kind_ = DataKind::Free;
}

ObjectData ObjectData::instance(const std::vector<Value>& template_fields) {
  if (template_fields.size() > UINT32_MAX) fatal("instance has too many fields");
  ObjectData d;
  d.data_ = allocate_block(template_fields.size(), sizeof(Value), false);
  if (d.data_) std::memcpy(d.data_, template_fields.data(), template_fields.size() * sizeof(Value));
  d.kind_ = DataKind::Instance;
  d.length_ = uint32_t(template_fields.size());
  return d;
}

ObjectData ObjectData::array(DataKind kind, uint32_t length) {
  if (kind > DataKind::Ref) fatal("array of a non-array kind");
  ObjectData d;
  d.data_ = allocate_block(length, element_bytes(kind), true);
  d.kind_ = kind;
  d.length_ = length;
  return d;
}

DataKind array_kind(char element) {
  switch (element) {
    case 'Z': return DataKind::Boolean;
    case 'B': return DataKind::Byte;
    case 'C': return DataKind::Char;
    case 'S': return DataKind::Short;
    case 'I': return DataKind::Int;
    case 'J': return DataKind::Long;
    case 'F': return DataKind::Float;
    case 'D': return DataKind::Double;
    default: return DataKind::Ref;
  }
}

ObjectData make_array_data(char element, uint32_t length) { return ObjectData::array(array_kind(element), length); }

ObjId heap_alloc(Heap& heap, uint32_t cls, ObjectData data) {
  const uint64_t index = heap_detail::next_index(heap);
  // The block changes hands: the entry's payload takes it over as it is (from malloc).
  void* block = data.data_;
  const DataKind kind = data.kind_;
  const uint32_t length = data.length_;
  const bool pooled = data.pooled_;
  data.data_ = nullptr;
  data.pooled_ = false;
  data.length_ = 0;
  data.kind_ = DataKind::Free;
  return heap_adopt(heap, index, cls, kind, length, block, pooled);
}

Value array_load(const ObjectData& array, uint32_t index) {
  const ObjectData& a = array_data(array, index);
  switch (a.kind()) {
    case DataKind::Boolean: return Value::make_int(int8_t(a.elements<uint8_t>()[index]));
    case DataKind::Byte: return Value::make_int(a.elements<int8_t>()[index]);
    case DataKind::Char: return Value::make_int(a.elements<uint16_t>()[index]);
    case DataKind::Short: return Value::make_int(a.elements<int16_t>()[index]);
    case DataKind::Int: return Value::make_int(a.elements<int32_t>()[index]);
    case DataKind::Long: return Value::make_long(a.elements<int64_t>()[index]);
    case DataKind::Float: return Value::make_float(a.elements<float>()[index]);
    case DataKind::Double: return Value::make_double(a.elements<double>()[index]);
    case DataKind::Ref: return Value::make_ref(a.elements<ObjId>()[index]);
    default: break;
  }
  fatal("array access on non-array");
}

void array_store(ObjectData& array, uint32_t index, const Value& v) {
  array_data(array, index);
  // Narrow stores keep the low bits, as the Java store instructions do; the conversions to
  // unsigned types are modular, so no value is out of range.
  auto need = [&](ValueTag tag) {
    if (v.tag != tag) store_mismatch(array, v);
  };
  switch (array.kind()) {
    case DataKind::Boolean:
    case DataKind::Byte:
      need(ValueTag::Int);
      array.elements<uint8_t>()[index] = uint8_t(uint32_t(v.i));
      return;
    case DataKind::Char:
    case DataKind::Short:
      need(ValueTag::Int);
      array.elements<uint16_t>()[index] = uint16_t(uint32_t(v.i));
      return;
    case DataKind::Int:
      need(ValueTag::Int);
      array.elements<int32_t>()[index] = v.i;
      return;
    case DataKind::Long:
      need(ValueTag::Long);
      array.elements<int64_t>()[index] = v.j;
      return;
    case DataKind::Float:
      need(ValueTag::Float);
      array.elements<float>()[index] = v.f;
      return;
    case DataKind::Double:
      need(ValueTag::Double);
      array.elements<double>()[index] = v.d;
      return;
    case DataKind::Ref:
      need(ValueTag::Ref);
      array.elements<ObjId>()[index] = v.ref;
      return;
    default: break;
  }
  fatal("array access on non-array");
}

HeapEntry& heap_entry(Heap& heap, ObjId id) {
  return const_cast<HeapEntry&>(heap_entry(static_cast<const Heap&>(heap), id));
}

const HeapEntry& heap_entry(const Heap& heap, ObjId id) {
  if (id == 0 || id > heap.entries.size()) fatal("dangling object reference");
  const HeapEntry& e = heap.entries[id - 1];
  if (e.data.kind() == DataKind::Free) fatal("dangling object reference");
  return e;
}

HeapEntry* array_entry(Heap& heap, ObjId id) {
  HeapEntry& e = heap_entry(heap, id);
  return e.data.is_array() ? &e : nullptr;
}

Value* instance_fields(Heap& heap, ObjId id) {
  HeapEntry& e = heap_entry(heap, id);
  if (e.data.kind() != DataKind::Instance) fatal("field access on array");
  return e.data.fields();
}

namespace {

// Pushes the non-null references an object holds, in field or index order.
template <class Visit>
void for_each_reference(const ObjectData& d, Visit&& visit) {
  if (d.kind() == DataKind::Instance) {
    const Value* f = d.fields();
    for (uint32_t k = 0; k < d.length(); ++k) {
      if (f[k].tag == ValueTag::Ref && f[k].ref != 0) visit(f[k].ref);
    }
  } else if (d.kind() == DataKind::Ref) {
    const ObjId* e = d.elements<ObjId>();
    for (uint32_t k = 0; k < d.length(); ++k) {
      if (e[k] != 0) visit(e[k]);
    }
  }
}

// Depth-first walk from `stack`, each live entry visited once; `on_ref` sees every reference
// pushed from a visited object.
template <class OnRef>
std::vector<uint8_t> walk(const Heap& heap, std::vector<ObjId>& stack, OnRef&& on_ref) {
  const size_t n = heap.entries.size();
  std::vector<uint8_t> marks(n, 0);
  while (!stack.empty()) {
    ObjId h = stack.back();
    stack.pop_back();
    if (h == 0 || h - 1 >= n) continue;
    size_t i = h - 1;
    if (marks[i] || heap.entries[i].data.kind() == DataKind::Free) continue;
    marks[i] = 1;
    for_each_reference(heap.entries[i].data, [&](ObjId r) {
      stack.push_back(r);
      on_ref(r);
    });
  }
  return marks;
}

}  // namespace

uint64_t collect_garbage(Heap& heap, std::vector<ObjId> roots) {
  return growing([&] {
    std::vector<uint8_t> marks = walk(heap, roots, [](ObjId) {});
    uint64_t freed = 0;
    uint64_t live_bytes = 0;
    for (size_t i = 0; i < marks.size(); ++i) {
      ObjectData& d = heap.entries[i].data;
      if (d.kind() == DataKind::Free) continue;
      if (marks[i]) {
        live_bytes += counted_bytes(d);
      } else {
        heap_release(heap, d);
        heap.free_list.push_back(i);
        ++freed;
      }
    }
    heap.live_objects -= freed;
    heap.live_bytes = live_bytes;
    return freed;
  });
}

namespace {

// Free entries at the end of the table are dropped when they are this many and at least a
// quarter of the table: a table that once held millions of objects keeps 24 bytes for each,
// and its free list 8 more.
constexpr size_t kMinTrailingFree = 65536;

void shrink_entry_table(Heap& heap) {
  size_t end = heap.entries.size();
  while (end > 0 && heap.entries[end - 1].data.kind() == DataKind::Free) --end;
  const size_t trailing = heap.entries.size() - end;
  if (trailing < kMinTrailingFree || trailing < heap.entries.size() / 4) return;
  // The free list keeps its order (last freed, first reused) without the entries that go.
  std::erase_if(heap.free_list, [end](uint64_t index) { return index >= end; });
  heap.entries.resize(end);
  heap.entries.shrink_to_fit();
  heap.free_list.shrink_to_fit();
}

}  // namespace

void heap_give_back(Heap& heap, uint64_t keep_bytes) {
  growing([&] {
    heap.pool.release_idle(size_t(std::min<uint64_t>(keep_bytes, SIZE_MAX)), [&](auto&& visit) {
      for (const HeapEntry& e : heap.entries) {
        if (e.data.pooled()) visit(e.data.elements<void>());
      }
    });
    shrink_entry_table(heap);
  });
  give_back_host_memory();
}

uint64_t count_references(const Heap& heap, const std::vector<ObjId>& roots, ObjId key) {
  uint64_t count = 0;
  for (ObjId r : roots) count += r == key;
  growing([&] {
    std::vector<ObjId> stack = roots;
    walk(heap, stack, [&](ObjId r) { count += r == key; });
  });
  return count;
}

}  // namespace kv
