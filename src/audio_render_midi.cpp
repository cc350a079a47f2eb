// MIDI rendering: our own Standard MIDI File reader for the piece's length, FluidSynth for
// the sound, and the process-wide SoundFont slot.
//
// The render's length comes from the file's last event, not from FluidSynth's player, whose
// end comes seconds after the music. FluidSynth is driven offline: its player is sample-timed
// (it advances only as frames are rendered), no audio driver is made, and SoundFonts are
// loaded from memory through file callbacks. FluidSynth itself is loaded by the first render
// (fluidsynth_api.h); a SoundFont is checked by our own reading of its structure when it is
// installed, so installing one at start-up does not load the synthesiser.
#include "fluidsynth_api.h"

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

// ---- SoundFont structure -------------------------------------------------------------------

uint32_t le32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The sub-chunks of a RIFF list's data, by id; false when one runs past the data.
bool chunks(std::span<const uint8_t> data, std::map<std::string, std::span<const uint8_t>>& out) {
  for (size_t at = 0; at < data.size();) {
    if (data.size() - at < 8) return false;
    const uint32_t size = le32(data, at + 4);
    if (size > data.size() - at - 8) return false;
    out.emplace(std::string(reinterpret_cast<const char*>(data.data() + at), 4), data.subspan(at + 8, size));
    at += 8 + size + (size & 1);
  }
  return true;
}

// A SoundFont 2 file: "RIFF" "sfbk" with the INFO list (version 2), the sample data list and
// the preset data list, whose nine tables hold whole records and at least a terminal record
// after one preset, instrument and sample header each.
bool is_soundfont2(std::span<const uint8_t> b) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "sfbk", 4) != 0) return false;
  const uint32_t riff = le32(b, 4);
  if (riff < 4 || riff > b.size() - 8) return false;
  std::map<std::string, std::span<const uint8_t>> lists;
  std::span<const uint8_t> body = b.subspan(12, riff - 4);
  for (size_t at = 0; at < body.size();) {
    if (body.size() - at < 12 || std::memcmp(body.data() + at, "LIST", 4) != 0) return false;
    const uint32_t size = le32(body, at + 4);
    if (size < 4 || size > body.size() - at - 8) return false;
    lists.emplace(std::string(reinterpret_cast<const char*>(body.data() + at + 8), 4), body.subspan(at + 12, size - 4));
    at += 8 + size + (size & 1);
  }
  if (!lists.count("INFO") || !lists.count("sdta") || !lists.count("pdta")) return false;
  std::map<std::string, std::span<const uint8_t>> info, pdta;
  if (!chunks(lists["INFO"], info) || !chunks(lists["pdta"], pdta)) return false;
  auto version = info.find("ifil");
  if (version == info.end() || version->second.size() != 4 || (version->second[0] | version->second[1] << 8) != 2) {
    return false;
  }
  constexpr std::pair<const char*, size_t> kTables[] = {{"phdr", 38}, {"pbag", 4}, {"pmod", 10},
                                                        {"pgen", 4},  {"inst", 22}, {"ibag", 4},
                                                        {"imod", 10}, {"igen", 4}, {"shdr", 46}};
  for (auto [id, record] : kTables) {
    auto t = pdta.find(id);
    if (t == pdta.end() || t->second.size() % record != 0 || t->second.empty()) return false;
  }
  return pdta["phdr"].size() >= 2 * 38 && pdta["inst"].size() >= 2 * 22 && pdta["shdr"].size() >= 2 * 46;
}

// ---- FluidSynth ----------------------------------------------------------------------------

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
  Synth(const std::vector<uint8_t>& font, uint64_t serial) : fs_(fluidsynth_api()) {
    if (!fs_) return;
    settings_ = fs_->new_settings();
    if (!settings_) return;
    fs_->settings_setnum(settings_, "synth.sample-rate", kSynthRate);
    fs_->settings_setint(settings_, "synth.polyphony", 64);
    fs_->settings_setint(settings_, "synth.reverb.active", 1);
    fs_->settings_setint(settings_, "synth.chorus.active", 1);
    fs_->settings_setint(settings_, "synth.lock-memory", 0);
    fs_->settings_setint(settings_, "synth.threadsafe-api", 0);
    fs_->settings_setint(settings_, "synth.cpu-cores", 1);
    fs_->settings_setstr(settings_, "player.timing-source", "sample");
    synth_ = fs_->new_synth(settings_);
    if (!synth_) return;
    fluid_sfloader_t* loader = fs_->new_defsfloader(settings_);
    if (!loader) return;
    fs_->sfloader_set_callbacks(loader, memory_open, memory_read, memory_seek, memory_tell, memory_close);
    fs_->synth_add_sfloader(synth_, loader);  // the synthesiser owns it from here
    loaded_ = fs_->synth_sfload(synth_, memory_name(serial, font).c_str(), 1) != FLUID_FAILED;
  }
  ~Synth() {
    if (player_) fs_->delete_player(player_);
    if (synth_) fs_->delete_synth(synth_);
    if (settings_) fs_->delete_settings(settings_);
  }
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  bool loaded() const { return loaded_; }

  // Starts the file once at normal speed.
  bool play(std::span<const uint8_t> midi) {
    player_ = fs_->new_player(synth_);
    return player_ && fs_->player_add_mem(player_, midi.data(), midi.size()) == FLUID_OK &&
           fs_->player_play(player_) == FLUID_OK;
  }

  // `frames` frames mixed to mono, appended to `out`.
  bool render(size_t frames, std::vector<float>& out) {
    float left[kRenderBlock], right[kRenderBlock];
    for (size_t done = 0; done < frames;) {
      const size_t n = std::min(kRenderBlock, frames - done);
      if (fs_->synth_write_float(synth_, static_cast<int>(n), left, 0, 1, right, 0, 1) != FLUID_OK) return false;
      for (size_t i = 0; i < n; ++i) out.push_back((left[i] + right[i]) * 0.5f);
      done += n;
    }
    return true;
  }

 private:
  const FluidSynthApi* fs_;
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
  if (!is_soundfont2(font->bytes)) return nullptr;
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
