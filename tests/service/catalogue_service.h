// The catalogue module of the test service: the games of the signed-in account's plan
// (/v1/app/games) and their files (/v1/app/games/<id>/file). A game's file is read from its
// path at every request, so a test can make it appear later; while the path cannot be read the
// game is listed with a file whose fetch answers 404, as a file gone from the service's storage.
#pragma once

#include "account_service.h"

namespace testservice {

class CatalogueService {
 public:
  CatalogueService(Server& server, AccountService& accounts);

  void add(const QString& id, const QString& name, const QString& jarPath);

 private:
  struct Game {
    QString id, name, path;
  };
  AccountService& m_accounts;
  QList<Game> m_games;
};

}  // namespace testservice
