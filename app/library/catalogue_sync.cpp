#include "library/catalogue_sync.h"

#include "account/account_controller.h"
#include "library/library_store.h"
#include "startup/game_core.h"
#include "startup/running_games.h"

CatalogueSync::CatalogueSync(AccountController* account, GameCore* core, LibraryStore* library, RunningGames* runningGames,
                             QObject* parent)
    : QObject(parent), m_account(account), m_core(core), m_library(library), m_runningGames(runningGames) {}

CatalogueSync::~CatalogueSync() = default;
