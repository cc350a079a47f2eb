// How the windows of this program reach one another across processes. Every window process
// listens on a socket of its own in the user's private runtime folder (the folder of the
// current user only, checked on every use), named by its process id; that id is the window's
// handle as the application sees it ("hwnd"). The main window is found through a marker that
// `markMain` puts beside its socket. Requests are one frame: the request tag (u32), the
// payload length (u32), the payload, both little-endian; the answer is one byte. Both ends
// check the peer's credentials: a request is served only for a process of the same user, and a
// request is sent only to a socket whose listener is the process the handle names.
//
// The single-instance lock lives in the same folder (a file of its own, apart from the
// application's main.lock).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

enum class LinkRequest : quint32 {
  HandOver = 0x56515801,  // payload: a UTF-8 path; answer 1 when the window took it
  Query = 0x56515802,     // answer: LinkState bits
  Focus = 0x56515803,     // restore and bring to the front; answer 1
  Close = 0x56515804,     // ask the window to close; answer 1
};

// Bits of the answer to LinkRequest::Query.
enum LinkState : quint8 { kLinkVisible = 1, kLinkMinimized = 2, kLinkMarkedMain = 4 };

// The payload a request may carry (a path); longer frames are refused.
inline constexpr quint32 kMaxLinkPayload = 64 * 1024;

// The folder of this user's sockets and locks ($XDG_RUNTIME_DIR/kavrilo), created with mode
// 0700 when missing. Empty when there is no such folder or it is not this user's alone.
QString RunnerRuntimeFolder();

// The listening end of one window. Answers each request on the UI thread through the
// handler, which must not block and must not end the server (it queues such work). The socket
// is removed when the server goes.
class WindowLinkServer final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(WindowLinkServer)

 public:
  using Handler = std::function<quint8(LinkRequest request, const QByteArray& payload)>;

  explicit WindowLinkServer(Handler handler, QObject* parent);
  ~WindowLinkServer() override;

  // Starts listening as the window of this process. False (with the reason) when the socket
  // cannot be made.
  bool Listen(QString* error);
  // Makes this window the one a second launch finds as the main window.
  bool MarkMain(QString* error);
  bool IsMarkedMain() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

enum class LinkResult { Answered, NoWindow, TimedOut };
struct LinkAnswer {
  LinkResult result = LinkResult::NoWindow;
  quint8 value = 0;
};

// The process id of the first window marked as the main window whose process still runs;
// markers of ended processes are removed on the way. Nothing when there is none.
std::optional<qint64> FindMainWindow();

// Sends a request to the window of process `pid` and waits up to `timeoutMs` for its answer.
LinkAnswer SendToWindow(qint64 pid, LinkRequest request, const QByteArray& payload, int timeoutMs);

// Sends a request without waiting for the answer. True when the window of process `pid` exists
// (is listening, and is this user's and that process's) and the request went out.
bool PostToWindow(qint64 pid, LinkRequest request, const QByteArray& payload);

// The runner's single-instance lock: held by the main window for the life of its process
// (the operating system drops it when the process ends, however it ends).
class InstanceLock final {
  Q_DISABLE_COPY_MOVE(InstanceLock)

 public:
  // Opens (creating when missing) the lock file; nothing when the file cannot be opened.
  static std::unique_ptr<InstanceLock> Open();
  ~InstanceLock();

  // Takes the lock when nobody holds it; true when this process holds it now.
  bool TryAcquire();
  // Waits up to `ms` for the lock; true when this process holds it now.
  bool Wait(int ms);

 private:
  explicit InstanceLock(int fd) : m_fd(fd) {}
  int m_fd = -1;
  bool m_held = false;
};
