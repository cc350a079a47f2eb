// Helpers of the drawing tests: a small int[] surface in a hand-built machine record (the
// static natives need no classes), native calls with the surface and clip in front, and the
// surface as a picture of one character per pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "vm/heap.h"
#include "vm/native.h"
#include "vm/vm.h"

namespace kv::test {

inline constexpr uint32_t kInk = 0xFF112233;
inline constexpr uint32_t kPaper = 0xFFFFFFFF;

struct Surface {
  Vm vm;
  ObjId array = 0;
  int32_t width = 0, height = 0;
  int32_t cx = 0, cy = 0, cw = 0, ch = 0;
  std::vector<Frame> frames;

  Surface(int32_t w, int32_t h, uint32_t fill = kPaper) : width(w), height(h), cw(w), ch(h) {
    array = heap_alloc(vm.heap, 0, ObjectData::array(DataKind::Int, uint32_t(w) * uint32_t(h)));
    for (uint32_t& p : pixels()) p = fill;
  }

  std::span<uint32_t> pixels() {
    ObjectData& d = heap_entry(vm.heap, array).data;
    return {reinterpret_cast<uint32_t*>(d.elements<int32_t>()), d.length()};
  }
  uint32_t& at(int32_t x, int32_t y) { return pixels()[size_t(y) * size_t(width) + size_t(x)]; }

  void clip(int32_t x, int32_t y, int32_t w, int32_t h) { cx = x, cy = y, cw = w, ch = h; }

  // Calls a static native with (pixels, width, cx, cy, cw, ch) and then the given ints.
  NativeOutcome call(NativeFn fn, std::initializer_list<int64_t> rest) {
    std::vector<Value> args = {Value::make_ref(array), Value::make_int(width), Value::make_int(cx),
                               Value::make_int(cy),   Value::make_int(cw),    Value::make_int(ch)};
    for (int64_t v : rest) args.push_back(Value::make_int(int32_t(uint32_t(v))));
    CallingThread caller{frames, 0};
    return fn(vm, caller, args);
  }

  // '.' paper, '#' ink, '?' anything else; rows joined by '\n'.
  std::string picture(uint32_t ink = kInk) {
    std::string out;
    for (int32_t y = 0; y < height; ++y) {
      if (y) out += '\n';
      for (int32_t x = 0; x < width; ++x) {
        uint32_t p = at(x, y);
        out += p == kPaper ? '.' : p == ink ? '#' : '?';
      }
    }
    return out;
  }
};

}  // namespace kv::test
