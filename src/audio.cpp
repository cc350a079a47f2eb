#include "audio.h"

#include <pthread.h>

#include <algorithm>
#include <thread>

namespace kv::bridge {

struct AudioChannel {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<AudioCommand> queue;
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
  channel_->ready.notify_all();
}

bool AudioSender::send(AudioCommand command) {
  {
    std::lock_guard lock(channel_->lock);
    if (!channel_->receiver_alive) return false;
    channel_->queue.push_back(std::move(command));
  }
  channel_->ready.notify_one();
  return true;
}

AudioReceiver::AudioReceiver(std::shared_ptr<AudioChannel> channel) : channel_(std::move(channel)) {}

AudioReceiver::~AudioReceiver() {
  if (!channel_) return;  // moved from
  std::deque<AudioCommand> dropped;
  std::lock_guard lock(channel_->lock);
  channel_->receiver_alive = false;
  dropped.swap(channel_->queue);
}

std::optional<AudioCommand> AudioReceiver::receive() {
  std::unique_lock lock(channel_->lock);
  channel_->ready.wait(lock, [&] { return !channel_->queue.empty() || channel_->senders == 0; });
  if (channel_->queue.empty()) return std::nullopt;
  AudioCommand c = std::move(channel_->queue.front());
  channel_->queue.pop_front();
  return c;
}

AudioChannelEnds make_audio_channel() {
  auto channel = std::make_shared<AudioChannel>();
  return {std::make_shared<AudioSender>(channel), AudioReceiver(channel)};
}

namespace {

constexpr uint32_t kToneRate = 22050;

std::vector<uint8_t> silence(size_t samples) {
  std::vector<int16_t> zero(samples, 0);
  return write_wav(zero, kToneRate);
}

void audio_worker_loop(AudioReceiver receiver, StreamSink sink) {
  while (auto command = receiver.receive()) {
    wire::Writer message(wire::MessageKind::Success);
    write_audio_event(message, convert_audio_command(std::move(*command)));
    if (!has_post_function() || !sink.post(message.data())) return;
  }
}

}  // namespace

void start_audio_worker(AudioReceiver receiver, StreamSink sink) {
  try {
    std::thread([r = std::move(receiver), s = std::move(sink)]() mutable {
      pthread_setname_np(pthread_self(), "vqx-audio");
      audio_worker_loop(std::move(r), std::move(s));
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
      // No synthesiser in this build: the tone is silence of its clamped length.
      int32_t ms = std::clamp(c.duration, 1, 5000);
      e.id = 0;
      e.kind = 7;
      e.value = c.volume;
      e.bytes = silence(static_cast<size_t>(ms) * kToneRate / 1000);
      break;
    }
    case AudioCommand::Open:
      if (c.content == 3) {
        e.kind = 8;
        e.bytes = std::move(c.bytes);
      } else {
        // MIDI, WAV and tone sequences are not rendered in this build: a rendering failure
        // gives 0.1 s of silence, so the player still opens, plays and ends the sound.
        e.kind = 1;
        e.bytes = silence(kToneRate / 10);
      }
      break;
  }
  return e;
}

std::vector<uint8_t> write_wav(std::span<const int16_t> samples, uint32_t sample_rate) {
  wire::Writer w;
  auto tag = [&](const char* t) { for (int i = 0; i < 4; ++i) w.byte(static_cast<uint8_t>(t[i])); };
  uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  tag("RIFF");
  w.u32(36 + data_bytes);
  tag("WAVE");
  tag("fmt ");
  w.u32(16);
  w.byte(1), w.byte(0);  // PCM
  w.byte(1), w.byte(0);  // one channel
  w.u32(sample_rate);
  w.u32(sample_rate * 2);
  w.byte(2), w.byte(0);   // block align
  w.byte(16), w.byte(0);  // bits per sample
  tag("data");
  w.u32(data_bytes);
  for (int16_t s : samples) {
    w.byte(static_cast<uint8_t>(s & 0xFF));
    w.byte(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  return w.take();
}

bool install_soundfont(std::vector<uint8_t> bytes) {
  // No SoundFont reader in this build: nothing is installed and MIDI stays silent.
  (void)bytes;
  return false;
}

void write_audio_event(wire::Writer& out, const AudioEvent& e) {
  out.u32(static_cast<uint32_t>(e.id));
  out.byte(e.kind);
  out.i32(e.value);
  out.presence(e.bytes.has_value());
  if (e.bytes) out.bytes(*e.bytes);
}

}  // namespace kv::bridge
