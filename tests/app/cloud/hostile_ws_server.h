// A hostile remote-screen server on 127.0.0.1 for the tests of what a bad server can do: it
// answers the upgrade with a correct 101, optionally speaks the RFB handshake up to ServerInit,
// and then does one bad thing: a frame header that declares 1.5 GiB, endless continuation
// frames, a flood of pings (reading the replies or not), a close or a drop right after the 101, a
// masked frame, reserved bits or an unknown opcode. Raw sockets on a thread of its own, so the
// flood runs while the client's thread is busy and the server itself holds almost nothing;
// everything it does stops at its time limit or when the client has gone. Connections are
// served one after another the same way.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace cloudtest {

enum class HostileAttack {
  HugeFrame,            // a binary frame declaring 1.5 GiB, then zeros as fast as it can
  EndlessContinuation,  // a binary frame without FIN, then continuation frames for ever
  PingFloodReading,     // 125-byte pings as fast as it can, reading the pongs
  PingFloodNotReading,  // the same, never reading what the client sends
  CloseAfter101,        // a close frame (code 4404) at once
  DropAfter101,         // the TCP connection ends at once, without a close frame
  MaskedFrame,          // a binary frame with the mask bit (servers must not mask) of twelve 'X'
  RsvBits,              // a binary frame with RSV1 set (no extension was agreed)
  UnknownOpcode,        // a frame of the reserved opcode 3
};

class HostileWsServer {
 public:
  HostileWsServer(HostileAttack attack, bool rfbHandshake, int runMs = 10000)
      : m_attack(attack), m_rfbHandshake(rfbHandshake), m_runMs(runMs) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 8) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      std::perror("hostile server");
      return;
    }
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { acceptLoop(); });
  }
  ~HostileWsServer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listen >= 0) ::close(m_listen);
  }
  HostileWsServer(const HostileWsServer&) = delete;
  HostileWsServer& operator=(const HostileWsServer&) = delete;

  quint16 port() const { return m_port; }
  QString url() const {
    return QStringLiteral("ws://127.0.0.1:") + QString::number(m_port) + QStringLiteral("/screen");
  }
  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_port); }
  int connections() const { return m_connections; }
  // The upgrade of the newest connection was answered.
  bool upgraded() const { return m_upgraded; }
  // The client ended the newest connection (its end of the TCP connection is gone).
  bool clientGone() const { return m_clientGone; }
  qint64 bytesSent() const { return m_sent; }

 private:
  void acceptLoop() {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++m_connections;
      m_upgraded = false;
      m_clientGone = false;
      serve(fd);
      ::close(fd);
    }
  }

  bool expired() const { return m_stop || m_clock.elapsed() > m_runMs; }

  // Writes everything, waiting for room; false once the client has gone or time is up.
  bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
      if (expired()) return false;
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
        m_clientGone = true;
        return false;
      }
      done += n;
      m_sent += n;
    }
    return true;
  }
  // Reads what the client sent, if anything; false once it has gone.
  bool drain(int fd) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) continue;
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        m_clientGone = true;
        return false;
      }
      return true;
    }
  }
  // Keeps the connection open, reading, until the client has gone or time is up.
  void hold(int fd) {
    while (!expired()) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0 && !drain(fd)) return;
    }
  }

  static QByteArray frame(std::uint8_t first, const QByteArray& payload) {
    QByteArray out;
    out.append(char(first));
    if (payload.size() < 126) {
      out.append(char(payload.size()));
    } else {
      out.append(char(126));
      out.append(char(payload.size() >> 8));
      out.append(char(payload.size() & 0xFF));
    }
    return out + payload;
  }

  static QByteArray rfbHandshake() {
    QByteArray b("RFB 003.008\n");
    b.append("\x01\x01", 2);              // one security type: None
    b.append(QByteArray(4, '\0'));        // SecurityResult OK
    b.append("\x00\x08\x00\x08", 4);      // ServerInit 8 x 8
    b.append(QByteArray(16, '\0'));       // pixel format (ignored)
    b.append("\x00\x00\x00\x01h", 5);     // name "h"
    return b;
  }

  void serve(int fd) {
    m_clock.start();
    // The upgrade request, up to its blank line.
    QByteArray request;
    while (!request.contains("\r\n\r\n")) {
      if (expired()) return;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, n);
    }
    QByteArray key;
    for (const QByteArray& line : request.split('\n'))
      if (line.toLower().startsWith("sec-websocket-key:")) key = line.mid(18).trimmed();
    const QByteArray accept =
        QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    QByteArray answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Accept: " + accept + "\r\n\r\n";
    if (m_attack == HostileAttack::PingFloodNotReading) {
      const int small = 4096;
      ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    if (m_rfbHandshake) answer += frame(0x82, rfbHandshake());
    // The bad thing comes in the same write as the 101 where it can: it reaches the client
    // while its opening is still settling.
    switch (m_attack) {
      case HostileAttack::CloseAfter101:
        answer += frame(0x88, QByteArray("\x11\x34", 2));  // 4404
        break;
      case HostileAttack::MaskedFrame: {
        // Twelve 'X', masked: no RFB greeting, and no message type either.
        const char key[4] = {1, 2, 3, 4};
        answer += QByteArray("\x82\x8C", 2) + QByteArray(key, 4);
        for (int i = 0; i < 12; ++i) answer.append(char('X' ^ key[i % 4]));
        break;
      }
      case HostileAttack::RsvBits:
        answer += frame(0xC2, QByteArray("\x00", 1));
        break;
      case HostileAttack::UnknownOpcode:
        answer += frame(0x83, QByteArray("\x00", 1));
        break;
      default:
        break;
    }
    if (!writeAll(fd, answer)) return;
    m_upgraded = true;
    switch (m_attack) {
      case HostileAttack::DropAfter101:
        return;
      case HostileAttack::CloseAfter101:
      case HostileAttack::MaskedFrame:
      case HostileAttack::RsvBits:
      case HostileAttack::UnknownOpcode:
        hold(fd);
        return;
      case HostileAttack::HugeFrame: {
        QByteArray head("\x82\x7F", 2);
        const quint64 size = quint64(3) << 29;  // 1.5 GiB
        for (int shift = 56; shift >= 0; shift -= 8) head.append(char((size >> shift) & 0xFF));
        if (!writeAll(fd, head)) return;
        const QByteArray zeros(1 << 16, '\0');
        while (writeAll(fd, zeros) && drain(fd)) {
        }
        return;
      }
      case HostileAttack::EndlessContinuation: {
        const QByteArray piece(60000, '\0');
        if (!writeAll(fd, frame(0x02, piece))) return;
        const QByteArray more = frame(0x00, piece);
        while (writeAll(fd, more) && drain(fd)) {
        }
        return;
      }
      case HostileAttack::PingFloodReading:
      case HostileAttack::PingFloodNotReading: {
        QByteArray pings;
        const QByteArray ping = frame(0x89, QByteArray(125, 'p'));
        for (int i = 0; i < 512; ++i) pings += ping;
        const bool reads = m_attack == HostileAttack::PingFloodReading;
        while (writeAll(fd, pings) && (!reads || drain(fd))) {
        }
        return;
      }
    }
  }

  HostileAttack m_attack;
  bool m_rfbHandshake;
  int m_runMs;
  int m_listen = -1;
  quint16 m_port = 0;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::atomic<bool> m_upgraded{false};
  std::atomic<bool> m_clientGone{false};
  std::atomic<qint64> m_sent{0};
  QElapsedTimer m_clock;
};

// The process's resident memory in bytes, as the system counts it.
inline qint64 residentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return qint64(resident) * ::sysconf(_SC_PAGESIZE);
}

}  // namespace cloudtest
