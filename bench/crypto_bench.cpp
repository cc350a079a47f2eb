// Throughput of the crypto natives' primitives on game-sized buffers (a save file, a network
// message), and the cost of one chain check (leaf, intermediate, root), which every TLS
// connection pays once.
#include <benchmark/benchmark.h>

#include <vector>

#include "test_pki.h"
#include "vm/javase/cert_check.h"
#include "vm/javase/crypto.h"

namespace {

// Times a block cipher, digest or MAC call over a constant buffer, and a certificate chain check
// over a freshly made test PKI. Keys, buffers and certificates are made before the loops, so only
// the calls are timed. Throughput counts input bytes, without any padding the ciphers add.
void BM_AesCbcEncrypt(benchmark::State& state) {
  kv::Bytes key(16, 7), iv(16, 1), data(size_t(state.range(0)), 0x5a);
  for (auto _ : state) {
    auto out = kv::block_crypt("AES", true, true, true, key, iv, data);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_AesCbcEncrypt)->Arg(1 << 10)->Arg(64 << 10);

void BM_DesEdeEcbEncrypt(benchmark::State& state) {
  // 24 bytes is the full triple-DES key, three keys of eight bytes. ECB chains nothing between
  // blocks, hence the empty IV below.
  kv::Bytes key(24, 7), data(size_t(state.range(0)), 0x5a);
  for (auto _ : state) {
    auto out = kv::block_crypt("DESEDE", true, false, true, key, {}, data);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DesEdeEcbEncrypt)->Arg(64 << 10);

void BM_Sha256(benchmark::State& state) {
  kv::Bytes data(size_t(state.range(0)), 0x5a);
  for (auto _ : state) benchmark::DoNotOptimize(kv::digest_bytes("SHA-256", data));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256)->Arg(1 << 10)->Arg(64 << 10);

void BM_HmacSha256(benchmark::State& state) {
  // A 32-byte key is shorter than SHA-256's 64-byte block, so HMAC pads it instead of hashing it
  // first.
  kv::Bytes key(32, 3), data(size_t(state.range(0)), 0x5a);
  for (auto _ : state) benchmark::DoNotOptimize(kv::hmac_bytes("HmacSHA256", key, data));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HmacSha256)->Arg(1 << 10);

void BM_VerifyChain(benchmark::State& state) {
  kv::test::TestPki pki;
  kv::test::TestCert leaf = pki.leaf(kv::test::TestPki::server({"localhost"}));
  // Leaf first, then its issuer; the root goes in separately as the trust anchor. All are DER
  // bytes, so any decoding inside verify_chain is timed too.
  std::vector<kv::Bytes> chain{kv::test::der_of(leaf.cert.get()), kv::test::der_of(pki.intermediate.cert.get())};
  std::vector<kv::Bytes> roots{kv::test::der_of(pki.root.cert.get())};
  for (auto _ : state) benchmark::DoNotOptimize(kv::verify_chain(chain, &roots));
}
BENCHMARK(BM_VerifyChain);

}  // namespace

BENCHMARK_MAIN();
