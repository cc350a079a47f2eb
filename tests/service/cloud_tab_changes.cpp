// The changes of one tab in the cloud module: settings, clone, restart schedule and save data.
#include <QRegularExpression>

#include <algorithm>
#include <QUrl>

#include "cloud_service.h"

namespace testservice {

namespace {

Response refused(const Json& fields) {
  const Json envelope = {{"success", false},
                         {"error",
                          {{"code", "VALIDATION_ERROR"},
                           {"message", "dữ liệu không hợp lệ"},
                           {"details", {{"fields", fields}}}}}};
  return Response{400, QByteArray::fromStdString(envelope.dump())};
}

Response badRequest(const QString& message) { return Response::error(400, QStringLiteral("BAD_REQUEST"), message); }

// The type is tested first because get<std::string>() throws on any other JSON type. Both hour
// digits are needed: "04:00" and "23:59" pass, "4:00" and "24:00" don't.
bool validSlotTime(const Json& time) {
  static const QRegularExpression form(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
  return time.is_string() && form.match(QString::fromStdString(time.get<std::string>())).hasMatch();
}

// Removes the items of list for which drop holds.
template <typename Drop>
void eraseIf(Json& list, Drop drop) {
  if (!list.is_array()) return;
  // erase() returns the item after the removed one, so the iterator steps forward by itself only
  // when an item stays.
  for (auto it = list.begin(); it != list.end();) it = drop(*it) ? list.erase(it) : it + 1;
}

}  // namespace

// Tests method, number of path parts and action in turn; the first match answers. The action is
// parts[1] and the save-data step parts[2], both empty when the path is shorter. Changes go
// straight into tab, and nullopt tells the caller that the request is none of those handled here.
std::optional<Response> CloudService::tabChange(const QString& accountId, Json& tab, const QString& tabId,
                                                const QList<QByteArray>& parts, const Request& request) {
  const Json body = request.json();
  const QByteArray action = parts.value(1);
  if (request.method == "PATCH" && parts.size() == 1) {
    if (!body.is_object()) return badRequest(QStringLiteral("cần JSON"));
    if (!refuseTabChanges.empty()) return refused(refuseTabChanges);
    // A missing or non-string name empties the stored one, while the fields below stay as they are
    // when absent.
    tab["name"] = body.value("name", Json()).is_string() ? body["name"] : Json("");
    if (body.contains("screenWidth")) tab["screenWidth"] = body["screenWidth"];
    if (body.contains("screenHeight")) tab["screenHeight"] = body["screenHeight"];
    if (body.contains("gameId")) {
      const Json* version = nullptr;
      for (const Json& v : m_versions)
        if (v.is_object() && v.value("id", Json()) == body["gameId"]) version = &v;
      if (!version) return Response::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("không tìm thấy bản"));
      tab["game"] = {{"id", (*version)["id"]},
                     {"name", version->value("name", Json(""))},
                     {"midletName", version->value("midletName", Json())},
                     {"iconUrl", version->value("iconUrl", Json())}};
    }
    // A set tabChangeAnswer alters only what the client reads; the tab is already changed by now.
    return Response::data(tabChangeAnswer ? *tabChangeAnswer : tab);
  }
  if (request.method == "POST" && parts.size() == 2 && action == "clone") {
    if (!body.is_object() || !body.value("rentalId", Json()).is_string())
      return badRequest(QStringLiteral("thiếu gói"));
    if (!refuseTabChanges.empty()) return refused(refuseTabChanges);
    Json& rentals = m_rentals[accountId];
    Json* rental = nullptr;
    if (rentals.is_array())
      for (Json& r : rentals)
        if (r.is_object() && r.value("id", Json()) == body["rentalId"]) rental = &r;
    // A rental with 2 of 3 slots taken passes and goes to 3; the next clone into it gets the 409.
    // Absent counts read as 0, so a rental without slots is full.
    if (!rental || rental->value("state", Json()) != "ACTIVE" ||
        rental->value("tabCount", 0) >= rental->value("slots", 0))
      return Response::error(409, QStringLiteral("NO_FREE_SLOT"), QStringLiteral("gói không còn slot trống"));
    (*rental)["tabCount"] = rental->value("tabCount", 0) + 1;
    const bool enabled = body.value("enabled", false) == true;
    Json copy = tab;
    copy["id"] = "c" + std::to_string(++m_cloneCount);
    copy["number"] = int(m_tabs[accountId].size()) + 1;
    copy["name"] = body.value("name", Json()).is_string() ? body["name"] : Json("");
    copy["enabled"] = enabled;
    copy["status"] = enabled ? "starting" : "stopped";
    copy["rental"] = {{"id", body["rentalId"]}, {"runnable", true}};
    // The clone gets save data of its own under its new id, so deleting from one tab leaves the
    // other's alone.
    if (m_saves.contains(tabId)) {
      const Json data = m_saves.value(tabId);
      m_saves.insert(QString::fromStdString(copy["id"].get<std::string>()), data);
    }
    // push_back may move the list's items and leave references into it dangling, so the answer
    // below is made from copy and not from tab.
    m_tabs[accountId].push_back(copy);
    return Response::data(tabChangeAnswer ? *tabChangeAnswer : copy);
  }
  if (request.method == "PUT" && parts.size() == 2 && action == "restart-schedule") {
    if (!body.is_object() || !body.value("slots", Json()).is_array()) return badRequest(QStringLiteral("thiếu mốc"));
    // The slots are checked before the schedule is replaced, so a refused request keeps the old
    // one. An empty list passes and clears it.
    if (body["slots"].size() > 6) return badRequest(QStringLiteral("tối đa 6 mốc"));
    for (const Json& slot : body["slots"]) {
      if (!slot.is_object() || !validSlotTime(slot.value("time", Json())))
        return badRequest(QStringLiteral("giờ không hợp lệ"));
    }
    tab["restartSchedule"] = body["slots"];
    return Response::data(nullptr);
  }
  if (action != "rms") return std::nullopt;
  Json& saves = m_saves[tabId];
  // Gives a tab without save data the empty shape, so that the steps below can index both lists.
  if (!saves.is_object()) saves = {{"suites", Json::array()}, {"backups", Json::array()}};
  if (request.method == "GET" && parts.size() == 2) return Response::data(saves);
  const QByteArray step = parts.value(2);
  if (request.method != "POST" || parts.size() != 3 || !body.is_object()) return std::nullopt;
  // Recorded before the step is looked at, so a restore that ends in 404 is listed too.
  m_saveRequests.append({QString::fromLatin1(step), body});
  if (step == "delete") {
    if (body.value("all", false) == true) {
      saves["suites"] = Json::array();
      saves["backups"] = Json::array();
      return Response::data(nullptr);
    }
    const Json suites = body.value("suites", Json::array());
    const Json backups = body.value("backups", Json::array());
    // Suites go by name alone; a backup goes only when both its name and its id match a reference.
    eraseIf(saves["suites"], [&](const Json& s) {
      return std::find(suites.begin(), suites.end(), s.value("name", Json())) != suites.end();
    });
    eraseIf(saves["backups"], [&](const Json& b) {
      for (const Json& ref : backups)
        if (ref.value("name", Json()) == b.value("name", Json()) && ref.value("id", Json()) == b.value("id", Json()))
          return true;
      return false;
    });
    return Response::data(nullptr);
  }
  if (step == "restore") {
    // Restoring changes no data here; it only checks that the backup exists, with the body's
    // backupId held against the backup's id.
    for (const Json& b : saves["backups"])
      if (b.value("id", Json()) == body.value("backupId", Json()) && b.value("name", Json()) == body.value("name", Json()))
        return Response::data(nullptr);
    return Response::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("không tìm thấy bản sao lưu"));
  }
  return std::nullopt;
}

}  // namespace testservice
