// A Canvas game that asks for a repaint after every one-millisecond sleep, in a session: its
// repaints follow the session's frame clock, so it is painted about once per delivered frame
// however often it asks.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "midlet.h"
#include "session.h"
#include "test_paths.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

std::vector<uint8_t> repaint_fixture_jar(const std::string& name) {
  std::ifstream in(test::fixtures_dir() + "/midlet_" + name + ".jar", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The newest "paints N" the game logged, or -1.
int64_t latest_logged_paints(const std::string& log) {
  std::istringstream in(log);
  std::string word;
  int64_t paints = -1;
  while (in >> word) {
    if (word == "paints") in >> paints;
  }
  return paints;
}

TEST(RepaintSession, EagerRepaintsArePaintedOncePerDeliveredFrame) {
  std::vector<uint8_t> jar = repaint_fixture_jar("spin");
  ASSERT_FALSE(jar.empty());
  auto session = GameSession::spawn(
      [jar](uint32_t w, uint32_t h) -> Result<std::unique_ptr<GameRunner>> {
        auto runner = create_midlet_runner(jar, w, h);
        if (!runner) return Err{runner.error()};
        return std::unique_ptr<GameRunner>(std::move(runner.value()));
      },
      240, 320, 20);
  std::string log;
  int64_t paints = -1;
  // Generous: a loaded machine under the sanitizers starts a game slowly.
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline && session->stats().running) {
    log += session->take_log();
    paints = latest_logged_paints(log);
    if (paints >= 20) break;
    std::this_thread::sleep_for(20ms);
  }
  const uint64_t frames = session->stats().frames_delivered;
  session->stop();
  ASSERT_GE(paints, 20) << log;
  // Each paint is delivered as a frame; asked for about fifty times a frame, it is painted
  // only when the frame is due (a paint or two may be on its way out).
  EXPECT_LE(uint64_t(paints), frames + 2) << "paints " << paints << ", frames " << frames;
}

}  // namespace
}  // namespace kv
