// The remote screen of the test service's cloud tabs: the WebSocket under
// "/ws/emulators/<tab id>/screen" that the player opens (bearer token of the tab's account;
// 401 without one, 404 for a tab that is not the account's), carrying RFB 3.8 in binary
// messages. Each connection is bridged to a VNC server that the service starts itself when
// Xtigervnc is installed (its own X display, found through -displayfd, listening on a Unix
// socket only, with xclock and xeyes on it when they are installed), else to a small RFB server
// of its own that draws a moving picture and the last pointer position and key.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSize>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "account_service.h"
#include "cloud_service.h"
#include "https_server.h"

class QIODevice;
class QLocalSocket;
class QTimer;
class QWebSocket;
class QWebSocketServer;

namespace testservice {

// The RFB 3.8 server side of one connection, without authentication, over bytes handed in and
// handed out: a picture of its own size that moves on every update, with a dot where the
// pointer was last and a bar whose colour follows the last key.
class MovingPictureRfb final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(MovingPictureRfb)

 public:
  MovingPictureRfb(QSize size, std::function<void(const QByteArray&)> send, QObject* parent = nullptr);
  // Bytes from the client; false when they break the protocol (the connection is to close).
  bool receive(const QByteArray& bytes);
  int framesSent() const { return m_frames; }

 private:
  enum class Stage { Version, Security, ClientInit, Messages };
  void sendFrame();
  QByteArray pixel(quint32 rgb) const;

  QSize m_size;
  std::function<void(const QByteArray&)> m_send;
  QByteArray m_in;
  Stage m_stage = Stage::Version;
  // The client's pixel format (32 bits per pixel only).
  bool m_bigEndian = false;
  int m_redShift = 16, m_greenShift = 8, m_blueShift = 0;
  int m_redMax = 255, m_greenMax = 255, m_blueMax = 255;
  QTimer* m_pace;
  bool m_wanted = false;
  int m_frames = 0;
  int m_pointerX = -1, m_pointerY = -1;
  quint32 m_lastKey = 0;
};

class ScreenService final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ScreenService)

 public:
  enum class Backend { Picture, Vnc };
  // useVnc false: always the moving picture (tests); true: Xtigervnc when it can be started.
  ScreenService(Server& server, AccountService& accounts, CloudService& cloud, bool useVnc, QObject* parent = nullptr);
  ~ScreenService() override;

  // What the next connection is bridged to (starts the VNC server on first use).
  Backend backend();
  // A line for the console: what serves the screens.
  QString describe();
  int connections() const { return m_connections; }

 private:
  struct Bridge;
  void accept(QTcpSocket* socket, const Request& head);
  void refuse(QTcpSocket* socket, int status, const QByteArray& reason);
  void bridge(QWebSocket* socket, QSize size);
  bool startVnc();

  AccountService& m_accounts;
  CloudService& m_cloud;
  bool m_useVnc;
  bool m_vncTried = false;
  QWebSocketServer* m_sockets;
  QList<QSize> m_pendingSizes;  // of the accepted upgrades, in order
  QTemporaryDir m_dir;
  QProcess m_vnc;
  QList<QProcess*> m_clients;  // the X programs on the VNC display
  QString m_vncSocket;
  QString m_display;
  int m_connections = 0;
};

}  // namespace testservice
