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

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_TEST_ASAN 1
#endif
#endif
#ifdef KV_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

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

// The process's resident memory in bytes.
uint64_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * uint64_t(::sysconf(_SC_PAGESIZE));
}

// What the allocator keeps of freed memory back to the system: glibc's free blocks, or under
// AddressSanitizer its quarantine and caches.
void release_free_host_memory() {
#ifdef KV_TEST_ASAN
  __sanitizer_purge_allocator();
#elif defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// A game that filled its heap (200,000 small arrays, then large ones until OutOfMemoryError)
// and let it all go gives the memory back to the system after the collection: the pool's
// chunks, the object table's end and the allocator's free memory.
TEST(HostileSession, MemoryOfAFilledHeapGoesBackToTheSystemAfterTheCollection) {
  // The baseline without what earlier tests left to the allocator.
  release_free_host_memory();
  const uint64_t before = resident_bytes();
  auto session = start_fixture("memory", 128ull << 20);
  std::string log = log_until(*session, {"filled true\n"});
  ASSERT_NE(log.find("filled true\n"), std::string::npos) << log;
  const uint64_t full = resident_bytes();
  if (log.find("freed\n") == std::string::npos) log += log_until(*session, {"freed\n"});
  ASSERT_NE(log.find("freed\n"), std::string::npos) << log;
  const uint64_t after = resident_bytes();
  const uint64_t mib = 1 << 20;
  EXPECT_GT(full, before + 100 * mib) << "the game did not fill its heap";
  // What stays: the object table (it cannot shrink past the live objects made after the fill),
  // the pool chunks kept for the next collection's worth of objects, the allocator's own.
  EXPECT_LT(int64_t(after), int64_t(before) + int64_t(full - before) / 3)
      << "before " << before / mib << " MiB, full " << full / mib << " MiB, after " << after / mib << " MiB";
  EXPECT_TRUE(session->stats().running);
  session->stop();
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
