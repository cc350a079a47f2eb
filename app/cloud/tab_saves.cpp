/*
 * Lists, deletes and restores a tab's saved game data and words the page that shows it. A call
 * made with an AccountController goes through withSavesApi, which obtains a token and hands it to
 * the ApiClient overload of the same job; that one builds the path and body and sends the request.
 * A listing comes back as JSON and is read field by field into TabSaves, whose entries the text
 * functions then turn into lines and confirmations.
 */
#include "cloud/tab_saves.h"

#include <QPointer>
#include <QUrl>

#include "account/account_controller.h"
#include "account/account_exception.h"
#include "account/account_records.h"
#include "account/api_client.h"
#include "base/async.h"
#include "base/coroutine.h"
#include "base/json_fields.h"
#include "cloud/cloud_records.h"
#include "cloud/game_versions.h"
#include "cloud/tab_changes.h"

namespace {

// The id is percent-encoded so that it stays one path segment: "a/b" gives
// /v1/client/tabs/a%2Fb/rms. The encoded bytes are plain ASCII, so fromLatin1 loses nothing.
QString tabSavesPath(const QString& tabId) {
  return QStringLiteral("/v1/client/tabs/") + QString::fromLatin1(QUrl::toPercentEncoding(tabId)) +
         QStringLiteral("/rms");
}

// Null stands for both a missing key and a value that is not an object, so callers need one test.
// The pointer leads into map and is valid only while map lives unchanged.
const Json* saveField(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

// An empty text is still a text and is returned; a number or a JSON null gives none.
std::optional<QString> saveText(const Json& map, const char* key) {
  const Json* v = saveField(map, key);
  if (!v || !v->is_string()) return std::nullopt;
  return jsonfields::toQString(*v);
}

qint64 saveCount(const Json& map, const char* key) {
  const Json* v = saveField(map, key);
  return v && v->is_number() ? jsonfields::wholeNumber(*v) : 0;
}

// A bad item is dropped on its own and the others keep their order; a missing or mistyped list
// gives an empty one.
QList<SaveEntry> saveEntries(const Json& map, const char* key, bool backup) {
  QList<SaveEntry> out;
  const Json* list = saveField(map, key);
  if (!list || !list->is_array()) return out;
  for (const Json& item : *list)
    if (std::optional<SaveEntry> e = SaveEntry::fromJson(item, backup)) out.append(std::move(*e));
  return out;
}

template <typename T>
QFuture<T> withSavesApi(AccountController& account, std::function<QFuture<T>(ApiClient&, const QString&)> call) {
  QPointer<ApiClient> api = account.apiClient();
  // Without a client the caller still gets a future, failed with the network error, so it needs no
  // separate path for this case.
  if (!api) return failedFuture<T>(AccountException(QStringLiteral("NETWORK"), networkFailureText()));
  return account.authorized<T>([api, call = std::move(call)](const QString& token) -> QFuture<T> {
    // Tested again because the client may be destroyed between the request for a token and this
    // call; the QPointer is null by then.
    if (!api) return failedFuture<T>(AccountException(QStringLiteral("NETWORK"), networkFailureText()));
    return call(*api, token);
  });
}

QString filesText(const SaveEntry& e) {
  return QString::number(e.files) + QStringLiteral(" File · ") + formatByteSize(e.bytes);
}

QString timeText(const Timestamp& t) { return dateTimeText(t.toDateTime()); }

}  // namespace

std::optional<SaveEntry> SaveEntry::fromJson(const Json& value, bool backup) {
  const std::optional<QString> name = saveText(value, "name");
  if (!value.is_object() || !name) return std::nullopt;
  SaveEntry e;
  e.name = *name;
  // A backup without an id stays in the list with the id unset, so code that builds a
  // SaveBackupRef has to check it.
  if (backup) e.id = saveText(value, "id");
  e.files = saveCount(value, "files");
  e.bytes = saveCount(value, "bytes");
  e.time = parseDateOrNull(jsonTextForm(saveField(value, backup ? "takenAt" : "modifiedAt")));
  const Json* current = saveField(value, "current");
  // The type is tested before get<bool>, so a text "true" or a number 1 counts as not current.
  e.current = current && current->is_boolean() && current->get<bool>();
  if (const Json* games = saveField(value, "games"); games && games->is_array()) {
    for (const Json& g : *games)
      if (std::optional<QString> n = saveText(g, "name")) e.games << *n;
  }
  return e;
}

TabSaves TabSaves::fromJson(const Json& value) {
  TabSaves s;
  if (!value.is_object()) return s;
  s.currentSuite = saveText(value, "currentSuite");
  s.suites = saveEntries(value, "suites", false);
  s.backups = saveEntries(value, "backups", true);
  return s;
}

// The three keys are present in every body, with empty arrays where nothing is chosen. Deleting
// just the store "A" gives all false, suites ["A"] and backups [].
Json deleteTabSavesBody(bool all, const QStringList& suites, const QList<SaveBackupRef>& backups) {
  Json suiteList = Json::array();
  for (const QString& s : suites) suiteList.push_back(jsonfields::fromQString(s));
  Json backupList = Json::array();
  for (const SaveBackupRef& b : backups) {
    Json item = Json::object();
    item["name"] = jsonfields::fromQString(b.name);
    item["id"] = jsonfields::fromQString(b.id);
    backupList.push_back(std::move(item));
  }
  Json body = Json::object();
  body["all"] = all;
  body["suites"] = std::move(suiteList);
  body["backups"] = std::move(backupList);
  return body;
}

// The id comes before the name here, the reverse of SaveBackupRef. Both are QString, so swapped
// arguments would compile unnoticed.
Json restoreTabBackupBody(const QString& backupId, const QString& name) {
  Json body = Json::object();
  body["name"] = jsonfields::fromQString(name);
  body["backupId"] = jsonfields::fromQString(backupId);
  return body;
}

// A coroutine can outlive its caller's arguments, so the token and tab id are taken by value. A
// reply that is not an object ends as an empty TabSaves.
QFuture<TabSaves> getTabSaves(ApiClient& api, QString accessToken, QString tabId) {
  QFuture<Json> request =
      api.requestJson(QStringLiteral("GET"), tabSavesPath(tabId), std::nullopt, std::move(accessToken));
  const Json data = co_await request;
  co_return TabSaves::fromJson(data);
}

QFuture<void> deleteTabSaves(ApiClient& api, QString accessToken, QString tabId, bool all, QStringList suites,
                             QList<SaveBackupRef> backups) {
  QFuture<Json> request = api.requestJson(QStringLiteral("POST"), tabSavesPath(tabId) + QStringLiteral("/delete"),
                                          deleteTabSavesBody(all, suites, backups), std::move(accessToken));
  // The reply's content is not used; awaiting it makes the returned future finish after the
  // request does.
  co_await request;
}

QFuture<void> restoreTabBackup(ApiClient& api, QString accessToken, QString tabId, QString backupId, QString name) {
  QFuture<Json> request = api.requestJson(QStringLiteral("POST"), tabSavesPath(tabId) + QStringLiteral("/restore"),
                                          restoreTabBackupBody(backupId, name), std::move(accessToken));
  co_await request;
}

QFuture<TabSaves> loadTabSaves(AccountController& account, QString tabId) {
  return withSavesApi<TabSaves>(account, [tabId](ApiClient& api, const QString& token) {
    return getTabSaves(api, token, tabId);
  });
}

// The lambda keeps its own copies because it runs once a token is there, possibly after this
// function has returned. Its inner call passes an ApiClient and so picks the other overload
// instead of recursing.
QFuture<void> deleteTabSaves(AccountController& account, QString tabId, bool all, QStringList suites,
                             QList<SaveBackupRef> backups) {
  return withSavesApi<void>(account, [tabId, all, suites, backups](ApiClient& api, const QString& token) {
    return deleteTabSaves(api, token, tabId, all, suites, backups);
  });
}

QFuture<void> restoreTabBackup(AccountController& account, QString tabId, QString backupId, QString name) {
  return withSavesApi<void>(account, [tabId, backupId, name](ApiClient& api, const QString& token) {
    return restoreTabBackup(api, token, tabId, backupId, name);
  });
}

QString tabSavesIntroText(const CloudTab& tab) {
  return QStringLiteral("Bộ Nhớ Game Của Tab ") + tabDisplayName(tab) +
         QStringLiteral(": Nick Đã Lưu, Cài Đặt Trong Game. Mỗi Phiên Bản Game Dùng Bộ Nhớ Theo Tên Của Nó (Tên MIDlet).");
}

// The files line is always present, so the list is never empty. A store with two games and no
// known time gives two lines.
QStringList saveStoreLines(const SaveEntry& store) {
  QStringList lines{filesText(store)};
  if (store.time) lines << QStringLiteral("Sửa ") + timeText(*store.time);
  if (!store.games.isEmpty()) lines << store.games.join(QStringLiteral(", "));
  return lines;
}

QStringList saveBackupLines(const SaveEntry& backup) {
  QStringList lines;
  if (backup.time) lines << QStringLiteral("Sao Lưu ") + timeText(*backup.time);
  lines << filesText(backup);
  return lines;
}

// SaveActionTexts is filled by position: title, message, confirm, done. All four are QString, so a
// changed order would not be caught by the compiler.
SaveActionTexts deleteStoreTexts(const SaveEntry& store) {
  QString message = QStringLiteral("Nick Đã Lưu, Cài Đặt Trong Game Của Bộ Nhớ Này Mất Hết (Như Cài Lại Game).");
  if (store.current) message += QStringLiteral(" Game Đang Chạy Sẽ Tắt Rồi Bật Lại.");
  return {QStringLiteral("Xóa Bộ Nhớ ") + store.name + u'?', message, QStringLiteral("Xóa"),
          QStringLiteral("Đã Xóa Bộ Nhớ ") + store.name};
}

SaveActionTexts deleteBackupTexts(const SaveEntry& backup) {
  QString message = QStringLiteral("Xóa Bản Sao Lưu ") + backup.name;
  // The time is a middle piece of the sentence; without it the message runs from the name straight
  // to the full stop.
  if (backup.time) message += QStringLiteral(" Lúc ") + timeText(*backup.time);
  message += QStringLiteral(". Không Khôi Phục Lại Được.");
  return {QStringLiteral("Xóa Bản Sao Lưu?"), message, QStringLiteral("Xóa"), QStringLiteral("Đã Xóa Bản Sao Lưu")};
}

// The message promises an automatic backup of the present data. restoreTabBackup sends just the
// name and backup id, so that promise rests on the service.
SaveActionTexts restoreBackupTexts(const SaveEntry& backup) {
  const QString when = backup.time ? timeText(*backup.time) : QStringLiteral("Sao Lưu");
  return {QStringLiteral("Khôi Phục Bản Sao Lưu?"),
          QStringLiteral("Đưa Bộ Nhớ ") + backup.name + QStringLiteral(" Về Lúc ") + when +
              QStringLiteral(". Dữ Liệu Đang Có Được Tự Sao Lưu Trước, Game Đang Chạy Tắt Rồi Bật Lại."),
          QStringLiteral("Khôi Phục"), QStringLiteral("Đã Khôi Phục ") + backup.name};
}

// This wording covers stores and backups together, so it belongs to a delete call with all set to
// true.
SaveActionTexts deleteAllSavesTexts(const CloudTab& tab) {
  return {QStringLiteral("Xóa Tất Cả Dữ Liệu?"),
          QStringLiteral("Mọi Bộ Nhớ Game Và Mọi Bản Sao Lưu Của Tab ") + tabDisplayName(tab) +
              QStringLiteral(" Sẽ Mất Hết, Không Khôi Phục Được."),
          QStringLiteral("Xóa Tất Cả"), QStringLiteral("Đã Xóa Tất Cả Dữ Liệu")};
}
