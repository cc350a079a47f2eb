// What the application root reads of the process's services (FrameServices) over the real
// AppServices: the settings' theme mode and app-wide screen size, the library's size, the
// coordinator's process mode and the core's dark flag, with their change notifications.
#pragma once

#include <QPointer>

#include "shell/frame_services.h"
#include "startup/window_geometry.h"

class AppServices;

class ServicesFrame final : public FrameServices, public ScreenSizeSettings {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ServicesFrame)

 public:
  explicit ServicesFrame(AppServices* services, QObject* parent = nullptr);

  ThemeChoice themeMode() const override;
  std::optional<QSize> screenSize() const override;
  void storeScreenSize(QSize size) override;
  int libraryGameCount() const override;
  bool isEmulator() const override;
  std::optional<QString> windowId() const override;
  void setUiDark(bool dark) override;

  // ScreenSizeSettings, for the window geometry.
  void setScreenSize(std::optional<QSize> size, bool persist) override;

 private:
  QPointer<AppServices> m_services;
};

// Connects the shell's calls on its own window (startup/window_calls.h) to the window channel
// over these services: the statistics bar's process figures, fitting the window to the stored
// screen size, showing the main window. Until this runs the bars get no answer at all.
void connectWindowCalls(AppServices* services);
