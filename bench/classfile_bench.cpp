// Class-file parsing speed: the javac-built seed classes of the fuzzer, and a synthetic class
// shaped like a large game class (big constant pool, many methods with Code and line numbers).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "classfile.h"

namespace {

std::vector<uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class Writer {
 public:
  void u1(uint32_t v) { b.push_back(uint8_t(v)); }
  void u2(uint32_t v) { u1(v >> 8); u1(v); }
  void u4(uint32_t v) { u2(v >> 16); u2(v); }
  void utf8(const std::string& s) { u1(1); u2(uint32_t(s.size())); b.insert(b.end(), s.begin(), s.end()); }
  std::vector<uint8_t> b;
};

// Pool: #1 "Big", #2 Class #1, #3 "Code", #4 "LineNumberTable", #5 "()V", then per method a
// name and a Methodref-style pair; one name in eight carries non-ASCII text.
std::vector<uint8_t> synthetic_class(uint32_t methods) {
  Writer w;
  w.u4(0xCAFEBABE); w.u2(0); w.u2(52);
  w.u2(6 + 3 * methods);
  w.utf8("Big"); w.u1(7); w.u2(1); w.utf8("Code"); w.utf8("LineNumberTable"); w.utf8("()V");
  for (uint32_t i = 0; i < methods; ++i) {
    w.utf8((i % 8 ? "method_" : "m\xc3\xa9thode_") + std::to_string(i));  // #6+3i
    w.u1(12); w.u2(6 + 3 * i); w.u2(5);                                   // NameAndType
    w.u1(10); w.u2(2); w.u2(7 + 3 * i);                                   // Methodref
  }
  w.u2(0x21); w.u2(2); w.u2(0); w.u2(0); w.u2(0);  // flags, this, super, interfaces, fields
  w.u2(methods);
  for (uint32_t i = 0; i < methods; ++i) {
    w.u2(0x0001); w.u2(6 + 3 * i); w.u2(5); w.u2(1);
    constexpr uint32_t kCode = 64, kLines = 8;
    w.u2(3); w.u4(8 + kCode + 2 + 2 + 6 + 2 + 4 * kLines);  // Code attribute
    w.u2(4); w.u2(2); w.u4(kCode);
    for (uint32_t k = 0; k < kCode; ++k) w.u1(k % 2 ? 0x00 : 0xB1);
    w.u2(0); w.u2(1);
    w.u2(4); w.u4(2 + 4 * kLines); w.u2(kLines);
    for (uint32_t k = 0; k < kLines; ++k) { w.u2(k * 8); w.u2(100 + k); }
  }
  w.u2(0);
  return w.b;
}

void parse_loop(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  for (auto _ : state) {
    auto cf = kv::parse_class_file(bytes);
    if (!cf) state.SkipWithError(cf.error().message.c_str());
    benchmark::DoNotOptimize(cf);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_ParseSynthetic(benchmark::State& state) {
  parse_loop(state, synthetic_class(uint32_t(state.range(0))));
}
BENCHMARK(BM_ParseSynthetic)->Arg(16)->Arg(512);

void BM_ParseSeed(benchmark::State& state, std::string name) {
  const auto bytes = read_file(std::filesystem::path(KV_CLASSFILE_SEEDS) / name);
  if (bytes.empty()) {
    state.SkipWithError(("cannot read seed " + name).c_str());
    for (auto _ : state) {}
    return;
  }
  parse_loop(state, bytes);
}
BENCHMARK_CAPTURE(BM_ParseSeed, sample_v61, std::string("sample_v61.class"));
BENCHMARK_CAPTURE(BM_ParseSeed, shape_lambda, std::string("shape_lambda.class"));

}  // namespace

BENCHMARK_MAIN();
