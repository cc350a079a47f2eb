/*
 * Passes the launcher's calls on to the game gate, the main window's route and the window port,
 * and closes a play page by disposing its controller.
 */
#include "play/ui/play_game_launcher.h"

#include "play/play_windows.h"
#include "play/ui/game_route.h"
#include "play/ui/play_page.h"

bool PlayGameLauncher::gate(QWidget* context, const GameEntry& entry) { return openGameGate(context, entry); }

void PlayGameLauncher::showInMainWindow(QWidget* context, const QString& gameId) { openGameInMainWindow(context, gameId); }

bool PlayGameLauncher::openOwnWindow(const QString& gameId, const QString& name) {
  return playWindows().openGameWindow(gameId, name);
}

// A null page or one of another type is left alone.
void PlayGameLauncher::closePage(QWidget* page) {
  if (auto* play = qobject_cast<PlayPage*>(page)) play->controller().dispose();
}

GameLauncher& playGameLauncher() {
  static PlayGameLauncher launcher;
  return launcher;
}
