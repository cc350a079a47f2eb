// Browser sign-in without widgets: the one-shot HTTP server on the loopback address that the
// browser comes back to with a grant, and the flow around it (start request, browser, wait,
// exchange). The page that shows it only mirrors BrowserSignIn's state and forwards its buttons.
//
// The server reads only request heads, each capped, on connections of their own: a client that
// sends nothing, or far too much, holds up no other connection. Grants and verifiers are never
// logged or kept beyond the exchange.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "account/account_records.h"

class AccountController;
class QTcpServer;
class QTcpSocket;
class TimerHandle;

// The longest request head the loopback server reads; a longer one is answered 404.
inline constexpr int kLoopbackHeadLimit = 16 * 1024;
// At most this many connections stay open at once; a new one beyond it drops the oldest.
inline constexpr int kLoopbackConnectionLimit = 32;
// A connection that has not sent its whole head by then is dropped.
inline constexpr int kLoopbackIdleMs = 15000;

struct LoopbackRequest {
  QByteArray method;
  QString path;                  // without the query
  std::optional<QString> grant;  // the decoded query parameter "grant"
};

// The request line of a complete head ("GET /callback?grant=x HTTP/1.1\r\n..."); none when it
// is not one.
std::optional<LoopbackRequest> parseLoopbackHead(const QByteArray& head);
// GET /callback with a grant that is not empty.
bool isGrantRequest(const LoopbackRequest& request);
// Where the accepted callback sends the browser: the start address's scheme, host and port
// (the port only when it is not the scheme's default), then "/app-login?done=1".
QString loopbackRedirectLocation(const QString& startUrl);
// The wait for the browser: the start answer's lifetime held to 60..600 s.
int browserWaitSeconds(int expiresInSeconds);
// "Apple" for "apple", else "Google".
QString providerLabel(const QString& provider);

// What the server answers one request with, and what runs once that answer has gone out.
struct LoopbackAnswer {
  int status = 404;
  QString location;              // for 302
  std::function<void()> afterSent;
};

class LoopbackServer final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(LoopbackServer)

 public:
  using Handler = std::function<LoopbackAnswer(const LoopbackRequest&)>;
  explicit LoopbackServer(Handler handler, QObject* parent = nullptr);
  ~LoopbackServer() override;
  // Listens on 127.0.0.1 on a port the system chooses; false when it cannot.
  bool listen();
  quint16 port() const;
  bool isListening() const;
  // Stops listening and drops every open connection at once.
  void close();
  int openConnections() const { return int(m_heads.size()); }

 private:
  void onConnection();
  void onReadable(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const LoopbackAnswer& reply);
  void drop(QTcpSocket* socket);

  Handler m_handler;
  QTcpServer* m_server;
  QHash<QTcpSocket*, QByteArray> m_heads;  // the connections still sending their heads
  QList<QTcpSocket*> m_order;              // the same, oldest first
};

// One browser sign-in of a page: start, wait, exchange. Its state is what the page shows.
class BrowserSignIn final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(BrowserSignIn)

 public:
  struct Hooks {
    // Opens the address in the system's browser; false when it cannot (default: QDesktopServices).
    std::function<bool(const QUrl&)> openUrl;
    // Brings the window to the front after an exchange, whatever its outcome.
    std::function<void()> focusSelf;
  };

  BrowserSignIn(AccountController* account, QString provider, Hooks hooks, QObject* parent = nullptr);
  ~BrowserSignIn() override;

  const QString& provider() const { return m_provider; }
  QString label() const { return providerLabel(m_provider); }
  bool starting() const { return m_starting; }
  bool exchanging() const { return m_exchanging; }
  const std::optional<DesktopLoginStart>& startAnswer() const { return m_start; }
  std::exception_ptr error() const { return m_error; }
  // The loopback server's port while one listens, else 0.
  quint16 port() const;
  // The seconds of the current wait (0 without one).
  int waitSeconds() const { return m_waitSeconds; }
  // Whether the last try to open the browser (of this start) opened it; none before one.
  const std::optional<bool>& browserOpened() const { return m_browserOpened; }

  // (Re)starts: a new server, the start request, the wait and the browser.
  void start();
  void openBrowser();
  // "Hủy": ends the wait with false.
  void cancel();
  // The wait ran out (the timer calls it).
  void onTimeout();
  // The page went away: the server closes at once and nothing more is reported; an exchange
  // that runs goes on and is applied.
  void detach();
  // Answers one request of the loopback server.
  LoopbackAnswer handleCallback(const LoopbackRequest& request);
  void stop();

 Q_SIGNALS:
  void changed();
  // An error toast's text.
  void toast(const QString& text);
  // The page closes with this result.
  void finished(bool signedIn);

 private:
  QFuture<void> run(quint64 generation);
  void exchange(QString grant);

  QPointer<AccountController> m_account;
  QString m_provider;
  Hooks m_hooks;
  std::optional<DesktopLoginStart> m_start;
  LoopbackServer* m_server = nullptr;
  std::unique_ptr<TimerHandle> m_timer;
  std::exception_ptr m_error;
  bool m_starting = true;
  bool m_exchanging = false;
  bool m_detached = false;
  int m_waitSeconds = 0;
  std::optional<bool> m_browserOpened;
  quint64 m_generation = 0;
};
