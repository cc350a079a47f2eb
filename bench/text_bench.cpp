// Text drawing as games do it every frame: one status line on a 240×320 surface, with the
// glyph cache warm (the steady state) and cold (the first frame of a new session thread), in
// the embedded face and in scripts that come from the fallback faces.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "vm/midp/raster.h"
#include "vm/midp/text_draw.h"

namespace {

constexpr int64_t kWidth = 240, kHeight = 320;

kv::Raster screen(std::vector<uint32_t>& pixels) {
  kv::Raster r;
  r.pixels = pixels.data();
  r.length = int64_t(pixels.size());
  r.stride = kWidth;
  r.rows = kHeight;
  r.x1 = kWidth;
  r.y1 = kHeight;
  return r;
}

const std::string kLine = "Điểm: 012345  Mạng: 3  Level 7";

void BM_DrawTextLine(benchmark::State& state) {
  std::vector<uint32_t> pixels(size_t(kWidth * kHeight), 0xFF204060);
  const kv::Raster r = screen(pixels);
  const int32_t height = int32_t(state.range(0));
  const uint32_t colour = uint32_t(state.range(1));
  for (auto _ : state) {
    kv::draw_text(kLine, height, false, colour, r, 4, 100);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
// Heights 13, 16, 20; opaque white and translucent white.
BENCHMARK(BM_DrawTextLine)
    ->ArgsProduct({{13, 16, 20}, {0xFFFFFFFF, 0x80FFFFFF}})
    ->Unit(benchmark::kMicrosecond);

// The same kind of line in Russian and in Chinese, whose characters the fallback faces draw.
const std::string kScriptLines[] = {"Очки: 012345  Жизни: 3  Уровень 7", "分数：012345  生命：3  第七关"};

void BM_DrawFallbackLine(benchmark::State& state) {
  std::vector<uint32_t> pixels(size_t(kWidth * kHeight), 0xFF204060);
  const kv::Raster r = screen(pixels);
  const std::string& line = kScriptLines[state.range(0)];
  for (auto _ : state) {
    kv::draw_text(line, 16, false, 0xFFFFFFFF, r, 4, 100);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
// 0 Cyrillic, 1 Chinese.
BENCHMARK(BM_DrawFallbackLine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FallbackTextWidth(benchmark::State& state) {
  const std::string& line = kScriptLines[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(kv::text_width(line, 16, false));
}
BENCHMARK(BM_FallbackTextWidth)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TextWidth(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kv::text_width(kLine, 16, false));
}
BENCHMARK(BM_TextWidth)->Unit(benchmark::kMicrosecond);

// Each iteration draws on a fresh thread, so every glyph is rasterised.
void BM_DrawTextLineColdCache(benchmark::State& state) {
  std::vector<uint32_t> pixels(size_t(kWidth * kHeight), 0xFF204060);
  const kv::Raster r = screen(pixels);
  for (auto _ : state) {
    std::thread([&] { kv::draw_text(kLine, 16, false, 0xFFFFFFFF, r, 4, 100); }).join();
  }
}
BENCHMARK(BM_DrawTextLineColdCache)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
