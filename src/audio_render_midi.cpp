// MIDI rendering: our own Standard MIDI File reader for the piece's length, FluidSynth for
// the sound, and the process-wide SoundFont slot.
//
// The render's length comes from the file's last event, not from FluidSynth's player, whose
// end comes seconds after the music. FluidSynth is driven offline: its player is sample-timed
// (it advances only as frames are rendered), no audio driver is made, and SoundFonts are
// loaded from memory through file callbacks. FluidSynth's own log is switched off, since a
// game's damaged sound is no concern of the process's standard error.
#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "audio_render.h"

namespace kv::audio {
namespace {

constexpr double kMinMidiSeconds = 0.05;
constexpr double kMaxMidiSeconds = 300.0;
constexpr double kTailSeconds = 0.6;
constexpr size_t kRenderBlock = 1024;

// ---- the MIDI file reader ------------------------------------------------------------------

class MidiReader {
 public:
  explicit MidiReader(std::span<const uint8_t> bytes) : b_(bytes) {}

  std::optional<double> length_seconds() {
    if (b_.size() < 14 || std::memcmp(b_.data(), "MThd", 4) != 0) return std::nullopt;
    const uint32_t header = u32(4);
    if (header < 6 || header > b_.size() - 8) return std::nullopt;
    const uint16_t track_count = u16(10);
    const uint16_t division = u16(12);
    if (track_count == 0) return std::nullopt;

    uint64_t last_tick = 0;
    size_t tracks = 0;
    for (uint64_t at = 8 + uint64_t{header}; at + 8 <= b_.size() && tracks < track_count;) {
      const auto pos = static_cast<size_t>(at);
      const uint32_t size = u32(pos + 4);
      const size_t start = pos + 8;
      const size_t end = start + std::min<size_t>(size, b_.size() - start);
      if (std::memcmp(b_.data() + pos, "MTrk", 4) == 0) {
        auto track_end = read_track(start, end);
        if (!track_end) return std::nullopt;
        last_tick = std::max(last_tick, *track_end);
        ++tracks;
      }
      at = start + uint64_t{size};
    }
    if (tracks == 0) return std::nullopt;
    return seconds(last_tick, division);
  }

 private:
  uint16_t u16(size_t at) const { return static_cast<uint16_t>((b_[at] << 8) | b_[at + 1]); }
  uint32_t u32(size_t at) const { return (uint32_t{u16(at)} << 16) | u16(at + 2); }

  // A variable-length quantity of at most four bytes.
  static std::optional<uint32_t> vlq(std::span<const uint8_t> b, size_t& at, size_t end) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      if (at >= end) return std::nullopt;
      uint8_t byte = b[at++];
      v = (v << 7) | (byte & 0x7F);
      if (!(byte & 0x80)) return v;
    }
    return std::nullopt;
  }

  // The tick of the track's last event, recording tempo changes on the way; none when an
  // event is cut off or cannot be read.
  std::optional<uint64_t> read_track(size_t at, size_t end) {
    uint64_t tick = 0;
    uint8_t running = 0;
    while (at < end) {
      auto delta = vlq(b_, at, end);
      if (!delta || at >= end) return std::nullopt;
      tick += *delta;
      uint8_t status = b_[at];
      if (status & 0x80) {
        ++at;
      } else if (running) {
        status = running;
      } else {
        return std::nullopt;  // data byte with no status to run on
      }
      if (status == 0xFF) {
        running = 0;
        if (at >= end) return std::nullopt;
        const uint8_t type = b_[at++];
        auto length = vlq(b_, at, end);
        if (!length || *length > end - at) return std::nullopt;
        if (type == 0x51 && *length >= 3) {
          tempos_.emplace(tick, (uint32_t{b_[at]} << 16) | (uint32_t{b_[at + 1]} << 8) | b_[at + 2]);
        }
        at += *length;
        if (type == 0x2F) return tick;  // end of track
      } else if (status == 0xF0 || status == 0xF7) {
        running = 0;
        auto length = vlq(b_, at, end);
        if (!length || *length > end - at) return std::nullopt;
        at += *length;
      } else if (status >= 0xF0) {
        return std::nullopt;  // system messages have no place in a file
      } else {
        running = status;
        const size_t data = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
        if (data > end - at) return std::nullopt;
        at += data;
      }
    }
    return tick;
  }

  std::optional<double> seconds(uint64_t ticks, uint16_t division) const {
    if (division & 0x8000) {
      // SMPTE time: frames per second (29 stands for 29.97) times ticks per frame.
      const int fps = -static_cast<int8_t>(division >> 8);
      const int per_frame = division & 0xFF;
      if (fps <= 0 || per_frame == 0) return std::nullopt;
      const double rate = (fps == 29 ? 29.97 : fps) * per_frame;
      return static_cast<double>(ticks) / rate;
    }
    if (division == 0) return std::nullopt;
    // Tempo changes apply to every track from their tick on; the first is at 120 bpm.
    double total = 0;
    uint64_t from = 0;
    uint32_t tempo = 500000;
    for (const auto& [tick, next] : tempos_) {
      if (tick >= ticks) break;
      total += static_cast<double>(tick - from) * tempo / 1e6 / division;
      from = tick;
      tempo = next;
    }
    total += static_cast<double>(ticks - from) * tempo / 1e6 / division;
    return total;
  }

  std::span<const uint8_t> b_;
  std::multimap<uint64_t, uint32_t> tempos_;
};

// ---- FluidSynth ----------------------------------------------------------------------------

void silence_fluidsynth_log(int, const char*, void*) {}

// Global set-up once, before any synthesiser: the log, and FluidSynth's own one-time
// initialisation, which is not safe to race between two first synthesisers.
void prepare_fluidsynth() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
      fluid_set_log_function(level, &silence_fluidsynth_log, nullptr);
    }
    fluid_settings_t* settings = new_fluid_settings();
    if (settings) {
      delete_fluid_synth(new_fluid_synth(settings));
      delete_fluid_settings(settings);
    }
  });
}

// SoundFont bytes as a FluidSynth "file": its name carries a serial number (so that
// FluidSynth's sample cache never mistakes one SoundFont for another) and the bytes' address.
struct MemoryFile {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
};
constexpr char kMemoryPrefix[] = "kv-memory-sf2:";

std::string memory_name(uint64_t serial, const std::vector<uint8_t>& bytes) {
  char name[96];
  std::snprintf(name, sizeof name, "%s%" PRIu64 ":%" PRIxPTR ":%zx", kMemoryPrefix, serial,
                reinterpret_cast<uintptr_t>(bytes.data()), bytes.size());
  return name;
}

void* memory_open(const char* name) {
  if (std::strncmp(name, kMemoryPrefix, sizeof kMemoryPrefix - 1) != 0) return nullptr;
  uint64_t serial = 0;
  uintptr_t address = 0;
  size_t size = 0;
  if (std::sscanf(name + sizeof kMemoryPrefix - 1, "%" SCNu64 ":%" SCNxPTR ":%zx", &serial, &address, &size) != 3) {
    return nullptr;
  }
  return new MemoryFile{reinterpret_cast<const uint8_t*>(address), size, 0};
}
int memory_read(void* buffer, fluid_long_long_t count, void* handle) {
  auto* f = static_cast<MemoryFile*>(handle);
  if (count < 0 || static_cast<uint64_t>(count) > f->size - f->pos) return FLUID_FAILED;
  if (count > 0) std::memcpy(buffer, f->data + f->pos, static_cast<size_t>(count));
  f->pos += static_cast<size_t>(count);
  return FLUID_OK;
}
int memory_seek(void* handle, fluid_long_long_t offset, int origin) {
  auto* f = static_cast<MemoryFile*>(handle);
  long long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? static_cast<long long>(f->pos)
                                        : origin == SEEK_END   ? static_cast<long long>(f->size)
                                                               : -1;
  if (base < 0) return FLUID_FAILED;
  long long to = base + offset;
  if (to < 0 || static_cast<unsigned long long>(to) > f->size) return FLUID_FAILED;
  f->pos = static_cast<size_t>(to);
  return FLUID_OK;
}
fluid_long_long_t memory_tell(void* handle) { return static_cast<fluid_long_long_t>(static_cast<MemoryFile*>(handle)->pos); }
int memory_close(void* handle) {
  delete static_cast<MemoryFile*>(handle);
  return FLUID_OK;
}

// Settings and synthesiser with the SoundFont loaded; empty when either cannot be made.
class Synth {
 public:
  Synth(const std::vector<uint8_t>& font, uint64_t serial) {
    prepare_fluidsynth();
    settings_ = new_fluid_settings();
    if (!settings_) return;
    fluid_settings_setnum(settings_, "synth.sample-rate", kSynthRate);
    fluid_settings_setint(settings_, "synth.polyphony", 64);
    fluid_settings_setint(settings_, "synth.reverb.active", 1);
    fluid_settings_setint(settings_, "synth.chorus.active", 1);
    fluid_settings_setint(settings_, "synth.lock-memory", 0);
    fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
    fluid_settings_setint(settings_, "synth.cpu-cores", 1);
    fluid_settings_setstr(settings_, "player.timing-source", "sample");
    synth_ = new_fluid_synth(settings_);
    if (!synth_) return;
    fluid_sfloader_t* loader = new_fluid_defsfloader(settings_);
    if (!loader) return;
    fluid_sfloader_set_callbacks(loader, memory_open, memory_read, memory_seek, memory_tell, memory_close);
    fluid_synth_add_sfloader(synth_, loader);  // the synthesiser owns it from here
    loaded_ = fluid_synth_sfload(synth_, memory_name(serial, font).c_str(), 1) != FLUID_FAILED;
  }
  ~Synth() {
    if (player_) delete_fluid_player(player_);
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
  }
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  bool loaded() const { return loaded_; }

  // Starts the file once at normal speed.
  bool play(std::span<const uint8_t> midi) {
    player_ = new_fluid_player(synth_);
    return player_ && fluid_player_add_mem(player_, midi.data(), midi.size()) == FLUID_OK &&
           fluid_player_play(player_) == FLUID_OK;
  }

  // `frames` frames mixed to mono, appended to `out`.
  bool render(size_t frames, std::vector<float>& out) {
    float left[kRenderBlock], right[kRenderBlock];
    for (size_t done = 0; done < frames;) {
      const size_t n = std::min(kRenderBlock, frames - done);
      if (fluid_synth_write_float(synth_, static_cast<int>(n), left, 0, 1, right, 0, 1) != FLUID_OK) return false;
      for (size_t i = 0; i < n; ++i) out.push_back((left[i] + right[i]) * 0.5f);
      done += n;
    }
    return true;
  }

 private:
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_player_t* player_ = nullptr;
  bool loaded_ = false;
};

std::atomic<uint64_t> g_soundfont_serial{0};

std::mutex g_slot_lock;
std::shared_ptr<const SoundFont> g_installed;

}  // namespace

std::optional<double> midi_length_seconds(std::span<const uint8_t> bytes) { return MidiReader(bytes).length_seconds(); }

std::vector<int16_t> mix_to_pcm(std::span<const float> mono) {
  float peak = 0;
  for (float x : mono) {
    if (!std::isnan(x)) peak = std::max(peak, std::fabs(x));
  }
  const float gain = peak <= 0.0001f ? 1.0f : std::clamp(0.7f / peak, 1.0f, 6.0f);
  std::vector<int16_t> out;
  out.reserve(mono.size());
  for (float x : mono) {
    const float v = std::isnan(x) ? 0.0f : std::clamp(std::clamp(x * gain, -1.0f, 1.0f) * 32767.0f, -32768.0f, 32767.0f);
    out.push_back(static_cast<int16_t>(v));
  }
  return out;
}

std::shared_ptr<const SoundFont> load_soundfont(std::vector<uint8_t> bytes) {
  auto font = std::make_shared<SoundFont>();
  font->bytes = std::move(bytes);
  font->serial = ++g_soundfont_serial;
  if (!Synth(font->bytes, font->serial).loaded()) return nullptr;
  return font;
}

bool install_soundfont(std::vector<uint8_t> bytes) {
  std::shared_ptr<const SoundFont> font = load_soundfont(std::move(bytes));
  if (!font) return false;
  std::shared_ptr<const SoundFont> old;
  {
    std::lock_guard lock(g_slot_lock);
    old = std::exchange(g_installed, std::move(font));
  }
  return true;  // the earlier SoundFont goes once no render holds it
}

std::shared_ptr<const SoundFont> installed_soundfont() {
  std::lock_guard lock(g_slot_lock);
  return g_installed;
}

std::optional<std::vector<int16_t>> render_midi(std::span<const uint8_t> bytes,
                                                const std::shared_ptr<const SoundFont>& font) {
  std::optional<double> length = midi_length_seconds(bytes);
  if (!length) return std::nullopt;
  const double seconds = std::clamp(*length, kMinMidiSeconds, kMaxMidiSeconds);
  if (!font) return std::vector<int16_t>(static_cast<size_t>(std::floor(seconds * kSynthRate)), 0);

  Synth synth(font->bytes, font->serial);
  if (!synth.loaded() || !synth.play(bytes)) return std::nullopt;
  const auto frames = static_cast<size_t>(std::floor((seconds + kTailSeconds) * kSynthRate));
  std::vector<float> mono;
  mono.reserve(frames);
  if (!synth.render(frames, mono)) return std::nullopt;
  return mix_to_pcm(mono);
}

}  // namespace kv::audio
