// The WebSocket of one tab's remote screen (/ws/emulators/<tab id>/screen), as the RFB client
// reads and writes it: binary messages in and out, the close code and reason once it has
// ended. Opening sends the bearer token and the user agent on the upgrade request (nothing
// else of the account), gives up after 15 s and pings every 25 s once open, both on the
// application clock. UI thread only. The token goes into the request's header and nowhere else.
//
// A server cannot make it hold more than its bounds: a frame or a message over the incoming
// limit (what the RFB client could ever accept) is refused as soon as its length is known,
// messages held before anyone listens count against the same limit, and more than
// kMaxQueuedBytes waiting to be written (the automatic answers to a flood of pings the server
// does not read) ends the connection. However it ends, at whatever moment, it ends once: `end`
// says how, `ended` is emitted, nothing more is read, what was queued is dropped, and the
// socket's memory goes when its owner lets go of it.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class AccountController;
class QWebSocket;
class TimerHandle;

// How a screen socket ended.
enum class ScreenSocketEnd {
  Open,     // not yet
  Broken,   // the connection broke, or the server stopped taking what the client writes
  BadData,  // the server broke the WebSocket protocol or went over the incoming limit
  Closed,   // a close: the server's close frame, or the connection ended without one
};

class ScreenSocket final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ScreenSocket)

 public:
  // Bytes that may wait to be written before the connection counts as broken; the client's own
  // messages are small, so only a server that does not read gets near it.
  static constexpr qint64 kMaxQueuedBytes = qint64(4) << 20;
  // How often what waits to be written is looked at while open (a real timer: it guards memory,
  // not the protocol's pace).
  static constexpr int kQueueCheckMs = 50;

  ~ScreenSocket() override;

  // One binary message while the socket is open; dropped silently otherwise.
  void send(const QByteArray& bytes);
  // Ends the connection from this side (a close frame); no `ended` follows.
  void close();
  // The largest frame and message accepted, and the most held before anyone listens.
  void setIncomingLimit(qint64 bytes);
  qint64 incomingLimit() const { return m_incomingLimit; }
  // The messages that came before anyone listened to `received`, in order (taken once).
  QList<QByteArray> takeHeld();
  bool isOpen() const;
  ScreenSocketEnd end() const { return m_end; }
  // Known once the socket has ended.
  std::optional<int> closeCode() const { return m_closeCode; }
  std::optional<QString> closeReason() const { return m_closeReason; }

 Q_SIGNALS:
  // A binary message from the server (text messages are dropped).
  void received(const QByteArray& bytes);
  // The socket has ended by the server's doing or the connection's (see `end`); emitted once,
  // also when nobody listened yet: a late listener asks `end`.
  void ended();

 private:
  friend class ScreenSocketOpening;
  explicit ScreenSocket(QWebSocket* socket, int pingIntervalMs);
  void opened();
  void schedulePing();
  void checkQueue();
  void finish(ScreenSocketEnd end);

  QWebSocket* m_socket;
  int m_pingIntervalMs;
  std::unique_ptr<TimerHandle> m_ping;
  QTimer m_queueCheck;
  bool m_open = false;
  bool m_closing = false;  // this side asked for the close
  QList<QByteArray> m_held;
  qint64 m_heldBytes = 0;
  qint64 m_incomingLimit;
  ScreenSocketEnd m_end = ScreenSocketEnd::Open;
  std::optional<int> m_closeCode;
  std::optional<QString> m_closeReason;
};

struct ScreenSocketOptions {
  QString userAgent;
  // The TLS settings of a wss address; none: the process's defaults.
  std::optional<QSslConfiguration> tls;
  int openLimitMs = 15000;
  int pingIntervalMs = 25000;
};

// The socket's address: the API base URL with its leading "http" made "ws", then
// "/ws/emulators/", the tab id as a URI component, "/screen?mode=" and "view" or "control".
QString tabScreenUrl(const QString& apiBaseUrl, const QString& tabId, bool viewOnly);

// Opens the socket. Failures are AccountException "NETWORK" with status 0: a refused upgrade
// "Không mở được màn hình tab: HTTP <status>", a failed connection the network failure text,
// a failed TLS handshake the TLS text, the time limit the time-out text.
QFuture<std::shared_ptr<ScreenSocket>> openScreenSocket(const QString& url, const QString& accessToken,
                                                        ScreenSocketOptions options);

// ApiClient.openTabScreen over the account's API client and its user agent.
QFuture<std::shared_ptr<ScreenSocket>> openTabScreen(const QString& apiBaseUrl, const QString& userAgent,
                                                     const QString& tabId, const QString& accessToken, bool viewOnly);
// AccountController.openTabScreen: the same through the account's authorised calls, which
// supply a valid access token. A refused upgrade is never retried with a refreshed token.
QFuture<std::shared_ptr<ScreenSocket>> openTabScreen(AccountController& account, const QString& tabId,
                                                     bool viewOnly = false);
