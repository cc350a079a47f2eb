/*
 * Builds two self-signed CAs and four server leaves in memory with OpenSSL, then hands them to Qt
 * as PEM text. The first call of shared runs make, which creates each CA before the leaves it
 * signs; leaf pairs a fresh key with a certificate from makeCert and converts both. The main CA is
 * also written to a file for clients that load their trust from disk. The steps guarded by check
 * throw on failure, so no half-built set is handed out.
 */
#include "test_certificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <memory>
#include <stdexcept>

namespace testservice {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

constexpr long kDay = 24 * 3600;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

Key newKey() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "EC key");
  return key;
}

// Both certificates go into the context because some values are computed from them: "hash" digests
// the subject's public key, and "keyid" copies the issuer's subject key identifier. The key must
// therefore be set on cert first, and a CA needs its own identifier before it signs leaves.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stored a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

// A certificate for key, valid from now + from to now + to (seconds), signed by the issuer
// (itself when none). subjectAltName only for leaves.
Cert makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long from, long to,
              const char* altNames) {
  // Grows with each certificate, so no two from the same CA share a serial number.
  static long serial = 1;
  Cert cert(X509_new());
  check(cert != nullptr, "X509_new");
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), from);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), to);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Kavrilo tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // A CA is its own issuer. Its subject name is already filled in here, so the copy below is
  // complete.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (!issuer) {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), signer, NID_subject_alt_name, altNames);
  }
  // Signing comes last because the signature covers all the fields and extensions set above.
  check(X509_sign(cert.get(), issuer ? issuerKey : key, EVP_sha256()) > 0, "sign");
  return cert;
}

QByteArray bioText(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  // The pointer belongs to the BIO; QByteArray copies the bytes, so the text outlives it.
  return QByteArray(data, int(n));
}

QSslCertificate toQt(X509* cert) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(bio.get(), cert);
  return QSslCertificate(bioText(bio.get()), QSsl::Pem);
}

QSslKey toQt(EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  // No cipher and no pass phrase: the PEM is unencrypted, and QSslKey can read it without one.
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  return QSslKey(bioText(bio.get()), QSsl::Ec, QSsl::Pem);
}

Leaf leaf(X509* ca, EVP_PKEY* caKey, long from, long to, const char* altNames) {
  Key key = newKey();
  Cert cert = makeCert(key.get(), "test service", ca, caKey, from, to, altNames);
  Leaf out{toQt(cert.get()), toQt(key.get()), {}};
  out.chain = {out.certificate, toQt(ca)};
  return out;
}

Certificates make() {
  Key caKey = newKey();
  Cert ca = makeCert(caKey.get(), "Kavrilo test CA", nullptr, nullptr, -kDay, 30 * kDay, nullptr);
  Key otherKey = newKey();
  Cert other = makeCert(otherKey.get(), "Unknown test CA", nullptr, nullptr, -kDay, 30 * kDay, nullptr);
  const char* local = "IP:127.0.0.1,DNS:localhost";
  Certificates out;
  out.ca = toQt(ca.get());
  out.valid = leaf(ca.get(), caKey.get(), -kDay, kDay, local);
  // Valid from three days ago until one day ago, so only the dates set it apart from the valid
  // leaf.
  out.expired = leaf(ca.get(), caKey.get(), -3 * kDay, -kDay, local);
  out.wrongHost = leaf(ca.get(), caKey.get(), -kDay, kDay, "DNS:wrong.invalid");
  out.untrusted = leaf(other.get(), otherKey.get(), -kDay, kDay, local);
  // Qt reports unreadable PEM as a null object, not as an error, so it has to be asked for here.
  for (const Leaf* l : {&out.valid, &out.expired, &out.wrongHost, &out.untrusted})
    check(!l->certificate.isNull() && !l->key.isNull(), "Qt could not read a generated certificate");

  // The process id keeps test programs that run side by side from overwriting each other's CA
  // file.
  out.caFile = QDir(QDir::tempPath()).filePath(QStringLiteral("kavrilo-test-ca-%1.pem").arg(QCoreApplication::applicationPid()));
  QFile file(out.caFile);
  check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(out.ca.toPem()) > 0, "CA file");
  return out;
}

}  // namespace

const Certificates& Certificates::shared() {
  // Initialised once, even with several threads calling. If make throws, the next call tries
  // again.
  static const Certificates certificates = make();
  return certificates;
}

}  // namespace testservice
