/*
 * Gives each emulator tab a screen that speaks RFB, the VNC protocol, over a WebSocket. accept()
 * checks the account and the tab and queues the tab's size; the WebSocket server then completes
 * the handshake, and bridge() connects the socket to a picture source. That source is one
 * Xtigervnc process shared by the connections, or a MovingPictureRfb of its own for each socket
 * when Xtigervnc cannot be used. backend() makes the choice and starts the process on first need,
 * which can block the event loop for some seconds.
 */
#include "screen_service.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <QDeadlineTimer>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <sys/prctl.h>

namespace testservice {
namespace {

// RFB numbers travel with the high byte first: 320 is appended as 01 40.
void put16(QByteArray& out, quint16 v) {
  out.append(char(v >> 8));
  out.append(char(v & 0xFF));
}

void put32(QByteArray& out, quint32 v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.append(char((v >> shift) & 0xFF));
}

// The casts to quint8 matter where char is signed, as a byte such as F0 would otherwise widen to a
// negative number. The caller must know that both bytes are there.
quint16 get16(const QByteArray& b, qsizetype at) { return quint16((quint8(b[at]) << 8) | quint8(b[at + 1])); }

quint32 get32(const QByteArray& b, qsizetype at) {
  return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8) |
         quint32(quint8(b[at + 3]));
}

// How long a message of this type is, given what has come of it; 0 while that is not known
// yet, -1 for a type this server does not speak.
qsizetype messageLength(const QByteArray& in) {
  // Needs at least the type byte. The two types of variable length carry their count inside, so
  // the length stays unknown until that field has come: SetEncodings with 3 encodings takes 4 + 4
  // * 3 = 16 bytes.
  switch (quint8(in[0])) {
    case 0: return 20;                                          // SetPixelFormat
    case 2: return in.size() < 4 ? 0 : 4 + 4 * get16(in, 2);    // SetEncodings
    case 3: return 10;                                          // FramebufferUpdateRequest
    case 4: return 8;                                           // KeyEvent
    case 5: return 6;                                           // PointerEvent
    case 6: return in.size() < 8 ? 0 : 8 + qsizetype(get32(in, 4));  // ClientCutText
    case 150: return 10;                                        // EnableContinuousUpdates
    default: return -1;
  }
}

}  // namespace

// --- MovingPictureRfb

MovingPictureRfb::MovingPictureRfb(QSize size, std::function<void(const QByteArray&)> send, QObject* parent)
    : QObject(parent), m_size(size), m_send(std::move(send)), m_pace(new QTimer(this)) {
  m_pace->setSingleShot(true);
  m_pace->setInterval(40);  // 25 pictures a second at most
  connect(m_pace, &QTimer::timeout, this, &MovingPictureRfb::sendFrame);
  // The server speaks first in RFB. This calls m_send from within the constructor, so the callback
  // must already work at that point.
  m_send(QByteArrayLiteral("RFB 003.008\n"));
}

// Takes the client's bytes in pieces of whatever size and works through as many complete steps as
// the buffer holds. True means that more bytes are awaited, false that the client broke the
// protocol or asked for something unsupported and the connection should end.
bool MovingPictureRfb::receive(const QByteArray& bytes) {
  m_in += bytes;
  for (;;) {
    switch (m_stage) {
      case Stage::Version:
        if (m_in.size() < 12) return true;
        if (!m_in.startsWith("RFB 003.")) return false;
        m_in.remove(0, 12);
        m_send(QByteArray("\x01\x01", 2));  // one security type: None
        m_stage = Stage::Security;
        break;
      case Stage::Security:
        if (m_in.isEmpty()) return true;
        // The client has to pick type 1, the only one offered above.
        if (m_in[0] != 1) return false;
        m_in.remove(0, 1);
        m_send(QByteArray(4, '\0'));  // SecurityResult OK
        m_stage = Stage::ClientInit;
        break;
      case Stage::ClientInit: {
        if (m_in.isEmpty()) return true;
        // This byte is the client's wish to share the desktop; it makes no difference to a picture
        // drawn for one connection.
        m_in.remove(0, 1);
        QByteArray init;
        put16(init, quint16(m_size.width()));
        put16(init, quint16(m_size.height()));
        // 32 bits, depth 24, little-endian true colour, 0-255 each, red 16, green 8, blue 0.
        init += QByteArray("\x20\x18\x00\x01\x00\xFF\x00\xFF\x00\xFF\x10\x08\x00\x00\x00\x00", 16);
        const QByteArray name = "Kavrilo demo";
        // The name goes with its length in front. For a 240x320 screen the whole message is 4
        // bytes of size, 16 of pixel format, 4 of length and 12 of name, 36 in all.
        put32(init, quint32(name.size()));
        init += name;
        m_send(init);
        m_stage = Stage::Messages;
        break;
      }
      case Stage::Messages: {
        if (m_in.isEmpty()) return true;
        const qsizetype length = messageLength(m_in);
        if (length < 0) return false;
        // Leaves a partial message in the buffer, so that the next call sees it again from its
        // type byte.
        if (length == 0 || m_in.size() < length) return true;
        const QByteArray m = m_in.left(length);
        m_in.remove(0, length);
        switch (quint8(m[0])) {
          case 0:
            // Only true colour at 32 bits per pixel.
            if (quint8(m[4]) != 32 || m[7] == 0) return false;
            // The pixel format starts at byte 4, after the type and three bytes of padding. That
            // puts the byte order flag at 6, the three maxima at 8, 10 and 12, and the shifts at
            // 14 to 16.
            m_bigEndian = m[6] != 0;
            m_redMax = get16(m, 8);
            m_greenMax = get16(m, 10);
            m_blueMax = get16(m, 12);
            m_redShift = quint8(m[14]);
            m_greenShift = quint8(m[15]);
            m_blueShift = quint8(m[16]);
            break;
          case 3:
            m_wanted = true;
            // A running timer is not started again, since that would push the picture back with
            // every request. Requests that come within the 40 ms are answered together by one full
            // picture; the area and the incremental flag they carry are not read.
            if (!m_pace->isActive()) m_pace->start();
            break;
          case 4:
            // Byte 1 is set for a press and zero for a release, so the colour stays after the key
            // is let go.
            if (m[1]) m_lastKey = get32(m, 4);
            break;
          case 5:
            m_pointerX = get16(m, 2);
            m_pointerY = get16(m, 4);
            break;
          // The other known types are taken out of the buffer and have no effect. The client's
          // list of encodings can be passed over because pictures go out as Raw, which every RFB
          // client has to accept.
          default: break;
        }
        break;
      }
    }
  }
}

// Scales each channel from 0-255 to the client's maximum and moves it to its place: red 128 with a
// maximum of 31 gives 128 * 31 / 255 = 15. The four bytes are then laid out in the order the
// client asked for, lowest first unless it chose big-endian.
QByteArray MovingPictureRfb::pixel(quint32 rgb) const {
  const quint32 r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  const quint32 v = ((r * quint32(m_redMax) / 255) << m_redShift) | ((g * quint32(m_greenMax) / 255) << m_greenShift) |
                    ((b * quint32(m_blueMax) / 255) << m_blueShift);
  QByteArray out(4, '\0');
  for (int i = 0; i < 4; ++i) out[m_bigEndian ? 3 - i : i] = char((v >> (8 * i)) & 0xFF);
  return out;
}

void MovingPictureRfb::sendFrame() {
  // RFB sends pictures only on request, so the flag is cleared here and the next picture waits for
  // another request.
  if (!m_wanted) return;
  m_wanted = false;
  const int w = m_size.width(), h = m_size.height(), f = m_frames++;
  QByteArray out;
  // The 16 bytes are 4 of message head and 12 of rectangle head; a 240x320 picture takes 16 +
  // 307200 bytes.
  out.reserve(16 + w * h * 4);
  out += QByteArray("\x00\x00", 2);
  put16(out, 1);
  put16(out, 0);
  put16(out, 0);
  put16(out, quint16(w));
  put16(out, quint16(h));
  put32(out, 0);  // Raw
  // Multiplying by an odd number and keeping the low 24 bits gives different colours to keys that
  // differ in those bits, even neighbouring ones. Before the first key press the bar has a fixed
  // colour.
  const quint32 keyColour = m_lastKey ? (0xFF000000u | (m_lastKey * 2654435761u)) & 0xFFFFFF : 0x16A34A;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      quint32 rgb;
      if (y < 18) {
        rgb = keyColour;  // the last key's bar
      } else if (m_pointerX >= 0 && std::abs(x - m_pointerX) <= 3 && std::abs(y - m_pointerY) <= 3) {
        rgb = 0xFFFFFF;  // where the pointer was
      } else {
        // Diagonal bands that move on with every picture.
        const int band = ((x + y + f * 3) / 24) % 2;
        // The lower bound of 1 avoids a division by zero when the screen is one pixel wide or
        // high. The bands are 24 steps of x + y wide and move by 3 with every picture, so their
        // pattern repeats after 16 pictures.
        const quint32 r = quint32((x * 255) / std::max(1, w - 1)), g = quint32((y * 255) / std::max(1, h - 1));
        rgb = band ? (r << 16) | (g << 8) | 0x60 : ((r / 3) << 16) | ((g / 3) << 8) | 0x30;
      }
      out += pixel(rgb);
    }
  }
  m_send(out);
}

// --- ScreenService

struct ScreenService::Bridge {
  // The pointers do not own anything; they turn null when Qt deletes the object, which lets the
  // callbacks sharing this struct test what is still there.
  QPointer<QWebSocket> socket;
  QPointer<QLocalSocket> vnc;
  QPointer<MovingPictureRfb> picture;
};

ScreenService::ScreenService(Server& server, AccountService& accounts, CloudService& cloud, bool useVnc, QObject* parent)
    : QObject(parent),
      m_accounts(accounts),
      m_cloud(cloud),
      m_useVnc(useVnc),
      m_sockets(new QWebSocketServer(QStringLiteral("kavrilo-screen"), QWebSocketServer::NonSecureMode, this)) {
  connect(m_sockets, &QWebSocketServer::newConnection, this, [this] {
    while (QWebSocket* socket = m_sockets->nextPendingConnection()) {
      // Sizes are taken in the order in which accept() queued them, which is how a socket gets the
      // size of its tab.
      const QSize size = m_pendingSizes.isEmpty() ? QSize(240, 320) : m_pendingSizes.takeFirst();
      bridge(socket, size);
    }
  });
  server.upgrade("/ws/emulators/", [this](QTcpSocket* socket, const Request& head) { accept(socket, head); });
}

ScreenService::~ScreenService() {
  // These processes have no parent and are deleted here. They go before the display they draw on.
  for (QProcess* p : std::as_const(m_clients)) {
    p->kill();
    p->waitForFinished(2000);
    delete p;
  }
  // Asks the display server to end by itself first, and kills it only after three seconds without
  // success.
  if (m_vnc.state() != QProcess::NotRunning) {
    m_vnc.terminate();
    if (!m_vnc.waitForFinished(3000)) {
      m_vnc.kill();
      m_vnc.waitForFinished(2000);
    }
  }
}

void ScreenService::refuse(QTcpSocket* socket, int status, const QByteArray& reason) {
  socket->setParent(this);
  socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  // Connected before the disconnect call, which may finish at once. disconnectFromHost() still
  // sends what is waiting to be written, so the client gets the answer.
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  socket->disconnectFromHost();
}

void ScreenService::accept(QTcpSocket* socket, const Request& head) {
  AccountService::Account* account = m_accounts.authenticate(head);
  if (!account) {
    refuse(socket, 401, "Unauthorized");
    return;
  }
  // "/ws/emulators/<id>/screen"
  const QList<QByteArray> parts = head.path.split('/');
  // "/ws/emulators/7/screen" splits into five parts, the first one empty because of the leading
  // slash, so the id is at index 3.
  const QString tabId = parts.size() >= 4 ? QString::fromUtf8(QByteArray::fromPercentEncoding(parts[3])) : QString();
  const Json* tab = m_cloud.tab(account->id, tabId);
  if (!tab || parts.size() != 5 || parts[4] != "screen") {
    refuse(socket, 404, "Not Found");
    return;
  }
  const int w = tab->value("screenWidth", 0), h = tab->value("screenHeight", 0);
  // Has to be queued before the handshake starts, because the newConnection handler takes it from
  // there. A missing or non-positive width or height selects 240x320.
  m_pendingSizes << (w > 0 && h > 0 ? QSize(w, h) : QSize(240, 320));
  ++m_connections;
  m_sockets->handleConnection(socket);
}

void ScreenService::bridge(QWebSocket* socket, QSize size) {
  socket->setParent(this);
  auto bridge = std::make_shared<Bridge>();
  bridge->socket = socket;
  auto end = [bridge] {
    // The signals are cut off before abort() and close(), since those can emit disconnected and
    // run this function again. deleteLater() is needed because it may be running inside a signal
    // of the very object it removes.
    if (bridge->vnc) {
      bridge->vnc->disconnect();
      bridge->vnc->abort();
      bridge->vnc->deleteLater();
    }
    if (bridge->picture) bridge->picture->deleteLater();
    if (bridge->socket) {
      bridge->socket->disconnect();
      bridge->socket->close();
      bridge->socket->deleteLater();
    }
  };
  connect(socket, &QWebSocket::disconnected, this, end);
  // With Xtigervnc the RFB bytes pass through unchanged in both directions, and the display keeps
  // its own 240x320 geometry. The size passed in shapes only the drawn picture.
  if (backend() == Backend::Vnc) {
    auto* vnc = new QLocalSocket(this);
    bridge->vnc = vnc;
    vnc->connectToServer(m_vncSocket);
    if (!vnc->waitForConnected(3000)) {
      end();
      return;
    }
    connect(vnc, &QLocalSocket::readyRead, this, [bridge] {
      if (bridge->socket && bridge->vnc) bridge->socket->sendBinaryMessage(bridge->vnc->readAll());
    });
    connect(vnc, &QLocalSocket::disconnected, this, end);
    connect(socket, &QWebSocket::binaryMessageReceived, this, [bridge](const QByteArray& bytes) {
      if (bridge->vnc) bridge->vnc->write(bytes);
    });
    return;
  }
  // The picture's timer may still fire after the socket has gone, so the callback holds a pointer
  // that turns null by itself.
  const QPointer<QWebSocket> guarded(socket);
  bridge->picture = new MovingPictureRfb(size, [guarded](const QByteArray& bytes) {
    if (guarded) guarded->sendBinaryMessage(bytes);
  }, this);
  connect(socket, &QWebSocket::binaryMessageReceived, this, [bridge, end](const QByteArray& bytes) {
    if (bridge->picture && !bridge->picture->receive(bytes)) end();
  });
}

ScreenService::Backend ScreenService::backend() {
  if (m_useVnc && !m_vncTried) {
    // Set before the attempt, so a failed start is not repeated for each connection. If the
    // process ends later, state() is no longer Running and new connections get the drawn picture.
    m_vncTried = true;
    startVnc();
  }
  return m_vnc.state() == QProcess::Running && !m_vncSocket.isEmpty() ? Backend::Vnc : Backend::Picture;
}

QString ScreenService::describe() {
  if (backend() == Backend::Vnc)
    return QStringLiteral("màn hình tab: Xtigervnc trên ") + m_display + QStringLiteral(" (") + m_vncSocket + QLatin1Char(')');
  return QStringLiteral("màn hình tab: hình chuyển động của dịch vụ thử");
}

bool ScreenService::startVnc() {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("Xtigervnc"));
  if (program.isEmpty() || !m_dir.isValid()) return false;
  const QString socket = m_dir.filePath(QStringLiteral("vnc.sock"));
  // The display number comes back on the server's own standard output.
  m_vnc.setProcessChannelMode(QProcess::SeparateChannels);
  // The display goes with the service, however it ends.
  m_vnc.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  m_vnc.setStandardErrorFile(QProcess::nullDevice());
  // With -displayfd 1 the server picks a free display number and writes it to its standard output,
  // so several services can run side by side without agreeing on one.
  m_vnc.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-geometry"),
                        QStringLiteral("240x320"), QStringLiteral("-depth"), QStringLiteral("24"),
                        QStringLiteral("-rfbunixpath"), socket, QStringLiteral("-rfbport"), QStringLiteral("-1"),
                        QStringLiteral("-SecurityTypes"), QStringLiteral("None"), QStringLiteral("-AlwaysShared"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  if (!m_vnc.waitForStarted(5000)) return false;
  QByteArray number;
  QDeadlineTimer deadline(10000);
  // The number may arrive in pieces, and only the newline shows that it is complete: "1" could be
  // the start of "12". The ten seconds cover this loop and the wait for the socket file together,
  // and both stop early when the process ends.
  while (!number.contains('\n') && !deadline.hasExpired() && m_vnc.state() == QProcess::Running) {
    m_vnc.waitForReadyRead(200);
    number += m_vnc.readAllStandardOutput();
  }
  while (!QFileInfo::exists(socket) && !deadline.hasExpired() && m_vnc.state() == QProcess::Running) QThread::msleep(20);
  // Both the number and the socket file are needed. On failure m_vncSocket is not set, and so
  // backend() falls back to the drawn picture.
  if (!number.contains('\n') || !QFileInfo::exists(socket)) {
    m_vnc.kill();
    m_vnc.waitForFinished(2000);
    return false;
  }
  m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
  m_vncSocket = socket;
  // Something that moves and something that follows the pointer, when they are installed.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), m_display);
  const struct {
    const char* name;
    QStringList args;
  } programs[] = {{"xclock", {QStringLiteral("-update"), QStringLiteral("1"), QStringLiteral("-geometry"),
                              QStringLiteral("240x150+0+0")}},
                  {"xeyes", {QStringLiteral("-geometry"), QStringLiteral("240x160+0+160")}}};
  // The clock covers rows 0 to 149 and the eyes rows 160 to 319 of the 320-row display. A program
  // that is not installed is passed over, and the screen works without it.
  for (const auto& p : programs) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(p.name));
    if (path.isEmpty()) continue;
    auto* process = new QProcess;
    process->setProcessEnvironment(env);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process->start(path, p.args);
    m_clients << process;
  }
  return true;
}

}  // namespace testservice
