/*
 * Computes digests, HMACs, block-cipher results and random bytes with OpenSSL, using one private
 * library context that is built on first use and then shared read-only. Callers name algorithms in
 * Java's spelling; lookups turn the name into an index into the fetched objects. Digest and HMAC
 * calls return nothing on failure, while the cipher call returns a Java exception class and
 * message. It checks key, IV and length and handles padding itself, so the inner cipher loop sees
 * whole blocks only. Working contexts are made per call.
 */
#include "vm/javase/crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <array>
#include <cstring>
#include <memory>

namespace kv {

namespace {

// The order matters: the values index the ecb and cbc arrays and must match the name lists in
// crypto_lib, and the AES kinds must come first because block_crypt takes everything up to Aes256
// as having 16-byte blocks.
enum class CipherKind { Aes128, Aes192, Aes256, Des, DesEde3, Blowfish };
constexpr size_t kCipherKinds = 6;

// The library context and everything fetched from it. Fetching is slow compared with one
// block, so every algorithm is fetched once; fetched objects are safe to share between threads.
struct CryptoLib {
  OSSL_LIB_CTX* ctx = nullptr;
  std::array<EVP_MD*, 4> digests{};  // SHA-1, SHA-256, SHA-384, SHA-512
  EVP_MAC* hmac = nullptr;
  std::array<EVP_CIPHER*, kCipherKinds> ecb{};
  std::array<EVP_CIPHER*, kCipherKinds> cbc{};
};

// The static is initialised once, even when several threads arrive together. What cannot be
// fetched stays null, so users check each pointer and one missing algorithm does not disable the
// others.
const CryptoLib& crypto_lib() {
  static const CryptoLib lib = [] {
    CryptoLib l;
    l.ctx = OSSL_LIB_CTX_new();
    if (!l.ctx) return l;
    // A context with explicitly loaded providers gets no implicit default provider.
    OSSL_PROVIDER_load(l.ctx, "default");
    // Single DES and Blowfish live in the legacy provider. If it cannot be loaded, their fetches
    // give null and block_crypt reports that no provider supports them.
    OSSL_PROVIDER_load(l.ctx, "legacy");
    const char* md_names[] = {"SHA1", "SHA2-256", "SHA2-384", "SHA2-512"};
    for (size_t k = 0; k < l.digests.size(); ++k) l.digests[k] = EVP_MD_fetch(l.ctx, md_names[k], nullptr);
    l.hmac = EVP_MAC_fetch(l.ctx, "HMAC", nullptr);
    const char* ecb_names[kCipherKinds] = {"AES-128-ECB", "AES-192-ECB", "AES-256-ECB",
                                           "DES-ECB", "DES-EDE3-ECB", "BF-ECB"};
    const char* cbc_names[kCipherKinds] = {"AES-128-CBC", "AES-192-CBC", "AES-256-CBC",
                                           "DES-CBC", "DES-EDE3-CBC", "BF-CBC"};
    for (size_t k = 0; k < kCipherKinds; ++k) {
      l.ecb[k] = EVP_CIPHER_fetch(l.ctx, ecb_names[k], nullptr);
      l.cbc[k] = EVP_CIPHER_fetch(l.ctx, cbc_names[k], nullptr);
    }
    // CryptoLib has no destructor, so the context and the fetched objects last until the process
    // ends and no caller frees them.
    return l;
  }();
  return lib;
}

// The match is exact and case-sensitive. The index must follow the order of the digests array.
int digest_index(std::string_view name) {
  if (name == "SHA-1") return 0;
  if (name == "SHA-256") return 1;
  if (name == "SHA-384") return 2;
  if (name == "SHA-512") return 3;
  return -1;
}

int hmac_index(std::string_view name) {
  if (name == "HmacSHA1") return 0;
  if (name == "HmacSHA256") return 1;
  if (name == "HmacSHA384") return 2;
  if (name == "HmacSHA512") return 3;
  return -1;
}

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MacCtxFree {
  void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};

Err<CryptoFailure> failure(std::string cls, std::string message) {
  return Err<CryptoFailure>{CryptoFailure{std::move(cls), std::move(message)}};
}

Err<CryptoFailure> no_provider(std::string_view upper_name) {
  return failure("java/security/NoSuchAlgorithmException",
                 "Cannot find any provider supporting " + std::string(upper_name));
}

// Runs the whole input, a multiple of the block size, through the cipher without padding.
bool run_cipher(const EVP_CIPHER* cipher, bool encrypt, std::span<const uint8_t> key,
                std::span<const uint8_t> iv, std::span<const uint8_t> in, uint8_t* out) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  int enc = encrypt ? 1 : 0;
  // Initialised in two steps: the first picks the cipher without a key, so that the key length can
  // still be changed before the second one sets the key.
  if (EVP_CipherInit_ex2(ctx.get(), cipher, nullptr, nullptr, enc, nullptr) != 1) return false;
  // Blowfish takes keys of 4 to 56 bytes; the cipher's nominal length is 16.
  if (EVP_CIPHER_CTX_get_key_length(ctx.get()) != int(key.size()) &&
      EVP_CIPHER_CTX_set_key_length(ctx.get(), int(key.size())) != 1) {
    return false;
  }
  if (EVP_CipherInit_ex2(ctx.get(), nullptr, key.data(), iv.empty() ? nullptr : iv.data(), enc, nullptr) != 1) {
    return false;
  }
  // With padding on, encryption would write an extra block past the end of out, and decryption
  // would hold back the last block.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  // EVP lengths are ints: feed at most 1 GiB at a time.
  constexpr size_t kChunk = size_t(1) << 30;
  size_t done = 0;
  while (done < in.size()) {
    size_t n = std::min(kChunk, in.size() - done);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out + done, &written, in.data() + done, int(n)) != 1) return false;
    // The chunk size is a multiple of both 8 and 16, so each chunk is whole blocks and must come
    // out at full length. The offset into out relies on that.
    if (size_t(written) != n) return false;
    done += n;
  }
  int tail = 0;
  return EVP_CipherFinal_ex(ctx.get(), out + done, &tail) == 1 && tail == 0;
}

}  // namespace

std::optional<Bytes> digest_bytes(std::string_view name, std::span<const uint8_t> data) {
  int k = digest_index(name);
  if (k < 0) return std::nullopt;
  const EVP_MD* md = crypto_lib().digests[size_t(k)];
  if (!md) return std::nullopt;
  Bytes out(static_cast<size_t>(EVP_MD_get_size(md)));
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr) != 1) return std::nullopt;
  out.resize(len);
  return out;
}

std::optional<Bytes> hmac_bytes(std::string_view name, std::span<const uint8_t> key, std::span<const uint8_t> data) {
  int k = hmac_index(name);
  if (k < 0) return std::nullopt;
  const CryptoLib& lib = crypto_lib();
  if (!lib.hmac || !lib.digests[size_t(k)]) return std::nullopt;
  std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx(EVP_MAC_CTX_new(lib.hmac));
  if (!ctx) return std::nullopt;
  // Same order as hmac_index, since k picks the name here and the digest checked above.
  const char* md_names[] = {"SHA1", "SHA2-256", "SHA2-384", "SHA2-512"};
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(md_names[k]), 0),
      OSSL_PARAM_construct_end()};
  // A null key means "keep the previous key" to EVP_MAC_init, so an empty key needs a real pointer.
  static const uint8_t kEmpty = 0;
  const uint8_t* key_ptr = key.empty() ? &kEmpty : key.data();
  if (EVP_MAC_init(ctx.get(), key_ptr, key.size(), params) != 1) return std::nullopt;
  if (EVP_MAC_update(ctx.get(), data.data(), data.size()) != 1) return std::nullopt;
  // Sized for the largest digest and then cut to the real length, for example 20 bytes for
  // HmacSHA1.
  Bytes out(EVP_MAX_MD_SIZE);
  size_t len = 0;
  if (EVP_MAC_final(ctx.get(), out.data(), &len, out.size()) != 1) return std::nullopt;
  out.resize(len);
  return out;
}

Result<Bytes, CryptoFailure> block_crypt(std::string_view upper_name, bool encrypt, bool cbc, bool pad,
                                         std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                         std::span<const uint8_t> data) {
  CipherKind kind;
  const char* word;
  // Taken before a two-key DESede key is widened, so the checks and the error message refer to the
  // length the caller gave.
  size_t n = key.size();
  bool key_ok;
  Bytes key3;  // a two-key DESede key, widened to K1 K2 K1
  if (upper_name == "AES") {
    word = "AES";
    key_ok = n == 16 || n == 24 || n == 32;
    kind = n == 16 ? CipherKind::Aes128 : n == 24 ? CipherKind::Aes192 : CipherKind::Aes256;
  } else if (upper_name == "DES") {
    word = "DES";
    key_ok = n == 8;
    kind = CipherKind::Des;
  } else if (upper_name == "DESEDE" || upper_name == "TRIPLEDES") {
    word = "DESede";
    key_ok = n == 16 || n == 24;
    kind = CipherKind::DesEde3;
    if (n == 16) {
      key3.assign(key.begin(), key.end());
      key3.insert(key3.end(), key.begin(), key.begin() + 8);
      // The span now points into key3, which is declared at function level so that it outlives the
      // cipher run.
      key = key3;
    }
  } else if (upper_name == "BLOWFISH") {
    word = "Blowfish";
    key_ok = n >= 4 && n <= 56;
    kind = CipherKind::Blowfish;
  } else {
    return no_provider(upper_name);
  }
  if (!key_ok) {
    return failure("java/security/InvalidKeyException",
                   std::string("Invalid ") + word + " key length: " + std::to_string(n) + " bytes");
  }
  size_t block = kind <= CipherKind::Aes256 ? 16 : 8;
  // Checked for CBC alone; in ECB mode whatever IV is passed gets ignored.
  if (cbc && iv.size() != block) {
    return failure("java/security/InvalidAlgorithmParameterException",
                   "Wrong IV length: must be " + std::to_string(block) + " bytes long");
  }
  const CryptoLib& lib = crypto_lib();
  const EVP_CIPHER* cipher = (cbc ? lib.cbc : lib.ecb)[size_t(kind)];
  if (!cipher) return no_provider(upper_name);
  std::span<const uint8_t> chaining = cbc ? iv : std::span<const uint8_t>();
  std::string block_text = std::to_string(block);

  if (encrypt) {
    Bytes in;
    std::span<const uint8_t> source = data;
    if (pad) {
      // Between 1 and block bytes, each holding the count. With 16-byte blocks, 13 bytes get 3
      // bytes of value 3, and 16 bytes get a full extra block of value 16, so that decryption can
      // always find a count.
      size_t fill = block - data.size() % block;
      in.reserve(data.size() + fill);
      in.assign(data.begin(), data.end());
      in.insert(in.end(), fill, uint8_t(fill));
      source = in;
    } else if (data.size() % block != 0) {
      return failure("javax/crypto/IllegalBlockSizeException", "Input length not multiple of " + block_text + " bytes");
    }
    Bytes out(source.size());
    if (!run_cipher(cipher, true, key, chaining, source, out.data())) return no_provider(upper_name);
    return out;
  }

  if (data.size() % block != 0) {
    return failure("javax/crypto/IllegalBlockSizeException",
                   pad ? "Input length must be multiple of " + block_text + " when decrypting with padded cipher"
                       : "Input length not multiple of " + block_text + " bytes");
  }
  Bytes out(data.size());
  if (!run_cipher(cipher, false, key, chaining, data, out.data())) return no_provider(upper_name);
  if (pad) {
    // Empty input passes the length check above but has no count byte, so with padding it ends as
    // a bad-padding failure; without padding it gives empty output.
    size_t last = out.empty() ? 0 : out.back();
    bool good = !out.empty() && last >= 1 && last <= block && last <= out.size();
    // Each of the last bytes must equal the count: an ending of 5 3 3 3 loses three bytes, while 3
    // 5 3 is rejected.
    for (size_t k = 0; good && k < last; ++k) good = out[out.size() - 1 - k] == last;
    if (!good) {
      return failure("javax/crypto/BadPaddingException",
                     "Given final block not properly padded. Such issues can arise if a bad key is used during "
                     "decryption.");
    }
    out.resize(out.size() - last);
  }
  return out;
}

bool random_fill(std::span<uint8_t> out) {
  if (out.empty()) return true;
  const CryptoLib& lib = crypto_lib();
  // Drawn into a buffer of its own first, so that out stays untouched if a later chunk fails.
  Bytes drawn(out.size());
  // RAND_bytes_ex takes an int count.
  constexpr size_t kChunk = size_t(1) << 30;
  for (size_t done = 0; done < drawn.size();) {
    size_t n = std::min(kChunk, drawn.size() - done);
    if (RAND_bytes_ex(lib.ctx, drawn.data() + done, n, 0) != 1) return false;
    done += n;
  }
  std::memcpy(out.data(), drawn.data(), drawn.size());
  return true;
}

}  // namespace kv
