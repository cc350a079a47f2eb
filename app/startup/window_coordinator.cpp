/*
 * Lets several processes of the program find one another through a shared folder, and routes files
 * to the window that opens them. After start(), a timer repeats one cycle: heartbeat() snapshots
 * this process's record on the UI thread, a queued pool job writes it and reads the others, and
 * applyScan() publishes the result in m_live, which the game lookups read. The main window also
 * works off request files and opens files one by one through m_opener. shutdown() ends the writing
 * and deletes the own heartbeat. The free functions focus, close or launch windows and take the
 * lock for opening.
 */
#include "startup/window_coordinator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QMutex>
#include <QPromise>
#include <QProcess>

#include <algorithm>
#include <type_traits>

#include "base/folder_watch.h"
#include "base/app_log.h"
#include "base/async.h"
#include "startup/registry_decisions.h"
#include "startup/registry_system.h"
#include "startup/window_channel.h"
#include "startup/window_geometry.h"

namespace {

qint64 ownPid() { return QCoreApplication::applicationPid(); }

ProcessLauncher g_launcher;

void removeQuietly(const QString& path) { QFile::remove(path); }

bool sameLists(const QList<InstanceRecord>& a, const QList<InstanceRecord>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (!a[i].sameAs(b[i])) return false;
  return true;
}

// Leftovers no writer will finish: temporary files of processes that died while writing, and
// heartbeats too damaged to name their writer, once they are as old as a stale heartbeat.
void sweepLeftovers(const QString& procs, const QStringList& unreadable, qint64 now) {
  const QDir dir(procs);
  QStringList candidates = unreadable;
  for (const QString& name : dir.entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden)) candidates.append(dir.filePath(name));
  for (const QString& path : candidates) {
    const QFileInfo info(path);
    if (!info.exists() || now - info.lastModified().toMSecsSinceEpoch() <= kStaleHeartbeatMs) continue;
    if (QFile::remove(path)) appLog(QStringLiteral("Xoá file sót lại trong procs: ") + path);
  }
}

// The registry's file work of this process (the own heartbeat's write, the scan's reads and
// deletions), one job at a time and in order, on the global thread pool: a file's creation,
// rename or deletion waits for the disk's journal, which a busy disk (a build) holds for tens
// of milliseconds to seconds. The application's end waits for the global pool, so no job
// finishes after the UI thread's objects went, and a job under way is no more than what the UI
// thread did itself before. UI thread only.
QFuture<void>& registryQueueTail() {
  static QFuture<void> tail = readyFuture();
  return tail;
}

// A future has one continuation: the caller's is on a future of its own, the queue's tail on
// the job's. Jobs do not throw.
template <class F>
auto queueRegistryJob(F job) -> QFuture<std::invoke_result_t<F>> {
  using T = std::invoke_result_t<F>;
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> result = promise->future();
  QFuture<void>& tail = registryQueueTail();
  // Chaining on the old tail and storing the new future as the tail keeps the jobs in order;
  // without the second step, later jobs could run at the same time.
  tail = tail.then(QtFuture::Launch::Async, [promise, job = std::move(job)]() mutable {
    promise->addResult(job());
    promise->finish();
  });
  return result;
}

// The scan's file work: the fresh heartbeats of the others (a reused process id's is deleted),
// the stale ones deleted, leftovers swept.
QList<RegistryEntry> scanOthers(const QString& folder, const QString& own, qint64 now) {
  QList<RegistryEntry> kept;
  QStringList unreadable;
  const QDir dir(folder);
  const QList<RegistryEntry> all = readHeartbeats(folder, own);
  // Files that are no heartbeat: readHeartbeats skipped them; they are swept when old.
  const QStringList names = dir.entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString& name : names) {
    const QString path = dir.filePath(name);
    if (path != own && std::none_of(all.cbegin(), all.cend(), [&](const RegistryEntry& e) { return e.path == path; }))
      unreadable.append(path);
  }
  for (const RegistryEntry& e : all) {
    // Up to kLiveHeartbeatMs the record can be kept, up to kStaleHeartbeatMs it is ignored but its
    // file stays, and beyond that the file is deleted. A time stamp ahead of this clock gives a
    // negative age and counts as young.
    const qint64 age = now - e.record.at;
    if (age > kLiveHeartbeatMs) {
      if (age > kStaleHeartbeatMs) removeQuietly(e.path);
      continue;
    }
    if (heartbeatPidReused(e.record)) {
      appLog(QStringLiteral("Xoá nhịp tim của tiến trình %1 đã kết thúc (mã tiến trình đã thuộc chương trình khác): ").arg(e.record.pid) + e.path);
      removeQuietly(e.path);
      continue;
    }
    kept.append(e);
  }
  sweepLeftovers(folder, unreadable, now);
  return kept;
}

}  // namespace

// Shared by the coordinator and its queued jobs, so a job can still check closed after the
// coordinator is destroyed. The mutex makes closing wait for a write in progress.
struct WindowCoordinator::OwnFile {
  QMutex mutex;
  bool closed = false;  // shut down or destroyed: no more writes
};

struct WindowCoordinator::ScanResult {
  bool closed = false;
  std::optional<QString> writeError;
  QList<RegistryEntry> kept;
};

WindowCoordinator::WindowCoordinator(std::optional<QString> registryFolder, std::optional<QString> windowId, bool emulator,
                                     QObject* parent)
    : QObject(parent),
      m_folder(std::move(registryFolder)),
      m_windowId(std::move(windowId)),
      m_emulator(emulator),
      m_own(std::make_shared<OwnFile>()) {
  m_timer.setInterval(kHeartbeatIntervalMs);
  connect(&m_timer, &QTimer::timeout, this, [this] { heartbeatNow(); });
}

// Completes the futures of files still queued, so that callers waiting on them go on. A file
// already handed to the opener is in neither list; its continuation in drain() completes it. The
// heartbeat file is not deleted here, only in shutdown().
WindowCoordinator::~WindowCoordinator() {
  {
    // No queued job writes the heartbeat of a coordinator that is gone.
    const QMutexLocker locked(&m_own->mutex);
    m_own->closed = true;
  }
  // Nobody waits for files that will never be opened.
  for (const QueuedFile& f : std::exchange(m_queue, {})) finishItem(f);
  for (const QueuedFile& f : std::exchange(m_waiting, {})) finishItem(f);
}

QString WindowCoordinator::heartbeatFile() const {
  if (!m_folder) return QString();
  return QDir(*m_folder).filePath(QStringLiteral("%1.json").arg(ownPid()));
}

std::optional<QString> WindowCoordinator::windowSizesFile() const {
  if (!m_folder) return std::nullopt;
  // The sizes file lies beside the registry folder, not in it: /a/procs gives
  // /a/window-sizes.json.
  return QFileInfo(*m_folder).dir().filePath(QStringLiteral("window-sizes.json"));
}

// Fixed at the first call and the same in every heartbeat after it; hasPriority() compares it
// between windows, so it must not move.
qint64 WindowCoordinator::since() {
  if (!m_since) m_since = registryNowMs();
  return *m_since;
}

void WindowCoordinator::start() {
  if (!m_folder || m_started) return;
  m_started = true;
  QDir().mkpath(*m_folder);
  if (isMainWindow()) {
    // A request is renamed into place whole, so the folder's change is the moment to read it.
    // Without a watch the 2 s heartbeat still works requests off.
    m_watch = FolderWatch::start(*m_folder);
    if (m_watch) {
      connect(m_watch.get(), &FolderWatch::changed, this, [this](const QString& path, bool, const QString& destination) {
        if (path.endsWith(QLatin1String(".req")) || destination.endsWith(QLatin1String(".req"))) processRequests();
      });
    }
    invokeWindowChannel(QStringLiteral("markMain"));
  }
  heartbeatNow();
  m_timer.start();
}

// The flag stops new heartbeats and request passes, and closed stops jobs already queued. Both
// steps under the lock belong together: a queued job that ran after the deletion would otherwise
// write the heartbeat again.
void WindowCoordinator::shutdown() {
  m_timer.stop();
  m_shutDown = true;
  if (!m_folder) return;
  // After a write that is under way (it holds the lock), and before none that is queued.
  const QMutexLocker locked(&m_own->mutex);
  m_own->closed = true;
  removeQuietly(heartbeatFile());
}

// The returned future completes after the write, the scan and its application, because unwrap()
// joins the inner futures. After each wait the coordinator may be gone or shut down, so the
// guarded pointer is tested before use.
QFuture<void> WindowCoordinator::heartbeat() {
  if (!m_folder || m_shutDown) return readyFuture();
  QPointer<WindowCoordinator> self(this);
  QFuture<std::optional<qint64>> handle = m_hwnd ? readyFuture<std::optional<qint64>>(m_hwnd) : queryWindowHandle();
  return handle
      .then(uiThreadContext(),
            [self](const std::optional<qint64>& hwnd) -> QFuture<void> {
              if (!self || self->m_shutDown) return readyFuture();
              if (!self->m_hwnd) self->m_hwnd = hwnd;  // after a failed call the next heartbeat asks again
              return self->writeAndScan();
            })
      .unwrap();
}

QByteArray WindowCoordinator::heartbeatBytes() {
  InstanceRecord r;
  r.pid = ownPid();
  r.hwnd = m_hwnd;
  // The window field tells the kinds apart: a window with an id carries that id, the emulator
  // without one an empty string, and any other window leaves it unset.
  if (m_windowId) r.window = *m_windowId;
  else if (m_emulator) r.window = QString();
  r.games = m_games ? m_games() : QStringList();
  r.at = registryNowMs();
  r.reserved = m_reserved;
  r.since = since();
  return encodeHeartbeat(r);
}

// The job captures copies and the shared OwnFile, never this, because it runs on a pool thread and
// may outlast the coordinator. The serial is taken on the UI thread, so it follows the order in
// which scans were queued.
QFuture<void> WindowCoordinator::writeAndScan() {
  // The record as it is now; the job writes it (after the jobs before it), then reads the others.
  const QByteArray bytes = heartbeatBytes();
  const QString folder = *m_folder;
  const QString own = heartbeatFile();
  const qint64 now = registryNowMs();
  const quint64 serial = ++m_scanSerial;
  std::shared_ptr<OwnFile> file = m_own;
  QFuture<ScanResult> job = queueRegistryJob([file, folder, own, bytes, now] {
    ScanResult result;
    {
      // The lock covers the write only; the scan runs without it, so shutdown() does not wait for
      // the reading of other files.
      const QMutexLocker locked(&file->mutex);
      if (file->closed) {
        result.closed = true;
        return result;
      }
      QDir().mkpath(folder);
      result.writeError = writeFileReplacing(own, own + QStringLiteral(".tmp"), bytes, Flush::no);
    }
    result.kept = scanOthers(folder, own, now);
    return result;
  });
  QPointer<WindowCoordinator> self(this);
  return job
      .then(uiThreadContext(),
            [self, own, serial](const ScanResult& result) -> QFuture<void> {
              // A closed result stops here; applying its empty list would make all other windows
              // seem gone.
              if (!self || result.closed) return readyFuture();
              self->noteWriteResult(result.writeError, own);
              self->processRequests();
              return self->applyScan(serial, result.kept);
            })
      .unwrap();
}

void WindowCoordinator::noteWriteResult(const std::optional<QString>& error, const QString& path) {
  // The others then see this window as gone after 6 s; say so once, not every 2 s.
  const QString text = error.value_or(QString());
  // Three failures with the same text followed by a success log one error and one recovery; a
  // failure with a different text is logged again.
  if (text != m_lastWriteError) {
    if (error) appLogError(QStringLiteral("Ghi nhịp tim ") + path, *error);
    else if (!m_lastWriteError.isEmpty()) appLog(QStringLiteral("Ghi nhịp tim đã được lại: ") + path);
    m_lastWriteError = text;
  }
}

// Drops records whose process has ended, then publishes the rest in m_live. Without an answer from
// queryAlivePids() every kept record stays, since a failed query proves nothing about the
// processes.
QFuture<void> WindowCoordinator::applyScan(quint64 serial, QList<RegistryEntry> kept) {
  QPointer<WindowCoordinator> self(this);
  auto apply = [self, serial](QList<InstanceRecord> records) {
    // A slower scan that started earlier must not replace a newer result.
    if (!self || serial < self->m_appliedScan) return;
    // With scan 7 applied, a late scan 6 was turned away above; only equal or higher serials get
    // here.
    self->m_appliedScan = serial;
    // sameLists() compares position by position, so a fixed order is needed to keep changed() from
    // firing when only the order of the files differs.
    std::sort(records.begin(), records.end(), [](const InstanceRecord& a, const InstanceRecord& b) { return a.pid < b.pid; });
    if (sameLists(records, self->m_live)) return;
    self->m_live = std::move(records);
    Q_EMIT self->changed();
  };
  if (kept.isEmpty()) {
    apply({});
    return readyFuture();
  }
  QList<qint64> pids;
  for (const RegistryEntry& e : kept) pids.append(e.record.pid);
  const QString folder = *m_folder;
  return queryAlivePids(pids)
      .then(uiThreadContext(),
            [kept, folder](const std::optional<QSet<qint64>>& alive) -> QFuture<QList<InstanceRecord>> {
              QList<InstanceRecord> records;
              QStringList dead;
              for (const RegistryEntry& e : kept) {
                if (alive && !alive->contains(e.record.pid)) dead.append(QDir(folder).filePath(QStringLiteral("%1.json").arg(e.record.pid)));
                else records.append(e.record);
              }
              if (dead.isEmpty()) return readyFuture(records);
              // The deletions join the registry queue to stay in order with heartbeat writes and
              // scans, and the records are passed on only after them.
              return queueRegistryJob([dead, records] {
                for (const QString& path : dead) removeQuietly(path);
                return records;
              });
            })
      .unwrap()
      .then(uiThreadContext(), apply);
}

// Reads, deletes and carries out the waiting request files in name order. Before an opener is
// installed the files stay in the folder, and moveWaitingToQueue() calls this again afterwards.
void WindowCoordinator::processRequests() {
  if (!m_folder || !isMainWindow() || !m_opener || m_shutDown) return;
  // A handler can lead back here. The inner call only leaves a note, and the outer loop lists the
  // folder once more, so requests that arrived meanwhile are picked up without two passes running
  // inside each other.
  if (m_processing) {
    m_processAgain = true;
    return;
  }
  m_processing = true;
  do {
    m_processAgain = false;
    const QDir dir(*m_folder);
    const QStringList names = dir.entryList({QStringLiteral("*.req")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
      const QString path = dir.filePath(name);
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly)) {
        if (!f.exists()) continue;  // taken meanwhile
        noteBadRegistryFile(path, QStringLiteral("Không đọc được yêu cầu (") + f.errorString() + QLatin1Char(')'));
        removeQuietly(path);
        continue;
      }
      // One byte above the limit is enough to tell an oversized request from one of exactly
      // kMaxRequestBytes, without reading a huge file whole.
      const QByteArray bytes = f.read(kMaxRequestBytes + 1);
      f.close();
      // Deleted first, so that a request that makes the handler fail is not repeated forever;
      // one that cannot be deleted is not handled (it would be handled again at every pass).
      if (!QFile::remove(path)) {
        if (QFileInfo::exists(path)) noteBadRegistryFile(path, QStringLiteral("Không xoá được yêu cầu, bỏ qua"));
        continue;
      }
      QString why;
      const std::optional<QString> text = decodeRequestBytes(bytes, &why);
      if (!text) {
        appLog(QStringLiteral("Bỏ yêu cầu hỏng (") + why + QStringLiteral("): ") + path);
        continue;
      }
      const std::optional<RegistryRequest> request = parseRequestText(*text);
      if (!request) continue;
      switch (request->kind) {
        case RegistryRequest::Kind::ShowGame:
          if (m_showGame) m_showGame(request->value);
          break;
        case RegistryRequest::Kind::Login:
          if (m_login) m_login();
          break;
        case RegistryRequest::Kind::OpenFile:
          openFile(request->value, request->ownWindow);
          break;
      }
    }
  } while (m_processAgain);
  m_processing = false;
}

// An argument of an unexpected type is ignored, or read as false or as an empty list. A file from
// openWith asks for a window of its own, a dropped one does not.
void WindowCoordinator::onRunnerCall(const QString& method, const QVariant& argument) {
  if (method == QLatin1String("openWith")) {
    if (argument.typeId() == QMetaType::QString && !argument.toString().isEmpty()) openFile(argument.toString(), true);
  } else if (method == QLatin1String("userResized")) {
    WindowState::instance().noteUserResized(argument.typeId() == QMetaType::Bool && argument.toBool());
  } else if (method == QLatin1String("dropFiles")) {
    const QVariantList items = argument.typeId() == QMetaType::QVariantList ? argument.toList() : QVariantList();
    QList<QFuture<void>> opening;
    QList<RefusedDrop> refused;
    for (const QVariant& item : items) {
      if (item.typeId() != QMetaType::QString || item.toString().isEmpty()) continue;
      // Refusals are collected before the emulator's one-file limit applies: given a refused item,
      // two accepted ones and another refused, the emulator opens the first accepted one and
      // reports both refusals.
      if (std::optional<RefusedDrop> why = refusedDrop(item.toString())) {
        refused.append(*why);
        continue;
      }
      // The emulator window plays one game: the first .jar of a drop.
      if (m_emulator && !opening.isEmpty()) continue;
      opening.append(openFile(item.toString(), false));
    }
    if (!refused.isEmpty()) reportRefusedDrop(std::move(refused), std::move(opening));
  }
}

void WindowCoordinator::reportRefusedDrop(QList<RefusedDrop> refused, QList<QFuture<void>> opening) {
  const bool openedSome = !opening.isEmpty();
  QPointer<WindowCoordinator> self(this);
  // After the drop's files, so that their own outcome does not cover this message.
  auto report = [self, refused = std::move(refused), openedSome] {
    if (!self) return;
    if (self->m_refusedDrop) {
      self->m_refusedDrop(refused, openedSome);
      return;
    }
    for (const RefusedDrop& r : refused) appLog(QStringLiteral("Bỏ qua file thả vào: ") + r.name + QStringLiteral(" (") + r.reason + QStringLiteral(")"));
  };
  if (!openedSome) {
    report();
    return;
  }
  QtFuture::whenAll(opening.begin(), opening.end()).then(uiThreadContext(), [report](const QList<QFuture<void>>&) { report(); });
}

// Routes a file by the kind of window: the emulator gives it to its handler, other windows pass it
// to the main one, and the main window queues it. There the future completes when the opening has
// ended, even in failure, or when the file leaves the waiting list unopened.
QFuture<void> WindowCoordinator::openFile(const QString& path, bool ownWindow) {
  if (m_emulator && m_emulatorFile) {
    m_emulatorFile(path);
    return readyFuture();
  }
  if (!isMainWindow()) return passToMain(path, ownWindow);
  // A path already waiting is not added twice; the second caller shares the first one's future,
  // and the first ownWindow choice stands. A file being opened at the moment is in neither list,
  // so the same path can be queued again behind it.
  for (const QList<QueuedFile>* list : {&m_queue, &m_waiting}) {
    for (const QueuedFile& f : *list)
      if (f.path == path) return f.done->future();
  }
  QueuedFile item{path, ownWindow, std::make_shared<QPromise<void>>()};
  item.done->start();
  QFuture<void> done = item.done->future();
  if (!m_opener) {
    // Kept until the home installs its opener and takes it.
    m_waiting.append(std::move(item));
    return done;
  }
  m_queue.append(std::move(item));
  // A drain under way reaches the new entry itself; starting a second one would open two files at
  // once.
  if (!m_draining) drain();
  return done;
}

QFuture<void> WindowCoordinator::passToMain(const QString& path, bool ownWindow) {
  if (!m_folder) return readyFuture();
  return handFileToMain(*m_folder, path, ownWindow).then(uiThreadContext(), [](bool) {});
}

void WindowCoordinator::finishItem(const QueuedFile& item) {
  if (item.done->future().isFinished()) return;
  item.done->finish();
}

// Opens queued files one at a time. When an opening is still running, the loop returns with
// m_draining left true and the continuation calls drain() again; only an emptied queue clears the
// flag.
void WindowCoordinator::drain() {
  m_draining = true;
  while (!m_queue.isEmpty()) {
    QueuedFile item = m_queue.takeFirst();
    if (!m_opener) {
      // The opener went away meanwhile: the file waits for the next one.
      m_waiting.append(std::move(item));
      continue;
    }
    QFuture<void> opened;
    try {
      opened = m_opener(item.path, item.ownWindow);
    } catch (const std::exception& e) {
      opened = failedFuture<void>(AppError(QString::fromUtf8(e.what())));
    }
    if (opened.isFinished()) {
      try {
        // waitForFinished() does not block on a finished future; it is called to rethrow a stored
        // exception.
        opened.waitForFinished();
      } catch (const std::exception& e) {
        appLog(QStringLiteral("Mở file ") + item.path + QStringLiteral(" lỗi: ") + QString::fromUtf8(e.what()));
      }
      finishItem(item);
      continue;
    }
    QPointer<WindowCoordinator> self(this);
    // item is held by value, so the promise is finished even when the coordinator has gone; only
    // the next round needs self.
    opened.then(uiThreadContext(), [self, item](QFuture<void> f) {
      try {
        f.waitForFinished();
      } catch (const std::exception& e) {
        appLog(QStringLiteral("Mở file ") + item.path + QStringLiteral(" lỗi: ") + QString::fromUtf8(e.what()));
      }
      item.done->finish();
      if (self) self->drain();
    });
    return;  // the continuation goes on with the next file
  }
  m_draining = false;
}

void WindowCoordinator::setOpener(Opener opener) {
  m_opener = std::move(opener);
  if (!m_opener) return;
  // The home takes the pending first file now; what arrived after it follows on the next turn.
  QTimer::singleShot(0, this, [this] { moveWaitingToQueue(); });
}

void WindowCoordinator::moveWaitingToQueue() {
  if (!m_opener || m_waiting.isEmpty()) {
    processRequests();
    return;
  }
  m_queue.append(std::exchange(m_waiting, {}));
  if (!m_draining) drain();
  processRequests();
}

std::optional<WindowCoordinator::PendingFile> WindowCoordinator::pendingFirstFile() const {
  if (m_waiting.isEmpty()) return std::nullopt;
  return PendingFile{m_waiting.first().path, m_waiting.first().ownWindow};
}

// Taking the file completes its future at once, so whoever called openFile() does not wait for the
// actual opening. From here the caller is responsible for the file.
std::optional<WindowCoordinator::PendingFile> WindowCoordinator::takePendingFirstFile() {
  if (m_waiting.isEmpty()) return std::nullopt;
  QueuedFile first = m_waiting.takeFirst();
  finishItem(first);
  return PendingFile{first.path, first.ownWindow};
}

// Replaces the first waiting file and keeps the rest: [a, b] with c becomes [c, b], and without a
// file it becomes [b]. The replaced file's future is completed.
void WindowCoordinator::setPendingFirstFile(std::optional<PendingFile> file) {
  if (!m_waiting.isEmpty()) finishItem(m_waiting.takeFirst());
  if (!file) return;
  QueuedFile item{file->path, file->ownWindow, std::make_shared<QPromise<void>>()};
  item.done->start();
  m_waiting.prepend(std::move(item));
}

QStringList WindowCoordinator::waitingFiles() const {
  QStringList out;
  for (const QueuedFile& f : m_waiting) out.append(f.path);
  return out;
}

// Reservations are not counted: after reserving twice, one unreserve() releases the game. The
// others learn of it from the next heartbeat written, as nothing is sent here.
void WindowCoordinator::reserve(const QString& gameId) {
  if (!m_reserved.contains(gameId)) m_reserved.append(gameId);
}

void WindowCoordinator::unreserve(const QString& gameId) { m_reserved.removeAll(gameId); }

// Decides which of two windows gives way: the main window comes first, then the earlier since
// value, then the lower pid. With equal since values, pid 40 has priority over pid 52, and both
// processes reach the same answer.
bool WindowCoordinator::hasPriority(const InstanceRecord& other) {
  if (isMainWindow()) return false;  // the main window never yields
  if (other.isMainWindow()) return true;
  const qint64 own = since();
  return other.since < own || (other.since == own && other.pid < ownPid());
}

// An explicit reservation counts whatever the priority. A window that merely belongs to the game
// counts only if it has priority, so that two windows opened for one game do not both give way.
std::optional<InstanceRecord> WindowCoordinator::windowReservingGame(const QString& gameId) {
  for (const InstanceRecord& r : m_live) {
    if (r.reserved.contains(gameId)) return r;
    if (r.window == gameId && hasPriority(r)) return r;
  }
  return std::nullopt;
}

std::optional<InstanceRecord> WindowCoordinator::windowForGame(const QString& gameId) const {
  for (const InstanceRecord& r : m_live)
    if (r.window == gameId) return r;
  return std::nullopt;
}

std::optional<InstanceRecord> WindowCoordinator::windowRunningGame(const QString& gameId) const {
  for (const InstanceRecord& r : m_live)
    if (r.games.contains(gameId)) return r;
  return std::nullopt;
}

QList<InstanceRecord> WindowCoordinator::gameWindows() const {
  QList<InstanceRecord> out;
  for (const InstanceRecord& r : m_live)
    if (r.window) out.append(r);
  return out;
}

// Changes only the list in memory; a later scan that finds the window's heartbeat fresh and its
// process alive brings it back.
void WindowCoordinator::forgetWindow(const InstanceRecord& record) {
  const qsizetype removed = m_live.removeIf([&](const InstanceRecord& r) { return r.pid == record.pid; });
  if (removed > 0) Q_EMIT changed();
}

void focusInstanceWindow(const InstanceRecord& record) {
  if (record.hwnd) invokeWindowChannel(QStringLiteral("focusWindow"), QVariant(qlonglong(*record.hwnd)));
}

void closeInstanceWindow(const InstanceRecord& record) {
  if (record.hwnd) invokeWindowChannel(QStringLiteral("closeWindow"), QVariant(qlonglong(*record.hwnd)));
}

namespace {

// True when the window's heartbeat shows neither the game as its own nor as running.
using ReleasedCheck = std::function<bool()>;

// False in every doubtful case: file missing, unreadable, damaged or naming another pid. Only a
// heartbeat that could be read can show that the game was released.
bool heartbeatLetGo(const QString& procs, qint64 pid, const QString& gameId) {
  const QString path = procs + QStringLiteral("/%1.json").arg(pid);
  QFile f(path);
  if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return false;
  const std::optional<InstanceRecord> r = parseHeartbeat(f.read(64 * 1024));
  return r && r->pid == pid && r->window != gameId && !r->games.contains(gameId);
}

// Looks once per step until the process is gone, released() is true or the deadline has passed.
// The deadline is tested last, so even a zero waiting time gives one look, and a window that went
// at the last moment counts as closed.
void closeWaitStep(qint64 pid, qint64 deadline, std::shared_ptr<QPromise<bool>> promise, ReleasedCheck released = {}) {
  queryAlivePids({pid}).then(uiThreadContext(), [pid, deadline, promise, released](const std::optional<QSet<qint64>>& alive) {
    // Without the runner's answer the process is looked at here; never guessed to be gone.
    const bool running = alive ? alive->contains(pid) : isProcessRunning(pid);
    if (!running || (released && released())) {
      promise->addResult(true);
      promise->finish();
      return;
    }
    if (registryNowMs() >= deadline) {
      promise->addResult(false);
      promise->finish();
      return;
    }
    delayMs(registryWaits().closeStepMs).then(uiThreadContext(), [pid, deadline, promise, released] {
      closeWaitStep(pid, deadline, promise, released);
    });
  });
}

}  // namespace

// Asks the window to close and waits without blocking the UI thread. False means it was still
// running at the deadline; nothing here ends the process by force. A record without a handle gets
// no request, only the wait.
QFuture<bool> closeInstanceAndWait(const InstanceRecord& record) {
  closeInstanceWindow(record);
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QFuture<bool> f = promise->future();
  closeWaitStep(record.pid, registryNowMs() + registryWaits().closeForMs, promise);
  return f;
}

// Also ends with true when the process lives on but its heartbeat no longer lists the game.
QFuture<bool> closeInstanceAndWait(const InstanceRecord& record, const QString& procs, const QString& gameId) {
  closeInstanceWindow(record);
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QFuture<bool> f = promise->future();
  closeWaitStep(record.pid, registryNowMs() + registryWaits().closeForMs, promise,
                [procs, pid = record.pid, gameId] { return heartbeatLetGo(procs, pid, gameId); });
  return f;
}

void setProcessLauncherForTesting(ProcessLauncher launcher) { g_launcher = std::move(launcher); }

bool launchThisProgram(const QStringList& arguments, QString* error) {
  if (g_launcher) return g_launcher(arguments, error);
  // The running executable, also when its file was replaced since it started.
  QProcess process;
  process.setProgram(QStringLiteral("/proc/self/exe"));
  process.setArguments(arguments);
  process.setStandardInputFile(QProcess::nullDevice());
  if (process.startDetached()) return true;
  if (error) *error = process.errorString();
  return false;
}

bool openGameWindow(WindowCoordinator* coordinator, const QString& gameId, const QString& title) {
  if (const std::optional<InstanceRecord> open = coordinator->windowForGame(gameId)) {
    focusInstanceWindow(*open);
    return true;
  }
  const std::optional<QString> sizes = coordinator->windowSizesFile();
  // Falls back to 550 × 450 when there is no folder or no saved size. The argument takes whole
  // numbers: 812.6 × 500.2 becomes 813x500.
  const QSizeF size = (sizes ? savedWindowSize(*sizes, gameId) : std::nullopt).value_or(QSizeF(550, 450));
  const QStringList arguments{QStringLiteral("--window"), gameId, QStringLiteral("--title"), title, QStringLiteral("--size"),
                              QStringLiteral("%1x%2").arg(qRound64(size.width())).arg(qRound64(size.height()))};
  QString error;
  if (launchThisProgram(arguments, &error)) return true;
  appLogError(QStringLiteral("Mở cửa sổ riêng"), error);
  return false;
}

namespace {

// Tries the candidates one after another, each step calling the next with a shorter list, and
// starts the program without arguments once none is left. The promise finishes on the first window
// that reports focus or after the launch attempt, successful or not.
void showMainStep(QList<InstanceRecord> candidates, std::shared_ptr<QPromise<void>> promise) {
  if (candidates.isEmpty()) {
    QString error;
    if (!launchThisProgram({}, &error)) appLogError(QStringLiteral("Mở App Quản Lý"), error);
    promise->finish();
    return;
  }
  const InstanceRecord r = candidates.takeFirst();
  queryAlivePids({r.pid})
      .then(uiThreadContext(),
            [r](const std::optional<QSet<qint64>>& alive) -> QFuture<bool> {
              // An unanswered alive query does not rule the window out; the focus call is still
              // tried, and only a true bool counts as focused.
              if ((alive && !alive->contains(r.pid)) || !r.hwnd) return readyFuture(false);
              return invokeWindowChannel(QStringLiteral("focusWindow"), QVariant(qlonglong(*r.hwnd)))
                  .then(uiThreadContext(), [](const std::optional<QVariant>& v) { return v && v->typeId() == QMetaType::Bool && v->toBool(); });
            })
      .unwrap()
      .then(uiThreadContext(), [candidates, promise](bool focused) {
        if (focused) promise->finish();
        else showMainStep(candidates, promise);
      });
}

}  // namespace

QFuture<void> showMainWindow(WindowCoordinator* coordinator) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> f = promise->future();
  QList<InstanceRecord> mains;
  const std::optional<QString>& procs = coordinator->registryFolder();
  if (procs && QFileInfo(*procs).isDir()) {
    for (const InstanceRecord& r : liveOtherRecords(*procs, registryNowMs()))
      if (r.isMainWindow()) mains.append(r);
  }
  showMainStep(mains, promise);
  return f;
}

// The request is written before the main window is shown or started, so a newly started one can
// find it waiting. If writing fails, the window is still shown.
QFuture<void> requestLoginInMainWindow(WindowCoordinator* coordinator) {
  if (const std::optional<QString>& procs = coordinator->registryFolder()) {
    if (const auto error = writeRequestFile(*procs, QStringLiteral("login"))) appLogError(QStringLiteral("Gửi yêu cầu Đăng Nhập"), *error);
  }
  return showMainWindow(coordinator);
}

// force matters only for the game already current: without it the own window is focused, with it
// the game is shown again even if another window runs it too. For any other game, a window already
// running it takes precedence over showing it here.
EmulatorOpenDecision decideEmulatorOpen(WindowCoordinator* coordinator, const QString& gameId,
                                        const std::optional<QString>& currentGameId, bool force) {
  const bool current = currentGameId == gameId;
  if (current && !force) return {EmulatorOpenDecision::Action::FocusSelf, std::nullopt};
  const std::optional<InstanceRecord> other = coordinator->windowRunningGame(gameId);
  if (!other || current) return {EmulatorOpenDecision::Action::ShowGame, std::nullopt};
  return {EmulatorOpenDecision::Action::FocusOther, other};
}

namespace {

// Tries first and looks at the deadline afterwards, so there is at least one attempt. The delay
// between attempts leaves the UI thread free.
void openLockStep(std::shared_ptr<LockFile> file, qint64 deadline, std::shared_ptr<QPromise<OpenLock>> promise) {
  if (file->tryLock()) {
    promise->addResult(OpenLock(std::move(file)));
    promise->finish();
    return;
  }
  if (registryNowMs() >= deadline) {
    promise->addResult(OpenLock());
    promise->finish();
    return;
  }
  delayMs(registryWaits().openLockStepMs).then(uiThreadContext(), [file, deadline, promise] { openLockStep(file, deadline, promise); });
}

}  // namespace

// An empty OpenLock means no lock: there is no usable folder, the file could not be opened, or the
// lock was not obtained by the deadline. Callers have to test for it.
QFuture<OpenLock> acquireOpenLock(WindowCoordinator* coordinator) {
  const std::optional<QString>& procs = coordinator->registryFolder();
  if (!procs || !QDir().mkpath(*procs)) return readyFuture(OpenLock());
  std::shared_ptr<LockFile> file = LockFile::open(openLockPath(*procs));
  if (!file) return readyFuture(OpenLock());
  auto promise = std::make_shared<QPromise<OpenLock>>();
  promise->start();
  QFuture<OpenLock> f = promise->future();
  openLockStep(std::move(file), registryNowMs() + registryWaits().openLockForMs, promise);
  return f;
}

void closeQuietly(OpenLock& lock) {
  // The future that handed the lock out still holds the object: the file is closed here.
  if (lock) lock->close();
  // Empties the caller's handle, so a second call does nothing.
  lock.reset();
}
