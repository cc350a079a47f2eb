// Text natives: drawing a string in one of the two embedded faces, its width and the baseline.
#pragma once

#include <span>

#include "vm/native.h"

namespace kv {

NativeOutcome n_Graphics_text(Vm& vm, CallingThread& caller, std::span<const Value> args);  // text([IIIIIILjava/lang/String;IIIII)V
NativeOutcome n_Font_measure(Vm& vm, CallingThread& caller, std::span<const Value> args);  // measure(Ljava/lang/String;II)I
NativeOutcome n_Font_baseline(Vm& vm, CallingThread& caller, std::span<const Value> args);  // baseline(II)I

}  // namespace kv
