/*
 * Builds the JSON bodies for changes to a tab, sends them, and holds the form rules that decide
 * what is sent. Each call exists twice: the AccountController form obtains a token through
 * withTabChangeApi and hands over to the ApiClient form, which awaits the answer and, for an
 * update or a clone, parses it into a tab. On the settings page the path runs from the typed texts
 * through settingsUpdate, which either names a size problem or yields a TabUpdate, to updateTab
 * and tabUpdateBody. No state is kept here between calls.
 */
#include "cloud/tab_changes.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <algorithm>

#include "account/account_controller.h"
#include "account/account_exception.h"
#include "account/api_client.h"
#include "base/async.h"
#include "base/coroutine.h"
#include "base/json_fields.h"
#include "base/text_case.h"

namespace {

// The id is percent-encoded so that it stays one path segment: "a/b" becomes "a%2Fb". The encoded
// form is plain ASCII, so the Latin-1 conversion loses nothing.
QString tabChangePath(const QString& tabId) {
  return QStringLiteral("/v1/client/tabs/") + QString::fromLatin1(QUrl::toPercentEncoding(tabId));
}

// A blank name goes out as an explicit null, not as an empty string or a missing key.
Json nameOrNull(const QString& name) {
  const QString trimmed = name.trimmed();
  return trimmed.isEmpty() ? Json(nullptr) : jsonfields::fromQString(trimmed);
}

// Runs a call with a token from the account's authorised path. The API client is held weakly
// because the inner function may run later, when the client could already be gone.
template <typename T>
QFuture<T> withTabChangeApi(AccountController& account, std::function<QFuture<T>(ApiClient&, const QString&)> call) {
  QPointer<ApiClient> api = account.apiClient();
  if (!api) return failedFuture<T>(AccountException(QStringLiteral("NETWORK"), networkFailureText()));
  return account.authorized<T>([api, call = std::move(call)](const QString& token) -> QFuture<T> {
    // Checked again at the moment of use; the test above only covers the time before the token was
    // asked for.
    if (!api) return failedFuture<T>(AccountException(QStringLiteral("NETWORK"), networkFailureText()));
    return call(*api, token);
  });
}

AccountException strangeAnswer() {
  return AccountException(QStringLiteral("BAD_RESPONSE"), QStringLiteral("Máy chủ trả dữ liệu lạ."));
}

// A whole number of at most what an int holds; none for anything else (an empty text too).
std::optional<int> wholeSide(const QString& text) {
  bool ok = false;
  const int n = text.toInt(&ok);
  if (!ok) return std::nullopt;
  return n;
}

}  // namespace

Json tabUpdateBody(const TabUpdate& update) {
  Json body = Json::object();
  body["name"] = nameOrNull(update.name);
  // Sides and version are left out when unset, unlike the name, which is in every body.
  if (update.screenWidth) body["screenWidth"] = *update.screenWidth;
  if (update.screenHeight) body["screenHeight"] = *update.screenHeight;
  if (update.gameId) {
    body["gameId"] = jsonfields::fromQString(*update.gameId);
    // Nested under gameId, so a carry flag without a version change is not sent.
    if (update.carryRms) body["carryRms"] = true;
  }
  return body;
}

Json tabCloneBody(const QString& rentalId, const QString& name, bool enabled) {
  Json body = Json::object();
  body["rentalId"] = jsonfields::fromQString(rentalId);
  body["name"] = nameOrNull(name);
  body["enabled"] = enabled;
  return body;
}

Json restartScheduleBody(const QList<RestartSlot>& slots) {
  // Starts as an array so that an empty list is sent as [] and not as null.
  Json list = Json::array();
  for (const RestartSlot& s : slots) list.push_back(s.toJson());
  Json body = Json::object();
  body["slots"] = std::move(list);
  return body;
}

// The texts are taken by value because a coroutine outlives the caller's arguments once it
// suspends. The client is a reference, so use it only before the co_await, as here.
QFuture<CloudTab> updateTab(ApiClient& api, QString accessToken, QString tabId, TabUpdate update) {
  QFuture<Json> request = api.requestJson(QStringLiteral("PATCH"), tabChangePath(tabId), tabUpdateBody(update),
                                          std::move(accessToken));
  const Json data = co_await request;
  std::optional<CloudTab> tab = CloudTab::fromJson(data);
  // Thrown inside the coroutine, so the caller meets it as a failed future.
  if (!tab) throw strangeAnswer();
  co_return std::move(*tab);
}

QFuture<CloudTab> cloneTab(ApiClient& api, QString accessToken, QString tabId, bool enabled, QString name,
                           QString rentalId) {
  QFuture<Json> request = api.requestJson(QStringLiteral("POST"), tabChangePath(tabId) + QStringLiteral("/clone"),
                                          tabCloneBody(rentalId, name, enabled), std::move(accessToken));
  const Json data = co_await request;
  std::optional<CloudTab> tab = CloudTab::fromJson(data);
  if (!tab) throw strangeAnswer();
  co_return std::move(*tab);
}

QFuture<void> setRestartSchedule(ApiClient& api, QString accessToken, QString tabId, QList<RestartSlot> slots) {
  QFuture<Json> request =
      api.requestJson(QStringLiteral("PUT"), tabChangePath(tabId) + QStringLiteral("/restart-schedule"),
                      restartScheduleBody(slots), std::move(accessToken));
  // Awaited although the answer is dropped, so the returned future does not finish before the
  // request does.
  co_await request;
}

QFuture<CloudTab> updateTab(AccountController& account, QString tabId, TabUpdate update) {
  // Captures copies, since the call may run after this function has returned. The ApiClient
  // argument selects the other overload, so this does not call itself.
  return withTabChangeApi<CloudTab>(account, [tabId, update](ApiClient& api, const QString& token) {
    return updateTab(api, token, tabId, update);
  });
}

QFuture<CloudTab> cloneTab(AccountController& account, QString tabId, bool enabled, QString name, QString rentalId) {
  return withTabChangeApi<CloudTab>(account, [tabId, enabled, name, rentalId](ApiClient& api, const QString& token) {
    return cloneTab(api, token, tabId, enabled, name, rentalId);
  });
}

QFuture<void> setRestartSchedule(AccountController& account, QString tabId, QList<RestartSlot> slots) {
  return withTabChangeApi<void>(account, [tabId, slots](ApiClient& api, const QString& token) {
    return setRestartSchedule(api, token, tabId, slots);
  });
}

QString tabDisplayName(const CloudTab& tab) {
  const QString name = tab.name.trimmed();
  return name.isEmpty() ? QStringLiteral("Tab #") + QString::number(tab.number) : name;
}

QSize minimumScreenSize(const CloudTab& tab) {
  // A limit below 96 keeps 96 (the service is not expected to send one).
  const auto side = [](int wanted, int largest) { return std::max(96, std::min(wanted, largest)); };
  // A tab limited to 240×320 gets 240×320 as its minimum, so the minimum does not exceed a limit
  // of 96 or more.
  return QSize(side(330, tab.maxScreenWidth), side(350, tab.maxScreenHeight));
}

bool tabSizeChanged(const CloudTab& tab, const QString& width, const QString& height) {
  // An empty optional is unequal to any number, so unreadable text counts as a change and goes on
  // to be reported by tabSizeError.
  return wholeSide(width) != tab.screenWidth || wholeSide(height) != tab.screenHeight;
}

std::optional<QString> tabSizeError(const CloudTab& tab, const QString& width, const QString& height) {
  // Comes first so that a tab whose present size breaks the limits can still be renamed or
  // switched to another version.
  if (!tabSizeChanged(tab, width, height)) return std::nullopt;
  const std::optional<int> w = wholeSide(width);
  const std::optional<int> h = wholeSide(height);
  // Must precede the comparisons below, which read both values.
  if (!w || !h) return QStringLiteral("Nhập Rộng Và Cao (Số Nguyên)");
  const QSize least = minimumScreenSize(tab);
  if (*w < least.width() || *h < least.height())
    return QStringLiteral("Màn Hình Tối Thiểu %1×%2").arg(least.width()).arg(least.height());
  if (*w > tab.maxScreenWidth || *h > tab.maxScreenHeight)
    return QStringLiteral("Vượt Màn Tối Đa %1×%2 Của Gói").arg(tab.maxScreenWidth).arg(tab.maxScreenHeight);
  return std::nullopt;
}

QString tabSizeHint(const CloudTab& tab) {
  const QSize least = minimumScreenSize(tab);
  return QStringLiteral("Tối Thiểu %1×%2, Tối Đa %3×%4 Theo Gói · Đổi Cỡ Thì Tab Tắt Rồi Bật Lại")
      .arg(least.width())
      .arg(least.height())
      .arg(tab.maxScreenWidth)
      .arg(tab.maxScreenHeight);
}

QString tabFieldErrorText(const AccountException& error) {
  QStringList parts;
  // The order of this list is the order in the banner. The labels hold UTF-8 text, hence fromUtf8
  // below; the keys are ASCII.
  for (const auto& [key, label] : {std::pair{"screenWidth", "Rộng: "}, std::pair{"screenHeight", "Cao: "},
                                   std::pair{"name", "Tên: "}}) {
    const auto it = error.fields().constFind(QLatin1String(key));
    if (it != error.fields().constEnd()) parts << QString::fromUtf8(label) + *it;
  }
  // The general message is used only when none of the three fields has one.
  return titleCase(parts.isEmpty() ? error.message() : parts.join(QStringLiteral(" · ")));
}

QList<GameVersion> settingsVersionChoices(const CloudTab& tab, const QList<GameVersion>& given) {
  QList<GameVersion> out = given;
  if (!tab.gameId) return out;
  const bool listed = std::any_of(given.begin(), given.end(), [&](const GameVersion& v) { return v.id == *tab.gameId; });
  if (listed) return out;
  // Fills an entry from the tab itself, so that the running version can still be shown and
  // selected.
  GameVersion current;
  current.id = *tab.gameId;
  current.name = tab.gameName.value_or(QStringLiteral("Bản Đang Dùng"));
  current.screenWidth = tab.screenWidth;
  current.screenHeight = tab.screenHeight;
  current.own = false;
  current.size = 0;
  current.status = QStringLiteral("APPROVED");
  current.midletName = tab.midletName;
  current.iconUrl = tab.iconUrl;
  out.prepend(std::move(current));
  return out;
}

QString settingsVersionSubtitle(const CloudTab& tab, const GameVersion& version) {
  QStringList parts;
  // A tab without a game matches no version, because an empty optional never equals a string.
  const bool current = tab.gameId == version.id;
  if (current) parts << QStringLiteral("Đang Dùng");
  parts << QStringLiteral("Mặc Định %1×%2").arg(version.screenWidth).arg(version.screenHeight);
  if (version.midletVersion) parts << *version.midletVersion;
  if (!current) parts << (version.own ? QStringLiteral("Bản Của Bạn") : QStringLiteral("Có Sẵn Trong Gói"));
  return parts.join(QStringLiteral(" · "));
}

std::optional<GameVersion> changedVersion(const CloudTab& tab, const QList<GameVersion>& given,
                                          const std::optional<QString>& selectedId) {
  // Picking the tab's own game is no change, so an entry added by settingsVersionChoices yields
  // none here.
  if (!selectedId || selectedId == tab.gameId) return std::nullopt;
  for (const GameVersion& v : given)
    if (v.id == *selectedId) return v;
  return std::nullopt;
}

bool carryPossible(const CloudTab& tab, const std::optional<GameVersion>& changed) {
  return changed && tab.midletName && changed->midletName && *tab.midletName != *changed->midletName;
}

std::variant<QString, TabUpdate> settingsUpdate(const CloudTab& tab, const QList<GameVersion>& given,
                                                const QString& name, const QString& width, const QString& height,
                                                const std::optional<QString>& selectedId, bool carry) {
  // Once this has passed, a changed size is known to be readable, so both sides below hold
  // numbers.
  if (std::optional<QString> problem = tabSizeError(tab, width, height)) return *problem;
  TabUpdate update;
  update.name = name;
  // Changing one side sends both: 330×350 edited to 400×350 sends 400 and 350.
  if (tabSizeChanged(tab, width, height)) {
    update.screenWidth = wholeSide(width);
    update.screenHeight = wholeSide(height);
  }
  const std::optional<GameVersion> changed = changedVersion(tab, given, selectedId);
  if (changed) update.gameId = changed->id;
  // The flag is checked again against the chosen version, so a tick left over from an earlier
  // selection is not sent.
  update.carryRms = changed && carry && carryPossible(tab, changed);
  return update;
}

QString cloneProposedName(const CloudTab& tab) {
  const QString name = tab.name.trimmed();
  return name.isEmpty() ? QString() : name + QStringLiteral(" 2");
}

QList<int> toggledWeekdays(const QList<int>& days, int day) {
  // Drops duplicates first. Toggling 2 in {5, 1, 1} gives {1, 2, 5}.
  QList<int> set;
  for (int d : days)
    if (!set.contains(d)) set.append(d);
  if (set.contains(day)) set.removeAll(day);
  else set.append(day);
  // Returns the list as it was given, so the last remaining day cannot be switched off: {3} with 3
  // toggled stays {3}.
  if (set.isEmpty()) return days;
  std::sort(set.begin(), set.end());
  return set;
}

QTime restartPickerTime(const QString& slotTime) {
  // Without a colon the whole text is the hour and the minute falls back to 0: "7" opens at 07:00.
  const qsizetype colon = slotTime.indexOf(u':');
  const QString hourText = colon < 0 ? slotTime : slotTime.left(colon);
  const QString minuteText = colon < 0 ? QString() : slotTime.mid(colon + 1);
  bool hourOk = false;
  bool minuteOk = false;
  int hour = hourText.toInt(&hourOk);
  int minute = minuteText.toInt(&minuteOk);
  // A stored time the clock cannot show ("99:99") opens where a new slot would.
  if (!hourOk || hour < 0 || hour > 23) hour = 4;
  // Each part falls back alone: "25:30" opens at 04:30 and "7:99" at 07:00. The QTime below is
  // therefore valid.
  if (!minuteOk || minute < 0 || minute > 59) minute = 0;
  return QTime(hour, minute);
}

QString restartTimeText(const QTime& time) {
  // Both parts are padded to two digits, so 7:05 gives "07:05".
  return QStringLiteral("%1:%2").arg(time.hour(), 2, 10, QLatin1Char('0')).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

RestartSlot newRestartSlot(const QTime& time) {
  RestartSlot slot;
  slot.time = restartTimeText(time);
  slot.days = {1, 2, 3, 4, 5, 6, 7};
  return slot;
}
