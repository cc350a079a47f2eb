// The synchroniser of the signed-in account's catalogue games: it downloads the catalogue games
// the user chooses into the library, replaces the jar of library games whose catalogue file
// changed (found by checksum), follows catalogue games whose id changed, and keeps what the
// games tab shows: the games not yet in the library and the checksums that make a library game
// outdated. Made once per process, on first use, by AppServices::catalogue; lives in the main
// window. At most one sync runs at a time (inFlight); entries are handled one after another. A
// downloaded file is written to the library only once its checksum matches, and it is read into
// memory only up to its announced size and a margin. A game that runs, here or in another live
// window, is never replaced: it is counted in skippedRunning and retried 1.5 s after it stopped
// here. UI thread only; a change notifier (changed()).
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>


#include <functional>
#include <memory>
#include <optional>

#include "library/game_entry.h"
#include "base/json_file_store.h"

class AccountController;
class GameCore;
class JarInspector;
class LibraryStore;
class RunningGames;
class TimerHandle;

struct CatalogueEntry {
  QString id;
  QString name;
  std::optional<QString> fileName;
  qint64 sizeBytes = 0;
  std::optional<QString> sha256;
  std::optional<QString> iconUrl;
  QStringList aliases;

  bool hasFile() const { return sha256 && !sha256->isEmpty(); }
  // One item of the catalogue list; none when it has no text "id".
  static std::optional<CatalogueEntry> fromJson(const Json& item);
};

struct CatalogueSyncResult {
  int downloaded = 0;
  int updated = 0;
  int skippedRunning = 0;
  int withoutFile = 0;
  int withFile = 0;
  QStringList errors;
};

// The catalogue of the signed-in account, through AccountController::authorized.
QFuture<QList<CatalogueEntry>> fetchCatalogue(QPointer<AccountController> account);
// A catalogue game's file; the body is taken only up to maxBytes (failing beyond).
QFuture<QByteArray> fetchCatalogueFile(QPointer<AccountController> account, QString catalogueId, qint64 maxBytes);
// The most bytes read of a file announced with that size: the size and a margin, or the
// library's jar limit when the size is unknown.
qint64 catalogueFileLimit(qint64 announcedBytes);
// One error line of a failed entry (logged too).
QString catalogueErrorText(const QString& gameName, const std::exception& error, bool isNew);
QString catalogueErrorLine(const QStringList& errors);

// The summary toast of a sync; none when there is nothing to say.
struct CatalogueSummary {
  enum class Kind { Success, Error, Warning };
  QString text;
  Kind kind = Kind::Success;
};
std::optional<CatalogueSummary> catalogueSummary(const CatalogueSyncResult& result, bool verbose);

class CatalogueSync final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CatalogueSync)

 public:
  CatalogueSync(AccountController* account, GameCore* core, LibraryStore* library, RunningGames* runningGames,
                QObject* parent = nullptr);
  ~CatalogueSync() override;

  // Runs a sync, or joins the running one when nothing new is asked for. New games are
  // downloaded only when all is true or their id is in ids. A failure of the sync (no network,
  // an expired sign-in) reaches the caller.
  QFuture<CatalogueSyncResult> refresh(QSet<QString> ids = {}, bool all = false);

  bool hasUpdate(const GameEntry& entry) const;
  int updatableCount() const;
  bool offersUpdate() const;
  QList<CatalogueEntry> downloadable() const;
  bool isSyncing() const { return m_inFlight.has_value(); }

  const QHash<QString, QString>& checksums() const { return m_checksums; }
  std::optional<int> lastErrorCount() const { return m_lastErrorCount; }
  std::optional<qint64> lastAutoSyncAt() const { return m_lastAutoSyncAt; }
  // A background sync's result that the home still has to show; taking it clears it.
  const std::optional<CatalogueSyncResult>& pendingResult() const { return m_pendingResult; }
  std::optional<CatalogueSyncResult> takePendingResult() { return std::exchange(m_pendingResult, std::nullopt); }

  // The automatic sync after an account sync: at most once every 120 s, only while signed in
  // and idle, never downloading new games.
  void autoSync();
  // Whether a game runs in another live window (the services set it from the coordinator).
  void setRunningElsewhere(std::function<bool(const QString& gameId)> check) { m_runningElsewhere = std::move(check); }
  // Tests: the clock of the 120 s rule (Unix ms).
  void setNowForTesting(std::function<qint64()> now) { m_now = std::move(now); }

 Q_SIGNALS:
  void changed();

 private:
  QFuture<CatalogueSyncResult> refreshTask(QSet<QString> ids, bool all);
  QFuture<CatalogueSyncResult> sync(bool all, QSet<QString> ids);
  QFuture<void> syncEntry(CatalogueEntry entry, std::shared_ptr<CatalogueSyncResult> result, bool asked);
  QFuture<QByteArray> download(CatalogueEntry entry);
  QFuture<void> applyAliases(QList<CatalogueEntry> entries);
  QFuture<void> retryExited();
  QFuture<void> autoSyncTask();
  void startSync(bool all, QSet<QString> ids);
  void updateExitedGames();
  bool runsAnywhere(const QString& gameId) const;
  bool carried(const QString& catalogueId) const;
  JarInspector& inspector();

  QPointer<AccountController> m_account;
  QPointer<GameCore> m_core;
  QPointer<LibraryStore> m_library;
  QPointer<RunningGames> m_runningGames;
  std::unique_ptr<JarInspector> m_inspector;
  std::optional<QFuture<CatalogueSyncResult>> m_inFlight;
  std::optional<qint64> m_lastAutoSyncAt;
  QList<CatalogueEntry> m_notInLibrary;
  QHash<QString, QString> m_checksums;
  std::optional<int> m_lastErrorCount;
  std::optional<QSet<QString>> m_runningIds;
  std::optional<CatalogueSyncResult> m_pendingResult;
  std::unique_ptr<TimerHandle> m_exitTimer;
  std::function<bool(const QString&)> m_runningElsewhere;
  std::function<qint64()> m_now;
};
