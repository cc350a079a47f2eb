// Class initialisation on first active use, delivery of thrown exceptions (handler search,
// unwinding with monitor release, wrapping of failed initialisers, the end of a thread whose
// exception nobody catches) and resolution of class constants through the per-class cache.
// A thread that finds a class initialised by another waits by asking again in a later slice;
// threads that wait for each other's classes in a circle are reported in the log and parked
// (waiting on no monitor) instead, since none of them could ever go on.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "vm/call_frame.h"
#include "vm/vm.h"

namespace kv {

struct InitResult {
  enum Kind : uint8_t { Ready = 0, ClinitPushed = 1, InitElsewhere = 2, InitFailed = 3 };
  Kind kind = Ready;
  ObjId throwable = 0;  // InitFailed
};

InitResult init_class(Vm& vm, size_t thread, std::vector<Frame>& frames, uint32_t cls);

// Unwinds to a handler, or empties the frames and writes the uncaught report.
void throw_in_thread(Vm& vm, size_t thread, std::vector<Frame>& frames, ObjId exception);

// The class index of a class constant, or (as ObjId in the second alternative) a throwable to
// deliver.
struct Resolved {
  bool ok = false;
  uint32_t cls = 0;
  ObjId throwable = 0;
};
Resolved resolve_class_constant(Vm& vm, std::vector<Frame>& frames, uint32_t cls, uint16_t index);
ObjId throw_load_error(Vm& vm, std::vector<Frame>& frames, const LoadError& error);

}  // namespace kv
