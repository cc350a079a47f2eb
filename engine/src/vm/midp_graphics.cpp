// Placeholder bodies until the module is built: each call throws UnsatisfiedLinkError.
#include "vm/midp_graphics.h"

namespace kv {

// The descriptor reads int array, int, int. None of these Values is touched, so a null array gives
// this same error and not a NullPointerException.
NativeOutcome n_Midp_flush(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "vqx/vm/Midp.flush([III)V");
}

// The exception is made from caller.frames, and the outcome holds its ObjId in thrown for the
// invoker to deliver at the call.
NativeOutcome n_Graphics_fillRect(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "javax/microedition/lcdui/Graphics.fillRect(IIII)V");
}

NativeOutcome n_Graphics_fill(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "javax/microedition/lcdui/Graphics.fill([IIIIIIIIIII)V");
}

NativeOutcome n_Graphics_line(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "javax/microedition/lcdui/Graphics.line([IIIIIIIIIII)V");
}

NativeOutcome n_Graphics_triangle(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "javax/microedition/lcdui/Graphics.triangle([IIIIIIIIIIIII)V");
}

NativeOutcome n_Graphics_arc(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "javax/microedition/lcdui/Graphics.arc([IIIIIIIIIIIIZI)V");
}

NativeOutcome n_Graphics_roundRect(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "javax/microedition/lcdui/Graphics.roundRect([IIIIIIIIIIIIZI)V");
}

}  // namespace kv
