/*
 * Keeps the service values in memory for the frame to read back. The setters that notify store
 * first and signal afterwards, so a slot reads the new value; setUiDark signals nothing and
 * records the call.
 */
#include "shell/frame_services.h"

void StandInFrameServices::storeScreenSize(QSize size) {
  ++m_stored;
  setScreenSize(size);
}

void StandInFrameServices::setUiDark(bool dark) {
  ++m_uiDarkCalls;
  m_lastUiDark = dark;
}

void StandInFrameServices::setThemeMode(ThemeChoice mode) {
  m_mode = mode;
  Q_EMIT settingsChanged();
}

void StandInFrameServices::setScreenSize(std::optional<QSize> size) {
  m_screenSize = size;
  Q_EMIT settingsChanged();
}

void StandInFrameServices::setLibraryGameCount(int count) {
  m_games = count;
  Q_EMIT libraryChanged();
}

void StandInFrameServices::setMode(bool emulator, std::optional<QString> windowId) {
  m_emulator = emulator;
  m_windowId = std::move(windowId);
  Q_EMIT coordinatorChanged();
}
