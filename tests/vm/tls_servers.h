// Loopback servers for the TLS stream and connect-race tests, on ports the kernel picks:
// a raw TCP server running a script on each accepted socket, an in-process OpenSSL server
// (certificate chain of our choosing, then a script on the TLS connection), `openssl s_server`
// as a child process, and listeners that refuse or never accept. Every server stops and joins
// its thread (or ends its child) when destroyed.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "test_pki.h"

extern char** environ;

namespace kv::test {

// A listening loopback socket; ipv6 binds ::1. port 0 lets the kernel choose.
inline int listen_loopback(bool ipv6 = false, uint16_t port = 0, int backlog = 16) {
  int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  int rc;
  if (ipv6) {
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    a.sin6_port = htons(port);
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  if (rc != 0 || ::listen(fd, backlog) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline uint16_t port_of(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

// A loopback port with nothing listening on it: connections are refused.
inline uint16_t refusing_port() {
  int fd = listen_loopback();
  uint16_t port = port_of(fd);
  ::close(fd);
  return port;
}

// Reads what is there within the wait, into out; false at end of stream or error.
inline bool read_some(int fd, std::vector<uint8_t>& out, int wait_ms) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, wait_ms) <= 0) return true;
  uint8_t buf[16384];
  ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  if (n <= 0) return false;
  out.insert(out.end(), buf, buf + n);
  return true;
}

// Accepts connections one after another on a thread and runs the script on each socket.
// The script gets the socket and the stop flag; it should return soon after the flag is set.
class RawServer {
 public:
  using Script = std::function<void(int fd, const std::atomic<bool>& stop)>;

  explicit RawServer(Script script, bool ipv6 = false) : script_(std::move(script)) {
    fd_ = listen_loopback(ipv6);
    port_ = port_of(fd_);
    thread_ = std::thread([this] { run(); });
  }
  ~RawServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ++accepted_;
      script_(c, stop_);
      ::close(c);
    }
  }

  Script script_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

// A listener whose accept queue is full: further connection attempts get no answer at all.
class NeverAccepting {
 public:
  NeverAccepting() {
    fd_ = listen_loopback(false, 0, 0);
    port_ = port_of(fd_);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port_);
    // Fill the queue; each of these completes, the ones after them hang.
    for (int k = 0; k < 4; ++k) {
      int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      fillers_.push_back(c);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~NeverAccepting() {
    for (int c : fillers_) ::close(c);
    ::close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::vector<int> fillers_;
};

struct SslCtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};

// An OpenSSL server on loopback with the given certificate chain (end-entity first) and key.
// After each handshake the script runs on the connection with its socket; a failed
// handshake is counted and skipped.
class TlsServer {
 public:
  using Script = std::function<void(SSL* ssl, int fd)>;

  TlsServer(const std::vector<X509*>& chain, EVP_PKEY* key, Script script, int min_version = TLS1_2_VERSION,
            int max_version = TLS1_3_VERSION, bool ipv6 = false)
      : script_(std::move(script)) {
    ::signal(SIGPIPE, SIG_IGN);  // OpenSSL's socket writes to a client that already left
    ctx_.reset(SSL_CTX_new(TLS_server_method()));
    SSL_CTX_set_min_proto_version(ctx_.get(), min_version);
    SSL_CTX_set_max_proto_version(ctx_.get(), max_version);
    SSL_CTX_use_certificate(ctx_.get(), chain[0]);
    for (size_t k = 1; k < chain.size(); ++k) SSL_CTX_add1_chain_cert(ctx_.get(), chain[k]);
    SSL_CTX_use_PrivateKey(ctx_.get(), key);
    // Large test chains must still go out whole.
    SSL_CTX_set_max_cert_list(ctx_.get(), 4 << 20);
    fd_ = listen_loopback(ipv6);
    port_ = port_of(fd_);
    thread_ = std::thread([this] { run(); });
  }
  ~TlsServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }
  int handshakes() const { return handshakes_; }
  int failures() const { return failures_; }
  const std::atomic<bool>& stopping() const { return stop_; }

 private:
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      timeval tv{5, 0};
      setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
      SSL* ssl = SSL_new(ctx_.get());
      SSL_set_fd(ssl, c);
      if (SSL_accept(ssl) == 1) {
        ++handshakes_;
        script_(ssl, c);
      } else {
        ++failures_;
      }
      ERR_clear_error();
      SSL_free(ssl);
      ::close(c);
    }
  }

  Script script_;
  std::unique_ptr<SSL_CTX, SslCtxFree> ctx_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> handshakes_{0};
  std::atomic<int> failures_{0};
  std::thread thread_;
};

// `openssl s_server` on 127.0.0.1 with a port of the kernel's choosing (read from its
// "ACCEPT" line), its stdout kept in a file and its stdin open for sending.
class SServer {
 public:
  SServer(const std::filesystem::path& dir, const std::vector<std::string>& options) {
    std::string out_path = (dir / "s_server.out").string();
    int in_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) return;
    int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
    posix_spawn_file_actions_adddup2(&fa, out_fd, 2);
    std::vector<std::string> args = {"openssl", "s_server", "-accept", "127.0.0.1:0", "-naccept", "1"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "openssl", &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in_pipe[0]);
    ::close(out_fd);
    stdin_ = in_pipe[1];
    out_path_ = out_path;
    // The port appears as "ACCEPT 127.0.0.1:<port>".
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pid_ > 0 && port_ == 0 && std::chrono::steady_clock::now() < deadline) {
      std::string text = output();
      size_t at = text.find("ACCEPT 127.0.0.1:");
      if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
        port_ = uint16_t(std::atoi(text.c_str() + at + 17));
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~SServer() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  uint16_t port() const { return port_; }
  std::string output() const {
    std::ifstream in(out_path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  uint16_t port_ = 0;
  std::string out_path_;
};

}  // namespace kv::test
