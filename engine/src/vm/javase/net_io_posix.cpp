/*
 * Opens, configures and uses TCP sockets over the POSIX calls, and reports failures as values
 * whose kind is derived from errno. A host name is first resolved to a list of addresses, one of
 * them is then connected, and the resulting socket reads, writes and peeks. Connecting makes the
 * descriptor non-blocking so that it can keep its own deadline, and restores blocking mode on
 * success. Later time-outs are kernel options on that blocking descriptor, so the same EAGAIN
 * means "expired" or "try again" depending on the descriptor's current mode.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vm/javase/net_io.h"

namespace kv {

namespace {

std::string os_error_text(int e) {
  char buf[256];
  // This form of strerror_r returns the text's address, which need not be buf, so only the
  // returned pointer is read.
  const char* text = strerror_r(e, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(e) + ")";
}

IoKind kind_of(int e) {
  switch (e) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both names have the same value, a second case label would not compile.
    case EWOULDBLOCK:
#endif
      return IoKind::WouldBlock;
    case EINTR: return IoKind::Interrupted;
    case ETIMEDOUT: return IoKind::TimedOut;
    case EINVAL: return IoKind::InvalidInput;
    default: return IoKind::Other;
  }
}

IoError os_error(int e) { return IoError{kind_of(e), os_error_text(e)}; }

// A failed fcntl counts as blocking, so transfer_error then reports EAGAIN as a time-out.
bool is_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK);
}

// EAGAIN on a blocking socket means its time-out expired; the system's text for it ("Resource
// temporarily unavailable") would tell a player nothing.
IoError transfer_error(int fd, int e) {
  if ((e == EAGAIN || e == EWOULDBLOCK) && !is_nonblocking(fd)) return IoError{IoKind::TimedOut, "timed out"};
  return os_error(e);
}

// Zero passes through as an all-zero timeval, which turns the time-out off. 1500 ms becomes
// 1,500,000 us, split into tv_sec 1 and tv_usec 500,000; the split is needed because tv_usec must
// stay below one million.
IoStatus set_timeout(intptr_t fd, int option, Duration d) {
  if (d.count() < 0) return IoError{IoKind::InvalidInput, "negative time-out"};
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  if (d.count() > 0 && us == 0) us = 1;  // below a microsecond would clear it
  timeval tv{};
  tv.tv_sec = time_t(us / 1'000'000);
  tv.tv_usec = suseconds_t(us % 1'000'000);
  if (setsockopt(int(fd), SOL_SOCKET, option, &tv, sizeof tv) != 0) return os_error(errno);
  return std::nullopt;
}

// Reads the flags first so that the other status flags survive, and skips the second call when the
// mode is already right.
IoStatus set_blocking_flag(int fd, bool nonblocking) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return os_error(errno);
  int want = nonblocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
  if (want != flags && fcntl(fd, F_SETFL, want) != 0) return os_error(errno);
  return std::nullopt;
}

}  // namespace

Socket& Socket::operator=(Socket&& o) noexcept {
  // Without this test a self-assignment would close the descriptor and lose it.
  if (this != &o) {
    close();
    handle_ = o.handle_;
    o.handle_ = -1;
  }
  return *this;
}

void Socket::close() {
  if (handle_ >= 0) ::close(int(handle_));
  // Resetting to -1 makes a repeated close harmless; otherwise it could close an unrelated
  // descriptor that had since received the same number.
  handle_ = -1;
}

IoStatus Socket::set_read_timeout(Duration d) { return set_timeout(handle_, SO_RCVTIMEO, d); }

IoStatus Socket::set_write_timeout(Duration d) { return set_timeout(handle_, SO_SNDTIMEO, d); }

IoStatus Socket::set_nodelay(bool on) {
  int v = on ? 1 : 0;
  if (setsockopt(int(handle_), IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) != 0) return os_error(errno);
  return std::nullopt;
}

IoStatus Socket::set_nonblocking(bool on) { return set_blocking_flag(int(handle_), on); }

// For a non-empty buffer, 0 means the peer has ended its stream; an empty buffer also gives 0,
// without a system call. On failure errno is copied into the argument before transfer_error calls
// fcntl, which could overwrite it.
Result<size_t, IoError> Socket::read(std::span<uint8_t> into) {
  if (into.empty()) return size_t(0);
  ssize_t n = ::recv(int(handle_), into.data(), into.size(), 0);
  if (n < 0) return Err<IoError>{transfer_error(int(handle_), errno)};
  return size_t(n);
}

// May accept fewer bytes than given, so the caller must send the rest from the returned count
// onwards. MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
// SIGPIPE, which by default ends the process.
Result<size_t, IoError> Socket::write(std::span<const uint8_t> from) {
  if (from.empty()) return size_t(0);
  ssize_t n = ::send(int(handle_), from.data(), from.size(), MSG_NOSIGNAL);
  if (n < 0) return Err<IoError>{transfer_error(int(handle_), errno)};
  return size_t(n);
}

// MSG_PEEK leaves the bytes queued, so the next read returns them again.
Result<size_t, IoError> Socket::peek(std::span<uint8_t> into) {
  if (into.empty()) return size_t(0);
  ssize_t n = ::recv(int(handle_), into.data(), into.size(), MSG_PEEK);
  if (n < 0) return Err<IoError>{transfer_error(int(handle_), errno)};
  return size_t(n);
}

IoStatus Socket::shutdown_both() {
  if (::shutdown(int(handle_), SHUT_RDWR) != 0) return os_error(errno);
  return std::nullopt;
}

// Keeps the resolver's order. The result can be an empty list without an error, when no entry
// passes the family and size test.
Result<std::vector<NetAddress>, IoError> resolve_addresses(std::string_view host, uint16_t port) {
  // getaddrinfo needs terminated text, which a string_view does not promise.
  std::string name(host);
  std::string service = std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the resolver may list the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(name.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) {
    // Only EAI_SYSTEM leaves its reason in errno; other codes have their own text.
    std::string why = rc == EAI_SYSTEM ? os_error_text(errno) : gai_strerror(rc);
    return Err<IoError>{IoError{IoKind::Other, "failed to lookup address information: " + why}};
  }
  std::vector<NetAddress> out;
  for (addrinfo* a = list; a; a = a->ai_next) {
    if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(NetAddress::bytes)) continue;
    NetAddress na;
    na.ipv6 = a->ai_family == AF_INET6;
    na.length = uint32_t(a->ai_addrlen);
    std::memcpy(na.bytes.data(), a->ai_addr, a->ai_addrlen);
    out.push_back(na);
  }
  freeaddrinfo(list);
  return out;
}

// A timeout of zero or less waits without a deadline. The deadline starts once connect reports
// EINPROGRESS, and an immediate success skips the wait.
Result<Socket, IoError> connect_address(const NetAddress& address, Duration timeout) {
  const auto* sa = reinterpret_cast<const sockaddr*>(address.bytes.data());
  Socket s(::socket(address.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
  if (!s.is_open()) return Err<IoError>{os_error(errno)};
  int fd = int(s.handle());
  if (auto e = set_blocking_flag(fd, true)) return Err<IoError>{*e};
  if (::connect(fd, sa, socklen_t(address.length)) != 0) {
    if (errno != EINPROGRESS) return Err<IoError>{os_error(errno)};
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int wait_ms = -1;
      if (timeout.count() > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Err<IoError>{IoError{IoKind::TimedOut, "connection timed out"}};
        // Adding one makes up for the truncation to whole milliseconds: with 250.7 ms left, poll
        // waits 251 and not 250. The cap keeps the value within int; a longer wait just takes more
        // rounds of the loop.
        wait_ms = int(std::min<int64_t>(left.count() + 1, 60'000));
      }
      pollfd p{fd, POLLOUT, 0};
      int rc = ::poll(&p, 1, wait_ms);
      if (rc < 0) {
        if (errno == EINTR) continue;
        return Err<IoError>{os_error(errno)};
      }
      if (rc == 0) continue;  // the deadline test above decides
      // poll also reports a failed connection as ready, so only SO_ERROR tells success from
      // failure.
      int soerr = 0;
      socklen_t len = sizeof soerr;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) != 0) return Err<IoError>{os_error(errno)};
      if (soerr != 0) return Err<IoError>{os_error(soerr)};
      break;
    }
  }
  if (auto e = set_blocking_flag(fd, false)) return Err<IoError>{*e};
  return s;
}

}  // namespace kv
