// The bridge's GameSession: what a session handle stands for. It owns the engine session
// (the session thread and its shared state), the jar path it was started with, the front
// frame that the size-only frame stream fills and GameSession_copy_frame reads, the frame
// counter of the whole-frame stream and, until the sound stream takes it, the receiving end
// of the session's audio channel.
//
// Invariants: one frame sink at a time (the engine session's slot); the front frame and the
// counter outlive every sink that holds them. Lock order is always a sink's own lock, then
// the front frame's lock; the copy takes only the latter.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio.h"
#include "runtime.h"
#include "session.h"

namespace kv::bridge {

inline constexpr uint32_t kMinSessionSide = 16;
inline constexpr uint32_t kMaxSessionSide = 8192;

struct SharedFrame {
  std::mutex lock;
  std::vector<uint8_t> rgba;  // 4 x width x height bytes, RGBA
  int32_t width = 0;
  int32_t height = 0;
};

struct FrameSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

class BridgeSession {
 public:
  // Width and height are bounded to 16..8192 before anything is sized from them. A jar that
  // cannot be read or used surfaces later, on the session thread, as a start failure.
  static std::unique_ptr<BridgeSession> start(std::string jar_path, std::string record_store_folder,
                                              uint32_t width, uint32_t height, uint32_t fps);

  const std::string& jar_path() const { return jar_path_; }
  GameSession& engine() { return *engine_; }

  // Installs a sink that keeps the newest frame as the front frame and posts its size.
  void stream_frame_sizes(StreamSink sink);
  // Installs a sink that posts every frame whole with its sequence number.
  void stream_frames(StreamSink sink);
  // Copies the front frame to dest when it fits (and dest is not null); the size always.
  FrameSize copy_frame(uint8_t* dest, uint32_t capacity);
  // The sound stream; a second call finds the receiver taken and ends its stream at once.
  void stream_audio(StreamSink sink);
  // Posts the first character of text (none for an empty text).
  void type_char(const std::string& text);
  // Empties the frame sink (ending its stream), then stops the engine session.
  void stop();

 private:
  BridgeSession() = default;

  std::string jar_path_;
  std::unique_ptr<GameSession> engine_;
  std::shared_ptr<std::atomic<uint64_t>> frame_counter_;
  std::shared_ptr<SharedFrame> shared_frame_;
  std::mutex audio_lock_;
  std::optional<AudioReceiver> audio_receiver_;
};

// The two frame sinks, for a session's front frame or counter and a stream's sink.
FrameSink make_frame_notify_sink(std::shared_ptr<SharedFrame> front, StreamSink sink);
FrameSink make_frame_push_sink(std::shared_ptr<std::atomic<uint64_t>> counter, StreamSink sink);
// Copies the front frame to dest when it fits and dest is not null; returns its size always.
FrameSize copy_front_frame(SharedFrame& front, uint8_t* dest, uint32_t capacity);

// The runner for a session: the frame scene for an empty jar path, else the MIDlet of the
// jar file (read whole when it is a regular file of at most kMaxJarFileBytes; a pipe, a
// device or a folder is refused at once).
Result<std::unique_ptr<GameRunner>> make_runner(const std::string& jar_path,
                                                const std::string& record_store_folder, uint32_t width,
                                                uint32_t height);

uint32_t clamp_session_side(uint32_t side);

}  // namespace kv::bridge
