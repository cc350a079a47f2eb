// The WebSocket of one tab's remote screen (/ws/emulators/<tab id>/screen), as the RFB client
// reads and writes it: binary messages in and out, the close code and reason once it has
// ended. Opening sends the bearer token and the user agent on the upgrade request (nothing
// else of the account), gives up after 15 s and pings every 25 s once open, both on the
// application clock. UI thread only. The token goes into the request's header and nowhere else.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <memory>
#include <optional>

class AccountController;
class QWebSocket;
class TimerHandle;

class ScreenSocket final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ScreenSocket)

 public:
  ~ScreenSocket() override;

  // One binary message while the socket is open; dropped silently otherwise.
  void send(const QByteArray& bytes);
  void close();
  // The messages that came before anyone listened to `received`, in order (taken once).
  QList<QByteArray> takeHeld();
  bool isOpen() const;
  // Known once the socket has ended.
  std::optional<int> closeCode() const { return m_closeCode; }
  std::optional<QString> closeReason() const { return m_closeReason; }

 Q_SIGNALS:
  // A binary message from the server (text messages are dropped).
  void received(const QByteArray& bytes);
  // The connection broke (not a close).
  void streamError();
  // The socket has closed; emitted once, after any streamError.
  void ended();

 private:
  friend class ScreenSocketOpening;
  explicit ScreenSocket(QWebSocket* socket, int pingIntervalMs);
  void opened();
  void schedulePing();

  QWebSocket* m_socket;
  int m_pingIntervalMs;
  std::unique_ptr<TimerHandle> m_ping;
  bool m_open = false;
  QList<QByteArray> m_held;
  qint64 m_heldBytes = 0;
  static constexpr qint64 kMaxHeldBytes = qint64(1) << 20;
  bool m_ended = false;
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
