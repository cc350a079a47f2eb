/*
 * Checks the object table from allocation to reuse. An allocation takes the last freed entry or
 * grows the table, and its payload lives apart from the entry; typed loads and stores then work on
 * that payload. collect_garbage marks from the given roots, frees the rest and pushes their
 * indices on the free list, from which later allocations draw. heap_give_back may follow a
 * collection to shrink the pool and the table's free end. Broken handles and mismatched stores
 * raise a fatal error, whose text the tests compare.
 */
#include "vm/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "machine_support.h"
#include "vm/fatal.h"

namespace kv {
namespace {

using test::fatal_text;
using test::new_instance;

// Writes through the raw field pointer, so nothing here checks the slot: it must be below the
// number of slots the instance was made with.
void set_field(Heap& heap, ObjId obj, size_t slot, ObjId target) {
  instance_fields(heap, obj)[slot] = Value::make_ref(target);
}

// Looks in the table directly because heap_entry is fatal on a freed entry and could not answer
// false.
bool is_live(const Heap& heap, ObjId id) {
  return heap.entries.at(id - 1).data.kind() != DataKind::Free;
}

TEST(HeapAlloc, NewHeapGivesHandlesFromOneAndTheFixedHashSequence) {
  Heap heap;
  // The sequence depends on the heap's own hash state, which starts at 0, so equal runs of
  // allocations give equal hashes.
  const uint32_t want[] = {1359758873, 261079630, 45129124, 1651994076, 1473847003};
  for (uint32_t k = 0; k < 5; ++k) {
    ObjId id = new_instance(heap, 0);
    EXPECT_EQ(id, k + 1);
    EXPECT_EQ(heap_entry(heap, id).hash, want[k]);
  }
}

TEST(HeapAlloc, FreedHandlesAreReusedLastFreedFirstBeforeTheTableGrows) {
  Heap heap;
  std::vector<ObjId> roots;
  for (ObjId id = 1; id <= 12; ++id) {
    ASSERT_EQ(new_instance(heap, 0), id);
    if (id != 4 && id != 8 && id != 10) roots.push_back(id);
  }
  // The sweep frees in rising order, 4, 8, 10, and the free list is a stack, so 10 comes back
  // first. Once it is empty the table grows to handle 13.
  EXPECT_EQ(collect_garbage(heap, roots), 3u);
  EXPECT_EQ(heap.live_objects, 9u);
  EXPECT_EQ(new_instance(heap, 0), 10u);
  EXPECT_EQ(new_instance(heap, 0), 8u);
  EXPECT_EQ(new_instance(heap, 0), 4u);
  EXPECT_EQ(new_instance(heap, 0), 13u);
  EXPECT_EQ(heap.live_objects, 13u);
}

TEST(HeapAlloc, HandleThatWouldNotFitIn32BitsIsFatalAndChangesNothing) {
  Heap heap;
  // The free list holds indices counted from 0, and a handle is the index plus one.
  heap.free_list.push_back(0xFFFFFFFFull);  // the index whose handle would be 2^32
  EXPECT_EQ(fatal_text([&] { new_instance(heap, 1); }), "heap index overflow");
  // The handle has to be tested before any counter or the hash state moves, or a refused
  // allocation would leave traces.
  EXPECT_EQ(heap.live_objects, 0u);
  EXPECT_EQ(heap.hash_state, 0u);
}

TEST(HeapAlloc, LiveBytesCountPayloadPlus48PerObject) {
  Heap heap;
  new_instance(heap, 3);                              // 3 slots x 16
  heap_alloc(heap, 0, make_array_data('I', 10));      // 10 x 4
  heap_alloc(heap, 0, make_array_data('B', 0));       // empty payload
  EXPECT_EQ(heap.live_objects, 3u);
  // 96 + 88 + 48 gives 232: an empty payload still costs the fixed 48.
  EXPECT_EQ(heap.live_bytes, (48u + 48) + (40u + 48) + 48u);
}

TEST(HeapAlloc, InstanceStartsAsACopyOfItsTemplate) {
  Heap heap;
  std::vector<Value> tmpl = {Value::make_int(7), Value::make_double(0.0), Value::make_ref(0)};
  ObjId id = heap_alloc(heap, 5, ObjectData::instance(tmpl));
  Value* f = instance_fields(heap, id);
  // The write goes to the object's own copy; were the slots shared with the template, later
  // instances would start with 8.
  f[0] = Value::make_int(8);
  EXPECT_EQ(tmpl[0].i, 7);
  EXPECT_EQ(f[1].tag, ValueTag::Double);
  EXPECT_EQ(f[2].tag, ValueTag::Ref);
  EXPECT_EQ(heap_entry(heap, id).cls, 5u);
  EXPECT_EQ(heap_entry(heap, id).data.length(), 3u);
}

TEST(HeapAlloc, PayloadsStayPutWhileTheTableGrows) {
  Heap heap;
  ObjId obj = new_instance(heap, 2);
  Value* fields = instance_fields(heap, obj);
  // Enough allocations to make the table grow many times. The field pointer taken before must stay
  // good, so payloads may not move along with their entries.
  for (int k = 0; k < 10'000; ++k) new_instance(heap, 1);
  EXPECT_EQ(instance_fields(heap, obj), fields);
}

// The table's own allocations take small payloads from its pool and reuse a collected
// object's block for the next one of its size: whatever the block held, a new array is all
// zeros and a new instance its template, on both sides of the largest pooled size.
TEST(HeapAlloc, ReusedPayloadBlocksStartAsNewOnes) {
  struct Case {
    const char* name;
    DataKind kind;  // Instance: an instance of `length` fields
    uint32_t length;
  };
  // The pool's largest block is 256 bytes, which byte[256], int[64] and 16 fields of 16 bytes fill
  // exactly. byte[257], int[65] and 17 fields are just past it.
  const Case cases[] = {
      {"byte[1]", DataKind::Byte, 1},       {"byte[256]", DataKind::Byte, 256},
      {"byte[257]", DataKind::Byte, 257},   {"int[64]", DataKind::Int, 64},
      {"int[65]", DataKind::Int, 65},       {"long[3]", DataKind::Long, 3},
      {"Object[5]", DataKind::Ref, 5},      {"char[100]", DataKind::Char, 100},
      {"1 field", DataKind::Instance, 1},   {"16 fields", DataKind::Instance, 16},
      {"17 fields", DataKind::Instance, 17}, {"no fields", DataKind::Instance, 0},
      {"int[0]", DataKind::Int, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Heap heap;
    std::vector<Value> tmpl;
    for (uint32_t k = 0; k < c.length; ++k) {
      // Odd slots hold a negative long and even ones a null reference, so an instance that was
      // merely zeroed would not match its template.
      tmpl.push_back(k % 2 ? Value::make_long(-int64_t(k)) : Value::make_ref(0));
    }
    auto make = [&] {
      return c.kind == DataKind::Instance ? heap_alloc_instance(heap, 7, tmpl)
                                          : heap_alloc_array(heap, 7, c.kind, c.length);
    };
    // The first round gets fresh memory; the later ones can get blocks that the round before
    // filled with 0xA5.
    for (int round = 0; round < 3; ++round) {
      std::vector<ObjId> made;
      // Four objects are held at once, so blocks handed out twice would show up in the checks
      // below.
      for (int k = 0; k < 4; ++k) made.push_back(make());
      for (ObjId id : made) {
        const ObjectData& d = heap_entry(heap, id).data;
        EXPECT_EQ(d.kind(), c.kind);
        EXPECT_EQ(d.length(), c.length);
        EXPECT_EQ(heap_entry(heap, id).cls, 7u);
        if (c.kind == DataKind::Instance) {
          for (uint32_t k = 0; k < c.length; ++k) EXPECT_EQ(value_text(d.fields()[k]), value_text(tmpl[k])) << k;
        } else {
          const uint8_t* bytes = d.elements<uint8_t>();
          EXPECT_EQ(std::count(bytes, bytes + d.payload_bytes(), 0), int64_t(d.payload_bytes()));
        }
      }
      // Counts the bytes asked for, not the size of the pool block: four byte[1] arrays make 4 x
      // 49 = 196.
      EXPECT_EQ(heap.live_bytes, 4 * (c.length * element_bytes(c.kind) + 48));
      // Dirty every byte, then let the collector have them back.
      for (ObjId id : made) {
        ObjectData& d = heap_entry(heap, id).data;
        // An empty payload is skipped because memset needs a valid pointer even for zero bytes.
        if (d.payload_bytes() != 0) std::memset(d.elements<uint8_t>(), 0xA5, d.payload_bytes());
      }
      // The overwritten fields no longer hold proper values, so nothing may trace them; with no
      // roots, nothing does.
      EXPECT_EQ(collect_garbage(heap, {}), 4u);
      EXPECT_EQ(heap.live_bytes, 0u);
    }
  }
}

// After a collection that emptied most of the table, the pool's empty chunks go (down to the
// bytes asked to be kept), the free entries at the end of the table go, and what lives keeps
// its handle and its contents; the free entries before the last live one are reused last freed
// first, as before, and the pool hands out blocks again.
TEST(HeapGiveBack, EmptyChunksAndTheTablesFreeEndGoWhileLiveObjectsStay) {
  Heap heap;
  const std::vector<Value> four(4, Value::make_int(0));
  std::vector<ObjId> kept;
  // 300,000 payloads of 4 x 16 bytes are 19,200,000 bytes, enough to pass the 16 MiB asserted
  // below.
  for (int k = 0; k < 300'000; ++k) {
    ObjId id = heap_alloc_instance(heap, 1, four);
    // One object in 50,000 lives on, each in a chunk of its own, the last near the table's end.
    if (k % 50'000 == 49'999) {
      // The loop number serves as a mark by which the survivor's contents are recognised after the
      // shrink.
      instance_fields(heap, id)[0] = Value::make_int(k);
      kept.push_back(id);
    }
  }
  // At 400,000 bytes this array is too large for a pool block. Its handle, 300,001, becomes the
  // last live one.
  ObjId big = heap_alloc_array(heap, 1, DataKind::Int, 100'000);
  heap_entry(heap, big).data.elements<int32_t>()[99'999] = 7;
  kept.push_back(big);
  for (int k = 0; k < 150'000; ++k) new_instance(heap, 0);  // a free end of the table
  const size_t chunks_before = heap.pool.chunk_bytes();
  ASSERT_GT(chunks_before, 16u << 20);
  // 450,001 objects were made and seven are kept, six instances and the array, which leaves
  // 449,994 to free.
  EXPECT_EQ(collect_garbage(heap, kept), 450'000u - 6);

  heap_give_back(heap, 4u << 20);
  // Chunks that hold a live object cannot go, so the bound allows six chunks of 256 KiB above the
  // 4 MiB asked to be kept.
  EXPECT_LE(heap.pool.chunk_bytes(), (4u << 20) + 6 * (256u << 10)) << "the kept objects' chunks stay";
  EXPECT_GE(heap.pool.chunk_bytes(), 4u << 20);
  // A handle is its index plus one, so a table that ends with the array has as many entries as the
  // array's handle.
  EXPECT_EQ(heap.entries.size(), size_t(big));
  EXPECT_EQ(heap.free_list.size(), size_t(big) - kept.size());
  // Stops before the last kept handle, which is the array: instance_fields would be fatal on it.
  for (size_t k = 0; k + 1 < kept.size(); ++k) {
    EXPECT_EQ(instance_fields(heap, kept[k])[0].i, int32_t(k * 50'000 + 49'999)) << k;
  }
  EXPECT_EQ(heap_entry(heap, big).data.elements<int32_t>()[99'999], 7);
  EXPECT_EQ(heap.live_objects, kept.size());

  // The last freed entry below the end comes first; the table grows past the end again.
  const uint64_t next = heap.free_list.back();
  EXPECT_EQ(heap_alloc_instance(heap, 1, four), ObjId(next + 1));
  // Indices cut off with the table's end must also leave the free list, or a later allocation
  // would use an entry that no longer exists.
  for (size_t k = 0; k < heap.free_list.size(); ++k) ASSERT_LT(heap.free_list[k], heap.entries.size());
  std::vector<ObjId> again;
  // 299,993 free entries are left at this point, so 350,000 allocations use them up and add 50,007
  // entries past the array.
  for (int k = 0; k < 350'000; ++k) again.push_back(heap_alloc_instance(heap, 1, four));
  EXPECT_GT(again.back(), big);
  // Writing the last slot touches the end of each block and would reach released memory if a
  // dropped chunk were still in use.
  for (ObjId id : again) instance_fields(heap, id)[3] = Value::make_int(1);

  // A table without a long free end and a pool within what is kept change nothing.
  const size_t entries = heap.entries.size();
  const size_t chunks = heap.pool.chunk_bytes();
  heap_give_back(heap, chunks);
  EXPECT_EQ(heap.entries.size(), entries);
  EXPECT_EQ(heap.pool.chunk_bytes(), chunks);
}

TEST(ArrayData, DescriptorCharSelectsKindAndElementsStartAtZero) {
  struct Case {
    char element;
    DataKind kind;
    uint64_t bytes_per_element;
    ValueTag loaded;
  };
  const Case cases[] = {
      {'Z', DataKind::Boolean, 1, ValueTag::Int}, {'B', DataKind::Byte, 1, ValueTag::Int},
      {'C', DataKind::Char, 2, ValueTag::Int},    {'S', DataKind::Short, 2, ValueTag::Int},
      {'I', DataKind::Int, 4, ValueTag::Int},     {'J', DataKind::Long, 8, ValueTag::Long},
      {'F', DataKind::Float, 4, ValueTag::Float}, {'D', DataKind::Double, 8, ValueTag::Double},
      {'L', DataKind::Ref, 4, ValueTag::Ref},     {'[', DataKind::Ref, 4, ValueTag::Ref},
  };
  // Both 'L' and '[' make a reference array, since an array of arrays stores handles too. The
  // types narrower than int load as Int.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.element));
    ObjectData d = make_array_data(c.element, 5);
    EXPECT_EQ(d.kind(), c.kind);
    EXPECT_EQ(d.length(), 5u);
    EXPECT_EQ(d.payload_bytes(), 5 * c.bytes_per_element);
    for (uint32_t k = 0; k < 5; ++k) {
      Value v = array_load(d, k);
      EXPECT_EQ(v.tag, c.loaded);
      EXPECT_EQ(v.j, 0);
    }
  }
}

TEST(ArrayData, StoresKeepLowBitsAndLoadsExtendByElementType) {
  struct Case {
    const char* name;
    char element;
    Value stored;
    Value loaded;
  };
  // 300 is 0x12C and keeps 0x2C, which is 44; 200 is 0xC8 and reads back as -56. 0x18000 keeps
  // 0x8000, which is -32768 as a short. A boolean keeps eight bits, not one, so 300 gives 44 there
  // as well.
  const Case cases[] = {
      {"byte 300 keeps 44", 'B', Value::make_int(300), Value::make_int(44)},
      {"byte 200 sign-extends", 'B', Value::make_int(200), Value::make_int(-56)},
      {"boolean keeps low 8 bits", 'Z', Value::make_int(300), Value::make_int(44)},
      {"char 0xFFFF zero-extends", 'C', Value::make_int(0xFFFF), Value::make_int(65535)},
      {"char -1 keeps low 16 bits", 'C', Value::make_int(-1), Value::make_int(65535)},
      {"short sign-extends", 'S', Value::make_int(0x18000), Value::make_int(-32768)},
      {"int", 'I', Value::make_int(INT32_MIN), Value::make_int(INT32_MIN)},
      {"long", 'J', Value::make_long(INT64_MIN), Value::make_long(INT64_MIN)},
      {"float", 'F', Value::make_float(-1.5f), Value::make_float(-1.5f)},
      {"double", 'D', Value::make_double(1e300), Value::make_double(1e300)},
      {"reference", 'L', Value::make_ref(0xFFFFFFFFu), Value::make_ref(0xFFFFFFFFu)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectData d = make_array_data(c.element, 3);
    array_store(d, 2, c.stored);
    Value got = array_load(d, 2);
    // The texts name the tag along with the value, so a right number under a wrong tag fails too.
    EXPECT_EQ(value_text(got), value_text(c.loaded));
    EXPECT_EQ(array_load(d, 1).j, 0);  // neighbours untouched
  }
}

TEST(ArrayData, StoreOfWrongKindIsFatalNamingValueAndKindNumber) {
  struct Case {
    char element;
    Value v;
    const char* want;
  };
  // The number in the text is that of the array's DataKind. An Int(0) is not accepted as null: a
  // reference array takes references alone.
  const Case cases[] = {
      {'I', Value::make_long(1), "array store type mismatch: Long(1) into Discriminant(4)"},
      {'B', Value::make_float(1.0f), "array store type mismatch: Float(1.0) into Discriminant(1)"},
      {'J', Value::make_int(1), "array store type mismatch: Int(1) into Discriminant(5)"},
      {'F', Value::make_double(0.5), "array store type mismatch: Double(0.5) into Discriminant(6)"},
      {'D', Value::make_float(0.5f), "array store type mismatch: Float(0.5) into Discriminant(7)"},
      {'L', Value::make_int(0), "array store type mismatch: Int(0) into Discriminant(8)"},
      {'Z', Value::top(), "array store type mismatch: Top into Discriminant(0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    ObjectData d = make_array_data(c.element, 1);
    EXPECT_EQ(fatal_text([&] { array_store(d, 0, c.v); }), c.want);
    // The kind is tested before anything is written, so the element is still zero after the
    // refusal.
    EXPECT_EQ(array_load(d, 0).j, 0);
  }
}

TEST(HeapEntryAccess, BrokenHandlesAndFieldAccessOnArraysAreFatal) {
  Heap heap;
  ObjId obj = new_instance(heap, 1);
  ObjId arr = heap_alloc(heap, 0, make_array_data('I', 2));
  ObjId dead = new_instance(heap, 0);
  collect_garbage(heap, {obj, arr});

  // array_entry has three outcomes: the entry for an array, null for a live instance, and a fatal
  // error for a freed handle. Null thus means "not an array", not "no such object".
  EXPECT_EQ(array_entry(heap, arr), &heap.entries[arr - 1]);
  EXPECT_EQ(array_entry(heap, obj), nullptr);
  EXPECT_NE(instance_fields(heap, obj), nullptr);

  struct Case {
    const char* name;
    std::function<void()> access;
    const char* want;
  };
  const Case cases[] = {
      {"freed entry", [&] { heap_entry(heap, dead); }, "dangling object reference"},
      {"null", [&] { heap_entry(heap, 0); }, "dangling object reference"},
      {"beyond the table", [&] { heap_entry(heap, 99); }, "dangling object reference"},
      {"array of a freed entry", [&] { array_entry(heap, dead); }, "dangling object reference"},
      {"fields of an array", [&] { instance_fields(heap, arr); }, "field access on array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fatal_text(c.access), c.want);
  }
}

TEST(CollectGarbage, FreesEverythingUnreachableIncludingChainsAndCycles) {
  Heap heap;
  ObjId root = new_instance(heap, 2);
  ObjId kept_by_field = new_instance(heap, 0);
  ObjId refs = heap_alloc(heap, 0, make_array_data('L', 3));
  ObjId kept_by_element = heap_alloc(heap, 0, make_array_data('J', 4));
  set_field(heap, root, 0, refs);
  set_field(heap, root, 1, kept_by_field);
  // The long array hangs on an element of the reference array, so marking must follow array
  // elements as well as fields.
  array_store(heap_entry(heap, refs).data, 2, Value::make_ref(kept_by_element));

  ObjId chain_head = new_instance(heap, 1);  // unreachable, holds the only link to chain_tail
  ObjId chain_tail = new_instance(heap, 0);
  set_field(heap, chain_head, 0, chain_tail);
  ObjId cycle_a = new_instance(heap, 1);
  ObjId cycle_b = new_instance(heap, 1);
  set_field(heap, cycle_a, 0, cycle_b);
  set_field(heap, cycle_b, 0, cycle_a);
  ObjId self = new_instance(heap, 1);
  set_field(heap, self, 0, self);

  // Null, out-of-range and repeated roots do no harm.
  EXPECT_EQ(collect_garbage(heap, {0, root, 1000, root}), 5u);
  for (ObjId id : {root, kept_by_field, refs, kept_by_element}) EXPECT_TRUE(is_live(heap, id)) << id;
  for (ObjId id : {chain_head, chain_tail, cycle_a, cycle_b, self}) EXPECT_FALSE(is_live(heap, id)) << id;
  EXPECT_EQ(heap.live_objects, 4u);
  // The terms are the root, the empty instance, the three-element reference array at 4 bytes a
  // handle, and the four longs: 268 bytes together.
  EXPECT_EQ(heap.live_bytes, (32u + 48) + 48u + (12u + 48) + (32u + 48));

  // A second collection finds nothing more and keeps the free entries free.
  EXPECT_EQ(collect_garbage(heap, {root}), 0u);
  // Five and not ten: a sweep that pushed entries already free would later hand out one handle to
  // two objects.
  EXPECT_EQ(heap.free_list.size(), 5u);
  EXPECT_EQ(collect_garbage(heap, {}), 4u);
  EXPECT_EQ(heap.live_objects, 0u);
  EXPECT_EQ(heap.live_bytes, 0u);
}

TEST(CollectGarbage, DeepChainNeedsNoRecursion) {
  Heap heap;
  // A marker that called itself for each link would need 200,000 nested calls and could run out of
  // native stack.
  constexpr uint32_t kLength = 200'000;
  ObjId first = new_instance(heap, 1);
  ObjId prev = first;
  for (uint32_t k = 1; k < kLength; ++k) {
    ObjId next = new_instance(heap, 1);
    set_field(heap, prev, 0, next);
    prev = next;
  }
  // Nothing freed from the first link alone means that the walk reached the chain's end.
  EXPECT_EQ(collect_garbage(heap, {first}), 0u);
  EXPECT_EQ(collect_garbage(heap, {}), kLength);
}

TEST(CountReferences, CountsRootsAndSlotsOfReachableObjectsEachVisitedOnce) {
  Heap heap;
  ObjId a = new_instance(heap, 2);
  ObjId b = new_instance(heap, 1);
  ObjId arr = heap_alloc(heap, 0, make_array_data('L', 3));
  ObjId unreachable = new_instance(heap, 1);
  set_field(heap, a, 0, b);
  set_field(heap, b, 0, a);
  ObjectData& elems = heap_entry(heap, arr).data;
  array_store(elems, 0, Value::make_ref(a));
  array_store(elems, 1, Value::make_ref(a));
  set_field(heap, unreachable, 0, a);

  // One root, two array elements, one field of b; a's own fields are seen only once.
  EXPECT_EQ(count_references(heap, {arr, a}, a), 4u);
  EXPECT_EQ(count_references(heap, {arr, a}, b), 1u);
  EXPECT_EQ(count_references(heap, {}, a), 0u);
  EXPECT_TRUE(is_live(heap, unreachable));  // counting collects nothing
}

}  // namespace
}  // namespace kv
