/*
 * Turns a Java int[] surface and its clip fields into the raw-pointer view that pixel writes go
 * through. Field slots are looked up by name once, kept in the machine's MIDP state and reused by
 * later calls. With them graphics_raster reads a Graphics object, and make_raster then checks the
 * array and cuts the clip to it.
 */
#include "vm/midp/raster.h"

#include <string>
#include <string_view>

#include "vm/class.h"
#include "vm/fatal.h"
#include "vm/heap.h"
#include "vm/midp/state.h"
#include "vm/objects.h"
#include "vm/vm.h"

namespace kv {

namespace {

uint32_t draw_class(Vm& vm, std::string_view name) {
  auto cls = load_class(vm, name);
  if (!cls) fatal(std::string(name) + ": " + load_error_debug(cls.error()));
  return *cls;
}

int32_t int_field(Vm& vm, ObjId object, size_t slot) {
  return as_int(get_field(vm, object, slot));
}

}  // namespace

Raster make_raster(Vm& vm, ObjId pixels, int32_t width, int32_t cx, int32_t cy, int32_t cw, int32_t ch) {
  Raster r;
  if (pixels == 0) return r;
  HeapEntry* e = array_entry(vm.heap, pixels);
  if (!e || e->data.kind() != DataKind::Int) return r;
  r.pixels = reinterpret_cast<uint32_t*>(e->data.elements<int32_t>());
  r.length = e->data.length();
  // A width of 0 or less becomes 1, which keeps the division below defined.
  r.stride = std::max<int64_t>(width, 1);
  r.rows = r.length / r.stride;
  r.x0 = std::max<int64_t>(cx, 0);
  r.y0 = std::max<int64_t>(cy, 0);
  // The right edge starts from the unclamped cx, so the part of a clip left of the surface is
  // lost, not shifted: width 240, cx -10 and cw 50 give x0 = 0 and x1 = 40. A negative cw counts
  // as 0 and leaves the window empty.
  r.x1 = std::min<int64_t>(r.stride, int64_t(cx) + std::max<int64_t>(cw, 0));
  r.y1 = std::min<int64_t>(r.rows, int64_t(cy) + std::max<int64_t>(ch, 0));
  if (r.length == 0) r.pixels = nullptr;  // an empty array has no payload to point into
  return r;
}

const DrawFieldSlots& draw_field_slots(Vm& vm) {
  DrawFieldSlots& s = midp_state(vm).draw_slots;
  if (s.resolved) return s;
  const uint32_t g = draw_class(vm, "javax/microedition/lcdui/Graphics");
  s.graphics_pixels = field_slot(vm, g, "pixels", "[I");
  s.graphics_width = field_slot(vm, g, "width", "I");
  s.graphics_tx = field_slot(vm, g, "tx", "I");
  s.graphics_ty = field_slot(vm, g, "ty", "I");
  s.graphics_cx = field_slot(vm, g, "cx", "I");
  s.graphics_cy = field_slot(vm, g, "cy", "I");
  s.graphics_cw = field_slot(vm, g, "cw", "I");
  s.graphics_ch = field_slot(vm, g, "ch", "I");
  s.graphics_color = field_slot(vm, g, "color", "I");
  const uint32_t image = draw_class(vm, "javax/microedition/lcdui/Image");
  s.image_pixels = field_slot(vm, image, "pixels", "[I");
  s.image_width = field_slot(vm, image, "width", "I");
  s.image_height = field_slot(vm, image, "height", "I");
  // Set last, so the early return above hands out only a table whose slots are all filled.
  s.resolved = true;
  return s;
}

// Does not apply tx and ty: coordinates given to the raster must already be surface ones.
// Resolving slots may load classes, so it comes before the raster takes its pointer.
Raster graphics_raster(Vm& vm, ObjId graphics) {
  const DrawFieldSlots& s = draw_field_slots(vm);
  return make_raster(vm, as_ref(get_field(vm, graphics, s.graphics_pixels)), int_field(vm, graphics, s.graphics_width),
                     int_field(vm, graphics, s.graphics_cx), int_field(vm, graphics, s.graphics_cy),
                     int_field(vm, graphics, s.graphics_cw), int_field(vm, graphics, s.graphics_ch));
}

}  // namespace kv
