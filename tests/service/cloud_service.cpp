#include "cloud_service.h"

#include <QUrl>

namespace testservice {

namespace {

Response notFound(const QString& what) { return Response::error(404, QStringLiteral("NOT_FOUND"), what); }

}  // namespace

CloudService::CloudService(Server& server, AccountService& accounts) : m_accounts(accounts) {
  server.route("/v1/client/tabs", [this](const Request& r) { return tabsList(r); });
  server.routePrefix("/v1/client/tabs/", [this](const Request& r) { return tabCall(r); });
  server.route("/v1/client/tab-rentals", [this](const Request& r) { return rentals(r); });
  server.route("/v1/client/emulator-games", [this](const Request& r) { return emulatorGames(r); });
  server.routePrefix("/v1/test/icons/", [this](const Request& r) { return icon(r); });
}

Json& CloudService::addTab(const QString& accountId, Json tab) {
  if (!tab.contains("status")) tab["status"] = "stopped";
  Json& list = m_tabs[accountId];
  if (!list.is_array()) list = Json::array();
  list.push_back(std::move(tab));
  return list.back();
}

Json& CloudService::addRental(const QString& accountId, Json rental) {
  Json& list = m_rentals[accountId];
  if (!list.is_array()) list = Json::array();
  list.push_back(std::move(rental));
  return list.back();
}

Json* CloudService::tab(const QString& accountId, const QString& tabId) {
  Json& list = m_tabs[accountId];
  if (!list.is_array()) return nullptr;
  for (Json& t : list)
    if (t.is_object() && t.value("id", Json()) == tabId.toStdString()) return &t;
  return nullptr;
}

const Response* CloudService::fault(const Request& request) const {
  const auto it = m_faults.constFind(request.path);
  return it == m_faults.constEnd() ? nullptr : &*it;
}

Response CloudService::tabsList(const Request& request) {
  if (const Response* f = fault(request)) return *f;
  const AccountService::Account* account = m_accounts.authenticate(request);
  if (!account) return AccountService::unauthenticated();
  if (request.method != "GET") return Response::error(405, QStringLiteral("METHOD"), QStringLiteral("không hỗ trợ"));
  const Json& list = m_tabs[account->id];
  return Response::data(list.is_array() ? list : Json::array());
}

// POST <id>/<action> and DELETE <id>; the id is one path segment, percent-decoded.
Response CloudService::tabCall(const Request& request) {
  if (const Response* f = fault(request)) return *f;
  const AccountService::Account* account = m_accounts.authenticate(request);
  if (!account) return AccountService::unauthenticated();
  const QByteArray rest = request.path.mid(int(qstrlen("/v1/client/tabs/")));
  const QList<QByteArray> parts = rest.split('/');
  const QString id = QUrl::fromPercentEncoding(parts.value(0));
  Json* tab = this->tab(account->id, id);
  if (!tab) return notFound(QStringLiteral("không tìm thấy tab"));
  if (request.method == "DELETE" && parts.size() == 1) {
    Json& list = m_tabs[account->id];
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (&*it == tab) {
        list.erase(it);
        break;
      }
    }
    m_deleted.append(id);
    return Response::data(nullptr);
  }
  if (request.method == "POST" && parts.size() == 2) {
    const QByteArray action = parts.value(1);
    if (action == "start") {
      (*tab)["status"] = "running";
      (*tab)["enabled"] = true;
    } else if (action == "stop") {
      (*tab)["status"] = "stopped";
      (*tab)["enabled"] = false;
    } else if (action == "restart") {
      (*tab)["status"] = "starting";
    } else {
      return notFound(QStringLiteral("không có thao tác này"));
    }
    m_actions.append({id, QString::fromLatin1(action)});
    return Response::data(nullptr);
  }
  return notFound(QStringLiteral("không có"));
}

Response CloudService::rentals(const Request& request) {
  if (const Response* f = fault(request)) return *f;
  const AccountService::Account* account = m_accounts.authenticate(request);
  if (!account) return AccountService::unauthenticated();
  const Json& list = m_rentals[account->id];
  return Response::data({{"rentals", list.is_array() ? list : Json::array()}});
}

Response CloudService::emulatorGames(const Request& request) {
  if (const Response* f = fault(request)) return *f;
  if (!m_accounts.authenticate(request)) return AccountService::unauthenticated();
  Json mine = Json::array();
  for (const Json& v : m_versions)
    if (v.is_object() && v.value("own", false) == true) mine.push_back(v);
  return Response::data({{"available", m_versions},
                         {"mine", mine},
                         {"allowUploads", true},
                         {"autoApprove", false},
                         {"maxScreen", {{"width", 800}, {"height", 800}}}});
}

Response CloudService::icon(const Request& request) {
  if (const Response* f = fault(request)) return *f;
  if (!m_accounts.authenticate(request)) return AccountService::unauthenticated();
  const QString name = QUrl::fromPercentEncoding(request.path.mid(int(qstrlen("/v1/test/icons/"))));
  const auto it = m_icons.constFind(name);
  if (it == m_icons.constEnd()) return notFound(QStringLiteral("không có ảnh"));
  Response r;
  r.body = *it;
  r.contentType = "image/png";
  return r;
}

}  // namespace testservice
