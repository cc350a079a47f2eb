/*
 * Answers two routes from one list of games that add() fills: the exact path lists them all, the
 * prefix path sends one game's file. Both turn away a request that authenticate() ties to no
 * account, and both read from disk while answering, so nothing is cached.
 */
#include "catalogue_service.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUrl>

#include <optional>

namespace testservice {

namespace {

// An empty but readable file gives an empty array, while nullopt means that it could not be
// opened; the callers depend on the difference.
std::optional<QByteArray> readJar(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.readAll();
}

}  // namespace

CatalogueService::CatalogueService(Server& server, AccountService& accounts) : m_accounts(accounts) {
  server.route("/v1/app/games", [this](const Request& r) {
    if (!m_accounts.authenticate(r)) return AccountService::unauthenticated();
    Json list = Json::array();
    for (const Game& g : m_games) {
      // A missing file is still listed with a size and a checksum, as the service lists it.
      const QByteArray bytes = readJar(g.path).value_or(QByteArray("gone"));
      list.push_back({{"id", g.id.toStdString()},
                      {"name", g.name.toStdString()},
                      {"file", {{"name", g.path.section(u'/', -1).toStdString()},
                                {"size", bytes.size()},
                                {"sha256", QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString()}}}});
    }
    return Response::data(list);
  });
  server.routePrefix("/v1/app/games/", [this](const Request& r) {
    if (!m_accounts.authenticate(r)) return AccountService::unauthenticated();
    const QByteArray rest = r.path.mid(int(qstrlen("/v1/app/games/")));
    if (rest.endsWith("/file")) {
      // Cuts the five characters of "/file", then decodes, so "a%20b/file" looks up the id "a b".
      const QString id = QUrl::fromPercentEncoding(rest.chopped(5));
      // An unknown id and an unreadable file both fall through to the 404 below.
      for (const Game& g : m_games)
        if (g.id == id)
          if (const std::optional<QByteArray> bytes = readJar(g.path))
            return Response{200, *bytes, "application/java-archive"};
    }
    return Response::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("không có file"));
  });
}

void CatalogueService::add(const QString& id, const QString& name, const QString& jarPath) {
  m_games.append({id, name, jarPath});
}

}  // namespace testservice
