// The operating system's TCP sockets and name resolver behind a small interface of our own,
// for the connection workers and the TLS stream: I/O errors as a kind and a text, an owned
// socket handle, resolving a host to addresses, connecting with a time-out, time-outs,
// blocking mode, Nagle's algorithm, reads, writes and shutdown. One implementation per
// operating system (net_io_posix.cpp). A Socket is used by one thread at a time; it may be
// moved to another thread (a worker hands its connection to the session thread).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace kv {

enum class IoKind : uint8_t {
  WouldBlock, NotFound, InvalidInput, InvalidData, Interrupted, UnexpectedEof, TimedOut, Other,
};

struct IoError {
  IoKind kind = IoKind::Other;
  std::string text;
};

// Success, or why not.
using IoStatus = std::optional<IoError>;

// One resolved socket address, kept as the system's bytes.
struct NetAddress {
  bool ipv6 = false;
  uint32_t length = 0;
  std::array<uint8_t, 128> bytes{};
};

using Duration = std::chrono::nanoseconds;

class Socket {
 public:
  Socket() = default;
  explicit Socket(intptr_t handle) : handle_(handle) {}
  Socket(Socket&& o) noexcept : handle_(o.handle_) { o.handle_ = -1; }
  Socket& operator=(Socket&& o) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { close(); }

  bool is_open() const { return handle_ >= 0; }
  intptr_t handle() const { return handle_; }
  void close();

  // A zero duration clears the time-out.
  IoStatus set_read_timeout(Duration d);
  IoStatus set_write_timeout(Duration d);
  IoStatus set_nodelay(bool on);
  IoStatus set_nonblocking(bool on);

  // Bytes read (0 = end of stream) or written. Without data or room a non-blocking socket gives
  // WouldBlock; a blocking one whose time-out expired gives TimedOut.
  Result<size_t, IoError> read(std::span<uint8_t> into);
  Result<size_t, IoError> write(std::span<const uint8_t> from);
  // Copies what has arrived without taking it from the socket (0 = end of stream).
  Result<size_t, IoError> peek(std::span<uint8_t> into);
  IoStatus shutdown_both();

 private:
  intptr_t handle_ = -1;
};

// The system resolver's addresses for host and port, in its order. A failure's text starts
// with "failed to lookup address information: ".
Result<std::vector<NetAddress>, IoError> resolve_addresses(std::string_view host, uint16_t port);

// A connected, blocking TCP socket; the connect waits at most the time-out (zero: no limit).
Result<Socket, IoError> connect_address(const NetAddress& address, Duration timeout);

}  // namespace kv
