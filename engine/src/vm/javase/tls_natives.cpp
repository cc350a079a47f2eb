// vqx/vm/Tls: the chain, host-name and certificate checks that TrustManagerImpl,
// DefaultHostnameVerifier and CertificateFactory call. Only missing arguments throw; every
// other problem is a result (a text, or false).
#include <optional>
#include <string>
#include <vector>

#include "vm/heap.h"
#include "vm/javase/cert_check.h"
#include "vm/javase/security_natives.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {

namespace {

std::optional<Bytes> byte_array_copy(const Vm& vm, ObjId ref) {
  if (ref == 0) return std::nullopt;
  const HeapEntry& e = heap_entry(vm.heap, ref);
  if (e.data.kind() != DataKind::Byte) return std::nullopt;
  const uint8_t* p = e.data.elements<uint8_t>();
  return Bytes(p, p + e.data.length());
}

// The byte arrays of a byte[][] in order, null elements and elements of other kinds skipped;
// none for null and for anything but an array of references.
std::optional<std::vector<Bytes>> read_byte_arrays(const Vm& vm, ObjId ref) {
  if (ref == 0) return std::nullopt;
  const HeapEntry& e = heap_entry(vm.heap, ref);
  if (e.data.kind() != DataKind::Ref) return std::nullopt;
  std::vector<ObjId> elements(e.data.elements<ObjId>(), e.data.elements<ObjId>() + e.data.length());
  std::vector<Bytes> out;
  out.reserve(elements.size());
  for (ObjId element : elements) {
    if (auto bytes = byte_array_copy(vm, element)) out.push_back(std::move(*bytes));
  }
  return out;
}

NativeOutcome text_or_null(Vm& vm, const std::optional<std::string>& text) {
  return NativeOutcome::make_ref(text ? make_string_utf8(vm, *text) : 0);
}

}  // namespace

// vqx/vm/Tls.verifyChain([[B[[B)Ljava/lang/String;
NativeOutcome n_Tls_verifyChain(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  ObjId chain_ref = arg_ref(args, 0);
  ObjId roots_ref = arg_ref(args, 1);
  auto chain = read_byte_arrays(vm, chain_ref);
  if (!chain) return throw_null_pointer(vm, caller);
  auto roots = read_byte_arrays(vm, roots_ref);
  return text_or_null(vm, verify_chain(*chain, roots ? &*roots : nullptr));
}

// vqx/vm/Tls.verifyHost([BLjava/lang/String;)Z
NativeOutcome n_Tls_verifyHost(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  auto cert = byte_array_copy(vm, arg_ref(args, 0));
  ObjId host = arg_ref(args, 1);
  if (!cert || host == 0) return throw_null_pointer(vm, caller);
  return NativeOutcome::make_bool(verify_host_name(*cert, string_text(vm, host)));
}

// vqx/vm/Tls.checkCertificate([B)Ljava/lang/String;
NativeOutcome n_Tls_checkCertificate(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  auto cert = byte_array_copy(vm, arg_ref(args, 0));
  if (!cert) return throw_null_pointer(vm, caller);
  return text_or_null(vm, check_certificate(*cert));
}

}  // namespace kv
