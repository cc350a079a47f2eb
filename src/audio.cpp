/*
 * Moves sound commands from any number of senders to one worker thread, which renders them to WAV
 * where needed and posts them as wire messages. Senders never wait: send refuses a command when
 * the queue is full or the receiver is gone. The worker sleeps in receive and ends when the last
 * sender has gone and the queue is empty, or when a message cannot be posted. Both ends share one
 * AudioChannel, whose mutex guards all its fields.
 */
#include "audio.h"

#include <pthread.h>

#include <algorithm>
#include <new>
#include <thread>

namespace kv::bridge {

struct AudioChannel {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<AudioCommand> queue;
  size_t queued_bytes = 0;
  int senders = 0;
  bool receiver_alive = true;
};

AudioSender::AudioSender(std::shared_ptr<AudioChannel> channel) : channel_(std::move(channel)) {
  std::lock_guard lock(channel_->lock);
  ++channel_->senders;
}

AudioSender::~AudioSender() {
  {
    std::lock_guard lock(channel_->lock);
    --channel_->senders;
  }
  // The receiver may be asleep with an empty queue; without this wake-up it would never see that
  // the last sender has gone.
  channel_->ready.notify_all();
}

bool AudioSender::send(AudioCommand command) {
  {
    std::lock_guard lock(channel_->lock);
    if (!channel_->receiver_alive) return false;
    // Comparing with the room left avoids a sum that could overflow. With a limit of 100 bytes and
    // 90 queued, a command of 20 is refused because only 10 are left.
    if (channel_->queue.size() >= kAudioQueueCommands ||
        command.bytes.size() > kAudioQueueBytes - channel_->queued_bytes) {
      return false;
    }
    channel_->queued_bytes += command.bytes.size();
    channel_->queue.push_back(std::move(command));
  }
  channel_->ready.notify_one();
  return true;
}

AudioReceiver::AudioReceiver(std::shared_ptr<AudioChannel> channel) : channel_(std::move(channel)) {}

AudioReceiver::~AudioReceiver() {
  if (!channel_) return;  // moved from
  // Declared before the lock so that it is destroyed after it: the discarded buffers are freed
  // once the mutex is released.
  std::deque<AudioCommand> dropped;
  std::lock_guard lock(channel_->lock);
  channel_->receiver_alive = false;
  channel_->queued_bytes = 0;
  dropped.swap(channel_->queue);
}

std::optional<AudioCommand> AudioReceiver::receive() {
  std::unique_lock lock(channel_->lock);
  channel_->ready.wait(lock, [&] { return !channel_->queue.empty() || channel_->senders == 0; });
  // An empty queue here means that no sender is left; commands queued before that are still
  // delivered first.
  if (channel_->queue.empty()) return std::nullopt;
  AudioCommand c = std::move(channel_->queue.front());
  channel_->queue.pop_front();
  channel_->queued_bytes -= c.bytes.size();
  return c;
}

AudioChannelEnds make_audio_channel() {
  auto channel = std::make_shared<AudioChannel>();
  return {std::make_shared<AudioSender>(channel), AudioReceiver(channel)};
}

namespace {

void audio_worker_loop(AudioReceiver receiver, StreamSink sink) {
  while (auto command = receiver.receive()) {
    wire::Writer message(wire::MessageKind::Success);
    write_audio_event(message, convert_audio_command(std::move(*command)));
    // Returning destroys the receiver, after which every send returns false.
    if (!has_post_function() || !sink.post(message.data())) return;
  }
}

// A short silence used in place of a sound that could not be made, so the event still carries a
// WAV.
std::vector<int16_t> failure_silence() { return std::vector<int16_t>(audio::kSynthRate / 10, 0); }

// Samples and rate of an opened sound, or none when it cannot be rendered.
std::optional<audio::Pcm> render_open(uint8_t content, std::span<const uint8_t> bytes) {
  switch (content) {
    case 0:
      if (auto midi = audio::render_midi(bytes, audio::installed_soundfont())) {
        return audio::Pcm{std::move(*midi), audio::kSynthRate};
      }
      return std::nullopt;
    case 1:
      return audio::decode_wav(bytes);
    // Only 2 arrives here, since convert_audio_command passes higher values on unrendered.
    default:
      if (auto notes = audio::parse_tone_sequence(bytes)) return audio::Pcm{audio::synth_tone(*notes), audio::kSynthRate};
      return std::nullopt;
  }
}

}  // namespace

void start_audio_worker(AudioReceiver receiver, StreamSink sink) {
  try {
    std::thread([r = std::move(receiver), s = std::move(sink)]() mutable {
      pthread_setname_np(pthread_self(), "vqx-audio");
      // A failure here (no memory for a sound) ends this session's sound, never the process;
      // the sink goes with the thread, which ends its stream.
      try {
        audio_worker_loop(std::move(r), std::move(s));
      } catch (...) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // The receiver went with the thread's start arguments: later commands are dropped.
  }
}

AudioEvent convert_audio_command(AudioCommand c) {
  AudioEvent e;
  e.id = c.player;
  switch (c.kind) {
    case AudioCommand::Play: e.kind = 2; e.value = c.value; break;
    case AudioCommand::Stop: e.kind = 3; break;
    case AudioCommand::Close: e.kind = 4; break;
    case AudioCommand::Volume: e.kind = 5; e.value = c.value; break;
    case AudioCommand::Seek: e.kind = 6; e.value = c.value; break;
    case AudioCommand::Tone: {
      // A duration of 0 plays as 1 and 9000 as 5000, so one note cannot demand an unbounded
      // buffer.
      const audio::ToneNote note{c.note, static_cast<uint32_t>(std::clamp(c.duration, 1, 5000)),
                                 static_cast<uint8_t>(std::clamp(c.volume, 0, 100))};
      e.id = 0;
      e.kind = 7;
      e.value = c.volume;  // as queued; only the sound is clamped
      try {
        e.bytes = audio::write_wav(audio::synth_tone(std::span(&note, 1)), audio::kSynthRate);
      } catch (const std::bad_alloc&) {
        e.bytes = audio::write_wav(failure_silence(), audio::kSynthRate);
      }
      break;
    }
    case AudioCommand::Open:
      if (c.content > 2) {  // not rendered here: passed on as the game gave it
        e.kind = 8;
        e.bytes = std::move(c.bytes);
        break;
      }
      e.kind = 1;
      try {
        std::optional<audio::Pcm> pcm = render_open(c.content, c.bytes);
        // Frees the source bytes before the WAV is built, to lower the peak of memory; clear()
        // would keep the allocation.
        std::vector<uint8_t>().swap(c.bytes);
        e.bytes = pcm ? audio::write_wav(pcm->samples, pcm->rate) : audio::write_wav(failure_silence(), audio::kSynthRate);
      } catch (const std::bad_alloc&) {
        e.bytes = audio::write_wav(failure_silence(), audio::kSynthRate);
      }
      break;
  }
  return e;
}

void write_audio_event(wire::Writer& out, const AudioEvent& e) {
  // The reader must take the fields in this same order; the presence flag tells whether bytes
  // follow.
  out.u32(static_cast<uint32_t>(e.id));
  out.byte(e.kind);
  out.i32(e.value);
  out.presence(e.bytes.has_value());
  if (e.bytes) out.bytes(*e.bytes);
}

}  // namespace kv::bridge
