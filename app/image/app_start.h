// The start of an application process, after the runner made its window: the process mode
// (main window, a game's own window, the emulator window) from the command line, the hand-over
// of a .jar to a window that already runs (the process then ends with 0 before loading the
// core), the main window's lock, the core, the services, and the root view.
//
//   --emulator            the emulator window (a .jar argument is its first file)
//   --window <id>         the game window of that library game (--title: its title)
//   <file>.jar / --open   a library game that a live window plays: that window is asked to show
//                         it; one no window plays: this process becomes its window; a new file:
//                         handed to the live main window ("window:<path>"), else this process
//                         becomes the main window and opens it in its own window
//   (nothing)             the main window
//
// Everything runs on the UI thread as asynchronous steps, each after the one before.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "startup/app_services.h"

class GameCore;
class SecureStorage;

enum class ProcessMode { MainWindow, GameWindow, EmulatorWindow };

// The argument after the first one equal to flag; nothing when the flag is absent, last, or
// followed by an empty text.
std::optional<QString> argValue(const QStringList& arguments, const QString& flag);
// "Kavrilo.Window." and the id's letters and digits.
QString gameWindowAppId(const QString& gameId);

class AppStart final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AppStart)

 public:
  struct Hooks {
    // Builds the root view over the services (the mode is services->coordinator's).
    std::function<void(AppServices*)> runAppRoot;
    // Ends the process with the code (before any root was shown).
    std::function<void(int)> exitProcess;
    // The data folder cannot be written: the reason and the folder (the user must act).
    std::function<void(const QString& reason, const QString& folder)> dataFolderUnwritable;
    // Tests: the core to use instead of loading kavrilo_core.
    std::function<GameCore*(QObject* parent)> makeCore;
    // Tests: the data folder instead of dataDirectory.
    std::optional<QString> dataFolder;
    // Tests: the account's secure storage instead of the desktop's keyring.
    std::function<SecureStorage*(QObject* parent)> makeSecureStorage;
  };

  AppStart(QStringList arguments, Hooks hooks, QObject* parent = nullptr);

  // Runs the steps; once.
  void run();
  ProcessMode mode() const { return m_mode; }
  // Set once the services exist.
  AppServices* services() const { return m_services; }

 Q_SIGNALS:
  // The process hands its work to another window and ends (code 0).
  void handedOver();
  // The root view runs.
  void rootStarted();

 private:
  void runEmulator();
  void runWindows();
  void decideForFile(const QString& data);
  void goOn(const QString& data);
  void startServices(const QString& data);
  void afterServices(AppServices* services);
  void checkDataFolder(const QString& data);
  void startAutomaticDrops();
  void finish(int code);

  QStringList m_arguments;
  Hooks m_hooks;
  ProcessMode m_mode = ProcessMode::MainWindow;
  std::optional<QString> m_id;
  std::optional<QString> m_title;
  std::optional<QString> m_file;
  bool m_madeGameWindow = false;
  QPointer<AppServices> m_services;
  bool m_ran = false;
};
