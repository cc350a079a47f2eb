// Image copies onto a 240 x 320 surface, one full-screen image per iteration (opaque rows as
// block copies, translucent pixels blended, a rotated copy), and PNG decoding and encoding of a
// screen-sized picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "vm/heap.h"
#include "vm/midp/image_codec.h"
#include "vm/midp/image.h"
#include "vm/native.h"
#include "vm/vm.h"

namespace {

constexpr int32_t kWidth = 240;
constexpr int32_t kHeight = 320;

// A varied picture: colours change along both axes; alpha as asked.
std::vector<uint32_t> picture(int32_t w, int32_t h, bool translucent) {
  std::vector<uint32_t> p(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t alpha = translucent ? uint32_t(x * 7 + y) & 0xFF : 0xFF;
      p[size_t(y) * size_t(w) + size_t(x)] = alpha << 24 | uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t(x ^ y);
    }
  }
  return p;
}

struct Screen {
  kv::Vm vm;
  kv::ObjId surface = array(std::vector<uint32_t>(kWidth * kHeight, 0xFF000000));
  std::vector<kv::Frame> frames;
  std::vector<kv::Value> args;

  kv::ObjId array(const std::vector<uint32_t>& pixels) {
    kv::ObjId a = kv::heap_alloc(vm.heap, 0, kv::ObjectData::array(kv::DataKind::Int, uint32_t(pixels.size())));
    auto* out = kv::heap_entry(vm.heap, a).data.elements<int32_t>();
    for (size_t i = 0; i < pixels.size(); ++i) out[i] = int32_t(pixels[i]);
    return a;
  }

  // blit of the whole source onto the whole surface.
  void blit(kv::ObjId source, int32_t sw, int32_t sh, int32_t transform) {
    args.assign({kv::Value::make_ref(surface), kv::Value::make_int(kWidth), kv::Value::make_int(0),
                 kv::Value::make_int(0), kv::Value::make_int(kWidth), kv::Value::make_int(kHeight),
                 kv::Value::make_ref(source)});
    for (int32_t v : {sw, 0, 0, sw, sh, transform, 0, 0}) args.push_back(kv::Value::make_int(v));
    kv::CallingThread caller{frames, 0};
    benchmark::DoNotOptimize(kv::n_Graphics_blit(vm, caller, args));
  }
};

void BM_BlitOpaqueFrame(benchmark::State& state) {
  Screen s;
  const kv::ObjId image = s.array(picture(kWidth, kHeight, false));
  for (auto _ : state) s.blit(image, kWidth, kHeight, 0);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_BlitOpaqueFrame);

void BM_BlitTranslucentFrame(benchmark::State& state) {
  Screen s;
  const kv::ObjId image = s.array(picture(kWidth, kHeight, true));
  for (auto _ : state) s.blit(image, kWidth, kHeight, 0);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_BlitTranslucentFrame);

// A 320 x 240 picture turned a quarter to fill the portrait screen: a column walk per row.
void BM_BlitRotatedFrame(benchmark::State& state) {
  Screen s;
  const kv::ObjId image = s.array(picture(kHeight, kWidth, false));
  for (auto _ : state) s.blit(image, kHeight, kWidth, 5);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_BlitRotatedFrame);

void BM_DecodeScreenPng(benchmark::State& state) {
  const auto png = kv::encode_png(picture(kWidth, kHeight, state.range(0) != 0), kWidth, kHeight);
  if (!png) {
    state.SkipWithError("encode_png failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(kv::decode_image(*png));
  state.SetBytesProcessed(state.iterations() * int64_t(png->size()));
}
BENCHMARK(BM_DecodeScreenPng)->Arg(0)->Arg(1);

void BM_EncodeScreenPng(benchmark::State& state) {
  const std::vector<uint32_t> pixels = picture(kWidth, kHeight, true);
  for (auto _ : state) benchmark::DoNotOptimize(kv::encode_png(pixels, kWidth, kHeight));
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_EncodeScreenPng);

}  // namespace

BENCHMARK_MAIN();
