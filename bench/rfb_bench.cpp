// ZRLE decoding of one recorded full-screen update (the file of bench/rfb_record.py: width and
// height as two big-endian 16-bit numbers, then the update), per frame: a fresh zlib stream and
// picture each time, as the first update of a connection has them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "cloud/rfb_decoder.h"

namespace {

std::vector<std::uint8_t> recording() {
  const char* path = std::getenv("KV_RFB_FRAME");
  if (!path) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_ZrleFrame(benchmark::State& state) {
  static const std::vector<std::uint8_t> file = recording();
  if (file.size() < 4) {
    state.SkipWithError("set KV_RFB_FRAME to a recording (bench/run_rfb_bench.sh)");
    return;
  }
  const int w = file[0] << 8 | file[1];
  const int h = file[2] << 8 | file[3];
  const std::span<const std::uint8_t> update(file.data() + 4, file.size() - 4);
  for (auto _ : state) {
    state.PauseTiming();
    ZlibInflater inflater;
    RfbDecoder decoder(&inflater);
    decoder.resize(w, h);
    state.ResumeTiming();
    decoder.decodeUpdate(update);
    benchmark::DoNotOptimize(decoder.pixels()->words());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(update.size()));
  state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ZrleFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
