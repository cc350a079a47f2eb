// The first view of every application process. It places the service scope over the window,
// follows the theme mode (light, dark, or the desktop's) and the UI zoom, chooses the home by
// the process mode, and in the main window puts the top bar above the home and the stats bar
// below it. Everything it shows lives in the root overlay inside the zoom view, so dialogs,
// menus and toasts follow the zoom and stay within the window.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "kit/menu_model.h"

class AppServices;
class FrameServices;
class OverlayHost;
struct RefusedDrop;
class PageStack;
class ScreenSizePanel;
class StatsBar;
class TopBar;
class UiZoomView;
class WindowState;

// The homes and the main window's bar content, given by the subsystems that build them; each
// left empty shows a stand-in view until its screen exists.
struct RootHomes {
  std::function<QWidget*()> homeShell;
  std::function<QWidget*()> emulatorHome;
  std::function<QWidget*(const QString& gameId)> playPage;
  std::function<QList<AppMenu>()> mainMenus;
  std::function<QList<MenuAction>()> mainActions;
  // The status button's click in the main window (the account tab).
  std::function<void()> onAccountTap;
  // The user closes the main window (its × or Alt+F4): true lets it close; false keeps it open
  // (the home then asks and ends the process itself).
  std::function<bool()> mayClose;
  // Another window asks the emulator window to close (it deletes the game shown there): true
  // when the window let its game go instead and stays open at its drop screen.
  std::function<bool()> letGameGo;
};

class AppRoot final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AppRoot)

 public:
  AppRoot(AppServices* services, FrameServices* frame, RootHomes homes, QWidget* parent = nullptr);
  ~AppRoot() override;

  AppServices* services() const { return m_services; }
  OverlayHost* overlay() const { return m_overlay; }
  UiZoomView* zoomView() const { return m_zoom; }
  QWidget* home() const { return m_home; }
  // The main window's navigation: the home first, pages (a game's play page) pushed over it;
  // nullptr in game and emulator windows.
  PageStack* pageStack() const { return m_pages; }
  // The main window's bars; nullptr in game and emulator windows.
  TopBar* topBar() const { return m_topBar; }
  StatsBar* statsBar() const { return m_statsBar; }
  bool isDark() const;
  bool isMainWindow() const;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void applyFrame(bool animate);
  void scheduleTopBar();
  void rebuildTopBar();
  void rebuildBottomBar();

  AppServices* m_services;
  WindowState* m_windowState = nullptr;  // the services' window state, which takes the view size
  QPointer<FrameServices> m_frame;
  RootHomes m_homes;
  OverlayHost* m_overlay;
  UiZoomView* m_zoom;
  QWidget* m_home = nullptr;
  PageStack* m_pages = nullptr;
  TopBar* m_topBar = nullptr;
  StatsBar* m_statsBar = nullptr;
  QPointer<ScreenSizePanel> m_appPanel;
  std::optional<bool> m_lastDark;
  bool m_topBarPending = false;
  QPointer<QWidget> m_watchedWindow;
};

// A placeholder home for a screen that later work builds: its name on the page background.
QWidget* makeStandInView(const QString& title, const QString& subtitle);

// What of a drop on the window is not opened, as a toast over the context's window: an error
// when the drop opened nothing, a warning beside the files it opened.
void showRefusedDropToast(QWidget* context, const QList<RefusedDrop>& refused, bool openedSome);
