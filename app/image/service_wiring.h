// The services of an application process: createServices builds the one AppServices container
// after the core was loaded, over the files of the data folder (library, settings, account,
// procs), and ties them together: the heartbeat lists the games running here and is rewritten
// at once when one starts or stops; a change of the other windows reaches the screens that
// count games of all windows; the wake lock follows the keepScreenOn setting. What differs by
// process mode is decided here: only the main window writes the account, watches procs for
// requests and fills in missing icons; game and emulator windows keep a read-only account that
// reloads whenever the main window rewrites account.json.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

class AppServices;
class QObject;
class SecureStorage;
class GameCore;

struct ServiceOptions {
  std::optional<QString> windowId;  // a game window's game id
  bool emulator = false;
  // The data folder; nothing: dataDirectory (tests give their own).
  std::optional<QString> dataFolder;
  // The secure storage of the account (made with the container as parent); nothing: the
  // desktop's keyring (tests give their own).
  std::function<SecureStorage*(QObject* parent)> makeSecureStorage;
};

// The services, made with the core's parent; the container owns them and lives until the
// process ends. Completes on the UI thread; never fails (the stores handle their own errors).
QFuture<AppServices*> createServices(GameCore* core, ServiceOptions options, QObject* parent = nullptr);

// The wiring of a container whose core, library, settings, account and coordinator are set
// (a coordinator without registry folder is made when none is): running games, the listeners,
// the settings of new games, the catalogue and the wake lock.
void wireServices(AppServices* services);

// "Kavrilo/1.2.0 (Linux; <the operating system's version text>)".
QString serviceUserAgent();
