#include "vm/javase/cert_check.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <climits>
#include <memory>

#include "result.h"
#include "vm/javase/trust_anchors.h"

namespace kv {

namespace {

// Six intermediates at most between the end-entity certificate and its anchor, as the web PKI
// needs; deeper chains are refused before any signature is checked.
constexpr int kMaxIntermediates = 6;
// Security level 2: RSA and DH keys of 2048 bits and more, elliptic curves of 224 bits and
// more, no SHA-1 signatures.
constexpr int kAuthLevel = 2;

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

struct StackFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
using X509Stack = std::unique_ptr<STACK_OF(X509), StackFree>;

struct StoreFree {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreCtxFree {
  void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};

// Clears the thread's OpenSSL error queue when the check ends, however it ends.
struct ErrorQueueGuard {
  ~ErrorQueueGuard() { ERR_clear_error(); }
};

// The reason of the first queued OpenSSL error, or the fallback.
std::string openssl_reason(const char* fallback) {
  unsigned long e = ERR_peek_error();
  const char* reason = e ? ERR_reason_error_string(e) : nullptr;
  ERR_clear_error();
  return reason ? reason : fallback;
}

// One whole DER certificate, nothing before or after it.
Result<X509Ptr, std::string> parse_certificate(std::span<const uint8_t> der) {
  if (der.empty()) return Err<std::string>{"empty certificate"};
  if (der.size() > size_t(LONG_MAX)) return Err<std::string>{"certificate too large"};
  const unsigned char* p = der.data();
  X509Ptr x(d2i_X509(nullptr, &p, long(der.size())));
  if (!x) return Err<std::string>{openssl_reason("malformed certificate")};
  if (p != der.data() + der.size()) return Err<std::string>{"trailing data after certificate"};
  // Decoding the extensions now makes a certificate with broken ones fail here, not later.
  if (X509_check_purpose(x.get(), -1, 0) != 1 || (X509_get_extension_flags(x.get()) & EXFLAG_INVALID)) {
    return Err<std::string>{openssl_reason("invalid certificate extensions")};
  }
  return x;
}

// An anchor's own validity period is not judged: only the end-entity certificate and the
// intermediates must be within theirs.
int verify_callback(int ok, X509_STORE_CTX* ctx) {
  if (ok) return ok;
  int err = X509_STORE_CTX_get_error(ctx);
  if (err != X509_V_ERR_CERT_HAS_EXPIRED && err != X509_V_ERR_CERT_NOT_YET_VALID) return ok;
  STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx);
  int depth = X509_STORE_CTX_get_error_depth(ctx);
  int top = chain ? sk_X509_num(chain) - 1 : -1;
  bool top_is_anchor = chain && X509_STORE_CTX_get_num_untrusted(ctx) <= top;
  if (depth > 0 && depth == top && top_is_anchor) return 1;
  return ok;
}

bool is_dns_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_dns_name(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  if (name.empty() || name.size() > 253) return false;
  bool last_all_digits = false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('.', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view label = name.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    last_all_digits = true;
    for (char c : label) {
      if (!is_dns_char(c)) return false;
      if (c < '0' || c > '9') last_all_digits = false;
    }
    start = end + 1;
  }
  // A name ending in a numeric label would read as an address.
  return !last_all_digits;
}

}  // namespace

size_t builtin_anchor_count() { return builtin_anchor_table().size(); }

bool is_ip_literal(std::string_view host) {
  std::string text(host);
  unsigned char buf[16];
  return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

bool is_valid_server_name(std::string_view host) {
  if (host.find('\0') != std::string_view::npos) return false;
  return is_dns_name(host) || is_ip_literal(host);
}

std::optional<std::string> verify_chain(std::span<const Bytes> chain, const std::vector<Bytes>* roots) {
  ErrorQueueGuard guard;
  if (chain.empty()) return "empty certificate chain";
  auto leaf = parse_certificate(chain[0]);
  if (!leaf) return "bad certificate: " + leaf.error();

  std::unique_ptr<X509_STORE, StoreFree> own_store;
  X509_STORE* store = nullptr;
  if (roots) {
    own_store.reset(X509_STORE_new());
    if (!own_store) return "out of memory";
    for (const Bytes& root : *roots) {
      auto anchor = parse_certificate(root);
      if (!anchor) return "bad trust anchor: " + anchor.error();
      X509_STORE_add_cert(own_store.get(), anchor->get());
    }
    ERR_clear_error();  // a root given twice is not an error
    store = own_store.get();
  } else {
    store = load_trust_anchors();
    if (!store) return "out of memory";
  }

  // Intermediates that do not parse cannot be on any path; they are left out.
  X509Stack intermediates(sk_X509_new_null());
  if (!intermediates) return "out of memory";
  for (size_t k = 1; k < chain.size(); ++k) {
    auto x = parse_certificate(chain[k]);
    if (x && sk_X509_push(intermediates.get(), x->get()) > 0) x->release();
  }
  ERR_clear_error();

  std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store, leaf->get(), intermediates.get()) != 1) return "out of memory";
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
  X509_VERIFY_PARAM_set_trust(param, X509_TRUST_SSL_SERVER);
  X509_VERIFY_PARAM_set_depth(param, kMaxIntermediates);
  X509_VERIFY_PARAM_set_auth_level(param, kAuthLevel);
  // An anchor need not be self-signed: any given root ends a path.
  X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
  X509_STORE_CTX_set_verify_cb(ctx.get(), verify_callback);
  if (X509_verify_cert(ctx.get()) == 1) return std::nullopt;
  int err = X509_STORE_CTX_get_error(ctx.get());
  if (err == X509_V_OK) return openssl_reason("certificate verification failed");
  return std::string(X509_verify_cert_error_string(err));
}

bool verify_host_name(std::span<const uint8_t> cert, std::string_view host) {
  ErrorQueueGuard guard;
  auto x = parse_certificate(cert);
  if (!x) return false;
  if (host.find('\0') != std::string_view::npos) return false;
  std::string text(host);
  if (is_ip_literal(host)) return X509_check_ip_asc(x->get(), text.c_str(), 0) == 1;
  if (!is_dns_name(host)) return false;
  if (text.back() == '.') text.pop_back();
  unsigned int flags = X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS;
  return X509_check_host(x->get(), text.data(), text.size(), flags, nullptr) == 1;
}

std::optional<std::string> check_certificate(std::span<const uint8_t> cert) {
  ErrorQueueGuard guard;
  auto x = parse_certificate(cert);
  if (!x) return x.error();
  return std::nullopt;
}

}  // namespace kv
