/*
 * Carries short requests between processes over Unix sockets and keeps the lock file. A server
 * must Listen before MarkMain, since the marker links to its socket; from then on Qt notifiers
 * drive it: Accept takes connections, Read gathers bytes until one frame is complete, calls the
 * handler and answers, and Drop releases the connection. Clients go through ConnectToWindow, which
 * checks the peer before a byte is sent, and then either wait for the answer byte or close at
 * once. Files are placed only in the folder that RunnerRuntimeFolder accepts.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "process_info.h"
#include "startup/channel/process_alive.h"
#include "window_link.h"

namespace {

// A client that connects and then says nothing is dropped after this long.
constexpr int kServerReadTimeoutMs = 5000;
// At most this many connections are read at once; more wait in the listen backlog.
constexpr int kMaxOpenConnections = 16;

QString SocketName(qint64 pid) { return QStringLiteral("window-%1.sock").arg(pid); }
// FindMainWindow filters on this pattern and cuts the id out by fixed offsets, so the two must
// change together.
QString MarkerName(qint64 pid) { return QStringLiteral("main-%1.sock").arg(pid); }

bool FillAddress(const QString& path, sockaddr_un& addr) {
  const QByteArray p = QFile::encodeName(path);
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The path must leave room for the terminating zero, which the memset above provides. With the
  // 108 bytes Linux gives sun_path, 107 bytes fit and 108 are refused.
  if (p.size() >= qsizetype(sizeof addr.sun_path)) return false;
  std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
  return true;
}

// A negative pid accepts any process of this user, as the server does with its clients. A client
// passes the id it wants, because a socket's file name alone does not prove who listens on it.
bool PeerIs(int fd, qint64 pid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  if (cred.uid != getuid()) return false;
  return pid < 0 || qint64(cred.pid) == pid;
}

// Focus without a payload, for example, is sent as the bytes 03 58 51 56 00 00 00 00.
QByteArray Frame(LinkRequest request, const QByteArray& payload) {
  QByteArray f;
  auto put = [&f](quint32 v) {
    for (int i = 0; i < 4; ++i) f.append(char(quint8(v >> (8 * i))));
  };
  put(quint32(request));
  put(quint32(payload.size()));
  f.append(payload);
  return f;
}

quint32 ReadLe32(const char* p) {
  quint32 v = 0;
  // The cast to quint8 matters where char is signed: a byte 0x80 would otherwise extend to
  // 0xFFFFFF80 and spoil the higher bytes.
  for (int i = 0; i < 4; ++i) v |= quint32(quint8(p[i])) << (8 * i);
  return v;
}

// Connects to the window of `pid` and checks who listens there. -1 when there is no such
// window; a socket left behind by an ended process is removed.
int ConnectToWindow(qint64 pid) {
  const QString folder = RunnerRuntimeFolder();
  if (folder.isEmpty() || pid <= 0) return -1;
  const QString path = folder + QLatin1Char('/') + SocketName(pid);
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // errno is saved first, because close may overwrite it.
    const int err = errno;
    close(fd);
    // Refusal alone is not enough to remove the file: a living process has its socket file from
    // bind on, but refuses connections until it calls listen.
    if (err == ECONNREFUSED && !isProcessRunning(pid)) QFile::remove(path);
    return -1;
  }
  if (!PeerIs(fd, pid)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends everything or returns false, going on after partial writes. The deadline is looked at only
// when the socket's buffer is full. MSG_NOSIGNAL turns a vanished peer into an error return where
// SIGPIPE would end the process.
bool SendAll(int fd, const QByteArray& bytes, std::chrono::steady_clock::time_point deadline) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
    if (n > 0) {
      done += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd, POLLOUT, 0};
      // The result is not needed: the loop tries to send again and measures the remaining time
      // anew.
      poll(&p, 1, int(left));
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

QString RunnerRuntimeFolder() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (base.isEmpty()) return QString();
  const QString folder = base + QStringLiteral("/kavrilo");
  const QByteArray native = QFile::encodeName(folder);
  // An existing folder is the normal case, so EEXIST passes and the checks below decide. They use
  // lstat, so a symbolic link fails as not being a directory; mode 0700 passes, while 0750 leaves
  // 050 under the mask and is refused.
  if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return QString();
  struct stat st{};
  // Someone else's folder, or one others may write into, could hold a socket that pretends to
  // be our main window.
  if (lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 077) != 0)
    return QString();
  return folder;
}

struct WindowLinkServer::Impl {
  // Notifier and timer are children of the server object; the descriptor is closed by Drop. The
  // callbacks hold the raw address of a Connection, which stays the same when the vector grows
  // because the vector stores pointers.
  struct Connection {
    int fd = -1;
    QByteArray buffer;
    QSocketNotifier* notifier = nullptr;
    QTimer* timer = nullptr;
  };

  WindowLinkServer* owner = nullptr;
  Handler handler;
  int listenFd = -1;
  QSocketNotifier* listenNotifier = nullptr;
  QString socketPath;
  QString markerPath;
  std::vector<std::unique_ptr<Connection>> connections;

  // Takes every waiting connection in one go, until accept4 reports none or the limit is reached.
  void Accept() {
    while (int(connections.size()) < kMaxOpenConnections) {
      const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) break;
      if (!PeerIs(fd, -1)) {
        close(fd);
        continue;
      }
      auto c = std::make_unique<Connection>();
      c->fd = fd;
      c->notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, owner);
      c->timer = new QTimer(owner);
      c->timer->setSingleShot(true);
      Connection* raw = c.get();
      QObject::connect(c->notifier, &QSocketNotifier::activated, owner, [this, raw] { Read(raw); });
      QObject::connect(c->timer, &QTimer::timeout, owner, [this, raw] { Drop(raw); });
      c->timer->start(kServerReadTimeoutMs);
      connections.push_back(std::move(c));
    }
    // At the limit the notifier must be switched off: the waiting connections keep the socket
    // readable, so it would fire without end. Drop switches it on again.
    listenNotifier->setEnabled(int(connections.size()) < kMaxOpenConnections);
  }

  // May run several times for one frame, as the buffer keeps what has arrived. Each connection
  // serves one request, and bytes after the frame are ignored. Every path that calls Drop must
  // leave at once, because Drop destroys the Connection.
  void Read(Connection* c) {
    char chunk[4096];
    bool ended = false;
    for (;;) {
      const ssize_t n = recv(c->fd, chunk, sizeof chunk, 0);
      if (n > 0) {
        c->buffer.append(chunk, qsizetype(n));
        if (c->buffer.size() > qsizetype(8 + kMaxLinkPayload)) return Drop(c);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // The end of the stream matters only while the frame is incomplete. PostToWindow closes
      // right after sending, so a complete frame is served even though its sender has already hung
      // up.
      ended = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
      break;
    }
    if (c->buffer.size() < 8) {
      if (ended) Drop(c);
      return;
    }
    const quint32 tag = ReadLe32(c->buffer.constData());
    const quint32 length = ReadLe32(c->buffer.constData() + 4);
    // This must precede the sum below, which is computed in 32 bits: a length of 4294967295 plus 8
    // would wrap to 7 and look complete.
    if (length > kMaxLinkPayload) return Drop(c);
    if (c->buffer.size() < qsizetype(8 + length)) {
      if (ended) Drop(c);
      return;
    }
    const QByteArray payload = c->buffer.mid(8, qsizetype(length));
    quint8 answer = 0;
    switch (tag) {
      case quint32(LinkRequest::HandOver):
      case quint32(LinkRequest::Query):
      case quint32(LinkRequest::Focus):
      case quint32(LinkRequest::Close):
        answer = handler(LinkRequest(tag), payload);
        break;
      default:
        // An unknown tag is answered with 0 and never reaches the handler.
        break;
    }
    (void)send(c->fd, &answer, 1, MSG_NOSIGNAL);
    Drop(c);
  }

  void Drop(Connection* c) {
    for (auto it = connections.begin(); it != connections.end(); ++it) {
      if (it->get() != c) continue;
      // The notifier is disabled before the descriptor is closed, since the system may give the
      // same number to the next connection. Both objects are deleted later because Drop can run
      // inside a signal of either one.
      c->notifier->setEnabled(false);
      c->notifier->deleteLater();
      c->timer->stop();
      c->timer->deleteLater();
      close(c->fd);
      connections.erase(it);
      break;
    }
    if (listenNotifier) listenNotifier->setEnabled(true);
  }

  // Runs while the server's QObject base still exists, so the child notifiers and timers that Drop
  // touches are alive. The marker goes before the socket it links to.
  ~Impl() {
    while (!connections.empty()) Drop(connections.front().get());
    if (listenFd >= 0) close(listenFd);
    if (!markerPath.isEmpty()) QFile::remove(markerPath);
    if (!socketPath.isEmpty()) QFile::remove(socketPath);
  }
};

WindowLinkServer::WindowLinkServer(Handler handler, QObject* parent) : QObject(parent), m_impl(std::make_unique<Impl>()) {
  m_impl->owner = this;
  m_impl->handler = std::move(handler);
}

WindowLinkServer::~WindowLinkServer() = default;

bool WindowLinkServer::Listen(QString* error) {
  const QString folder = RunnerRuntimeFolder();
  if (folder.isEmpty()) {
    *error = QStringLiteral("no private runtime folder");
    return false;
  }
  const QString path = folder + QLatin1Char('/') + SocketName(CurrentProcessId());
  sockaddr_un addr;
  if (!FillAddress(path, addr)) {
    *error = QStringLiteral("socket path too long: ") + path;
    return false;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  // A socket of the same name can only be left behind by an ended process of the same id.
  QFile::remove(path);
  // bind fails if the name exists, which is why the old file is removed first.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    *error = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    close(fd);
    return false;
  }
  // Stored only after everything has succeeded, so after a failed Listen socketPath is still empty
  // and MarkMain refuses.
  m_impl->listenFd = fd;
  m_impl->socketPath = path;
  m_impl->listenNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
  connect(m_impl->listenNotifier, &QSocketNotifier::activated, this, [this] { m_impl->Accept(); });
  return true;
}

// Repeated calls succeed without touching the folder.
bool WindowLinkServer::MarkMain(QString* error) {
  if (!m_impl->markerPath.isEmpty()) return true;
  if (m_impl->socketPath.isEmpty()) {
    *error = QStringLiteral("the window has no socket");
    return false;
  }
  const QString folder = QFileInfo(m_impl->socketPath).absolutePath();
  const QString marker = folder + QLatin1Char('/') + MarkerName(CurrentProcessId());
  QFile::remove(marker);
  // The link is relative, main-42.sock pointing to window-42.sock in the same folder. symlink does
  // not replace an existing name, hence the removal before it.
  if (symlink(QFile::encodeName(SocketName(CurrentProcessId())).constData(), QFile::encodeName(marker).constData()) != 0) {
    *error = marker + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  m_impl->markerPath = marker;
  return true;
}

bool WindowLinkServer::IsMarkedMain() const { return !m_impl->markerPath.isEmpty(); }

std::optional<qint64> FindMainWindow() {
  const QString folder = RunnerRuntimeFolder();
  if (folder.isEmpty()) return std::nullopt;
  // QDir::System is needed for the markers to be listed, as they lead to sockets. Sorting is by
  // name, not by number or age: main-10.sock comes before main-9.sock.
  const QStringList markers = QDir(folder).entryList({QStringLiteral("main-*.sock")}, QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& name : markers) {
    bool ok = false;
    // The prefix and the suffix have 5 characters each: main-1234.sock has 14, so 4 are read from
    // position 5, giving 1234.
    const qint64 pid = name.mid(5, name.size() - 10).toLongLong(&ok);
    if (!ok || pid <= 0) continue;
    // The caller's own marker is passed over, so the result is always another process.
    if (pid == CurrentProcessId()) continue;
    if (!isProcessRunning(pid)) {
      QFile::remove(folder + QLatin1Char('/') + name);
      continue;
    }
    return pid;
  }
  return std::nullopt;
}

LinkAnswer SendToWindow(qint64 pid, LinkRequest request, const QByteArray& payload, int timeoutMs) {
  LinkAnswer answer;
  const int fd = ConnectToWindow(pid);
  if (fd < 0) return answer;
  // One deadline covers sending and waiting: with 500 ms, a send that took 120 ms leaves 380 ms
  // for the answer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // From here on a window is known to listen, so a failed send or an expired wait is reported with
  // this value.
  answer.result = LinkResult::TimedOut;
  if (SendAll(fd, Frame(request, payload), deadline)) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      pollfd p{fd, POLLIN, 0};
      const int r = poll(&p, 1, int(left));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      quint8 byte = 0;
      const ssize_t n = recv(fd, &byte, 1, 0);
      if (n == 1) {
        answer.result = LinkResult::Answered;
        answer.value = byte;
      } else if (n == 0) {
        // Closed without an answer: the window went away while we asked.
        answer.result = LinkResult::NoWindow;
      } else if (errno == EINTR || errno == EAGAIN) {
        continue;
      } else {
        answer.result = LinkResult::NoWindow;
      }
      break;
    }
  }
  close(fd);
  return answer;
}

bool PostToWindow(qint64 pid, LinkRequest request, const QByteArray& payload) {
  const int fd = ConnectToWindow(pid);
  if (fd < 0) return false;
  const QByteArray frame = Frame(request, payload);
  // A fresh local socket takes a small frame at once; never wait on another process here.
  const ssize_t n = send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL);
  close(fd);
  // A partly sent frame counts as failure, as does -1. What was sent stays readable for the
  // receiver after the close.
  return n == frame.size();
}

std::unique_ptr<InstanceLock> InstanceLock::Open() {
  const QString folder = RunnerRuntimeFolder();
  if (folder.isEmpty()) return nullptr;
  const QByteArray path = QFile::encodeName(folder + QStringLiteral("/main-window.lock"));
  // Close-on-exec: the windows this process starts must not inherit the lock.
  const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() {
  // Closing the descriptor releases the lock; the file itself stays for the next process.
  if (m_fd >= 0) close(m_fd);
}

bool InstanceLock::TryAcquire() {
  // Once held, the lock is not requested again. LOCK_NB makes flock return at once when another
  // process has it.
  if (!m_held) m_held = flock(m_fd, LOCK_EX | LOCK_NB) == 0;
  return m_held;
}

bool InstanceLock::Wait(int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // The attempt comes before the deadline check, so a wait of 0 ms still tries once. Between
    // attempts the calling thread sleeps, so an event loop on it stands still.
    if (TryAcquire()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
