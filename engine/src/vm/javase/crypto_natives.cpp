// vqx/vm/Crypto: the four static natives under Cipher, Mac, MessageDigest and SecureRandom.
// Byte arrays are copied out of the heap before any work, results are new byte[] objects that
// pass the heap-room test, and a failure leaves every argument as it was.
#include <unicode/ustring.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "vm/gc.h"
#include "vm/heap.h"
#include "vm/javase/crypto.h"
#include "vm/javase/security_natives.h"
#include "vm/objects.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {

namespace {

// The bytes of a byte[]; none for null and for every other object.
std::optional<Bytes> byte_array_arg(const Vm& vm, ObjId ref) {
  if (ref == 0) return std::nullopt;
  const HeapEntry& e = heap_entry(vm.heap, ref);
  // Elements are read as raw bytes below, so an array of another kind must stop here; its length
  // counts elements, not bytes.
  if (e.data.kind() != DataKind::Byte) return std::nullopt;
  const uint8_t* p = e.data.elements<uint8_t>();
  // The result owns its bytes, so callers can allocate or collect afterwards without holding a
  // pointer into the heap.
  return Bytes(p, p + e.data.length());
}

// The room test comes before the allocation and may collect, which is harmless here because bytes
// lives outside the Java heap.
NativeOutcome bytes_result(Vm& vm, CallingThread& caller, const Bytes& bytes) {
  if (!ensure_heap_room(vm, bytes.size(), &caller.frames)) return throw_outcome(vm, caller, "java/lang/OutOfMemoryError");
  ObjId array = alloc_array(vm, vm.byte_array_class, bytes.size());
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(heap_entry(vm.heap, array).data.elements<uint8_t>(), bytes.data(), bytes.size());
  return NativeOutcome::make_ref(array);
}

// Java's String.toUpperCase in the root locale, as UTF-8; a null String gives the empty text.
std::string upper_case_text(const Vm& vm, ObjId name) {
  std::span<const uint16_t> units = string_chars(vm, name);
  if (units.empty()) return {};
  std::vector<UChar> src(units.begin(), units.end());
  // Upper-casing can lengthen text: one unit grows to at most three, as the single ligature U+FB03
  // becomes "FFI". Two units of input thus get room for 2 * 3 + 4 = 10.
  std::vector<UChar> dst(src.size() * 3 + 4);
  UErrorCode status = U_ZERO_ERROR;
  // The empty locale selects the root rules, so "i" becomes "I" even on a host set to Turkish.
  int32_t n = u_strToUpper(dst.data(), int32_t(dst.size()), src.data(), int32_t(src.size()), "", &status);
  if (U_FAILURE(status) || n < 0 || size_t(n) > dst.size()) return utf16_to_string(units);
  return utf16_to_string(std::span<const uint16_t>(reinterpret_cast<const uint16_t*>(dst.data()), size_t(n)));
}

}  // namespace

// vqx/vm/Crypto.digest(Ljava/lang/String;[B)[B
NativeOutcome n_Crypto_digest(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId name = arg_ref(args, 0);
  ObjId data_ref = arg_ref(args, 1);
  auto data = byte_array_arg(vm, data_ref);
  // An empty byte[] passes, since the optional then holds zero bytes; only null or an object that
  // is not a byte[] ends here.
  if (name == 0 || !data) return throw_null_pointer(vm, caller);
  std::string text = string_text(vm, name);
  auto out = digest_bytes(text, *data);
  // The name is matched as given, without upper-casing, so "sha-1" ends here with that text as the
  // message.
  if (!out) return throw_outcome(vm, caller, "java/security/NoSuchAlgorithmException", text);
  return bytes_result(vm, caller, *out);
}

// vqx/vm/Crypto.hmac(Ljava/lang/String;[B[B)[B
NativeOutcome n_Crypto_hmac(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId name = arg_ref(args, 0);
  auto key = byte_array_arg(vm, arg_ref(args, 1));
  auto data = byte_array_arg(vm, arg_ref(args, 2));
  // A zero-length key is a value, not a missing one, and goes on to hmac_bytes.
  if (name == 0 || !key || !data) return throw_null_pointer(vm, caller);
  std::string text = string_text(vm, name);
  auto out = hmac_bytes(text, *key, *data);
  if (!out) return throw_outcome(vm, caller, "java/security/NoSuchAlgorithmException", text);
  return bytes_result(vm, caller, *out);
}

// vqx/vm/Crypto.block(Ljava/lang/String;ZZZ[B[B[B)[B
NativeOutcome n_Crypto_block(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId name = arg_ref(args, 0);
  bool encrypt = arg_int(args, 1) != 0;
  bool cbc = arg_int(args, 2) != 0;
  bool pad = arg_int(args, 3) != 0;
  auto key = byte_array_arg(vm, arg_ref(args, 4));
  auto iv = byte_array_arg(vm, arg_ref(args, 5));
  auto data = byte_array_arg(vm, arg_ref(args, 6));
  // Neither iv nor name is tested: a null iv goes on as zero bytes and a null name as empty text,
  // leaving both for block_crypt to judge.
  if (!key || !data) return throw_null_pointer(vm, caller);
  // The temporary holding the iv lives until the end of this full expression, so the span stays
  // valid throughout the call.
  auto out = block_crypt(upper_case_text(vm, name), encrypt, cbc, pad, *key, iv ? *iv : Bytes(), *data);
  if (!out) return throw_outcome(vm, caller, out.error().cls, out.error().message);
  return bytes_result(vm, caller, *out);
}

// vqx/vm/Crypto.randomBytes([B)V
NativeOutcome n_Crypto_randomBytes(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId target = arg_ref(args, 0);
  if (target == 0) return throw_null_pointer(vm, caller);
  const HeapEntry& e = heap_entry(vm.heap, target);
  // Drawing into a separate buffer keeps the target unchanged if the random source fails.
  Bytes drawn(e.data.is_array() ? e.data.length() : 0);
  if (!random_fill(drawn)) return throw_outcome(vm, caller, "java/lang/RuntimeException", "no system random source");
  HeapEntry& entry = heap_entry(vm.heap, target);
  // Only a byte[] is written; for another kind of array the drawn bytes are dropped and the call
  // returns normally.
  if (entry.data.kind() == DataKind::Byte && !drawn.empty()) {
    std::memcpy(entry.data.elements<uint8_t>(), drawn.data(), drawn.size());
  }
  return NativeOutcome::make_return();
}

}  // namespace kv
