// The built-in web trust anchors: the roots of the public web PKI, taken from the system's
// Mozilla bundle at build time into a fixed table (name constraints that the root program
// imposes from outside a root are written into its certificate there). The store made from
// them is built once per process, on first use, and only read afterwards; OpenSSL stores are
// safe to verify against from several threads.
#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <span>

namespace kv {

struct AnchorDer {
  const unsigned char* der;
  size_t size;
};

std::span<const AnchorDer> builtin_anchor_table();

// Null only when memory ran out; an anchor of the table that does not parse is left out.
X509_STORE* load_trust_anchors();

// Adds one root (DER) to the built-in store for the rest of the process: tests that run
// their own servers trust their own root this way. False when the bytes are no certificate.
bool add_trust_anchor(const unsigned char* der, size_t size);

}  // namespace kv
