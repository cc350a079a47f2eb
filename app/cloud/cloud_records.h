// The records of the cloud service: the tabs that run games on its machines, the rentals whose
// slots they fill, the game versions they can run and the restart times of a tab. Readers are
// lenient: a required text id decides whether a record exists, every other value of the wrong
// type takes its default, and list items without a record are dropped, so that one bad item
// never fails a whole answer. Numbers are made whole by truncating towards zero.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "base/json_file_store.h"
#include "base/timestamp.h"

// The run state of a tab as the service names it (letter case matters).
enum class CloudTabStatus { stopped, starting, running, crashed, failed, unknown };

CloudTabStatus cloudTabStatusFromName(const QString& name);
QString cloudTabStatusName(CloudTabStatus status);

enum class CloudTabAction { start, stop, restart };

// The last segment of the action's request path.
QString cloudTabActionName(CloudTabAction action);

// A time of day (HH:MM as the service stores it) and the weekdays (1 Monday .. 7 Sunday,
// ascending, never empty) at which the service restarts a tab.
struct RestartSlot {
  QString time;
  QList<int> days;

  // None unless an object with a text "time" and at least one day in 1..7.
  static std::optional<RestartSlot> fromJson(const Json& value);
  Json toJson() const;
  bool operator==(const RestartSlot&) const = default;
};

struct CloudTab {
  QString id;
  int number = 0;
  QString name;
  bool enabled = false;
  CloudTabStatus status = CloudTabStatus::unknown;
  std::optional<QString> statusMessage;
  bool moving = false;      // being moved to another server
  bool hostOnline = true;
  bool sleeping = false;
  std::optional<QString> gameName;
  std::optional<QString> gameId;  // the id of the tab's game version
  std::optional<QString> iconUrl;
  std::optional<QString> midletName;
  int screenWidth = 0;  // 0: unknown
  int screenHeight = 0;
  bool runnable = false;
  bool locked = false;
  std::optional<QString> lockReason;
  std::optional<int> memMb;
  std::optional<double> cpuPercent;
  int maxScreenWidth = 800;
  int maxScreenHeight = 800;
  QList<RestartSlot> restartSchedule;

  // None unless an object with a text "id".
  static std::optional<CloudTab> fromJson(const Json& value);
  bool operator==(const CloudTab&) const = default;
};

struct TabRental {
  QString id;
  int number = 0;
  QString planName;
  bool active = false;
  int tabCount = 0;  // tabs that occupy the rental
  int slots = 0;
  std::optional<Timestamp> endsAt;
  int maxScreenWidth = 800;
  int maxScreenHeight = 800;

  // None unless an object with a text "id".
  static std::optional<TabRental> fromJson(const Json& value);
  // Active with fewer tabs than slots.
  bool hasFreeSlot() const { return active && tabCount < slots; }
  bool operator==(const TabRental&) const = default;
};

// A game .jar kept on the service; every cloud tab runs one.
struct GameVersion {
  QString id;
  QString name;
  int screenWidth = 240;
  int screenHeight = 240;
  std::optional<QString> midletVersion;
  bool own = false;  // uploaded by this user
  std::optional<QString> fileName;
  qint64 size = 0;
  QString status = QStringLiteral("APPROVED");  // "PENDING", "REJECTED" or "APPROVED"
  std::optional<QString> reviewNote;
  std::optional<QString> midletName;
  std::optional<QString> iconUrl;

  // None unless an object with a text "id".
  static std::optional<GameVersion> fromJson(const Json& value);
  bool operator==(const GameVersion&) const = default;
};

// The answer about the versions that tabs can run and the user's own uploads.
struct EmulatorGamesInfo {
  QList<GameVersion> available;
  QList<GameVersion> mine;
  bool allowUploads = false;
  bool autoApprove = false;
  int maxScreenWidth = 800;
  int maxScreenHeight = 800;

  // Data that is not an object gives the empty answer.
  static EmulatorGamesInfo fromJson(const Json& value);
};

// What the tabs page keeps beside the tab list.
struct CloudOverview {
  QList<TabRental> rentals;
  QList<GameVersion> versions;

  // From the data of the rentals answer and of the versions answer.
  static CloudOverview fromJson(const Json& rentalsData, const Json& versionsData);
  bool operator==(const CloudOverview&) const = default;
};

// The tabs of a list answer; data that is not a list gives none.
QList<CloudTab> cloudTabsFromJson(const Json& data);

// The rentals, in their order, in which a new tab may be opened (active, a free slot).
QList<TabRental> rentalsWithFreeSlot(const QList<TabRental>& rentals);

// "HH:MM dd/MM/yyyy" of the date-time's own fields (no time-zone change; callers pass local
// times): 07:05 03/03/2026.
QString dateTimeText(const QDateTime& time);
