// The synchroniser of the signed-in account's catalogue games: it follows the account and
// keeps the catalogue's downloads in the library. Made once per process, on first use, by
// AppServices::catalogue. The catalogue's own work comes with the account subsystem; until then
// it holds what it needs and does nothing.
#pragma once

#include <QObject>
#include <QPointer>

class AccountController;
class GameCore;
class LibraryStore;
class RunningGames;

class CatalogueSync final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CatalogueSync)

 public:
  CatalogueSync(AccountController* account, GameCore* core, LibraryStore* library, RunningGames* runningGames,
                QObject* parent = nullptr);
  ~CatalogueSync() override;

 Q_SIGNALS:
  void changed();

 private:
  QPointer<AccountController> m_account;
  QPointer<GameCore> m_core;
  QPointer<LibraryStore> m_library;
  QPointer<RunningGames> m_runningGames;
};
