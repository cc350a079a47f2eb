// The image natives: decoding image files into ARGB pixels, and drawing images and ARGB data
// onto a surface.
#pragma once

#include <span>

#include "vm/native.h"

namespace kv {

NativeOutcome n_Image_decode(Vm& vm, CallingThread& caller, std::span<const Value> args);  // decode([BII[I)[I
NativeOutcome n_Graphics_drawRegion(Vm& vm, CallingThread& caller, std::span<const Value> args);  // drawRegion(Ljavax/microedition/lcdui/Image;IIIIIIII)V
NativeOutcome n_Graphics_drawImage(Vm& vm, CallingThread& caller, std::span<const Value> args);  // drawImage(Ljavax/microedition/lcdui/Image;III)V
NativeOutcome n_Graphics_blit(Vm& vm, CallingThread& caller, std::span<const Value> args);  // blit([IIIIII[IIIIIIIII)V
NativeOutcome n_Graphics_rgb(Vm& vm, CallingThread& caller, std::span<const Value> args);  // rgb([IIIIII[IIIIIIIZ)V

}  // namespace kv
