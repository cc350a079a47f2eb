/*
 * Turns the compiled-in DER table into one OpenSSL store shared by the whole process, and lets an
 * ExtraTrustAnchor add a root to it for its own lifetime. Constructor and destructor look
 * certificates up with held_object, which walks the store's object list and so needs the lock held
 * around it.
 */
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
      // The store took its own reference, so this drops the parser's.
      X509_free(x);
    }
    // Failed parses leave entries in the thread's error queue, which a later TLS call could take
    // for its own.
    ERR_clear_error();
    return s;
  }();
  return store;
}

namespace {

// The store's own object of that certificate, or null; under the store's lock.
X509_OBJECT* held_object(X509_STORE* store, X509* x) {
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
  for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
    X509_OBJECT* o = sk_X509_OBJECT_value(objects, i);
    X509* held = X509_OBJECT_get0_X509(o);
    if (held != nullptr && X509_cmp(held, x) == 0) return o;
  }
  return nullptr;
}

}  // namespace

ExtraTrustAnchor::ExtraTrustAnchor(const unsigned char* der, size_t size) {
  X509_STORE* store = load_trust_anchors();
  const unsigned char* p = der;
  X509* x = d2i_X509(nullptr, &p, long(size));
  if (store && x) {
    X509_STORE_lock(store);
    const bool held = held_object(store, x) != nullptr;
    // X509_STORE_add_cert takes this lock itself, so it is released first.
    X509_STORE_unlock(store);
    if (held) {
      trusted_ = true;
    } else if (X509_STORE_add_cert(store, x) == 1) {
      trusted_ = true;
      added_ = x;
      x = nullptr;
    }
  }
  X509_free(x);
  ERR_clear_error();
}

ExtraTrustAnchor::~ExtraTrustAnchor() {
  if (!added_) return;
  X509_STORE* store = load_trust_anchors();
  X509_STORE_lock(store);
  if (X509_OBJECT* o = held_object(store, added_)) {
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
    sk_X509_OBJECT_delete_ptr(objects, o);
    // Drops the store's reference; the one kept in added_ goes below.
    X509_OBJECT_free(o);
  }
  X509_STORE_unlock(store);
  X509_free(added_);
}

}  // namespace kv
