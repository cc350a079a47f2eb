/*
 * Answers the root view's questions by reading the live service container at each call, keeping no
 * copy, and passes the services' change signals on as its own so that readers know when to ask
 * again. A container or service that is gone yields a neutral answer instead of a failure.
 * connectWindowCalls makes a further frame, owned by the container, for the window calls it
 * installs.
 */
#include "image/services_frame.h"

#include <QCoreApplication>

#include "library/app_settings.h"
#include "library/library_store.h"
#include "startup/app_services.h"
#include "core_client/game_core.h"
#include "startup/window_calls.h"
#include "startup/running_games.h"
#include "startup/window_channel.h"
#include "startup/window_coordinator.h"

// The container must not be null here, though each service in it may be. The connections are made
// once, so a service put into the container later sends nothing through this frame: wireServices
// has to set runningGames first.
ServicesFrame::ServicesFrame(AppServices* services, QObject* parent) : FrameServices(parent), m_services(services) {
  if (services->settings) connect(services->settings, &AppSettings::changed, this, &FrameServices::settingsChanged);
  if (services->library) connect(services->library, &LibraryStore::changed, this, &FrameServices::libraryChanged);
  if (services->runningGames) connect(services->runningGames, &RunningGames::changed, this, &FrameServices::runningGamesChanged);
  if (services->coordinator) connect(services->coordinator, &WindowCoordinator::changed, this, &FrameServices::coordinatorChanged);
}

ThemeChoice ServicesFrame::themeMode() const {
  if (!m_services || !m_services->settings) return ThemeChoice::System;
  // The value crosses over through its text name, so a mode must carry the same name on both
  // sides.
  return themeModeFromText(themeModeName(m_services->settings->values().themeMode));
}

std::optional<QSize> ServicesFrame::screenSize() const {
  if (!m_services || !m_services->settings) return std::nullopt;
  const std::optional<ScreenSize> size = m_services->settings->screenSize();
  if (!size) return std::nullopt;
  return QSize(size->width, size->height);
}

void ServicesFrame::setScreenSize(std::optional<QSize> size, bool persist) {
  if (!m_services || !m_services->settings) return;
  std::optional<ScreenSize> value;
  if (size) value = ScreenSize{size->width(), size->height()};
  m_services->settings->setScreenSize(value, persist);
}

void ServicesFrame::storeScreenSize(QSize size) { setScreenSize(size, true); }

int ServicesFrame::libraryGameCount() const {
  return m_services && m_services->library ? int(m_services->library->games().size()) : 0;
}

bool ServicesFrame::isEmulator() const { return m_services && m_services->coordinator && m_services->coordinator->isEmulator(); }

std::optional<QString> ServicesFrame::windowId() const {
  if (!m_services || !m_services->coordinator || m_services->coordinator->isEmulator()) return std::nullopt;
  return m_services->coordinator->windowId();
}

void ServicesFrame::setUiDark(bool dark) {
  if (m_services && m_services->core) m_services->core->setUiDark(dark);
}

void connectWindowCalls(AppServices* services) {
  QPointer<ServicesFrame> screen(new ServicesFrame(services, services));
  QPointer<WindowCoordinator> coordinator(services->coordinator);
  // The calls outlive this function and may outlive the services, so they capture guarded pointers
  // and do nothing once the target is gone.
  WindowCalls calls;
  calls.queryProcessStats = [] {
    // The answer is converted on the application object's thread, and a failed measurement stays
    // absent rather than turning into zeros.
    return queryProcessStats().then(QCoreApplication::instance(), [](const std::optional<ProcessStats>& s) {
      return s ? std::optional<ProcessFigures>(ProcessFigures{s->cpu, s->ram}) : std::nullopt;
    });
  };
  calls.restoreSavedWindowSize = [screen](bool persist) {
    if (screen) restoreSavedWindowSize(screen, persist);
  };
  calls.showMainWindow = [coordinator] {
    if (coordinator) showMainWindow(coordinator);
  };
  setWindowCalls(std::move(calls));
}
