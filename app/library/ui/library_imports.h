// The main window's ways of bringing jars in and showing them: picking and importing .jar files
// (the runner's dialog, Qt's as fallback; the overwrite question and the summary toast drawn by
// the shell), opening a .jar path handed to the window (drops, open-with, request files), and
// opening a game in a window of its own. One per home, owned by it. UI thread only.
#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include "library/game_entry.h"
#include "library/jar_import.h"

class AppServices;

class LibraryImports final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(LibraryImports)

 public:
  // context: the widget whose window shows the dialogs and toasts.
  LibraryImports(AppServices* services, QWidget* context);
  ~LibraryImports() override;

  // The pickers (tests put their own in; null goes back to the real ones).
  void setPickers(WindowJarPicker* runner, PlatformJarPicker* platform);

  // Picks .jar files and imports them one after another, then one summary toast.
  QFuture<void> importPickedJars();
  // A path handed to the main window: an identical library jar opens as it is, another is
  // imported (asking about a game of the same MIDlet name) and opened; a missing file or a
  // file that is no game ends with the error toast. Never fails.
  QFuture<void> openFile(QWidget* context, const QString& path, bool ownWindow);
  JarImporter& importer() { return *m_importer; }

 private:
  QFuture<void> openTask(QPointer<QWidget> context, QString path, bool ownWindow);

  QPointer<AppServices> m_services;
  QPointer<QWidget> m_context;
  std::unique_ptr<JarInspector> m_inspector;
  std::unique_ptr<ImportDialogs> m_dialogs;
  std::unique_ptr<WindowJarPicker> m_runnerPicker;
  std::unique_ptr<PlatformJarPicker> m_platformPicker;
  WindowJarPicker* m_runner = nullptr;
  PlatformJarPicker* m_platform = nullptr;
  std::unique_ptr<JarImporter> m_importer;
};

// Shows the game in the main window's play page when the gate lets it open here.
void playLibraryGame(QWidget* context, const GameEntry& entry);
// Stops the game here first, then (when the gate passes) opens or focuses its own window; the
// toast "Đang Mở Cửa Sổ Riêng: <name>" or "Không Mở Được Cửa Sổ Riêng".
QFuture<void> openGameInOwnWindow(QWidget* context, const GameEntry& entry);
