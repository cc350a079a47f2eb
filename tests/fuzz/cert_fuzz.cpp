// Feeds arbitrary bytes to the certificate parser, the chain check and the host-name check.
// Input: one byte of flags (bits 0-1: how many of the last pieces are the roots; bit 2: use
// the built-in anchors instead), then pieces, each a 16-bit big-endian length and that many
// bytes; the first piece is the end-entity certificate. The whole input is also tried as one
// certificate. Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vm/javase/cert_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> all(data, size);
  kv::check_certificate(all);
  if (size == 0) return 0;
  uint8_t flags = data[0];
  std::vector<kv::Bytes> pieces;
  size_t at = 1;
  while (at + 2 <= size && pieces.size() < 64) {
    size_t n = size_t(data[at]) << 8 | data[at + 1];
    at += 2;
    if (n > size - at) n = size - at;
    pieces.emplace_back(data + at, data + at + n);
    at += n;
  }
  for (const kv::Bytes& p : pieces) kv::check_certificate(p);
  size_t root_count = flags & 3;
  if (root_count > pieces.size()) root_count = pieces.size();
  std::vector<kv::Bytes> roots(pieces.end() - std::ptrdiff_t(root_count), pieces.end());
  std::vector<kv::Bytes> chain(pieces.begin(), pieces.end() - std::ptrdiff_t(root_count));
  kv::verify_chain(chain, (flags & 4) ? nullptr : &roots);
  if (!chain.empty()) {
    for (const char* host : {"localhost", "a.b.example", "127.0.0.1", "::1", ""}) kv::verify_host_name(chain[0], host);
  }
  return 0;
}
