// What the machine core knows of the platform it runs for, and all it knows of it: the native
// tables, handed in with the platform when the machine is made (create_vm), and the state the
// platform keeps in each machine, with the few points where the core tells the platform what
// happened. The platforms themselves (the Java SE natives in vm/javase/, the MIDP platform in
// vm/midp/) sit above the core and are never included by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "vm/native.h"
#include "vm/value.h"

namespace kv {

struct Vm;

// What a platform keeps in one machine; made with the machine and dropped with it.
class PlatformState {
 public:
  virtual ~PlatformState() = default;

  // A green thread ended: what the platform kept for it is forgotten.
  virtual void thread_ended(Vm& vm, size_t thread) = 0;
  // Class.newInstance made an object of the class and is about to run its constructor.
  virtual void instance_made(Vm& vm, uint32_t cls, ObjId object) = 0;
  // The objects the platform holds, appended after the core's own collection roots.
  virtual void add_roots(std::vector<ObjId>& roots) const = 0;
};

struct Platform {
  // The native tables in the order they enter the machine's map; a later row replaces an
  // earlier one of the same key.
  std::vector<std::span<const NativeRow>> native_tables;
  // The state of a new machine; none when the platform keeps nothing.
  std::unique_ptr<PlatformState> (*make_state)() = nullptr;
};

}  // namespace kv
