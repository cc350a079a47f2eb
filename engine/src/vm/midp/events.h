// The host event queue of a machine: everything from outside the game (keys, pointer, size,
// built-in screen actions, the end of a sound) reaches Java code through it. The class
// library's event loop takes events with Events.next and sleeps while the queue is empty;
// posting wakes it. Only REPAINT is coalesced here.
#pragma once

#include <span>

#include "vm/midp/state.h"
#include "vm/native.h"

namespace kv {

inline constexpr int32_t kEventRepaint = 9;

// Appends an event (a REPAINT only when none is pending) and wakes the waiting thread. While
// repaints are held, a REPAINT is kept back until release_repaints.
void post_host_event(Vm& vm, const HostEvent& event);
// Ends the hold; a REPAINT kept back is queued now.
void release_repaints(Vm& vm);

NativeOutcome n_Events_next(Vm& vm, CallingThread& caller, std::span<const Value> args);
NativeOutcome n_Events_post(Vm& vm, CallingThread& caller, std::span<const Value> args);

}  // namespace kv
