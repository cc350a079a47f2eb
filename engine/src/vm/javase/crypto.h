// Digests, HMAC, block ciphers and random bytes for the class library's vqx/vm/Crypto, over
// OpenSSL. The algorithms come from a library context of our own with the "default" and
// "legacy" providers loaded into it (single DES and Blowfish live in the legacy one), so the
// process-wide OpenSSL state that other users of the library see is left alone. The context
// and the fetched algorithms are made once per process and then only read, from any thread.
// Everything here is stateless between calls: padding and chaining are applied to the whole
// input in one call, as the Java side buffers until doFinal.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace kv {

using Bytes = std::vector<uint8_t>;

// A Java exception a crypto operation asks for: internal class name and message.
struct CryptoFailure {
  std::string cls;
  std::string message;
};

// SHA-1, SHA-256, SHA-384 or SHA-512 by its exact name; none for any other name.
std::optional<Bytes> digest_bytes(std::string_view name, std::span<const uint8_t> data);

// HMAC (RFC 2104) under HmacSHA1, HmacSHA256, HmacSHA384 or HmacSHA512 (exact names); none
// for any other name. Keys of any length, 0 included.
std::optional<Bytes> hmac_bytes(std::string_view name, std::span<const uint8_t> key, std::span<const uint8_t> data);

// One whole encryption or decryption with AES, DES, DESede (also TRIPLEDES) or BLOWFISH, in
// ECB or (cbc) CBC mode with the iv as the first chaining value, with or without PKCS#5
// padding. upper_name is the algorithm name already upper-cased. Failures carry the Java
// exception the vqx/vm/Crypto.block native throws.
Result<Bytes, CryptoFailure> block_crypt(std::string_view upper_name, bool encrypt, bool cbc, bool pad,
                                         std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                         std::span<const uint8_t> data);

// Fills out from the system's random source; false when it fails (out is then unchanged).
bool random_fill(std::span<uint8_t> out);

}  // namespace kv
