#include "session.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>
#include <variant>

#include "utf8.h"
#include "vm/fatal.h"
#include "vm/vm.h"

namespace kv {

using namespace std::chrono_literals;

namespace {

constexpr const char* kThreadName = "j2me-session";
constexpr size_t kThreadStack = size_t(8) << 20;

constexpr const char* kOpenFailure = "Lõi Gặp Lỗi Khi Mở Game";
constexpr const char* kRunFailure = "Lõi Gặp Lỗi Khi Chạy Game";
constexpr const char* kStartFailure = "Game Lỗi Khi Khởi Động";
constexpr uint32_t kFailureColour = 0xFF3A0D12;

constexpr size_t kTypedChars = 40;
constexpr size_t kLogLimit = 16384;
constexpr size_t kLogKeep = 8192;

constexpr auto kPausePark = 1s;
constexpr auto kShutdownBudget = 2s;
// After the cut-off, the time a machine has to reach its next check point and unwind.
constexpr auto kCutOffWait = 1s;
// Waits up to this long are slept out whole for timing; longer ones park until this much
// before the target, so input, pause and stop end them early.
constexpr auto kSleepSlack = 32ms;
// Frames go out at most once per this share of a period (the single-precision 0.9), and on
// average once a period.
constexpr double kFrameStepShare = 0.8999999761581421;

bool is_continuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

void append_utf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kv::utf8::kReplacement;
  kv::utf8::append(out, c);
}

void append_typed(std::string& typed, char32_t c) {
  append_utf8(typed, c);
  size_t chars = size_t(std::count_if(typed.begin(), typed.end(), [](char b) { return !is_continuation(b); }));
  size_t cut = 0;
  for (; chars > kTypedChars; --chars) {
    ++cut;
    while (cut < typed.size() && is_continuation(typed[cut])) ++cut;
  }
  typed.erase(0, cut);
}

void append_log(SessionShared& s, std::string_view text) {
  std::lock_guard lock(s.stats_lock);
  append_session_log(s.log, text);
}

void end_as_failed(SessionShared& s, const char* text) {
  std::lock_guard lock(s.stats_lock);
  s.stats.error = text;
  s.stats.running = false;
}

// The text of the failure being handled: a fatal machine error's own text, and so on.
std::string failure_detail() {
  try {
    throw;
  } catch (const FatalError& e) {
    return e.text();
  } catch (const std::bad_alloc&) {
    return "host memory exhausted";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unexpected failure";
  }
}

// A failure that ends the game: the game's log up to it, then the line of what failed, so
// that the host sees both; the statistics get the short text.
void end_with_failure(SessionShared& s, GameRunner* runner, const char* text, const std::string& detail) {
  std::string log;
  if (runner) {
    try {
      log = runner->take_log();
    } catch (...) {
      // The runner is broken; what it had not handed over is lost.
    }
  }
  std::lock_guard lock(s.stats_lock);
  append_session_log(s.log, log);
  append_session_log(s.log, std::string(text) + ": " + detail + "\n");
  s.stats.error = text;
  s.stats.running = false;
}

void publish_start_failure(SessionShared& s, Framebuffer& frame, const std::string& text) {
  std::fill(frame.pixels().begin(), frame.pixels().end(), kFailureColour);
  try {
    std::lock_guard lock(s.frame_sink_lock);
    if (s.frame_sink) s.frame_sink(frame);
  } catch (...) {
    // The start failure is reported below whatever became of the picture.
  }
  {
    std::lock_guard lock(s.stats_lock);
    s.stats.error = text;
    s.stats.running = false;
  }
  s.running = false;
}

enum class Exit { Stopped, Error, Finished };

struct Loop {
  Loop(SessionShared& shared, GameRunner& r, Framebuffer& f) : s(shared), runner(r), frame(f) {}

  SessionShared& s;
  GameRunner& runner;
  Framebuffer& frame;

  SessionClock::duration period;
  SessionClock::duration frame_step;
  SessionInstant next_frame;
  SessionInstant tick;
  SessionInstant last_step;
  SessionInstant window_start;
  uint32_t window_frames = 0;
  bool visibility_paused = false;
  std::string error;

  Exit run();
  // One turn; false when the loop is to be left with `exit` set.
  bool turn(Exit& exit);
  void take_messages();
  void take_screen_update();
  bool deliver_frame();  // true when a frame is waiting for its time
  void measure_fps(SessionInstant now);
  void wait(SessionInstant now, bool frame_waiting);
};

Exit Loop::run() {
  SessionInstant start = SessionClock::now();
  double fps = s.frames_per_second;
  period = std::chrono::duration_cast<SessionClock::duration>(std::chrono::duration<double>(1.0 / fps));
  frame_step = std::chrono::duration_cast<SessionClock::duration>(
      std::chrono::duration<double>(std::chrono::duration<double>(period).count() * kFrameStepShare));
  next_frame = start;
  runner.set_next_frame(next_frame);
  tick = start + period;
  last_step = start;
  window_start = start;
  Exit exit = Exit::Stopped;
  while (turn(exit)) {
  }
  return exit;
}

bool Loop::turn(Exit& exit) {
  if (!s.running) {
    exit = Exit::Stopped;
    return false;
  }
  if (s.paused) {
    s.wake.park_until(SessionClock::now() + kPausePark);
    last_step = SessionClock::now();
    return true;
  }
  bool visible = s.visible;
  if (visible == visibility_paused) {
    visibility_paused = !visible;
    runner.set_paused(visibility_paused);
  }
  take_messages();

  SessionInstant now = SessionClock::now();
  SessionClock::duration dt = std::max(now - last_step, SessionClock::duration::zero());
  last_step = now;
  runner.step(dt);

  if (std::string log = runner.take_log(); !log.empty()) append_log(s, log);
  uint32_t games = runner.running_games();
  {
    std::lock_guard lock(s.screen_lock);
    if (s.running_games != games) s.running_games = games;
  }
  if (std::vector<AudioCommand> commands = runner.take_audio_commands(); !commands.empty()) {
    std::lock_guard lock(s.audio_sink_lock);
    if (s.audio_sink) s.audio_sink(std::move(commands));
  }
  take_screen_update();
  bool frame_waiting = deliver_frame();

  bool finished = runner.finished();
  if (std::optional<std::string> e = runner.take_error()) {
    error = std::move(*e);
    exit = Exit::Error;
    return false;
  }
  if (finished) {
    exit = Exit::Finished;
    return false;
  }
  now = SessionClock::now();
  measure_fps(now);
  wait(now, frame_waiting);
  return true;
}

void Loop::take_messages() {
  std::vector<HostMessage> messages;
  {
    std::lock_guard lock(s.queue_lock);
    messages.swap(s.queue);
  }
  if (messages.empty()) return;
  {
    std::lock_guard lock(s.stats_lock);
    for (const HostMessage& m : messages) {
      if (const auto* key = std::get_if<KeyDown>(&m)) s.stats.last_key = key->key;
      if (const auto* typed = std::get_if<TypeChar>(&m)) append_typed(s.stats.typed_text, typed->code);
    }
  }
  for (const HostMessage& m : messages) runner.handle_message(m);
}

void Loop::take_screen_update() {
  std::optional<ScreenUpdate> update = runner.take_screen_update();
  if (!update) return;
  std::lock_guard lock(s.screen_lock);
  s.screen_serial = next_screen_serial(s.screen_serial);
  s.screen_json = std::move(update->json);
  for (auto& [id, png] : update->images) s.images[id] = std::move(png);
}

bool Loop::deliver_frame() {
  if (!s.visible || !(s.force_frame || runner.frame_pending())) return false;
  SessionInstant t = SessionClock::now();
  if (t < next_frame) return true;
  s.force_frame = false;
  runner.copy_frame(frame);
  {
    std::lock_guard lock(s.frame_sink_lock);
    if (s.frame_sink) s.frame_sink(frame);
  }
  {
    std::lock_guard lock(s.stats_lock);
    ++s.stats.frames_delivered;
  }
  // The frame clock advances by whole periods, so the cap delivers its rate; a frame that
  // came late still keeps 0.9 periods to the next one, and a clock left behind restarts.
  next_frame = std::max(next_frame + period, t + frame_step);
  runner.set_next_frame(next_frame);
  ++window_frames;
  return false;
}

void Loop::measure_fps(SessionInstant now) {
  SessionClock::duration elapsed = now - window_start;
  if (elapsed < 1s) return;
  auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - whole);
  float fps = float(window_frames) / (float(whole.count()) + float(nanos.count()) / 1e9f);
  {
    std::lock_guard lock(s.stats_lock);
    s.stats.frames_per_second = fps;
  }
  window_frames = 0;
  window_start = now;
}

void Loop::wait(SessionInstant now, bool frame_waiting) {
  SessionInstant target;
  if (std::optional<SessionInstant> wanted = runner.next_wakeup()) {
    target = *wanted;
  } else if (now < tick) {
    target = tick;
    tick += period;
  } else {
    target = now;
    tick = now + period;
  }
  if (frame_waiting) target = std::min(target, next_frame);
  SessionInstant current = SessionClock::now();
  if (target <= current) return;
  if (target - current > kSleepSlack) {
    s.wake.park_until(target - kSleepSlack);
  } else {
    std::this_thread::sleep_for(target - current);
  }
}

void run_session(SessionShared& s, RunnerFactory factory) {
  if (!screen_size_fits(s.width, s.height)) {
    // No frame of that size can be had: the session ends before anything is sized from it.
    Framebuffer nothing(1, 1);
    std::string text = screen_too_large_text(s.width, s.height);
    append_log(s, text + "\n");
    publish_start_failure(s, nothing, text);
    return;
  }
  Framebuffer frame(std::min(s.width, kMaxScreenSide), std::min(s.height, kMaxScreenSide));
  std::unique_ptr<GameRunner> runner;
  {
    std::optional<std::string> failure;
    // Every machine the factory builds answers to this session's cut-off.
    bind_thread_cut_off(&s.cut_off);
    try {
      Result<std::unique_ptr<GameRunner>> made = factory(s.width, s.height);
      if (made.ok()) {
        runner = std::move(made.value());
      } else {
        failure = made.error();
      }
    } catch (...) {
      failure = kOpenFailure;
      append_log(s, std::string(kOpenFailure) + ": " + failure_detail() + "\n");
    }
    factory = nullptr;  // one-shot: what it captured goes now
    if (!runner && !failure) failure = kOpenFailure;  // a factory that made nothing
    if (failure) {
      publish_start_failure(s, frame, *failure);
      return;
    }
  }

  Loop loop(s, *runner, frame);
  Exit exit;
  try {
    exit = loop.run();
  } catch (const MachineCutOff&) {
    // A stop gave up waiting: the game is dropped at once, with nothing to report.
    runner.reset();
    return;
  } catch (...) {
    // A broken runner cannot be trusted to shut down; it is only dropped.
    end_with_failure(s, runner.get(), kRunFailure, failure_detail());
    runner.reset();
    return;
  }
  if (exit == Exit::Error) {
    std::lock_guard lock(s.stats_lock);
    std::string line = std::string(kStartFailure) + ": " + loop.error + "\n";
    append_session_log(s.log, line);
    s.stats.error = kStartFailure;
    s.stats.running = false;
  } else if (exit == Exit::Finished) {
    std::lock_guard lock(s.stats_lock);
    s.stats.running = false;
    s.stats.finished = true;
  }
  try {
    runner->shutdown(kShutdownBudget);
    if (std::string log = runner->take_log(); !log.empty()) append_log(s, log);
  } catch (...) {
    // The game is over either way; its last words are lost.
  }
  runner.reset();
}

// The thread's body. The finished flag is raised however the body ends, after the runner and
// the framebuffer are gone, so that stop() never waits out its whole time for nothing.
void session_main(const std::shared_ptr<SessionShared>& shared, RunnerFactory factory) {
  SessionShared& s = *shared;
  try {
    run_session(s, std::move(factory));
  } catch (...) {
    // A failure outside any runner operation, e.g. no memory for the framebuffer.
    try {
      end_with_failure(s, nullptr, kRunFailure, failure_detail());
    } catch (...) {
      end_as_failed(s, kRunFailure);
    }
  }
  bind_thread_cut_off(nullptr);
  {
    std::lock_guard lock(s.finished_lock);
    s.finished = true;
  }
  s.finished_cv.notify_all();
}

}  // namespace

uint32_t clamp_frames_per_second(uint32_t fps) { return std::clamp(fps, 1u, 120u); }

uint32_t next_screen_serial(uint32_t serial) { return serial == UINT32_MAX ? 1 : serial + 1; }

void append_session_log(std::string& log, std::string_view text) {
  log.append(text);
  if (log.size() <= kLogLimit) return;
  size_t cut = log.size() - kLogKeep;
  while (cut < log.size() && is_continuation(log[cut])) ++cut;
  log.erase(0, cut);
}

void WakeToken::wake() {
  {
    std::lock_guard lock(lock_);
    set_ = true;
  }
  cv_.notify_one();
}

void WakeToken::park_until(SessionInstant deadline) {
  std::unique_lock lock(lock_);
  cv_.wait_until(lock, deadline, [this] { return set_; });
  set_ = false;
}

std::unique_ptr<GameSession> GameSession::spawn(RunnerFactory factory, uint32_t width, uint32_t height,
                                                uint32_t frames_per_second) {
  auto shared = std::make_shared<SessionShared>(width, height, clamp_frames_per_second(frames_per_second));
  std::unique_ptr<OsThread> thread = start_os_thread(
      kThreadName, kThreadStack, [shared, factory = std::move(factory)]() mutable { session_main(shared, std::move(factory)); });
  if (!thread) throw std::runtime_error("spawn session thread");
  return std::unique_ptr<GameSession>(new GameSession(std::move(shared), std::move(thread)));
}

GameSession::GameSession(std::shared_ptr<SessionShared> shared, std::unique_ptr<OsThread> thread)
    : shared_(std::move(shared)), thread_(std::move(thread)) {}

GameSession::~GameSession() { stop(); }

void GameSession::post(HostMessage message) {
  {
    std::lock_guard lock(shared_->queue_lock);
    shared_->queue.push_back(std::move(message));
  }
  shared_->wake.wake();
}

void GameSession::set_paused(bool paused) {
  shared_->paused = paused;
  shared_->wake.wake();
}

void GameSession::set_visible(bool visible) {
  shared_->visible = visible;
  {
    std::lock_guard lock(shared_->stats_lock);
    shared_->stats.visible = visible;
  }
  shared_->wake.wake();
}

void GameSession::set_frame_sink(FrameSink sink) {
  FrameSink old;
  {
    std::lock_guard lock(shared_->frame_sink_lock);
    old = std::exchange(shared_->frame_sink, std::move(sink));
  }
  shared_->force_frame = true;
  shared_->wake.wake();
}

void GameSession::set_audio_sink(AudioSink sink) {
  AudioSink old;
  std::lock_guard lock(shared_->audio_sink_lock);
  old = std::exchange(shared_->audio_sink, std::move(sink));
}

uint32_t GameSession::running_games() const {
  std::lock_guard lock(shared_->screen_lock);
  return shared_->running_games;
}

void GameSession::stop(SessionClock::duration wait) {
  SessionShared& s = *shared_;
  s.running = false;
  s.wake.wake();
  std::unique_ptr<OsThread> thread;
  {
    std::lock_guard lock(thread_lock_);
    thread = std::move(thread_);
  }
  if (thread) {
    auto wait_ended = [&s](SessionClock::duration time) {
      std::unique_lock lock(s.finished_lock);
      return s.finished_cv.wait_for(lock, time, [&s] { return s.finished; });
    };
    bool ended = wait_ended(wait);
    if (!ended) {
      // A game whose steps do not end (expensive instructions, endless collections) is cut
      // off from its machine, so that its thread ends and its memory goes.
      s.cut_off = true;
      s.wake.wake();
      ended = wait_ended(kCutOffWait);
    }
    if (ended) thread->join();
    // Otherwise dropping the handle leaves the thread to end on its own.
  }
  std::lock_guard lock(s.stats_lock);
  s.stats.running = false;
}

SessionStats GameSession::stats() const {
  std::lock_guard lock(shared_->stats_lock);
  return shared_->stats;
}

std::string GameSession::take_log() {
  std::lock_guard lock(shared_->stats_lock);
  return std::exchange(shared_->log, std::string());
}

std::optional<std::vector<uint8_t>> GameSession::ui_image(uint32_t id) const {
  std::lock_guard lock(shared_->screen_lock);
  auto it = shared_->images.find(id);
  if (it == shared_->images.end()) return std::nullopt;
  return it->second;
}

std::optional<UiScreen> GameSession::ui_screen(uint32_t last_serial) const {
  std::lock_guard lock(shared_->screen_lock);
  if (last_serial == shared_->screen_serial) return std::nullopt;
  return UiScreen{shared_->screen_serial, shared_->screen_json.value_or(std::string())};
}

}  // namespace kv
