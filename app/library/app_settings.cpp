/*
 * Moves the settings between memory and one JSON object. load hands what it read to assignFrom,
 * which builds a complete new set of values; update goes the other way: it changes m_values, emits
 * changed and saves what toJson returns. The watch calls load again, so an outside change takes
 * the same path as start-up. m_writesBlocked ties the directions together: load sets or clears it
 * and update obeys it. The screen size in use is kept apart from the saved one.
 */
#include "library/app_settings.h"

#include <QRegularExpression>
#include <climits>

#include "base/coroutine.h"
#include "library/game_entry.h"
#include "library/jar_inspection.h"
#include "base/json_fields.h"
#include "base/app_errors.h"
#include "base/app_log.h"

using namespace jsonfields;

namespace {

// In these three tables the position of a name is the value of its enumerator: byName casts the
// index to the enum and the name functions index with the enum, without a range check. "recent" at
// index 2 is LibrarySort::recent, so a new enumerator needs its name at the same position.
constexpr const char* kThemeNames[] = {"system", "light", "dark"};
constexpr const char* kSortNames[] = {"fixed", "name", "recent"};
constexpr const char* kHideNames[] = {"keepRunning", "exitAll"};

template <typename E, size_t N>
std::optional<E> byName(const Json* value, const char* const (&names)[N]) {
  if (!value || !value->is_string()) return std::nullopt;
  for (size_t i = 0; i < N; ++i) {
    if (value->get_ref<const std::string&>() == names[i]) return E(i);
  }
  return std::nullopt;
}

void logWrongType(const char* key) {
  appLog(QStringLiteral("Cài đặt \"") + QString::fromUtf8(key) + QStringLiteral("\" sai kiểu, dùng mặc định"));
}

// A flag, or none for missing or null; another type is logged and reads as none.
std::optional<bool> flagOrUnset(const Json& map, const char* key) {
  const Json* v = present(map, key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) {
    logWrongType(key);
    return std::nullopt;
  }
  return v->get<bool>();
}

}  // namespace

QString themeModeName(ThemeMode mode) { return QString::fromLatin1(kThemeNames[int(mode)]); }
QString librarySortName(LibrarySort sort) { return QString::fromLatin1(kSortNames[int(sort)]); }
QString hideActionName(HideAction action) { return QString::fromLatin1(kHideNames[int(action)]); }

std::optional<KeyBinding> KeyBinding::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto k = value.find("k");
  if (k == value.end() || !k->is_string()) return std::nullopt;
  KeyBinding b;
  b.k = toQString(*k);
  if (const Json* n = present(value, "n")) b.n = n->is_string() ? toQString(*n) : QString::fromStdString(compactText(*n));
  return b;
}

Json KeyBinding::toJson() const { return Json{{"k", fromQString(k)}, {"n", fromQString(n)}}; }

std::optional<KeypadTemplate> KeypadTemplate::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto name = value.find("name");
  if (name == value.end() || !name->is_string()) return std::nullopt;
  KeypadTemplate t;
  t.name = toQString(*name);
  if (const Json* layout = present(value, "layout")) {
    if (!layout->is_object()) {
      logWrongType("keypadTemplates.layout");
    } else {
      for (auto it = layout->begin(); it != layout->end(); ++it) {
        if (it.value().is_string()) t.layout.append({QString::fromStdString(it.key()), toQString(it.value())});
      }
    }
  }
  if (const Json* size = present(value, "keySize")) t.keySize = keySizeFromName(*size);
  // An absent or non-array value leaves hiddenKeys unset, while an empty array gives an empty set.
  // toJson writes the key whenever the set exists, so the difference survives a save and a load.
  if (const Json* hidden = present(value, "hiddenKeys"); hidden && hidden->is_array()) {
    std::set<QString> keys;
    for (const Json& k : *hidden) {
      if (k.is_string()) keys.insert(toQString(k));
    }
    t.hiddenKeys = std::move(keys);
  }
  return t;
}

Json KeypadTemplate::toJson() const {
  Json out = Json::object();
  out["name"] = fromQString(name);
  Json l = Json::object();
  for (const auto& [k, v] : layout) l[k.toStdString()] = fromQString(v);
  out["layout"] = std::move(l);
  if (keySize) out["keySize"] = fromQString(keySizeName(*keySize));
  if (hiddenKeys) {
    Json h = Json::array();
    for (const QString& k : *hiddenKeys) h.push_back(fromQString(k));
    out["hiddenKeys"] = std::move(h);
  }
  return out;
}

AppSettings::AppSettings(JsonFileStore file, QObject* parent) : QObject(parent), m_file(std::move(file)) {}

AppSettings::~AppSettings() = default;

QFuture<void> AppSettings::load() { return loadTask(); }

QFuture<void> AppSettings::loadTask() {
  Json value;
  try {
    QFuture<Json> read = m_file.read(ReadMode::Strict);
    value = co_await read;
  } catch (const FileSystemError& e) {
    appLog(QStringLiteral("Không đọc được cài đặt: ") + e.text());
    // Only an unset flag becomes true. Once a load has succeeded the flag is false, and a later
    // failed reload leaves it so, because the values in memory no longer are mere start-up
    // defaults.
    if (!m_writesBlocked) m_writesBlocked = true;
    co_return;
  }
  // Cleared before the checks below, so a readable file that holds null or something other than an
  // object does not block the next write.
  m_writesBlocked = false;
  if (value.is_null()) co_return;
  if (!value.is_object()) {
    // Not settings of ours at all; the next change writes a proper file.
    appLog(QStringLiteral("Cài đặt không phải đối tượng JSON, giữ nguyên"));
    co_return;
  }
  assignFrom(value);
}

// Starts from defaults, not from m_values, so a key removed from the file falls back to its
// default on a reload. m_values is replaced only at the end; an exception on the way leaves the
// old values whole.
void AppSettings::assignFrom(const Json& o) {
  AppSettingsValues v;
  v.themeMode = byName<ThemeMode>(present(o, "themeMode"), kThemeNames).value_or(ThemeMode::system);
  v.keepScreenOn = flagOrUnset(o, "keepScreenOn").value_or(false);
  v.showStats = flagOrUnset(o, "showStats").value_or(false);
  v.autoSleep = flagOrUnset(o, "autoSleep");
  v.keypadOn = flagOrUnset(o, "keypadOn");
  // A number out of range is dropped, not clamped: 5.0 is logged and leaves uiZoom unset.
  if (const Json* zoom = present(o, "uiZoom")) {
    if (!zoom->is_number()) logWrongType("uiZoom");
    else if (const double z = zoom->get<double>(); z >= 1.0 && z <= 4.0) v.uiZoom = z;
    else appLog(QStringLiteral("Cài đặt \"uiZoom\" ngoài 1.0-4.0, bỏ qua"));
  }
  if (const Json* keyMap = present(o, "keyMap")) {
    if (keyMap->is_object()) {
      static const QRegularExpression decimal(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
      std::map<qint64, KeyBinding> map;
      for (auto it = keyMap->begin(); it != keyMap->end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        bool ok = false;
        // A key that is not decimal, or too large for 64 bits, leaves ok false and its entry is
        // skipped. Keys are compared as numbers, so "65" and "+65" are one code and the one read
        // later wins.
        const qint64 code = decimal.match(key).hasMatch() ? key.trimmed().toLongLong(&ok) : 0;
        std::optional<KeyBinding> binding = KeyBinding::fromJson(it.value());
        if (ok && binding) map[code] = *binding;
      }
      v.keyMap = std::move(map);
    }
  }
  if (const Json* size = present(o, "screenSize");
      size && size->is_array() && size->size() == 2 && (*size)[0].is_number() && (*size)[1].is_number()) {
    // Clamped while still 64 bits wide, so 3000000000 becomes 2147483647 instead of wrapping in
    // the cast to int.
    auto whole = [](const Json& n) { return int(clamped<qint64>(wholeNumber(n), INT_MIN, INT_MAX)); };
    v.screenSize = ScreenSize{whole((*size)[0]), whole((*size)[1])};
  }
  v.librarySort = byName<LibrarySort>(present(o, "librarySort"), kSortNames).value_or(LibrarySort::fixed);
  if (const Json* templates = present(o, "keypadTemplates")) {
    if (!templates->is_array()) {
      logWrongType("keypadTemplates");
      v.keypadTemplates = QList<KeypadTemplate>();
    } else {
      QList<KeypadTemplate> list;
      for (const Json& t : *templates) {
        if (std::optional<KeypadTemplate> read = KeypadTemplate::fromJson(t)) list.append(std::move(*read));
      }
      v.keypadTemplates = std::move(list);
    }
  } else {
    v.keypadTemplates = QList<KeypadTemplate>();
  }
  v.hideAction = byName<HideAction>(present(o, "hideAction"), kHideNames);
  if (const Json* keypad = present(o, "keypadDefault"); keypad && keypad->is_object()) {
    try {
      v.keypadDefault = GameSettings::fromJson(*keypad);
    } catch (const RecordError& e) {
      appLog(QStringLiteral("Cài đặt \"keypadDefault\" sai kiểu, dùng mặc định: ") + e.text());
    }
  }
  m_values = std::move(v);
}

// Unset autoSleep, keypadOn, uiZoom and hideAction are written as their defaults, so after a save
// and a reload they are set. An unset screenSize or keypadDefault, and an unset or empty keyMap,
// are left out and come back unset.
Json AppSettings::toJson() const {
  const AppSettingsValues& v = m_values;
  Json o = Json::object();
  o["themeMode"] = fromQString(themeModeName(v.themeMode));
  o["keepScreenOn"] = v.keepScreenOn;
  o["showStats"] = v.showStats;
  o["autoSleep"] = v.autoSleep.value_or(true);
  o["keypadOn"] = v.keypadOn.value_or(false);
  o["uiZoom"] = v.uiZoom.value_or(1.0);
  if (v.screenSize) o["screenSize"] = Json::array({v.screenSize->width, v.screenSize->height});
  if (v.keyMap && !v.keyMap->empty()) {
    Json map = Json::object();
    for (const auto& [code, binding] : *v.keyMap) map[std::to_string(code)] = binding.toJson();
    o["keyMap"] = std::move(map);
  }
  o["librarySort"] = fromQString(librarySortName(v.librarySort));
  Json templates = Json::array();
  if (v.keypadTemplates) {
    for (const KeypadTemplate& t : *v.keypadTemplates) templates.push_back(t.toJson());
  }
  o["keypadTemplates"] = std::move(templates);
  o["hideAction"] = fromQString(hideActionName(v.hideAction.value_or(HideAction::keepRunning)));
  if (v.keypadDefault) o["keypadDefault"] = v.keypadDefault->toJson();
  return o;
}

void AppSettings::watchFile() {
  if (m_watch) return;
  m_watch = m_file.watch([this]() {
    QFuture<void> reload = load();
    corofuture::whenSettled(reload, [this, reload]() mutable {
      try {
        // The load has already ended here; the call only rethrows the exception it may hold.
        // changed follows in either case.
        reload.waitForFinished();
      } catch (const std::exception& e) {
        appLogError(QStringLiteral("Tải lại cài đặt"), errorText(e));
      }
      Q_EMIT changed();
    });
  });
}

// The signal goes out before toJson runs, so what a directly called listener changes in m_values
// is part of this write too. While writes are blocked the change lives in memory only, and the
// next load that reads an object replaces it.
void AppSettings::update(const std::function<void(AppSettingsValues&)>& change) {
  change(m_values);
  Q_EMIT changed();
  if (writesBlocked()) return;  // the unreadable file is not replaced by this process's defaults
  m_lastWrite = m_file.save(toJson());
  QFuture<void> write = m_lastWrite;
  corofuture::whenSettled(write, [write]() mutable {
    try {
      write.waitForFinished();
    } catch (const std::exception& e) {
      appLogError(QStringLiteral("Lưu cài đặt"), errorText(e));
    }
  });
}

// The first call fixes the size for this process. If 240 x 320 was saved then, a reload that
// brings 176 x 208 still returns 240 x 320. The separate flag lets an unset size be fixed as well.
std::optional<ScreenSize> AppSettings::screenSize() {
  if (!m_currentScreenSizeTaken) {
    m_currentScreenSize = m_values.screenSize;
    m_currentScreenSizeTaken = true;
  }
  return m_currentScreenSize;
}

void AppSettings::setScreenSize(std::optional<ScreenSize> size, bool persist) {
  // Compared before the assignment. The call also marks the size as taken; otherwise the next
  // screenSize() would overwrite the new size with the saved one.
  const bool differs = size != screenSize();
  m_currentScreenSize = size;
  // Compared with the saved size, not the one in use, so a size first set without persist can be
  // saved later by passing it again. update emits changed itself, hence the return.
  if (persist && size != m_values.screenSize) {
    update([size](AppSettingsValues& v) { v.screenSize = size; });
    return;
  }
  if (differs) Q_EMIT changed();
}

void AppSettings::setRunningView(std::optional<RunningView> view) {
  m_runningView = view;
  Q_EMIT changed();
}

bool sameTemplateName(const QString& a, const QString& b) { return a.trimmed().toLower() == b.trimmed().toLower(); }

void updateKeypadTemplate(AppSettings& settings, const QString& name, const QList<std::pair<QString, QString>>& layout,
                          const std::optional<std::set<QString>>& hiddenKeys, std::optional<KeySize> keySize) {
  // update runs the function before it returns, so capturing by reference holds. Saving "pad a "
  // over "Pad A" keeps the template's place in the list but replaces all its fields, the name
  // becoming "pad a".
  settings.update([&](AppSettingsValues& v) {
    KeypadTemplate t{name.trimmed(), layout, keySize, hiddenKeys};
    QList<KeypadTemplate> list = v.keypadTemplates.value_or(QList<KeypadTemplate>());
    bool replaced = false;
    for (KeypadTemplate& existing : list) {
      if (sameTemplateName(existing.name, t.name)) {
        existing = t;
        replaced = true;
        break;
      }
    }
    if (!replaced) list.append(t);
    v.keypadTemplates = std::move(list);
  });
}
