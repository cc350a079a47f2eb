// What one delivered frame of an animated game costs the process: a MIDlet of ours that
// redraws the whole 240 x 320 screen 30 times a second runs in a bridge session, in both frame
// modes, and the process's CPU time and minor page faults are divided by the frames that came
// out (after a second of warming up). The application copies each frame out of the front frame
// in the size-only mode, as it does.
// Eager repaints: a Canvas game of ours that calls repaint() after every Thread.sleep(1)
// (midlet_spin, which logs its paint count), and the real Canvas game Stars.jar when the shared
// games folder is there, in a 30 fps session: paints per shown frame and CPU per shown frame.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "bridge_session.h"
#include "runtime.h"
#include "test_paths.h"

namespace {

using namespace kv;
using namespace kv::bridge;
using namespace std::chrono_literals;

std::atomic<uint64_t> g_messages{0};

bool counting_post(int64_t, const uint8_t*, int32_t) {
  ++g_messages;
  return true;
}

struct Usage {
  double cpu_seconds = 0;
  long minor_faults = 0;
};

Usage usage_now() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return {seconds(r.ru_utime) + seconds(r.ru_stime), r.ru_minflt};
}

void run_animation(benchmark::State& state, bool whole_frames) {
  store_post_function(&counting_post);
  const std::string jar = test::fixtures_dir() + "/midlet_anim.jar";
  for (auto _ : state) {
    auto session = BridgeSession::start(jar, "", 240, 320, 30);
    std::vector<uint8_t> app(240 * 320 * 4);
    if (whole_frames) {
      session->stream_frames(StreamSink(1));
    } else {
      session->stream_frame_sizes(StreamSink(1));
    }
    // The application's side: it copies the newest frame about as often as it comes.
    std::atomic<bool> copying{!whole_frames};
    std::thread app_thread([&] {
      while (copying) {
        session->copy_frame(app.data(), uint32_t(app.size()));
        std::this_thread::sleep_for(33ms);
      }
    });
    std::this_thread::sleep_for(1s);
    const uint64_t frames_before = session->engine().stats().frames_delivered;
    const Usage before = usage_now();
    std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
    const Usage after = usage_now();
    const uint64_t frames = session->engine().stats().frames_delivered - frames_before;
    copying = false;
    app_thread.join();
    session->stop();
    const double n = frames ? double(frames) : 1.0;
    state.counters["frames"] = double(frames);
    state.counters["cpu_us_per_frame"] = (after.cpu_seconds - before.cpu_seconds) * 1e6 / n;
    state.counters["faults_per_frame"] = double(after.minor_faults - before.minor_faults) / n;
  }
}

// The newest "paints N" line of the log taken so far (the fixture's own count), or -1.
int64_t latest_paints(GameSession& session, int64_t previous) {
  std::istringstream log(session.take_log());
  std::string word;
  int64_t paints = previous;
  while (log >> word) {
    if (word == "paints") log >> paints;
  }
  return paints;
}

void run_eager(benchmark::State& state, const std::string& jar, bool counts_paints) {
  store_post_function(&counting_post);
  if (!std::filesystem::exists(jar)) {
    state.SkipWithError(("missing " + jar).c_str());
    return;
  }
  for (auto _ : state) {
    auto session = BridgeSession::start(jar, "", 240, 320, 30);
    std::vector<uint8_t> app(240 * 320 * 4);
    session->stream_frame_sizes(StreamSink(1));
    std::atomic<bool> copying{true};
    std::thread app_thread([&] {
      while (copying) {
        session->copy_frame(app.data(), uint32_t(app.size()));
        std::this_thread::sleep_for(10ms);
      }
    });
    std::this_thread::sleep_for(1s);
    const int64_t paints_before = latest_paints(session->engine(), -1);
    const uint64_t frames_before = session->engine().stats().frames_delivered;
    const Usage before = usage_now();
    std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
    const Usage after = usage_now();
    const uint64_t frames = session->engine().stats().frames_delivered - frames_before;
    const int64_t paints_after = latest_paints(session->engine(), paints_before);
    copying = false;
    app_thread.join();
    session->stop();
    const double n = frames ? double(frames) : 1.0;
    state.counters["frames"] = double(frames);
    state.counters["fps"] = double(frames) * 1000.0 / double(state.range(0));
    state.counters["cpu_us_per_frame"] = (after.cpu_seconds - before.cpu_seconds) * 1e6 / n;
    if (counts_paints && paints_before >= 0) {
      state.counters["paints_per_frame"] = double(paints_after - paints_before) / n;
    }
  }
}

void BM_EagerRepaints(benchmark::State& state) {
  run_eager(state, test::fixtures_dir() + "/midlet_spin.jar", true);
}
void BM_Stars(benchmark::State& state) { run_eager(state, test::shared_games_dir() + "/Stars.jar", false); }
BENCHMARK(BM_EagerRepaints)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stars)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AnimatedGame_SizeOnly(benchmark::State& state) { run_animation(state, false); }
void BM_AnimatedGame_WholeFrames(benchmark::State& state) { run_animation(state, true); }
BENCHMARK(BM_AnimatedGame_SizeOnly)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnimatedGame_WholeFrames)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
