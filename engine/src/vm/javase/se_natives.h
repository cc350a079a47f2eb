// Natives of the Java SE-style additions of the class library (the Java SE native table).
#pragma once

#include <span>

#include "vm/native.h"

namespace kv {

NativeOutcome n_Class_getPrimitiveClass(Vm& vm, CallingThread& caller, std::span<const Value> args);
NativeOutcome n_Array_getLength(Vm& vm, CallingThread& caller, std::span<const Value> args);

}  // namespace kv
