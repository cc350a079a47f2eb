/*
 * Runs TLS client connections with OpenSSL kept away from the socket: ciphertext read from the
 * socket is fed to one memory BIO, and records OpenSSL produces are taken from another and written
 * out by flush_records. connect_attempt resolves, connects and completes a blocking handshake,
 * then makes the socket non-blocking, so the later calls return instead of waiting. TlsConnection
 * holds the state these calls share, including a TLS failure that sticks once set. To close,
 * tls_close_drain can be repeated until it returns true before tls_close shuts the socket.
 */
#include "vm/javase/tls_stream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include "vm/javase/cert_check.h"

namespace kv {

namespace {

// Ciphertext read from the socket and not yet decrypted: room for more than one whole record
// (at most 18,437 bytes), so decryption can always go on.
constexpr size_t kIncomingLimit = 64 * 1024;
// Decrypted bytes kept for the game (tls_available decrypts ahead of tls_read).
constexpr size_t kPlaintextLimit = 16 * 1024;
// Records waiting for the socket; a write takes no more plaintext than fits below this.
constexpr size_t kOutgoingLimit = 64 * 1024;
constexpr size_t kSocketReadChunk = 16 * 1024;

using SteadyClock = std::chrono::steady_clock;

// One client configuration for every connection: TLS 1.2 and 1.3, the library's cipher suites
// and groups, no certificate judged in the handshake, no session cache (every handshake is
// full), no renegotiation. Made once; SSL_CTX is safe to share between threads.
SSL_CTX* client_context() {
  // If SSL_CTX_new fails, the null result is kept for the life of the process, and every
  // connect_attempt then reports an error from its own null check.
  static SSL_CTX* const ctx = [] {
    SSL_CTX* c = SSL_CTX_new(TLS_client_method());
    if (!c) return c;
    SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(c, TLS1_3_VERSION);
    // On a client this lets the handshake succeed whatever certificate is sent, so success does
    // not identify the peer; the certificates are handed out in TlsStream::peer_chain.
    SSL_CTX_set_verify(c, SSL_VERIFY_NONE, nullptr);
    // With the first option, a peer that drops the connection without a close_notify reads as an
    // ordinary end of stream instead of an SSL error.
    SSL_CTX_set_options(c, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_session_cache_mode(c, SSL_SESS_CACHE_OFF);
    ERR_clear_error();
    return c;
  }();
  return ctx;
}

// The first queued OpenSSL error as text; the queue is emptied.
std::string tls_error_text() {
  unsigned long e = ERR_peek_error();
  std::string text;
  if (e) {
    const char* reason = ERR_reason_error_string(e);
    text = reason ? reason : "error " + std::to_string(ERR_GET_REASON(e));
  } else {
    text = "TLS protocol error";
  }
  ERR_clear_error();
  return text;
}

IoError invalid_data(std::string text) { return IoError{IoKind::InvalidData, std::move(text)}; }

// Zero means "no limit" and none means the deadline has passed. A remainder that rounds down to
// zero counts as passed, since returning zero would turn an expired deadline into an unlimited
// socket timeout.
std::optional<Duration> time_left(std::optional<SteadyClock::time_point> deadline) {
  if (!deadline) return Duration::zero();
  auto left = std::chrono::duration_cast<Duration>(*deadline - SteadyClock::now());
  if (left.count() <= 0) return std::nullopt;
  return left;
}

}  // namespace

struct TlsConnection {
  SSL* ssl = nullptr;
  BIO* rbio = nullptr;  // both owned by ssl
  BIO* wbio = nullptr;
  Bytes out;  // records taken from wbio, written to the socket from out_at on
  size_t out_at = 0;
  Bytes plain;  // decrypted ahead by tls_available, read from plain_at on
  size_t plain_at = 0;
  bool eof = false;  // the socket reached its end
  // Keeps repeated tls_close_drain calls from asking for a second close_notify.
  bool close_queued = false;
  std::optional<IoError> failed;  // a TLS error ends the stream for good

  // Frees both BIOs too once SSL_set_bio has handed them over. A null ssl is accepted, so a
  // half-built connection can be destroyed.
  ~TlsConnection() { SSL_free(ssl); }

  size_t plain_ready() const { return plain.size() - plain_at; }
  size_t incoming() const { return BIO_ctrl_pending(rbio); }
  // Becomes true when OpenSSL processes the peer's close_notify, not when its bytes arrive in
  // rbio.
  bool peer_closed() const { return (SSL_get_shutdown(ssl) & SSL_RECEIVED_SHUTDOWN) != 0; }

  // Appends to the unsent tail, so records keep their order. With 500 bytes in out, 200 of them
  // sent, and 100 in wbio, out grows to 600 and 400 remain to send. The storage is reused from the
  // start only when all of it has been sent.
  void take_records() {
    size_t n = BIO_ctrl_pending(wbio);
    if (n == 0) return;
    if (out_at == out.size()) {
      out.clear();
      out_at = 0;
    }
    size_t at = out.size();
    out.resize(at + n);
    int got = BIO_read(wbio, out.data() + at, int(n));
    out.resize(at + size_t(std::max(got, 0)));
  }

  // Counts both places a record can wait: 300 unsent bytes in out and 100 still in wbio give 400.
  size_t pending_out() const { return out.size() - out_at + BIO_ctrl_pending(wbio); }

  // An empty rbio now reports end of file instead of "retry", so SSL_read stops asking for more.
  // Bytes already in rbio are still delivered first.
  void note_eof() {
    eof = true;
    BIO_set_mem_eof_return(rbio, 0);
  }

  // A memory BIO grows as needed; callers pass at most kSocketReadChunk bytes, so the cast to int
  // cannot overflow.
  void feed(const uint8_t* data, size_t n) { BIO_write(rbio, data, int(n)); }
};

namespace {

// NoData means try again after more ciphertext is fed. Failed guarantees that
// TlsConnection::failed is set, which lets callers dereference it.
enum class Take { Data, NoData, Ended, Failed };

struct Taken {
  Take what;
  size_t count = 0;
};

// One SSL_read into the destination.
Taken take_plaintext(TlsConnection& c, std::span<uint8_t> into) {
  if (c.failed) return {Take::Failed};
  // SSL_get_error consults the thread's error queue as well as the return value; a leftover entry
  // could make a plain want-read look like a fatal SSL error.
  ERR_clear_error();
  int r = SSL_read(c.ssl, into.data(), int(std::min<size_t>(into.size(), INT_MAX)));
  if (r > 0) return {Take::Data, size_t(r)};
  switch (SSL_get_error(c.ssl, r)) {
    case SSL_ERROR_ZERO_RETURN: ERR_clear_error(); return {Take::Ended};
    case SSL_ERROR_WANT_READ:
    // After the socket's end nothing can complete a partial record, so reporting NoData would
    // leave the caller waiting forever.
    case SSL_ERROR_WANT_WRITE: ERR_clear_error(); return c.eof ? Taken{Take::Ended} : Taken{Take::NoData};
    case SSL_ERROR_SSL: c.failed = invalid_data(tls_error_text()); return {Take::Failed};
    default:
      if (c.eof) {
        ERR_clear_error();
        return {Take::Ended};
      }
      c.failed = invalid_data(tls_error_text());
      return {Take::Failed};
  }
}

// Writes pending records until done or the socket would block (non-blocking) or fails.
IoStatus flush_records(TlsConnection& c, Socket& socket) {
  c.take_records();
  while (c.out_at < c.out.size()) {
    auto n = socket.write(std::span<const uint8_t>(c.out).subspan(c.out_at));
    if (!n) {
      // A full socket counts as success: out_at stays where it is and the next flush resumes
      // there, even in mid-record. Callers learn from pending_out whether everything went out.
      if (n.error().kind == IoKind::WouldBlock) return std::nullopt;
      if (n.error().kind == IoKind::Interrupted) continue;
      return n.error();
    }
    c.out_at += *n;
  }
  c.out.clear();
  c.out_at = 0;
  return std::nullopt;
}

// A socket time-out in the handshake says so, not what the system called it.
IoError stalled(IoError e) {
  if (e.kind == IoKind::TimedOut) e.text = "handshake timed out";
  return e;
}

// The blocking handshake of a new connection, within the deadline as a whole (a peer that
// sends a byte now and then cannot stretch it).
IoStatus handshake(TlsConnection& c, Socket& socket, std::optional<SteadyClock::time_point> deadline) {
  uint8_t buf[kSocketReadChunk];
  for (;;) {
    ERR_clear_error();
    int r = SSL_do_handshake(c.ssl);
    int code = r == 1 ? SSL_ERROR_NONE : SSL_get_error(c.ssl, r);
    // The text is saved before the flush, as it also empties the error queue; the code has to be
    // fetched before that.
    std::string error_text = code == SSL_ERROR_SSL ? tls_error_text() : std::string();
    // Whatever the handshake produced goes out first: on failure that is the alert.
    if (c.pending_out() > 0) {
      auto left = time_left(deadline);
      if (!left) return IoError{IoKind::TimedOut, "handshake timed out"};
      if (auto e = socket.set_write_timeout(*left)) return e;
      if (auto e = flush_records(c, socket)) {
        // When the handshake itself failed, its error outranks a failure to send the alert, and
        // control falls through to report it.
        if (code != SSL_ERROR_SSL) return stalled(*e);
      }
    }
    // Tested only after the flush, because the step that completes the handshake can itself
    // produce records the server still needs.
    if (code == SSL_ERROR_NONE) return std::nullopt;
    if (code == SSL_ERROR_SSL) return invalid_data(error_text);
    if (code != SSL_ERROR_WANT_READ) return invalid_data(tls_error_text());
    // Repeats only for interrupted reads, each time with the time still left: 4 seconds into a
    // 10-second limit, the timeout is 6. One successful read leaves the loop so that OpenSSL can
    // look at the bytes.
    for (;;) {
      auto left = time_left(deadline);
      if (!left) return IoError{IoKind::TimedOut, "handshake timed out"};
      if (auto e = socket.set_read_timeout(*left)) return e;
      auto n = socket.read(buf);
      if (!n) {
        if (n.error().kind == IoKind::Interrupted) continue;
        return stalled(n.error());
      }
      if (*n == 0) return IoError{IoKind::UnexpectedEof, "tls handshake eof"};
      c.feed(buf, *n);
      break;
    }
  }
}

std::vector<Bytes> peer_chain_of(SSL* ssl) {
  std::vector<Bytes> chain;
  // The stack still belongs to ssl and must not be freed here; the encoded copies outlive it.
  STACK_OF(X509)* sk = SSL_get_peer_cert_chain(ssl);  // on a client: end-entity first, as sent
  int n = sk ? sk_X509_num(sk) : 0;
  for (int k = 0; k < n; ++k) {
    X509* x = sk_X509_value(sk, k);
    int len = i2d_X509(x, nullptr);
    if (len <= 0) continue;
    Bytes der(static_cast<size_t>(len));
    // i2d_X509 advances the pointer it is given, so it gets a copy. The earlier call with null
    // only measured the length.
    unsigned char* p = der.data();
    i2d_X509(x, &p);
    chain.push_back(std::move(der));
  }
  return chain;
}

}  // namespace

// Defaulted here because TlsConnection is complete only in this file, and destroying or replacing
// a connection needs its destructor.
TlsStream::TlsStream() = default;
TlsStream::TlsStream(TlsStream&&) noexcept = default;
TlsStream& TlsStream::operator=(TlsStream&&) noexcept = default;
TlsStream::~TlsStream() = default;

// Puts IPv4 first and keeps the resolver's order within each family: v6a, v4a, v6b, v4b becomes
// v4a, v4b, v6a, v6b.
void order_addresses(std::vector<NetAddress>& addresses) {
  std::stable_partition(addresses.begin(), addresses.end(), [](const NetAddress& a) { return !a.ipv6; });
}

// The limit applies to each address, so three addresses at 5 seconds may take 15. The last failure
// is returned; the fallback survives only if no address was tried. Cancellation is noticed between
// attempts, not during one.
Result<Socket, IoError> connect_in_turn(const std::vector<NetAddress>& addresses, IoError fallback, Duration limit,
                                        const std::atomic<bool>& cancel) {
  IoError kept = std::move(fallback);
  for (const NetAddress& a : addresses) {
    if (cancel.load()) break;
    auto s = connect_address(a, limit);
    if (s) return std::move(*s);
    kept = s.error();
  }
  return Err<IoError>{kept};
}

Result<Socket, IoError> resolve_host(std::string_view host, uint16_t port, Duration limit,
                                     const std::atomic<bool>& cancel) {
  IoError fallback{IoKind::NotFound, std::string(host) + ": no address"};
  auto addresses = resolve_addresses(host, port);
  if (!addresses) return Err<IoError>{addresses.error()};
  order_addresses(*addresses);
  return connect_in_turn(*addresses, std::move(fallback), limit, cancel);
}

Result<TlsStream, IoError> connect_attempt(std::string_view host, uint16_t port, Duration limit,
                                           const std::atomic<bool>& cancel) {
  if (!is_valid_server_name(host)) {
    return Err<IoError>{IoError{IoKind::InvalidInput, "invalid host name: " + std::string(host)}};
  }
  auto socket = resolve_host(host, port, limit, cancel);
  if (!socket) return Err<IoError>{socket.error()};
  if (cancel.load()) return Err<IoError>{IoError{IoKind::Interrupted, "connection attempt cancelled"}};
  // The handshake gets the whole limit of its own, as the per-address connect had.
  std::optional<SteadyClock::time_point> deadline;
  // A limit of zero or less leaves the deadline empty, which time_left reports as no limit.
  if (limit.count() > 0) deadline = SteadyClock::now() + limit;
  if (auto e = socket->set_read_timeout(limit)) return Err<IoError>{*e};
  if (auto e = socket->set_write_timeout(limit)) return Err<IoError>{*e};
  (void)socket->set_nodelay(true);

  SSL_CTX* ctx = client_context();
  auto conn = std::make_unique<TlsConnection>();
  ERR_clear_error();
  if (ctx) conn->ssl = SSL_new(ctx);
  if (!conn->ssl) return Err<IoError>{invalid_data(tls_error_text())};
  conn->rbio = BIO_new(BIO_s_mem());
  conn->wbio = BIO_new(BIO_s_mem());
  // The BIOs do not belong to ssl yet, so they are freed by hand; BIO_free accepts the null one.
  if (!conn->rbio || !conn->wbio) {
    BIO_free(conn->rbio);
    BIO_free(conn->wbio);
    return Err<IoError>{invalid_data(tls_error_text())};
  }
  BIO_set_mem_eof_return(conn->rbio, -1);  // empty means "more to come" until the socket ends
  SSL_set_bio(conn->ssl, conn->rbio, conn->wbio);
  SSL_set_connect_state(conn->ssl);
  // Server name indication carries DNS names only, without the trailing dot: "abc." is sent as
  // "abc".
  if (!is_ip_literal(host)) {
    std::string sni(host);
    if (!sni.empty() && sni.back() == '.') sni.pop_back();
    if (SSL_set_tlsext_host_name(conn->ssl, sni.c_str()) != 1) return Err<IoError>{invalid_data(tls_error_text())};
  }
  if (auto e = handshake(*conn, *socket, deadline)) {
    ERR_clear_error();
    return Err<IoError>{*e};
  }
  TlsStream stream;
  stream.peer_chain = peer_chain_of(conn->ssl);
  // The handshake left its last remaining time on the socket as timeouts; they are cleared before
  // the switch to non-blocking.
  if (auto e = socket->set_read_timeout(Duration::zero())) return Err<IoError>{*e};
  if (auto e = socket->set_write_timeout(Duration::zero())) return Err<IoError>{*e};
  if (auto e = socket->set_nonblocking(true)) return Err<IoError>{*e};
  stream.connection = std::move(conn);
  stream.socket = std::move(*socket);
  ERR_clear_error();
  return stream;
}

// Success may leave records unsent; tls_pending_bytes tells how many bytes remain.
IoStatus tls_flush(TlsStream& s) { return flush_records(*s.connection, s.socket); }

// Returns zero at the end of the stream or for an empty destination; having no data yet comes back
// as the socket's own error.
Result<size_t, IoError> tls_read(TlsStream& s, std::span<uint8_t> into) {
  TlsConnection& c = *s.connection;
  if (into.empty()) return size_t(0);
  uint8_t buf[kSocketReadChunk];
  for (;;) {
    // Bytes decrypted ahead by tls_available are older than anything SSL_read would return, so
    // they must go first.
    if (c.plain_ready() > 0) {
      size_t n = std::min(into.size(), c.plain_ready());
      std::memcpy(into.data(), c.plain.data() + c.plain_at, n);
      c.plain_at += n;
      if (c.plain_at == c.plain.size()) {
        c.plain.clear();
        c.plain_at = 0;
      }
      return n;
    }
    Taken t = take_plaintext(c, into);
    if (t.what == Take::Data) return t.count;
    if (t.what == Take::Ended) return size_t(0);
    if (t.what == Take::Failed) return Err<IoError>{*c.failed};
    // SSL_read can itself produce records, and the peer may be waiting for earlier ones before it
    // answers.
    if (auto e = flush_records(c, s.socket)) return Err<IoError>{*e};
    // With 60 KiB waiting in rbio, room is 4 KiB and the read below is cut to that instead of the
    // full 16 KiB chunk.
    size_t room = c.incoming() >= kIncomingLimit ? 0 : kIncomingLimit - c.incoming();
    if (room == 0) return Err<IoError>{IoError{IoKind::Other, "received plaintext buffer full"}};
    if (c.peer_closed() || c.eof) {
      c.note_eof();
      t = take_plaintext(c, into);
      if (t.what == Take::Data) return t.count;
      if (t.what == Take::Failed) return Err<IoError>{*c.failed};
      return size_t(0);
    }
    auto n = s.socket.read(std::span<uint8_t>(buf, std::min(room, sizeof buf)));
    if (!n) return Err<IoError>{n.error()};
    if (*n == 0) {
      c.note_eof();
      t = take_plaintext(c, into);
      if (t.what == Take::Data) return t.count;
      if (t.what == Take::Failed) return Err<IoError>{*c.failed};
      return size_t(0);
    }
    c.feed(buf, *n);
  }
}

// May accept only part of the input and returns how much; the caller must offer the rest again.
// With 60 KiB pending and 10 KiB given, at most 4 KiB is taken. Accepted bytes are encrypted but
// not necessarily sent.
Result<size_t, IoError> tls_write_all(TlsStream& s, std::span<const uint8_t> from) {
  TlsConnection& c = *s.connection;
  if (auto e = flush_records(c, s.socket)) return Err<IoError>{*e};
  if (c.failed) return Err<IoError>{*c.failed};
  size_t pending = c.pending_out();
  // Record overhead can push pending past the limit, so the comparison also prevents the unsigned
  // subtraction from wrapping.
  size_t room = pending >= kOutgoingLimit ? 0 : kOutgoingLimit - pending;
  size_t n = std::min(room, from.size());
  if (n > 0) {
    ERR_clear_error();
    int r = SSL_write(c.ssl, from.data(), int(n));
    if (r <= 0) {
      int code = SSL_get_error(c.ssl, r);
      if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) {
        ERR_clear_error();
        n = 0;
      } else {
        c.failed = invalid_data(tls_error_text());
        return Err<IoError>{*c.failed};
      }
    } else {
      n = size_t(r);
    }
  }
  if (auto e = flush_records(c, s.socket)) return Err<IoError>{*e};
  if (n == 0 && !from.empty()) return Err<IoError>{IoError{IoKind::WouldBlock, "no room for more data"}};
  return n;
}

// Makes at most one socket read. A socket error is not reported here, and a TLS failure is kept in
// failed for a later tls_read to return.
size_t tls_available(TlsStream& s) {
  TlsConnection& c = *s.connection;
  if (c.plain_ready() < kPlaintextLimit) {
    if (c.peer_closed() || c.eof) return 0;
    size_t room = c.incoming() >= kIncomingLimit ? 0 : kIncomingLimit - c.incoming();
    if (room > 0) {
      uint8_t buf[kSocketReadChunk];
      auto n = s.socket.read(std::span<uint8_t>(buf, std::min(room, sizeof buf)));
      if (n && *n == 0) {
        c.note_eof();
        return 0;
      }
      if (n) c.feed(buf, *n);
    }
  }
  // Decrypt what has arrived, up to the plaintext limit.
  if (c.plain_at > 0) {
    // Dropping the consumed bytes makes size() equal the unread count, which the loop's limit
    // relies on: 16,384 bytes with 6,000 read leave 10,384 and room for 6,000.
    c.plain.erase(c.plain.begin(), c.plain.begin() + std::ptrdiff_t(c.plain_at));
    c.plain_at = 0;
  }
  while (c.plain.size() < kPlaintextLimit) {
    size_t at = c.plain.size();
    // Grown to the limit as a target for SSL_read, then cut back to what was really written, so no
    // filler bytes are ever counted as plaintext.
    c.plain.resize(kPlaintextLimit);
    Taken t = take_plaintext(c, std::span<uint8_t>(c.plain).subspan(at));
    c.plain.resize(at + (t.what == Take::Data ? t.count : 0));
    if (t.what == Take::Failed) return 0;
    if (t.what != Take::Data) break;
  }
  return c.plain_ready();
}

size_t tls_pending_bytes(const TlsStream& s) { return s.connection->pending_out(); }

// Returns true when nothing is left to send, so it can be called repeatedly without blocking. It
// does not wait for the peer's own close_notify.
bool tls_close_drain(TlsStream& s) {
  TlsConnection& c = *s.connection;
  if (!c.close_queued) {
    c.close_queued = true;
    ERR_clear_error();
    // OpenSSL forbids SSL_shutdown after a fatal error on the connection.
    if (!c.failed) SSL_shutdown(c.ssl);
    ERR_clear_error();
  }
  // A hard socket error means the remaining records can never be sent; they are discarded and the
  // drain counts as finished.
  if (flush_records(c, s.socket)) {
    c.out.clear();
    c.out_at = 0;
    (void)BIO_reset(c.wbio);
    return true;
  }
  return c.pending_out() == 0;
}

// Makes a single attempt to drain; records the socket does not take at once are abandoned by the
// shutdown.
IoStatus tls_close(TlsStream& s) {
  tls_close_drain(s);
  return s.socket.shutdown_both();
}

}  // namespace kv
