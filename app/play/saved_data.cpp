/*
 * Deletes one game's record stores after closing its running copies. deleteGameSavedData is a
 * coroutine that closes the other window found through OtherGameWindows, stops the game here,
 * deletes, and then looks at the disk to decide the result. Each stage waits for the one before
 * it. A std::exception thrown on the way is logged and becomes Failed.
 */
#include "play/saved_data.h"

#include <QtConcurrent>

#include "base/coroutine.h"
#include "base/file_ops.h"
#include "library/library_store.h"
#include "play/play_controller.h"
#include "base/app_log.h"
#include "startup/app_services.h"
#include "startup/running_games.h"
#include "startup/window_coordinator.h"

OtherGameWindows otherGameWindows(WindowCoordinator* coordinator) {
  // The coordinator may be destroyed while the returned callbacks live on; runningGame then
  // reports no window.
  QPointer<WindowCoordinator> guard(coordinator);
  OtherGameWindows windows;
  windows.runningGame = [guard](const QString& gameId) -> std::optional<InstanceRecord> {
    if (!guard) return std::nullopt;
    return guard->windowRunningGame(gameId);
  };
  windows.closeAndWait = [](const InstanceRecord& window) { return closeInstanceAndWait(window); };
  return windows;
}

QFuture<SavedDataDeletion> deleteGameSavedData(AppServices* services, QString gameId, OtherGameWindows windows) {
  if (!services || !services->library) co_return SavedDataDeletion::Failed;
  LibraryStore* library = services->library;
  const std::optional<QString> folder = recordStoreFolder(library->libraryFolder(), gameId);
  if (!folder) co_return SavedDataDeletion::Failed;
  try {
    // The other window goes first: when it stays open, the game here has not been stopped either.
    // A caller that sets runningGame must also set closeAndWait, as only the first is tested.
    if (windows.runningGame) {
      if (const std::optional<InstanceRecord> other = windows.runningGame(gameId)) {
        QFuture<bool> closing = windows.closeAndWait(*other);
        const bool closed = co_await closing;
        if (!closed) {
          appLog(QStringLiteral("Cửa sổ đang chạy game ") + gameId + QStringLiteral(" không đóng; dữ liệu giữ nguyên"));
          co_return SavedDataDeletion::Failed;
        }
      }
    }
    if (services->runningGames) {
      QFuture<void> stopped = services->runningGames->close(gameId);
      co_await stopped;
    }
    // Looked at after the stops, so a folder the game wrote while closing still counts. The task
    // holds its own copy of the path.
    QFuture<bool> checking = QtConcurrent::run([path = *folder] { return pathExists(path); });
    const bool existed = co_await checking;
    if (!existed) co_return SavedDataDeletion::NothingSaved;
    QFuture<void> deleting = library->deleteSavedData(gameId);
    co_await deleting;
    // deleteSavedData only logs its failures: whether the folder went is looked at here.
    QFuture<bool> rechecking = QtConcurrent::run([path = *folder] { return pathExists(path); });
    const bool left = co_await rechecking;
    co_return left ? SavedDataDeletion::Failed : SavedDataDeletion::Deleted;
  } catch (const std::exception& e) {
    appLogError(QStringLiteral("Xóa dữ liệu game"), errorText(e));
    co_return SavedDataDeletion::Failed;
  }
}
