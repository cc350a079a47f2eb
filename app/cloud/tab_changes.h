// Changes to one cloud tab: its name, screen size and game version (optionally carrying the
// saved game data over to the new version), a copy of it in a rental with a free slot, and the
// times and weekdays at which the service restarts it. The calls go through the account's API
// client with the given access token, or through the account controller's authorised calls;
// the rules here are those of the three pages that make the changes, kept free of widgets.
#pragma once

#include <QFuture>
#include <QList>
#include <QSize>
#include <QString>
#include <QTime>

#include <optional>
#include <variant>

#include "cloud/cloud_records.h"

class AccountController;
class AccountException;
class ApiClient;

// A tab keeps at most this many restart times.
inline constexpr int kMaxRestartSlots = 6;
inline constexpr int kMaxTabNameLength = 64;

// What the settings page sends: the name text as typed (trimmed on the wire), both screen
// sides or neither, the version to switch to and whether its saved data come along.
struct TabUpdate {
  QString name;
  std::optional<int> screenWidth;
  std::optional<int> screenHeight;
  std::optional<QString> gameId;
  bool carryRms = false;
  bool operator==(const TabUpdate&) const = default;
};

// PATCH /v1/client/tabs/<id>: name (null when blank), the sides when given, gameId when given,
// carryRms true only with a gameId and the carry flag on.
Json tabUpdateBody(const TabUpdate& update);
// POST /v1/client/tabs/<id>/clone: rentalId, name (null when blank), enabled.
Json tabCloneBody(const QString& rentalId, const QString& name, bool enabled);
// PUT /v1/client/tabs/<id>/restart-schedule: the slots in list order.
Json restartScheduleBody(const QList<RestartSlot>& slots);

// An answer whose data is no tab fails with "BAD_RESPONSE".
QFuture<CloudTab> updateTab(ApiClient& api, QString accessToken, QString tabId, TabUpdate update);
QFuture<CloudTab> cloneTab(ApiClient& api, QString accessToken, QString tabId, bool enabled, QString name,
                           QString rentalId);
// The answer's data is not used; an empty list clears the schedule.
QFuture<void> setRestartSchedule(ApiClient& api, QString accessToken, QString tabId, QList<RestartSlot> slots);

// The same through the account's authorised calls.
QFuture<CloudTab> updateTab(AccountController& account, QString tabId, TabUpdate update);
QFuture<CloudTab> cloneTab(AccountController& account, QString tabId, bool enabled, QString name, QString rentalId);
QFuture<void> setRestartSchedule(AccountController& account, QString tabId, QList<RestartSlot> slots);

// The tab's name trimmed, or "Tab #<number>" when that is empty.
QString tabDisplayName(const CloudTab& tab);

// 330 × 350, each side clamped to 96 .. the tab's largest.
QSize minimumScreenSize(const CloudTab& tab);
// Either text differs from the tab's side (a text that is not a whole number always does).
bool tabSizeChanged(const CloudTab& tab, const QString& width, const QString& height);
// The size's problem, or none; an unchanged size is never checked.
std::optional<QString> tabSizeError(const CloudTab& tab, const QString& width, const QString& height);
// The line under the size fields while there is no problem.
QString tabSizeHint(const CloudTab& tab);

// The banner text of a failed change: the service's messages for the width, the height and the
// name ("Rộng: …", "Cao: …", "Tên: …", joined by " · "), else its message; in Title Case.
QString tabFieldErrorText(const AccountException& error);

// The versions the settings page offers: the given ones in their order, with the tab's own
// game first when the tab runs one that is not among them.
QList<GameVersion> settingsVersionChoices(const CloudTab& tab, const QList<GameVersion>& given);
QString settingsVersionSubtitle(const CloudTab& tab, const GameVersion& version);
// The given version (never the tab's own entry) that the selection switches to, or none.
std::optional<GameVersion> changedVersion(const CloudTab& tab, const QList<GameVersion>& given,
                                          const std::optional<QString>& selectedId);
// Both MIDlet names known and different: the saved data live apart and may be carried.
bool carryPossible(const CloudTab& tab, const std::optional<GameVersion>& changed);

// The update of the settings form, or the size problem that stops it.
std::variant<QString, TabUpdate> settingsUpdate(const CloudTab& tab, const QList<GameVersion>& given,
                                                const QString& name, const QString& width, const QString& height,
                                                const std::optional<QString>& selectedId, bool carry);

// The clone's proposed name: the trimmed name and " 2", or empty for a tab without a name.
QString cloneProposedName(const CloudTab& tab);

// The slot's days with the day added or taken away, ascending; unchanged when that would
// leave none.
QList<int> toggledWeekdays(const QList<int>& days, int day);
// Where the time picker opens for a slot: its hour and minute, a part that is not an hour
// (0..23) counting as 4 and one that is not a minute (0..59) as 0.
QTime restartPickerTime(const QString& slotTime);
// "HH:MM".
QString restartTimeText(const QTime& time);
// A new slot: that time on all seven days.
RestartSlot newRestartSlot(const QTime& time);
