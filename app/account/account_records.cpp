/*
 * Turns the JSON of the account service into typed records, and writes the records that are cached
 * or stored back to JSON. The helpers at the top settle what happens to a value of an unexpected
 * type: it is dropped, turned into text, or refused with an exception, and a reader picks that
 * policy field by field through the helper it calls. The local lookup accepts a value that is not
 * an object, so a reader can ask for its required keys straight away. Sign-in answers differ from
 * the other records: a two-factor challenge or an incomplete answer leaves by throwing. The
 * writers use the readers' key names, so cached text goes back through the same readers.
 */
#include "account/account_records.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <limits>
#include <string_view>

#include "account/account_exception.h"
#include "base/json_fields.h"

namespace {

using jsonfields::fromQString;
using jsonfields::present;
using jsonfields::toQString;

// The pointer refers into map and is valid only while map lives unchanged. A key that holds JSON
// null gives a pointer to that null, not nullptr; readers such as AccountUser::fromJson depend on
// telling the two apart.
const Json* find(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

// Required text: none unless the key holds a JSON string.
std::optional<QString> requiredText(const Json& map, const char* key) {
  const Json* v = find(map, key);
  if (!v || !v->is_string()) return std::nullopt;
  return toQString(*v);
}

// Text or none, strict.
std::optional<QString> strictText(const Json& map, const char* key) { return jsonfields::optionalText(map, key); }

// Same test as requiredText, used for optional fields: a value of another type is dropped quietly,
// where strictText would throw.
std::optional<QString> textIfText(const Json& map, const char* key) { return requiredText(map, key); }

// Accepts other types too: the number 12 reads as "12", while an absent key and null both read as
// "".
QString textForm(const Json& map, const char* key) { return jsonTextForm(find(map, key)); }

// The text form of a value the pages show as a block of text (a notice, a message), cut to
// maxBytes of UTF-8 at a character boundary with an ellipsis: the service may send megabytes,
// and wrapping and painting them would hold the window for seconds.
QString shownTextForm(const Json& map, const char* key, qsizetype maxBytes = kMaxShownTextBytes) {
  // A string is cut while still UTF-8 bytes, so a huge one is not converted to QString in full
  // first. Other values have to be dumped before they can be cut.
  const Json* value = find(map, key);
  if (value && value->is_string()) return cutUtf8Text(value->get_ref<const std::string&>(), maxBytes);
  return cutUtf8Text(jsonTextForm(value).toStdString(), maxBytes);
}

// No conversion from look-alikes: 1 and "true" both give none.
std::optional<bool> boolIfBool(const Json& map, const char* key) {
  const Json* v = find(map, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

// The comparison is between an optional and a plain bool, so none counts as "not equal".
// exactlyTrue is therefore false for a missing or mistyped value, and unlessFalse is true for one;
// choosing between them chooses the field's default.
bool exactlyTrue(const Json& map, const char* key) { return boolIfBool(map, key) == true; }
bool unlessFalse(const Json& map, const char* key) { return boolIfBool(map, key) != false; }

// Goes through the text form, so a number reaches the parser as its digits and a missing key as
// "".
std::optional<Timestamp> date(const Json& map, const char* key) { return parseDateOrNull(textForm(map, key)); }

// An integer if the value is a JSON integer (a real number such as 60.0 is not), clamped to int.
std::optional<int> integerIfInteger(const Json& map, const char* key) {
  const Json* v = find(map, key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  // The clamp comes before the cast, as a value outside int would otherwise change in the
  // conversion: 3000000000 becomes 2147483647.
  return int(jsonfields::clamped<qint64>(jsonfields::wholeNumber(*v), std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::max()));
}

// None becomes JSON null, so the key stays in the written object.
Json textOrNull(const std::optional<QString>& text) { return text ? fromQString(*text) : Json(); }

// Text of nothing but white space counts as none, so callers need no second check for blanks.
std::optional<QString> trimmedNonEmpty(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString t = text->trimmed();
  return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// Only a usable url decides whether the link exists. A missing or blank name leaves the default
// name of CommunityLink in place, and a blank logoUrl is none.
std::optional<CommunityLink> readLink(const Json& entry) {
  const std::optional<QString> url = trimmedNonEmpty(requiredText(entry, "url"));
  if (!entry.is_object() || !url) return std::nullopt;
  CommunityLink link;
  link.url = *url;
  const QString name = textForm(entry, "name").trimmed();
  if (!name.isEmpty()) link.name = name;
  link.logoUrl = trimmedNonEmpty(requiredText(entry, "logoUrl"));
  return link;
}

// Absent gives 0, the same value a fresh WindowsUpdateInfo holds. Larger numbers are clamped to
// int as in integerIfInteger, but a value of the wrong type throws here instead of being ignored.
int buildNumber(const Json& map, const char* key) {
  const std::optional<qint64> n = jsonfields::optionalWhole(map, key);
  return n ? int(jsonfields::clamped<qint64>(*n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())) : 0;
}

// The two-factor challenge of a sign-in answer, when it is one.
std::optional<TwoFactorRequired> parseTwoFactorChallenge(const Json& value) {
  // A status that is missing or not a text compares unequal, so an ordinary sign-in answer passes
  // through as "no challenge".
  if (!value.is_object() || requiredText(value, "status") != QStringLiteral("TWO_FACTOR_REQUIRED")) return std::nullopt;
  const std::optional<QString> token = requiredText(value, "twoFactorToken");
  // Without a token the challenge could not be answered. The caller then reads the value as a
  // normal sign-in and throws its bad-response error unless a user and tokens are there.
  if (!token) return std::nullopt;
  return TwoFactorRequired(*token, strictText(value, "username"));
}

}  // namespace

QString cutUtf8Text(std::string_view utf8, qsizetype maxBytes) {
  if (qsizetype(utf8.size()) <= maxBytes) return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
  static constexpr char kEllipsis[] = "\u2026";
  // Room for the ellipsis is taken off first: it is 3 bytes in UTF-8 (sizeof also counts the
  // closing zero, hence the - 1), so a limit of 4096 leaves 4093 bytes of text. Because the text
  // is longer than maxBytes here, utf8[keep] in the loop below is inside it. If a 3-byte character
  // starts at byte 4092, byte 4093 is a continuation byte, and the loop steps back to 4092 and
  // drops the character whole.
  qsizetype keep = std::max<qsizetype>(0, maxBytes - qsizetype(sizeof kEllipsis - 1));
  // A continuation byte at the cut means the cut would split a character: back to its start.
  while (keep > 0 && (static_cast<unsigned char>(utf8[size_t(keep)]) & 0xC0) == 0x80) --keep;
  return QString::fromUtf8(utf8.data(), keep) + QString::fromUtf8(kEllipsis);
}

QString jsonTextForm(const Json* value) {
  if (!value || value->is_null()) return QString();
  // Strings leave here before dump, which would add quotes and escapes.
  if (value->is_string()) return toQString(*value);
  // The replace handler puts a substitute character for bytes that are not valid UTF-8; the
  // default handler would throw.
  return QString::fromStdString(value->dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<AccountUser> AccountUser::fromJson(const Json& value) {
  const std::optional<QString> id = requiredText(value, "id");
  const std::optional<QString> username = requiredText(value, "username");
  // This check comes before the strict fields, so a value without both texts gives none rather
  // than an exception, whatever its other fields hold.
  if (!id || !username) return std::nullopt;
  AccountUser u;
  u.id = *id;
  u.username = *username;
  u.displayName = strictText(value, "displayName");
  u.email = strictText(value, "email");
  u.avatarUrl = strictText(value, "avatarUrl");
  u.hasPassword = boolIfBool(value, "hasPassword");
  u.phone = strictText(value, "phone");
  u.birthDate = strictText(value, "birthDate");
  u.gender = strictText(value, "gender");
  u.address = strictText(value, "address");
  // Two forms are understood. If emailVerifiedAt is present it decides alone: null means not
  // verified, another value means verified, and the value itself is not kept. If the key is
  // absent, the plain emailVerified flag is read, which is the form toJson writes.
  if (const Json* at = find(value, "emailVerifiedAt")) {
    u.emailVerified = !at->is_null();
  } else {
    u.emailVerified = boolIfBool(value, "emailVerified");
  }
  // A deviceLock that is not an object is ignored, but mac and name inside one are strict and can
  // throw.
  if (const Json* lock = find(value, "deviceLock"); lock && lock->is_object()) {
    u.deviceLockMac = strictText(*lock, "mac");
    u.deviceLockName = strictText(*lock, "name");
  }
  u.twoFactorEnabled = boolIfBool(value, "twoFactorEnabled");
  return u;
}

// None is written in two ways: text fields appear as null, while the optional flags and deviceLock
// are left out. For the flags this keeps "unknown" apart from false when the record is read back.
// deviceLock depends on the mac, with the name as null when there is none.
Json AccountUser::toJson() const {
  Json out = Json::object();
  out["id"] = fromQString(id);
  out["username"] = fromQString(username);
  out["displayName"] = textOrNull(displayName);
  out["email"] = textOrNull(email);
  out["avatarUrl"] = textOrNull(avatarUrl);
  if (hasPassword) out["hasPassword"] = *hasPassword;
  out["phone"] = textOrNull(phone);
  out["birthDate"] = textOrNull(birthDate);
  out["gender"] = textOrNull(gender);
  out["address"] = textOrNull(address);
  if (emailVerified) out["emailVerified"] = *emailVerified;
  if (deviceLockMac) out["deviceLock"] = {{"mac", fromQString(*deviceLockMac)}, {"name", textOrNull(deviceLockName)}};
  if (twoFactorEnabled) out["twoFactorEnabled"] = *twoFactorEnabled;
  return out;
}

QString displayLabel(const AccountUser& user) {
  const QString name = user.displayName.value_or(QString()).trimmed();
  return name.isEmpty() ? user.username : name;
}

std::optional<AuthTokens> AuthTokens::fromJson(const Json& value) {
  const std::optional<QString> access = requiredText(value, "accessToken");
  const std::optional<QString> refresh = requiredText(value, "refreshToken");
  if (!access || !refresh) return std::nullopt;
  const std::optional<Timestamp> expires = date(value, "accessExpiresAt");
  // The fallback date makes tokens with an unreadable expiry count as expired: isExpiring is true
  // for a present-day now, while the refresh token is still kept.
  return AuthTokens{*access,
                    expires.value_or(Timestamp::fromDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime))),
                    *refresh};
}

Json AuthTokens::toJson() const {
  return {{"accessToken", fromQString(accessToken)},
          {"accessExpiresAt", fromQString(accessExpiresAt.toIsoText())},
          {"refreshToken", fromQString(refreshToken)}};
}

bool AuthTokens::isExpiring(Timestamp now) const {
  // Timestamps are in microseconds, so 30'000'000 is 30 seconds. The comparison is strict: for an
  // expiry at second 100, now at exactly second 70 gives false and one microsecond later gives
  // true.
  return now > Timestamp::fromMicros(accessExpiresAt.micros() - 30'000'000);
}

LoginResult LoginResult::fromJson(const Json& value, Timestamp now) {
  // Tested before the user and tokens, because a challenge would otherwise end as a bad response.
  // The challenge object itself is thrown, so callers catch TwoFactorRequired and take the token
  // from it.
  if (std::optional<TwoFactorRequired> challenge = parseTwoFactorChallenge(value)) throw *challenge;
  // Stands in for a value that is not an object. It needs a name of its own because map is a
  // reference and must not outlive what it refers to.
  const Json empty = Json::object();
  const Json& map = value.is_object() ? value : empty;
  const Json* userValue = find(map, "user");
  const std::optional<AccountUser> user = userValue ? AccountUser::fromJson(*userValue) : std::nullopt;
  const std::optional<QString> access = requiredText(map, "accessToken");
  const std::optional<QString> refresh = requiredText(map, "refreshToken");
  if (!user || !access || !refresh) throw badResponseError();
  // Held as qint64 because the product below outgrows int: 3600 seconds are 3'600'000'000
  // microseconds. The lifetime is counted from the caller's now, so the expiry follows the same
  // clock that is later passed to isExpiring.
  const qint64 ttl = integerIfInteger(map, "accessTtlSec").value_or(900);
  return LoginResult{*user, AuthTokens{*access, Timestamp::fromMicros(now.micros() + ttl * 1'000'000), *refresh}};
}

Json CommunityLink::toJson() const {
  Json out = {{"name", fromQString(name)}, {"url", fromQString(url)}};
  if (logoUrl) out["logoUrl"] = fromQString(*logoUrl);
  return out;
}

// None and an empty list mean different things: null gives none, while [] or a list with no usable
// entry gives an empty list. AppConfig::toJson keeps that difference.
std::optional<QList<CommunityLink>> readCommunityLinks(const Json* value) {
  if (!value || value->is_null()) return std::nullopt;
  QList<CommunityLink> out;
  auto take = [&](const Json& entry) {
    if (std::optional<CommunityLink> link = readLink(entry)) out.append(*link);
  };
  if (value->is_array()) {
    for (const Json& entry : *value) take(entry);
  } else {
    // A single value takes the same path as a list entry: an object with a url gives a list of
    // one, a bare text gives an empty list.
    take(*value);
  }
  return out;
}

std::optional<WindowsUpdateInfo> WindowsUpdateInfo::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  WindowsUpdateInfo info;
  info.latestBuild = buildNumber(value, "latestBuild");
  info.minBuild = buildNumber(value, "minBuild");
  info.downloadUrl = textForm(value, "downloadUrl");
  // Lower case gives one spelling of the digest: "AB12" and "ab12" are stored alike.
  info.sha256 = textForm(value, "sha256").toLower();
  info.notes = textForm(value, "notes");
  return info;
}

Json WindowsUpdateInfo::toJson() const {
  return {{"latestBuild", latestBuild},
          {"minBuild", minBuild},
          {"downloadUrl", fromQString(downloadUrl)},
          {"sha256", fromQString(sha256)},
          {"notes", fromQString(notes)}};
}

std::optional<AppConfig> AppConfig::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  AppConfig c;
  c.maintenance = exactlyTrue(value, "maintenance");
  // The two texts shown as blocks are cut to kMaxShownTextBytes here, so the cached copy written
  // by toJson is the short one as well.
  c.maintenanceMessage = shownTextForm(value, "maintenanceMessage");
  c.notice = shownTextForm(value, "notice");
  c.noticeIcon = textIfText(value, "noticeIcon");
  c.supportUrl = textForm(value, "supportUrl");
  // Kept optional so that a missing or mistyped flag stays distinct from an explicit false.
  c.allowRegistration = boolIfBool(value, "allowRegistration");
  c.requireEmailVerification = boolIfBool(value, "requireEmailVerification");
  c.community = readCommunityLinks(find(value, "community"));
  // A windowsUpdate that is not an object leaves none without failing the configuration. A build
  // number of the wrong type, however, throws through this reader too.
  if (const Json* update = find(value, "windowsUpdate")) c.windowsUpdate = WindowsUpdateInfo::fromJson(*update);
  return c;
}

Json AppConfig::toJson() const {
  Json out = Json::object();
  out["maintenance"] = maintenance;
  out["maintenanceMessage"] = fromQString(maintenanceMessage);
  out["notice"] = fromQString(notice);
  // None is written as "bell", so a configuration read back from this JSON holds that icon where
  // the first one held none.
  out["noticeIcon"] = fromQString(noticeIcon.value_or(QStringLiteral("bell")));
  out["supportUrl"] = fromQString(supportUrl);
  if (allowRegistration) out["allowRegistration"] = *allowRegistration;
  if (requireEmailVerification) out["requireEmailVerification"] = *requireEmailVerification;
  // A known but empty list is written as [], and none leaves the key out, matching what
  // readCommunityLinks returns for each.
  if (community) {
    Json links = Json::array();
    for (const CommunityLink& link : *community) links.push_back(link.toJson());
    out["community"] = std::move(links);
  }
  if (windowsUpdate) out["windowsUpdate"] = windowsUpdate->toJson();
  return out;
}

std::optional<AccountNotification> AccountNotification::fromJson(const Json& value, Timestamp now) {
  const std::optional<QString> id = requiredText(value, "id");
  if (!id) return std::nullopt;
  AccountNotification n;
  n.id = *id;
  n.type = textForm(value, "type");
  n.title = shownTextForm(value, "title");
  n.message = shownTextForm(value, "message");
  n.link = textIfText(value, "link");
  n.readAt = date(value, "readAt");
  // Kept as an optional first, so that createdAtKnown can record whether createdAt came from the
  // service or is only the now passed in.
  const std::optional<Timestamp> created = date(value, "createdAt");
  n.createdAt = created.value_or(now);
  n.createdAtKnown = created.has_value();
  return n;
}

// Entries without a text id are skipped and the rest of the page is kept. The unread count comes
// from meta and not from the items, so it can be larger than the number of items here. Data that
// is not a list gives an empty page.
NotificationPage NotificationPage::fromEnvelope(const Json& data, const Json& meta, Timestamp now) {
  NotificationPage page;
  if (data.is_array()) {
    for (const Json& entry : data)
      if (std::optional<AccountNotification> n = AccountNotification::fromJson(entry, now)) page.items.append(*n);
  }
  page.unreadCount = integerIfInteger(meta, "unreadCount").value_or(0);
  return page;
}

std::optional<UserSession> UserSession::fromJson(const Json& value) {
  const std::optional<QString> id = requiredText(value, "id");
  if (!id) return std::nullopt;
  UserSession s;
  s.id = *id;
  s.userAgent = textForm(value, "userAgent");
  s.ip = strictText(value, "ip");
  s.lastUsedAt = date(value, "lastUsedAt");
  s.current = exactlyTrue(value, "current");
  // The two flags default in opposite directions: without a clear value a session is active but
  // not the current one.
  s.active = unlessFalse(value, "active");
  s.revokedAt = date(value, "revokedAt");
  s.revokedReason = textIfText(value, "revokedReason");
  // An empty label is treated as none, so a holder of endLabel has text to show. It is not
  // trimmed, unlike deviceName below.
  if (std::optional<QString> label = textIfText(value, "endLabel"); label && !label->isEmpty()) s.endLabel = label;
  s.endedAt = date(value, "endedAt");
  s.deviceName = trimmedNonEmpty(textIfText(value, "deviceName"));
  return s;
}

// There is no failure result: a provider whose entry is missing or not an object stays disabled.
AuthProviders AuthProviders::fromJson(const Json& value) {
  AuthProviders p;
  if (const Json* google = find(value, "google"); google && google->is_object()) {
    p.googleEnabled = exactlyTrue(*google, "enabled");
    p.googleClientId = textIfText(*google, "clientId");
  }
  if (const Json* apple = find(value, "apple"); apple && apple->is_object()) p.appleEnabled = exactlyTrue(*apple, "enabled");
  return p;
}

std::optional<TwoFactorSetup> TwoFactorSetup::fromJson(const Json& value) {
  const std::optional<QString> secret = requiredText(value, "secret");
  // otpauthUrl must be a text for the setup to count, though its value is not kept in the record.
  if (!secret || !requiredText(value, "otpauthUrl")) return std::nullopt;
  TwoFactorSetup s;
  s.secret = *secret;
  s.account = textForm(value, "account");
  const QString prefix = QStringLiteral("data:image/png;base64,");
  if (const std::optional<QString> url = requiredText(value, "qrDataUrl"); url && url->startsWith(prefix)) {
    // The prefix's only comma is its last character, so the data starts right after the first
    // comma, at index 22. With the abort option a bad character fails the whole decoding instead
    // of being skipped, and qrImage stays none; the setup is still returned with its secret.
    const auto decoded = QByteArray::fromBase64Encoding(url->mid(url->indexOf(QLatin1Char(',')) + 1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) s.qrImage = *decoded;
  }
  return s;
}

std::optional<DesktopLoginStart> DesktopLoginStart::fromJson(const Json& value) {
  const std::optional<QString> url = requiredText(value, "url");
  const std::optional<QString> verifier = requiredText(value, "verifier");
  if (!url || !verifier) return std::nullopt;
  const int expires = integerIfInteger(value, "expiresInSeconds").value_or(0);
  // Absent, mistyped, zero and negative durations all become 600 seconds, so the result is at
  // least 1.
  return DesktopLoginStart{*url, *verifier, expires >= 1 ? expires : 600};
}

DeleteAccountCheck DeleteAccountCheck::fromJson(const Json& value) {
  DeleteAccountCheck check;
  // For a value that is not an object the defaults stand: no blockers, and a password is needed.
  if (!value.is_object()) return check;
  if (const Json* list = present(value, "blockers")) {
    if (!list->is_array()) jsonfields::wrongType("blockers", "danh sách");
    // Entries that are not texts are dropped; only the list itself is checked strictly.
    for (const Json& entry : *list)
      if (entry.is_string()) check.blockers.append(toQString(entry));
  }
  check.needsPassword = unlessFalse(value, "needsPassword");
  return check;
}

OtpSent OtpSent::fromJson(const Json& value) {
  const Json empty = Json::object();
  const Json& map = value.is_object() ? value : empty;
  // This field is checked for its type only, and its value is not passed on. resendAfterSeconds is
  // lenient instead: unless it is an integer, 60 is used.
  if (const Json* expires = present(map, "expiresInSeconds"); expires && !expires->is_number_integer())
    jsonfields::wrongType("expiresInSeconds", "số nguyên");
  return OtpSent{integerIfInteger(map, "resendAfterSeconds").value_or(60)};
}
