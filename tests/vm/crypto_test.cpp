// Digests, HMAC, block ciphers and random bytes under vqx/vm/Crypto: published known-answer
// vectors (FIPS 180, RFC 2202 and 4231, FIPS 197, SP 800-38A, FIPS 46-3, SP 800-67, Eric
// Young's Blowfish set), the padding and chaining rules, and every failure with its exception.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine_support.h"
#include "vm/heap.h"
#include "vm/javase/crypto.h"
#include "vm/javase/security_natives.h"
#include "vm/objects.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {
namespace {

// Checks the crypto code at two levels. The plain functions take and return byte vectors, and
// their results are compared as hex text with known answers; a refusal comes back as an empty
// result or as an error holding a Java exception class and message. The natives are then called
// directly on a real machine, with arguments placed in its heap and results or thrown objects read
// back from it, which covers null arguments, wrong array types and the passing on of errors.
Bytes hex(std::string_view h) {
  Bytes out;
  // Setting bit 0x20 turns an upper case letter into lower case, so A and a both give 10. Nothing
  // is validated: characters other than hex digits give meaningless values.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  // Takes the digits in pairs, so "69" becomes 0x69. A single digit left at the end is dropped,
  // and an empty string gives no bytes, which the cases use for an absent IV.
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(uint8_t(nibble(h[i]) << 4 | nibble(h[i + 1])));
  return out;
}

// Writes lower case, two digits a byte, because the results are compared as text with the expected
// strings.
std::string to_hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t v : b) {
    out += digits[v >> 4];
    out += digits[v & 15];
  }
  return out;
}

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// data is a view and owns nothing, so the text behind it must outlive the case.
struct DigestCase {
  const char* name;
  std::string_view data;
  const char* want;
};

TEST(Digest, MatchesThePublishedVectors) {
  // Must stay alive as long as the cases that view it. Its length is exactly 15,625 blocks of 64
  // bytes, so the SHA-1 padding needs a further block of its own.
  const std::string million(1'000'000, 'a');
  // The second SHA-1 message has 56 bytes. With the marker byte and the 8-byte length it needs 65,
  // one more than a block holds, so its padding runs into a second block.
  const DigestCase cases[] = {
      {"SHA-1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"SHA-1", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"SHA-1", million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"SHA-256", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"SHA-256", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"SHA-384", "abc",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
      {"SHA-512", "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e"
       "2a9ac94fa54ca49f"},
  };
  for (const DigestCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.data.size()) + " bytes");
    auto got = digest_bytes(c.name, text(c.data));
    // The result is empty for an unknown name, so it has to be checked before it is read.
    ASSERT_TRUE(got);
    EXPECT_EQ(to_hex(*got), c.want);
  }
}

// Names are exact: no lower case, no aliases, and MD5 is not offered at all.
TEST(Digest, KnowsOnlyTheFourExactNames) {
  for (const char* name : {"sha-256", "SHA256", "SHA", "MD5", "SHA-224", ""}) {
    SCOPED_TRACE(name);
    // An unknown name gives an empty result at this level. Turning that into a Java exception is
    // left to the native, as the tests at the end show.
    EXPECT_FALSE(digest_bytes(name, text("abc")));
  }
}

struct HmacCase {
  const char* name;
  Bytes key;
  std::string_view data;
  const char* want;
};

TEST(Hmac, MatchesRfc2202And4231) {
  const Bytes key20(20, 0x0b);
  // Longer than the 64-byte block of SHA-256, so HMAC must first hash this key down to 32 bytes.
  // The shorter keys are padded with zeros instead.
  const Bytes key131(131, 0xaa);
  const HmacCase cases[] = {
      {"HmacSHA1", key20, "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"HmacSHA1", text("Jefe"), "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {"HmacSHA256", key20, "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"HmacSHA256", text("Jefe"), "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"HmacSHA256", key131, "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"HmacSHA384", key20, "Hi There",
       "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6"},
      {"HmacSHA512", key20, "Hi There",
       "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f17"
       "02e696c203a126854"},
      // An empty key is a key like any other.
      {"HmacSHA256", {}, "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
  };
  for (const HmacCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + std::string(c.data));
    auto got = hmac_bytes(c.name, c.key, text(c.data));
    ASSERT_TRUE(got);
    EXPECT_EQ(to_hex(*got), c.want);
  }
  // The name must match in case too, and there is no MD5 form, in line with the digests.
  EXPECT_FALSE(hmac_bytes("HMACSHA256", key20, text("x")));
  EXPECT_FALSE(hmac_bytes("HmacMD5", key20, text("x")));
}

// Key, IV and data are hex strings. The IV is empty for the cases without chaining.
struct BlockCase {
  const char* label;
  const char* name;
  bool cbc;
  const char* key;
  const char* iv;
  const char* plain;
  const char* cipher;
};

// Without padding, encryption gives the vector and decryption gives the plain text back.
TEST(BlockCipher, MatchesThePublishedVectors) {
  // The four-block ECB and CBC cases share key and plain text but differ in the cipher text from
  // the first block on, so a wrong chaining flag cannot pass.
  const BlockCase cases[] = {
      {"FIPS 197 C.1", "AES", false, "000102030405060708090a0b0c0d0e0f", "", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"FIPS 197 C.2", "AES", false, "000102030405060708090a0b0c0d0e0f1011121314151617", "",
       "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"FIPS 197 C.3", "AES", false, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
      {"SP 800-38A F.1.1 ECB-AES128", "AES", false, "2b7e151628aed2a6abf7158809cf4f3c", "",
       "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17"
       "ad2b417be66c3710",
       "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f"
       "8223207104725dd4"},
      {"SP 800-38A F.2.1 CBC-AES128", "AES", true, "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
       "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17"
       "ad2b417be66c3710",
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b273bed6b8e3c1743b7116e69e222295163ff1caa1681fac09"
       "120eca307586e1a7"},
      {"SP 800-38A F.2.5 CBC-AES256", "AES", true, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "000102030405060708090a0b0c0d0e0f", "6bc1bee22e409f96e93d7e117393172a", "f58c4c04d6e5f1ba779eabfb5f7bfbd6"},
      {"FIPS 46-3 (Stallings)", "DES", false, "133457799bbcdff1", "", "0123456789abcdef", "85e813540f0ab405"},
      {"DES \"Now is t\"", "des", false, "0123456789abcdef", "", "4e6f772069732074", "3fa40e8a984d4815"},
      {"SP 800-67 three-key TDEA", "DESede", false, "0123456789abcdef23456789abcdef01456789abcdef0123", "",
       "54686520717566636b2062726f776e20666f78206a756d70", "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900"},
      {"Blowfish zero key", "Blowfish", false, "0000000000000000", "", "0000000000000000", "4ef997456198dd78"},
      {"Blowfish all ones", "BLOWFISH", false, "ffffffffffffffff", "", "ffffffffffffffff", "51866fd5b85ecb8a"},
      {"Blowfish 0123456789abcdef", "Blowfish", false, "0123456789abcdef", "", "1111111111111111", "61f9c3802281b096"},
      {"Blowfish fedcba9876543210", "Blowfish", false, "fedcba9876543210", "", "0123456789abcdef", "0aceab0fc6a0a28d"},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string upper = c.name;
    // The names reach block_crypt in upper case, as the native also passes them. The cast matters
    // because toupper is undefined for negative char values.
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // The three flags are encrypt, chaining and padding, in that order. With padding off the
    // output is as long as the input, so it can equal the vector exactly.
    auto enc = block_crypt(upper, true, c.cbc, false, hex(c.key), hex(c.iv), hex(c.plain));
    ASSERT_TRUE(enc) << enc.error().message;
    EXPECT_EQ(to_hex(*enc), c.cipher);
    // Starts from the published cipher text, not from the result above, so an error made in both
    // directions cannot cancel itself out.
    auto dec = block_crypt(upper, false, c.cbc, false, hex(c.key), hex(c.iv), hex(c.cipher));
    ASSERT_TRUE(dec) << dec.error().message;
    EXPECT_EQ(to_hex(*dec), c.plain);
  }
}

// CTR mode is what GCM builds on: the counter blocks of SP 800-38A F.5.1, encrypted in ECB,
// are the key stream of the vector.
TEST(BlockCipher, EcbOfCounterBlocksGivesTheCtrVector) {
  // Four consecutive 16-byte counters. The first ends in feff, so adding one carries into the next
  // byte and gives ff00, then ff01 and ff02.
  Bytes counters = hex(
      "f0f1f2f3f4f5f6f7f8f9fafbfcfdfefff0f1f2f3f4f5f6f7f8f9fafbfcfdff00f0f1f2f3f4f5f6f7f8f9fafbfcfdff01f0f1f2f3f4f5f6f7"
      "f8f9fafbfcfdff02");
  Bytes plain = hex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17"
      "ad2b417be66c3710");
  // Counter mode encrypts the counters for both directions, so decryption is not used here.
  // Padding is off, which makes the stream exactly as long as the four blocks.
  auto stream = block_crypt("AES", true, false, false, hex("2b7e151628aed2a6abf7158809cf4f3c"), {}, counters);
  ASSERT_TRUE(stream);
  Bytes out(plain.size());
  // For the first byte, 6b combined with the stream byte ec gives 87, the start of the expected
  // text.
  for (size_t i = 0; i < plain.size(); ++i) out[i] = plain[i] ^ (*stream)[i];
  EXPECT_EQ(to_hex(out),
            "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe"
            "03d1792170a0f3009cee");
}

TEST(BlockCipher, PaddingAddsOneToAWholeBlockAndIsCheckedOnDecryption) {
  Bytes key = hex("000102030405060708090a0b0c0d0e0f");
  // The lengths lie on and around the block boundaries, where the amount of padding changes from
  // one byte to a whole block.
  for (size_t n : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(32)}) {
    SCOPED_TRACE(n);
    Bytes plain(n, 0x5a);
    auto enc = block_crypt("AES", true, false, true, key, {}, plain);
    ASSERT_TRUE(enc);
    // Integer division makes the size jump at each boundary: 0 and 15 bytes become 16, 16 and 17
    // become 32, and 32 become 48. Input that fills its last block still grows, since decryption
    // must find padding to remove.
    EXPECT_EQ(enc->size(), (n / 16 + 1) * 16);
    auto dec = block_crypt("AES", false, false, true, key, {}, *enc);
    ASSERT_TRUE(dec);
    EXPECT_EQ(*dec, plain);
  }
  // The last plain byte of a padded block must be 1..16 and repeated that often.
  for (uint8_t last : {uint8_t(0), uint8_t(17), uint8_t(0xff)}) {
    SCOPED_TRACE(int(last));
    // Encrypting without padding gives full control over what the padded decryption will find at
    // the end of the block.
    Bytes block(16, 3);
    block[15] = last;
    auto enc = block_crypt("AES", true, false, false, key, {}, block);
    ASSERT_TRUE(enc);
    auto dec = block_crypt("AES", false, false, true, key, {}, *enc);
    ASSERT_FALSE(dec);
    EXPECT_EQ(dec.error().cls, "javax/crypto/BadPaddingException");
    EXPECT_EQ(dec.error().message,
              "Given final block not properly padded. Such issues can arise if a bad key is used during decryption.");
  }
  // The last byte is 4, a valid count, so bytes 12 to 15 must all be 4. The 5 at index 13 breaks
  // this, which shows that the whole run is compared and not just the last byte.
  Bytes mixed(16, 4);
  mixed[13] = 5;
  auto enc = block_crypt("AES", true, false, false, key, {}, mixed);
  EXPECT_FALSE(block_crypt("AES", false, false, true, key, {}, *enc));
  // Padded encryption yields at least one block, so empty input cannot be its result. It is
  // refused as bad padding, not as a wrong length.
  auto empty = block_crypt("AES", false, false, true, key, {}, {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().cls, "javax/crypto/BadPaddingException");
}

TEST(BlockCipher, TwoKeyTripleDesEqualsTheThreeKeyFormWithK1Repeated) {
  Bytes k16 = hex("0123456789abcdeffedcba9876543210");
  Bytes k24 = k16;
  // Copies the first 8 bytes behind the 16, which gives K1, K2, K1. They are taken from k16
  // because inserting a vector's own range into itself is not allowed.
  k24.insert(k24.end(), k16.begin(), k16.begin() + 8);
  Bytes iv = hex("0001020304050607");
  // 24 bytes are three full DES blocks, so with padding the output has 32 bytes, and chaining and
  // padding are both part of the comparison.
  Bytes plain = text("sixteen bytes!!!and more");
  // Both names must reach the same cipher, and each has to accept both key lengths.
  for (const char* name : {"DESEDE", "TRIPLEDES"}) {
    SCOPED_TRACE(name);
    auto a = block_crypt(name, true, true, true, k16, iv, plain);
    auto b = block_crypt(name, true, true, true, k24, iv, plain);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(*a, *b);
  }
}

// key, iv and data are lengths in bytes, as the refusals depend on sizes and not on contents.
struct FailureCase {
  const char* label;
  const char* name;
  bool encrypt, cbc, pad;
  size_t key, iv, data;
  const char* cls;
  const char* message;
};

TEST(BlockCipher, RefusesWithTheJavaExceptionAndItsText) {
  // Each row breaks one rule and keeps the others, so no row depends on the order of the checks.
  // The lengths lie just outside the bounds, such as 17 bytes for a 16-byte block. The key
  // messages use the Java spelling, so DESEDE is reported as DESede.
  const FailureCase cases[] = {
      {"unknown name", "RC4", true, false, true, 16, 0, 16, "java/security/NoSuchAlgorithmException",
       "Cannot find any provider supporting RC4"},
      {"no name", "", true, false, true, 16, 0, 16, "java/security/NoSuchAlgorithmException",
       "Cannot find any provider supporting "},
      {"AES key", "AES", true, false, true, 15, 0, 16, "java/security/InvalidKeyException",
       "Invalid AES key length: 15 bytes"},
      {"DES key", "DES", true, false, true, 7, 0, 16, "java/security/InvalidKeyException",
       "Invalid DES key length: 7 bytes"},
      {"DESede key", "DESEDE", true, false, true, 8, 0, 16, "java/security/InvalidKeyException",
       "Invalid DESede key length: 8 bytes"},
      {"Blowfish short key", "BLOWFISH", true, false, true, 3, 0, 16, "java/security/InvalidKeyException",
       "Invalid Blowfish key length: 3 bytes"},
      {"Blowfish long key", "BLOWFISH", true, false, true, 57, 0, 16, "java/security/InvalidKeyException",
       "Invalid Blowfish key length: 57 bytes"},
      {"CBC without IV", "AES", true, true, true, 16, 0, 16, "java/security/InvalidAlgorithmParameterException",
       "Wrong IV length: must be 16 bytes long"},
      {"CBC short IV", "DES", true, true, true, 8, 7, 16, "java/security/InvalidAlgorithmParameterException",
       "Wrong IV length: must be 8 bytes long"},
      {"unpadded encryption", "AES", true, false, false, 16, 0, 17, "javax/crypto/IllegalBlockSizeException",
       "Input length not multiple of 16 bytes"},
      {"unpadded decryption", "DES", false, false, false, 8, 0, 9, "javax/crypto/IllegalBlockSizeException",
       "Input length not multiple of 8 bytes"},
      {"padded decryption", "AES", false, false, true, 16, 0, 17, "javax/crypto/IllegalBlockSizeException",
       "Input length must be multiple of 16 when decrypting with padded cipher"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Key, IV and data are filled with different constant bytes. The values play no part in the
    // outcome.
    auto r = block_crypt(c.name, c.encrypt, c.cbc, c.pad, Bytes(c.key, 1), Bytes(c.iv, 2), Bytes(c.data, 3));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().cls, c.cls);
    EXPECT_EQ(r.error().message, c.message);
  }
  // Blowfish keys of 4 and 56 bytes are the bounds that work; ECB ignores any IV.
  EXPECT_TRUE(block_crypt("BLOWFISH", true, false, true, Bytes(4, 1), {}, Bytes(8, 0)));
  EXPECT_TRUE(block_crypt("BLOWFISH", true, false, true, Bytes(56, 1), {}, Bytes(8, 0)));
  // An IV of 5 bytes fits no block size. It passes because chaining is off, while the same fault
  // with chaining on is an error in the table above.
  EXPECT_TRUE(block_crypt("AES", true, false, true, Bytes(16, 1), Bytes(5, 0), Bytes(8, 0)));
}

TEST(RandomFill, FillsEveryByteAndDiffersBetweenCalls) {
  // Both buffers start as zeros and are therefore equal, so a fill that did nothing would fail the
  // inequality below.
  Bytes a(4096), b(4096);
  ASSERT_TRUE(random_fill(a));
  ASSERT_TRUE(random_fill(b));
  EXPECT_NE(a, b);
  // Each byte value shows up: 4096 draws leave none of 256 values out but with odds of 1e-4.
  std::array<int, 256> seen{};
  for (uint8_t v : a) seen[v]++;
  int missing = 0;
  // Adds 1 for each byte value that did not occur. One absent value is tolerated, which keeps the
  // test from failing by chance.
  for (int n : seen) missing += n == 0;
  EXPECT_LE(missing, 1);
}

// The natives read their arguments out of the heap and hand results back as new byte arrays.
class CryptoNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    // A new machine for each test, with its own heap. If it cannot be built, the ASSERT in SetUp
    // keeps the test body from running on a null pointer.
    vm = test::classlib_machine();
    ASSERT_TRUE(vm);
  }

  ObjId bytes(const Bytes& b) {
    ObjId a = alloc_array(*vm, vm->byte_array_class, b.size());
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!b.empty()) std::memcpy(heap_entry(vm->heap, a).data.elements<uint8_t>(), b.data(), b.size());
    return a;
  }

  ObjId str(std::string_view s) { return make_string_utf8(*vm, s); }

  // Copies the elements out of the heap, so the result stays valid whatever the machine does
  // afterwards.
  Bytes array_bytes(ObjId a) {
    const HeapEntry& e = heap_entry(vm->heap, a);
    const uint8_t* p = e.data.elements<uint8_t>();
    return Bytes(p, p + e.data.length());
  }

  // Turns an outcome into text: the class name with slashes, then a colon and the message if there
  // is one. A null message leaves the class name alone, which is how the NullPointerException
  // cases read.
  std::string thrown(const NativeOutcome& o) {
    if (o.kind != NativeOutcome::Throw) return "no throw";
    std::string out = *vm->classes[heap_entry(vm->heap, o.thrown).cls].name;
    // Reads the message straight from its slot in the throwable, so no Java code has to run.
    Value m = get_field(*vm, o.thrown, vm->throwable_message_slot);
    if (m.is_ref() && m.ref != 0) out += ": " + string_text(*vm, m.ref);
    return out;
  }

  NativeOutcome call(NativeFn fn, std::vector<Value> args) {
    // The native is called as a plain function with an empty list of frames, so no bytecode runs
    // around it.
    CallingThread caller{frames, 0};
    return fn(*vm, caller, args);
  }

  static Value ref(ObjId o) { return Value::make_ref(o); }
  static Value i(int32_t v) { return Value::make_int(v); }

  std::unique_ptr<Vm> vm;
  std::vector<Frame> frames;
};

TEST_F(CryptoNatives, DigestAndHmacReturnNewArraysAndNameUnknownNamesAsGiven) {
  NativeOutcome d = call(n_Crypto_digest, {ref(str("SHA-256")), ref(bytes(text("abc")))});
  ASSERT_EQ(d.kind, NativeOutcome::Return);
  EXPECT_EQ(to_hex(array_bytes(d.result->ref)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The native does not adjust the name, so lower case is unknown here too, and the message is the
  // name exactly as passed in.
  EXPECT_EQ(thrown(call(n_Crypto_digest, {ref(str("sha-256")), ref(bytes({}))})),
            "java/security/NoSuchAlgorithmException: sha-256");
  EXPECT_EQ(thrown(call(n_Crypto_digest, {ref(str("MD5")), ref(bytes({}))})),
            "java/security/NoSuchAlgorithmException: MD5");
  EXPECT_EQ(thrown(call(n_Crypto_digest, {ref(0), ref(bytes({}))})), "java/lang/NullPointerException");
  // An int[] is no byte array: it counts as missing.
  ObjId ints = alloc_array(*vm, *load_class(*vm, "[I"), 3);
  EXPECT_EQ(thrown(call(n_Crypto_digest, {ref(str("SHA-1")), ref(ints)})), "java/lang/NullPointerException");
  NativeOutcome h = call(n_Crypto_hmac, {ref(str("HmacSHA1")), ref(bytes(text("Jefe"))),
                                         ref(bytes(text("what do ya want for nothing?")))});
  ASSERT_EQ(h.kind, NativeOutcome::Return);
  EXPECT_EQ(to_hex(array_bytes(h.result->ref)), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  // The missing key is reported before the unknown name.
  EXPECT_EQ(thrown(call(n_Crypto_hmac, {ref(str("nope")), ref(0), ref(bytes({}))})), "java/lang/NullPointerException");
  // An empty key is present, unlike the null key above, so the check gets as far as the name.
  EXPECT_EQ(thrown(call(n_Crypto_hmac, {ref(str("nope")), ref(bytes({})), ref(bytes({}))})),
            "java/security/NoSuchAlgorithmException: nope");
}

TEST_F(CryptoNatives, BlockUpperCasesTheNameAndTakesAMissingIvAsEmpty) {
  Bytes key = hex("000102030405060708090a0b0c0d0e0f");
  // The arguments are name, encrypt, chaining, padding, key, IV and data, with the flags as ints.
  // The null IV does no harm here because chaining is off.
  NativeOutcome e = call(n_Crypto_block, {ref(str("aes")), i(1), i(0), i(0), ref(bytes(key)), ref(0),
                                          ref(bytes(hex("00112233445566778899aabbccddeeff")))});
  ASSERT_EQ(e.kind, NativeOutcome::Return);
  EXPECT_EQ(to_hex(array_bytes(e.result->ref)), "69c4e0d86a7b0430d8cdb78070b4c55a");
  // With chaining on, the null IV counts as zero bytes long, so the error concerns its length and
  // is no NullPointerException.
  EXPECT_EQ(thrown(call(n_Crypto_block, {ref(str("aes")), i(1), i(1), i(1), ref(bytes(key)), ref(0), ref(bytes({}))})),
            "java/security/InvalidAlgorithmParameterException: Wrong IV length: must be 16 bytes long");
  // A null name is treated as an empty one and ends in the unknown algorithm error, whereas the
  // digest native throws a NullPointerException for it.
  EXPECT_EQ(thrown(call(n_Crypto_block, {ref(0), i(1), i(0), i(1), ref(bytes(key)), ref(0), ref(bytes({}))})),
            "java/security/NoSuchAlgorithmException: Cannot find any provider supporting ");
  EXPECT_EQ(thrown(call(n_Crypto_block, {ref(str("blowfish")), i(1), i(0), i(1), ref(bytes(Bytes(3, 0))), ref(0),
                                         ref(bytes({}))})),
            "java/security/InvalidKeyException: Invalid Blowfish key length: 3 bytes");
  EXPECT_EQ(thrown(call(n_Crypto_block, {ref(str("AES")), i(1), i(0), i(1), ref(0), ref(0), ref(bytes({}))})),
            "java/lang/NullPointerException");
  // 16 bytes padded become 32, nothing becomes one block.
  NativeOutcome p = call(n_Crypto_block, {ref(str("AES")), i(1), i(0), i(1), ref(bytes(key)), ref(0), ref(bytes(Bytes(16, 0)))});
  EXPECT_EQ(heap_entry(vm->heap, p.result->ref).data.length(), 32u);
  p = call(n_Crypto_block, {ref(str("AES")), i(1), i(0), i(1), ref(bytes(key)), ref(0), ref(bytes({}))});
  EXPECT_EQ(heap_entry(vm->heap, p.result->ref).data.length(), 16u);
}

TEST_F(CryptoNatives, RandomBytesFillsByteArraysAndLeavesOtherArraysAlone) {
  ObjId b = bytes(Bytes(64, 0));
  ASSERT_EQ(call(n_Crypto_randomBytes, {ref(b)}).kind, NativeOutcome::Return);
  // The bytes are written into the array passed in, so the same reference is read again. 64 random
  // bytes that are all zero are too unlikely to matter.
  EXPECT_NE(array_bytes(b), Bytes(64, 0));
  ObjId ints = alloc_array(*vm, *load_class(*vm, "[I"), 4);
  // An array of another type is accepted and ignored, while the digest native throws for it. The
  // loop below confirms that its zeros are untouched.
  ASSERT_EQ(call(n_Crypto_randomBytes, {ref(ints)}).kind, NativeOutcome::Return);
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(heap_entry(vm->heap, ints).data.elements<int32_t>()[k], 0);
  EXPECT_EQ(thrown(call(n_Crypto_randomBytes, {ref(0)})), "java/lang/NullPointerException");
}

}  // namespace
}  // namespace kv
