// The road of a session's sound commands to the application: one bounded FIFO channel per
// session, fed on the session thread by the session's audio sink and drained by that
// session's sound worker thread "vqx-audio", which turns each command into an AudioEvent and
// posts it on the session's sound stream.
//
// Invariants: sending never blocks; once the receiving end is gone every send drops its
// command. Commands waiting in the channel are bounded in number and bytes (a session whose
// sound nobody listens to would otherwise keep every sound it ever opened): a send past the
// bound drops its command, so the earliest commands, the sounds a game loads first, are the
// ones kept. The receiver sees the end of the channel only when every sending end is gone. A
// worker is started at most once per session and ends at its first refused post. Rendering
// (audio_render.h) happens on the worker, never on the session thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "audio_render.h"
#include "runtime.h"
#include "wire.h"
#include "vm/midp/host.h"

namespace kv::bridge {

struct AudioEvent {
  int32_t id = 0;  // player id; 0 for a tone
  uint8_t kind = 0;  // 1 loaded WAV, 2 play, 3 stop, 4 close, 5 volume, 6 seek, 7 tone, 8 raw data
  int32_t value = 0;
  std::optional<std::vector<uint8_t>> bytes;
};

// Bounds of the commands waiting in one session's channel.
inline constexpr size_t kAudioQueueCommands = 4096;
inline constexpr size_t kAudioQueueBytes = size_t{64} << 20;

struct AudioChannel;

class AudioSender {
 public:
  explicit AudioSender(std::shared_ptr<AudioChannel> channel);
  ~AudioSender();
  AudioSender(const AudioSender&) = delete;
  AudioSender& operator=(const AudioSender&) = delete;
  // False (and the command dropped) when the receiving end is gone or the channel is full.
  bool send(AudioCommand command);

 private:
  std::shared_ptr<AudioChannel> channel_;
};

class AudioReceiver {
 public:
  explicit AudioReceiver(std::shared_ptr<AudioChannel> channel);
  ~AudioReceiver();
  AudioReceiver(AudioReceiver&& o) noexcept = default;
  AudioReceiver(const AudioReceiver&) = delete;
  // Waits for the next command; none once every sender is gone and the queue is empty.
  std::optional<AudioCommand> receive();

 private:
  std::shared_ptr<AudioChannel> channel_;
};

struct AudioChannelEnds {
  std::shared_ptr<AudioSender> sender;
  AudioReceiver receiver;
};
AudioChannelEnds make_audio_channel();

// Starts the session's sound worker on its own detached thread. When the thread cannot be
// started the receiver is dropped with it, so later commands are dropped.
void start_audio_worker(AudioReceiver receiver, StreamSink sink);

// One command as one event. Never fails: sound that cannot be rendered becomes 0.1 s of
// silence, so the application's player still opens, plays and ends it.
AudioEvent convert_audio_command(AudioCommand command);
// The body of vm_audio_soundfont.
using audio::install_soundfont;

void write_audio_event(wire::Writer& out, const AudioEvent& event);

}  // namespace kv::bridge
