// The play window's side of GameLauncher: the open-a-game gate, the main window's play route
// and the window port's own game windows.
#pragma once

#include "library/ui/game_launcher.h"

class PlayGameLauncher final : public GameLauncher {
 public:
  bool gate(QWidget* context, const GameEntry& entry) override;
  void showInMainWindow(QWidget* context, const QString& gameId) override;
  bool openOwnWindow(const QString& gameId, const QString& name) override;
  void closePage(QWidget* page) override;
};

// The process's launcher (stateless).
GameLauncher& playGameLauncher();
