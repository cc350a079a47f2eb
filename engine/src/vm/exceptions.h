// Java exceptions made by the machine and their texts. throw_new makes an exception object by
// class name without running a constructor: only detailMessage (a String or null) and
// backtrace (a String[] of frame descriptions, top first) are set. It does not deliver the
// object; the caller unwinds with it or returns it as a native's Throw outcome. A class that
// cannot be loaded, or that is not a Throwable, gives java/lang/Error instead.
// Exceptions whose requested class name contains the VQX_TRACE_EXC filter are described into
// the game log.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vm/class.h"
#include "vm/call_frame.h"
#include "vm/value.h"

namespace kv {

// message is UTF-8; an empty text is a message, none leaves detailMessage null.
ObjId throw_new(Vm& vm, const std::vector<Frame>& frames, std::string_view class_name,
                std::optional<std::string_view> message = std::nullopt);
// throw_new with the trace filter given instead of taken from the engine switches.
ObjId throw_new_traced(Vm& vm, const std::vector<Frame>& frames, std::string_view class_name,
                       std::optional<std::string_view> message, const std::optional<std::string>& trace_filter);
bool trace_selects(const std::optional<std::string>& filter, std::string_view class_name);

// A String[] of the frames' descriptions, top first. When throwable is not 0, the top frames
// running <init> on it (its own constructors) are left out.
ObjId build_backtrace(Vm& vm, const std::vector<Frame>& frames, ObjId throwable);
// com.x.Game.run(Game.java:12): dotted class name, method, and the source file with the line
// that the frame's pc lies in, the file alone, or "Unknown Source".
std::string frame_description(const ClassTable& classes, const Frame& frame);
// Dotted class name, ": " and the message when there is one, then "\n\tat " and each
// backtrace line.
std::string describe_throwable(Vm& vm, ObjId throwable);

}  // namespace kv
