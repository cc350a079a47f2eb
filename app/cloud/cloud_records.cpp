/*
 * Turns the cloud service's JSON into records and a few values back into text or JSON. The small
 * helpers look up one key and check its type, so the fromJson readers can pick a default per field
 * without handling missing keys or wrong types themselves. A reader first settles whether the
 * record exists at all, then fills it; listOf runs such a reader over an array and keeps the
 * records that came out. The readers share no changing state and may be called in any order.
 */
#include "cloud/cloud_records.h"

#include <algorithm>
#include <limits>

#include "account/account_records.h"
#include "base/json_fields.h"

namespace {

using jsonfields::toQString;

// Null both for a missing key and for a map that is not an object, which lets the other helpers be
// called on any value. The pointer leads into map and is valid only as long as map is.
const Json* find(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

// Static, because objectOrEmpty returns a reference to it that must outlive the call.
const Json& emptyObject() {
  static const Json empty = Json::object();
  return empty;
}

// The nested object under key, or the empty object.
const Json& objectOrEmpty(const Json& map, const char* key) {
  const Json* v = find(map, key);
  return v && v->is_object() ? *v : emptyObject();
}

// A number or boolean is not converted: 12 gives none, "12" gives the text.
std::optional<QString> textIfText(const Json& map, const char* key) {
  const Json* v = find(map, key);
  if (!v || !v->is_string()) return std::nullopt;
  return toQString(*v);
}

std::optional<QString> nonEmptyText(const Json& map, const char* key) {
  std::optional<QString> t = textIfText(map, key);
  return t && !t->isEmpty() ? t : std::nullopt;
}

// A text whose trimmed form is not empty, kept as it was sent.
std::optional<QString> nonBlankText(const Json& map, const char* key) {
  std::optional<QString> t = textIfText(map, key);
  return t && !t->trimmed().isEmpty() ? t : std::nullopt;
}

// Unlike textIfText, this passes values of other types on too, and a null pointer for a missing
// key; jsonTextForm decides the text for each.
QString textForm(const Json& map, const char* key) { return jsonTextForm(find(map, key)); }

// Only the JSON boolean counts; 1 and "true" give false.
bool exactlyTrue(const Json& map, const char* key) {
  const Json* v = find(map, key);
  return v && v->is_boolean() && v->get<bool>();
}

// Not the opposite of exactlyTrue: for a missing key or another type both are false. Negated, it
// serves flags that hold unless the service denies them.
bool exactlyFalse(const Json& map, const char* key) {
  const Json* v = find(map, key);
  return v && v->is_boolean() && !v->get<bool>();
}

std::optional<qint64> whole64(const Json& map, const char* key) {
  const Json* v = find(map, key);
  if (!v || !v->is_number()) return std::nullopt;
  return jsonfields::wholeNumber(*v);
}

// Limited to the range of int before the cast, so 3000000000 becomes 2147483647 and does not wrap
// to a negative number.
std::optional<int> whole(const Json& map, const char* key) {
  const std::optional<qint64> n = whole64(map, key);
  if (!n) return std::nullopt;
  return int(jsonfields::clamped<qint64>(*n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::optional<double> real(const Json& map, const char* key) {
  const Json* v = find(map, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

// Keeps the order of the items. A null pointer gives an empty list, so the result of find can be
// passed straight in.
template <typename Record>
QList<Record> listOf(const Json* list) {
  QList<Record> out;
  if (!list || !list->is_array()) return out;
  for (const Json& item : *list) {
    if (std::optional<Record> r = Record::fromJson(item)) out.append(std::move(*r));
  }
  return out;
}

}  // namespace

// Compares against cloudTabStatusName, so each spelling is written once; a new status must also
// join this list, or its name reads as unknown.
CloudTabStatus cloudTabStatusFromName(const QString& name) {
  for (CloudTabStatus s : {CloudTabStatus::stopped, CloudTabStatus::starting, CloudTabStatus::running,
                           CloudTabStatus::crashed, CloudTabStatus::failed}) {
    if (cloudTabStatusName(s) == name) return s;
  }
  return CloudTabStatus::unknown;
}

// Has no default case, so that compilers can warn when a new status is not handled.
QString cloudTabStatusName(CloudTabStatus status) {
  switch (status) {
    case CloudTabStatus::stopped: return QStringLiteral("stopped");
    case CloudTabStatus::starting: return QStringLiteral("starting");
    case CloudTabStatus::running: return QStringLiteral("running");
    case CloudTabStatus::crashed: return QStringLiteral("crashed");
    case CloudTabStatus::failed: return QStringLiteral("failed");
    case CloudTabStatus::unknown: break;
  }
  return QStringLiteral("unknown");
}

QString cloudTabActionName(CloudTabAction action) {
  switch (action) {
    case CloudTabAction::start: return QStringLiteral("start");
    case CloudTabAction::stop: return QStringLiteral("stop");
    case CloudTabAction::restart: break;
  }
  return QStringLiteral("restart");
}

// The time is taken as sent, without a check of its form. Days [7, "2", 3.9, 0.5, 8] give [3, 7]:
// the text is skipped, 3.9 is truncated, and 0.5 and 8 are out of range.
std::optional<RestartSlot> RestartSlot::fromJson(const Json& value) {
  const std::optional<QString> time = textIfText(value, "time");
  if (!value.is_object() || !time) return std::nullopt;
  RestartSlot slot;
  slot.time = *time;
  if (const Json* days = find(value, "days"); days && days->is_array()) {
    for (const Json& d : *days) {
      if (!d.is_number()) continue;
      // Compared as the number itself, so that 0.5 and 7.5 stay out.
      const double n = d.get<double>();
      if (n >= 1 && n <= 7) slot.days.append(int(jsonfields::wholeNumber(d)));
    }
  }
  if (slot.days.isEmpty()) return std::nullopt;
  // Sorted so that two slots with the same days compare equal in whatever order they were sent.
  std::sort(slot.days.begin(), slot.days.end());
  return slot;
}

Json RestartSlot::toJson() const {
  Json days = Json::array();
  for (int d : this->days) days.push_back(d);
  return Json{{"time", jsonfields::fromQString(time)}, {"days", days}};
}

// The id is read before the object check, which is harmless because find gives null for anything
// but an object.
std::optional<CloudTab> CloudTab::fromJson(const Json& value) {
  const std::optional<QString> id = textIfText(value, "id");
  if (!value.is_object() || !id) return std::nullopt;
  const Json& game = objectOrEmpty(value, "game");
  const Json* rental = find(value, "rental");
  const Json& usage = objectOrEmpty(value, "usage");
  const Json* lock = find(value, "lock");
  const Json& limits = objectOrEmpty(value, "limits");

  CloudTab t;
  t.id = *id;
  t.number = whole(value, "number").value_or(0);
  t.name = textForm(value, "name");
  t.enabled = exactlyTrue(value, "enabled");
  // Without a text status the record keeps its default, unknown, the same as for a name that is
  // not recognised.
  if (const std::optional<QString> status = textIfText(value, "status")) t.status = cloudTabStatusFromName(*status);
  t.statusMessage = nonEmptyText(value, "statusMessage");
  t.moving = exactlyTrue(value, "moving");
  t.hostOnline = !exactlyFalse(value, "hostOnline");
  t.sleeping = exactlyTrue(usage, "sleeping");
  t.gameName = textIfText(game, "name");
  t.gameId = textIfText(game, "id");
  t.iconUrl = nonEmptyText(game, "iconUrl");
  t.midletName = nonEmptyText(game, "midletName");
  t.screenWidth = whole(value, "screenWidth").value_or(0);
  t.screenHeight = whole(value, "screenHeight").value_or(0);
  // Needs a rental object, but within it only an explicit false counts: {} is runnable, while null
  // or a missing rental is not.
  t.runnable = rental && rental->is_object() && !exactlyFalse(*rental, "runnable");
  t.locked = lock && lock->is_object();
  // The pointer may be null when the tab is not locked, so the reason is read only after that
  // test.
  if (t.locked) t.lockReason = textIfText(*lock, "reason");
  // Memory and processor use stay empty when not sent, which keeps "not known" apart from a
  // measured 0.
  t.memMb = whole(usage, "memMb");
  t.cpuPercent = real(usage, "cpuPercent");
  t.maxScreenWidth = whole(limits, "maxScreenWidth").value_or(800);
  t.maxScreenHeight = whole(limits, "maxScreenHeight").value_or(800);
  t.restartSchedule = listOf<RestartSlot>(find(value, "restartSchedule"));
  return t;
}

std::optional<TabRental> TabRental::fromJson(const Json& value) {
  const std::optional<QString> id = textIfText(value, "id");
  if (!value.is_object() || !id) return std::nullopt;
  const Json& plan = objectOrEmpty(value, "plan");
  TabRental r;
  r.id = *id;
  r.number = whole(value, "number").value_or(0);
  r.planName = textForm(value, "planName");
  // An absent state compares unequal, so the rental is inactive; the match is exact, and "active"
  // does not count.
  r.active = textIfText(value, "state") == QStringLiteral("ACTIVE");
  r.tabCount = whole(value, "tabCount").value_or(0);
  r.slots = whole(value, "slots").value_or(0);
  r.endsAt = parseDateOrNull(textForm(value, "endsAt"));
  r.maxScreenWidth = whole(plan, "maxScreenWidth").value_or(800);
  r.maxScreenHeight = whole(plan, "maxScreenHeight").value_or(800);
  return r;
}

std::optional<GameVersion> GameVersion::fromJson(const Json& value) {
  const std::optional<QString> id = textIfText(value, "id");
  if (!value.is_object() || !id) return std::nullopt;
  GameVersion v;
  v.id = *id;
  v.name = textForm(value, "name");
  v.screenWidth = whole(value, "screenWidth").value_or(240);
  v.screenHeight = whole(value, "screenHeight").value_or(240);
  v.midletVersion = nonEmptyText(value, "midletVersion");
  v.own = exactlyTrue(value, "own");
  v.fileName = nonBlankText(value, "fileName");
  // Read as 64 bits, since a size in int would be cut off at 2147483647.
  v.size = whole64(value, "size").value_or(0);
  // A missing or blank status leaves the default, "APPROVED", in place.
  if (const std::optional<QString> status = nonBlankText(value, "status")) v.status = *status;
  v.reviewNote = nonBlankText(value, "reviewNote");
  v.midletName = nonBlankText(value, "midletName");
  v.iconUrl = nonBlankText(value, "iconUrl");
  return v;
}

EmulatorGamesInfo EmulatorGamesInfo::fromJson(const Json& value) {
  EmulatorGamesInfo info;
  // The fields keep their defaults here: empty lists, both permissions off and a largest screen of
  // 800 by 800.
  if (!value.is_object()) return info;
  info.available = listOf<GameVersion>(find(value, "available"));
  info.mine = listOf<GameVersion>(find(value, "mine"));
  info.allowUploads = exactlyTrue(value, "allowUploads");
  info.autoApprove = exactlyTrue(value, "autoApprove");
  const Json& maxScreen = objectOrEmpty(value, "maxScreen");
  info.maxScreenWidth = whole(maxScreen, "width").value_or(800);
  info.maxScreenHeight = whole(maxScreen, "height").value_or(800);
  return info;
}

// Takes only the "available" versions; the user's "mine" list is read by EmulatorGamesInfo alone.
CloudOverview CloudOverview::fromJson(const Json& rentalsData, const Json& versionsData) {
  CloudOverview o;
  o.rentals = listOf<TabRental>(find(rentalsData, "rentals"));
  o.versions = listOf<GameVersion>(find(versionsData, "available"));
  return o;
}

// Here the data itself is the array, not an object with the list under a key.
QList<CloudTab> cloudTabsFromJson(const Json& data) { return listOf<CloudTab>(&data); }

// A rental with 2 of 3 slots taken stays, one with 3 of 3 goes, and an inactive one goes whatever
// its count.
QList<TabRental> rentalsWithFreeSlot(const QList<TabRental>& rentals) {
  QList<TabRental> out;
  for (const TabRental& r : rentals)
    if (r.hasFreeSlot()) out.append(r);
  return out;
}

// Put together from numbers with fixed padding, so the text does not change with the system's
// locale.
QString dateTimeText(const QDateTime& time) {
  const QDate d = time.date();
  const QTime t = time.time();
  return QStringLiteral("%1:%2 %3/%4/%5")
      .arg(t.hour(), 2, 10, QLatin1Char('0'))
      .arg(t.minute(), 2, 10, QLatin1Char('0'))
      .arg(d.day(), 2, 10, QLatin1Char('0'))
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.year());
}
