// The connect race. Its schedule (when attempts launch, with which limits, which error wins)
// is driven by a clock of the test's own and attempts the test ends one by one, so nothing
// depends on timing; then real races against loopback listeners that accept, refuse or never
// answer, and a race dropped while its attempts are still connecting.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <set>
#include <mutex>
#include <thread>

#include "tls_servers.h"
#include "vm/javase/race.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

// Attempts that wait until the test ends them (with an error or a socket) or the race is
// dropped. Shared with the workers, which may outlive a test's race.
struct ScriptedAttempts {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Duration> limits;          // per attempt, in launch order
  std::map<size_t, IoError> failures;    // attempts told to fail
  std::set<size_t> successes;            // attempts told to connect
  size_t finished = 0;
  size_t delivered = 0;                  // workers whose result reached the race's channel

  ConnectFn<Socket> connector(std::shared_ptr<ScriptedAttempts> self) {
    return [self](std::string_view, uint16_t, Duration limit, const std::atomic<bool>& cancel) -> Result<Socket, IoError> {
      std::unique_lock<std::mutex> lock(self->mutex);
      size_t index = self->limits.size();
      self->limits.push_back(limit);
      self->changed.notify_all();
      for (;;) {
        if (auto it = self->failures.find(index); it != self->failures.end()) {
          ++self->finished;
          self->changed.notify_all();
          return Err<IoError>{it->second};
        }
        if (self->successes.count(index)) {
          ++self->finished;
          self->changed.notify_all();
          return Socket();
        }
        if (cancel.load()) {
          ++self->finished;
          self->changed.notify_all();
          return Err<IoError>{IoError{IoKind::Interrupted, "cancelled"}};
        }
        self->changed.wait_for(lock, 2ms);
      }
    };
  }

  void fail(size_t index, std::string text) {
    std::lock_guard<std::mutex> lock(mutex);
    failures[index] = IoError{IoKind::TimedOut, std::move(text)};
    changed.notify_all();
  }

  void succeed(size_t index) {
    std::lock_guard<std::mutex> lock(mutex);
    successes.insert(index);
    changed.notify_all();
  }

  // Waits (bounded) until n attempts have called in, or n have finished.
  bool wait_started(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return limits.size() >= n; });
  }
  bool wait_finished(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return finished >= n; });
  }
  bool wait_delivered(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return delivered >= n; });
  }

  // Starts workers on threads of our own that note when the worker body is done.
  std::function<bool(std::function<void()>)> starter(std::shared_ptr<ScriptedAttempts> self) {
    return [self](std::function<void()> body) {
      std::thread([self, body] {
        body();
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->delivered;
        self->changed.notify_all();
      }).detach();
      return true;
    };
  }
};

struct FakeClock {
  std::shared_ptr<std::atomic<int64_t>> ms = std::make_shared<std::atomic<int64_t>>(0);
  RaceInstant base = std::chrono::steady_clock::now();
  std::function<RaceInstant()> fn() const {
    return [ms = ms, base = base] { return base + std::chrono::milliseconds(ms->load()); };
  }
  void at(double seconds) { ms->store(int64_t(seconds * 1000)); }
};

class ScriptedRace : public ::testing::Test {
 protected:
  std::unique_ptr<TcpRace> start(Duration timeout) {
    RaceOptions options;
    options.clock = clock.fn();
    options.start_thread = attempts->starter(attempts);
    auto connector = std::make_shared<const RaceConnector<Socket>>(
        RaceConnector<Socket>{"host.test", 443, attempts->connector(attempts)});
    return std::make_unique<TcpRace>(connector, timeout, options);
  }

  // The limits the attempts got, in seconds.
  std::vector<int64_t> limit_seconds() {
    std::lock_guard<std::mutex> lock(attempts->mutex);
    std::vector<int64_t> out;
    for (Duration d : attempts->limits) out.push_back(std::chrono::duration_cast<std::chrono::seconds>(d).count());
    return out;
  }

  // Ends the attempts with errors and polls once their results are in the race's channels.
  std::optional<Result<Socket, IoError>> fail_and_poll(TcpRace& race, std::vector<size_t> ks) {
    size_t before;
    {
      std::lock_guard<std::mutex> lock(attempts->mutex);
      before = attempts->delivered;
    }
    for (size_t k : ks) attempts->fail(k, "attempt " + std::to_string(k) + " timed out");
    EXPECT_TRUE(attempts->wait_delivered(before + ks.size()));
    return race.poll();
  }

  void TearDown() override {
    // The race is gone by now; every worker sees its cancel flag and ends.
    EXPECT_TRUE(attempts->wait_delivered(attempts->limits.size()));
  }

  FakeClock clock;
  std::shared_ptr<ScriptedAttempts> attempts = std::make_shared<ScriptedAttempts>();
};

// A host that never answers, time-out 10 s: one primary attempt (15 s), then one more per
// second with 5 s each until six are listed; a failed attempt makes room for another; none
// starts at or after the deadline; the race ends when the last attempt ends, with the error of
// the attempt that failed first.
TEST_F(ScriptedRace, LaunchesOnePerSecondUpToSixAndKeepsTheFirstError) {
  auto race = start(10s);
  ASSERT_TRUE(attempts->wait_started(1));
  EXPECT_EQ(race->launched(), 1u);
  clock.at(0.5);
  EXPECT_FALSE(race->poll());
  EXPECT_EQ(race->launched(), 1u);
  for (int second = 1; second <= 5; ++second) {
    clock.at(second);
    EXPECT_FALSE(race->poll());
    EXPECT_EQ(race->launched(), size_t(second + 1));
    ASSERT_TRUE(attempts->wait_started(size_t(second + 1)));  // attempts number in launch order
  }
  EXPECT_EQ(race->listed(), 6u);
  clock.at(6);
  EXPECT_FALSE(race->poll());  // six listed: nothing starts
  EXPECT_EQ(race->launched(), 6u);
  // The attempt of 1 s times out at 6 s; the next poll starts another.
  EXPECT_FALSE(fail_and_poll(*race, {1}));
  EXPECT_EQ(race->launched(), 7u);
  ASSERT_TRUE(attempts->wait_started(7));
  clock.at(7);
  EXPECT_FALSE(fail_and_poll(*race, {2}));
  EXPECT_EQ(race->launched(), 8u);
  ASSERT_TRUE(attempts->wait_started(8));
  // At the deadline nothing starts, though there is room.
  clock.at(10);
  EXPECT_FALSE(fail_and_poll(*race, {3}));
  EXPECT_EQ(race->launched(), 8u);
  EXPECT_EQ(limit_seconds(), (std::vector<int64_t>{15, 5, 5, 5, 5, 5, 5, 5}));
  clock.at(15);
  auto end = fail_and_poll(*race, {0, 4, 5, 6, 7});
  ASSERT_TRUE(end);
  ASSERT_FALSE(*end);
  EXPECT_EQ(end->error().text, "attempt 1 timed out");
}

// The only attempt failing ends the race at once, whatever time is left; a time-out of 0
// never launches a second attempt.
TEST_F(ScriptedRace, TheOnlyAttemptFailingEndsTheRaceAtOnce) {
  auto race = start(10s);
  ASSERT_TRUE(attempts->wait_started(1));
  clock.at(3);
  auto end = fail_and_poll(*race, {0});
  ASSERT_TRUE(end);
  ASSERT_FALSE(*end);
  EXPECT_EQ(end->error().text, "attempt 0 timed out");
  EXPECT_EQ(race->launched(), 1u);

  auto lone = start(0s);
  clock.at(30);
  EXPECT_FALSE(lone->poll());
  EXPECT_EQ(lone->launched(), 1u);
  ASSERT_TRUE(attempts->wait_started(2));
  EXPECT_EQ(limit_seconds().back(), 15);
}

// A connection wins at once; attempts still listed are cancelled when the race is dropped.
// An attempt launched after the primary one was removed is primary again.
TEST_F(ScriptedRace, TheFirstConnectionWinsAndDroppingCancelsTheRest) {
  auto race = start(10s);
  ASSERT_TRUE(attempts->wait_started(1));
  clock.at(1);
  EXPECT_FALSE(race->poll());
  ASSERT_TRUE(attempts->wait_started(2));
  EXPECT_FALSE(fail_and_poll(*race, {0}));
  EXPECT_EQ(race->listed(), 1u);
  clock.at(2);
  EXPECT_FALSE(race->poll());
  ASSERT_TRUE(attempts->wait_started(3));
  EXPECT_EQ(limit_seconds(), (std::vector<int64_t>{15, 5, 15}));
  attempts->succeed(2);
  ASSERT_TRUE(attempts->wait_delivered(2));
  auto won = race->poll();
  ASSERT_TRUE(won);
  EXPECT_TRUE(*won);
  race.reset();  // attempt 1 is still connecting: its cancel flag is now set
}

TEST(RaceWorkers, AttemptsThatEndWithoutAResultFailTheRaceWithConnectFailed) {
  auto throwing = std::make_shared<const RaceConnector<Socket>>(RaceConnector<Socket>{
      "host.test", 1, [](std::string_view, uint16_t, Duration, const std::atomic<bool>&) -> Result<Socket, IoError> {
        throw std::runtime_error("worker stopped");
      }});
  TcpRace race(throwing, 0s);
  std::optional<Result<Socket, IoError>> end;
  for (int k = 0; k < 5000 && !end; ++k) {
    end = race.poll();
    if (!end) std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(end);
  ASSERT_FALSE(*end);
  EXPECT_EQ(end->error().kind, IoKind::Other);
  EXPECT_EQ(end->error().text, "connect failed");

  RaceOptions no_threads;
  no_threads.start_thread = [](std::function<void()>) { return false; };
  TcpRace unstarted(throwing, 5s, no_threads);
  auto r = unstarted.poll();
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error().text, "connect failed");
}

template <class T>
std::optional<Result<T, IoError>> poll_until_done(ConnectRace<T>& race, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto r = race.poll()) return r;
    std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

TEST(RealRace, ConnectsToAListenerAndReportsARefusalAtOnce) {
  test::RawServer server([](int, const std::atomic<bool>&) {});
  auto race = start_tcp_race("127.0.0.1", server.port(), 0s);
  auto won = poll_until_done(*race, 10s);
  ASSERT_TRUE(won);
  ASSERT_TRUE(*won) << won->error().text;
  EXPECT_TRUE((*won)->is_open());
  EXPECT_EQ(race->launched(), 1u);

  auto refused = start_tcp_race("127.0.0.1", test::refusing_port(), 10s);
  auto end = poll_until_done(*refused, 10s);
  ASSERT_TRUE(end);
  ASSERT_FALSE(*end);
  EXPECT_NE(end->error().text.find("Connection refused"), std::string::npos) << end->error().text;
  EXPECT_EQ(refused->launched(), 1u);
}

// A listener that never answers: attempts time out by their own limits (here shortened) and
// the race ends with the first of their errors, after the primary attempt's limit.
TEST(RealRace, AHostThatNeverAnswersEndsWhenItsAttemptsTimeOut) {
  test::NeverAccepting silent;
  RaceOptions quick;
  quick.launch_interval = 100ms;
  quick.primary_limit = 1500ms;
  quick.secondary_limit = 500ms;
  auto start = std::chrono::steady_clock::now();
  auto race = start_tcp_race("127.0.0.1", silent.port(), 1s, quick);
  auto end = poll_until_done(*race, 15s);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(end);
  ASSERT_FALSE(*end);
  EXPECT_EQ(end->error().kind, IoKind::TimedOut);
  EXPECT_EQ(end->error().text, "connection timed out");
  EXPECT_GE(took, 1500ms);
  EXPECT_LT(took, 10s);
  EXPECT_GE(race->launched(), 2u);
  EXPECT_LE(race->launched(), 11u);
}

// A host's addresses are tried IPv4 first, each group in the resolver's order, one after the
// other until one connects: with 127.0.0.1 refusing, ::1 answers.
TEST(RealRace, SeveralAddressesAreTriedIpv4FirstUntilOneConnects) {
  auto v4 = resolve_addresses("127.0.0.1", 1);
  auto v6 = resolve_addresses("::1", 1);
  ASSERT_TRUE(v4 && v6);
  std::vector<NetAddress> mixed = {(*v6)[0], (*v4)[0], (*v6)[0], (*v4)[0]};
  mixed[2].bytes[2] = 9;  // tell the two IPv6 entries apart by their port byte
  mixed[3].bytes[2] = 9;
  order_addresses(mixed);
  EXPECT_FALSE(mixed[0].ipv6);
  EXPECT_FALSE(mixed[1].ipv6);
  EXPECT_TRUE(mixed[2].ipv6);
  EXPECT_TRUE(mixed[3].ipv6);
  EXPECT_NE(mixed[0].bytes[2], 9);
  EXPECT_EQ(mixed[1].bytes[2], 9);

  int probe = test::listen_loopback(true);
  if (probe < 0) GTEST_SKIP() << "no IPv6 loopback";
  ::close(probe);
  test::RawServer server([](int, const std::atomic<bool>&) {}, true);
  auto refusing = resolve_addresses("127.0.0.1", test::refusing_port());
  auto listening = resolve_addresses("::1", server.port());
  std::vector<NetAddress> both = {(*refusing)[0], (*listening)[0]};
  std::atomic<bool> no{false};
  auto s = connect_in_turn(both, IoError{IoKind::NotFound, "none"}, 5s, no);
  ASSERT_TRUE(s) << s.error().text;
  for (int k = 0; k < 500 && server.accepted() == 0; ++k) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(server.accepted(), 1);
  // Every address failing gives the last one's error; none tried gives the fallback.
  std::vector<NetAddress> dead = {(*refusing)[0], (*refusing)[0]};
  auto f = connect_in_turn(dead, IoError{IoKind::NotFound, "none"}, 5s, no);
  ASSERT_FALSE(f);
  EXPECT_NE(f.error().text.find("Connection refused"), std::string::npos);
  auto n = connect_in_turn({}, IoError{IoKind::NotFound, "h: no address"}, 5s, no);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().text, "h: no address");
}

// Dropping a race while its attempt is still connecting: the connection the worker makes
// later is closed and reaches no one.
TEST(RealRace, AConnectionMadeAfterTheDropIsClosed) {
  std::atomic<bool> saw_close{false};
  test::RawServer server([&](int fd, const std::atomic<bool>& stop) {
    std::vector<uint8_t> in;
    while (!stop) {
      if (!test::read_some(fd, in, 20)) {
        saw_close = true;
        return;
      }
    }
  });
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  uint16_t port = server.port();
  auto slow = std::make_shared<const RaceConnector<Socket>>(RaceConnector<Socket>{
      "127.0.0.1", port,
      [release, finished](std::string_view host, uint16_t p, Duration limit, const std::atomic<bool>&) {
        while (!release->load()) std::this_thread::sleep_for(2ms);
        std::atomic<bool> go{false};
        auto s = resolve_host(host, p, limit, go);  // ignores the cancel flag on purpose
        finished->store(true);
        return s;
      }});
  auto race = std::make_unique<TcpRace>(slow, 5s);
  EXPECT_FALSE(race->poll());
  race.reset();
  release->store(true);
  for (int k = 0; k < 1000 && !saw_close; ++k) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(finished->load());
  EXPECT_TRUE(saw_close);
}

TEST(RealRace, ATlsRaceDeliversAHandshakenStream) {
  test::TestPki pki;
  test::TestCert leaf = pki.leaf(test::TestPki::server({"localhost"}));
  test::TlsServer server({leaf.cert.get(), pki.intermediate.cert.get()}, leaf.key.get(), [](SSL* ssl, int) {
    SSL_write(ssl, "hi", 2);
    SSL_shutdown(ssl);
  });
  auto race = start_tls_race("localhost", server.port(), 5s);
  auto won = poll_until_done(*race, 10s);
  ASSERT_TRUE(won);
  ASSERT_TRUE(*won) << won->error().text;
  EXPECT_EQ((*won)->peer_chain.size(), 2u);
  auto bad = start_tls_race("not a host", 443, 5s);
  auto end = poll_until_done(*bad, 10s);
  ASSERT_TRUE(end);
  ASSERT_FALSE(*end);
  EXPECT_EQ(end->error().text, "invalid host name: not a host");
  EXPECT_EQ(race_timeout_from_millis(-5), Duration::zero());
  EXPECT_EQ(race_timeout_from_millis(1500), std::chrono::milliseconds(1500));
}

}  // namespace
}  // namespace kv
