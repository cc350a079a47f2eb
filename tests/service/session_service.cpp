/*
 * Keeps the sessions in one JSON array that the list route sends as it stands and that revoke
 * changes in place. Both routes check the access token before they touch the array. Tests fill it
 * through add or session and see what a DELETE did in the items or in the revoked ids.
 */
#include "session_service.h"

#include <QUrl>

namespace testservice {

SessionService::SessionService(Server& server, AccountService& accounts) : m_accounts(accounts) {
  server.route("/v1/me/sessions", [this](const Request& r) {
    if (!m_accounts.authenticate(r)) return AccountService::unauthenticated();
    return Response::data(m_items);
  });
  // DELETE /v1/me/sessions/<id>
  server.routePrefix("/v1/me/sessions/", [this](const Request& r) { return revoke(r); });
}

Json& SessionService::add(const QString& id, const QString& userAgent, bool current, bool active) {
  m_items.push_back({{"id", id.toStdString()},
                     {"userAgent", userAgent.toStdString()},
                     {"ip", nullptr},
                     {"lastUsedAt", nullptr},
                     {"current", current},
                     {"active", active},
                     {"revokedAt", nullptr},
                     {"revokedReason", nullptr}});
  // The reference points into the array, so a later add may move the items and leave it dangling.
  return m_items.back();
}

Json& SessionService::session(const QString& id) {
  for (Json& item : m_items)
    if (item["id"] == id.toStdString()) return item;
  // An unknown id becomes a new active session with an empty user agent.
  return add(id, QString());
}

Response SessionService::revoke(const Request& request) {
  if (!m_accounts.authenticate(request)) return AccountService::unauthenticated();
  if (request.method != "DELETE") return Response::error(405, QStringLiteral("METHOD_NOT_ALLOWED"), QStringLiteral("chỉ DELETE"));
  const QString id = QUrl::fromPercentEncoding(request.path.mid(int(qstrlen("/v1/me/sessions/"))));
  // Comes before the lookup: an id in failRevoke answers 500 even when it is not listed, and its
  // session stays active.
  if (failRevoke.contains(id)) return Response::error(500, QStringLiteral("INTERNAL"), QStringLiteral("máy chủ lỗi"));
  for (Json& item : m_items) {
    // An ended session no longer matches, so a second DELETE of the same id answers 404.
    if (item["id"] == id.toStdString() && item["active"] == true) {
      item["active"] = false;
      item["revokedAt"] = "2024-01-01T00:00:00Z";
      item["revokedReason"] = "USER_REVOKED";
      m_revoked.append(id);
      return Response::data(nullptr);
    }
  }
  return Response::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("không có phiên"));
}

}  // namespace testservice
