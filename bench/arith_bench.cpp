// Bytecode sizing as the load-time passes do it, over the class library's real methods, and
// the Java arithmetic helpers that sit on the interpreter's hot path.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "classfile.h"
#include "vm/class_path.h"
#include "vm/jarith.h"
#include "vm/opcodes.h"

namespace {

// Collects the bytecode of the class library's methods once, then times a walk over it from
// instruction to instruction; two more loops time integer and conversion helpers on fixed inputs.
// Inputs are built before the timed loops, and results pass through DoNotOptimize so the work is
// not removed.
std::vector<std::vector<uint8_t>> classlib_code() {
  std::vector<std::vector<uint8_t>> out;
  for (const kv::ClassPathEntry& entry : kv::open_classlib()) {
    for (const std::string& name : entry.names()) {
      auto bytes = entry.read(name);
      if (!bytes || !name.ends_with(".class")) continue;
      auto cf = kv::parse_class_file(*bytes);
      if (!cf) continue;
      for (const kv::Member& m : cf->methods) {
        if (m.code) out.push_back(m.code->code);
      }
    }
  }
  return out;
}

void BM_WalkClassLibraryCode(benchmark::State& state) {
  const auto methods = classlib_code();
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const auto& code : methods) {
      size_t pc = 0;
      while (pc < code.size()) {
        // The pc goes in with the code because the padding of tableswitch and lookupswitch depends
        // on where they start.
        auto length = kv::instruction_length(code, pc);
        if (!length) break;
        pc += *length;
      }
      benchmark::DoNotOptimize(pc);
      bytes += static_cast<int64_t>(code.size());
    }
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WalkClassLibraryCode);

void BM_IntDivRemShift(benchmark::State& state) {
  int32_t a = 123456789, acc = 0;
  for (auto _ : state) {
    for (int32_t b = -64; b < 64; ++b) {
      // Leaving out zero makes the 127 items counted below. Java shifts use the low five bits of
      // the count, so -64 shifts by 0 and 33 by 1.
      if (b == 0) continue;
      acc = kv::jarith::iadd(acc, kv::jarith::idiv(a, b) ^ kv::jarith::irem(a, b));
      acc = kv::jarith::ishl(acc, b) ^ kv::jarith::iushr(a, b);
    }
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * 127);
}
BENCHMARK(BM_IntDivRemShift);

void BM_DoubleToIntConversions(benchmark::State& state) {
  std::vector<double> values;
  // Only i from -156 to 156 fits an int; beyond that Java's d2i saturates, while a long holds
  // every value.
  for (int i = -512; i < 512; ++i) values.push_back(i * 1.37e7);
  int64_t acc = 0;
  for (auto _ : state) {
    for (double d : values) acc += kv::jarith::d2i(d) + kv::jarith::d2l(d);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_DoubleToIntConversions);

}  // namespace

BENCHMARK_MAIN();
