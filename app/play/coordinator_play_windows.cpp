/*
 * Answers the play page's questions about other windows by forwarding them to the process's
 * coordinator and turning its instance records into plain OtherWindow values. The coordinator is
 * watched through a QPointer, so once it is destroyed these calls give nothing, false or a
 * finished future. The two heartbeats also stop after the coordinator's shutdown. Focusing a
 * window, ending the process and reading the clock need no coordinator.
 */
#include "play/coordinator_play_windows.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include "base/json_file_store.h"
#include "base/async.h"
#include "startup/window_coordinator.h"

OtherWindow otherWindowOf(const InstanceRecord& record) { return OtherWindow{record.pid, record.hwnd, record.at}; }

CoordinatorPlayWindows::CoordinatorPlayWindows(WindowCoordinator* coordinator, std::function<void(int)> exit)
    : m_coordinator(coordinator), m_exit(std::move(exit)) {}

std::optional<OtherWindow> CoordinatorPlayWindows::windowRunningGame(const QString& gameId) {
  if (!m_coordinator) return std::nullopt;
  const std::optional<InstanceRecord> r = m_coordinator->windowRunningGame(gameId);
  if (!r) return std::nullopt;
  return otherWindowOf(*r);
}

std::optional<OtherWindow> CoordinatorPlayWindows::windowReservingGame(const QString& gameId) {
  if (!m_coordinator) return std::nullopt;
  const std::optional<InstanceRecord> r = m_coordinator->windowReservingGame(gameId);
  if (!r) return std::nullopt;
  return otherWindowOf(*r);
}

void CoordinatorPlayWindows::reserve(const QString& gameId) {
  if (m_coordinator) m_coordinator->reserve(gameId);
}

void CoordinatorPlayWindows::unreserve(const QString& gameId) {
  if (m_coordinator) m_coordinator->unreserve(gameId);
}

QFuture<void> CoordinatorPlayWindows::heartbeat() {
  // A coordinator that was shut down writes nothing any more (the process is ending).
  if (!m_coordinator || m_coordinator->isShutDown()) return readyFuture();
  return m_coordinator->heartbeat();
}

void CoordinatorPlayWindows::heartbeatNow() {
  if (m_coordinator && !m_coordinator->isShutDown()) m_coordinator->heartbeatNow();
}

void CoordinatorPlayWindows::shutdown() {
  if (m_coordinator) m_coordinator->shutdown();
}

// Rebuilds a record from the three values that otherWindowOf kept; other fields of the record stay
// at their defaults.
void CoordinatorPlayWindows::focusWindow(const OtherWindow& window) {
  InstanceRecord record;
  record.pid = window.pid;
  record.hwnd = window.hwnd;
  record.at = window.at;
  focusInstanceWindow(record);
}

QFuture<std::shared_ptr<void>> CoordinatorPlayWindows::acquireOpenLock() {
  if (!m_coordinator) return readyFuture(std::shared_ptr<void>());
  // The registry's future keeps a copy of the lock: the page's handle closes the file itself
  // when the page lets it go.
  return ::acquireOpenLock(m_coordinator).then(QCoreApplication::instance(), [](OpenLock lock) -> std::shared_ptr<void> {
    // A lock that was not obtained becomes a null handle, the same answer as without a
    // coordinator.
    if (!lock) return {};
    // The void pointer hides the lock's type from the page. The deleter casts it back and closes
    // it before freeing it, so the lock lasts until the last copy of the handle goes.
    return std::shared_ptr<void>(new OpenLock(std::move(lock)), [](void* p) {
      auto* held = static_cast<OpenLock*>(p);
      closeQuietly(*held);
      delete held;
    });
  });
}

std::optional<QString> CoordinatorPlayWindows::windowSizesFile() {
  if (!m_coordinator) return std::nullopt;
  return m_coordinator->windowSizesFile();
}

bool CoordinatorPlayWindows::openGameWindow(const QString& gameId, const QString& name) {
  if (!m_coordinator) return false;
  return ::openGameWindow(m_coordinator, gameId, name);
}

void CoordinatorPlayWindows::exitProcess(int code) {
  // The first call decides the exit code; later calls are dropped, whatever their code.
  if (m_exiting) return;
  m_exiting = true;
  // The timer's context is the application, so the callback is copied: this object may be gone
  // when the timer fires.
  std::function<void(int)> exit = m_exit;
  QTimer::singleShot(0, QCoreApplication::instance(), [exit, code] {
    // A library or settings write already started (a game's name read from its jar) reaches
    // the disk before the process ends.
    waitForQueuedWrites();
    if (exit) exit(code);
  });
}

qint64 CoordinatorPlayWindows::nowMs() { return QDateTime::currentMSecsSinceEpoch(); }
