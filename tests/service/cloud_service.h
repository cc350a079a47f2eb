// The cloud module of the test service: per account, the cloud tabs (with state: actions change
// their status, deletion removes them), the rentals and the game versions that tabs can run
// (uploads add the user's own, kept byte for byte, in the review state the test chose; a
// version that a tab runs is refused deletion with 409 "VERSION_IN_USE");
// tab creation fills a slot of a rental with a free one and answers the new tab, which starts
// at once; and the icons of games under /v1/test/icons/<name> (200 with the bytes for a known name and a
// signed-in request, 404 for an unknown name, 401 without a usable access token).
//
// Tabs, rentals and versions are JSON objects as the service sends them, so that a test can put
// any broken value into an answer. failWith() makes a path answer a given response until
// cleared (an overview that answers 401, a tab list that fails).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

#include "account_service.h"
#include "https_server.h"

namespace testservice {

class CloudService {
 public:
  CloudService(Server& server, AccountService& accounts);

  // The account's tab list in service order; a tab added without "status" is "stopped".
  Json& addTab(const QString& accountId, Json tab);
  Json& addRental(const QString& accountId, Json rental);
  // A version that tabs of every account can run.
  void addVersion(Json version) { m_versions.push_back(std::move(version)); }
  // The version list's switches.
  bool allowUploads = true;
  bool autoApprove = false;
  Json maxScreen = {{"width", 800}, {"height", 800}};
  // The review state of the next uploads ("PENDING" unless changed).
  QString uploadStatus = QStringLiteral("PENDING");
  // The data of upload answers in place of the new version (a broken answer), when set.
  std::optional<Json> uploadAnswer;
  // Uploads as received: the content type and the whole body.
  struct Upload {
    QByteArray contentType;
    QByteArray body;
  };
  const QList<Upload>& uploads() const { return m_uploads; }
  const QList<QString>& deletedVersions() const { return m_deletedVersions; }
  const Json& versions() const { return m_versions; }

  // The bodies of tab creations as received; createAnswer, when set, is the data of their
  // answers in place of the new tab (a broken answer).
  const QList<Json>& creations() const { return m_creations; }
  std::optional<Json> createAnswer;

  Json& tabs(const QString& accountId) { return m_tabs[accountId]; }
  // A tab by id, or none.
  Json* tab(const QString& accountId, const QString& tabId);
  // The bytes of /v1/test/icons/<name>; iconUrl(name) is its address below the API base.
  void addIcon(const QString& name, QByteArray bytes) { m_icons.insert(name, std::move(bytes)); }
  static QString iconPath(const QString& name) { return QStringLiteral("/v1/test/icons/") + name; }

  // The path (below /api, as it was sent) answers with this until clearFault(path).
  void failWith(const QByteArray& path, Response response) { m_faults.insert(path, std::move(response)); }
  void clearFault(const QByteArray& path) { m_faults.remove(path); }

  // Changes to a tab (cloud_tab_changes.cpp): PATCH renames, resizes and re-versions it, clone
  // copies it into a rental with a free slot, the restart schedule replaces the tab's, and its
  // save data (set by the test as {"suites": [...], "backups": [...]}) are listed, deleted
  // and restored. While refuseTabChanges holds field messages, PATCH and clone answer 400
  // "VALIDATION_ERROR" with them; tabChangeAnswer replaces the data of their answers.
  Json refuseTabChanges = Json::object();
  std::optional<Json> tabChangeAnswer;
  Json& tabSaves(const QString& tabId) { return m_saves[tabId]; }
  // The save-data requests (delete and restore) as received: the path's last part and the body.
  const QList<std::pair<QString, Json>>& saveRequests() const { return m_saveRequests; }

  // The actions asked for, in order: (tab id as decoded, action).
  const QList<std::pair<QString, QString>>& actions() const { return m_actions; }
  const QList<QString>& deleted() const { return m_deleted; }

 private:
  Response tabsList(const Request& request);
  Response tabCall(const Request& request);
  Response createTab(const QString& accountId, const Request& request);
  Response rentals(const Request& request);
  Response emulatorGames(const Request& request);
  Response upload(const Request& request);
  Response versionCall(const Request& request);
  Response icon(const Request& request);
  const Response* fault(const Request& request) const;
  std::optional<Response> tabChange(const QString& accountId, Json& tab, const QString& tabId,
                                    const QList<QByteArray>& parts, const Request& request);

  AccountService& m_accounts;
  QHash<QString, Json> m_tabs;     // account id -> list
  QHash<QString, Json> m_rentals;  // account id -> list
  Json m_versions = Json::array();
  QHash<QString, QByteArray> m_icons;
  QHash<QByteArray, Response> m_faults;
  QList<std::pair<QString, QString>> m_actions;
  QList<QString> m_deleted;
  QList<Upload> m_uploads;
  QList<QString> m_deletedVersions;
  int m_uploadCount = 0;
  QHash<QString, Json> m_saves;  // tab id -> save data
  QList<std::pair<QString, Json>> m_saveRequests;
  int m_cloneCount = 0;
  QList<Json> m_creations;
};

}  // namespace testservice
