/*
 * Brings the library in line with the games the server lists for the signed-in account. refresh
 * joins the sync in flight or queues a new one behind it, and startSync records that one in
 * m_inFlight. A sync fetches the list, relinks games by alias, then has syncEntry replace outdated
 * jars or add games that were asked for, counting into one shared result. It leaves m_checksums
 * and m_notInLibrary behind, from which hasUpdate and downloadable answer without a request.
 * autoSync and retryExited go through refresh too and keep a result with changes in
 * m_pendingResult.
 */
#include "library/catalogue_sync.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUrl>

#include <algorithm>

#include "account/account_controller.h"
#include "base/coroutine.h"
#include "library/jar_inspection.h"
#include "base/app_errors.h"
#include "library/library_store.h"
#include "base/app_clock.h"
#include "base/text_case.h"
#include "base/app_log.h"
#include "core_client/game_core.h"
#include "startup/app_services.h"
#include "startup/running_games.h"
#include "startup/window_coordinator.h"

namespace {

constexpr int kExitedRetryMs = 1500;
constexpr qint64 kAutoSyncSpacingMs = 120000;
constexpr qint64 kFileMarginBytes = 1024 * 1024;
const char* const kBadFileText = "File Tải Về Bị Lỗi, Thử Lại Sau";

QString jsonText(const Json& value) {
  return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The core inspects the jars of downloaded games; without it the library's own reader does.
class CatalogueInspector final : public JarInspector {
 public:
  explicit CatalogueInspector(QPointer<GameCore> core) : m_core(std::move(core)) {}
  QFuture<JarDetails> inspectJar(std::optional<QString> path, std::optional<QByteArray> bytes) override {
    // The pointer is tested on each call, as the inspector is kept for the life of the
    // synchroniser: once the core is gone, later calls go to the fallback.
    if (m_core) return GameCoreJarInspector(m_core).inspectJar(std::move(path), std::move(bytes));
    return m_fallback.inspectJar(std::move(path), std::move(bytes));
  }

 private:
  QPointer<GameCore> m_core;
  FallbackJarInspector m_fallback;
};

// Returns copies, so syncEntry can keep using them across its waits while the library's own list
// changes.
QList<GameEntry> entriesWithCatalogueId(const LibraryStore& library, const QString& catalogueId) {
  QList<GameEntry> out;
  for (const GameEntry& e : library.games())
    if (e.planGameId == catalogueId) out << e;
  return out;
}

QFuture<void> setCatalogueFields(LibraryStore& library, const QString& gameId, const QString& catalogueId,
                                 const QString& checksum) {
  // The two fields are set on the entry that updateEntry passes in, not on a copy the caller took
  // before a wait, so changes made to other fields meanwhile are not undone from here.
  return library.updateEntry(gameId, [catalogueId, checksum](const GameEntry& e) {
    GameEntry changed = e;
    changed.planGameId = catalogueId;
    changed.fileSha256 = checksum;
    return changed;
  });
}

QString mac(const DeviceIdentity& identity) {
  return QString::fromLatin1(QUrl::toPercentEncoding(deviceMacFromId(identity.deviceId)));
}

}  // namespace

std::optional<CatalogueEntry> CatalogueEntry::fromJson(const Json& item) {
  if (!item.is_object()) return std::nullopt;
  const auto id = item.find("id");
  if (id == item.end() || !id->is_string()) return std::nullopt;
  CatalogueEntry entry;
  entry.id = jsonText(*id);
  entry.name = item.contains("name") ? jsonText(item["name"]).trimmed() : QString();
  // The name falls back to the project's name and then to a fixed text, so it is never empty in
  // messages or as the base of a file name.
  if (entry.name.isEmpty()) {
    const auto project = item.find("project");
    if (project != item.end() && project->is_object() && project->contains("name"))
      entry.name = jsonText((*project)["name"]);
    if (entry.name.isEmpty()) entry.name = QStringLiteral("Game Của Gói");
  }
  const auto file = item.find("file");
  if (file != item.end() && file->is_object()) {
    entry.fileName = file->contains("name") ? jsonText((*file)["name"]) : QStringLiteral("game.jar");
    const auto size = file->find("size");
    if (size != file->end() && size->is_number_integer()) entry.sizeBytes = size->get<qint64>();
    // Lower-cased because download compares it with the output of toHex, which uses lower-case
    // digits; an upper-case checksum would otherwise reject an intact file.
    entry.sha256 = file->contains("sha256") ? jsonText((*file)["sha256"]).toLower() : QString();
  }
  const auto icon = item.find("iconUrl");
  if (icon != item.end() && icon->is_string() && !jsonText(*icon).isEmpty()) entry.iconUrl = jsonText(*icon);
  const auto aliases = item.find("aliases");
  if (aliases != item.end() && aliases->is_array()) {
    for (const auto& a : *aliases)
      if (a.is_string() && !jsonText(a).isEmpty()) entry.aliases << jsonText(a);
  }
  return entry;
}

QFuture<QList<CatalogueEntry>> fetchCatalogue(QPointer<AccountController> account) {
  if (!account) throw AppError(QStringLiteral("không có tài khoản"));
  QFuture<DeviceIdentity> identityJob = account->deviceIdentity();
  const DeviceIdentity identity = co_await identityJob;
  // The account can be deleted during the wait, which turns the QPointer null, so it is tested
  // again before its next use.
  if (!account) throw AppError(QStringLiteral("không có tài khoản"));
  const QString path = QStringLiteral("/v1/app/games?mac=") + mac(identity);
  QPointer<AccountController> ref = account;
  // authorized supplies the token, so the request is passed as a function. It holds its own path
  // and guarded pointer, and reports a lost account or client as a failed future.
  QFuture<Json> request = account->authorized<Json>([ref, path](const QString& token) {
    if (!ref || !ref->apiClient()) return failedFuture<Json>(AppError(QStringLiteral("không có máy khách API")));
    return ref->apiClient()->requestJson(QStringLiteral("GET"), path, std::nullopt, token);
  });
  const Json data = co_await request;
  QList<CatalogueEntry> out;
  if (data.is_array()) {
    for (const auto& item : data)
      if (std::optional<CatalogueEntry> e = CatalogueEntry::fromJson(item)) out << *e;
  }
  co_return out;
}

// The margin above the announced size is an eighth of it, but at least 1 MiB; the two meet at 8
// MiB. An announced 4 MiB allows 5 MiB and 16 MiB allows 18 MiB, both capped at kMaxJarFileBytes.
// Without a positive size the cap alone applies.
qint64 catalogueFileLimit(qint64 announcedBytes) {
  if (announcedBytes <= 0) return kMaxJarFileBytes;
  return qMin(kMaxJarFileBytes, announcedBytes + qMax(kFileMarginBytes, announcedBytes / 8));
}

QFuture<QByteArray> fetchCatalogueFile(QPointer<AccountController> account, QString catalogueId, qint64 maxBytes) {
  if (!account) throw AppError(QStringLiteral("không có tài khoản"));
  QFuture<DeviceIdentity> identityJob = account->deviceIdentity();
  const DeviceIdentity identity = co_await identityJob;
  if (!account) throw AppError(QStringLiteral("không có tài khoản"));
  const QString path = QStringLiteral("/v1/app/games/") + QString::fromLatin1(QUrl::toPercentEncoding(catalogueId)) +
                       QStringLiteral("/file?mac=") + mac(identity);
  QPointer<AccountController> ref = account;
  QFuture<ApiResponse> request = account->authorized<ApiResponse>([ref, path, maxBytes](const QString& token) {
    if (!ref || !ref->apiClient()) return failedFuture<ApiResponse>(AppError(QStringLiteral("không có máy khách API")));
    ApiSendOptions options;
    options.readTimeoutMs = 180000;
    // A body over the limit fails with the same text as a checksum mismatch in download, so the
    // user sees one message for both.
    options.maxBodyBytes = maxBytes;
    options.tooLargeMessage = QString::fromUtf8(kBadFileText);
    QFuture<ApiResponse> sent = ref->apiClient()->send(QStringLiteral("GET"), path, QStringLiteral("*/*"), token, options);
    // An error answer becomes its exception here, so that a 401 refreshes the sign-in.
    return sent.then([](const ApiResponse& r) {
      if (r.status < 200 || r.status > 299) parseApiEnvelope(r.status, QString::fromUtf8(r.body));
      return r;
    });
  });
  const ApiResponse response = co_await request;
  co_return response.body;
}

// The detail goes to the log; the returned text names a reason only for an account error or a
// format error other than the general read/write one. Any other exception on a new game X gives
// "Không Tải Được X, Thử Lại Sau".
QString catalogueErrorText(const QString& gameName, const std::exception& error, bool isNew) {
  const QString head = QStringLiteral("Không ") + (isNew ? QStringLiteral("Tải") : QStringLiteral("Cập Nhật")) +
                       QStringLiteral(" Được ") + gameName;
  QString reason;
  if (const auto* account = dynamic_cast<const AccountException*>(&error)) {
    appLog(head + QStringLiteral(": ") + account->text());
    reason = titleCase(account->message());
  } else if (const auto* format = dynamic_cast<const FormatError*>(&error)) {
    appLog(head + QStringLiteral(": ") + format->text());
    if (format->text() != QStringLiteral("Không Đọc Hoặc Ghi Được File Game")) reason = format->text();
  } else {
    appLog(head + QStringLiteral(": ") + QString::fromUtf8(error.what()));
  }
  return reason.isEmpty() ? head + QStringLiteral(", Thử Lại Sau") : head + QStringLiteral(": ") + reason;
}

// Needs at least one error, since it reads the first. Three errors give "Lỗi 3 Game — " followed
// by the first error's text.
QString catalogueErrorLine(const QStringList& errors) {
  if (errors.size() == 1) return errors.first();
  return QStringLiteral("Lỗi ") + QString::number(errors.size()) + QStringLiteral(" Game — ") + errors.first();
}

std::optional<CatalogueSummary> catalogueSummary(const CatalogueSyncResult& r, bool verbose) {
  QStringList lines;
  if (r.downloaded > 0) lines << QStringLiteral("Đã Tải ") + QString::number(r.downloaded) + QStringLiteral(" Game Của Gói");
  if (r.updated > 0) lines << QStringLiteral("Đã Cập Nhật ") + QString::number(r.updated) + QStringLiteral(" Game");
  if (r.skippedRunning > 0)
    lines << QString::number(r.skippedRunning) + QStringLiteral(" Game Đang Chạy — Thoát Game Rồi Cập Nhật Lại");
  if (!r.errors.isEmpty()) lines << catalogueErrorLine(r.errors);
  if (!lines.isEmpty()) {
    CatalogueSummary s;
    s.text = lines.join(QStringLiteral(" · "));
    // A skipped running game counts against success just as an error does. One download plus one
    // error is a Warning; two skipped games and nothing done is an Error.
    if (r.errors.isEmpty() && r.skippedRunning == 0) s.kind = CatalogueSummary::Kind::Success;
    else s.kind = r.downloaded + r.updated == 0 ? CatalogueSummary::Kind::Error : CatalogueSummary::Kind::Warning;
    return s;
  }
  // With no line to show, a quiet caller gets none. A verbose one gets a text that tells a plan
  // whose games are all current from one that has no files.
  if (!verbose) return std::nullopt;
  return CatalogueSummary{r.withFile > 0 ? QStringLiteral("Game Của Gói Đã Là Bản Mới Nhất") : QStringLiteral("Gói Của Bạn Chưa Kèm Game"),
                          CatalogueSummary::Kind::Success};
}

CatalogueSync::CatalogueSync(AccountController* account, GameCore* core, LibraryStore* library, RunningGames* runningGames,
                             QObject* parent)
    : QObject(parent),
      m_account(account),
      m_core(core),
      m_library(library),
      m_runningGames(runningGames),
      m_now([] { return QDateTime::currentMSecsSinceEpoch(); }) {
  if (runningGames) connect(runningGames, &RunningGames::changed, this, &CatalogueSync::updateExitedGames);
}

CatalogueSync::~CatalogueSync() = default;

JarInspector& CatalogueSync::inspector() {
  if (!m_inspector) m_inspector = std::make_unique<CatalogueInspector>(m_core);
  return *m_inspector;
}

bool CatalogueSync::carried(const QString& catalogueId) const {
  if (!m_library) return false;
  const QList<GameEntry> games = m_library->games();
  return std::any_of(games.cbegin(), games.cend(), [&](const GameEntry& e) { return e.planGameId == catalogueId; });
}

// Asks this process first, then the callback that AppServices::catalogue installs for games
// running in other windows. Without a callback only this process counts.
bool CatalogueSync::runsAnywhere(const QString& gameId) const {
  if (m_runningGames && m_runningGames->isRunning(gameId)) return true;
  return m_runningElsewhere && m_runningElsewhere(gameId);
}

QFuture<CatalogueSyncResult> CatalogueSync::refresh(QSet<QString> ids, bool all) {
  const bool asked = all || !ids.isEmpty();
  // A call that asks for no particular game may join whatever sync is running, even one started
  // for certain games, and receives that sync's result or exception.
  if (m_inFlight && !asked) return corofuture::share(*m_inFlight);
  return refreshTask(std::move(ids), all);
}

QFuture<CatalogueSyncResult> CatalogueSync::refreshTask(QSet<QString> ids, bool all) {
  // A sync that downloads never shares its future with callers that asked for other games:
  // wait for the running one (whatever its outcome), then start anew.
  while (m_inFlight) {
    // Tested again after each wait, because another waiting caller may have resumed first and
    // started its own sync. No wait lies between leaving the loop and startSync, so two callers
    // cannot both start one.
    QFuture<CatalogueSyncResult> running = corofuture::share(*m_inFlight);
    try {
      co_await running;
    } catch (const std::exception&) {
    }
  }
  startSync(all, std::move(ids));
  QFuture<CatalogueSyncResult> mine = corofuture::share(*m_inFlight);
  const CatalogueSyncResult result = co_await mine;
  co_return result;
}

void CatalogueSync::startSync(bool all, QSet<QString> ids) {
  QFuture<CatalogueSyncResult> job = corofuture::share(sync(all, std::move(ids)));
  // Set before the signal, so a listener that calls offersUpdate already sees the sync. The
  // handler below clears it after a failure as well; if it stayed set, the loop in refreshTask
  // would never end.
  m_inFlight = job;
  Q_EMIT changed();
  QPointer<CatalogueSync> self(this);
  corofuture::whenSettled(job, [self] {
    if (!self) return;
    self->m_inFlight.reset();
    Q_EMIT self->changed();
  });
}

QFuture<CatalogueSyncResult> CatalogueSync::sync(bool all, QSet<QString> ids) {
  auto result = std::make_shared<CatalogueSyncResult>();
  QFuture<QList<CatalogueEntry>> fetched = fetchCatalogue(m_account);
  const QList<CatalogueEntry> entries = co_await fetched;
  // Runs before carried() is asked about any entry: a game still linked under an old id would
  // otherwise look new, and be downloaded a second time when asked for.
  QFuture<void> aliases = applyAliases(entries);
  co_await aliases;
  m_checksums.clear();
  for (const CatalogueEntry& e : entries)
    if (e.hasFile()) m_checksums.insert(e.id, *e.sha256);
  for (const CatalogueEntry& entry : entries) {
    if (!entry.hasFile()) {
      ++result->withoutFile;
      continue;
    }
    ++result->withFile;
    // Read before syncEntry, which may add the game. It only picks the wording of a failure, "Tải"
    // or "Cập Nhật".
    const bool isNew = !carried(entry.id);
    const bool asked = all || ids.contains(entry.id);
    std::optional<QString> failure;
    try {
      QFuture<void> step = syncEntry(entry, result, asked);
      co_await step;
    } catch (const AccountException& e) {
      // A lost network or a refused sign-in ends the whole sync and reaches the caller; other
      // failures are noted for their game and the loop goes on. After such an early end
      // m_checksums is already new, while m_lastErrorCount and m_notInLibrary still describe the
      // sync before.
      if (e.code() == QStringLiteral("NETWORK") || e.status() == 401) throw;
      failure = catalogueErrorText(entry.name, e, isNew);
    } catch (const std::exception& e) {
      failure = catalogueErrorText(entry.name, e, isNew);
    }
    if (failure) result->errors << *failure;
  }
  m_lastErrorCount = int(result->errors.size());
  // Built after the loop, so games added just now are left out, while new ones that failed or were
  // not asked for are listed.
  m_notInLibrary.clear();
  for (const CatalogueEntry& e : entries)
    if (e.hasFile() && !carried(e.id)) m_notInLibrary << e;
  co_return *result;
}

// Relinks games whose catalogue id was replaced: a game linked to "old" moves to the entry "new"
// when that entry lists "old" among its aliases. An entry that already has a game under its
// current id is passed over. The library is tested again after each save, as it may be gone by
// then.
QFuture<void> CatalogueSync::applyAliases(QList<CatalogueEntry> entries) {
  for (const CatalogueEntry& entry : entries) {
    if (entry.aliases.isEmpty() || carried(entry.id) || !m_library) continue;
    for (const GameEntry& game : m_library->games()) {
      if (!game.planGameId || !entry.aliases.contains(*game.planGameId)) continue;
      const QString newId = entry.id;
      QFuture<void> saved = m_library->updateEntry(game.id, [newId](const GameEntry& e) {
        GameEntry changed = e;
        changed.planGameId = newId;
        changed.fileSha256 = e.fileSha256.value_or(QString());
        return changed;
      });
      co_await saved;
      if (!m_library) co_return;
    }
  }
}

QFuture<QByteArray> CatalogueSync::download(CatalogueEntry entry) {
  QFuture<QByteArray> fetched = fetchCatalogueFile(m_account, entry.id, catalogueFileLimit(entry.sizeBytes));
  QByteArray bytes = co_await fetched;
  const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  // Thrown before the bytes reach the library, so a truncated or altered download replaces no jar.
  if (digest != entry.sha256.value_or(QString())) throw FormatError(QString::fromUtf8(kBadFileText));
  co_return bytes;
}

// Games already linked are updated whether asked or not; only adding a new one needs asked. One
// entry can be linked to several games, and each is judged on its own checksum.
QFuture<void> CatalogueSync::syncEntry(CatalogueEntry entry, std::shared_ptr<CatalogueSyncResult> result, bool asked) {
  if (!m_library) throw AppError(QStringLiteral("không có Kho"));
  const QList<GameEntry> linked = entriesWithCatalogueId(*m_library, entry.id);
  const QString sha = entry.sha256.value_or(QString());
  if (!linked.isEmpty()) {
    std::optional<QByteArray> bytes;
    for (const GameEntry& game : linked) {
      // An unset checksum differs from any text, so a linked game without one has its jar
      // replaced.
      if (game.fileSha256 == sha) continue;
      if (runsAnywhere(game.id)) {
        ++result->skippedRunning;
        continue;
      }
      // Fetched only when the first game needs it and then reused: with three linked games, one
      // current and two outdated, there is one download and two replacements.
      if (!bytes) {
        QFuture<QByteArray> fetched = download(entry);
        bytes = co_await fetched;
      }
      const QString fileName = entry.fileName.value_or(game.fileName);
      QFuture<GameEntry> replaced = m_library->replaceJarLocked(game.id, *bytes, inspector(), fileName, std::nullopt);
      co_await replaced;
      if (!m_library) co_return;
      // The new checksum is stored only after the jar was replaced. If the replacement fails, the
      // old checksum stays and the next sync tries again.
      QFuture<void> saved = setCatalogueFields(*m_library, game.id, entry.id, sha);
      co_await saved;
      ++result->updated;
    }
    co_return;
  }
  if (!asked) co_return;
  QFuture<QByteArray> fetched = download(entry);
  const QByteArray bytes = co_await fetched;
  const QString fileName = entry.fileName.value_or(entry.name + QStringLiteral(".jar"));
  QFuture<GameEntry> added = m_library->addJar(bytes, inspector(), fileName);
  const GameEntry game = co_await added;
  if (!m_library) co_return;
  QFuture<void> saved = setCatalogueFields(*m_library, game.id, entry.id, sha);
  co_await saved;
  const QString name = entry.name.trimmed();
  // Renames only when the catalogue's name differs from the one addJar gave. The game is counted
  // as downloaded after this step, so a failed rename is reported as an error and not counted.
  if (!name.isEmpty() && name != game.name && m_library) {
    QFuture<void> renamed = m_library->rename(game.id, name);
    co_await renamed;
  }
  ++result->downloaded;
}

// Compares with the checksums of the last fetched list, so it is false for every game until a sync
// has fetched one, and for a game whose entry has left the list. A linked game with no stored
// checksum counts as outdated.
bool CatalogueSync::hasUpdate(const GameEntry& entry) const {
  if (!entry.planGameId) return false;
  const auto it = m_checksums.constFind(*entry.planGameId);
  return it != m_checksums.constEnd() && std::optional<QString>(*it) != entry.fileSha256;
}

int CatalogueSync::updatableCount() const {
  if (!m_library) return 0;
  int n = 0;
  for (const GameEntry& e : m_library->games())
    if (hasUpdate(e)) ++n;
  return n;
}

bool CatalogueSync::offersUpdate() const {
  // Failures of the last sync count by themselves, because a new game that could not be downloaded
  // does not show up in updatableCount.
  return m_inFlight.has_value() || updatableCount() > 0 || m_lastErrorCount.value_or(0) > 0;
}

QList<CatalogueEntry> CatalogueSync::downloadable() const {
  // Signing out hides the list without clearing it.
  return m_account && m_account->isSignedIn() ? m_notInLibrary : QList<CatalogueEntry>();
}

// Finds games that have just stopped by comparing the running ids with those of the previous call.
// If "a" and "b" ran before and only "b" runs now, "a" has exited, and a sync is scheduled if "a"
// has an update. The first call has nothing to compare with and only records the ids.
void CatalogueSync::updateExitedGames() {
  if (!m_runningGames || !m_library) return;
  QSet<QString> now;
  for (const GameEntry& e : m_library->games())
    if (m_runningGames->isRunning(e.id)) now.insert(e.id);
  const QSet<QString> before = m_runningIds.value_or(QSet<QString>());
  m_runningIds = now;
  bool due = false;
  for (const GameEntry& e : m_library->games())
    if (before.contains(e.id) && !now.contains(e.id) && hasUpdate(e)) due = true;
  if (!due) return;
  QPointer<CatalogueSync> self(this);
  m_exitTimer = appClock().singleShot(kExitedRetryMs, this, [self] {
    if (self) self->retryExited();
  });
}

// The timer drops the returned future, so a failure has to be caught and logged here or nobody
// would learn of it.
QFuture<void> CatalogueSync::retryExited() {
  if (!m_account || !m_account->isSignedIn()) co_return;
  try {
    QFuture<CatalogueSyncResult> job = refresh();
    const CatalogueSyncResult result = co_await job;
    if (result.downloaded + result.updated > 0) {
      // Stored before the signal, so a listener finds the result when it reacts to changed.
      m_pendingResult = result;
      Q_EMIT changed();
    }
  } catch (const std::exception& e) {
    const auto* app = dynamic_cast<const AppError*>(&e);
    appLogError(QStringLiteral("Cập nhật game vừa thoát"), app ? app->text() : QString::fromUtf8(e.what()));
  }
}

void CatalogueSync::autoSync() { autoSyncTask(); }

QFuture<void> CatalogueSync::autoSyncTask() {
  if (!m_account || !m_account->isSignedIn() || m_inFlight) co_return;
  const qint64 now = m_now();
  // Measured from the start of the last automatic sync: with one at 0 ms, a call at 119999 ms
  // returns and one at 120000 ms runs.
  if (m_lastAutoSyncAt && now - *m_lastAutoSyncAt < kAutoSyncSpacingMs) co_return;
  // Set before the sync runs, so a failed attempt also starts the waiting time.
  m_lastAutoSyncAt = now;
  try {
    QFuture<CatalogueSyncResult> job = refresh();
    const CatalogueSyncResult result = co_await job;
    if (result.downloaded + result.updated > 0) {
      m_pendingResult = result;
      Q_EMIT changed();
    }
  } catch (const std::exception& e) {
    const auto* app = dynamic_cast<const AppError*>(&e);
    appLogError(QStringLiteral("Tự tải game của gói"), app ? app->text() : QString::fromUtf8(e.what()));
  }
}

// The services container declares it; the library, which owns the synchroniser, makes it.
CatalogueSync* AppServices::catalogue() {
  // Created on first use and kept, with the container as its parent. Until then nothing follows
  // the account or the running games.
  if (!catalogueSlot) {
    catalogueSlot = new CatalogueSync(account, core, library, runningGames, this);
    QPointer<WindowCoordinator> windows(coordinator);
    catalogueSlot->setRunningElsewhere([windows](const QString& gameId) {
      return windows && windows->windowRunningGame(gameId).has_value();
    });
    // After each account sync of the main window, the catalogue follows.
    if (account) {
      CatalogueSync* sync = catalogueSlot;
      // changed is emitted for more than finished syncs, so only a new lastSyncAt lets the
      // catalogue follow. The time is noted before autoSync, which may still decline because of
      // its spacing; the same account sync is then not tried again. The synchroniser is the
      // connection's context, so the link ends with it.
      connect(account, &AccountController::changed, sync, [this, sync, windows] {
        if (!windows || !windows->isMainWindow() || !account) return;
        const std::optional<QDateTime> at = account->lastSyncAt();
        if (!at || at == lastSyncSeen) return;
        lastSyncSeen = at;
        sync->autoSync();
      });
    }
  }
  return catalogueSlot;
}
