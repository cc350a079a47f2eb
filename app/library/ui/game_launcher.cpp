/*
 * Finds the launcher through the widget's app scope; null at any missing step.
 */
#include "library/ui/game_launcher.h"

#include "kit/app_scope.h"
#include "startup/app_services.h"

GameLauncher* gameLauncherOf(const QWidget* context) {
  AppServices* services = context ? AppScope::find(context) : nullptr;
  return services ? services->launcher : nullptr;
}
