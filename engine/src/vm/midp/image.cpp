// The image natives. Copies walk destination rows inside the clip window and, per row, find the
// first source index and the constant source step of the transform; rows whose whole index
// range lies inside the source array run without per-pixel checks, and fully opaque
// untransformed rows are block copies. A source that is the destination array itself (an image
// drawn onto its own graphics, ARGB data taken from the surface) is read from a snapshot taken
// before the first write, so overlapping copies see the old pixels.
#include "vm/midp/image.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "vm/class.h"
#include "vm/fatal.h"
#include "vm/gc.h"
#include "vm/heap.h"
#include "vm/midp/image_codec.h"
#include "vm/objects.h"
#include "vm/midp/raster.h"
#include "vm/midp/state.h"
#include "vm/vm.h"

namespace kv {
namespace {

constexpr int32_t kHCenter = 1;
constexpr int32_t kVCenter = 2;
constexpr int32_t kRight = 8;
constexpr int32_t kBottom = 32;

// A source array seen as pixels; a missing array or one of another kind has no pixels.
struct Source {
  const uint32_t* pixels = nullptr;
  int64_t length = 0;
};

Source int_array(Vm& vm, ObjId array) {
  if (array == 0) return {};
  HeapEntry* e = array_entry(vm.heap, array);
  if (!e || e->data.kind() != DataKind::Int || e->data.length() == 0) return {};
  return {reinterpret_cast<const uint32_t*>(e->data.elements<int32_t>()), e->data.length()};
}

// Reading from the array being written: a snapshot taken before the first write.
Source detach_if_same(Source s, ObjId source, ObjId destination, std::vector<uint32_t>& snapshot) {
  if (source == 0 || source != destination || !s.pixels) return s;
  snapshot.assign(s.pixels, s.pixels + s.length);
  return {snapshot.data(), s.length};
}

// The source region and its placement. For a destination offset (px, py) the source pixel is
// (sx + u, sy + v), with u and v linear in px and py for each of the eight transforms.
struct Region {
  int64_t source_width = 0;
  int64_t sx = 0, sy = 0, sw = 0, sh = 0;
  int32_t transform = 0;
};

struct Linear {
  int64_t u_px, u_py, u_c, v_px, v_py, v_c;
};

Linear transform_map(int32_t transform, int64_t sw, int64_t sh) {
  switch (transform) {
    case 1: return {1, 0, 0, 0, -1, sh - 1};        // mirror, rotated 180
    case 2: return {-1, 0, sw - 1, 0, 1, 0};        // mirror
    case 3: return {-1, 0, sw - 1, 0, -1, sh - 1};  // rotated 180
    case 4: return {0, 1, 0, 1, 0, 0};              // mirror, rotated 270
    case 5: return {0, 1, 0, -1, 0, sh - 1};        // rotated 90
    case 6: return {0, -1, sw - 1, 1, 0, 0};        // rotated 270
    case 7: return {0, -1, sw - 1, -1, 0, sh - 1};  // mirror, rotated 90
    default: return {1, 0, 0, 0, 1, 0};
  }
}

bool swaps_sides(int32_t transform) { return transform >= 4 && transform <= 7; }

bool row_opaque(const uint32_t* p, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    if ((p[i] >> 24) != 0xFF) return false;
  }
  return true;
}

// The copy shared by drawImage, drawRegion and blit: the region placed with its top-left
// corner at (x, y) of the raster. Every index stays within 64 bits: the source width and
// every coordinate are 32-bit values, so |index| < 2^63.
void copy_region(const Raster& dst, Source src, const Region& r, int64_t x, int64_t y) {
  if (dst.empty() || !src.pixels) return;
  const bool swap = swaps_sides(r.transform);
  const int64_t placed_w = swap ? r.sh : r.sw;
  const int64_t placed_h = swap ? r.sw : r.sh;
  const int64_t left = std::max(x, dst.x0), right = std::min(x + placed_w, dst.x1);
  const int64_t top = std::max(y, dst.y0), bottom = std::min(y + placed_h, dst.y1);
  if (left >= right || top >= bottom) return;

  const Linear m = transform_map(r.transform, r.sw, r.sh);
  const int64_t w = r.source_width;
  const int64_t step = m.u_px + w * m.v_px;  // per destination column
  const int64_t n = right - left;
  for (int64_t row = top; row < bottom; ++row) {
    const int64_t px = left - x, py = row - y;
    const int64_t first = (r.sx + m.u_c + m.u_px * px + m.u_py * py) + w * (r.sy + m.v_c + m.v_px * px + m.v_py * py);
    const int64_t last = first + step * (n - 1);
    uint32_t* out = &dst.at(left, row);
    if (std::min(first, last) >= 0 && std::max(first, last) < src.length) {
      const uint32_t* in = src.pixels + first;
      if (step == 1 && row_opaque(in, n)) {
        std::memcpy(out, in, size_t(n) * sizeof(uint32_t));
      } else {
        for (int64_t i = 0; i < n; ++i) blend_pixel(out[i], in[i * step]);
      }
      continue;
    }
    for (int64_t i = 0, index = first; i < n; ++i, index += step) {
      if (index >= 0 && index < src.length) blend_pixel(out[i], src.pixels[index]);
    }
  }
}

// The anchor moves the top-left corner of a w × h block: HCENTER wins over RIGHT and VCENTER
// over BOTTOM; every other bit changes nothing.
void apply_anchor(int32_t anchor, int64_t w, int64_t h, int64_t& x, int64_t& y) {
  if (anchor & kHCenter) {
    x -= w / 2;
  } else if (anchor & kRight) {
    x -= w;
  }
  if (anchor & kVCenter) {
    y -= h / 2;
  } else if (anchor & kBottom) {
    y -= h;
  }
}

struct ImageFields {
  ObjId pixels = 0;
  int32_t width = 0;
  int32_t height = 0;
};

ImageFields image_fields(Vm& vm, ObjId image) {
  const DrawFieldSlots& s = draw_field_slots(vm);
  return {as_ref(get_field(vm, image, s.image_pixels)), as_int(get_field(vm, image, s.image_width)),
          as_int(get_field(vm, image, s.image_height))};
}

// Draws the image region through the graphics object: its surface, clip and translation.
void draw_through_graphics(Vm& vm, ObjId graphics, const ImageFields& image, Region region, int64_t x,
                           int64_t y) {
  const DrawFieldSlots& s = draw_field_slots(vm);
  const ObjId surface = as_ref(get_field(vm, graphics, s.graphics_pixels));
  const Raster dst = graphics_raster(vm, graphics);
  x += as_int(get_field(vm, graphics, s.graphics_tx));
  y += as_int(get_field(vm, graphics, s.graphics_ty));
  region.source_width = image.width;
  std::vector<uint32_t> snapshot;
  Source src = detach_if_same(int_array(vm, image.pixels), image.pixels, surface, snapshot);
  copy_region(dst, src, region, x, y);
}

uint32_t int_array_class(Vm& vm) {
  auto cls = load_class(vm, "[I");
  if (!cls) fatal("[I: " + load_error_debug(cls.error()));
  return *cls;
}

}  // namespace

// javax/microedition/lcdui/Image.decode([BII[I)[I
NativeOutcome n_Image_decode(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  const ObjId data = arg_ref(args, 0);
  const int64_t offset = std::max(arg_int(args, 1), 0);
  const int64_t length = std::max(arg_int(args, 2), 0);
  const ObjId size = arg_ref(args, 3);
  if (data == 0 || size == 0) return NativeOutcome::make_ref(0);
  const HeapEntry* bytes = array_entry(vm.heap, data);
  if (!bytes || bytes->data.kind() != DataKind::Byte) return NativeOutcome::make_ref(0);
  if (offset + length > int64_t(bytes->data.length())) return NativeOutcome::make_ref(0);

  // Decoding allocates nothing in the machine, so the payload stays put while it is read.
  std::optional<DecodedImage> image =
      decode_image(std::span<const uint8_t>(bytes->data.elements<uint8_t>() + offset, size_t(length)));
  if (!image) return NativeOutcome::make_ref(0);

  // The size goes out before the room test, which may collect and must find nothing of ours
  // held only here.
  if (HeapEntry* s = array_entry(vm.heap, size); s && s->data.kind() == DataKind::Int && s->data.length() >= 2) {
    s->data.elements<int32_t>()[0] = int32_t(image->width);
    s->data.elements<int32_t>()[1] = int32_t(image->height);
  }
  const uint32_t cls = int_array_class(vm);
  if (!ensure_heap_room(vm, uint64_t(image->pixels.size()) * 4, &caller.frames)) {
    return throw_outcome(vm, caller, "java/lang/OutOfMemoryError");
  }
  const ObjId pixels = alloc_array(vm, cls, image->pixels.size());
  std::memcpy(heap_entry(vm.heap, pixels).data.elements<int32_t>(), image->pixels.data(),
              image->pixels.size() * sizeof(uint32_t));
  return NativeOutcome::make_ref(pixels);
}

// javax/microedition/lcdui/Graphics.drawRegion(Ljavax/microedition/lcdui/Image;IIIIIIII)V
NativeOutcome n_Graphics_drawRegion(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  const ObjId graphics = arg_ref(args, 0);
  const ObjId image = arg_ref(args, 1);
  Region region;
  region.sx = arg_int(args, 2);
  region.sy = arg_int(args, 3);
  region.sw = arg_int(args, 4);
  region.sh = arg_int(args, 5);
  region.transform = arg_int(args, 6);
  int64_t x = arg_int(args, 7);
  int64_t y = arg_int(args, 8);
  const int32_t anchor = arg_int(args, 9);
  if (graphics == 0 || image == 0) return throw_null_pointer(vm, caller);
  if (region.transform < 0 || region.transform > 7) {
    return throw_outcome(vm, caller, "java/lang/IllegalArgumentException", "transform");
  }
  const ImageFields fields = image_fields(vm, image);
  if (region.sx < 0 || region.sy < 0 || region.sw < 0 || region.sh < 0 || region.sx + region.sw > fields.width ||
      region.sy + region.sh > fields.height) {
    return throw_outcome(vm, caller, "java/lang/IllegalArgumentException", "region outside image");
  }
  if (region.sw == 0 || region.sh == 0) return NativeOutcome::make_return();
  const bool swap = swaps_sides(region.transform);
  apply_anchor(anchor, swap ? region.sh : region.sw, swap ? region.sw : region.sh, x, y);
  draw_through_graphics(vm, graphics, fields, region, x, y);
  return NativeOutcome::make_return();
}

// javax/microedition/lcdui/Graphics.drawImage(Ljavax/microedition/lcdui/Image;III)V
NativeOutcome n_Graphics_drawImage(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  const ObjId graphics = arg_ref(args, 0);
  const ObjId image = arg_ref(args, 1);
  int64_t x = arg_int(args, 2);
  int64_t y = arg_int(args, 3);
  const int32_t anchor = arg_int(args, 4);
  if (graphics == 0 || image == 0) return throw_null_pointer(vm, caller);
  const ImageFields fields = image_fields(vm, image);
  apply_anchor(anchor, fields.width, fields.height, x, y);
  Region region;
  region.sw = fields.width;
  region.sh = fields.height;
  draw_through_graphics(vm, graphics, fields, region, x, y);
  return NativeOutcome::make_return();
}

// javax/microedition/lcdui/Graphics.blit([IIIIII[IIIIIIIII)V
NativeOutcome n_Graphics_blit(Vm& vm, CallingThread&, std::span<const Value> args) {
  const ObjId surface = arg_ref(args, 0);
  const Raster dst = make_raster(vm, surface, arg_int(args, 1), arg_int(args, 2), arg_int(args, 3), arg_int(args, 4),
                                 arg_int(args, 5));
  const ObjId source = arg_ref(args, 6);
  Region region;
  region.source_width = arg_int(args, 7);
  region.sx = arg_int(args, 8);
  region.sy = arg_int(args, 9);
  region.sw = arg_int(args, 10);
  region.sh = arg_int(args, 11);
  region.transform = arg_int(args, 12);
  if (region.transform < 1 || region.transform > 7) region.transform = 0;
  const int64_t x = arg_int(args, 13);
  const int64_t y = arg_int(args, 14);
  if (dst.empty()) return NativeOutcome::make_return();
  std::vector<uint32_t> snapshot;
  copy_region(dst, detach_if_same(int_array(vm, source), source, surface, snapshot), region, x, y);
  return NativeOutcome::make_return();
}

// javax/microedition/lcdui/Graphics.rgb([IIIIII[IIIIIIIZ)V
NativeOutcome n_Graphics_rgb(Vm& vm, CallingThread&, std::span<const Value> args) {
  const ObjId surface = arg_ref(args, 0);
  const Raster dst = make_raster(vm, surface, arg_int(args, 1), arg_int(args, 2), arg_int(args, 3), arg_int(args, 4),
                                 arg_int(args, 5));
  const ObjId data = arg_ref(args, 6);
  const int64_t offset = arg_int(args, 7);
  const int64_t scan = arg_int(args, 8);
  const int64_t x = arg_int(args, 9);
  const int64_t y = arg_int(args, 10);
  const int64_t w = arg_int(args, 11);
  const int64_t h = arg_int(args, 12);
  const bool process_alpha = arg_int(args, 13) != 0;
  if (dst.empty()) return NativeOutcome::make_return();
  std::vector<uint32_t> snapshot;
  const Source src = detach_if_same(int_array(vm, data), data, surface, snapshot);
  if (!src.pixels) return NativeOutcome::make_return();

  const int64_t c0 = std::max<int64_t>(0, dst.x0 - x), c1 = std::min(w, dst.x1 - x);
  const int64_t r0 = std::max<int64_t>(0, dst.y0 - y), r1 = std::min(h, dst.y1 - y);
  if (c0 >= c1 || r0 >= r1) return NativeOutcome::make_return();
  const int64_t n = c1 - c0;
  for (int64_t r = r0; r < r1; ++r) {
    const int64_t first = offset + r * scan + c0;
    uint32_t* out = &dst.at(x + c0, y + r);
    const bool whole = first >= 0 && first + n <= src.length;
    for (int64_t i = 0; i < n; ++i) {
      const int64_t index = first + i;
      if (!whole && (index < 0 || index >= src.length)) continue;
      const uint32_t value = src.pixels[index];
      if (process_alpha) {
        blend_pixel(out[i], value);
      } else {
        out[i] = value | 0xFF000000u;
      }
    }
  }
  return NativeOutcome::make_return();
}

}  // namespace kv
