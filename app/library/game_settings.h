// GameSettings: one game's play settings (screen size, frame rate, scaling, keypad), a plain
// value with a JSON form. It is also the default keypad of new games (keypadDefault in
// prefs.json). Reading clamps every number into its range; writing gives the same text for
// equal records (fixed key order, sorted lists and keys), which the library's merge relies on.
#pragma once

#include <QString>
#include <map>
#include <optional>
#include <set>

#include "base/json_file_store.h"

enum class ScaleMode { fit, integer, stretch };
enum class KeySize { small, medium, large };

QString scaleModeName(ScaleMode mode);
std::optional<ScaleMode> scaleModeFromName(const Json& value);
QString keySizeName(KeySize size);
std::optional<KeySize> keySizeFromName(const Json& value);

struct GameSettings {
  std::optional<QString> keyTemplate;  // the keypad template last applied
  bool autoSize = true;                // the game screen follows the window
  int autoBase = 360;                  // 0..720
  int width = 240;                     // 96..8192
  int height = 320;                    // 96..8192
  int fps = 60;                        // 1..60
  ScaleMode scale = ScaleMode::fit;
  bool showKeypad = true;
  double keypadOpacity = 1.0;  // 0.3..1.0
  KeySize keySize = KeySize::medium;
  std::optional<double> keyHeight;  // 32.0..80.0
  bool keypadSplit = false;
  std::set<QString> hiddenKeys;
  std::map<QString, QString> keyLayout;
  bool haptics = false;
  bool runInBackground = true;  // kept in the file; nothing depends on it
  bool sound = true;

  // Throws RecordError for a number field that holds no number, a flag field that holds no flag,
  // a hiddenKeys that is no list of texts or a keyLayout that is no map; scale, keySize,
  // keyHeight, keypadSplit and keyTemplate read unexpected values as their defaults.
  static GameSettings fromJson(const Json& map);
  Json toJson() const;

  // Fields to replace; keyTemplate and keyHeight take an inner none to clear them.
  struct Changes {
    std::optional<std::optional<QString>> keyTemplate{};
    std::optional<bool> autoSize{};
    std::optional<int> autoBase{};
    std::optional<int> width{};
    std::optional<int> height{};
    std::optional<int> fps{};
    std::optional<ScaleMode> scale{};
    std::optional<bool> showKeypad{};
    std::optional<double> keypadOpacity{};
    std::optional<KeySize> keySize{};
    std::optional<std::optional<double>> keyHeight{};
    std::optional<bool> keypadSplit{};
    std::optional<std::set<QString>> hiddenKeys{};
    std::optional<std::map<QString, QString>> keyLayout{};
    std::optional<bool> haptics{};
    std::optional<bool> sound{};
  };
  GameSettings copyWith(const Changes& changes) const;

  // target with every keypad field (showKeypad, keypadOpacity, keySize, keyHeight, keypadSplit,
  // hiddenKeys, keyLayout, haptics, keyTemplate) taken from source, also a none keyHeight or
  // keyTemplate.
  static GameSettings withKeypadOf(const GameSettings& target, const GameSettings& source);

  bool operator==(const GameSettings&) const = default;
};
