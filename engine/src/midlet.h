// The MIDlet runner: a game runner over one virtual machine loaded with the class library and
// a game jar, running the jar's first MIDlet through javax/microedition/midlet/Launcher. It
// turns host messages into host events, runs the green threads in budgeted steps and hands
// out frames, log, screen updates and sound commands. It owns its machine; like every runner
// it is touched only by its session thread. Invariants: the display size stays within
// 16..8192 on both sides; the next wake-up is always set; typed characters never repeat and a
// held key is pressed once until it is released.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game_runner.h"
#include "jar.h"
#include "result.h"
#include "vm/vm.h"

namespace kv {

inline constexpr int32_t kMinDisplaySide = 16;
inline constexpr int32_t kMaxDisplaySide = 8192;

struct LauncherSettings {
  std::vector<ManifestAttribute> attributes;  // the manifest's main section in file order
  std::optional<std::string> record_store_folder;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Display size, start frame, application properties and record-store folder, then the Java
// launcher's main thread for the MIDlet class (which runs only when the machine is stepped).
Result<std::monostate, VmError> start_launcher(Vm& vm, const LauncherSettings& settings, std::string_view midlet_class);
// Clamps to 16..8192 and refuses a size of more than kMaxScreenPixels (the display keeps its
// size); a change is announced by one SIZE_CHANGED event, an unread one carrying the newest
// size instead of a second event.
void set_display_size(Vm& vm, uint32_t width, uint32_t height);
void post_ui_action(Vm& vm, int32_t action, int32_t first, int32_t second, std::optional<std::string> text);
// Runs Launcher.shutdown in a thread of its own for at most the budget (of real time);
// nothing for a machine that ended through System.exit.
void run_launcher_shutdown(Vm& vm, SessionClock::duration budget);

// The instant source of the runner's timers (key repeat, pause tick, wake-up); the session's
// steady clock unless a test supplies one. Java code's own timers always run on that clock.
using RunnerClock = std::function<SessionInstant()>;

class MidletRunner final : public GameRunner {
 public:
  explicit MidletRunner(std::unique_ptr<Vm> vm, RunnerClock clock = {});

  void handle_message(const HostMessage& message) override;
  void step(SessionClock::duration since_previous) override;
  void copy_frame(Framebuffer& frame) override;
  bool frame_pending() override;
  std::optional<SessionInstant> next_wakeup() override;
  bool finished() override;
  std::string take_log() override;
  std::optional<ScreenUpdate> take_screen_update() override;
  std::vector<AudioCommand> take_audio_commands() override;
  uint32_t running_games() override;
  void set_paused(bool paused) override;
  void shutdown(SessionClock::duration budget) override;
  std::optional<std::string> take_error() override;
  void set_next_frame(SessionInstant at) override { next_frame_ = at; }

  Vm& vm() { return *vm_; }

 private:
  struct HeldKey {
    int32_t key;
    SessionInstant next_repeat;
  };

  SessionInstant now() const { return clock_(); }
  // Holds repaints while the session's next frame is not yet due (real time, as the session
  // keeps its frame clock), releases them once it is.
  void follow_frame_clock(SessionInstant real_now);

  std::unique_ptr<Vm> vm_;
  RunnerClock clock_;
  bool published_ = false;
  uint64_t copied_counter_ = 0;
  bool screen_moved_ = false;  // the screen's pixels went to the framebuffer at copied_counter_
  std::vector<HeldKey> held_;
  SessionInstant next_wakeup_;
  std::optional<SessionInstant> pause_tick_;
  std::optional<SessionInstant> next_frame_;  // none: repaints are never held
  SessionInstant served_frame_{};              // the frame whose repaint was let through
  uint64_t served_counter_ = 0;                // the frame counter when it was let through
  uint64_t theme_snapshot_;
};

// Reads the jar, builds and starts the machine; the error is the text shown to the user
// ("Không Đọc Được File Jar: ...", "File Jar Không Ghi Lớp MIDlet", "Không Tạo Được Máy Ảo:
// ...", "Không Mở Được Game: ...").
Result<std::unique_ptr<MidletRunner>, std::string> create_midlet_runner(
    std::vector<uint8_t> jar, uint32_t width, uint32_t height,
    std::optional<std::string> record_store_folder = std::nullopt, RunnerClock clock = {});

}  // namespace kv
