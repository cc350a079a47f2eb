// Real VNC servers for the end-to-end tests, on unix sockets only: Xtigervnc, or x11vnc on an
// Xvfb, each on a display it chooses itself (-displayfd), and websockify bridging a WebSocket
// on 127.0.0.1 (a port the system picks, plain or TLS) to the server's socket. Everything
// started here is ended by its owner.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

namespace cloudtest {

// A process that ends with its owner.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { stop(); }
  QProcess process;
  void stop() {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
};

// Starts the program with fd 3 the write end of a pipe and returns what it writes there (the
// display number of -displayfd), waiting up to 20 s.
inline int startWithDisplayFd(Child& child, const QString& program, const QStringList& arguments) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const int writeEnd = fds[1];
  child.process.setChildProcessModifier([writeEnd] { dup2(writeEnd, 3); });
  child.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.process.setStandardOutputFile(QProcess::nullDevice());
  child.process.start(program, arguments);
  close(writeEnd);
  QByteArray text;
  pollfd p{fds[0], POLLIN, 0};
  while (!text.contains('\n') && poll(&p, 1, 20000) > 0) {
    char buffer[16];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, n);
  }
  close(fds[0]);
  bool ok = false;
  const int display = text.trimmed().toInt(&ok);
  return ok ? display : -1;
}

inline QString socketPath(const char* name) { return QDir::tempPath() + QLatin1Char('/') + QLatin1String(name); }

struct VncServer {
  Child x;      // Xtigervnc, or the Xvfb under x11vnc
  Child vnc;    // x11vnc
  int display = -1;
  QString socket;
  QProcessEnvironment env() const {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::number(display));
    return e;
  }
};

inline bool waitForSocketFile(const QString& path) {
  for (int i = 0; i < 2000; ++i) {
    if (QFileInfo(path).exists()) return true;
    QThread::msleep(10);
  }
  return false;
}

inline std::unique_ptr<VncServer> startXtigervnc(int w, int h) {
  auto s = std::make_unique<VncServer>();
  s->socket = socketPath("tigervnc.sock");
  QFile::remove(s->socket);
  s->display = startWithDisplayFd(
      s->x, QStringLiteral("Xtigervnc"),
      {QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-rfbunixpath"), s->socket,
       QStringLiteral("-rfbport"), QStringLiteral("-1"), QStringLiteral("-SecurityTypes"), QStringLiteral("None"),
       QStringLiteral("-geometry"), QStringLiteral("%1x%2").arg(w).arg(h), QStringLiteral("-depth"), QStringLiteral("24"),
       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  EXPECT_GE(s->display, 0) << "Xtigervnc did not start";
  EXPECT_TRUE(waitForSocketFile(s->socket));
  return s;
}

inline std::unique_ptr<VncServer> startX11vnc(int w, int h) {
  auto s = std::make_unique<VncServer>();
  s->socket = socketPath("x11vnc.sock");
  QFile::remove(s->socket);
  s->display = startWithDisplayFd(s->x, QStringLiteral("Xvfb"),
                                  {QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-screen"),
                                   QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(w).arg(h),
                                   QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  EXPECT_GE(s->display, 0) << "Xvfb did not start";
  s->vnc.process.setProcessChannelMode(QProcess::MergedChannels);
  s->vnc.process.setStandardOutputFile(QProcess::nullDevice());
  s->vnc.process.start(QStringLiteral("x11vnc"),
                       {QStringLiteral("-display"), QStringLiteral(":") + QString::number(s->display),
                        QStringLiteral("-unixsock"), s->socket, QStringLiteral("-rfbport"), QStringLiteral("0"),
                        QStringLiteral("-rfbportv6"), QStringLiteral("-1"), QStringLiteral("-nopw"),
                        QStringLiteral("-forever"), QStringLiteral("-shared"), QStringLiteral("-nocursor")});
  EXPECT_TRUE(waitForSocketFile(s->socket)) << "x11vnc did not start";
  return s;
}

// websockify --inetd on a socket bound here at 127.0.0.1:0, towards the server's unix socket;
// with a record path it writes each connection's frames, with their times, to path.<n>.
struct Bridge {
  Child websockify;
  quint16 port = 0;
  QString url(bool tls) const {
    return (tls ? QStringLiteral("wss") : QStringLiteral("ws")) + QStringLiteral("://127.0.0.1:") +
           QString::number(port) + QStringLiteral("/");
  }
};

inline std::unique_ptr<Bridge> startBridge(const QString& unixSocket, const QString& cert = {},
                                           const QString& key = {}, const QString& record = {}) {
  auto b = std::make_unique<Bridge>();
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "no listening socket";
    close(fd);
    return b;
  }
  b->port = ntohs(address.sin_port);
  QStringList arguments{QStringLiteral("--inetd"), QStringLiteral("--unix-target=") + unixSocket};
  if (!cert.isEmpty())
    arguments << QStringLiteral("--ssl-only") << QStringLiteral("--cert=") + cert << QStringLiteral("--key=") + key;
  if (!record.isEmpty()) arguments << QStringLiteral("--record=") + record;
  b->websockify.process.setChildProcessModifier([fd] { dup2(fd, 0); });
  b->websockify.process.setProcessChannelMode(QProcess::MergedChannels);
  b->websockify.process.setStandardOutputFile(QProcess::nullDevice());
  b->websockify.process.start(QStringLiteral("websockify"), arguments);
  close(fd);
  return b;
}

// Runs an X client to its end (10 s at most); its standard output. Some end with 1 though they
// did their work (display -window root).
inline QByteArray runOn(const VncServer& server, const QString& program, const QStringList& arguments,
                        bool checkExit = true) {
  QProcess p;
  p.setProcessEnvironment(server.env());
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(program, arguments);
  p.waitForFinished(10000);
  EXPECT_EQ(p.state(), QProcess::NotRunning) << program.toStdString();
  if (checkExit) {
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString();
  }
  return p.readAllStandardOutput();
}

// An X client that runs until its owner ends it (xclock -update 1, a picture that changes every
// second).
inline void startOn(const VncServer& server, Child& child, const QString& program, const QStringList& arguments) {
  child.process.setProcessEnvironment(server.env());
  child.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.process.setStandardOutputFile(QProcess::nullDevice());
  child.process.start(program, arguments);
  EXPECT_TRUE(child.process.waitForStarted(10000)) << program.toStdString();
}

// The display's root window as the X server has it.
inline QImage rootWindow(const VncServer& server) {
  return QImage::fromData(runOn(server, QStringLiteral("import"),
                                {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}))
      .convertToFormat(QImage::Format_RGBA8888);
}

}  // namespace cloudtest
