// The Java side has done the anchor arithmetic and translation; these natives only convert the
// string and hand it to the text module. They never throw: a missing surface draws nothing.
#include "vm/midp/font.h"

#include <string>

#include "vm/midp/raster.h"
#include "vm/text.h"
#include "vm/midp/text_draw.h"
#include "vm/vm.h"

namespace kv {

NativeOutcome n_Graphics_text(Vm& vm, CallingThread&, std::span<const Value> args) {
  ObjId surface = arg_ref(args, 0);
  int32_t width = arg_int(args, 1);
  int32_t cx = arg_int(args, 2), cy = arg_int(args, 3), cw = arg_int(args, 4), ch = arg_int(args, 5);
  ObjId string = arg_ref(args, 6);
  int32_t x = arg_int(args, 7), y = arg_int(args, 8);
  int32_t height = arg_int(args, 9), style = arg_int(args, 10), colour = arg_int(args, 11);
  if (string == 0) return NativeOutcome::make_return();
  std::string text = utf16_to_string(string_chars(vm, string));
  // Drawing allocates nothing in the machine, so the array's storage is written in place.
  const Raster target = make_raster(vm, surface, width, cx, cy, cw, ch);
  draw_text(text, height, (style & 1) != 0, uint32_t(colour), target, x, y);
  return NativeOutcome::make_return();
}

NativeOutcome n_Font_measure(Vm& vm, CallingThread&, std::span<const Value> args) {
  ObjId string = arg_ref(args, 0);
  int32_t height = arg_int(args, 1), style = arg_int(args, 2);
  if (string == 0) return NativeOutcome::make_int(0);
  return NativeOutcome::make_int(text_width(utf16_to_string(string_chars(vm, string)), height, (style & 1) != 0));
}

NativeOutcome n_Font_baseline(Vm&, CallingThread&, std::span<const Value> args) {
  int32_t height = arg_int(args, 0), style = arg_int(args, 1);
  return NativeOutcome::make_int(baseline(height, (style & 1) != 0));
}

}  // namespace kv
