// What passes between a MIDP machine and its host, in both directions: the events the host
// queues for the game, the sound requests the game queues for the host, and the game's last
// flushed picture. Plain values; the session and the bridge use them without the machine.
#pragma once

#include <cstdint>
#include <vector>

namespace kv {

// One event from outside the game (key, pointer, size, action...); unused fields are 0.
struct HostEvent {
  int32_t code = 0;
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
  // Not seen by Java: the key of the action text that came with a UI_ACTION, 0 for none.
  uint64_t text_key = 0;
};

// One sound request of the game, queued for the host in the order made.
struct AudioCommand {
  enum Kind : uint8_t { Open, Play, Stop, Close, Volume, Seek, Tone };
  Kind kind = Open;
  int32_t player = 0;  // every kind but Tone
  std::vector<uint8_t> bytes;  // Open: a copy of the game's data
  uint8_t content = 0;         // Open: 0 MIDI, 1 WAV, 2 tone sequence, 3 other
  int32_t value = 0;           // Play: loop count; Volume: 0..100; Seek: milliseconds
  int32_t note = 0, duration = 0, volume = 0;  // Tone, as the game passed them
};

// The game's last flushed picture: 0xAARRGGBB words, row after row.
struct ScreenFrame {
  std::vector<uint32_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t counter = 0;  // raised by every flush
};

}  // namespace kv
