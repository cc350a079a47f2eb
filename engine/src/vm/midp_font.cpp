// Placeholder bodies until the module is built: each call throws UnsatisfiedLinkError.
#include "vm/midp_font.h"

namespace kv {

// The argument span is left unnamed, so its count and kinds go unchecked here; the outcome carries
// only a new exception whose message is spelled like a native map key.
NativeOutcome n_Graphics_text(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "javax/microedition/lcdui/Graphics.text([IIIIIILjava/lang/String;IIIII)V");
}

// A Throw outcome leaves result empty, so the int named by the descriptor is not delivered.
NativeOutcome n_Font_measure(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "javax/microedition/lcdui/Font.measure(Ljava/lang/String;II)I");
}

NativeOutcome n_Font_baseline(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "javax/microedition/lcdui/Font.baseline(II)I");
}

}  // namespace kv
