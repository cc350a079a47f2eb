// Placeholder bodies until the module is built: each call throws UnsatisfiedLinkError.
#include "vm/midp_image.h"

namespace kv {

// The parameters are a byte array, two ints and an int array. Neither array is read or written, so
// the caller's contents stay as they were.
NativeOutcome n_Image_decode(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "javax/microedition/lcdui/Image.decode([BII[I)[I");
}

// An object parameter is written L, the internal class name with slashes, then a semicolon: here
// one Image followed by eight ints, against three ints in drawImage.
NativeOutcome n_Graphics_drawRegion(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "javax/microedition/lcdui/Graphics.drawRegion(Ljavax/microedition/lcdui/Image;IIIIIIII)V");
}

NativeOutcome n_Graphics_drawImage(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "javax/microedition/lcdui/Graphics.drawImage(Ljavax/microedition/lcdui/Image;III)V");
}

// Both int arrays of the descriptor, one on each side of the semicolon-free run of ints, are left
// unmodified.
NativeOutcome n_Graphics_blit(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "javax/microedition/lcdui/Graphics.blit([IIIIII[IIIIIIIII)V");
}

NativeOutcome n_Graphics_rgb(Vm& vm, CallingThread& caller, std::span<const Value>) {
  return throw_outcome(vm, caller, "java/lang/UnsatisfiedLinkError", "javax/microedition/lcdui/Graphics.rgb([IIIIII[IIIIIIIZ)V");
}

}  // namespace kv
