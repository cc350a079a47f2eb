// Certificates made at test time: keys (P-256, or RSA where a test needs one), and
// certificates with the fields the checks look at: names, validity, CA flag, key usage,
// extended key usage, name constraints, and a filler extension to make one as large as wanted.
// Everything is freed by the owning objects.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::test {

using Bytes = std::vector<uint8_t>;

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using CertPtr = std::unique_ptr<X509, X509Free>;

inline KeyPtr ec_key() { return KeyPtr(EVP_EC_gen("P-256")); }
inline KeyPtr rsa_key(unsigned bits) { return KeyPtr(EVP_RSA_gen(bits)); }

struct CertSpec {
  std::string cn = "test";
  std::vector<std::string> dns;   // subject alternative DNS names
  std::vector<std::string> ips;   // subject alternative IP addresses
  bool ca = false;
  long not_before = -3600;        // seconds from now
  long not_after = 86400;
  std::string eku;                // e.g. "serverAuth" or "clientAuth"; empty: no extension
  std::string permitted_dns;      // a name constraint, e.g. "allowed.test"; empty: none
  size_t filler = 0;              // bytes of an extra non-critical extension
  const EVP_MD* digest = nullptr; // default SHA-256
};

struct TestCert {
  CertPtr cert;
  KeyPtr key;
};

inline void add_ext(X509* x, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, x, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (ext) {
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  }
}

// A certificate for the key, signed by the issuer (self-signed when there is none).
inline TestCert make_cert(const CertSpec& spec, KeyPtr key, const TestCert* issuer = nullptr) {
  static long serial = 1000;
  CertPtr x(X509_new());
  X509_set_version(x.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), ++serial);
  X509_gmtime_adj(X509_getm_notBefore(x.get()), spec.not_before);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), spec.not_after);
  X509_set_pubkey(x.get(), key.get());
  X509_NAME* name = X509_get_subject_name(x.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(spec.cn.c_str()), -1,
                             -1, 0);
  X509* signer_cert = issuer ? issuer->cert.get() : x.get();
  EVP_PKEY* signer_key = issuer ? issuer->key.get() : key.get();
  X509_set_issuer_name(x.get(), X509_get_subject_name(signer_cert));
  add_ext(x.get(), signer_cert, NID_basic_constraints, spec.ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  add_ext(x.get(), signer_cert, NID_key_usage,
          spec.ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
  add_ext(x.get(), signer_cert, NID_subject_key_identifier, "hash");
  if (issuer) add_ext(x.get(), signer_cert, NID_authority_key_identifier, "keyid");
  std::string san;
  for (const std::string& d : spec.dns) san += (san.empty() ? "" : ",") + std::string("DNS:") + d;
  for (const std::string& ip : spec.ips) san += (san.empty() ? "" : ",") + std::string("IP:") + ip;
  if (!san.empty()) add_ext(x.get(), signer_cert, NID_subject_alt_name, san);
  if (!spec.eku.empty()) add_ext(x.get(), signer_cert, NID_ext_key_usage, spec.eku);
  if (!spec.permitted_dns.empty()) {
    add_ext(x.get(), signer_cert, NID_name_constraints, "critical,permitted;DNS:" + spec.permitted_dns);
  }
  if (spec.filler > 0) {
    // A private, non-critical extension: an OCTET STRING of filler bytes.
    ASN1_OBJECT* oid = OBJ_txt2obj("1.3.6.1.4.1.55555.1", 1);
    ASN1_OCTET_STRING* data = ASN1_OCTET_STRING_new();
    std::string fill(spec.filler, 'x');
    ASN1_OCTET_STRING_set(data, reinterpret_cast<const unsigned char*>(fill.data()), int(fill.size()));
    X509_EXTENSION* ext = X509_EXTENSION_create_by_OBJ(nullptr, oid, 0, data);
    X509_add_ext(x.get(), ext, -1);
    X509_EXTENSION_free(ext);
    ASN1_OCTET_STRING_free(data);
    ASN1_OBJECT_free(oid);
  }
  X509_sign(x.get(), signer_key, spec.digest ? spec.digest : EVP_sha256());
  return TestCert{std::move(x), std::move(key)};
}

inline Bytes der_of(X509* x) {
  int n = i2d_X509(x, nullptr);
  Bytes out(size_t(n > 0 ? n : 0));
  unsigned char* p = out.data();
  if (n > 0) i2d_X509(x, &p);
  return out;
}

inline std::string pem_of(X509* x) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, x);
  char* data = nullptr;
  long n = BIO_get_mem_data(b, &data);
  std::string out(data, size_t(n));
  BIO_free(b);
  return out;
}

inline std::string key_pem_of(EVP_PKEY* k) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(b, &data);
  std::string out(data, size_t(n));
  BIO_free(b);
  return out;
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A root, an intermediate under it and server certificates under the intermediate.
struct TestPki {
  TestCert root;
  TestCert intermediate;

  TestPki() {
    CertSpec r;
    r.cn = "Kavrilo Test Root";
    r.ca = true;
    r.not_after = 30L * 86400;
    root = make_cert(r, ec_key());
    CertSpec i;
    i.cn = "Kavrilo Test Intermediate";
    i.ca = true;
    i.not_after = 30L * 86400;
    intermediate = make_cert(i, ec_key(), &root);
  }

  TestCert leaf(CertSpec spec) const { return make_cert(spec, ec_key(), &intermediate); }

  static CertSpec server(std::vector<std::string> dns, std::vector<std::string> ips = {}) {
    CertSpec s;
    s.cn = dns.empty() ? "server" : dns[0];
    s.dns = std::move(dns);
    s.ips = std::move(ips);
    s.eku = "serverAuth";
    return s;
  }
};

}  // namespace kv::test
