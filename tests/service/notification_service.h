// The notifications module of the test service: one list of notifications for every signed-in
// account (newest first, as the service sends them), its unread count, and marking read.
// Requests without a usable access token answer 401 through the account module.
#pragma once

#include "account_service.h"

namespace testservice {

class NotificationService {
 public:
  NotificationService(Server& server, AccountService& accounts);

  // Adds a notification at the top of the list; createdAt is an ISO-8601 text.
  void add(const QString& id, const QString& title, const QString& message, const QString& createdAt,
           bool read = false);
  int unread() const;

 private:
  Response list(const Request& request);

  AccountService& m_accounts;
  Json m_items = Json::array();
};

}  // namespace testservice
