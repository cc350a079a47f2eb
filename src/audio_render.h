// Sound rendering: every sound a game opens, and every single tone, becomes plain 16-bit mono
// PCM that the application plays as a WAV file. MIDI goes through FluidSynth over the
// installed SoundFont, offline and sample-timed (no audio driver, no player thread); tone
// sequences and tones through our own square-and-sine synthesiser; WAV data (PCM 8/16 bit,
// IMA ADPCM) is mixed down to one channel at its own rate.
//
// Invariants: renderers never throw for bad data; they report failure as an empty optional
// and the caller substitutes silence. Every output is bounded: MIDI to 300.6 s, tone
// sequences to five minutes and a fixed amount of parsing work, WAV to the input's size.
// The process-wide SoundFont slot holds a shared reference under its own lock, taken only to
// read or replace it, so a render in progress keeps the SoundFont it started with.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kv::audio {

// MIDI, tone sequences and tones are rendered at this rate.
inline constexpr uint32_t kSynthRate = 22050;

// A RIFF WAV file of 16-bit mono PCM samples.
std::vector<uint8_t> write_wav(std::span<const int16_t> samples, uint32_t sample_rate);

struct Pcm {
  std::vector<int16_t> samples;
  uint32_t rate = 0;
};
// PCM 8/16 bit or IMA ADPCM 4 bit, any channel count, mixed to mono at the file's rate
// (clamped to 1000..96000, never resampled). None for anything else or nothing decoded.
std::optional<Pcm> decode_wav(std::span<const uint8_t> bytes);

// One note of the tone synthesiser; a negative note is a rest.
struct ToneNote {
  int32_t note = 0;
  uint32_t duration_ms = 0;
  uint8_t volume = 100;  // 0..100
  bool operator==(const ToneNote&) const = default;
};
// Parsing stops early once the notes pass five minutes (only the first note is then kept,
// shortened to five minutes), once kMaxToneNotes are made, or after kMaxToneSteps pairs have
// been read: blocks that play blocks could otherwise expand exponentially.
inline constexpr size_t kMaxToneNotes = 65536;
inline constexpr size_t kMaxToneSteps = size_t{1} << 20;
inline constexpr uint64_t kMaxToneSequenceMs = 300000;
// The notes of an MIDP tone sequence; none when it makes no note.
std::optional<std::vector<ToneNote>> parse_tone_sequence(std::span<const uint8_t> bytes);
// The notes one after another at kSynthRate.
std::vector<int16_t> synth_tone(std::span<const ToneNote> notes);

// The length of a Standard MIDI File up to its last event, in seconds; none when the bytes
// do not read as one.
std::optional<double> midi_length_seconds(std::span<const uint8_t> bytes);
// Averaged stereo floats to samples: quiet mixes are raised until their peak reaches 0.7, by
// at most six times; loud ones are never lowered, only clipped.
std::vector<int16_t> mix_to_pcm(std::span<const float> mono);

// A SoundFont 2 file that FluidSynth accepted once; renders load it into their own synth.
// The serial tells loaded SoundFonts apart (FluidSynth caches samples by file name).
struct SoundFont {
  std::vector<uint8_t> bytes;
  uint64_t serial = 0;
};
// The bytes parsed as a SoundFont 2 file, or none.
std::shared_ptr<const SoundFont> load_soundfont(std::vector<uint8_t> bytes);
// Replaces the process-wide SoundFont; false (and the old one kept) when the bytes are not
// a SoundFont 2 file by their structure (the synthesiser itself is not asked, so that
// installing one does not load it).
bool install_soundfont(std::vector<uint8_t> bytes);
std::shared_ptr<const SoundFont> installed_soundfont();
// Whether this process has loaded the MIDI synthesiser, which the first MIDI render does.
bool fluidsynth_loaded();
// The file played once at kSynthRate, ending 0.6 s after its last event. Without a
// SoundFont it is silence of the piece's length. None when the bytes are not a MIDI file or
// no synthesiser can be made from the SoundFont.
std::optional<std::vector<int16_t>> render_midi(std::span<const uint8_t> bytes,
                                                const std::shared_ptr<const SoundFont>& font);

}  // namespace kv::audio
