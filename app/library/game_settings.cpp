/*
 * Turns one game's settings into JSON and back, and derives changed copies of them. Reading starts
 * from a default record and fills it field by field, so a missing key ends as a default. Writing
 * leaves out keyHeight and keyTemplate when they are none and keypadSplit when it is false, which
 * reading restores as the same values. Enum values travel as text through two name tables shared
 * by both directions. The copying methods work on a copy, so the record a caller holds stays as it
 * was.
 */
#include "library/game_settings.h"

#include "base/json_fields.h"

using namespace jsonfields;

namespace {

// Both tables are indexed by the enum's integer value, so their order must equal that of ScaleMode
// and KeySize; reordering only one side would make saved files read as another mode.
constexpr const char* kScaleNames[] = {"fit", "integer", "stretch"};
constexpr const char* kKeySizeNames[] = {"small", "medium", "large"};

// The index of the matching name becomes the enum value: "stretch" at index 2 gives
// ScaleMode::stretch. The match is exact, including case; anything else gives none, which fromJson
// turns into the default.
template <typename E, size_t N>
std::optional<E> byName(const Json& value, const char* const (&names)[N]) {
  if (!value.is_string()) return std::nullopt;
  const auto& s = value.get_ref<const std::string&>();
  for (size_t i = 0; i < N; ++i) {
    if (s == names[i]) return E(i);
  }
  return std::nullopt;
}

}  // namespace

QString scaleModeName(ScaleMode mode) { return QString::fromLatin1(kScaleNames[int(mode)]); }
std::optional<ScaleMode> scaleModeFromName(const Json& value) { return byName<ScaleMode>(value, kScaleNames); }
QString keySizeName(KeySize size) { return QString::fromLatin1(kKeySizeNames[int(size)]); }
std::optional<KeySize> keySizeFromName(const Json& value) { return byName<KeySize>(value, kKeySizeNames); }

GameSettings GameSettings::fromJson(const Json& map) {
  if (!map.is_object()) throw RecordError(QStringLiteral("cài đặt game không phải đối tượng JSON"));
  GameSettings s;
  // Clamping happens on 64 bits before the cast, so a number beyond the range of int ends at 8192
  // instead of being cut; 50 ends at 96.
  s.width = int(clamped<qint64>(optionalWhole(map, "width").value_or(240), 96, 8192));
  s.height = int(clamped<qint64>(optionalWhole(map, "height").value_or(320), 96, 8192));
  // Without a stored flag the size decides: 240 x 320, also the result of missing fields, follows
  // the window, while 176 x 208 does not. This needs width and height to be set already.
  s.autoSize = optionalFlag(map, "autoSize").value_or(s.width == 240 && s.height == 320);
  s.autoBase = int(clamped<qint64>(optionalWhole(map, "autoBase").value_or(360), 0, 720));
  s.fps = int(clamped<qint64>(optionalWhole(map, "fps").value_or(60), 1, 60));
  const Json* scale = present(map, "scale");
  s.scale = scale ? scaleModeFromName(*scale).value_or(ScaleMode::fit) : ScaleMode::fit;
  s.showKeypad = flag(map, "showKeypad", true);
  s.keypadOpacity = clamped(optionalReal(map, "keypadOpacity").value_or(1.0), 0.3, 1.0);
  const Json* keySize = present(map, "keySize");
  s.keySize = keySize ? keySizeFromName(*keySize).value_or(KeySize::medium) : KeySize::medium;
  if (const Json* h = present(map, "keyHeight"); h && h->is_number()) s.keyHeight = clamped(h->get<double>(), 32.0, 80.0);
  const Json* split = present(map, "keypadSplit");
  s.keypadSplit = split && split->is_boolean() && split->get<bool>();
  if (const Json* hidden = present(map, "hiddenKeys")) {
    if (!hidden->is_array()) wrongType("hiddenKeys", "danh sách text");
    // One element that is not text fails the whole record; repeated keys collapse in the set.
    for (const Json& key : *hidden) {
      if (!key.is_string()) wrongType("hiddenKeys", "danh sách text");
      s.hiddenKeys.insert(toQString(key));
    }
  }
  if (const Json* layout = present(map, "keyLayout")) {
    if (!layout->is_object()) wrongType("keyLayout", "đối tượng");
    // More lenient than hiddenKeys: an entry whose value is not text is dropped and the others are
    // kept.
    for (auto it = layout->begin(); it != layout->end(); ++it) {
      if (it.value().is_string()) s.keyLayout[QString::fromStdString(it.key())] = toQString(it.value());
    }
  }
  s.haptics = flag(map, "haptics", false);
  s.runInBackground = flag(map, "runInBackground", true);
  s.sound = flag(map, "sound", true);
  if (const Json* t = present(map, "keyTemplate"); t && t->is_string()) s.keyTemplate = toQString(*t);
  return s;
}

Json GameSettings::toJson() const {
  Json out = Json::object();
  out["autoSize"] = autoSize;
  out["autoBase"] = autoBase;
  out["width"] = width;
  out["height"] = height;
  out["fps"] = fps;
  out["scale"] = fromQString(scaleModeName(scale));
  out["showKeypad"] = showKeypad;
  out["keypadOpacity"] = keypadOpacity;
  out["keySize"] = fromQString(keySizeName(keySize));
  if (keyHeight) out["keyHeight"] = *keyHeight;
  if (keypadSplit) out["keypadSplit"] = true;
  Json hidden = Json::array();
  for (const QString& key : hiddenKeys) hidden.push_back(fromQString(key));  // std::set: ascending
  out["hiddenKeys"] = std::move(hidden);
  Json layout = Json::object();
  // std::map iterates in ascending key order, so equal layouts give equal text.
  for (const auto& [key, value] : keyLayout) layout[key.toStdString()] = fromQString(value);
  out["keyLayout"] = std::move(layout);
  out["haptics"] = haptics;
  out["runInBackground"] = runInBackground;
  out["sound"] = sound;
  if (keyTemplate) out["keyTemplate"] = fromQString(*keyTemplate);
  return out;
}

// An outer none keeps the field. For keyTemplate and keyHeight the dereference gives another
// optional, so an inner none clears them. runInBackground has no counterpart in Changes and is
// carried over. Values are stored as given, so callers pass them within the ranges that fromJson
// enforces.
GameSettings GameSettings::copyWith(const Changes& c) const {
  GameSettings s = *this;
  if (c.keyTemplate) s.keyTemplate = *c.keyTemplate;
  if (c.autoSize) s.autoSize = *c.autoSize;
  if (c.autoBase) s.autoBase = *c.autoBase;
  if (c.width) s.width = *c.width;
  if (c.height) s.height = *c.height;
  if (c.fps) s.fps = *c.fps;
  if (c.scale) s.scale = *c.scale;
  if (c.showKeypad) s.showKeypad = *c.showKeypad;
  if (c.keypadOpacity) s.keypadOpacity = *c.keypadOpacity;
  if (c.keySize) s.keySize = *c.keySize;
  if (c.keyHeight) s.keyHeight = *c.keyHeight;
  if (c.keypadSplit) s.keypadSplit = *c.keypadSplit;
  if (c.hiddenKeys) s.hiddenKeys = *c.hiddenKeys;
  if (c.keyLayout) s.keyLayout = *c.keyLayout;
  if (c.haptics) s.haptics = *c.haptics;
  if (c.sound) s.sound = *c.sound;
  return s;
}

// Starting from target keeps its screen size, frame rate, scale, sound and background flag. A
// keypad field added to the struct must be copied here too, or it would stay that of target.
GameSettings GameSettings::withKeypadOf(const GameSettings& target, const GameSettings& source) {
  GameSettings s = target;
  s.showKeypad = source.showKeypad;
  s.keypadOpacity = source.keypadOpacity;
  s.keySize = source.keySize;
  s.keyHeight = source.keyHeight;
  s.keypadSplit = source.keypadSplit;
  s.hiddenKeys = source.hiddenKeys;
  s.keyLayout = source.keyLayout;
  s.haptics = source.haptics;
  s.keyTemplate = source.keyTemplate;
  return s;
}
