// Shape drawing over a 240 x 320 surface, one frame per iteration: the opaque and translucent
// fills a game clears and shades its screen with, and a frame's worth of lines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "vm/heap.h"
#include "vm/midp/graphics.h"
#include "vm/native.h"
#include "vm/vm.h"

namespace {

constexpr int32_t kWidth = 240;
constexpr int32_t kHeight = 320;

struct Screen {
  kv::Vm vm;
  kv::ObjId array = kv::heap_alloc(vm.heap, 0, kv::ObjectData::array(kv::DataKind::Int, kWidth * kHeight));
  std::vector<kv::Frame> frames;
  std::vector<kv::Value> args;

  // Calls a static shape native with the whole surface as clip and the given ints after it.
  void call(kv::NativeFn fn, std::initializer_list<int32_t> rest) {
    args.assign({kv::Value::make_ref(array), kv::Value::make_int(kWidth), kv::Value::make_int(0),
                 kv::Value::make_int(0), kv::Value::make_int(kWidth), kv::Value::make_int(kHeight)});
    for (int32_t v : rest) args.push_back(kv::Value::make_int(v));
    kv::CallingThread caller{frames, 0};
    benchmark::DoNotOptimize(fn(vm, caller, args));
  }
};

// A cleared screen and a status bar: two opaque fills.
void BM_OpaqueFillFrame(benchmark::State& state) {
  Screen s;
  for (auto _ : state) {
    s.call(kv::n_Graphics_fill, {0, 0, kWidth, kHeight, int32_t(0xFF203040)});
    s.call(kv::n_Graphics_fill, {0, 0, kWidth, 20, int32_t(0xFF000000)});
  }
  state.SetItemsProcessed(state.iterations() * kWidth * (kHeight + 20));
}
BENCHMARK(BM_OpaqueFillFrame);

// A translucent shade over the whole screen: every pixel blended.
void BM_TranslucentFillFrame(benchmark::State& state) {
  Screen s;
  for (auto _ : state) s.call(kv::n_Graphics_fill, {0, 0, kWidth, kHeight, int32_t(0x80102030)});
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_TranslucentFillFrame);

// 256 lines in every direction across the screen, some leaving it.
void BM_LinesFrame(benchmark::State& state) {
  Screen s;
  for (auto _ : state) {
    for (int32_t i = 0; i < 256; ++i) {
      const int32_t x = (i * 37) % (kWidth + 40) - 20, y = (i * 53) % (kHeight + 40) - 20;
      s.call(kv::n_Graphics_line, {x, y, kWidth - 1 - x, kHeight - 1 - y, int32_t(0xFFFFFFFF)});
    }
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_LinesFrame);

}  // namespace

BENCHMARK_MAIN();
