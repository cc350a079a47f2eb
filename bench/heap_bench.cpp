// Allocation and collection throughput of the object table.
#include <benchmark/benchmark.h>

#include <vector>

#include "vm/heap.h"

namespace {

using kv::Heap;
using kv::ObjId;
using kv::Value;

// Allocation as a game does it: short-lived instances and small arrays, with a collection
// whenever the live count passes a threshold, so freed handles are reused.
void BM_AllocateWithCollections(benchmark::State& state) {
  const std::vector<Value> tmpl(4, Value::make_ref(0));
  Heap heap;
  std::vector<ObjId> roots;
  for (auto _ : state) {
    ObjId obj = kv::heap_alloc(heap, 0, kv::ObjectData::instance(tmpl));
    ObjId arr = kv::heap_alloc(heap, 0, kv::make_array_data('I', 16));
    kv::instance_fields(heap, obj)[0] = Value::make_ref(arr);
    if ((obj & 63) == 0) roots.push_back(obj);  // a few survive
    if (heap.live_objects > 50'000) {
      kv::collect_garbage(heap, roots);
      if (roots.size() > 1000) roots.clear();
    }
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_AllocateWithCollections);

// One full mark and sweep of a table where every other object hangs off one root array.
void BM_CollectHalfLive(benchmark::State& state) {
  const uint32_t n = uint32_t(state.range(0));
  const std::vector<Value> tmpl(2, Value::make_ref(0));
  for (auto _ : state) {
    state.PauseTiming();
    Heap heap;
    ObjId root = kv::heap_alloc(heap, 0, kv::make_array_data('L', n / 2));
    for (uint32_t k = 0; k < n; ++k) {
      ObjId id = kv::heap_alloc(heap, 0, kv::ObjectData::instance(tmpl));
      if (k % 2 == 0) {
        // Looked up each time: the table may move as it grows.
        kv::array_store(kv::heap_entry(heap, root).data, k / 2, Value::make_ref(id));
      }
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(kv::collect_garbage(heap, {root}));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CollectHalfLive)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
