// The test's end of ws_peer.py, the scripted WebSocket server: starts it, writes its commands
// and collects what it reports (the upgrade request, the client's messages, closes) for the
// newest connection; a new connection starts afresh and what older ones report is dropped, so
// that one server serves the cases of a table one after another.
#pragma once

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <optional>
#include <vector>

#include "cloud_test_support.h"
#include "rfb_bytes.h"

namespace cloudtest {

class WsPeer {
 public:
  explicit WsPeer(const QStringList& arguments = {}) {
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] { readLines(); });
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(KV_WS_PEER)} + arguments);
    if (!waitUntil([&] { return m_port != 0 || m_process.state() == QProcess::NotRunning; }))
      ADD_FAILURE() << "ws_peer.py did not start";
  }
  ~WsPeer() {
    command("quit");
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) m_process.kill();
    m_process.waitForFinished(5000);
  }
  WsPeer(const WsPeer&) = delete;
  WsPeer& operator=(const WsPeer&) = delete;

  quint16 port() const { return m_port; }
  // Connections so far.
  int connections() const { return m_connection; }
  QString url(const QString& scheme = QStringLiteral("ws"), const QString& path = QStringLiteral("/screen")) const {
    return scheme + QStringLiteral("://127.0.0.1:") + QString::number(m_port) + path;
  }

  void command(const QByteArray& line) {
    m_process.write(line + '\n');
    m_process.waitForBytesWritten(5000);
  }
  // How the next upgrade request is answered ("ok", "refuse 401", "stall"), once the server
  // has taken it: a connection made before would be answered the old way.
  void upgrade(const QByteArray& how) {
    command("upgrade " + how);
    if (!waitForEvent(QStringLiteral("upgrade ") + QString::fromUtf8(how)))
      ADD_FAILURE() << "ws_peer.py did not take: upgrade " << how.toStdString();
  }
  void send(const rfbtest::Bytes& message) {
    command("send " + (message.empty() ? QByteArray("-") : QByteArray(reinterpret_cast<const char*>(message.data()),
                                                                         qsizetype(message.size())).toHex()));
  }
  void close(int code, const QByteArray& reason = {}) { command("close " + QByteArray::number(code) + ' ' + reason); }

  // Everything reported so far, one event a line.
  const QStringList& events() const { return m_events; }
  bool waitForEvent(const QString& prefix, int timeoutMs = 10000) {
    return waitUntil([&] { return hasEvent(prefix); }, timeoutMs);
  }
  bool hasEvent(const QString& prefix) const {
    for (const QString& e : m_events)
      if (e.startsWith(prefix)) return true;
    return false;
  }
  // The upgrade request's path and headers (names in lower case).
  std::optional<std::pair<QString, QJsonObject>> request() const {
    for (const QString& e : m_events) {
      if (!e.startsWith(QLatin1String("request "))) continue;
      const QString rest = e.mid(8);
      const qsizetype space = rest.indexOf(QLatin1Char(' '));
      return std::pair{rest.left(space), QJsonDocument::fromJson(rest.mid(space + 1).toUtf8()).object()};
    }
    return std::nullopt;
  }

  // The client's binary messages, each as sent.
  const std::vector<rfbtest::Bytes>& messages() const { return m_messages; }
  // The next n bytes of the client's stream (waiting for them); empty when they do not come.
  rfbtest::Bytes take(std::size_t n, int timeoutMs = 10000) {
    if (!waitUntil([&] { return m_stream.size() - m_read >= n; }, timeoutMs)) return {};
    rfbtest::Bytes out(m_stream.begin() + std::ptrdiff_t(m_read), m_stream.begin() + std::ptrdiff_t(m_read + n));
    m_read += n;
    return out;
  }
  // The client's bytes up to the next occurrence of `end`, without it; empty when it does not come.
  rfbtest::Bytes takeUntil(const rfbtest::Bytes& end) {
    rfbtest::Bytes before;
    while (true) {
      const rfbtest::Bytes next = take(1);
      if (next.empty()) {
        ADD_FAILURE() << "the client did not send what was waited for";
        return before;
      }
      before.push_back(next[0]);
      if (before.size() >= end.size() && std::equal(end.begin(), end.end(), before.end() - std::ptrdiff_t(end.size()))) {
        before.resize(before.size() - end.size());
        return before;
      }
    }
  }
  // Client bytes not taken yet.
  std::size_t unread() const { return m_stream.size() - m_read; }

 private:
  void readLines() {
    while (m_process.canReadLine()) {
      const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
      if (line.startsWith(QLatin1String("port "))) {
        m_port = quint16(line.mid(5).toUInt());
        continue;
      }
      const qsizetype space = line.indexOf(QLatin1Char(' '));
      const int connection = line.mid(1, space - 1).toInt();
      const QString event = line.mid(space + 1);
      if (connection == 0) {
        if (event.startsWith(QLatin1String("error"))) ADD_FAILURE() << "ws_peer.py: " << event.toStdString();
        m_events << event;
        continue;
      }
      if (connection < m_connection) continue;
      if (connection > m_connection) {
        m_connection = connection;
        m_events.clear();
        m_messages.clear();
        m_stream.clear();
        m_read = 0;
      }
      handle(event);
    }
  }
  void handle(const QString& line) {
    if (line.startsWith(QLatin1String("bin "))) {
      const QByteArray bytes = QByteArray::fromHex(line.mid(4).toLatin1());
      m_messages.emplace_back(bytes.begin(), bytes.end());
      m_stream.insert(m_stream.end(), bytes.begin(), bytes.end());
      m_events << QStringLiteral("bin");
      return;
    }
    m_events << line;
  }

  QProcess m_process;
  quint16 m_port = 0;
  int m_connection = 0;
  QStringList m_events;
  std::vector<rfbtest::Bytes> m_messages;
  rfbtest::Bytes m_stream;
  std::size_t m_read = 0;
};

}  // namespace cloudtest
