/*
 * Turns library entries into JSON and back, and makes changed copies of them. Reading is strict
 * about types but lenient about dates, so a damaged date does not cost the user a game. Writing
 * feeds both storage and comparison: canonicalText is the compact form of toJson, so a key added
 * there also changes how entries compare.
 */
#include "library/game_entry.h"

#include "base/json_fields.h"

using namespace jsonfields;

namespace {

Json optionalTextJson(const std::optional<QString>& v) { return v ? fromQString(*v) : Json(nullptr); }

}  // namespace

// The replace handler turns invalid UTF-8 into the replacement character; the default handler
// would throw.
std::string compactText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

GameEntry GameEntry::fromJson(const Json& map, Timestamp now) {
  if (!map.is_object()) throw RecordError(QStringLiteral("game không phải đối tượng JSON"));
  GameEntry e;
  auto id = map.find("id");
  // The id has no fallback, since the jar and the saved data are named by it.
  if (id == map.end() || !id->is_string()) wrongType("id", "text");
  e.id = toQString(*id);
  e.name = text(map, "name", QStringLiteral("Game Không Tên"));
  e.midletName = text(map, "midletName", QString());
  e.vendor = text(map, "vendor", QString());
  e.version = text(map, "version", QString());
  e.profile = text(map, "profile", QString());
  e.configuration = text(map, "configuration", QString());
  e.fileName = text(map, "fileName", QString());
  e.jarPath = optionalText(map, "jarPath");
  e.planGameId = optionalText(map, "planGameId");
  e.fileSha256 = optionalText(map, "fileSha256");
  e.sizeBytes = optionalWhole(map, "sizeBytes").value_or(0);
  if (std::optional<QString> icon = optionalText(map, "iconPng")) {
    auto decoded = QByteArray::fromBase64Encoding(icon->toLatin1(), QByteArray::Base64Encoding |
                                                                        QByteArray::AbortOnBase64DecodingErrors);
    // The length must be a multiple of four, padding included: "QUI=" passes and "QUI" is refused.
    if (!decoded || icon->size() % 4 != 0) throw RecordError(QStringLiteral("\"iconPng\" không phải Base64"));
    e.iconPng = std::move(*decoded);
  }
  const Json* added = present(map, "addedAt");
  // The type is tested before the conversion, so a number here falls back to now just like an
  // unreadable date.
  std::optional<Timestamp> addedAt = added && added->is_string() ? parseDateOrNull(toQString(*added)) : std::nullopt;
  e.addedAt = addedAt.value_or(now);
  const Json* played = present(map, "lastPlayedAt");
  e.lastPlayedAt = played && played->is_string() ? parseDateOrNull(toQString(*played)) : std::nullopt;
  if (const Json* settings = present(map, "settings")) {
    if (!settings->is_object()) wrongType("settings", "đối tượng");
    e.settings = GameSettings::fromJson(*settings);
  }
  e.isSample = flag(map, "isSample", false);
  return e;
}

Json GameEntry::toJson() const {
  Json out = Json::object();
  out["id"] = fromQString(id);
  out["name"] = fromQString(name);
  out["midletName"] = fromQString(midletName);
  out["vendor"] = fromQString(vendor);
  out["version"] = fromQString(version);
  out["profile"] = fromQString(profile);
  out["configuration"] = fromQString(configuration);
  out["fileName"] = fromQString(fileName);
  out["jarPath"] = optionalTextJson(jarPath);
  out["sizeBytes"] = sizeBytes;
  out["iconPng"] = iconPng ? Json(iconPng->toBase64().toStdString()) : Json(nullptr);
  out["addedAt"] = fromQString(addedAt.toIsoText());
  out["lastPlayedAt"] = lastPlayedAt ? fromQString(lastPlayedAt->toIsoText()) : Json(nullptr);
  out["settings"] = settings.toJson();
  out["isSample"] = isSample;
  // These two keys are left out when none, while jarPath, iconPng and lastPlayedAt are written as
  // null. Switching between the two forms would change the canonical text of an otherwise equal
  // entry.
  if (planGameId) out["planGameId"] = fromQString(*planGameId);
  if (fileSha256) out["fileSha256"] = fromQString(*fileSha256);
  return out;
}

std::string GameEntry::canonicalText() const { return compactText(toJson()); }

// Starts from a full copy, so a field without a counterpart in Changes is carried over silently.
// Nothing is derived: a new id leaves jarPath pointing at the old jar unless the caller passes
// both.
GameEntry GameEntry::copyWith(const Changes& c) const {
  GameEntry e = *this;
  if (c.id) e.id = *c.id;
  if (c.name) e.name = *c.name;
  if (c.midletName) e.midletName = *c.midletName;
  if (c.jarPath) e.jarPath = *c.jarPath;
  if (c.iconPng) e.iconPng = *c.iconPng;
  if (c.addedAt) e.addedAt = *c.addedAt;
  if (c.lastPlayedAt) e.lastPlayedAt = *c.lastPlayedAt;
  if (c.settings) e.settings = *c.settings;
  if (c.planGameId) e.planGameId = *c.planGameId;
  if (c.fileSha256) e.fileSha256 = *c.fileSha256;
  return e;
}
