// Hostile MIDlets in a game session. Threads that take objects, arrays and frames without end
// meet OutOfMemoryError and StackOverflowError in the game, and the session (and the process)
// goes on; a MIDlet whose bytecode breaks the machine ends its session with the fault's text
// after the game's own log.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "midlet.h"
#include "session.h"
#include "test_paths.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

std::vector<uint8_t> fixture_jar(const std::string& name) {
  std::ifstream in(test::fixtures_dir() + "/midlet_" + name + ".jar", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A session of the fixture whose machine gets a small heap, so the test stays light; at 120
// frames per second the session steps the machine without pauses between turns.
std::unique_ptr<GameSession> start_fixture(const std::string& name, uint64_t heap_limit) {
  std::vector<uint8_t> jar = fixture_jar(name);
  EXPECT_FALSE(jar.empty()) << name;
  return GameSession::spawn(
      [jar, heap_limit](uint32_t w, uint32_t h) -> Result<std::unique_ptr<GameRunner>> {
        auto runner = create_midlet_runner(jar, w, h);
        if (!runner) return Err{runner.error()};
        runner.value()->vm().heap_byte_limit = heap_limit;
        return std::unique_ptr<GameRunner>(std::move(runner.value()));
      },
      240, 320, 120);
}

// Collects the session's log until it holds every text, or the session ends; the deadline is
// only for a machine so loaded that nothing finishes (alone, this takes about a second under
// the sanitizers).
std::string log_until(GameSession& session, const std::vector<std::string>& texts) {
  std::string log;
  auto all_there = [&] {
    for (const std::string& t : texts) {
      if (log.find(t) == std::string::npos) return false;
    }
    return true;
  };
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!all_there() && std::chrono::steady_clock::now() < deadline) {
    log += session.take_log();
    if (!session.stats().running) break;
    std::this_thread::sleep_for(10ms);
  }
  return log + session.take_log();
}

TEST(HostileSession, EndlessObjectsArraysAndFramesEndInTheGamesOwnErrors) {
  auto session = start_fixture("hostile", 8ull << 20);
  const std::vector<std::string> wanted = {
      "objects ended: java.lang.OutOfMemoryError\n",
      "Exception in thread \"arrays\" java.lang.OutOfMemoryError\n",
      "frames ended: java.lang.StackOverflowError\n",
  };
  std::string log = log_until(*session, wanted);
  for (const std::string& w : wanted) EXPECT_NE(log.find(w), std::string::npos) << w << "\nin\n" << log;
  SessionStats stats = session->stats();
  EXPECT_TRUE(stats.running) << "the game goes on without the threads";
  EXPECT_EQ(stats.error, std::nullopt);
  session->stop();
  EXPECT_EQ(session->stats().error, std::nullopt);
}

TEST(HostileSession, AFatalMachineErrorReachesTheHostWithItsTextAfterTheGamesLog) {
  auto session = start_fixture("fatal", 64ull << 20);
  std::string log = log_until(*session, {"Lõi Gặp Lỗi Khi Chạy Game: "});
  EXPECT_FALSE(session->stats().running);
  EXPECT_EQ(session->stats().error, "Lõi Gặp Lỗi Khi Chạy Game");
  size_t said = log.find("about to break\n");
  size_t fault = log.find("Lõi Gặp Lỗi Khi Chạy Game: operand stack underflow at fatal_/Broken.run()V\n");
  EXPECT_NE(said, std::string::npos) << log;
  EXPECT_NE(fault, std::string::npos) << log;
  EXPECT_LT(said, fault);
  EXPECT_EQ(log.find("not reached"), std::string::npos);
  session->stop();
}

}  // namespace
}  // namespace kv
