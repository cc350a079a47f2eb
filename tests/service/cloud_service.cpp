/*
 * Plays the cloud side of the test service: tabs and rentals kept per account id, one list of
 * emulator versions shared by the accounts, and icons. A route handler first looks for a planted
 * fault, then authenticates, and only then reads or changes state. Creating a tab ties the stores
 * together, since it takes a slot in a rental and names a version, and that version cannot be
 * deleted while the tab exists. Requests are also recorded along the way, some of them before they
 * are checked.
 */
#include "cloud_service.h"

#include <QUrl>

namespace testservice {

namespace {

Response notFound(const QString& what) { return Response::error(404, QStringLiteral("NOT_FOUND"), what); }

}  // namespace

// The handlers capture this, so the object must stay alive and in place for as long as the server
// may dispatch to it. The exact paths serve whole collections; the prefixes with a trailing slash
// serve single items.
CloudService::CloudService(Server& server, AccountService& accounts) : m_accounts(accounts) {
  server.route("/v1/client/tabs", [this](const Request& r) { return tabsList(r); });
  server.routePrefix("/v1/client/tabs/", [this](const Request& r) { return tabCall(r); });
  server.route("/v1/client/tab-rentals", [this](const Request& r) { return rentals(r); });
  server.route("/v1/client/emulator-games", [this](const Request& r) { return emulatorGames(r); });
  server.routePrefix("/v1/client/emulator-games/", [this](const Request& r) { return versionCall(r); });
  server.routePrefix("/v1/test/icons/", [this](const Request& r) { return icon(r); });
}

// The account's entry starts as a null value and becomes an array on first use. The returned
// reference points into that array, so adding or erasing a tab of the same account can invalidate
// it.
Json& CloudService::addTab(const QString& accountId, Json tab) {
  if (!tab.contains("status")) tab["status"] = "stopped";
  Json& list = m_tabs[accountId];
  if (!list.is_array()) list = Json::array();
  list.push_back(std::move(tab));
  return list.back();
}

// The reference is to the stored rental itself, whose tabCount createTab() raises, so a caller
// sees the slots fill up. It lasts only until the account's next rental is added.
Json& CloudService::addRental(const QString& accountId, Json rental) {
  Json& list = m_rentals[accountId];
  if (!list.is_array()) list = Json::array();
  list.push_back(std::move(rental));
  return list.back();
}

// A tab without an id compares as null and so never matches. The pointer is into the stored array:
// changes through it last, but it must not be used after that array grows or shrinks.
Json* CloudService::tab(const QString& accountId, const QString& tabId) {
  Json& list = m_tabs[accountId];
  if (!list.is_array()) return nullptr;
  for (Json& t : list)
    if (t.is_object() && t.value("id", Json()) == tabId.toStdString()) return &t;
  return nullptr;
}

// Faults are keyed by the whole request path, so one on "/v1/client/tabs" leaves
// "/v1/client/tabs/t1" alone. Handlers ask before authenticating, so a fault answers even a
// request with no valid token.
const Response* CloudService::fault(const Request& request) const {
  const auto it = m_faults.constFind(request.path);
  return it == m_faults.constEnd() ? nullptr : &*it;
}

Response CloudService::tabsList(const Request& request) {
  if (const Response* f = fault(request)) return *f;
  const AccountService::Account* account = m_accounts.authenticate(request);
  if (!account) return AccountService::unauthenticated();
  if (request.method == "POST") return createTab(account->id, request);
  if (request.method != "GET") return Response::error(405, QStringLiteral("METHOD"), QStringLiteral("không hỗ trợ"));
  // The lookup may create a null entry for an account that has no tabs; the answer is then an
  // empty array, not null.
  const Json& list = m_tabs[account->id];
  return Response::data(list.is_array() ? list : Json::array());
}

// A tab in a rental of the account with a free slot, running one of the versions.
Response CloudService::createTab(const QString& accountId, const Request& request) {
  const Json body = request.json();
  // Recorded before any check, so refused requests count too. The new tab's id comes from this
  // count: if two requests were refused, the third creates "new3".
  m_creations.append(body);
  // A preset answer ends the call here, so no slot is taken and no tab is stored.
  if (createAnswer) return Response::data(*createAnswer);
  if (!body.is_object()) return Response::error(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("cần JSON"));
  Json* rental = nullptr;
  // An account without rentals has a null value here, which loops zero times and leads to the 404.
  // The pointer is kept so that the stored rental can be updated below.
  for (Json& r : m_rentals[accountId])
    if (r.is_object() && r.value("id", Json()) == body.value("rentalId", Json())) rental = &r;
  if (!rental) return notFound(QStringLiteral("không tìm thấy gói"));
  // With slots 2, a tabCount of 1 passes and 2 is refused. A rental that lacks both fields
  // compares 0 with 0 and counts as full.
  if (rental->value("tabCount", 0) >= rental->value("slots", 0))
    return Response::error(409, QStringLiteral("NO_SLOT"), QStringLiteral("gói hết slot"));
  const Json* version = nullptr;
  for (const Json& v : m_versions)
    if (v.is_object() && v.value("id", Json()) == body.value("gameId", Json())) version = &v;
  // Both lookups come before tabCount is raised, so a refused request uses up no slot.
  if (!version) return notFound(QStringLiteral("không tìm thấy bản game"));
  (*rental)["tabCount"] = rental->value("tabCount", 0) + 1;
  // Counted before the tab is added: an account with two tabs gets number 3.
  const int number = int(m_tabs[accountId].is_array() ? m_tabs[accountId].size() : 0) + 1;
  Json tab = {{"id", "new" + std::to_string(m_creations.size())},
              {"number", number},
              {"name", body.value("name", Json())},
              {"enabled", true},
              {"status", "starting"},
              {"rental", {{"runnable", true}}},
              {"game", {{"id", (*version)["id"]}, {"name", version->value("name", Json(""))}}},
              {"screenWidth", body.value("screenWidth", Json())},
              {"screenHeight", body.value("screenHeight", Json())}};
  // The status is already "starting", so addTab() does not put its default "stopped" in its place.
  return Response::data(addTab(accountId, std::move(tab)));
}

// POST <id>/<action> and DELETE <id>; the id is one path segment, percent-decoded.
Response CloudService::tabCall(const Request& request) {
  if (const Response* f = fault(request)) return *f;
  const AccountService::Account* account = m_accounts.authenticate(request);
  if (!account) return AccountService::unauthenticated();
  const QByteArray rest = request.path.mid(int(qstrlen("/v1/client/tabs/")));
  // Splitting comes before decoding, so an id holding "%2F" stays one segment. "t1" gives one part
  // and "t1/start" two, which is how the branches below tell a tab from an action on it.
  const QList<QByteArray> parts = rest.split('/');
  const QString id = QUrl::fromPercentEncoding(parts.value(0));
  Json* tab = this->tab(account->id, id);
  if (!tab) return notFound(QStringLiteral("không tìm thấy tab"));
  // An answer from tabChange() ends the call; without one, the plain deletion and the actions
  // below are tried on the same tab.
  if (std::optional<Response> changed = tabChange(account->id, *tab, id, parts, request)) return *changed;
  if (request.method == "DELETE" && parts.size() == 1) {
    Json& list = m_tabs[account->id];
    // The tab is found by address, as the pointer refers to an element of this very array. Erasing
    // invalidates both the iterator and the pointer, hence the break at once and the use of the
    // separate id afterwards.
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
    // A start goes straight to "running", while a restart stays at "starting" and leaves the
    // enabled flag as it was.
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
    // Reached only by the three known actions, so an unknown one leaves no record.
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
  if (request.method == "POST") return upload(request);
  // The own flag sits on the version, not on an account, so each account gets the same two lists.
  // An own version appears in both.
  Json mine = Json::array();
  for (const Json& v : m_versions)
    if (v.is_object() && v.value("own", false) == true) mine.push_back(v);
  return Response::data({{"available", m_versions},
                         {"mine", mine},
                         {"allowUploads", allowUploads},
                         {"autoApprove", autoApprove},
                         {"maxScreen", maxScreen}});
}

namespace {

// The value of one text part of a multipart body, or none.
std::optional<QByteArray> formField(const QByteArray& body, const QByteArray& boundary, const QByteArray& key) {
  // The part's head is matched byte for byte. A part with a further header, such as its own
  // Content-Type, or with another spacing is not found and counts as missing.
  const QByteArray head = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + key + "\"\r\n\r\n";
  const qsizetype start = body.indexOf(head);
  if (start < 0) return std::nullopt;
  const qsizetype from = start + head.size();
  // The line break before the next boundary belongs to the delimiter, so it is left out of the
  // value. An empty field gives an empty array, not nullopt.
  const qsizetype end = body.indexOf("\r\n--" + boundary, from);
  if (end < 0) return std::nullopt;
  return body.mid(from, end - from);
}

}  // namespace

// A multipart form with name, note, screenWidth, screenHeight and file; the body is kept whole.
Response CloudService::upload(const Request& request) {
  const QByteArray type = request.header("content-type");
  const qsizetype at = type.indexOf("boundary=");
  if (!type.startsWith("multipart/form-data") || at < 0)
    return Response::error(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("cần multipart"));
  // Skips the nine characters of "boundary=" and takes the rest of the header, so the boundary
  // must be unquoted and the last parameter.
  const QByteArray boundary = type.mid(at + 9);
  // Kept before the fields are checked, so a form refused below can still be inspected; a request
  // of another content type is not kept.
  m_uploads.append({type, request.body});
  if (uploadAnswer) return Response::data(*uploadAnswer);
  const std::optional<QByteArray> name = formField(request.body, boundary, "name");
  const std::optional<QByteArray> width = formField(request.body, boundary, "screenWidth");
  const std::optional<QByteArray> height = formField(request.body, boundary, "screenHeight");
  if (!name || !width || !height)
    return Response::error(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("thiếu trường"));
  const QByteArray fileHead = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"";
  const qsizetype fileAt = request.body.indexOf(fileHead);
  const qsizetype dataAt = request.body.indexOf("\r\n\r\n", fileAt);
  const QByteArray tail = "\r\n--" + boundary + "--\r\n";
  // The body must end with the closing boundary, which makes the file the last part. The offsets
  // found above are used only once this check has passed.
  if (fileAt < 0 || dataAt < 0 || !request.body.endsWith(tail))
    return Response::error(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("thiếu file"));
  const qsizetype nameEnd = request.body.indexOf('"', fileAt + fileHead.size());
  const QByteArray fileName = request.body.mid(fileAt + fileHead.size(), nameEnd - fileAt - fileHead.size());
  // What remains after the closing boundary and everything up to the blank line are taken off: a
  // body of 500 bytes with a tail of 20 and dataAt 376 gives 500 - 20 - 380 = 100.
  const qint64 size = request.body.size() - tail.size() - (dataAt + 4);
  // The counter rises only for accepted uploads and does not fall on deletion, so an id is not
  // handed out twice. A width or height that is not a number becomes 0.
  Json version = {{"id", "up" + std::to_string(++m_uploadCount)},
                  {"name", name->toStdString()},
                  {"screenWidth", width->toInt()},
                  {"screenHeight", height->toInt()},
                  {"own", true},
                  {"fileName", fileName.toStdString()},
                  {"size", size},
                  {"status", uploadStatus.toStdString()}};
  m_versions.push_back(version);
  return Response::data(version);
}

// DELETE <id> of one of the user's own versions; refused while a tab of any account runs it.
Response CloudService::versionCall(const Request& request) {
  if (const Response* f = fault(request)) return *f;
  if (!m_accounts.authenticate(request)) return AccountService::unauthenticated();
  if (request.method != "DELETE") return notFound(QStringLiteral("không có"));
  const QString id = QUrl::fromPercentEncoding(request.path.mid(int(qstrlen("/v1/client/emulator-games/"))));
  // The use check runs before the version is looked up, so a version in use answers 409 whether or
  // not it is an own one. as_const keeps the loop from detaching the container.
  for (const Json& list : std::as_const(m_tabs)) {
    if (!list.is_array()) continue;
    for (const Json& t : list) {
      if (t.is_object() && t.contains("game") && t["game"].is_object() &&
          t["game"].value("id", Json()) == id.toStdString())
        return Response::error(409, QStringLiteral("VERSION_IN_USE"), QStringLiteral("tab đang dùng bản này"));
    }
  }
  for (auto it = m_versions.begin(); it != m_versions.end(); ++it) {
    // A version without the own flag gets the same 404 as an unknown id. The function returns
    // right after the erase, since the iterator is no longer valid.
    if (it->is_object() && it->value("id", Json()) == id.toStdString() && it->value("own", false) == true) {
      m_versions.erase(it);
      m_deletedVersions.append(id);
      return Response::data(nullptr);
    }
  }
  return notFound(QStringLiteral("không tìm thấy bản"));
}

Response CloudService::icon(const Request& request) {
  if (const Response* f = fault(request)) return *f;
  if (!m_accounts.authenticate(request)) return AccountService::unauthenticated();
  const QString name = QUrl::fromPercentEncoding(request.path.mid(int(qstrlen("/v1/test/icons/"))));
  const auto it = m_icons.constFind(name);
  if (it == m_icons.constEnd()) return notFound(QStringLiteral("không có ảnh"));
  // The image bytes are the whole body, without the JSON wrapping that Response::data() gives the
  // other answers.
  Response r;
  r.body = *it;
  r.contentType = "image/png";
  return r;
}

}  // namespace testservice
