// The game session: its thread, the loop's handling of messages, pause, visibility, frames,
// screens, log and sound, and how each way of ending shows in the statistics. A scripted runner
// stands in for the game; the test reads what it was asked to do. Waits poll with a generous
// deadline and never measure exact durations.
#include "session.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "frame_scene.h"
#include "vm/fatal.h"
#include "vm/vm.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

// The texts a host reads in stats().error when a session fails. Where the cause has a text of its
// own, the log gets the same words followed by ": " and that text, so the tests below build the
// expected log lines from these constants.
constexpr const char* kOpenFailure = "Lõi Gặp Lỗi Khi Mở Game";
constexpr const char* kRunFailure = "Lõi Gặp Lỗi Khi Chạy Game";
constexpr const char* kStartFailure = "Game Lỗi Khi Khởi Động";

// Polls every 2 ms on the test's own thread. The condition is tried before the clock is read, so
// one that already holds passes at once. It runs many times and may have side effects, such as
// collecting a log, but the caller must not hold a lock that the condition takes.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = 5s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// What the scripted runner is told to do and what it saw. Shared between the test and the
// session thread, so every access takes the lock.
struct Script {
  std::mutex m;
  std::condition_variable cv;

  // The factory waits while held, so a test can set the session up before the first turn.
  bool hold_factory = false;
  // What frame_pending answers. copy_frame clears it, so one true stands for one new frame, and a
  // test that wants another has to set it again. It starts true so that a plain script delivers a
  // first frame without help.
  bool pending = true;
  uint32_t colour = 0xFF112233;
  std::deque<std::string> logs;  // one per take_log call
  std::string final_log;         // what take_log gives after shutdown
  std::deque<ScreenUpdate> updates;
  std::vector<AudioCommand> audio;
  uint32_t games = 0;
  std::optional<std::string> error;
  bool finish = false;
  bool fatal_in_step = false;
  bool block_step = false;  // step waits until cleared
  bool runaway_step = false;  // step never ends, but reaches a machine's check points

  // Start values that no test asks for. The size test spawns with 0 x 0, so fields starting at 0
  // would look right even if the factory had not run.
  uint32_t factory_width = 99, factory_height = 99;
  std::string thread_name;
  size_t stack_size = 0;
  // Counts every step, unlike events, which folds runs of them. Tests compare it with an earlier
  // value to know that the loop has made further turns.
  int steps = 0;
  // Messages as "down k", "up k", "type c"; pause calls as "paused 0/1"; runs of steps as one "step".
  std::vector<std::string> events;
  bool shut_down = false;
  bool destroyed = false;

  // Runs f under the lock and returns its result by value, so no reference to guarded data gets
  // out. The mutex is not recursive: f must not call with or set on the same script.
  template <class F>
  auto with(F f) {
    std::lock_guard lock(m);
    return f();
  }
  // For changes that a waiting thread has to notice. The factory's hold and a blocked step sleep
  // on cv, so clearing their flags without the notify could leave the session thread asleep. The
  // notify comes after the unlock, so a woken thread does not run straight into the held mutex.
  void set(const std::function<void()>& f) {
    {
      std::lock_guard lock(m);
      f();
    }
    cv.notify_all();
  }
};

// Keeps all its state in the shared Script. Because it owns a share of it, the script outlives the
// runner even when a session thread runs on after the test has let its session go.
class ScriptedRunner final : public GameRunner {
 public:
  explicit ScriptedRunner(std::shared_ptr<Script> script) : s_(std::move(script)) {}
  // Leaves a mark the test can read after the runner is gone. Together with shut_down it tells a
  // runner that was shut down first from one that was merely dropped.
  ~ScriptedRunner() override {
    s_->set([&] { s_->destroyed = true; });
  }

  // Records the message as text, so order and content can be compared in one list: TypeChar{U'x'}
  // becomes "type 120", the character's code in decimal.
  void handle_message(const HostMessage& message) override {
    std::string e;
    if (auto* k = std::get_if<KeyDown>(&message)) e = "down " + std::to_string(k->key);
    if (auto* k = std::get_if<KeyUp>(&message)) e = "up " + std::to_string(k->key);
    if (auto* t = std::get_if<TypeChar>(&message)) e = "type " + std::to_string(uint32_t(t->code));
    std::lock_guard lock(s_->m);
    s_->events.push_back(e);
  }
  void step(SessionClock::duration) override {
    std::unique_lock lock(s_->m);
    // Folds neighbouring steps into one entry, since the number of turns between two events
    // depends on the machine's speed. Two steps, a pause call and three steps read "step", "paused
    // 1", "step".
    if (s_->events.empty() || s_->events.back() != "step") s_->events.push_back("step");
    ++s_->steps;
    s_->cv.notify_all();
    // The wait gives up the mutex while it sleeps, so the test can still read the script during a
    // blocked step. This wait does not look at the cut-off flag: only clearing block_step through
    // set ends it.
    s_->cv.wait(lock, [&] { return !s_->block_step; });
    if (s_->runaway_step) {
      // Like a machine busy with expensive instructions: it only notices the cut-off.
      lock.unlock();
      // The lock was given up first because this loop may run for long, and the test has to read
      // steps meanwhile. A null pointer counts as "not cut off", so the loop then simply goes on.
      const std::atomic<bool>* cut_off = thread_cut_off();
      while (!cut_off || !cut_off->load()) std::this_thread::sleep_for(1ms);
      throw MachineCutOff();
    }
    if (s_->fatal_in_step) {
      lock.unlock();
      throw FatalError("broken invariant at step", true);
    }
  }
  // Paints the whole frame in one colour, so a single value tells whether a picture arrived
  // complete. It works with pending false too, which the tests of a newly set sink rely on.
  void copy_frame(Framebuffer& frame) override {
    std::lock_guard lock(s_->m);
    std::fill(frame.pixels().begin(), frame.pixels().end(), s_->colour);
    s_->pending = false;
  }
  bool frame_pending() override {
    std::lock_guard lock(s_->m);
    return s_->pending;
  }
  std::optional<SessionInstant> next_wakeup() override { return std::nullopt; }
  bool finished() override {
    std::lock_guard lock(s_->m);
    return s_->finish;
  }
  // Before shutdown each call gives one entry of logs, and an empty entry is a call with nothing
  // to say, not the end. After shutdown only final_log is given, once, so a test can see that the
  // session asked for the log again after shutting the runner down.
  std::string take_log() override {
    std::lock_guard lock(s_->m);
    if (s_->shut_down) return std::exchange(s_->final_log, "");
    if (s_->logs.empty()) return "";
    std::string log = s_->logs.front();
    s_->logs.pop_front();
    return log;
  }
  // Gives one update per call, oldest first, so each gets its own screen serial when the session
  // takes it.
  std::optional<ScreenUpdate> take_screen_update() override {
    std::lock_guard lock(s_->m);
    if (s_->updates.empty()) return std::nullopt;
    ScreenUpdate u = std::move(s_->updates.front());
    s_->updates.pop_front();
    return u;
  }
  std::vector<AudioCommand> take_audio_commands() override {
    std::lock_guard lock(s_->m);
    return std::exchange(s_->audio, {});
  }
  uint32_t running_games() override {
    std::lock_guard lock(s_->m);
    return s_->games;
  }
  void set_paused(bool paused) override {
    std::lock_guard lock(s_->m);
    s_->events.push_back(paused ? "paused 1" : "paused 0");
  }
  void shutdown(SessionClock::duration) override {
    std::lock_guard lock(s_->m);
    s_->shut_down = true;
  }
  // Hands the error over once; a second call finds none.
  std::optional<std::string> take_error() override {
    std::lock_guard lock(s_->m);
    return std::exchange(s_->error, std::nullopt);
  }

 private:
  std::shared_ptr<Script> s_;
};

// Blocks the calling thread, which is the session's own when a factory calls it, so no runner
// exists and no turn begins until the test clears hold_factory through set.
void hold_until_released(Script& s) {
  std::unique_lock lock(s.m);
  s.cv.wait(lock, [&] { return !s.hold_factory; });
}

// The returned factory notes what it was given and the thread it runs on, then waits if held, then
// makes the runner. The notes come before the wait, so they can be read even while the factory is
// held.
RunnerFactory scripted(std::shared_ptr<Script> script) {
  return [script](uint32_t w, uint32_t h) -> Result<std::unique_ptr<GameRunner>> {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    size_t stack = 0;
    pthread_attr_t attr;
    // The attributes need destroying only if they were filled in. On failure stack stays 0, which
    // the test's check for at least 8 MiB then reports.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &stack);
      pthread_attr_destroy(&attr);
    }
    script->set([&] {
      script->factory_width = w;
      script->factory_height = h;
      script->thread_name = name;
      script->stack_size = stack;
    });
    hold_until_released(*script);
    return std::unique_ptr<GameRunner>(std::make_unique<ScriptedRunner>(script));
  };
}

// Frames as a sink saw them.
struct Frames {
  std::mutex m;
  int count = 0;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;

  // The sink keeps a plain pointer to this object, so Frames has to outlive the session that calls
  // it. The tests declare it before the session; locals are destroyed in reverse order, so the
  // session goes first.
  FrameSink sink() {
    return [this](const Framebuffer& f) {
      std::lock_guard lock(m);
      ++count;
      width = f.width();
      height = f.height();
      pixels = f.pixels();
    };
  }
  int seen() {
    std::lock_guard lock(m);
    return count;
  }
};

// An empty list counts as a failure: std::all_of alone is true for an empty range and would pass a
// picture that did not arrive.
bool all_are(const std::vector<uint32_t>& pixels, uint32_t v) {
  return !pixels.empty() && std::all_of(pixels.begin(), pixels.end(), [v](uint32_t p) { return p == v; });
}

TEST(GameSession, FramesPerSecondAreClampedToOneThroughOneHundredTwenty) {
  constexpr std::pair<uint32_t, uint32_t> cases[] = {{0, 1}, {1, 1}, {60, 60}, {120, 120}, {121, 120}, {500, 120}};
  for (auto [given, want] : cases) {
    SCOPED_TRACE(given);
    EXPECT_EQ(clamp_frames_per_second(given), want);
  }
}

// Serial 0 stands for "no screen yet". Plain addition would turn 0xFFFFFFFF into 0, and a reader
// that still holds 0 would be told it has the current screen.
TEST(GameSession, ScreenSerialSkipsZeroWhenItWraps) {
  constexpr std::pair<uint32_t, uint32_t> cases[] = {{0, 1}, {1, 2}, {0xFFFFFFFE, 0xFFFFFFFF}, {0xFFFFFFFF, 1}};
  for (auto [serial, next] : cases) {
    SCOPED_TRACE(serial);
    EXPECT_EQ(next_screen_serial(serial), next);
  }
}

TEST(GameSession, LogPastSixteenKibIsCutToWholeCharactersOfTheLastEightKib) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  struct Case {
    const char* what;
    std::string before, appended, want;
  };
  // The last three rows each add up to 16385 bytes, one past the limit, so the first 8193 go. In
  // the third the euro sign fills bytes 8192 to 8194 and loses its lead byte, so its other two
  // bytes go as well and 8190 remain. In the fourth it starts exactly at 8193 and stays whole: 3 +
  // 8189 = 8192.
  const Case cases[] = {
      {"exactly 16384 bytes stay", std::string(16383, 'a'), "b", std::string(16383, 'a') + "b"},
      {"16385 bytes keep the last 8192", std::string(8193, 'a'), std::string(8192, 'b'), std::string(8192, 'b')},
      // The cut at byte 8193 falls inside the euro sign: the log starts after it.
      {"a character is never split", std::string(8192, 'a') + euro, std::string(8190, 'b'), std::string(8190, 'b')},
      {"a cut on a lead byte keeps the character", std::string(8193, 'a') + euro, std::string(8189, 'b'),
       euro + std::string(8189, 'b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string log = c.before;
    append_session_log(log, c.appended);
    EXPECT_EQ(log.size(), c.want.size());
    // Compared as a bool so that a failure does not print two texts of many kilobytes; the size
    // check above gives the useful number.
    EXPECT_TRUE(log == c.want);
  }
}

TEST(GameSession, WakeGivenBeforeParkingEndsOnlyTheNextPark) {
  WakeToken token;
  token.wake();
  token.wake();  // wakes do not accumulate
  auto t0 = SessionClock::now();
  token.park_until(t0 + 30s);
  EXPECT_LT(SessionClock::now() - t0, 10s);
  t0 = SessionClock::now();
  // Had the two wakes been counted, this park would end at once. Only a lower bound is checked
  // here, because a loaded machine can make a wait longer but not shorter.
  token.park_until(t0 + 50ms);
  EXPECT_GE(SessionClock::now() - t0, 50ms);
}

TEST(GameSession, FactoryRunsOnTheNamedThreadWithTheSizeAsGivenWhileTheFrameIsAtLeastOnePixel) {
  auto script = std::make_shared<Script>();
  // With no new frame pending, the picture awaited below can only come from setting the sink.
  script->pending = false;
  Frames frames;
  auto session = GameSession::spawn(scripted(script), 0, 0, 60);
  // A first step means the factory has returned, so the fields it filled in are final.
  ASSERT_TRUE(eventually([&] { return script->with([&] { return script->steps > 0; }); }));
  script->with([&] {
    EXPECT_EQ(script->thread_name, "j2me-session");
    EXPECT_GE(script->stack_size, size_t(8388608));
    EXPECT_EQ(script->factory_width, 0u);
    EXPECT_EQ(script->factory_height, 0u);
  });
  session->set_frame_sink(frames.sink());
  ASSERT_TRUE(eventually([&] { return frames.seen() > 0; }));
  std::lock_guard lock(frames.m);
  EXPECT_EQ(frames.width, 1u);
  EXPECT_EQ(frames.height, 1u);
  EXPECT_EQ(frames.pixels, std::vector<uint32_t>{0xFF112233});
}

TEST(GameSession, PausedSessionStepsNothingAndHandlesTheKeptMessagesAfterwards) {
  auto script = std::make_shared<Script>();
  // Holds the session thread in the factory until the pause, the sink and the messages are in
  // place. Without it the first turn could run before set_paused and record a step.
  script->hold_factory = true;
  Frames frames;
  auto session = GameSession::spawn(scripted(script), 4, 4, 120);
  session->set_paused(true);
  session->set_frame_sink(frames.sink());
  session->post(KeyDown{1});
  session->post(TypeChar{U'x'});
  session->post(KeyUp{1});
  script->set([&] { script->hold_factory = false; });

  // That nothing happens cannot be polled for, so the test waits a fixed time: 200 ms is about 24
  // frame times at 120 frames per second.
  std::this_thread::sleep_for(200ms);
  script->with([&] { EXPECT_TRUE(script->events.empty()); });
  EXPECT_EQ(frames.seen(), 0);
  EXPECT_EQ(session->stats().frames_delivered, 0u);
  EXPECT_EQ(session->stats().last_key, std::nullopt) << "messages stay queued";

  session->set_paused(false);
  ASSERT_TRUE(eventually([&] { return frames.seen() > 0; }));
  script->with([&] {
    // The messages come out in the order they were posted and all before the first step. Only the
    // first four entries are compared, as the session keeps running meanwhile.
    const std::vector<std::string> first = {"down 1", "type 120", "up 1", "step"};
    ASSERT_GE(script->events.size(), first.size());
    EXPECT_EQ(std::vector(script->events.begin(), script->events.begin() + 4), first);
  });
  EXPECT_EQ(session->stats().last_key, 1);
}

TEST(GameSession, HidingPausesTheRunnerOnceAndDeliversNoFrames) {
  auto script = std::make_shared<Script>();
  auto steps = [&] { return script->with([&] { return script->steps; }); };
  auto events = [&] { return script->with([&] { return script->events; }); };
  auto session = GameSession::spawn(scripted(script), 4, 4, 120);
  ASSERT_TRUE(eventually([&] { return steps() > 0; }));
  EXPECT_EQ(events(), std::vector<std::string>{"step"}) << "a visible start calls set_paused not at all";

  session->set_visible(false);
  ASSERT_TRUE(eventually([&] { return events().size() >= 3; }));
  EXPECT_FALSE(session->stats().visible);
  // Read only after the runner has stepped again in the paused state, so a frame from the visible
  // time is already counted and the number can be held against later ones.
  uint64_t frames = session->stats().frames_delivered;
  script->set([&] { script->pending = true; });
  // Hiding a hidden session again must not reach the runner: the list below still has a single
  // "paused 1".
  session->set_visible(false);
  int seen = steps();
  // Unlike a paused session, a hidden one keeps stepping its runner. These further turns give it
  // the chance to deliver the pending frame, which it must not do.
  ASSERT_TRUE(eventually([&] { return steps() > seen + 5; }));
  EXPECT_EQ(session->stats().frames_delivered, frames);
  EXPECT_EQ(events(), (std::vector<std::string>{"step", "paused 1", "step"}));

  session->set_visible(true);
  ASSERT_TRUE(eventually([&] { return session->stats().frames_delivered > frames; }));
  // A frame kept while hidden may reach the host before the runner hears that it is shown again.
  ASSERT_TRUE(eventually([&] { return events().size() >= 5; }));
  EXPECT_EQ(events(), (std::vector<std::string>{"step", "paused 1", "step", "paused 0", "step"}));
  EXPECT_TRUE(session->stats().visible);
}

TEST(GameSession, TypedTextKeepsTheLastFortyCharactersAndTheLastKeyDownCounts) {
  auto script = std::make_shared<Script>();
  auto session = GameSession::spawn(scripted(script), 4, 4, 120);
  // Five that fall off, then twenty pairs of a two-byte and a four-byte character.
  const std::u32string typed = U"\U0001F600abc\u00E9" + [] {
    std::u32string s;
    for (int i = 0; i < 20; ++i) s += U"\u00E9\U0001F601";
    return s;
  }();
  ASSERT_EQ(typed.size(), 45u);
  for (char32_t c : typed) session->post(TypeChar{c});
  session->post(KeyDown{-6});
  session->post(KeyDown{53});
  session->post(KeyUp{53});
  // "up 53" is the last message posted, so once the runner has seen it the earlier ones have been
  // handled too.
  ASSERT_TRUE(eventually([&] {
    return script->with([&] { return std::count(script->events.begin(), script->events.end(), "up 53") == 1; });
  }));
  SessionStats stats = session->stats();
  std::string want;
  for (int i = 0; i < 20; ++i) want += "\u00E9\U0001F601";
  EXPECT_EQ(stats.typed_text, want);
  EXPECT_EQ(stats.last_key, 53);
}

TEST(GameSession, RunnerOutputsReachTheSessionReaders) {
  auto script = std::make_shared<Script>();
  // Keeps the runner from existing until the audio sink is set and the state before any screen has
  // been checked; otherwise the one batch of sound could be taken before anyone listens.
  script->hold_factory = true;
  script->logs = {"one\n", "", "two\n"};
  script->games = 2;
  AudioCommand tone;
  tone.kind = AudioCommand::Tone;
  tone.note = 60;
  script->audio = {tone};
  script->updates.push_back(ScreenUpdate{"{\"a\":1}", {{3, {1}}}});
  std::mutex audio_lock;
  std::vector<std::vector<AudioCommand>> audio;
  auto session = GameSession::spawn(scripted(script), 4, 4, 120);
  session->set_audio_sink([&](std::vector<AudioCommand> commands) {
    std::lock_guard lock(audio_lock);
    audio.push_back(std::move(commands));
  });
  EXPECT_EQ(session->ui_screen(0), std::nullopt) << "serial 0 is current before any screen";
  // ui_screen answers only when the caller's serial differs from the current one. 7 is not
  // current, so the empty start screen comes back, with serial 0.
  std::optional<UiScreen> before = session->ui_screen(7);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->serial, 0u);
  EXPECT_EQ(before->json, "");
  EXPECT_EQ(session->ui_image(3), std::nullopt);
  script->set([&] { script->hold_factory = false; });

  ASSERT_TRUE(eventually([&] { return session->ui_screen(0).has_value(); }));
  std::optional<UiScreen> first = session->ui_screen(0);
  EXPECT_EQ(first->serial, 1u);
  EXPECT_EQ(first->json, "{\"a\":1}");
  EXPECT_EQ(session->ui_screen(1), std::nullopt);
  EXPECT_EQ(session->ui_image(3), std::vector<uint8_t>{1});
  EXPECT_EQ(session->ui_image(4), std::nullopt);

  // Image 3 is replaced and image 4 is new. The missing JSON still counts as a change of screen
  // and raises the serial from 1 to 2.
  script->set([&] { script->updates.push_back(ScreenUpdate{std::nullopt, {{3, {2}}, {4, {9}}}}); });
  ASSERT_TRUE(eventually([&] { return session->ui_screen(1).has_value(); }));
  std::optional<UiScreen> second = session->ui_screen(1);
  EXPECT_EQ(second->serial, 2u);
  EXPECT_EQ(second->json, "") << "an update without JSON withdraws the screen";
  EXPECT_EQ(session->ui_image(3), std::vector<uint8_t>{2}) << "the newer image of an id wins";
  EXPECT_EQ(session->ui_image(4), std::vector<uint8_t>{9});

  std::string log;
  ASSERT_TRUE(eventually([&] {
    // take_log hands over what has gathered and empties it, so the pieces are joined across the
    // polls. The empty entry between "one" and "two" must not stop the second from arriving.
    log += session->take_log();
    return log == "one\ntwo\n";
  }));
  EXPECT_EQ(session->take_log(), "");
  ASSERT_TRUE(eventually([&] { return session->running_games() == 2; }));
  std::lock_guard lock(audio_lock);
  // The runner is asked for sound on later turns too and then gives an empty list; one recorded
  // batch shows that empty lists do not reach the sink.
  ASSERT_EQ(audio.size(), 1u);
  ASSERT_EQ(audio[0].size(), 1u);
  EXPECT_EQ(audio[0][0].kind, AudioCommand::Tone);
  EXPECT_EQ(audio[0][0].note, 60);
}

TEST(GameSession, NewFrameSinkReceivesTheStillPictureWithoutANewFrame) {
  auto script = std::make_shared<Script>();
  script->pending = false;
  auto steps = [&] { return script->with([&] { return script->steps; }); };
  Frames a, b;
  auto session = GameSession::spawn(scripted(script), 3, 2, 120);
  ASSERT_TRUE(eventually([&] { return steps() > 3; }));
  EXPECT_EQ(session->stats().frames_delivered, 0u);

  session->set_frame_sink(a.sink());
  ASSERT_TRUE(eventually([&] { return a.seen() == 1; }));
  int seen = steps();
  // Five more turns pass with the sink in place, enough to show a repeated delivery of the same
  // picture if there were one.
  ASSERT_TRUE(eventually([&] { return steps() > seen + 5; }));
  EXPECT_EQ(a.seen(), 1) << "no new frame, no delivery";
  session->set_frame_sink(b.sink());
  ASSERT_TRUE(eventually([&] { return b.seen() == 1; }));
  EXPECT_EQ(a.seen(), 1) << "a replaced sink is never called again";
  // One delivery to each sink: a picture sent again for a new sink counts as a delivered frame.
  EXPECT_EQ(session->stats().frames_delivered, 2u);
  std::lock_guard lock(b.m);
  EXPECT_EQ(b.width, 3u);
  EXPECT_TRUE(all_are(b.pixels, 0xFF112233));
}

TEST(GameSession, GameThatEndsByItselfIsFinishedAndStopReturnsAtOnceTwice) {
  auto script = std::make_shared<Script>();
  // Set before the spawn, so the game reports its end as soon as the session asks, without any
  // call to stop.
  script->finish = true;
  script->final_log = "bye\n";
  auto session = GameSession::spawn(scripted(script), 4, 4, 60);
  ASSERT_TRUE(eventually([&] { return session->stats().finished; }));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    auto t0 = std::chrono::steady_clock::now();
    session->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s) << "the 3 s wait is for threads still running";
  }
  SessionStats stats = session->stats();
  EXPECT_FALSE(stats.running);
  EXPECT_TRUE(stats.finished);
  EXPECT_EQ(stats.error, std::nullopt);
  EXPECT_EQ(session->take_log(), "bye\n") << "the last log is taken after shutdown";
  script->with([&] {
    EXPECT_TRUE(script->shut_down);
    EXPECT_TRUE(script->destroyed);
  });
}

// The counterpart of the game that ends by itself: here the host ends it, so finished stays false
// although the runner is shut down and dropped in the same way.
TEST(GameSession, StoppedGameIsNotFinishedAndIsShutDown) {
  auto script = std::make_shared<Script>();
  auto session = GameSession::spawn(scripted(script), 4, 4, 60);
  ASSERT_TRUE(eventually([&] { return script->with([&] { return script->steps > 0; }); }));
  session->stop();
  SessionStats stats = session->stats();
  EXPECT_FALSE(stats.running);
  EXPECT_FALSE(stats.finished);
  EXPECT_EQ(stats.error, std::nullopt);
  script->with([&] {
    EXPECT_TRUE(script->shut_down);
    EXPECT_TRUE(script->destroyed) << "stop waited for the thread";
  });
}

TEST(GameSession, ThreadThatDoesNotEndIsLeftDetachedAndASecondStopDoesNotWait) {
  auto script = std::make_shared<Script>();
  script->block_step = true;
  auto session = GameSession::spawn(scripted(script), 4, 4, 60);
  ASSERT_TRUE(eventually([&] { return script->with([&] { return script->steps > 0; }); }));
  session->stop(300ms);  // gives up after its wait
  EXPECT_FALSE(session->stats().running);
  auto t0 = std::chrono::steady_clock::now();
  session->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  // The session object goes while its thread still sits in step. The runner and the script must
  // live on for that thread, hence destroyed is still false on the next line.
  session.reset();
  script->with([&] { EXPECT_FALSE(script->destroyed); });
  script->set([&] { script->block_step = false; });
  EXPECT_TRUE(eventually([&] { return script->with([&] { return script->destroyed; }); }))
      << "the detached thread ends on its own";
}

// Here step does watch the cut-off flag, so stop can end it, unlike the blocked step above. The
// exception leaves step, the runner is destroyed without a shutdown call, and the statistics show
// no error.
TEST(GameSession, AStepThatNeverEndsIsCutOffAfterTheStopWaitAndItsRunnerDropped) {
  auto script = std::make_shared<Script>();
  script->runaway_step = true;
  auto session = GameSession::spawn(scripted(script), 4, 4, 60);
  ASSERT_TRUE(eventually([&] { return script->with([&] { return script->steps > 0; }); }));
  session->stop(300ms);  // its wait, then the cut-off and at most one second more
  script->with([&] {
    EXPECT_TRUE(script->destroyed) << "the machine is gone once stop returns";
    EXPECT_FALSE(script->shut_down) << "a cut-off runner runs no more code";
  });
  SessionStats stats = session->stats();
  EXPECT_FALSE(stats.running);
  EXPECT_EQ(stats.error, std::nullopt) << "a stopped game is no failure";
}

TEST(GameSession, RunnerErrorOnTheFirstTurnIsLoggedAndTheRunnerShutDown) {
  auto script = std::make_shared<Script>();
  script->logs = {"early\n"};
  script->error = "no MIDlet";
  script->final_log = "bye\n";
  auto session = GameSession::spawn(scripted(script), 4, 4, 60);
  ASSERT_TRUE(eventually([&] { return !session->stats().running; }));
  // stop waits for the thread, so anything it still does after running turns false is over before
  // the log is read.
  session->stop();
  SessionStats stats = session->stats();
  EXPECT_FALSE(stats.running);
  EXPECT_FALSE(stats.finished);
  EXPECT_EQ(stats.error, kStartFailure);
  // The order shows the steps of the ending: the log of the failed turn, the failure with the
  // runner's own text, then what the runner says after its shutdown.
  EXPECT_EQ(session->take_log(), std::string("early\n") + kStartFailure + ": no MIDlet\nbye\n");
  script->with([&] { EXPECT_TRUE(script->shut_down); });
}

TEST(GameSession, FactoryFailureTurnsTheFrameDarkRedWithTheErrorText) {
  struct Case {
    const char* what;
    std::function<Result<std::unique_ptr<GameRunner>>()> make;
    std::string want;
    std::string want_log;  // a failure's own text goes to the log
  };
  // An error the factory returns is shown to the host as it is and adds nothing to the log. A
  // thrown one shows the general text, and its own words go to the log. A null runner has no words
  // of its own, so its log stays empty.
  const Case cases[] = {
      {"error text", [] { return err("Không Đọc Được File Jar: No such file or directory"); },
       "Không Đọc Được File Jar: No such file or directory", ""},
      {"exception", []() -> Result<std::unique_ptr<GameRunner>> { throw std::runtime_error("zip"); }, kOpenFailure,
       std::string(kOpenFailure) + ": zip\n"},
      {"fatal error", []() -> Result<std::unique_ptr<GameRunner>> { fatal("broken"); }, kOpenFailure,
       std::string(kOpenFailure) + ": broken\n"},
      {"no memory", []() -> Result<std::unique_ptr<GameRunner>> { throw std::bad_alloc(); }, kOpenFailure,
       std::string(kOpenFailure) + ": host memory exhausted\n"},
      {"no runner", [] { return Result<std::unique_ptr<GameRunner>>(nullptr); }, kOpenFailure, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto script = std::make_shared<Script>();
    // The failure picture is delivered once, so the sink has to be in place before the factory is
    // allowed to fail.
    script->hold_factory = true;
    Frames frames;
    auto session = GameSession::spawn(
        [&c, script](uint32_t, uint32_t) {
          hold_until_released(*script);
          return c.make();
        },
        3, 2, 60);
    session->set_frame_sink(frames.sink());
    script->set([&] { script->hold_factory = false; });
    ASSERT_TRUE(eventually([&] { return !session->stats().running; }));
    session->stop();
    SessionStats stats = session->stats();
    EXPECT_EQ(stats.error, c.want);
    EXPECT_EQ(session->take_log(), c.want_log);
    EXPECT_FALSE(stats.finished);
    // The dark red picture reaches the sink but is not counted as a frame of the game: the sink
    // saw one, the statistics say none.
    EXPECT_EQ(stats.frames_delivered, 0u);
    std::lock_guard lock(frames.m);
    EXPECT_EQ(frames.count, 1);
    EXPECT_EQ(frames.width, 3u);
    EXPECT_EQ(frames.height, 2u);
    EXPECT_TRUE(all_are(frames.pixels, 0xFF3A0D12));
  }
}

// A screen of more pixels than a frame may have is refused before anything is sized from it:
// the runner is never made and the start failure names the size.
TEST(GameSession, AScreenOfMorePixelsThanAFrameMayHaveIsAStartFailure) {
  struct Case {
    uint32_t width, height;
    bool refused;
  };
  // The limit is on the product, 4096 * 4096 = 16777216, and includes it: 8192 x 2048 gives the
  // same number and passes, while 4097 x 4096 is 4096 pixels over. The largest sides would
  // multiply to 1 in 32 bits, so that row fails if the product is not taken wider.
  const Case cases[] = {{8192, 8192, true}, {4097, 4096, true}, {0xFFFFFFFFu, 0xFFFFFFFFu, true},
                        {4096, 4096, false}, {8192, 2048, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // Written on the session thread and read by the test, hence atomic, and shared so that the
    // factory's copy stays valid on its own.
    auto made = std::make_shared<std::atomic<bool>>(false);
    auto session = GameSession::spawn(
        [made](uint32_t, uint32_t) -> Result<std::unique_ptr<GameRunner>> {
          *made = true;
          return err("made");
        },
        c.width, c.height, 60);
    ASSERT_TRUE(eventually([&] { return !session->stats().running; }));
    session->stop();
    EXPECT_EQ(*made, !c.refused);
    std::string refusal = "Không Mở Được Game: màn hình " + std::to_string(c.width) + " × " +
                          std::to_string(c.height) + " quá lớn (tối đa 16.777.216 điểm ảnh, như 4096 × 4096)";
    // For an allowed size the factory's own error "made" comes through, which shows that it was
    // reached without needing a real runner of that size.
    EXPECT_EQ(session->stats().error, c.refused ? refusal : "made");
  }
}

TEST(GameSession, FatalErrorInAStepEndsOnlyThatSession) {
  auto broken = std::make_shared<Script>();
  broken->fatal_in_step = true;
  broken->logs = {"before the fault\n"};
  auto healthy = std::make_shared<Script>();
  Frames frames;
  auto other = GameSession::spawn(scripted(healthy), 4, 4, 120);
  other->set_frame_sink(frames.sink());
  auto session = GameSession::spawn(scripted(broken), 4, 4, 120);
  ASSERT_TRUE(eventually([&] { return !session->stats().running; }));
  EXPECT_EQ(session->stats().error, kRunFailure);
  EXPECT_FALSE(session->stats().finished);
  // The host gets the game's log up to the fault, then the fault's own text.
  EXPECT_EQ(session->take_log(), "before the fault\n" + std::string(kRunFailure) + ": broken invariant at step\n");
  // The session reports that it is not running before the runner is necessarily gone, so the drop
  // is awaited on its own.
  ASSERT_TRUE(eventually([&] { return broken->with([&] { return broken->destroyed; }); }));
  broken->with([&] { EXPECT_FALSE(broken->shut_down) << "a broken runner is dropped, not shut down"; });

  healthy->set([&] { healthy->pending = true; });
  int seen = frames.seen();
  ASSERT_TRUE(eventually([&] {
    // Each copied frame clears pending, so every poll asks for a new one; four further frames show
    // that the healthy session runs on after the other broke.
    healthy->set([&] { healthy->pending = true; });
    return frames.seen() > seen + 3;
  }));
  EXPECT_TRUE(other->stats().running);
  EXPECT_EQ(other->stats().error, std::nullopt);
}

TEST(GameSession, FrameSceneRunsOnTheSessionThreadAndAnswersKeys) {
  constexpr uint32_t kHeight = 96;
  std::mutex m;
  uint32_t soft_key = 0, width = 0;
  auto session = GameSession::spawn(
      [](uint32_t w, uint32_t h) { return Result<std::unique_ptr<GameRunner>>(create_frame_scene(w, h)); }, 64, kHeight,
      60);
  session->set_frame_sink([&](const Framebuffer& f) {
    std::lock_guard lock(m);
    width = f.width();
    // One pixel inside the soft key's area, column 4 of row 96 - 14 = 82, which is index 82 * 64 +
    // 4 = 5252. Its colour tells whether the key is drawn as pressed.
    soft_key = f.pixels()[size_t(kHeight - 14) * f.width() + 4];
  });
  auto soft = [&] {
    std::lock_guard lock(m);
    return soft_key;
  };
  ASSERT_TRUE(eventually([&] { return soft() == 0xff6d28d9; }));
  session->post(KeyDown{-6});
  // The pressed colour is awaited before the key is released; posted together, both messages could
  // be handled before one frame and the pressed state would not be seen.
  ASSERT_TRUE(eventually([&] { return soft() == 0xffc4b5fd; }));
  session->post(KeyUp{-6});
  ASSERT_TRUE(eventually([&] { return soft() == 0xff6d28d9; }));
  ASSERT_TRUE(eventually([&] { return session->stats().frames_per_second > 0; }));
  {
    std::lock_guard lock(m);
    EXPECT_EQ(width, 64u);
  }
  // The sink refers to this test's local variables, so it is taken away before the session is
  // stopped.
  session->set_frame_sink(nullptr);
  session->stop();
  SessionStats stats = session->stats();
  EXPECT_GT(stats.frames_delivered, 3u);
  EXPECT_FALSE(stats.running);
  EXPECT_EQ(stats.error, std::nullopt);
}

}  // namespace
}  // namespace kv
