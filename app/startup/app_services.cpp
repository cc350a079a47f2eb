#include "startup/app_services.h"

#include "account/account_controller.h"
#include "library/catalogue_sync.h"
#include "startup/window_coordinator.h"

CatalogueSync* AppServices::catalogue() {
  if (!catalogueSlot) {
    catalogueSlot = new CatalogueSync(account, core, library, runningGames, this);
    QPointer<WindowCoordinator> windows(coordinator);
    catalogueSlot->setRunningElsewhere([windows](const QString& gameId) {
      return windows && windows->windowRunningGame(gameId).has_value();
    });
    // After each account sync of the main window, the catalogue follows.
    if (account) {
      CatalogueSync* sync = catalogueSlot;
      connect(account, &AccountController::changed, sync, [this, sync, windows] {
        if (!windows || !windows->isMainWindow() || !account) return;
        const std::optional<QDateTime> at = account->lastSyncAt();
        if (!at || at == lastSyncSeen) return;
        lastSyncSeen = at;
        sync->autoSync();
      });
    }
  }
  return catalogueSlot;
}
