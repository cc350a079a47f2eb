// AppSettings: the application-wide settings of one process over prefs.json in the data folder
// (theme, keep-awake, statistics, auto-sleep, keypad, UI zoom, PC key map, app-wide screen size,
// library sort, keypad templates, the default keypad of new games). A change is written at once
// (the whole file, from this process's memory; the last writer wins) and reaches the other
// windows through the folder watch, which reloads and notifies. An unreadable file at start-up
// blocks writes until a load succeeds, so the user's file is never replaced by defaults. A value
// of the wrong type in the file reads as that field's default (logged), never failing the load.
// UI thread only.
#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "library/game_settings.h"
#include "base/json_file_store.h"

enum class ThemeMode { system, light, dark };
enum class LibrarySort { fixed, name, recent };
enum class HideAction { keepRunning, exitAll };
enum class RunningView { grid, list };

// One assignment of the PC key map: the phone key's id and the PC key's name shown to the user.
struct KeyBinding {
  QString k;
  QString n;
  // Only an object whose "k" is a text; "n" is converted to text ("" when missing).
  static std::optional<KeyBinding> fromJson(const Json& value);
  Json toJson() const;
  bool operator==(const KeyBinding&) const = default;
};

// A saved keypad layout.
struct KeypadTemplate {
  QString name;
  QList<std::pair<QString, QString>> layout;  // in insertion order
  std::optional<KeySize> keySize;
  std::optional<std::set<QString>> hiddenKeys;
  // Only an object whose "name" is a text. A "layout" that is no object reads as empty (logged).
  static std::optional<KeypadTemplate> fromJson(const Json& value);
  Json toJson() const;
  bool operator==(const KeypadTemplate&) const = default;
};

struct ScreenSize {
  int width = 0;
  int height = 0;
  bool operator==(const ScreenSize&) const = default;
};

// The stored settings, read directly by the screens that use them.
struct AppSettingsValues {
  ThemeMode themeMode = ThemeMode::system;
  bool keepScreenOn = false;
  bool showStats = false;
  std::optional<bool> autoSleep;   // written as true when unset
  std::optional<bool> keypadOn;    // written as false when unset
  std::optional<double> uiZoom;    // 1.0..4.0; written as 1.0 when unset
  std::optional<std::map<qint64, KeyBinding>> keyMap;  // physical key code -> binding
  std::optional<ScreenSize> screenSize;                 // the saved app-wide screen size
  LibrarySort librarySort = LibrarySort::fixed;
  std::optional<QList<KeypadTemplate>> keypadTemplates;  // none counts as empty
  std::optional<HideAction> hideAction;                  // written as keepRunning when unset
  std::optional<GameSettings> keypadDefault;             // the keypad of new games
  bool operator==(const AppSettingsValues&) const = default;
};

class AppSettings final : public QObject {
  Q_OBJECT

 public:
  explicit AppSettings(JsonFileStore file, QObject* parent = nullptr);
  ~AppSettings() override;
  Q_DISABLE_COPY_MOVE(AppSettings)

  const AppSettingsValues& values() const { return m_values; }
  const JsonFileStore& fileStore() const { return m_file; }

  // Start-up, and again on every change the watch sees. An unreadable file is logged
  // "Không đọc được cài đặt: " and leaves the values; the first such failure blocks writes.
  QFuture<void> load();
  // Reloads and notifies 300 ms after another process (or this one) rewrote the file.
  void watchFile();
  // Applies the change, notifies, and (unless writes are blocked) writes the file without
  // waiting; a failed write is logged.
  void update(const std::function<void(AppSettingsValues&)>& change);
  bool writesBlocked() const { return m_writesBlocked.value_or(false); }
  // The object update writes.
  Json toJson() const;

  // The app-wide game screen size in use in this process: the saved one until setScreenSize.
  std::optional<ScreenSize> screenSize();
  // Sets the size in use; with persist and a value other than the saved one also saves it.
  void setScreenSize(std::optional<ScreenSize> size, bool persist = true);

  // The running-games page's view, in memory only (none means grid).
  std::optional<RunningView> runningView() const { return m_runningView; }
  void setRunningView(std::optional<RunningView> view);

  // The write the last update started (tests wait on it).
  QFuture<void> lastWrite() const { return m_lastWrite; }
  JsonFileWatch* fileWatch() const { return m_watch.get(); }

 Q_SIGNALS:
  void changed();

 private:
  QFuture<void> loadTask();
  void assignFrom(const Json& object);

  JsonFileStore m_file;
  AppSettingsValues m_values;
  std::optional<bool> m_writesBlocked;  // unset until the first load ends
  std::optional<ScreenSize> m_currentScreenSize;
  bool m_currentScreenSizeTaken = false;
  std::optional<RunningView> m_runningView;
  std::unique_ptr<JsonFileWatch> m_watch;
  QFuture<void> m_lastWrite;
};

// Both trimmed and lower-cased, then equal.
bool sameTemplateName(const QString& a, const QString& b);
// Adds a template, or replaces the first of the same name (sameTemplateName), and writes.
void updateKeypadTemplate(AppSettings& settings, const QString& name, const QList<std::pair<QString, QString>>& layout,
                          const std::optional<std::set<QString>>& hiddenKeys, std::optional<KeySize> keySize);

QString themeModeName(ThemeMode mode);
QString librarySortName(LibrarySort sort);
QString hideActionName(HideAction action);
