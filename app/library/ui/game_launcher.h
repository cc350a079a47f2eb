// How the library's screens and the main window's home open a library game: through the gate
// (another live window that shows the game is focused instead), in the main window's play page,
// or in a window of its own. The play window implements it (play/ui/play_game_launcher.h); the
// composition root hands it in through AppServices::launcher. UI thread only.
#pragma once

#include <QString>

struct GameEntry;
class AppServices;
class QWidget;

class GameLauncher {
 public:
  virtual ~GameLauncher() = default;
  // The open-a-game gate for this window: false when another live window shows the game (it is
  // focused there, with the toast); context shows the toast.
  virtual bool gate(QWidget* context, const GameEntry& entry) = 0;
  // Shows the game in the main window's play page (switching or pushing it).
  virtual void showInMainWindow(QWidget* context, const QString& gameId) = 0;
  // Focuses a live window that runs the game, else starts the game's own window; false when it
  // could not be started.
  virtual bool openOwnWindow(const QString& gameId, const QString& name) = 0;
  // A page about to be taken off the main window's page stack: a play page ends its session.
  virtual void closePage(QWidget* page) = 0;
};

// The launcher of the services of context's scope, or null (no scope, none handed in).
GameLauncher* gameLauncherOf(const QWidget* context);
