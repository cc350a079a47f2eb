// Deleting a game's saved data (its record stores, rms/<id> of the library folder) from the game
// settings page. The data may be in use: a copy of the game running in this window is stopped
// first, and another window that runs it is asked to close and waited for; when that window
// does not close, nothing is deleted (its game would write the stores again, or lose them under
// it). UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

#include "startup/instance_registry.h"

class AppServices;
class WindowCoordinator;

enum class SavedDataDeletion { Deleted, NothingSaved, Failed };

// The other live windows, as deleting needs them.
struct OtherGameWindows {
  std::function<std::optional<InstanceRecord>(const QString& gameId)> runningGame;
  // Completes with true once the window's process ended.
  std::function<QFuture<bool>(const InstanceRecord& window)> closeAndWait;
};
// Over the coordinator's last scan and closeInstanceAndWait; sees no window without one.
OtherGameWindows otherGameWindows(WindowCoordinator* coordinator);

// Closes another window that runs the game (Failed when it stays), stops the game here, then
// deletes rms/<id> through LibraryStore::deleteSavedData. Failed also for an id that is no safe
// folder name and when the folder is still there afterwards.
QFuture<SavedDataDeletion> deleteGameSavedData(AppServices* services, QString gameId, OtherGameWindows windows);
