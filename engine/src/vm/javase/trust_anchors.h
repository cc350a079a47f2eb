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

// While it lives, the built-in store also trusts one more root (DER): tests that run their own
// servers trust their own root this way, and no other test trusts it afterwards. A root the
// store holds already is left in it.
class ExtraTrustAnchor {
 public:
  ExtraTrustAnchor(const unsigned char* der, size_t size);
  ~ExtraTrustAnchor();
  ExtraTrustAnchor(const ExtraTrustAnchor&) = delete;
  ExtraTrustAnchor& operator=(const ExtraTrustAnchor&) = delete;

  // False when the bytes are no certificate.
  bool trusted() const { return trusted_; }

 private:
  X509* added_ = nullptr;  // the root this object put into the store, to take out again
  bool trusted_ = false;
};

}  // namespace kv
