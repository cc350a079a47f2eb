// Game slots: the further games of a combined-edition jar. Such a jar lists several MIDlets
// and its own launcher starts the others by creating them with Class.newInstance; each MIDlet
// started that way is a slot, a game with its own threads and connections inside the same
// machine (class path, heap and scheduler shared). This module recognises a slot's MIDlet
// class, keeps the registry of running slots (its size is the running-games count), tells
// which class a thread works for, and stops a slot: its threads ended, its connections closed
// and one line written to the game log. Classes under java/, javax/ and vqx/ never belong to
// a slot. The registry is kept in the MIDP state, which hears of each new instance from
// Class.newInstance (PlatformState::instance_made). Everything runs on the session thread
// inside natives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vm/call_frame.h"
#include "vm/value.h"

namespace kv {

struct Vm;

// The MIDlet class names of the jar's manifest (internal form), by MIDlet number.
std::vector<std::string> slot_names(const Vm& vm);
// A listed MIDlet class of a jar that lists at least two MIDlets.
bool is_slot_class(const Vm& vm, uint32_t cls);
// Class.newInstance made `object` of `cls` and is about to run its constructor.
void mark_slot_started(Vm& vm, uint32_t cls, ObjId object);
// The number of running slots, which the MIDlet runner reports as its running games.
size_t running_games_count(const Vm& vm);

// The class a thread works for, from its frames and its Thread object. The frames of the
// thread that is running are not in its record; the second form is given them.
std::optional<uint32_t> thread_owner_class(const Vm& vm, size_t thread);
std::optional<uint32_t> thread_owner_class(const Vm& vm, size_t thread, std::span<const Frame> frames);

// For each name: the part up to and including its last '/' (flag true), or the whole name
// when it has none (flag false).
std::vector<std::pair<std::string, bool>> package_prefixes(const std::vector<std::string>& names);

// Which class names belong to a slot: a prefix test (the slot's own package), or an exclusion
// test for the slot of the first MIDlet (everything but the other slots' packages, the first
// MIDlet's own class and its nested classes, and the slot class's own superclass).
struct SlotMemberTest {
  std::string prefix;                                     // prefix test when not empty
  std::vector<std::string> others;                        // exclusion test: other slots' packages
  std::vector<std::pair<std::string, bool>> kept;         // exclusion test: package_prefixes rows
  bool belongs(std::string_view class_name) const;
};
std::optional<SlotMemberTest> slot_member_test(const Vm& vm, std::string_view slot_name,
                                               const std::vector<std::string>& names, uint32_t slot_class);

// Ends every thread but `current` that works for a member class, closes the sockets such
// classes opened, and logs "[Bản ghép] <verb> slot <name>: tắt N luồng, đóng M kết nối".
void unload_slot_classes(Vm& vm, size_t current, std::string_view slot_name, const SlotMemberTest& test,
                         std::string_view verb);
// Stops the slot of that MIDlet object (nothing when its class is not running).
void stop_slot(Vm& vm, size_t current, ObjId midlet);
// Stops the slot whose MIDlet is being destroyed on this thread: the MIDlet of the newest
// notifyDestroyed()V frame. Answers that MIDlet's class (whether or not its slot still ran);
// nothing when no slot runs or no such frame holds a MIDlet.
std::optional<uint32_t> find_destroyed_slot(Vm& vm, size_t current, std::span<const Frame> frames);

}  // namespace kv
