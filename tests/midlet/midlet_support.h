// Helpers of the MIDlet runner tests: fixture jars, runners over them, a runner over a machine
// without Java threads (so host events stay queued for inspection) with a clock the test moves,
// and running a runner until its log shows a line.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "midlet.h"
#include "test_paths.h"
#include "vm/class_path.h"
#include "vm/midp/midp_platform.h"
#include "vm/midp/state.h"

namespace kv::test {

inline std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline std::vector<uint8_t> midlet_jar(const std::string& name) {
  auto bytes = read_bytes(fixtures_dir() + "/midlet_" + name + ".jar");
  EXPECT_FALSE(bytes.empty()) << "fixture midlet_" << name;
  return bytes;
}

inline std::unique_ptr<MidletRunner> start_fixture(const std::string& name, uint32_t width = 240,
                                                   uint32_t height = 320,
                                                   std::optional<std::string> folder = std::nullopt) {
  auto r = create_midlet_runner(midlet_jar(name), width, height, std::move(folder));
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(r).value() : nullptr;
}

struct ManualClock {
  SessionInstant at = SessionClock::now();
  RunnerClock fn() {
    return [this] { return at; };
  }
  void advance(SessionClock::duration d) { at += d; }
};

// A runner over the class library alone: no thread runs, so a step leaves the queue as it is.
inline std::unique_ptr<MidletRunner> idle_runner(ManualClock& clock) {
  auto vm = create_vm(ClassPath{open_classlib(), {}}, midp_platform());
  EXPECT_TRUE(vm.ok());
  if (!vm.ok()) return nullptr;
  return std::make_unique<MidletRunner>(std::move(vm).value(), clock.fn());
}

using Event = std::array<int32_t, 4>;

// Takes the queued events, oldest first.
inline std::vector<Event> take_events(Vm& vm) {
  std::vector<Event> out;
  for (const HostEvent& e : midp_state(vm).events) out.push_back({e.code, e.a, e.b, e.c});
  midp_state(vm).events.clear();
  midp_state(vm).repaint_pending = false;
  return out;
}

// Steps the runner, sleeping as it asks, until the collected log contains the text or the
// runner finishes; returns the log collected so far.
inline std::string run_until_log(MidletRunner& runner, std::string& log, const std::string& text,
                                 std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  auto give_up = SessionClock::now() + limit;
  while (log.find(text) == std::string::npos && SessionClock::now() < give_up) {
    runner.step({});
    log += runner.take_log();
    if (runner.finished()) break;
    auto wake = runner.next_wakeup().value_or(SessionClock::now());
    std::this_thread::sleep_until(std::min(wake, SessionClock::now() + std::chrono::milliseconds(2)));
  }
  return log;
}

// Steps until the runner reports an error or finishes, for at most the limit.
inline void run_until_settled(MidletRunner& runner, std::string& log,
                              std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  auto give_up = SessionClock::now() + limit;
  while (!runner.take_error() && !runner.finished() && SessionClock::now() < give_up) {
    runner.step({});
    log += runner.take_log();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  log += runner.take_log();
}

}  // namespace kv::test
