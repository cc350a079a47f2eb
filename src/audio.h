// The road of a session's sound commands to the application: one unbounded FIFO channel per
// session, fed on the session thread by the session's audio sink and drained by that
// session's sound worker thread "vqx-audio", which turns each command into an AudioEvent and
// posts it on the session's sound stream.
//
// Invariants: sending never blocks; once the receiving end is gone every send drops its
// command. The receiver sees the end of the channel only when every sending end is gone. A
// worker is started at most once per session and ends at its first refused post.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "runtime.h"
#include "wire.h"
#include "vm/midp.h"

namespace kv::bridge {

struct AudioEvent {
  int32_t id = 0;  // player id; 0 for a tone
  uint8_t kind = 0;  // 1 loaded WAV, 2 play, 3 stop, 4 close, 5 volume, 6 seek, 7 tone, 8 raw data
  int32_t value = 0;
  std::optional<std::vector<uint8_t>> bytes;
};

class AudioChannel;

class AudioSender {
 public:
  explicit AudioSender(std::shared_ptr<AudioChannel> channel);
  ~AudioSender();
  AudioSender(const AudioSender&) = delete;
  AudioSender& operator=(const AudioSender&) = delete;
  // False (and the command dropped) when the receiving end is gone.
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

// One command as one event. Never fails: sound that cannot be rendered becomes silence.
AudioEvent convert_audio_command(AudioCommand command);
// A RIFF WAV file of 16-bit mono PCM samples.
std::vector<uint8_t> write_wav(std::span<const int16_t> samples, uint32_t sample_rate);
// Installs SoundFont bytes for MIDI rendering; true when they were taken.
bool install_soundfont(std::vector<uint8_t> bytes);

void write_audio_event(wire::Writer& out, const AudioEvent& event);

}  // namespace kv::bridge
