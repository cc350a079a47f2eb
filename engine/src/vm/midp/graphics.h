// The drawing natives: the frame flush and the shape operations of Graphics over int[] ARGB surfaces.
#pragma once

#include <span>

#include "vm/native.h"

namespace kv {

NativeOutcome n_Midp_flush(Vm& vm, CallingThread& caller, std::span<const Value> args);  // flush([III)V
NativeOutcome n_Graphics_fillRect(Vm& vm, CallingThread& caller, std::span<const Value> args);  // fillRect(IIII)V
NativeOutcome n_Graphics_fill(Vm& vm, CallingThread& caller, std::span<const Value> args);  // fill([IIIIIIIIIII)V
NativeOutcome n_Graphics_line(Vm& vm, CallingThread& caller, std::span<const Value> args);  // line([IIIIIIIIIII)V
NativeOutcome n_Graphics_triangle(Vm& vm, CallingThread& caller, std::span<const Value> args);  // triangle([IIIIIIIIIIIII)V
NativeOutcome n_Graphics_arc(Vm& vm, CallingThread& caller, std::span<const Value> args);  // arc([IIIIIIIIIIIIZI)V
NativeOutcome n_Graphics_roundRect(Vm& vm, CallingThread& caller, std::span<const Value> args);  // roundRect([IIIIIIIIIIIIZI)V

}  // namespace kv
