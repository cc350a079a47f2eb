/*
 * Turns the class library's sound calls into records appended to the machine's audio_outbox.
 * Opening recognises the data, takes the next player id and copies the bytes; later commands carry
 * only that id, which is not checked against the ids handed out. Refused data returns 0 and leaves
 * both the counter and the outbox untouched.
 */
#include "vm/midp/audio.h"

#include <algorithm>

#include "vm/heap.h"
#include "vm/midp/state.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {
namespace {

// The length test must come first: std::equal takes its length from text alone and would read past
// shorter data.
bool begins_with(std::span<const uint8_t> bytes, std::string_view text, size_t at = 0) {
  if (bytes.size() < at + text.size()) return false;
  return std::equal(text.begin(), text.end(), bytes.begin() + at,
                    [](char c, uint8_t b) { return static_cast<uint8_t>(c) == b; });
}

// An MPEG audio frame header without the reserved version, layer, bitrate and sample-rate
// values; a frame sync alone turns up too often in other data.
bool mpeg_frame_start(std::span<const uint8_t> b) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] < 0xE0) return false;
  // For example FF FB 90 00 gives version 3, layer 1, bitrate 9 and rate 0 and is accepted, while
  // a run of FF bytes gives bitrate 15 and is refused.
  const unsigned version = (b[1] >> 3) & 3, layer = (b[1] >> 1) & 3;
  const unsigned bitrate = b[2] >> 4, rate = (b[2] >> 2) & 3;
  return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

void queue(Vm& vm, AudioCommand command) { midp_state(vm).audio_outbox.push_back(std::move(command)); }

AudioCommand player_command(AudioCommand::Kind kind, int32_t player, int32_t value = 0) {
  AudioCommand c;
  c.kind = kind;
  c.player = player;
  c.value = value;
  return c;
}

}  // namespace

// Signatures win over the declared type, so data starting with MThd is MIDI whatever the type
// says. The type is compared exactly, case included.
std::optional<uint8_t> sniff_media_type(std::span<const uint8_t> bytes, std::string_view content_type) {
  if (begins_with(bytes, "MThd")) return kMediaMidi;
  if (bytes.size() >= 12 && begins_with(bytes, "RIFF") && begins_with(bytes, "WAVE", 8)) return kMediaWav;
  if (begins_with(bytes, "ID3")) return kMediaOther;
  if (mpeg_frame_start(bytes)) return kMediaOther;
  if (content_type == "audio/x-tone-seq" && !bytes.empty()) return kMediaToneSequence;
  return std::nullopt;
}

NativeOutcome n_Midp_audioOpen(Vm& vm, CallingThread&, std::span<const Value> args) {
  const ObjId data_ref = arg_ref(args, 0);
  const ObjId type_ref = arg_ref(args, 1);
  const std::string type = type_ref == 0 ? std::string() : string_text(vm, type_ref);
  if (data_ref == 0) return NativeOutcome::make_int(0);
  const ObjectData& data = heap_entry(vm.heap, data_ref).data;
  if (data.kind() != DataKind::Byte) return NativeOutcome::make_int(0);
  std::span<const uint8_t> bytes(data.elements<uint8_t>(), data.length());
  const std::optional<uint8_t> kind = sniff_media_type(bytes, type);
  if (!kind) return NativeOutcome::make_int(0);

  // The sum is unsigned, so 0xFFFFFFFF + 1 becomes 0 without undefined overflow, and 0 is then
  // skipped.
  uint32_t next = midp_state(vm).player_counter + 1;
  if (next == 0) next = 1;
  midp_state(vm).player_counter = next;
  const int32_t id = static_cast<int32_t>(next);

  AudioCommand open = player_command(AudioCommand::Open, id);
  // The span points into the Java array, so the command needs its own copy: the game may change
  // the array before the host reads the command.
  open.bytes.assign(bytes.begin(), bytes.end());
  open.content = *kind;
  queue(vm, std::move(open));
  return NativeOutcome::make_int(id);
}

NativeOutcome n_Midp_audioCmd(Vm& vm, CallingThread&, std::span<const Value> args) {
  const int32_t id = arg_int(args, 0);
  const int32_t op = arg_int(args, 1);
  const int32_t arg = arg_int(args, 2);
  // A game may pass on the 0 of a refused open; such a call is dropped silently.
  if (id <= 0) return NativeOutcome::make_return();
  switch (op) {
    // A loop count of 0 becomes 1; negative counts pass through unchanged.
    case 1: queue(vm, player_command(AudioCommand::Play, id, arg == 0 ? 1 : arg)); break;
    case 2: queue(vm, player_command(AudioCommand::Stop, id)); break;
    case 3: queue(vm, player_command(AudioCommand::Close, id)); break;
    // Out-of-range levels are pulled to the nearest end: 150 becomes 100 and -5 becomes 0.
    case 4: queue(vm, player_command(AudioCommand::Volume, id, std::clamp(arg, 0, 100))); break;
    case 5: queue(vm, player_command(AudioCommand::Seek, id, std::max(arg, 0))); break;
    default: break;
  }
  return NativeOutcome::make_return();
}

// A tone belongs to no player, so the player field keeps its 0.
NativeOutcome n_Midp_audioTone(Vm& vm, CallingThread&, std::span<const Value> args) {
  AudioCommand tone;
  tone.kind = AudioCommand::Tone;
  tone.note = arg_int(args, 0);
  tone.duration = arg_int(args, 1);
  tone.volume = arg_int(args, 2);
  queue(vm, std::move(tone));
  return NativeOutcome::make_return();
}

}  // namespace kv
