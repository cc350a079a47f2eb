// The main window's way with a .jar path handed to it (the shell's open-with, drops, request
// files of other windows, the path given at start-up): an identical jar already in the library
// opens its game; a new one is imported first (asking about a game of the same MIDlet name) and
// the import summed up in a toast; the game then plays in the main window's play page, or in a
// window of its own when the file asked for one. A file that is missing or no game ends in a
// toast. Everything that goes on after a wait checks that the screen is still there.
// UI thread only.
#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "library/game_entry.h"

class AppServices;
class JarImporter;

class MainWindowFiles final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(MainWindowFiles)

 public:
  // context: the main window's page stack (or a widget inside it); the object lives as its child.
  MainWindowFiles(AppServices* services, QWidget* context);
  ~MainWindowFiles() override;

  // openFileInMainWindow; never fails for a file that is no game (a toast says so).
  QFuture<void> openFile(QString path, bool ownWindow);

  // Installs openFile as the window coordinator's opener and opens the file that waited for it.
  void install();

 private:
  class Dialogs;
  class Inspector;
  QFuture<void> openTask(QPointer<QWidget> context, QString path, bool ownWindow);

  QPointer<AppServices> m_services;
  QPointer<QWidget> m_context;
  std::unique_ptr<Dialogs> m_dialogs;
  std::unique_ptr<Inspector> m_inspector;
  JarImporter* m_importer = nullptr;
};

// The game moves to a window of its own: stopped here first when it runs here, then, when the
// gate lets it open, its window is started (or focused); the toast says which.
QFuture<void> openGameInOwnWindow(QWidget* context, GameEntry game);
inline constexpr char16_t kOwnWindowOpeningText[] = u"Đang Mở Cửa Sổ Riêng: ";
inline constexpr char16_t kOwnWindowFailedText[] = u"Không Mở Được Cửa Sổ Riêng";
