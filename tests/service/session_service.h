// The sign-in sessions module of the test service: one list of sessions for every signed-in
// account (in the order the service sends them), and signing one out (DELETE marks it ended
// with the reason USER_REVOKED). Requests without a usable access token answer 401 through the
// account module.
//
// Knobs for the tests: failRevoke (the ids whose sign-out is refused with a 500) and the ids
// signed out so far, in order.
#pragma once

#include <QList>
#include <QSet>

#include "account_service.h"

namespace testservice {

class SessionService {
 public:
  SessionService(Server& server, AccountService& accounts);

  // Adds a session at the end of the list; more fields (ip, lastUsedAt, deviceName, ...) may be
  // set on the returned object.
  Json& add(const QString& id, const QString& userAgent, bool current = false, bool active = true);
  Json& session(const QString& id);
  const Json& list() const { return m_items; }
  const QList<QString>& revoked() const { return m_revoked; }

  QSet<QString> failRevoke;

 private:
  Response revoke(const Request& request);

  AccountService& m_accounts;
  Json m_items = Json::array();
  QList<QString> m_revoked;
};

}  // namespace testservice
