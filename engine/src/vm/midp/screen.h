// The screen bridge natives of vqx/vm/Midp: the dark-mode switch, publishing screen JSON and
// images to the host, texts that came with host actions, and the kind and title of the shown
// screen. The published JSON changes (and raises screen_changed) only when its bytes change;
// while the reported kind is a canvas only a canvas's own JSON (its soft keys) is published,
// and while it is a screen only a screen's.
// Action texts are bound to their events: the i-th queued text has the key
// action_text_first_key + i, and the UI_ACTION event it came with carries that key. A text is
// handed out only to the event it came with; texts of events that were taken and never asked
// for theirs are dropped, so a stale text never reaches a later edit.
#pragma once

#include <cstddef>
#include <span>

#include "vm/midp/state.h"
#include "vm/native.h"

namespace kv {

NativeOutcome n_Midp_darkUi(Vm& vm, CallingThread& caller, std::span<const Value> args);  // darkUi()Z
NativeOutcome n_Midp_uiPublish(Vm& vm, CallingThread& caller, std::span<const Value> args);  // uiPublish(Ljava/lang/String;)V
NativeOutcome n_Midp_uiImage(Vm& vm, CallingThread& caller, std::span<const Value> args);  // uiImage(I[III)V
NativeOutcome n_Midp_uiTakeText(Vm& vm, CallingThread& caller, std::span<const Value> args);  // uiTakeText()Ljava/lang/String;
NativeOutcome n_Midp_screenChanged(Vm& vm, CallingThread& caller, std::span<const Value> args);  // screenChanged(ILjava/lang/String;)V

// How many of the oldest action texts belong to events already taken from the queue.
size_t delivered_action_texts(const MidpState& m);
// Forgets the oldest `count` action texts.
void drop_action_texts(MidpState& m, size_t count);

}  // namespace kv
