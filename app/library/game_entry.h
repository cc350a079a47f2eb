// GameEntry: one game of the library: where its jar lies, what its manifest says, when it was
// added and last played, and its play settings. A plain value; library.json is a JSON array of
// these in library order. Equal entries give equal canonical texts (compact JSON of toJson),
// which the library compares to tell its own changes from other windows'.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

#include "library/game_settings.h"
#include "base/json_file_store.h"
#include "base/timestamp.h"

struct GameEntry {
  QString id;          // names the jar (<id>.jar in games/) and the saved data (rms/<id>)
  QString name;        // shown to the user
  QString midletName;  // the suite's name from the manifest, trimmed; "" when unknown
  QString vendor;
  QString version;
  QString profile;
  QString configuration;
  QString fileName;  // the jar's file name when it was imported or last replaced
  std::optional<QString> jarPath;
  qint64 sizeBytes = 0;
  std::optional<QByteArray> iconPng;  // PNG or JPEG bytes
  Timestamp addedAt;
  std::optional<Timestamp> lastPlayedAt;
  GameSettings settings;
  bool isSample = false;  // nothing sets it; the library drops such entries when it loads
  std::optional<QString> planGameId;  // the account catalogue game it came from
  std::optional<QString> fileSha256;  // lower-case hex, as the catalogue announced it

  // Throws RecordError when id is no text, a text field holds another type, sizeBytes is no
  // number, iconPng is no Base64 text, settings is no map (or fails GameSettings::fromJson) or
  // isSample is no flag. Dates never fail: a bad addedAt is now, a bad lastPlayedAt none.
  static GameEntry fromJson(const Json& map, Timestamp now = Timestamp::now());
  Json toJson() const;
  // Compact JSON of toJson.
  std::string canonicalText() const;

  // Fields to replace; a none keeps the old value (none of these can be cleared here). vendor,
  // version, profile, configuration, fileName, sizeBytes and isSample are always kept.
  struct Changes {
    std::optional<QString> id{};
    std::optional<QString> name{};
    std::optional<QString> midletName{};
    std::optional<QString> jarPath{};
    std::optional<QByteArray> iconPng{};
    std::optional<Timestamp> addedAt{};
    std::optional<Timestamp> lastPlayedAt{};
    std::optional<GameSettings> settings{};
    std::optional<QString> planGameId{};
    std::optional<QString> fileSha256{};
  };
  GameEntry copyWith(const Changes& changes) const;

  bool operator==(const GameEntry&) const = default;
};

// Compact JSON, the form entries are compared in.
std::string compactText(const Json& value);
