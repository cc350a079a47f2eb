// The bridge's frame delivery, per frame mode, for a 240 x 320 frame: the session thread's
// side (conversion and posting through a post function that copies, as the UI engine does)
// plus, for the size-only mode, the application's copy out of the front frame. And the time
// from GameSession_start to the first frame of a small jar, through the exported entries.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bridge_session.h"
#include "core_client.h"
#include "runtime.h"
#include "test_paths.h"

namespace {

using namespace kv;
using namespace kv::bridge;

std::atomic<uint64_t> g_posted_bytes{0};
std::vector<uint8_t> g_engine_copy;

// Stands in for the UI engine: it keeps a copy of every message.
bool copying_post(int64_t, const uint8_t* bytes, int32_t len) {
  g_engine_copy.assign(bytes, bytes + len);
  g_posted_bytes += static_cast<uint64_t>(len);
  return true;
}

Framebuffer test_frame() {
  Framebuffer f(240, 320);
  for (size_t i = 0; i < f.pixels().size(); ++i) f.pixels()[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u);
  return f;
}

void BM_FrameDelivery_SizeOnlyPlusCopy(benchmark::State& state) {
  store_post_function(&copying_post);
  Framebuffer frame = test_frame();
  auto front = std::make_shared<SharedFrame>();
  FrameSink sink = make_frame_notify_sink(front, StreamSink(1));
  std::vector<uint8_t> app(240 * 320 * 4);
  g_posted_bytes = 0;
  for (auto _ : state) {
    sink(frame);
    FrameSize size = copy_front_frame(*front, app.data(), static_cast<uint32_t>(app.size()));
    benchmark::DoNotOptimize(size);
    benchmark::DoNotOptimize(app.data());
  }
  state.counters["posted_bytes"] = benchmark::Counter(static_cast<double>(g_posted_bytes), benchmark::Counter::kAvgIterations);
  state.counters["copied_bytes"] = static_cast<double>(app.size());
}
BENCHMARK(BM_FrameDelivery_SizeOnlyPlusCopy)->Unit(benchmark::kMicrosecond);

void BM_FrameDelivery_WholeFrames(benchmark::State& state) {
  store_post_function(&copying_post);
  Framebuffer frame = test_frame();
  FrameSink sink = make_frame_push_sink(std::make_shared<std::atomic<uint64_t>>(0), StreamSink(1));
  g_posted_bytes = 0;
  for (auto _ : state) {
    sink(frame);
    benchmark::DoNotOptimize(g_engine_copy.data());
  }
  state.counters["posted_bytes"] = benchmark::Counter(static_cast<double>(g_posted_bytes), benchmark::Counter::kAvgIterations);
  state.counters["copied_bytes"] = 0;
}
BENCHMARK(BM_FrameDelivery_WholeFrames)->Unit(benchmark::kMicrosecond);

// Through dlopen and the exports, as the application starts a game.
void BM_StartToFirstFrame(benchmark::State& state) {
  using namespace kv::test;
  Core& core = Core::get();
  const std::string jar = fixtures_dir() + "/midlet_bridge.jar";
  for (auto _ : state) {
    auto begin = std::chrono::steady_clock::now();
    Bytes reply = core.wait(core.async(KV_FN_GameSession_start, args([&](wire::Writer& a) {
      a.text(jar);
      a.text("");
      a.u32(240);
      a.u32(320);
      a.u32(60);
    })));
    uint64_t handle;
    std::memcpy(&handle, reply.data() + 1, 8);
    int64_t stream = Mailbox::get().new_port();
    core.wait(core.async_on(handle, KV_FN_GameSession_frame_events, args([&](wire::Writer& a) { a.text(std::to_string(stream)); })));
    core.wait(stream);
    auto elapsed = std::chrono::steady_clock::now() - begin;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    core.wait(core.async_on(handle, KV_FN_GameSession_stop));
    core.release(handle);
  }
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
