// A minimal path from Java to a TLS server, standing in for the socket natives: test natives
// of tp/Net start a TLS connect race on the first call and park the Java thread, poll it on
// every later run, and read and write the stream; the fixture program checks each server as
// HttpsURLConnection does (a TrustManagerFactory over a KeyStore holding the test root, the
// default host-name verifier) before it sends anything. Servers on loopback with certificates
// made here: a good chain over TLS 1.3 and 1.2, then an unknown root, an expired certificate, a
// wrong host name, a name-constraint violation and a self-signed certificate, each refused with
// its message and without any data reaching the server. Another Java thread runs meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "machine_support.h"
#include "test_pki.h"
#include "tls_servers.h"
#include "vm/exceptions.h"
#include "vm/heap.h"
#include "vm/javase/race.h"
#include "vm/objects.h"
#include "vm/sched.h"
#include "vm/start.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::CertSpec;
using test::TestCert;
using test::TestPki;

// What the test natives keep: they are plain functions, so the state is the test's global.
struct PathState {
  std::map<size_t, std::unique_ptr<TlsRace>> races;  // by Java thread
  std::vector<std::unique_ptr<TlsStream>> streams;   // handle n is streams[n - 1]
  Bytes root_der;
  int parks = 0;
};
PathState* g_path = nullptr;

NativeOutcome park(Vm& vm, CallingThread& caller) {
  ThreadState st;
  st.tag = ThreadState::Sleeping;
  st.deadline = Clock::now() + 5ms;
  vm.threads[caller.thread].state = st;
  ++g_path->parks;
  return NativeOutcome::make_park();
}

TlsStream* stream_of(int32_t handle) {
  if (handle < 1 || size_t(handle) > g_path->streams.size()) return nullptr;
  return g_path->streams[size_t(handle) - 1].get();
}

NativeOutcome n_connect(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  std::string host = string_text(vm, arg_ref(args, 0));
  int32_t port = arg_int(args, 1);
  int32_t timeout = arg_int(args, 2);
  auto& race = g_path->races[caller.thread];
  if (!race) {
    race = start_tls_race(host, uint16_t(port), race_timeout_from_millis(timeout));
    return park(vm, caller);
  }
  auto r = race->poll();
  if (!r) return park(vm, caller);
  g_path->races.erase(caller.thread);
  if (!*r) return throw_outcome(vm, caller, "java/io/IOException", r->error().text);
  g_path->streams.push_back(std::make_unique<TlsStream>(std::move(**r)));
  return NativeOutcome::make_int(int32_t(g_path->streams.size()));
}

NativeOutcome n_peerCertificates(Vm& vm, CallingThread&, std::span<const Value> args) {
  TlsStream* s = stream_of(arg_int(args, 0));
  size_t n = s ? s->peer_chain.size() : 0;
  // alloc_array never collects, so the handles made here stay valid.
  ObjId outer = alloc_array(vm, *load_class(vm, "[[B"), n);
  for (size_t k = 0; k < n; ++k) {
    const Bytes& der = s->peer_chain[k];
    ObjId inner = alloc_array(vm, vm.byte_array_class, der.size());
    std::memcpy(heap_entry(vm.heap, inner).data.elements<uint8_t>(), der.data(), der.size());
    heap_entry(vm.heap, outer).data.elements<ObjId>()[k] = inner;
  }
  return NativeOutcome::make_ref(outer);
}

NativeOutcome n_write(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  TlsStream* s = stream_of(arg_int(args, 0));
  const HeapEntry& a = heap_entry(vm.heap, arg_ref(args, 1));
  Bytes data(a.data.elements<uint8_t>(), a.data.elements<uint8_t>() + a.data.length());
  if (!s) return throw_outcome(vm, caller, "java/io/IOException", "closed");
  auto n = tls_write_all(*s, data);
  if (!n) {
    if (n.error().kind == IoKind::WouldBlock) return park(vm, caller);
    return throw_outcome(vm, caller, "java/io/IOException", n.error().text);
  }
  return NativeOutcome::make_int(int32_t(*n));
}

NativeOutcome n_read(Vm& vm, CallingThread& caller, std::span<const Value> args) {
  TlsStream* s = stream_of(arg_int(args, 0));
  ObjId into = arg_ref(args, 1);
  if (!s) return throw_outcome(vm, caller, "java/io/IOException", "closed");
  Bytes buf(heap_entry(vm.heap, into).data.length());
  auto n = tls_read(*s, buf);
  if (!n) {
    if (n.error().kind == IoKind::WouldBlock) return park(vm, caller);
    return throw_outcome(vm, caller, "java/io/IOException", n.error().text);
  }
  if (*n == 0) return NativeOutcome::make_int(-1);
  std::memcpy(heap_entry(vm.heap, into).data.elements<uint8_t>(), buf.data(), *n);
  return NativeOutcome::make_int(int32_t(*n));
}

NativeOutcome n_close(Vm&, CallingThread&, std::span<const Value> args) {
  int32_t h = arg_int(args, 0);
  if (TlsStream* s = stream_of(h)) {
    (void)tls_close(*s);
    g_path->streams[size_t(h) - 1].reset();
  }
  return NativeOutcome::make_return();
}

NativeOutcome n_rootCertificate(Vm& vm, CallingThread&, std::span<const Value>) {
  const Bytes& der = g_path->root_der;
  ObjId a = alloc_array(vm, vm.byte_array_class, der.size());
  std::memcpy(heap_entry(vm.heap, a).data.elements<uint8_t>(), der.data(), der.size());
  return NativeOutcome::make_ref(a);
}

// A server that answers "pong" to whatever comes first and notes whether anything came.
struct PongServer {
  std::shared_ptr<std::atomic<bool>> got_data = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<test::TlsServer> server;

  PongServer(const std::vector<X509*>& chain, EVP_PKEY* key, int max_version = TLS1_3_VERSION) {
    auto flag = got_data;
    server = std::make_unique<test::TlsServer>(
        chain, key,
        [flag](SSL* ssl, int) {
          char buf[64];
          int n = SSL_read(ssl, buf, sizeof buf);
          if (n > 0) {
            *flag = true;
            SSL_write(ssl, "pong", 4);
          }
          SSL_shutdown(ssl);
        },
        TLS1_2_VERSION, max_version);
  }
  std::string port() const { return std::to_string(server->port()); }
};

TEST(TlsPath, ChainAndHostAreCheckedBeforeAnyDataWhileOtherThreadsRun) {
  TestPki pki;
  TestPki stranger;
  TestCert good = pki.leaf(TestPki::server({"localhost"}));
  TestCert unknown = stranger.leaf(TestPki::server({"localhost"}));
  CertSpec old_spec = TestPki::server({"localhost"});
  old_spec.not_before = -7200;
  old_spec.not_after = -3600;
  TestCert expired = pki.leaf(old_spec);
  TestCert elsewhere = pki.leaf(TestPki::server({"elsewhere.test"}));
  CertSpec constrained_spec;
  constrained_spec.cn = "Intermediate for allowed.test";
  constrained_spec.ca = true;
  constrained_spec.permitted_dns = "allowed.test";
  TestCert constrained = test::make_cert(constrained_spec, test::ec_key(), &pki.root);
  TestCert outside = test::make_cert(TestPki::server({"localhost"}), test::ec_key(), &constrained);
  TestCert self = test::make_cert(TestPki::server({"localhost"}), test::ec_key());

  X509* mid = pki.intermediate.cert.get();
  PongServer s_good({good.cert.get(), mid}, good.key.get());
  PongServer s_tls12({good.cert.get(), mid}, good.key.get(), TLS1_2_VERSION);
  PongServer s_unknown({unknown.cert.get(), stranger.intermediate.cert.get()}, unknown.key.get());
  PongServer s_expired({expired.cert.get(), mid}, expired.key.get());
  PongServer s_host({elsewhere.cert.get(), mid}, elsewhere.key.get());
  PongServer s_constrained({outside.cert.get(), constrained.cert.get()}, outside.key.get());
  PongServer s_self({self.cert.get()}, self.key.get());

  PathState state;
  state.root_der = test::der_of(pki.root.cert.get());
  g_path = &state;
  auto vm = test::fixture_machine("tlspath");
  ASSERT_TRUE(vm);
  vm->natives["tp/Net.connect(Ljava/lang/String;II)I"] = n_connect;
  vm->natives["tp/Net.peerCertificates(I)[[B"] = n_peerCertificates;
  vm->natives["tp/Net.write(I[B)I"] = n_write;
  vm->natives["tp/Net.read(I[B)I"] = n_read;
  vm->natives["tp/Net.close(I)V"] = n_close;
  vm->natives["tp/Net.rootCertificate()[B"] = n_rootCertificate;

  std::vector<std::string> args = {"good", s_good.port(), "tls1.2", s_tls12.port(),
                                   "unknown root", s_unknown.port(), "expired", s_expired.port(),
                                   "wrong host", s_host.port(), "constrained", s_constrained.port(),
                                   "self-signed", s_self.port()};
  ASSERT_TRUE(start_main(*vm, "tp.Main", args).ok());
  auto deadline = std::chrono::steady_clock::now() + 20s;
  bool finished = false;
  while (!finished && std::chrono::steady_clock::now() < deadline) {
    StepOutcome out = schedule_step(*vm);
    if (out.kind == StepOutcome::Finished) finished = true;
    if (out.kind == StepOutcome::Blocked) break;
    if (out.kind == StepOutcome::WakeAt) std::this_thread::sleep_until(std::min(out.at, Clock::now() + 20ms));
  }
  g_path = nullptr;
  ASSERT_TRUE(finished);
  std::string log = take_log_text(*vm);
  EXPECT_EQ(log,
            "good: pong\n"
            "tls1.2: pong\n"
            "unknown root: javax.net.ssl.SSLHandshakeException: PKIX path validation failed: unable to get local "
            "issuer certificate\n"
            "expired: javax.net.ssl.SSLHandshakeException: PKIX path validation failed: certificate has expired\n"
            "wrong host: javax.net.ssl.SSLPeerUnverifiedException: Hostname localhost not verified\n"
            "constrained: javax.net.ssl.SSLHandshakeException: PKIX path validation failed: permitted subtree "
            "violation\n"
            "self-signed: javax.net.ssl.SSLHandshakeException: PKIX path validation failed: self-signed "
            "certificate\n"
            "other threads ran meanwhile: true\n");
  EXPECT_TRUE(*s_good.got_data);
  EXPECT_TRUE(*s_tls12.got_data);
  for (PongServer* refused : {&s_unknown, &s_expired, &s_host, &s_constrained, &s_self}) {
    EXPECT_FALSE(*refused->got_data);
    // The server's thread may still be reading the client's last handshake message.
    auto until = std::chrono::steady_clock::now() + 10s;
    while (refused->server->handshakes() + refused->server->failures() == 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(refused->server->handshakes(), 1);
  }
  // Every connect parked its thread at least once.
  EXPECT_GE(state.parks, 7);
}

}  // namespace
}  // namespace kv
