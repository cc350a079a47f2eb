// The shape natives of Graphics and the frame flush. The static natives take the surface and
// clip as their first six arguments (pixels, width, cx, cy, cw, ch) and coordinates already
// translated; fillRect reads them from the Graphics object itself. Every argument is read with
// its kind check before anything is drawn. Work is bounded whatever the game passes: fills and
// the triangle walk only the clipped box, and lines and arc outlines stop after a fixed number
// of points, so a huge shape costs no more than the surface it can reach.
#include "vm/midp/graphics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "vm/heap.h"
#include "vm/midp/state.h"
#include "vm/objects.h"
#include "vm/midp/raster.h"
#include "vm/vm.h"

namespace kv {

namespace {

// Points walked by one line, inside the clip or not; longer lines end early.
constexpr int64_t kMaxLinePoints = 20'002;
// Steps of one arc outline (it plots one point more). The count grows with the arc's size, so
// a huge arc is spread over this many steps instead of taking unbounded time; kept even so
// that a full circle still plots its exact half-way point.
constexpr int64_t kMaxArcSteps = kMaxLinePoints - 2;

// The six surface arguments of a static native.
Raster surface_arg(Vm& vm, std::span<const Value> args) {
  ObjId pixels = arg_ref(args, 0);
  int32_t width = arg_int(args, 1), cx = arg_int(args, 2), cy = arg_int(args, 3);
  int32_t cw = arg_int(args, 4), ch = arg_int(args, 5);
  return make_raster(vm, pixels, width, cx, cy, cw, ch);
}

void draw_line(const Raster& r, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t colour) {
  if (r.empty()) return;
  if ((x1 < r.x0 && x2 < r.x0) || (x1 >= r.x1 && x2 >= r.x1) || (y1 < r.y0 && y2 < r.y0) ||
      (y1 >= r.y1 && y2 >= r.y1)) {
    return;
  }
  const int64_t dx = x2 > x1 ? x2 - x1 : x1 - x2;
  const int64_t dy = y2 > y1 ? y2 - y1 : y1 - y2;
  const int64_t sx = x2 > x1 ? 1 : -1;
  const int64_t sy = y2 > y1 ? 1 : -1;
  int64_t err = dx - dy;
  int64_t x = x1, y = y1;
  for (int64_t n = 0; n < kMaxLinePoints; ++n) {
    r.plot(x, y, colour);
    if (x == x2 && y == y2) break;
    const int64_t e2 = 2 * err;
    if (e2 >= -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// Degrees taken into [0, 360).
double wrap_degrees(double d) {
  double m = std::fmod(d, 360.0);
  if (m < 0) m += 360.0;
  return m >= 360.0 ? 0.0 : m;
}

void draw_arc(const Raster& r, int64_t x, int64_t y, int64_t w, int64_t h, int64_t start, int64_t extent,
              bool fill, uint32_t colour) {
  if (r.empty()) return;
  const double cx = double(x) + double(w) * 0.5, cy = double(y) + double(h) * 0.5;
  const double rx = double(w) * 0.5, ry = double(h) * 0.5;
  const int64_t sweep = extent < 0 ? -extent : extent;
  const double from = double(((start + (extent < 0 ? extent : 0)) % 360 + 360) % 360);
  if (!fill) {
    const int64_t a = std::min<int64_t>(sweep, 360);
    const double wanted = std::ceil((rx + ry) * std::numbers::pi * double(a) / 180.0);
    const int64_t n = std::clamp<double>(wanted, 8.0, double(kMaxArcSteps));
    for (int64_t i = 0; i <= n; ++i) {
      const double theta = (double(i) * double(a) / double(n) + from) * std::numbers::pi / 180.0;
      const double px = std::round(std::cos(theta) * rx + cx);
      const double py = std::round(cy - std::sin(theta) * ry);
      // Outside the int64 range only when the box is; such points are never inside anyway.
      if (px < double(r.x0) || px >= double(r.x1) || py < double(r.y0) || py >= double(r.y1)) continue;
      r.plot(int64_t(px), int64_t(py), colour);
    }
    return;
  }
  const int64_t top = std::max(y, r.y0), bottom = std::min(y + h, r.y1);
  const int64_t left = std::max(x, r.x0), right = std::min(x + w, r.x1);
  for (int64_t py = top; py < bottom; ++py) {
    const double ny = (double(py) + 0.5 - cy) / ry;
    for (int64_t px = left; px < right; ++px) {
      const double nx = (double(px) + 0.5 - cx) / rx;
      if (nx * nx + ny * ny > 1.0) continue;
      if (sweep < 360) {
        const double phi = wrap_degrees(std::atan2(-ny, nx) * 180.0 / std::numbers::pi);
        if (wrap_degrees(phi - from) > double(sweep)) continue;
      }
      blend_pixel(r.at(px, py), colour);
    }
  }
}

__extension__ typedef __int128 Wide;  // edge products of 33-bit differences need 66 bits

void draw_triangle(const Raster& r, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t x3, int64_t y3,
                   uint32_t colour) {
  if (r.empty()) return;
  const int64_t top = std::max(std::min({y1, y2, y3}), r.y0);
  const int64_t bottom = std::min(r.y1 - 1, std::max({y1, y2, y3}));
  const int64_t left = std::max(std::min({x1, x2, x3}), r.x0);
  const int64_t right = std::min(r.x1 - 1, std::max({x1, x2, x3}));
  if (top > bottom || left > right) return;
  const Wide j = Wide(y3 - y1) * (x2 - x1) + Wide(x1 - x3) * (y2 - y1);
  if (j == 0) {
    draw_line(r, x1, y1, x2, y2, colour);
    draw_line(r, x2, y2, x3, y3, colour);
    return;
  }
  // E(px, py) = A * (py - yk) + B * (xk - px): steps by A per row and by -B per column.
  struct Edge {
    Wide a, b, value;
  };
  auto edge = [&](int64_t xa, int64_t ya, int64_t xb, int64_t yb) {
    Edge e{Wide(xb - xa), Wide(yb - ya), 0};
    e.value = e.a * (top - ya) + e.b * (xa - left);
    return e;
  };
  Edge e23 = edge(x2, y2, x3, y3), e31 = edge(x3, y3, x1, y1), e12 = edge(x1, y1, x2, y2);
  auto inside = [j](Wide p, Wide q, Wide s) { return j > 0 ? (p >= 0 && q >= 0 && s >= 0) : (p <= 0 && q <= 0 && s <= 0); };
  for (int64_t py = top; py <= bottom; ++py) {
    Wide p = e23.value, q = e31.value, s = e12.value;
    int64_t first = -1, last = -1;
    for (int64_t px = left; px <= right; ++px) {
      if (inside(p, q, s)) {
        if (first < 0) first = px;
        last = px;
      } else if (first >= 0) {
        break;  // a triangle's row is one span
      }
      p -= e23.b;
      q -= e31.b;
      s -= e12.b;
    }
    if (first >= 0) r.fill(first, py, last - first + 1, 1, colour);
    e23.value += e23.a;
    e31.value += e31.a;
    e12.value += e12.a;
  }
}

void draw_round_rect(const Raster& r, int64_t x, int64_t y, int64_t w, int64_t h, int64_t arc_w, int64_t arc_h,
                     bool fill, uint32_t colour) {
  if (r.empty()) return;
  // Math.abs leaves Integer.MIN_VALUE negative; its magnitude is what was meant.
  const int64_t aw = std::min(arc_w < 0 ? -arc_w : arc_w, w);
  const int64_t ah = std::min(arc_h < 0 ? -arc_h : arc_h, h);
  const int64_t k = aw / 2, h2 = ah / 2;
  if (fill) {
    r.fill(x + k, y, w - 2 * k, h, colour);
    r.fill(x, y + h2, k, h - 2 * h2, colour);
    r.fill(x + w - k, y + h2, k, h - 2 * h2, colour);
  } else {
    r.fill(x + k, y, w - 2 * k + 1, 1, colour);
    r.fill(x + k, y + h, w - 2 * k + 1, 1, colour);
    draw_line(r, x, y + h2, x, y + h - h2, colour);
    draw_line(r, x + w, y + h2, x + w, y + h - h2, colour);
  }
  draw_arc(r, x, y, aw, ah, 90, 90, fill, colour);
  draw_arc(r, x + w - aw, y, aw, ah, 0, 90, fill, colour);
  draw_arc(r, x, y + h - ah, aw, ah, 180, 90, fill, colour);
  draw_arc(r, x + w - aw, y + h - ah, aw, ah, 270, 90, fill, colour);
}

// The int arguments after the surface, read in order so that a wrong kind is reported for the
// first bad one.
template <size_t N>
std::array<int64_t, N> int_args(std::span<const Value> args) {
  std::array<int64_t, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = arg_int(args, 6 + i);
  return out;
}

}  // namespace

NativeOutcome n_Midp_flush(Vm& vm, CallingThread&, std::span<const Value> args) {
  ObjId pixels = arg_ref(args, 0);
  const int32_t width = arg_int(args, 1), height = arg_int(args, 2);
  if (pixels == 0 || width <= 0 || height <= 0) return NativeOutcome::make_return();
  HeapEntry* e = array_entry(vm.heap, pixels);
  if (!e || e->data.kind() != DataKind::Int) return NativeOutcome::make_return();
  const uint64_t count = uint64_t(width) * uint64_t(height);
  if (e->data.length() != count) return NativeOutcome::make_return();
  ScreenFrame& frame = midp_state(vm).frame;
  const int32_t* from = e->data.elements<int32_t>();
  // The same bits: a copy of bytes (assigning int to unsigned element by element was four
  // times slower at -O2).
  frame.pixels.resize(count);
  std::memcpy(frame.pixels.data(), from, count * sizeof(int32_t));
  frame.width = uint32_t(width);
  frame.height = uint32_t(height);
  ++frame.counter;
  return NativeOutcome::make_return();
}

NativeOutcome n_Graphics_fillRect(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId self = arg_ref(args, 0);
  const int32_t x = arg_int(args, 1), y = arg_int(args, 2), w = arg_int(args, 3), h = arg_int(args, 4);
  if (self == 0) return throw_null_pointer(vm, caller);
  if (w <= 0 || h <= 0) return NativeOutcome::make_return();
  const DrawFieldSlots& s = draw_field_slots(vm);
  const Raster r = graphics_raster(vm, self);
  const int64_t tx = as_int(get_field(vm, self, s.graphics_tx)), ty = as_int(get_field(vm, self, s.graphics_ty));
  r.fill(x + tx, y + ty, w, h, uint32_t(as_int(get_field(vm, self, s.graphics_color))));
  return NativeOutcome::make_return();
}

NativeOutcome n_Graphics_fill(Vm& vm, CallingThread&, std::span<const Value> args) {
  const Raster r = surface_arg(vm, args);
  const auto a = int_args<5>(args);
  r.fill(a[0], a[1], a[2], a[3], uint32_t(a[4]));
  return NativeOutcome::make_return();
}

NativeOutcome n_Graphics_line(Vm& vm, CallingThread&, std::span<const Value> args) {
  const Raster r = surface_arg(vm, args);
  const auto a = int_args<5>(args);
  draw_line(r, a[0], a[1], a[2], a[3], uint32_t(a[4]));
  return NativeOutcome::make_return();
}

NativeOutcome n_Graphics_triangle(Vm& vm, CallingThread&, std::span<const Value> args) {
  const Raster r = surface_arg(vm, args);
  const auto a = int_args<7>(args);
  draw_triangle(r, a[0], a[1], a[2], a[3], a[4], a[5], uint32_t(a[6]));
  return NativeOutcome::make_return();
}

NativeOutcome n_Graphics_arc(Vm& vm, CallingThread&, std::span<const Value> args) {
  const Raster r = surface_arg(vm, args);
  const auto a = int_args<8>(args);
  draw_arc(r, a[0], a[1], a[2], a[3], a[4], a[5], a[6] != 0, uint32_t(a[7]));
  return NativeOutcome::make_return();
}

NativeOutcome n_Graphics_roundRect(Vm& vm, CallingThread&, std::span<const Value> args) {
  const Raster r = surface_arg(vm, args);
  const auto a = int_args<8>(args);
  draw_round_rect(r, a[0], a[1], a[2], a[3], a[4], a[5], a[6] != 0, uint32_t(a[7]));
  return NativeOutcome::make_return();
}

}  // namespace kv
