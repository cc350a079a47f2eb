// The one interface through which a session thread drives a game, whatever runs it: a MIDlet
// in the virtual machine or the built-in frame scene. The session thread is the only caller,
// one operation at a time, so implementations need no locking of their own. Host input
// arrives as HostMessage values; everything the game produces is taken out by the take_*
// operations, each of which hands its contents over once.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "framebuffer.h"
#include "vm/midp/host.h"

namespace kv {

using SessionClock = std::chrono::steady_clock;
using SessionInstant = SessionClock::time_point;

// Pointer kinds as the host sends them.
enum class PointerKind : uint8_t { Press = 0, Drag = 1, Release = 2 };

struct KeyDown { int32_t key = 0; };
struct KeyUp { int32_t key = 0; };
struct Pointer { PointerKind kind = PointerKind::Press; int32_t x = 0; int32_t y = 0; };
struct TypeChar { char32_t code = 0; };
struct UiAction {
  int32_t action = 0;
  int32_t first = 0;
  int32_t second = 0;
  std::optional<std::string> text;
};
struct AudioEnded { uint32_t player = 0; };
struct Resize { uint32_t width = 0; uint32_t height = 0; };

using HostMessage = std::variant<KeyDown, KeyUp, Pointer, TypeChar, UiAction, AudioEnded, Resize>;

// A built-in screen change: the current screen JSON (none when withdrawn) and the PNG images
// published since the previous update, by id.
struct ScreenUpdate {
  std::optional<std::string> json;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> images;
};

class GameRunner {
 public:
  virtual ~GameRunner() = default;

  virtual void handle_message(const HostMessage& message) = 0;
  virtual void step(SessionClock::duration since_previous) = 0;
  // Writes the current picture, resizing the framebuffer as needed. The session passes its one
  // framebuffer, which keeps what the last call left in it: a runner may move a new picture in
  // (its old pixels taking the picture's place) and leave it alone when nothing new was drawn.
  virtual void copy_frame(Framebuffer& frame) = 0;
  virtual bool frame_pending() = 0;
  virtual std::optional<SessionInstant> next_wakeup() = 0;
  virtual bool finished() = 0;
  virtual std::string take_log() = 0;
  virtual std::optional<ScreenUpdate> take_screen_update() = 0;
  virtual std::vector<AudioCommand> take_audio_commands() = 0;
  virtual uint32_t running_games() = 0;
  virtual void set_paused(bool paused) = 0;
  // Ends the game in an orderly way, spending at most the budget.
  virtual void shutdown(SessionClock::duration budget) = 0;
  virtual std::optional<std::string> take_error() = 0;
  // When the session delivers its next frame; a runner may hold repaints back until then.
  virtual void set_next_frame(SessionInstant) {}
};

}  // namespace kv
