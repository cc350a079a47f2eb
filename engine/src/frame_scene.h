// The built-in scene a session runs when it has no jar: no virtual machine, just a small
// animation that shows at a glance that frames, timing, keys, typed characters, pointer input
// and resizing all reach the core. It always has a new frame, never wakes itself (the session
// steps it once per frame period) and never ends by itself.
// Invariants: the scene is at least 32 x 48 whatever the size, and the size itself is at most
// 8192 a side and kMaxScreenPixels in all (a larger resize is refused), so a host's resize can
// never ask for an unbounded framebuffer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game_runner.h"

namespace kv {

class FrameScene final : public GameRunner {
 public:
  FrameScene(uint32_t width, uint32_t height);

  void handle_message(const HostMessage& message) override;
  void step(SessionClock::duration since_previous) override;
  void copy_frame(Framebuffer& frame) override;
  bool frame_pending() override { return true; }
  std::optional<SessionInstant> next_wakeup() override { return std::nullopt; }
  bool finished() override { return false; }
  std::string take_log() override { return {}; }
  std::optional<ScreenUpdate> take_screen_update() override { return std::nullopt; }
  std::vector<AudioCommand> take_audio_commands() override { return {}; }
  uint32_t running_games() override { return 0; }
  void set_paused(bool) override {}
  void shutdown(SessionClock::duration) override {}
  std::optional<std::string> take_error() override { return std::nullopt; }

 private:
  void set_size(uint32_t width, uint32_t height);
  bool held(int32_t code, int32_t digit) const;

  std::vector<int32_t> held_;  // a handful of keys at most
  uint32_t width_ = 0, height_ = 0;
  uint32_t scene_width_ = 0, scene_height_ = 0;
  uint64_t typed_ = 0;
  float x_ = 0, y_ = 0;
  float block_ = 0, block_direction_ = 1;
  float flash_ = 0;
  float elapsed_ = 0;
  bool following_ = false;
  float target_x_ = 0, target_y_ = 0;
};

std::unique_ptr<FrameScene> create_frame_scene(uint32_t width, uint32_t height);

}  // namespace kv
