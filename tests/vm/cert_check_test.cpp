// Certificate chain, host-name and certificate checks, with certificates made at test time:
// the paths that pass, every reason a path fails (with the verifier's text), anchors as the
// web PKI uses them (validity and signature of the anchor itself not judged, name
// constraints applied), hostile inputs (50-certificate chains, a 1 MB certificate, garbage),
// and the natives' argument rules.
#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "machine_support.h"
#include "test_pki.h"
#include "vm/heap.h"
#include "vm/javase/cert_check.h"
#include "vm/javase/security_natives.h"
#include "vm/javase/trust_anchors.h"
#include "vm/objects.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {
namespace {

using test::CertSpec;
using test::der_of;
using test::TestCert;
using test::TestPki;

// Builds certificates in memory, encodes them as DER and compares the optional text that the
// checks give back, where an empty optional means accepted. The helper below takes a chain leaf
// first and passes a null root list on as null, which selects the built-in anchors, while an empty
// list leaves nothing to trust. The fixtures make a new PKI for each test. The anchor tests look
// into the shared store itself, so their counts hold only if an extra anchor is gone once its hook
// ends. The last group reaches the checks through the natives, with arrays and strings placed on a
// VM heap.
std::optional<std::string> verify(const std::vector<const TestCert*>& chain, const std::vector<const TestCert*>* roots) {
  std::vector<Bytes> c;
  for (const TestCert* t : chain) c.push_back(der_of(t->cert.get()));
  if (!roots) return verify_chain(c, nullptr);
  std::vector<Bytes> r;
  for (const TestCert* t : *roots) r.push_back(der_of(t->cert.get()));
  return verify_chain(c, &r);
}

// googletest makes a new fixture object for each test, so no test sees keys or certificates of
// another, and each pays for making its own.
class CertCheck : public ::testing::Test {
 protected:
  TestPki pki;
  // Points into pki, so it is valid exactly as long as the fixture. Tests that want other anchors
  // build their own list and leave this one alone.
  std::vector<const TestCert*> roots{&pki.root};
};

TEST_F(CertCheck, AChainToAGivenRootIsTrustedWithIntermediatesInAnyOrder) {
  TestCert leaf = pki.leaf(TestPki::server({"localhost"}, {"127.0.0.1"}));
  EXPECT_EQ(verify({&leaf, &pki.intermediate}, &roots), std::nullopt);
  // With no issuer argument the certificate signs itself, so it has no link to the leaf or to the
  // root.
  TestCert stray = test::make_cert(CertSpec{}, test::ec_key());
  // The stray sits between the leaf and its issuer, and the root is sent along too. The issuer
  // therefore has to be searched for by name and signature; taking the next element as the issuer
  // would fail here.
  EXPECT_EQ(verify({&leaf, &stray, &pki.intermediate, &pki.root}, &roots), std::nullopt);
  // The intermediate itself may serve as the anchor.
  std::vector<const TestCert*> mid{&pki.intermediate};
  // OpenSSL by default wants a path to end at a self-signed root. The intermediate is signed by
  // the root, so this passes only when a path may stop at whichever certificate the caller gave as
  // anchor.
  EXPECT_EQ(verify({&leaf}, &mid), std::nullopt);
  // No extended key usage at all also permits server authentication.
  CertSpec plain = TestPki::server({"localhost"});
  plain.eku.clear();
  TestCert any = pki.leaf(plain);
  EXPECT_EQ(verify({&any, &pki.intermediate}, &roots), std::nullopt);
}

// Each bad certificate departs from a good server leaf in one respect, so the reason can be traced
// to that. Validity bounds are offsets from now: -7200 to -3600 is a window already closed, and
// 86400 is a start still ahead.
TEST_F(CertCheck, RefusesChainsWithTheVerifiersReason) {
  TestCert leaf = pki.leaf(TestPki::server({"localhost"}));
  CertSpec expired_spec = TestPki::server({"localhost"});
  expired_spec.not_before = -7200;
  expired_spec.not_after = -3600;
  TestCert expired = pki.leaf(expired_spec);
  CertSpec future_spec = TestPki::server({"localhost"});
  future_spec.not_before = 86400;
  TestCert future = pki.leaf(future_spec);
  CertSpec client_spec = TestPki::server({"localhost"});
  client_spec.eku = "clientAuth";
  TestCert client_only = pki.leaf(client_spec);
  TestCert self_signed = test::make_cert(TestPki::server({"localhost"}), test::ec_key());
  CertSpec mid_spec;
  mid_spec.cn = "Expired Intermediate";
  mid_spec.ca = true;
  mid_spec.not_before = -7200;
  mid_spec.not_after = -3600;
  // Signed by the good root, so its closed validity window is the one thing wrong with it. The
  // leaf made from it next has a current window, which shows that certificates above the leaf are
  // judged too.
  TestCert old_mid = test::make_cert(mid_spec, test::ec_key(), &pki.root);
  TestCert under_old = test::make_cert(TestPki::server({"localhost"}), test::ec_key(), &old_mid);
  // A second PKI with its own root, which signed nothing in the chains below.
  TestPki other;
  std::vector<const TestCert*> other_roots{&other.root};
  // An empty list is not the same as a null pointer: null asks for the built-in anchors, empty for
  // none. The table has a row for each.
  std::vector<const TestCert*> none;

  // The roots member is a pointer so that a row can hold null. The rows refer to locals of this
  // test, which must outlive the loop.
  struct Case {
    const char* label;
    std::vector<const TestCert*> chain;
    const std::vector<const TestCert*>* roots;
    const char* want;
  };
  // The first four rows share one text because each path stops at a certificate whose issuer is
  // not found, whether the anchor is wrong, absent or the link to it is missing. A lone
  // self-signed leaf is its own issuer, so it gets a different reason, with or without other
  // roots.
  const Case cases[] = {
      {"unknown root", {&leaf, &pki.intermediate}, &other_roots, "unable to get local issuer certificate"},
      {"built-in anchors only", {&leaf, &pki.intermediate}, nullptr, "unable to get local issuer certificate"},
      {"no roots at all", {&leaf, &pki.intermediate}, &none, "unable to get local issuer certificate"},
      {"missing intermediate", {&leaf}, &roots, "unable to get local issuer certificate"},
      {"expired leaf", {&expired, &pki.intermediate}, &roots, "certificate has expired"},
      {"leaf not yet valid", {&future, &pki.intermediate}, &roots, "certificate is not yet valid"},
      {"expired intermediate", {&under_old, &old_mid}, &roots, "certificate has expired"},
      {"client certificate", {&client_only, &pki.intermediate}, &roots, "unsuitable certificate purpose"},
      {"self-signed leaf", {&self_signed}, nullptr, "self-signed certificate"},
      {"self-signed leaf, other root", {&self_signed}, &roots, "self-signed certificate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(verify(c.chain, c.roots), std::optional<std::string>(c.want));
  }
}

// A self-signed server certificate given as its own anchor is trusted; an anchor's own
// validity period is not judged, while everything below it is.
TEST_F(CertCheck, AnchorsAreTheirSubjectKeyAndConstraintsOnly) {
  TestCert self_signed = test::make_cert(TestPki::server({"localhost"}), test::ec_key());
  std::vector<const TestCert*> itself{&self_signed};
  // The path is one certificate long and ends where it starts. The same kind of certificate is
  // refused as self-signed when it is not in the anchor list, so the list alone makes the
  // difference.
  EXPECT_EQ(verify({&self_signed}, &itself), std::nullopt);

  CertSpec old_root_spec;
  old_root_spec.cn = "Expired Root";
  old_root_spec.ca = true;
  old_root_spec.not_before = -7200;
  old_root_spec.not_after = -3600;
  TestCert old_root = test::make_cert(old_root_spec, test::ec_key());
  TestCert leaf = test::make_cert(TestPki::server({"localhost"}), test::ec_key(), &old_root);
  std::vector<const TestCert*> old{&old_root};
  // The root is not sent in the chain and is found through the anchor list. The leaf's own window
  // is current, so a refusal here could come only from judging the root's dates.
  EXPECT_EQ(verify({&leaf}, &old), std::nullopt);
}

TEST_F(CertCheck, NameConstraintsOfTheAnchorBindTheWholePath) {
  CertSpec r;
  r.cn = "Constrained Root";
  r.ca = true;
  // Limits DNS names below this root to allowed.test and names under it.
  r.permitted_dns = "allowed.test";
  TestCert root = test::make_cert(r, test::ec_key());
  CertSpec i;
  i.cn = "Constrained Intermediate";
  i.ca = true;
  // The intermediate carries no constraint of its own, so the limit has to reach the leaves from
  // the anchor, two steps up.
  TestCert mid = test::make_cert(i, test::ec_key(), &root);
  TestCert inside = test::make_cert(TestPki::server({"www.allowed.test"}), test::ec_key(), &mid);
  TestCert outside = test::make_cert(TestPki::server({"www.evil.test"}), test::ec_key(), &mid);
  TestCert mixed = test::make_cert(TestPki::server({"www.allowed.test", "evil.test"}), test::ec_key(), &mid);
  std::vector<const TestCert*> anchors{&root};
  EXPECT_EQ(verify({&inside, &mid}, &anchors), std::nullopt);
  EXPECT_EQ(verify({&outside, &mid}, &anchors), std::optional<std::string>("permitted subtree violation"));
  EXPECT_EQ(verify({&mixed, &mid}, &anchors), std::optional<std::string>("permitted subtree violation"));
}

TEST_F(CertCheck, WeakKeysAndSha1SignaturesAreRefused) {
  CertSpec weak_spec = TestPki::server({"localhost"});
  // OpenSSL rates a 1024-bit RSA key at 80 bits of security. The signature by the intermediate is
  // as good as in other leaves, and the EE in the expected text stands for end entity, so it is
  // the leaf's own key that is judged.
  TestCert weak = test::make_cert(weak_spec, test::rsa_key(1024), &pki.intermediate);
  EXPECT_EQ(verify({&weak, &pki.intermediate}, &roots), std::optional<std::string>("EE certificate key too weak"));
  CertSpec sha1_spec = TestPki::server({"localhost"});
  // Sets the digest that the intermediate uses when it signs this leaf. The leaf's key is left as
  // it is, hence a reason that speaks of the CA signature and not of the key.
  sha1_spec.digest = EVP_sha1();
  TestCert sha1 = pki.leaf(sha1_spec);
  EXPECT_EQ(verify({&sha1, &pki.intermediate}, &roots),
            std::optional<std::string>("CA signature digest algorithm too weak"));
}

TEST_F(CertCheck, EmptyAndUnreadableInputsAreResultsNotFailures) {
  // An empty optional means accepted, so a chain with nothing in it needs a text of its own or it
  // would pass.
  EXPECT_EQ(verify_chain({}, nullptr), std::optional<std::string>("empty certificate chain"));
  std::vector<Bytes> garbage{Bytes{0x30, 0x03, 0x01, 0x01}};
  auto bad_leaf = verify_chain(garbage, nullptr);
  // Stops the test here when there is no text, since the next line dereferences it. What follows
  // the prefix is the decoder's own wording, so only the start is compared: rfind with position 0
  // finds the prefix at the very front or not at all.
  ASSERT_TRUE(bad_leaf);
  EXPECT_EQ(bad_leaf->rfind("bad certificate: ", 0), 0u) << *bad_leaf;
  TestCert leaf = pki.leaf(TestPki::server({"localhost"}));
  std::vector<Bytes> chain{der_of(leaf.cert.get())};
  // A readable root followed by 40 bytes that are no certificate. One bad entry is enough to end
  // the call with the anchor's reason; it is not skipped in favour of the good one.
  std::vector<Bytes> bad_roots{der_of(pki.root.cert.get()), Bytes(40, 0x41)};
  auto bad_anchor = verify_chain(chain, &bad_roots);
  ASSERT_TRUE(bad_anchor);
  EXPECT_EQ(bad_anchor->rfind("bad trust anchor: ", 0), 0u) << *bad_anchor;
  // A certificate with bytes after it is no certificate.
  Bytes trailing = der_of(leaf.cert.get());
  // OpenSSL's decoder stops at the end of the structure and does not object to what follows, so
  // one extra byte is caught only by comparing the length it used with the length given.
  trailing.push_back(0);
  EXPECT_EQ(check_certificate(trailing), std::optional<std::string>("trailing data after certificate"));
  EXPECT_EQ(check_certificate(der_of(leaf.cert.get())), std::nullopt);
  // For an empty input and for a single byte only the presence of a reason is asserted, as its
  // wording is left to the decoder.
  EXPECT_TRUE(check_certificate({}));
  EXPECT_TRUE(check_certificate(Bytes(1, 0x30)));
}

// Hostile sizes end quickly with a reason: a chain of 50 certificates (deep or unrelated) and a
// certificate of a megabyte.
TEST_F(CertCheck, HugeChainsAndCertificatesEndQuickly) {
  // The clock also covers making about a hundred keys and certificates, so the 15 seconds at the
  // end bound the whole test and not just the checks.
  auto start = std::chrono::steady_clock::now();
  std::vector<TestCert> deep;
  CertSpec ca;
  ca.ca = true;
  ca.cn = "CA 0";
  deep.push_back(test::make_cert(ca, test::ec_key(), &pki.root));
  // CA 0 is already there, so k from 1 to 48 brings the count to 49, and the leaf makes 50. Each
  // CA is signed by the one before it.
  for (int k = 1; k < 49; ++k) {
    ca.cn = "CA " + std::to_string(k);
    deep.push_back(test::make_cert(ca, test::ec_key(), &deep.back()));
  }
  TestCert deep_leaf = test::make_cert(TestPki::server({"localhost"}), test::ec_key(), &deep.back());
  std::vector<const TestCert*> chain{&deep_leaf};
  // Walks from CA 48 down to CA 0, so that each certificate is followed by its issuer. The
  // pointers are taken once deep has stopped growing, because a later push_back could move the
  // elements they point to.
  for (auto it = deep.rbegin(); it != deep.rend(); ++it) chain.push_back(&*it);
  ASSERT_EQ(chain.size(), 50u);
  // No link is missing between the leaf and the trusted root, so the length itself is the reason.
  EXPECT_EQ(verify(chain, &roots), std::optional<std::string>("certificate chain too long"));

  std::vector<TestCert> strays;
  for (int k = 0; k < 49; ++k) strays.push_back(test::make_cert(CertSpec{}, test::ec_key()));
  TestCert leaf = pki.leaf(TestPki::server({"localhost"}));
  std::vector<const TestCert*> wide{&leaf};
  for (const TestCert& s : strays) wide.push_back(&s);
  // Also 50 certificates, but none of the 49 others issued the leaf. The path never grows past it,
  // so the reason is the missing issuer and not the length.
  EXPECT_EQ(verify(wide, &roots), std::optional<std::string>("unable to get local issuer certificate"));

  CertSpec big = TestPki::server({"localhost"});
  // 1 << 20 is 1,048,576 bytes of filler, so with the ordinary fields added the encoding is larger
  // than that, as the size check below confirms.
  big.filler = 1 << 20;
  TestCert huge = pki.leaf(big);
  Bytes huge_der = der_of(huge.cert.get());
  EXPECT_GT(huge_der.size(), size_t(1) << 20);
  EXPECT_EQ(check_certificate(huge_der), std::nullopt);
  std::vector<Bytes> huge_chain{huge_der, der_of(pki.intermediate.cert.get())};
  std::vector<Bytes> root_der{der_of(pki.root.cert.get())};
  // Size by itself is no ground for refusal: the same large leaf parses on its own and verifies
  // through the intermediate.
  EXPECT_EQ(verify_chain(huge_chain, &root_der), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

struct HostCase {
  const char* host;
  bool want;
};

TEST_F(CertCheck, HostNamesMatchSubjectAlternativeNamesOnly) {
  TestCert leaf = pki.leaf(TestPki::server({"example.test", "*.wild.test"}, {"127.0.0.1", "::1"}));
  Bytes der = der_of(leaf.cert.get());
  // A wildcard stands for exactly one label: a.wild.test matches, while wild.test has no label in
  // its place and a.b.wild.test has two. Case and one trailing dot make no difference. Addresses
  // are compared by value, so 0:0:0:0:0:0:0:1 equals ::1, but brackets are not stripped.
  const HostCase cases[] = {
      {"example.test", true},   {"EXAMPLE.test", true},     {"example.test.", true}, {"a.wild.test", true},
      {"wild.test", false},     {"a.b.wild.test", false},   {"other.test", false},   {"127.0.0.1", true},
      {"127.0.0.2", false},     {"::1", true},              {"0:0:0:0:0:0:0:1", true}, {"[::1]", false},
      {"", false},              {"exa mple.test", false},   {"-example.test", false}, {"example..test", false},
  };
  for (const HostCase& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(verify_host_name(der, c.host), c.want);
  }
  // The common name is never consulted.
  CertSpec cn_only;
  cn_only.cn = "cn.test";
  TestCert no_san = pki.leaf(cn_only);
  EXPECT_FALSE(verify_host_name(der_of(no_san.cert.get()), "cn.test"));
  // Bytes that are no certificate give false, the same answer as a name that does not match.
  EXPECT_FALSE(verify_host_name(Bytes(10, 0), "example.test"));
}

TEST(ServerName, DnsNamesAndAddressesOnly) {
  for (const char* good : {"localhost", "a-b.example", "x_y.test", "127.0.0.1", "::1", "fe80::1", "host."}) {
    SCOPED_TRACE(good);
    EXPECT_TRUE(is_valid_server_name(good));
  }
  for (const char* bad : {"", ".", "a..b", "-a.b", "a-.b", "a b", "[::1]", "1.2.3.999", "bad/host", "exa\xc3\xa9.test"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(is_valid_server_name(bad));
  }
  // A DNS label may have at most 63 characters, and this one has 64.
  EXPECT_FALSE(is_valid_server_name(std::string(64, 'a') + ".test"));
  // The explicit length keeps the zero byte and the b in the view. Without it the view would end
  // at the zero byte and hold the acceptable name "a".
  EXPECT_FALSE(is_valid_server_name(std::string_view("a\0b", 3)));
}

// The store's certificates, each once.
std::vector<X509*> store_certificates() {
  // The pointers are borrowed: the store keeps its references, so callers must not free them or
  // use them after the certificate has left the store.
  std::vector<X509*> out;
  X509_STORE* store = load_trust_anchors();
  // X509_STORE_get0_objects hands out the store's own stack, not a copy, so the lock is held until
  // the walk over it is done.
  X509_STORE_lock(store);
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
  for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
    // A store can also hold revocation lists. For those the getter gives null and the object is
    // passed over.
    if (X509* x = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i))) out.push_back(x);
  }
  X509_STORE_unlock(store);
  return out;
}

bool store_holds(X509* x) {
  // X509_cmp compares whole certificates and gives 0 for equal ones, so a different root with the
  // same subject name does not count as held.
  for (X509* held : store_certificates()) {
    if (X509_cmp(held, x) == 0) return true;
  }
  return false;
}

// The built-in anchors come from the system's Mozilla bundle: every anchor of the generated
// table is in the store, and nothing else is; the one root on which the root program imposes
// name constraints carries them.
TEST(BuiltinAnchors, EveryAnchorOfTheTableIsInTheStoreWithTheImposedConstraints) {
  // A lower bound, so that the loop below cannot pass by having next to nothing to look at.
  EXPECT_GT(builtin_anchor_count(), 100u);
  bool found_tubitak = false;
  for (const AnchorDer& a : builtin_anchor_table()) {
    // d2i_X509 moves the pointer past what it read, so it works on a copy. The later comparison
    // with the end of the table entry then shows whether bytes are left over.
    const unsigned char* p = a.der;
    X509* x = d2i_X509(nullptr, &p, long(a.size));
    ASSERT_TRUE(x);
    // Zeroed first, so a subject without a common name leaves an empty string for the trace.
    char cn[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(x), NID_commonName, cn, sizeof cn);
    SCOPED_TRACE(cn);
    EXPECT_EQ(p, a.der + a.size) << "bytes after the certificate";
    EXPECT_TRUE(store_holds(x)) << "left out of the store";
    if (std::string(cn) == "TUBITAK Kamu SM SSL Kok Sertifikasi - Surum 1") {
      found_tubitak = true;
      int crit = 0;
      // Gives a newly allocated object that has to be freed, or null when the extension is absent.
      // crit becomes 1 when the extension is marked critical, which obliges a verifier to apply
      // it.
      void* nc = X509_get_ext_d2i(x, NID_name_constraints, &crit, nullptr);
      EXPECT_TRUE(nc);
      EXPECT_EQ(crit, 1);
      NAME_CONSTRAINTS_free(static_cast<NAME_CONSTRAINTS*>(nc));
    }
    X509_free(x);
  }
  // Each table entry was found in the store above, so equal counts leave no room for a certificate
  // from elsewhere.
  EXPECT_EQ(store_certificates().size(), builtin_anchor_count()) << "the store holds more than the table";
  EXPECT_TRUE(found_tubitak) << "the bundle no longer holds the TUBITAK root";
}

// A test's own root is trusted while its hook lives and by no one afterwards; a hook given a
// built-in root leaves that root in place when it goes.
TEST(BuiltinAnchors, AnExtraAnchorIsTrustedOnlyWhileItsHookLives) {
  TestPki pki;
  TestCert leaf = pki.leaf(TestPki::server({"localhost"}));
  const std::vector<const TestCert*> chain = {&leaf, &pki.intermediate};
  const std::string unknown = "unable to get local issuer certificate";
  // The starting point: the chain is sound but its root is unknown, so a later pass can be put
  // down to the hook.
  EXPECT_EQ(verify(chain, nullptr), unknown);
  Bytes root = der_of(pki.root.cert.get());
  {
    // The hook's scope is this block. Its destructor runs at the closing brace, before the chain
    // is checked again and the store counted.
    ExtraTrustAnchor extra(root.data(), root.size());
    ASSERT_TRUE(extra.trusted());
    EXPECT_EQ(verify(chain, nullptr), std::nullopt);
    EXPECT_EQ(store_certificates().size(), builtin_anchor_count() + 1);
  }
  EXPECT_EQ(verify(chain, nullptr), unknown);
  EXPECT_EQ(store_certificates().size(), builtin_anchor_count());

  // This root is in the store before the hook is made. The hook still reports it as trusted, but
  // it must not take the root away when it ends, which the unchanged count afterwards shows.
  const AnchorDer& builtin = builtin_anchor_table()[0];
  { ExtraTrustAnchor again(builtin.der, builtin.size); EXPECT_TRUE(again.trusted()); }
  EXPECT_EQ(store_certificates().size(), builtin_anchor_count());
  const Bytes garbage = {0x30, 0x03, 0x01, 0x01, 0xFF};
  // The hook is a temporary that ends with this statement. Unreadable bytes show up as trusted()
  // being false.
  EXPECT_FALSE(ExtraTrustAnchor(garbage.data(), garbage.size()).trusted());
}

// Calls the native functions directly with hand-made arguments, with no Java code in between, so
// null references and arrays of the wrong type can be passed at will.
class TlsNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    vm = test::classlib_machine();
    // A fatal failure in SetUp makes googletest skip the test body, so the tests can use vm
    // without checking it.
    ASSERT_TRUE(vm);
  }

  ObjId bytes(const Bytes& b) {
    ObjId a = alloc_array(*vm, vm->byte_array_class, b.size());
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!b.empty()) std::memcpy(heap_entry(vm->heap, a).data.elements<uint8_t>(), b.data(), b.size());
    return a;
  }

  ObjId array_of(const std::vector<ObjId>& elements) {
    // "[[B" is the class name of byte[][]. An element of 0 is stored as it is and stands for a
    // null reference.
    ObjId a = alloc_array(*vm, *load_class(*vm, "[[B"), elements.size());
    for (size_t k = 0; k < elements.size(); ++k) heap_entry(vm->heap, a).data.elements<ObjId>()[k] = elements[k];
    return a;
  }

  NativeOutcome call(NativeFn fn, std::vector<Value> args) {
    CallingThread caller{frames, 0};
    return fn(*vm, caller, args);
  }

  std::string text_of(const NativeOutcome& o) {
    // Turns each kind of outcome into one string to compare. A null reference reads as null
    // without quotes and a Java string is put in quotes, so a returned text "null" could not pass
    // for no reason at all.
    if (o.kind == NativeOutcome::Throw) return "throws " + *vm->classes[heap_entry(vm->heap, o.thrown).cls].name;
    if (!o.result || !o.result->is_ref()) return "not a reference";
    return o.result->ref == 0 ? "null" : "\"" + string_text(*vm, o.result->ref) + "\"";
  }

  static Value ref(ObjId o) { return Value::make_ref(o); }

  std::unique_ptr<Vm> vm;
  std::vector<Frame> frames;
  TestPki pki;
};

TEST_F(TlsNatives, VerifyChainSkipsNullElementsAndTakesNullRootsAsBuiltIn) {
  TestCert leaf = pki.leaf(TestPki::server({"localhost"}));
  // The 0 in the middle is a null element between the leaf and its issuer. The chain verifies
  // against the root all the same, so it was left out and did not end the list.
  ObjId chain = array_of({bytes(der_of(leaf.cert.get())), 0, bytes(der_of(pki.intermediate.cert.get()))});
  ObjId roots = array_of({bytes(der_of(pki.root.cert.get()))});
  EXPECT_EQ(text_of(call(n_Tls_verifyChain, {ref(chain), ref(roots)})), "null");
  EXPECT_EQ(text_of(call(n_Tls_verifyChain, {ref(chain), ref(0)})), "\"unable to get local issuer certificate\"");
  // Once the nulls are skipped nothing is left, which gives the same text as an empty chain. It is
  // a result and not an exception, unlike a null array in the next check.
  EXPECT_EQ(text_of(call(n_Tls_verifyChain, {ref(array_of({0, 0})), ref(roots)})), "\"empty certificate chain\"");
  EXPECT_EQ(text_of(call(n_Tls_verifyChain, {ref(0), ref(roots)})), "throws java/lang/NullPointerException");
  // A byte[] where a byte[][] belongs counts as missing.
  EXPECT_EQ(text_of(call(n_Tls_verifyChain, {ref(bytes({1})), ref(roots)})), "throws java/lang/NullPointerException");
  // The prefix begins with a quotation mark because text_of puts one around each string.
  EXPECT_EQ(text_of(call(n_Tls_verifyChain, {ref(chain), ref(array_of({bytes({1, 2, 3})}))})).rfind("\"bad trust anchor: ", 0),
            0u);
}

TEST_F(TlsNatives, VerifyHostAndCheckCertificate) {
  TestCert leaf = pki.leaf(TestPki::server({"localhost"}, {"127.0.0.1"}));
  ObjId der = bytes(der_of(leaf.cert.get()));
  auto host = [&](const char* h) {
    NativeOutcome o = call(n_Tls_verifyHost, {ref(der), ref(make_string_utf8(*vm, h))});
    // The native returns its boolean as an int. The kind is tested first, since a thrown outcome
    // has no result to read.
    return o.kind == NativeOutcome::Return && o.result->i == 1;
  };
  EXPECT_TRUE(host("localhost"));
  EXPECT_TRUE(host("127.0.0.1"));
  EXPECT_FALSE(host("example.test"));
  // An empty host is an ordinary mismatch, while a null host or a null certificate below makes the
  // native throw.
  EXPECT_FALSE(host(""));
  EXPECT_EQ(call(n_Tls_verifyHost, {ref(der), ref(0)}).kind, NativeOutcome::Throw);
  EXPECT_EQ(call(n_Tls_verifyHost, {ref(0), ref(make_string_utf8(*vm, "x"))}).kind, NativeOutcome::Throw);
  EXPECT_EQ(text_of(call(n_Tls_checkCertificate, {ref(der)})), "null");
  EXPECT_NE(text_of(call(n_Tls_checkCertificate, {ref(bytes({0x30, 0x80}))})), "null");
  EXPECT_EQ(text_of(call(n_Tls_checkCertificate, {ref(0)})), "throws java/lang/NullPointerException");
}

}  // namespace
}  // namespace kv
