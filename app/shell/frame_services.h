// What the root reads and changes of the process's services besides the account: the settings
// (theme mode, app-wide screen size), the library's size, the process mode of the window
// coordinator, and the core's dark flag, with their change notifications. The start-up builds it
// over AppServices; StandInFrameServices stands in until the settings, library, coordinator and
// core client are wired (tests, demos).
#pragma once

#include <QObject>
#include <QSize>
#include <QString>

#include <optional>

#include "shell/theme_mode.h"

class FrameServices : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(FrameServices)

 public:
  explicit FrameServices(QObject* parent = nullptr) : QObject(parent) {}
  virtual ThemeChoice themeMode() const = 0;
  // AppSettings.screenSize: the current app-wide game screen size, or none.
  virtual std::optional<QSize> screenSize() const = 0;
  // AppSettings.setScreenSize with persist; the caller fits the window (windowCalls).
  virtual void storeScreenSize(QSize size) = 0;
  virtual int libraryGameCount() const = 0;
  virtual bool isEmulator() const = 0;
  // The game id of a dedicated game window (none in the main window).
  virtual std::optional<QString> windowId() const = 0;
  // GameCore.setUiDark.
  virtual void setUiDark(bool dark) = 0;

 Q_SIGNALS:
  void settingsChanged();
  void libraryChanged();
  void runningGamesChanged();
  void coordinatorChanged();
};

class StandInFrameServices final : public FrameServices {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(StandInFrameServices)

 public:
  explicit StandInFrameServices(QObject* parent = nullptr) : FrameServices(parent) {}
  ThemeChoice themeMode() const override { return m_mode; }
  std::optional<QSize> screenSize() const override { return m_screenSize; }
  void storeScreenSize(QSize size) override;
  int libraryGameCount() const override { return m_games; }
  bool isEmulator() const override { return m_emulator; }
  std::optional<QString> windowId() const override { return m_windowId; }
  void setUiDark(bool dark) override;

  void setThemeMode(ThemeChoice mode);
  void setScreenSize(std::optional<QSize> size);
  void setLibraryGameCount(int count);
  void setMode(bool emulator, std::optional<QString> windowId);
  int uiDarkCalls() const { return m_uiDarkCalls; }
  std::optional<bool> lastUiDark() const { return m_lastUiDark; }
  int storedScreenSizes() const { return m_stored; }

 private:
  ThemeChoice m_mode = ThemeChoice::System;
  std::optional<QSize> m_screenSize;
  int m_games = 0;
  bool m_emulator = false;
  std::optional<QString> m_windowId;
  int m_uiDarkCalls = 0;
  std::optional<bool> m_lastUiDark;
  int m_stored = 0;
};
