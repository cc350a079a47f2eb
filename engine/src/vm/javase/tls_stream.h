// TLS client connections for the game's sockets, over OpenSSL with memory buffers: the
// handshake runs blocking on a connection worker (bounded by the attempt's time limit), then
// the stream lives on the session thread over a non-blocking socket and no operation waits:
// a would-block result goes back to the socket natives, which park the Java thread and retry.
// The handshake accepts any server certificate and keeps the chain as sent (peer_chain); the
// class library's trust manager and host-name verifier judge it before any data is exchanged.
// TLS 1.3 and 1.2 are offered; every connection is new (no session is resumed). An end of
// stream without close_notify reads as an ordinary end of stream.
// resolve_host and connect_attempt are the two connectors of the connect race: they read the
// race's cancel flag and touch no machine data.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vm/javase/net_io.h"

namespace kv {

using Bytes = std::vector<uint8_t>;

struct TlsConnection;  // the OpenSSL connection and its buffers

struct TlsStream {
  std::unique_ptr<TlsConnection> connection;
  std::vector<Bytes> peer_chain;  // DER, end-entity first, then intermediates as sent
  Socket socket;

  TlsStream();
  TlsStream(TlsStream&&) noexcept;
  TlsStream& operator=(TlsStream&&) noexcept;
  ~TlsStream();
};

// IPv4 addresses first, then IPv6 ones, each group in the resolver's order.
void order_addresses(std::vector<NetAddress>& addresses);
// Connects to each address in turn within the limit, until one connects or the cancel flag is
// set; the last address's error, or the fallback when none was tried.
Result<Socket, IoError> connect_in_turn(const std::vector<NetAddress>& addresses, IoError fallback, Duration limit,
                                        const std::atomic<bool>& cancel);

// Resolves the host and connects to its addresses in turn, IPv4 ones first, each within the
// time limit, until one connects or the cancel flag is set. The socket is blocking. Errors:
// the resolver's, the last address's, or NotFound host + ": no address".
Result<Socket, IoError> resolve_host(std::string_view host, uint16_t port, Duration limit,
                                     const std::atomic<bool>& cancel);

// resolve_host, then a TLS handshake for the host as server name (sent as SNI when it is a DNS
// name) within the time limit. The stream comes back handshaken, its socket non-blocking.
Result<TlsStream, IoError> connect_attempt(std::string_view host, uint16_t port, Duration limit,
                                           const std::atomic<bool>& cancel);

// Plaintext read: its count, 0 at end of stream (close_notify or not), WouldBlock while nothing
// has arrived.
Result<size_t, IoError> tls_read(TlsStream& s, std::span<uint8_t> into);
// Takes as many bytes as the outgoing buffer has room for and writes what the socket accepts;
// the count taken (0 only for an empty source), or WouldBlock when there was no room.
Result<size_t, IoError> tls_write_all(TlsStream& s, std::span<const uint8_t> from);
// Writes pending records until the socket would block.
IoStatus tls_flush(TlsStream& s);
// Plaintext bytes readable now; reads the socket at most once and never fails.
size_t tls_available(TlsStream& s);
// Records accepted by tls_write_all but not yet taken by the socket.
size_t tls_pending_bytes(const TlsStream& s);
// Queues close_notify (once) and flushes. True when nothing is left to write (or the socket
// failed, which drops what was left); the socket natives call it again, parking the Java
// thread between calls, until it is true or their write time-out has passed.
bool tls_close_drain(TlsStream& s);
// tls_close_drain once more, then shuts the socket down both ways: that result.
IoStatus tls_close(TlsStream& s);

}  // namespace kv
