/*
 * Checks which objects a collection keeps and when one runs. collect_roots turns the tables of a
 * hand-filled Vm into a list of handles, run_collection frees what the roots do not reach and then
 * sets new thresholds, and ensure_heap_room decides from an estimate whether to collect and
 * whether the request fits. The running thread's frames are not in the Vm at that moment and are
 * passed beside it as extra. The saturating helpers keep huge estimates from wrapping round to
 * small ones.
 */
#include "vm/gc.h"

#include "vm/memo.h"
#include "vm/midp/state.h"

#include "machine_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kv {
namespace {

using test::new_instance;

Frame make_frame(std::vector<Value> locals, std::vector<Value> stack = {}, ObjId monitor = 0,
                 std::optional<Value> result_override = std::nullopt) {
  Frame f;
  f.locals = std::move(locals);
  f.stack = std::move(stack);
  f.monitor = monitor;
  f.result_override = result_override;
  return f;
}

// A memo table holding the first root as a cached String and the others as arrays recorded by
// identity, which is the order the table hands its roots out in.
MethodRef method_with_memo(std::vector<ObjId> roots) {
  auto m = std::make_shared<MethodInfo>();
  m->memo = std::make_shared<MemoTable>();
  // No roots gives a table with neither a cache entry nor a snapshot.
  if (roots.empty()) return m;
  m->memo->cache[7] = roots[0];
  m->memo->snapshot.emplace();
  // Starts at 1 because root 0 went into the cache: {15, 16} caches 15 and records 16 by identity.
  for (size_t i = 1; i < roots.size(); ++i) {
    MemoSnapshotEntry e;
    e.kind = MemoSnapshotEntry::Identity;
    e.identity = roots[i];
    m->memo->snapshot->push_back(e);
  }
  return m;
}

ConstantSlot constant(ConstantSlot::Kind kind, ObjId string, uint32_t cls = 0) {
  ConstantSlot s;
  s.kind = kind;
  s.string = string;
  s.cls = cls;
  return s;
}

Value ref(ObjId id) { return Value::make_ref(id); }

// Handles start at 1, so handle 1 is entry 0. A freed entry stays in the table with kind Free, and
// at() throws on handle 0 or one beyond the end.
bool is_live(const Vm& vm, ObjId id) {
  return vm.heap.entries.at(id - 1).data.kind() != DataKind::Free;
}

// Handles are plain numbers here: collect_roots reads the machine's tables, not the heap.
TEST(CollectRoots, ListsEveryRootKindInFixedOrder) {
  // Thread 1 stays without an object or frames and must add nothing to the list.
  Vm vm;
  vm.threads.resize(3);
  vm.threads[0].thread_object = 1;
  vm.threads[2].thread_object = 2;
  // Within a frame the order is locals, stack, monitor, result override, here 3, 4, 5, 6. The int,
  // the null reference and the top value give no root.
  vm.threads[0].frames.push_back(
      make_frame({Value::make_int(99), ref(3), ref(0), Value::top()}, {ref(4)}, 5, ref(6)));
  vm.threads[0].frames.push_back(make_frame({ref(7)}));
  // The number 9 sits in a return address and in an int override. It is missing from the expected
  // lists because neither is a reference.
  vm.threads[2].frames.push_back(make_frame({}, {ref(8), Value::make_ret(9)}, 0, Value::make_int(9)));
  std::vector<Frame> extra;
  extra.push_back(make_frame({ref(10)}, {}, 11));

  // This class yields 12, 14, 15, 16 and 17. The 13 is an int and the 18 a class index, not a
  // handle; a method without a memo table and a null method must both be passed over.
  ClassInfo c0;
  c0.statics = {ref(12), Value::make_int(13), ref(0)};
  c0.mirror = 14;
  c0.methods = {method_with_memo({15, 16}), std::make_shared<MethodInfo>(), nullptr};
  c0.constants = {constant(ConstantSlot::Empty, 0), constant(ConstantSlot::InternedString, 17),
                  constant(ConstantSlot::ResolvedClass, 0, 18), constant(ConstantSlot::InternedString, 0)};
  ClassInfo c1;
  c1.methods = {method_with_memo({19})};
  c1.constants = {constant(ConstantSlot::InternedString, 20)};
  vm.classes.push_back(std::move(c0));
  vm.classes.push_back(std::move(c1));

  vm.interned[u"text"] = 21;
  vm.monitors[22] = Monitor{};
  // A handle pinned twice is listed twice: the root list is not freed of duplicates.
  vm.pinned = {23, 23};
  midp_state(vm).slot_map[5] = 24;
  midp_state(vm).slot_map[2] = 25;  // the slot map is ordered by class index

  // The last argument decides whether memo tables count: false drops 15, 16 and 19. A null frame
  // list drops 10 and 11, and the order of the rest stays the same.
  EXPECT_EQ(collect_roots(vm, &extra, true),
            (std::vector<ObjId>{1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 14, 15, 16, 17, 19, 20, 21, 22, 23,
                                23, 25, 24}));
  EXPECT_EQ(collect_roots(vm, &extra, false),
            (std::vector<ObjId>{1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 14, 17, 20, 21, 22, 23, 23, 25, 24}));
  EXPECT_EQ(collect_roots(vm, nullptr, false),
            (std::vector<ObjId>{1, 2, 3, 4, 5, 6, 7, 8, 12, 14, 17, 20, 21, 22, 23, 23, 25, 24}));
}

// Each case stores the target in one place alone, so its survival shows that this kind of root is
// scanned. The child hangs on the target's field and shows that marking goes on from the root.
TEST(RunCollection, EachRootKindKeepsItsObjectAndWhatItReferences) {
  using Install = std::function<void(Vm&, std::vector<Frame>&, ObjId)>;
  struct Case {
    const char* name;
    Install install;
  };
  auto in_class = [](Vm& vm, std::function<void(ClassInfo&)> set) {
    ClassInfo c;
    set(c);
    vm.classes.push_back(std::move(c));
  };
  const Case cases[] = {
      {"thread object", [](Vm& vm, auto&, ObjId t) { vm.threads.emplace_back().thread_object = t; }},
      {"thread frame local",
       [](Vm& vm, auto&, ObjId t) { vm.threads.emplace_back().frames.push_back(make_frame({ref(t)})); }},
      {"thread frame stack",
       [](Vm& vm, auto&, ObjId t) { vm.threads.emplace_back().frames.push_back(make_frame({}, {ref(t)})); }},
      {"held monitor",
       [](Vm& vm, auto&, ObjId t) { vm.threads.emplace_back().frames.push_back(make_frame({}, {}, t)); }},
      {"result override",
       [](Vm& vm, auto&, ObjId t) {
         vm.threads.emplace_back().frames.push_back(make_frame({}, {}, 0, ref(t)));
       }},
      {"running thread's frame", [](Vm&, auto& extra, ObjId t) { extra.push_back(make_frame({}, {ref(t)})); }},
      {"static field", [&](Vm& vm, auto&, ObjId t) { in_class(vm, [&](ClassInfo& c) { c.statics = {ref(t)}; }); }},
      {"class mirror", [&](Vm& vm, auto&, ObjId t) { in_class(vm, [&](ClassInfo& c) { c.mirror = t; }); }},
      {"memo table",
       [&](Vm& vm, auto&, ObjId t) { in_class(vm, [&](ClassInfo& c) { c.methods = {method_with_memo({t})}; }); }},
      {"constant slot string",
       [&](Vm& vm, auto&, ObjId t) {
         in_class(vm, [&](ClassInfo& c) { c.constants = {constant(ConstantSlot::InternedString, t)}; });
       }},
      {"interned string", [](Vm& vm, auto&, ObjId t) { vm.interned[u"s"] = t; }},
      {"monitor record", [](Vm& vm, auto&, ObjId t) { vm.monitors[t] = Monitor{}; }},
      {"pinned", [](Vm& vm, auto&, ObjId t) { vm.pinned.push_back(t); }},
      {"running slot", [](Vm& vm, auto&, ObjId t) { midp_state(vm).slot_map[3] = t; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vm vm;
    std::vector<Frame> extra;
    // The handles must exist before install runs, since install stores the target's number in the
    // Vm or in extra.
    ObjId target = new_instance(vm.heap, 1);
    ObjId child = heap_alloc(vm.heap, 0, make_array_data('I', 4));
    ObjId garbage = new_instance(vm.heap, 0);
    instance_fields(vm.heap, target)[0] = ref(child);
    c.install(vm, extra, target);

    run_collection(vm, &extra);
    EXPECT_TRUE(is_live(vm, target));
    EXPECT_TRUE(is_live(vm, child));
    EXPECT_FALSE(is_live(vm, garbage));
    EXPECT_EQ(vm.heap.live_objects, 2u);
  }
}

// A new threshold is twice what is live, but not below 50,000 objects or 16,777,216 bytes. 40,000
// empty objects take 1,920,000 bytes, whose double stays under the byte floor; one array of
// 5,000,000 ints takes 20,000,048 and gives 40,000,096.
TEST(RunCollection, ThresholdsFollowTheLiveSetWithFloors) {
  struct Case {
    const char* name;
    uint32_t small_objects;
    uint32_t int_array_length;  // one more object when non-zero
    uint64_t want_objects;
    uint64_t want_bytes;
  };
  const Case cases[] = {
      {"small live set keeps the floors", 10, 0, 50'000, 16'777'216},
      {"40,000 objects double the object threshold", 40'000, 0, 80'000, 16'777'216},
      {"20 MB live doubles the byte threshold", 0, 5'000'000, 50'000, 2 * (20'000'000ull + 48)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vm vm;
    // Starting from 1 ensures that an expected value cannot be a leftover of the Vm's defaults.
    vm.gc_object_threshold = 1;
    vm.gc_byte_threshold = 1;
    for (uint32_t k = 0; k < c.small_objects; ++k) vm.pinned.push_back(new_instance(vm.heap, 0));
    if (c.int_array_length) vm.pinned.push_back(heap_alloc(vm.heap, 0, make_array_data('I', c.int_array_length)));
    for (int k = 0; k < 3; ++k) new_instance(vm.heap, 2);  // garbage
    Instant before = vm.last_gc = Instant{};

    // The thresholds must come from the counts after the sweep: the three garbage instances, 80
    // bytes each, would otherwise raise the expected byte figure by 480.
    run_collection(vm, nullptr);
    EXPECT_EQ(vm.gc_object_threshold, c.want_objects);
    EXPECT_EQ(vm.gc_byte_threshold, c.want_bytes);
    EXPECT_GT(vm.last_gc, before);
  }
}

TEST(EnsureHeapRoom, CollectsPastTheByteThresholdAndRefusesPastTheLimit) {
  struct Case {
    const char* name;
    uint64_t estimate;
    bool collects;
    bool room;
  };
  // Three empty instances take 144 bytes before a collection and 96 after it, because the garbage
  // one goes. The limit cases are measured against the 96.
  const uint64_t live_after = 2 * 48;  // the pinned and the running frame's empty instances
  // An estimate of 536,870,816 plus 96 live bytes is exactly the limit and still fits. For
  // UINT64_MAX a plain sum would wrap to 95 and look small, so the addition has to clamp.
  const Case cases[] = {
      {"small request", 1000, false, true},
      {"past the byte threshold", 20'000'000, true, true},
      {"200,000,000 ints", saturating_mul(200'000'000, 4), true, false},
      {"exactly up to the limit", 536'870'912 - live_after, true, true},
      {"one byte past the limit", 536'870'912 - live_after + 1, true, false},
      {"saturated estimate", UINT64_MAX, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vm vm;
    vm.pinned.push_back(new_instance(vm.heap, 0));
    ObjId garbage = new_instance(vm.heap, 0);
    ObjId on_running_frame = new_instance(vm.heap, 0);
    std::vector<Frame> extra;
    extra.push_back(make_frame({ref(on_running_frame)}));

    EXPECT_EQ(ensure_heap_room(vm, c.estimate, &extra), c.room);
#ifdef KV_GC_STRESS
    // A stress build collects on each room test, so even the small request loses its garbage here.
    const bool collected = true;
#else
    const bool collected = c.collects;
#endif
    // The garbage object's fate is the evidence of whether a collection ran; the other one is
    // reachable through extra alone.
    EXPECT_EQ(is_live(vm, garbage), !collected);
    EXPECT_TRUE(is_live(vm, on_running_frame));
  }
}

TEST(SaturatingArithmetic, ClampsAtTheLargestU64) {
  EXPECT_EQ(saturating_mul(saturating_mul(8, 1000), 1000), 8'000'000u);  // multianewarray 1000 x 1000
  EXPECT_EQ(saturating_mul(200'000'000, 4), 800'000'000u);
  // UINT64_MAX / 2 + 1 is 2^63, and twice that is 2^64, one more than fits.
  EXPECT_EQ(saturating_mul(UINT64_MAX / 2 + 1, 2), UINT64_MAX);
  // A zero factor gives zero and must not be taken for an overflow.
  EXPECT_EQ(saturating_mul(UINT64_MAX, 0), 0u);
  EXPECT_EQ(saturating_add(UINT64_MAX - 1, 1), UINT64_MAX);
  EXPECT_EQ(saturating_add(UINT64_MAX, 1), UINT64_MAX);
}

}  // namespace
}  // namespace kv
