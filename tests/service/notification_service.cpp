/*
 * Serves the notification routes from one in-memory list shared by the signed-in accounts. The
 * constructor registers the handlers, and each of them authenticates the request before it touches
 * the list. A null readAt is what makes an item unread: unread() counts those, and the marking
 * routes fill the field in. The handlers capture this, so the object has to outlive the requests
 * the server hands to it.
 */
#include "notification_service.h"

#include <QUrl>

namespace testservice {

NotificationService::NotificationService(Server& server, AccountService& accounts) : m_accounts(accounts) {
  server.route("/v1/notifications", [this](const Request& r) { return list(r); });
  server.route("/v1/notifications/unread-count", [this](const Request& r) {
    if (!m_accounts.authenticate(r)) return AccountService::unauthenticated();
    return Response::data({{"count", unread()}});
  });
  server.route("/v1/notifications/read-all", [this](const Request& r) {
    if (!m_accounts.authenticate(r)) return AccountService::unauthenticated();
    for (Json& item : m_items)
      if (item["readAt"].is_null()) item["readAt"] = "2024-01-01T00:00:00Z";
    return Response::data(nullptr);
  });
  // POST /v1/notifications/<id>/read
  server.routePrefix("/v1/notifications/", [this](const Request& r) {
    if (!m_accounts.authenticate(r)) return AccountService::unauthenticated();
    const QByteArray rest = r.path.mid(int(qstrlen("/v1/notifications/")));
    if (!rest.endsWith("/read")) return Response::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("không có"));
    // The last five bytes are "/read", and the id before them is decoded, so "a%20b/read" looks
    // for "a b".
    const std::string id = QUrl::fromPercentEncoding(rest.chopped(5)).toStdString();
    for (Json& item : m_items) {
      if (item["id"] == id) {
        if (item["readAt"].is_null()) item["readAt"] = "2024-01-01T00:00:00Z";
        return Response::data(nullptr);
      }
    }
    return Response::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("không có thông báo"));
  });
}

void NotificationService::add(const QString& id, const QString& title, const QString& message,
                              const QString& createdAt, bool read) {
  Json item = {{"id", id.toStdString()},
               {"type", "info"},
               {"title", title.toStdString()},
               {"message", message.toStdString()},
               {"link", nullptr},
               {"readAt", read ? Json("2024-01-01T00:00:00Z") : Json()},
               {"createdAt", createdAt.toStdString()}};
  // Newest first comes from the order of the add() calls; createdAt is not compared.
  m_items.insert(m_items.begin(), std::move(item));
}

int NotificationService::unread() const {
  int n = 0;
  for (const Json& item : m_items)
    if (item["readAt"].is_null()) ++n;
  return n;
}

Response NotificationService::list(const Request& request) {
  if (!m_accounts.authenticate(request)) return AccountService::unauthenticated();
  // Without the parameter a page holds 30 items. A text that is not a number turns into 0, which
  // gives an empty page.
  const int size = request.queryValue(QStringLiteral("pageSize")).value_or(QStringLiteral("30")).toInt();
  Json page = Json::array();
  for (const Json& item : m_items) {
    if (int(page.size()) >= size) break;
    page.push_back(item);
  }
  // Both numbers describe the whole list, not the page cut from it.
  return Response::data(page, Json{{"unreadCount", unread()}, {"total", m_items.size()}});
}

}  // namespace testservice
