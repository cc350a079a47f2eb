// The sound natives of vqx/vm/Midp: they queue AudioCommand records in the machine for the host and do no sound work themselves.
// Player ids come from the machine's player counter: 1 for the first player, never 0 (0 means
// "refused" to the class library), wrapping from -1 to 1. Ids of 0 or less are never sent on.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "vm/native.h"

namespace kv {

// Content kinds of an Open command (AudioCommand::content).
inline constexpr uint8_t kMediaMidi = 0, kMediaWav = 1, kMediaToneSequence = 2, kMediaOther = 3;

// The content kind of sound data, known by its first bytes; the content type decides only for
// tone sequences. None when the data is of no kind the host can play.
std::optional<uint8_t> sniff_media_type(std::span<const uint8_t> bytes, std::string_view content_type);

NativeOutcome n_Midp_audioOpen(Vm& vm, CallingThread& caller, std::span<const Value> args);  // audioOpen([BLjava/lang/String;)I
NativeOutcome n_Midp_audioCmd(Vm& vm, CallingThread& caller, std::span<const Value> args);  // audioCmd(III)V
NativeOutcome n_Midp_audioTone(Vm& vm, CallingThread& caller, std::span<const Value> args);  // audioTone(III)V

}  // namespace kv
