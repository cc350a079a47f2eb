// inotify: one instance per process (the number of instances per user is small), one watch
// descriptor per folder shared by every FolderWatch of that folder.
#include <sys/inotify.h>
#include <unistd.h>

#include <QHash>
#include <QList>
#include <QSocketNotifier>
#include <cerrno>
#include <optional>

#include "base/folder_watch.h"

namespace {

class InotifyFolderWatch;

class InotifyHub final : public QObject {
 public:
  static InotifyHub* get() {
    // Kept for the life of the process, like the watches it serves.
    static InotifyHub* hub = new InotifyHub();
    return hub->m_fd >= 0 ? hub : nullptr;
  }

  int add(const QString& folder, InotifyFolderWatch* watch) {
    constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                               IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
    const int wd = inotify_add_watch(m_fd, folder.toUtf8().constData(), kMask);
    if (wd < 0) return -1;
    m_watchers[wd].append(watch);
    m_folders[wd] = folder;
    return wd;
  }

  void remove(int wd, InotifyFolderWatch* watch) {
    auto it = m_watchers.find(wd);
    if (it == m_watchers.end()) return;
    it->removeAll(watch);
    if (it->isEmpty()) {
      m_watchers.erase(it);
      m_folders.remove(wd);
      inotify_rm_watch(m_fd, wd);
    }
  }

 private:
  InotifyHub() : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (m_fd < 0) return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InotifyHub::drain);
  }

  void drain();
  void deliver(int wd, const QString& path, bool isMove, const QString& destination);

  int m_fd;
  QSocketNotifier* m_notifier = nullptr;
  QHash<int, QList<InotifyFolderWatch*>> m_watchers;
  QHash<int, QString> m_folders;
};

class InotifyFolderWatch final : public FolderWatch {
 public:
  InotifyFolderWatch(InotifyHub* hub, int wd) : m_hub(hub), m_wd(wd) {}
  ~InotifyFolderWatch() override { m_hub->remove(m_wd, this); }
  void emitChanged(const QString& path, bool isMove, const QString& destination) {
    Q_EMIT changed(path, isMove, destination);
  }
  void setWd(int wd) { m_wd = wd; }

 private:
  InotifyHub* m_hub;
  int m_wd;
};

void InotifyHub::deliver(int wd, const QString& path, bool isMove, const QString& destination) {
  // A handler may drop a watch, so walk a copy and check membership each time.
  const QList<InotifyFolderWatch*> watchers = m_watchers.value(wd);
  for (InotifyFolderWatch* w : watchers) {
    if (m_watchers.value(wd).contains(w)) w->emitChanged(path, isMove, destination);
  }
}

void InotifyHub::drain() {
  alignas(struct inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
    if (n <= 0) return;  // EAGAIN: drained; errors of the watch are ignored
    struct Pending {
      int wd;
      uint32_t cookie;
      QString path;
    };
    std::optional<Pending> movedFrom;
    auto flushMove = [&]() {
      if (movedFrom) deliver(movedFrom->wd, movedFrom->path, true, QString());
      movedFrom.reset();
    };
    for (ssize_t at = 0; at < n;) {
      const auto* ev = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += ssize_t(sizeof(struct inotify_event) + ev->len);
      if (ev->mask & IN_IGNORED) {
        // The folder is gone (or unmounted): its descriptor number may be handed out again.
        m_watchers.remove(ev->wd);
        m_folders.remove(ev->wd);
        continue;
      }
      const QString folder = m_folders.value(ev->wd);
      if (folder.isEmpty() || ev->len == 0) continue;
      const QString path = folder + u'/' + QString::fromUtf8(ev->name);
      if (ev->mask & IN_MOVED_FROM) {
        flushMove();
        movedFrom = Pending{ev->wd, ev->cookie, path};
        continue;
      }
      if ((ev->mask & IN_MOVED_TO) && movedFrom && movedFrom->cookie == ev->cookie) {
        const Pending from = *movedFrom;
        movedFrom.reset();
        deliver(from.wd, from.path, true, path);
        continue;
      }
      flushMove();
      deliver(ev->wd, path, false, QString());
    }
    flushMove();
  }
}

}  // namespace

std::unique_ptr<FolderWatch> FolderWatch::start(const QString& folder) {
  InotifyHub* hub = InotifyHub::get();
  if (!hub) return nullptr;
  auto watch = std::make_unique<InotifyFolderWatch>(hub, -1);
  const int wd = hub->add(folder, watch.get());
  if (wd < 0) return nullptr;  // the destructor finds no registration and does nothing
  watch->setWd(wd);
  return watch;
}
