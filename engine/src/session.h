// A game session: one running game on its own thread. The session thread alone owns the
// game's runner, the virtual machine inside it and the Framebuffer; the bridge's threads reach
// the game only through SessionShared. Its parts are guarded by independent locks that the
// session thread never holds two at a time, and never while it calls the runner, except that
// each sink is called under its own slot lock (so a replaced sink never runs again). The four
// flags are atomics, each written by one side and read by the other, and every change the
// thread must see promptly is followed by a wake.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framebuffer.h"
#include "game_runner.h"
#include "result.h"
#include "session_thread.h"
#include "vm/midp/host.h"

namespace kv {

// Called on the session thread after each delivered frame; it must not keep the reference.
using FrameSink = std::function<void(const Framebuffer&)>;
// Called on the session thread with a non-empty list of the game's sound commands.
using AudioSink = std::function<void(std::vector<AudioCommand>)>;
// Run once, on the session thread, with the width and height exactly as given to spawn.
using RunnerFactory = std::function<Result<std::unique_ptr<GameRunner>>(uint32_t width, uint32_t height)>;

struct SessionStats {
  uint64_t frames_delivered = 0;  // counted whether or not a sink was installed
  float frames_per_second = 0;    // of the last closed window of at least one second
  std::optional<int32_t> last_key;
  std::string typed_text;  // UTF-8, the last 40 characters typed
  bool visible = true;
  bool running = true;
  std::optional<std::string> error;
  bool finished = false;  // only when the game ended by itself
};

// What ui_screen answers: the screen serial and the JSON, empty when no screen is held.
struct UiScreen {
  uint32_t serial = 0;
  std::string json;
};

// The session thread's wake-up token: one pending wake at most; a wake given while the
// thread is not parked makes its next park return at once.
class WakeToken {
 public:
  void wake();
  void park_until(SessionInstant deadline);

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  bool set_ = false;
};

struct SessionShared {
  SessionShared(uint32_t w, uint32_t h, uint32_t fps) : width(w), height(h), frames_per_second(fps) {}

  // Fixed at spawn.
  const uint32_t width;
  const uint32_t height;
  const uint32_t frames_per_second;

  std::mutex queue_lock;
  std::vector<HostMessage> queue;

  std::mutex screen_lock;
  std::optional<std::string> screen_json;
  uint32_t screen_serial = 0;
  std::map<uint32_t, std::vector<uint8_t>> images;
  uint32_t running_games = 0;

  std::mutex frame_sink_lock;
  FrameSink frame_sink;

  std::mutex stats_lock;
  SessionStats stats;
  std::string log;

  std::mutex audio_sink_lock;
  AudioSink audio_sink;

  // Set once, when the session thread is about to end.
  std::mutex finished_lock;
  std::condition_variable finished_cv;
  bool finished = false;

  std::atomic<bool> running{true};  // cleared to ask the thread to stop
  std::atomic<bool> visible{true};
  std::atomic<bool> paused{false};
  std::atomic<bool> force_frame{false};  // deliver the next due frame even without a new one
  // Raised by a stop that waited in vain: the machine then unwinds at its next check point
  // and the thread ends, freeing it (vm.h's cut-off flag).
  std::atomic<bool> cut_off{false};

  WakeToken wake;
};

class GameSession {
 public:
  // Starts the session thread; frames per second are clamped to 1..120. Throws
  // std::runtime_error("spawn session thread") when the thread cannot be started.
  static std::unique_ptr<GameSession> spawn(RunnerFactory factory, uint32_t width, uint32_t height,
                                            uint32_t frames_per_second);
  // Stops the session first.
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  void post(HostMessage message);
  void set_paused(bool paused);
  void set_visible(bool visible);
  // An empty sink empties the slot. Waits for a delivery in progress.
  void set_frame_sink(FrameSink sink);
  void set_audio_sink(AudioSink sink);
  uint32_t running_games() const;
  // Asks the thread to end and waits up to `wait` (3 seconds; tests give less) for it; a thread
  // that does not end by then is cut off from its machine, which ends it at the machine's next
  // check point, and is given one more second before it is left to end detached. Only the
  // first of several stops waits.
  void stop(SessionClock::duration wait = std::chrono::seconds(3));
  SessionStats stats() const;
  std::string take_log();
  std::optional<std::vector<uint8_t>> ui_image(uint32_t id) const;
  // None when last_serial is the current serial.
  std::optional<UiScreen> ui_screen(uint32_t last_serial) const;

 private:
  GameSession(std::shared_ptr<SessionShared> shared, std::unique_ptr<OsThread> thread);

  std::shared_ptr<SessionShared> shared_;
  std::mutex thread_lock_;
  std::unique_ptr<OsThread> thread_;  // taken by the first stop
};

uint32_t clamp_frames_per_second(uint32_t fps);
// The screen serial after `serial`; 0 is skipped when it wraps.
uint32_t next_screen_serial(uint32_t serial);
// Appends to a session log, which is kept to at most 16,384 bytes: past that, it is cut to
// the last 8,192 bytes or fewer, starting at a character boundary.
void append_session_log(std::string& log, std::string_view text);

}  // namespace kv
