#include "startup/app_services.h"

#include "library/catalogue_sync.h"

CatalogueSync* AppServices::catalogue() {
  if (!catalogueSlot) catalogueSlot = new CatalogueSync(account, core, library, runningGames, this);
  return catalogueSlot;
}
