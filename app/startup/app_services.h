// The one services container of an application process: made by the start-up before the root
// view, never replaced, alive until the process exits. Screens reach it only through the
// root's service scope. Each service is a QObject change notifier (a `changed()` signal) that
// pages listen to; the container owns them.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPointer>

#include <optional>

class GameCore;
class LibraryStore;
class WindowCoordinator;
class AppSettings;
class RunningGames;
class AccountController;
class DeviceIdentityLoader;
class CatalogueSync;
class GameLauncher;
class PlayWindowChrome;
class WindowState;

class AppServices final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AppServices)

 public:
  explicit AppServices(QObject* parent = nullptr);

  GameCore* core = nullptr;                // the native core or its fallback
  LibraryStore* library = nullptr;         // the library over library/library.json
  WindowCoordinator* coordinator = nullptr;  // heartbeat, registry view, requests, file queue
  QFuture<void> deviceIdentityReady;       // the device identity was handed to the core
  QFuture<void> iconsFilled;               // the start's recovery of games from a library file set aside, then (main window) the fill of missing game icons
  AppSettings* settings = nullptr;         // the settings over prefs.json
  RunningGames* runningGames = nullptr;    // the games running in this process
  AccountController* account = nullptr;    // the account state (read-only outside the main window)
  // The account's first load (its cache file, then the stored tokens): the window does not wait
  // for it, since a keyring may take seconds to answer; what needs the tokens does.
  QFuture<void> accountLoaded;
  DeviceIdentityLoader* deviceIdentity = nullptr;  // this PC's identity, looked up once
  // The catalogue synchroniser: made on first use (the wiring uses it once, so it exists from
  // the start), kept for the process. Defined by the library (library/catalogue_sync.cpp).
  CatalogueSync* catalogue();
  CatalogueSync* catalogueSlot = nullptr;
  // The account's lastSyncAt for which the automatic catalogue sync was last triggered.
  std::optional<QDateTime> lastSyncSeen;
  // The window's process-wide geometry state (zoom, maximised, resize count); the process's own
  // unless a test gives another.
  WindowState* windowState = nullptr;

  // Ways up, implemented by higher folders and handed in by the composition root (image/):
  // opening a library game in the main window or its own window (the play window's), and what
  // a game's own window shows around its play page (the shell's top bar and site links).
  GameLauncher* launcher = nullptr;
  PlayWindowChrome* playChrome = nullptr;
};
