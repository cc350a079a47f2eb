// The natives of vqx/vm/Crypto (digests, HMAC, block ciphers, random bytes) and vqx/vm/Tls
// (certificate chain, host-name and certificate checks): rows 0-3 and 10-12 of the Java SE
// native table. All static; arguments are read with their kind checks first, then a missing
// argument gives NullPointerException without a message.
#pragma once

#include <span>

#include "vm/native.h"

namespace kv {

NativeOutcome n_Crypto_digest(Vm& vm, CallingThread& caller, std::span<const Value> args);
NativeOutcome n_Crypto_hmac(Vm& vm, CallingThread& caller, std::span<const Value> args);
NativeOutcome n_Crypto_block(Vm& vm, CallingThread& caller, std::span<const Value> args);
NativeOutcome n_Crypto_randomBytes(Vm& vm, CallingThread& caller, std::span<const Value> args);

NativeOutcome n_Tls_verifyChain(Vm& vm, CallingThread& caller, std::span<const Value> args);
NativeOutcome n_Tls_verifyHost(Vm& vm, CallingThread& caller, std::span<const Value> args);
NativeOutcome n_Tls_checkCertificate(Vm& vm, CallingThread& caller, std::span<const Value> args);

}  // namespace kv
