// The TLS stream against servers on loopback with certificates made at test time: `openssl
// s_server` for TLS 1.3 and 1.2 and a large transfer both ways, and an in-process OpenSSL
// server or a raw TCP script for what s_server cannot be made to do: end of stream with and
// without close_notify, truncated and oversized records, hostile certificate chains, stalls,
// a full send buffer drained on close. The handshake accepts every chain; the checks of the
// chain and host name are shown on what it kept.
#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "test_pki.h"
#include "tls_servers.h"
#include "vm/javase/cert_check.h"
#include "vm/javase/tls_stream.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::CertSpec;
using test::der_of;
using test::TestCert;
using test::TestPki;

const std::atomic<bool> kNoCancel{false};

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kv-tls-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

bool wait_socket(const TlsStream& s, bool write, int ms) {
  pollfd p{int(s.socket.handle()), short(write ? POLLOUT : POLLIN), 0};
  return ::poll(&p, 1, ms) > 0;
}

// Writes all of out while reading what comes back, until want bytes arrived, the stream
// ended or the limit passed.
Bytes exchange(TlsStream& s, const Bytes& out, size_t want, std::chrono::seconds limit = 15s) {
  Bytes in;
  size_t sent = 0;
  auto deadline = std::chrono::steady_clock::now() + limit;
  uint8_t buf[8192];
  while (std::chrono::steady_clock::now() < deadline && (in.size() < want || sent < out.size())) {
    bool progress = false;
    if (sent < out.size()) {
      auto n = tls_write_all(s, std::span<const uint8_t>(out).subspan(sent));
      if (n) {
        sent += *n;
        progress = true;
      } else if (n.error().kind != IoKind::WouldBlock) {
        ADD_FAILURE() << "write: " << n.error().text;
        break;
      }
    } else {
      EXPECT_FALSE(tls_flush(s));
    }
    auto r = tls_read(s, buf);
    if (r) {
      if (*r == 0) break;
      in.insert(in.end(), buf, buf + *r);
      progress = true;
    } else if (r.error().kind != IoKind::WouldBlock) {
      ADD_FAILURE() << "read: " << r.error().text;
      break;
    }
    if (!progress) wait_socket(s, sent < out.size() || tls_pending_bytes(s) > 0, 20);
  }
  return in;
}

// Reads to the end of the stream (0), or until an error or the limit.
Result<Bytes, IoError> read_to_end(TlsStream& s, std::chrono::seconds limit = 10s) {
  Bytes in;
  uint8_t buf[4096];
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto r = tls_read(s, buf);
    if (!r) {
      if (r.error().kind == IoKind::WouldBlock) {
        wait_socket(s, false, 20);
        continue;
      }
      return Err<IoError>{r.error()};
    }
    if (*r == 0) return in;
    in.insert(in.end(), buf, buf + *r);
  }
  return Err<IoError>{IoError{IoKind::TimedOut, "test limit"}};
}

class SServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    leaf = pki.leaf(TestPki::server({"localhost"}, {"127.0.0.1"}));
    test::write_text((dir.path() / "leaf.pem").string(), test::pem_of(leaf.cert.get()));
    test::write_text((dir.path() / "chain.pem").string(), test::pem_of(pki.intermediate.cert.get()));
    test::write_text((dir.path() / "key.pem").string(), test::key_pem_of(leaf.key.get()));
  }

  std::vector<std::string> options(const std::string& version) {
    return {"-cert", (dir.path() / "leaf.pem").string(), "-cert_chain", (dir.path() / "chain.pem").string(),
            "-key", (dir.path() / "key.pem").string(), version, "-rev"};
  }

  TempDir dir;
  TestPki pki;
  TestCert leaf;
};

// Both versions complete; the chain kept is the one s_server sent, and it passes the chain
// and host checks for the given root; data goes both ways (s_server -rev answers each line
// reversed).
TEST_F(SServerTest, Tls13AndTls12CarryDataAfterAHandshakeThatKeepsTheChain) {
  for (const char* version : {"-tls1_3", "-tls1_2"}) {
    SCOPED_TRACE(version);
    test::SServer server(dir.path(), options(version));
    ASSERT_NE(server.port(), 0) << server.output();
    auto s = connect_attempt("localhost", server.port(), 10s, kNoCancel);
    ASSERT_TRUE(s) << s.error().text;
    ASSERT_EQ(s->peer_chain.size(), 2u);
    EXPECT_EQ(s->peer_chain[0], der_of(leaf.cert.get()));
    EXPECT_EQ(s->peer_chain[1], der_of(pki.intermediate.cert.get()));
    std::vector<Bytes> roots{der_of(pki.root.cert.get())};
    EXPECT_EQ(verify_chain(s->peer_chain, &roots), std::nullopt);
    EXPECT_TRUE(verify_host_name(s->peer_chain[0], "localhost"));
    EXPECT_FALSE(verify_host_name(s->peer_chain[0], "example.test"));
    std::string line = "kavrilo\n";
    Bytes got = exchange(*s, Bytes(line.begin(), line.end()), 8);
    EXPECT_EQ(std::string(got.begin(), got.end()), "olirvak\n");
    EXPECT_FALSE(tls_close(*s));
  }
}

TEST_F(SServerTest, AMegabyteEachWayArrivesIntact) {
  test::SServer server(dir.path(), options("-tls1_3"));
  ASSERT_NE(server.port(), 0) << server.output();
  auto s = connect_attempt("127.0.0.1", server.port(), 10s, kNoCancel);
  ASSERT_TRUE(s) << s.error().text;
  Bytes out;
  Bytes want;
  uint32_t x = 12345;
  for (int line = 0; line < 1024; ++line) {
    std::string text;
    for (int k = 0; k < 1023; ++k) {
      x = x * 1103515245 + 12345;
      text += char('a' + (x >> 16) % 26);
    }
    out.insert(out.end(), text.begin(), text.end());
    out.push_back('\n');
    want.insert(want.end(), text.rbegin(), text.rend());
    want.push_back('\n');
  }
  Bytes got = exchange(*s, out, want.size(), 20s);
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
}

// The handshake judges nothing: an expired, self-signed server completes, and the checks on
// the kept chain say why it must not be trusted.
TEST(TlsStream, HandshakeAcceptsAnyChainAndKeepsItForTheChecks) {
  CertSpec spec = TestPki::server({"localhost"});
  spec.not_before = -7200;
  spec.not_after = -3600;
  TestCert self = test::make_cert(spec, test::ec_key());
  test::TlsServer server({self.cert.get()}, self.key.get(), [](SSL* ssl, int) {
    SSL_write(ssl, "x", 1);
    SSL_shutdown(ssl);
  });
  auto s = connect_attempt("localhost", server.port(), 10s, kNoCancel);
  ASSERT_TRUE(s) << s.error().text;
  ASSERT_EQ(s->peer_chain.size(), 1u);
  EXPECT_EQ(verify_chain(s->peer_chain, nullptr), std::optional<std::string>("self-signed certificate"));
  std::vector<Bytes> itself{s->peer_chain[0]};
  EXPECT_EQ(verify_chain(s->peer_chain, &itself), std::optional<std::string>("certificate has expired"));
}

TEST(TlsStream, EndOfStreamReadsAsZeroWithOrWithoutCloseNotify) {
  TestPki pki;
  TestCert leaf = pki.leaf(TestPki::server({"localhost"}));
  for (bool notify : {true, false}) {
    SCOPED_TRACE(notify ? "close_notify" : "plain close");
    test::TlsServer server({leaf.cert.get(), pki.intermediate.cert.get()}, leaf.key.get(), [notify](SSL* ssl, int fd) {
      SSL_write(ssl, "last words", 10);
      if (notify) SSL_shutdown(ssl);
      ::shutdown(fd, SHUT_WR);
    });
    auto s = connect_attempt("localhost", server.port(), 10s, kNoCancel);
    ASSERT_TRUE(s) << s.error().text;
    auto all = read_to_end(*s);
    ASSERT_TRUE(all) << all.error().text;
    EXPECT_EQ(std::string(all->begin(), all->end()), "last words");
    // And 0 for ever after.
    uint8_t b[4];
    auto again = tls_read(*s, b);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, 0u);
    EXPECT_EQ(tls_available(*s), 0u);
  }
}

// Records sent raw after the handshake: a record cut short by the end of the stream is an end
// of stream; a record longer than TLS allows is an error of kind invalid data.
TEST(TlsStream, TruncatedAndOversizedRecordsAfterTheHandshake) {
  TestPki pki;
  TestCert leaf = pki.leaf(TestPki::server({"localhost"}));
  auto raw_record = [](SSL* ssl, int fd, bool oversized) {
    // Encrypt one record into a memory buffer to learn its shape, then send bytes of our own.
    uint8_t header[5] = {0x17, 0x03, 0x03, 0x00, 0x40};
    if (oversized) {
      header[3] = 0x48;  // 18,432 + 1 bytes: beyond the largest ciphertext TLS allows
      header[4] = 0x01;
    }
    (void)ssl;
    ::send(fd, header, sizeof header, MSG_NOSIGNAL);
    std::vector<uint8_t> body(oversized ? 4096 : 20, 0x33);
    ::send(fd, body.data(), body.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
  };
  {
    test::TlsServer server({leaf.cert.get(), pki.intermediate.cert.get()}, leaf.key.get(),
                           [&](SSL* ssl, int fd) { raw_record(ssl, fd, false); });
    auto s = connect_attempt("localhost", server.port(), 10s, kNoCancel);
    ASSERT_TRUE(s) << s.error().text;
    auto all = read_to_end(*s);
    ASSERT_TRUE(all) << all.error().text;
    EXPECT_TRUE(all->empty());
  }
  {
    test::TlsServer server({leaf.cert.get(), pki.intermediate.cert.get()}, leaf.key.get(),
                           [&](SSL* ssl, int fd) { raw_record(ssl, fd, true); });
    auto s = connect_attempt("localhost", server.port(), 10s, kNoCancel);
    ASSERT_TRUE(s) << s.error().text;
    auto all = read_to_end(*s);
    ASSERT_FALSE(all);
    EXPECT_EQ(all.error().kind, IoKind::InvalidData) << all.error().text;
    EXPECT_FALSE(all.error().text.empty());
    // The stream stays failed.
    uint8_t b[4];
    auto again = tls_read(*s, b);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, IoKind::InvalidData);
  }
}

// A server that answers the ClientHello with a record header and then ends, one that claims a
// record longer than TLS allows, and one that never answers or trickles: each handshake ends
// with its error within the attempt's time limit; a stall says it timed out.
TEST(TlsStream, BrokenAndStalledHandshakesEndWithinTheLimit) {
  auto answer = [](std::vector<uint8_t> bytes, bool then_close) {
    return [bytes, then_close](int fd, const std::atomic<bool>& stop) {
      std::vector<uint8_t> hello;
      test::read_some(fd, hello, 2000);
      ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (then_close) return;
      while (!stop) {
        std::vector<uint8_t> more;
        if (!test::read_some(fd, more, 20)) return;
      }
    };
  };
  struct Case {
    const char* label;
    test::RawServer::Script script;
    IoKind kind;
    const char* text = nullptr;  // checked when given
  };
  std::vector<uint8_t> truncated = {0x16, 0x03, 0x03, 0x00, 0x40, 0x02, 0x00, 0x00};
  std::vector<uint8_t> oversized = {0x16, 0x03, 0x03, 0xff, 0xff, 0x02, 0x00, 0x00};
  std::vector<Case> cases;
  cases.push_back({"truncated record", answer(truncated, true), IoKind::UnexpectedEof});
  cases.push_back({"oversized record", answer(oversized, false), IoKind::InvalidData});
  cases.push_back({"silence", answer({}, false), IoKind::TimedOut, "handshake timed out"});
  cases.push_back({"trickle", [](int fd, const std::atomic<bool>& stop) {
                     std::vector<uint8_t> hello;
                     test::read_some(fd, hello, 2000);
                     // A ServerHello header, then a byte every 200 ms: each read succeeds in time.
                     uint8_t header[5] = {0x16, 0x03, 0x03, 0x00, 0x7a};
                     ::send(fd, header, sizeof header, MSG_NOSIGNAL);
                     for (int k = 0; k < 100 && !stop; ++k) {
                       std::this_thread::sleep_for(200ms);
                       uint8_t b = 0x02;
                       if (::send(fd, &b, 1, MSG_NOSIGNAL) != 1) return;
                     }
                   },
                   IoKind::TimedOut, "handshake timed out"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::RawServer server(c.script);
    auto start = std::chrono::steady_clock::now();
    auto s = connect_attempt("127.0.0.1", server.port(), 1s, kNoCancel);
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().kind, c.kind) << s.error().text;
    if (c.text) {
      EXPECT_EQ(s.error().text, c.text);
    }
    EXPECT_LT(took, 5s);
  }
}

TEST(TlsStream, HostileCertificateChainsInTheHandshake) {
  TestPki pki;
  // A megabyte certificate is more than the client takes in one handshake message.
  CertSpec big = TestPki::server({"localhost"});
  big.filler = 1 << 20;
  TestCert huge = pki.leaf(big);
  {
    test::TlsServer server({huge.cert.get(), pki.intermediate.cert.get()}, huge.key.get(), [](SSL*, int) {});
    auto s = connect_attempt("localhost", server.port(), 10s, kNoCancel);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().kind, IoKind::InvalidData);
    EXPECT_EQ(s.error().text, "excessive message size");
  }
  // Fifty certificates fit; the chain check then refuses them.
  std::vector<TestCert> cas;
  CertSpec ca;
  ca.ca = true;
  ca.cn = "CA 0";
  cas.push_back(test::make_cert(ca, test::ec_key(), &pki.root));
  for (int k = 1; k < 49; ++k) {
    ca.cn = "CA " + std::to_string(k);
    cas.push_back(test::make_cert(ca, test::ec_key(), &cas.back()));
  }
  TestCert leaf = test::make_cert(TestPki::server({"localhost"}), test::ec_key(), &cas.back());
  std::vector<X509*> chain{leaf.cert.get()};
  for (auto it = cas.rbegin(); it != cas.rend(); ++it) chain.push_back(it->cert.get());
  test::TlsServer server(chain, leaf.key.get(), [](SSL*, int) {});
  auto s = connect_attempt("localhost", server.port(), 10s, kNoCancel);
  ASSERT_TRUE(s) << s.error().text;
  ASSERT_EQ(s->peer_chain.size(), 50u);
  std::vector<Bytes> roots{der_of(pki.root.cert.get())};
  EXPECT_EQ(verify_chain(s->peer_chain, &roots), std::optional<std::string>("certificate chain too long"));
}

TEST(TlsStream, HostsThatAreNoServerNamesAndCancelledAttempts) {
  auto bad = connect_attempt("bad host", 443, 1s, kNoCancel);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, IoKind::InvalidInput);
  EXPECT_EQ(bad.error().text, "invalid host name: bad host");
  std::atomic<bool> cancelled{true};
  test::RawServer server([](int, const std::atomic<bool>&) {});
  auto c = connect_attempt("127.0.0.1", server.port(), 1s, cancelled);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().kind, IoKind::NotFound);
  EXPECT_EQ(c.error().text, "127.0.0.1: no address");
  EXPECT_EQ(server.accepted(), 0);
}

TEST(TlsStream, AnIpv6LiteralIsAServerName) {
  TestPki pki;
  TestCert leaf = pki.leaf(TestPki::server({"localhost"}, {"::1"}));
  int probe = test::listen_loopback(true);
  if (probe < 0) GTEST_SKIP() << "no IPv6 loopback";
  ::close(probe);
  test::TlsServer server({leaf.cert.get(), pki.intermediate.cert.get()}, leaf.key.get(),
                         [](SSL* ssl, int) { SSL_write(ssl, "v6", 2); SSL_shutdown(ssl); },
                         TLS1_2_VERSION, TLS1_3_VERSION, true);
  auto s = connect_attempt("::1", server.port(), 10s, kNoCancel);
  ASSERT_TRUE(s) << s.error().text;
  EXPECT_TRUE(verify_host_name(s->peer_chain[0], "::1"));
  auto all = read_to_end(*s);
  ASSERT_TRUE(all);
  EXPECT_EQ(std::string(all->begin(), all->end()), "v6");
}

// Nothing waits: with no data available says 0 at once and reads would block; an empty write
// takes nothing.
TEST(TlsStream, NoOperationWaits) {
  TestPki pki;
  TestCert leaf = pki.leaf(TestPki::server({"localhost"}));
  std::atomic<bool> go{false};
  test::TlsServer server({leaf.cert.get(), pki.intermediate.cert.get()}, leaf.key.get(), [&](SSL* ssl, int) {
    while (!go) std::this_thread::sleep_for(5ms);
    SSL_write(ssl, "late", 4);
    SSL_shutdown(ssl);
  });
  auto s = connect_attempt("localhost", server.port(), 10s, kNoCancel);
  ASSERT_TRUE(s) << s.error().text;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(tls_available(*s), 0u);
  uint8_t b[8];
  auto r = tls_read(*s, b);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, IoKind::WouldBlock);
  auto w = tls_write_all(*s, {});
  ASSERT_TRUE(w);
  EXPECT_EQ(*w, 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  go = true;
  // available reads the socket once per call and decrypts ahead; read delivers what it has.
  size_t seen = 0;
  for (int k = 0; k < 500 && seen == 0; ++k) {
    wait_socket(*s, false, 10);
    seen = tls_available(*s);
  }
  EXPECT_EQ(seen, 4u);
  auto all = read_to_end(*s);
  ASSERT_TRUE(all);
  EXPECT_EQ(std::string(all->begin(), all->end()), "late");
}

// A server that does not read fills the send buffer: writes then take nothing (would block).
// Closing drains every record the game was told was written before the socket is shut down.
TEST(TlsStream, CloseDrainsWhatWasAcceptedBeforeShuttingDown) {
  TestPki pki;
  TestCert leaf = pki.leaf(TestPki::server({"localhost"}));
  std::atomic<bool> start_reading{false};
  std::atomic<size_t> received{0};
  std::atomic<bool> saw_close_notify{false};
  test::TlsServer server({leaf.cert.get(), pki.intermediate.cert.get()}, leaf.key.get(), [&](SSL* ssl, int fd) {
    int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    while (!start_reading) std::this_thread::sleep_for(5ms);
    uint8_t buf[16384];
    for (;;) {
      int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) {
        saw_close_notify = SSL_get_error(ssl, n) == SSL_ERROR_ZERO_RETURN;
        return;
      }
      received += size_t(n);
    }
  });
  auto s = connect_attempt("localhost", server.port(), 10s, kNoCancel);
  ASSERT_TRUE(s) << s.error().text;
  int small = 4096;
  setsockopt(int(s->socket.handle()), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  Bytes chunk(16384, 0x42);
  size_t accepted = 0;
  bool blocked = false;
  for (int k = 0; k < 10'000 && !blocked; ++k) {
    auto n = tls_write_all(*s, chunk);
    if (n) {
      accepted += *n;
    } else {
      ASSERT_EQ(n.error().kind, IoKind::WouldBlock) << n.error().text;
      blocked = true;
    }
  }
  ASSERT_TRUE(blocked);
  EXPECT_GT(tls_pending_bytes(*s), 0u);
  start_reading = true;
  bool drained = false;
  for (int k = 0; k < 2000 && !drained; ++k) {
    drained = tls_close_drain(*s);
    if (!drained) wait_socket(*s, true, 10);
  }
  ASSERT_TRUE(drained);
  EXPECT_FALSE(tls_close(*s));
  for (int k = 0; k < 500 && !saw_close_notify; ++k) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(saw_close_notify);
  EXPECT_EQ(received.load(), accepted);
}

}  // namespace
}  // namespace kv
