#include "vm/javase/trust_anchors.h"

#include <openssl/err.h>
#include <openssl/x509.h>

namespace kv {

namespace {

#include "trust_anchors.inc"

}  // namespace

std::span<const AnchorDer> builtin_anchor_table() { return kBuiltinAnchors; }

X509_STORE* load_trust_anchors() {
  static X509_STORE* const store = [] {
    X509_STORE* s = X509_STORE_new();
    if (!s) return s;
    for (const AnchorDer& a : kBuiltinAnchors) {
      const unsigned char* p = a.der;
      X509* x = d2i_X509(nullptr, &p, long(a.size));
      if (!x) continue;
      X509_STORE_add_cert(s, x);
      X509_free(x);
    }
    ERR_clear_error();
    return s;
  }();
  return store;
}

bool add_trust_anchor(const unsigned char* der, size_t size) {
  X509_STORE* store = load_trust_anchors();
  const unsigned char* p = der;
  X509* x = d2i_X509(nullptr, &p, long(size));
  bool added = store && x && X509_STORE_add_cert(store, x) == 1;
  X509_free(x);
  ERR_clear_error();
  return added;
}

}  // namespace kv
