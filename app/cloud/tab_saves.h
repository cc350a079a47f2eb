// The saved game data the service keeps for one cloud tab: one store per MIDlet name (the saved
// accounts and in-game settings of every version that uses the name) and the backups of those
// stores; the calls that list them, delete a store, a backup or everything, and put a store
// back to a backup; and the texts of the save storage page. Readers are lenient as the other
// cloud records are: an item without a text name is left out, wrong types take defaults.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "base/json_file_store.h"
#include "base/timestamp.h"

class AccountController;
class ApiClient;
struct CloudTab;

// One store or one backup.
struct SaveEntry {
  QString name;
  std::optional<QString> id;  // backups only; a backup without one cannot be named to the service
  qint64 files = 0;
  qint64 bytes = 0;
  std::optional<Timestamp> time;  // a store's last change, a backup's moment
  bool current = false;           // the store the running game uses, or a backup of it
  QStringList games;              // the versions that use the store

  // None unless an object with a text "name".
  static std::optional<SaveEntry> fromJson(const Json& value, bool backup);
  bool operator==(const SaveEntry&) const = default;
};

struct TabSaves {
  std::optional<QString> currentSuite;
  QList<SaveEntry> suites;
  QList<SaveEntry> backups;

  // Data that is not an object gives no stores and no backups.
  static TabSaves fromJson(const Json& value);
  bool operator==(const TabSaves&) const = default;
};

struct SaveBackupRef {
  QString name;
  QString id;
};

// POST /v1/client/tabs/<id>/rms/delete: all, suites, backups (name and id), in this order.
Json deleteTabSavesBody(bool all, const QStringList& suites, const QList<SaveBackupRef>& backups);
// POST /v1/client/tabs/<id>/rms/restore: name, backupId.
Json restoreTabBackupBody(const QString& backupId, const QString& name);

// GET /v1/client/tabs/<id>/rms.
QFuture<TabSaves> getTabSaves(ApiClient& api, QString accessToken, QString tabId);
QFuture<void> deleteTabSaves(ApiClient& api, QString accessToken, QString tabId, bool all, QStringList suites,
                             QList<SaveBackupRef> backups);
QFuture<void> restoreTabBackup(ApiClient& api, QString accessToken, QString tabId, QString backupId, QString name);

// The same through the account's authorised calls.
QFuture<TabSaves> loadTabSaves(AccountController& account, QString tabId);
QFuture<void> deleteTabSaves(AccountController& account, QString tabId, bool all = false, QStringList suites = {},
                             QList<SaveBackupRef> backups = {});
QFuture<void> restoreTabBackup(AccountController& account, QString tabId, QString backupId, QString name);

// The page's texts.
QString tabSavesIntroText(const CloudTab& tab);
// "<files> File · <size>", "Sửa <time>" when known, the versions joined by ", " when any.
QStringList saveStoreLines(const SaveEntry& store);
// "Sao Lưu <time>" when known, "<files> File · <size>".
QStringList saveBackupLines(const SaveEntry& backup);

// One action's confirmation and outcome.
struct SaveActionTexts {
  QString title;
  QString message;
  QString confirm;
  QString done;
};
SaveActionTexts deleteStoreTexts(const SaveEntry& store);
SaveActionTexts deleteBackupTexts(const SaveEntry& backup);
SaveActionTexts restoreBackupTexts(const SaveEntry& backup);
SaveActionTexts deleteAllSavesTexts(const CloudTab& tab);
