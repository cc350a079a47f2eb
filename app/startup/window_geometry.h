// The window geometry of an application process: the UI zoom, which scales the window
// together with its content; the minimum window size; the main window's size, which follows
// the app-wide game screen size of the settings (content = screen size + 100 px of height);
// and the saved sizes of games' own windows (window-sizes.json).
//
// WindowState holds the process-wide values: the zoom the sizes are multiplied by, the last
// maximised state the runner reported, and the counter raised whenever the window's size
// changed for another reason than this process's own request. The zoom chosen by the user has
// one home, uiZoomNotifier, which the content's scale and the window's size both follow.
// All on the UI thread; a geometry step reads the settings again after each answer of the
// runner and changes nothing when another step got there first.
#pragma once

#include <QFuture>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QTimer>

#include <functional>
#include <optional>

class WindowState final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(WindowState)

 public:
  explicit WindowState(QObject* parent = nullptr) : QObject(parent) {}
  static WindowState& instance();

  double currentUiZoom() const { return m_currentZoom; }
  void setCurrentUiZoom(double zoom) { m_currentZoom = zoom; }
  // The zoom chosen (uiZoomNotifier's value).
  double uiZoom() const;
  // The zoom last applied to the window.
  double appliedZoom() const { return m_appliedZoom; }
  void setAppliedZoom(double zoom) { m_appliedZoom = zoom; }
  bool windowMaximized() const { return m_maximized; }
  void setWindowMaximized(bool maximized) { m_maximized = maximized; }
  int windowResizeCount() const { return m_resizeCount; }
  void raiseWindowResizeCount();
  // The runner's "userResized" event.
  void noteUserResized(bool maximized);
  // The content size of the window's view in logical px (its physical size ÷ its device
  // pixel ratio); installed by the root. Empty when none is installed.
  void setViewSizeProvider(std::function<QSizeF()> provider) { m_viewSize = std::move(provider); }
  // The last zoom the window could not fully follow (the screen cut it short): the logical size
  // the window was meant to keep and the logical size it got. A zoom from there starts from the
  // size it was meant to have, so zooming back gives the window its size from before.
  struct ZoomShortfall {
    QSizeF meant;
    QSizeF got;
  };
  const std::optional<ZoomShortfall>& zoomShortfall() const { return m_zoomShortfall; }
  void setZoomShortfall(std::optional<ZoomShortfall> s) { m_zoomShortfall = std::move(s); }
  QSizeF viewLogicalSize() const { return m_viewSize ? m_viewSize() : QSizeF(); }
  // Back to the start of a process (tests).
  void reset();

 Q_SIGNALS:
  void windowResizeCountChanged(int count);

 private:
  double m_currentZoom = 1.0;
  double m_appliedZoom = 1.0;
  bool m_maximized = false;
  int m_resizeCount = 0;
  std::function<QSizeF()> m_viewSize;
  std::optional<ZoomShortfall> m_zoomShortfall;
};

// What the geometry needs of the application settings: the app-wide game screen size, which
// may be changed for this process only or also saved.
class ScreenSizeSettings {
 public:
  virtual ~ScreenSizeSettings() = default;
  virtual std::optional<QSize> screenSize() const = 0;
  virtual void setScreenSize(std::optional<QSize> size, bool persist) = 0;
};

// The view's size in logical px ÷ the current UI zoom.
QSizeF displayLogicalSize();
// 400 × 400 in the main window, 400 × 358 in game and emulator windows, before the zoom.
QFuture<void> applyMinWindowSize(bool mainWindow);
// Scales the window to the zoom setting when it changed (see WindowSetup).
QFuture<void> applyUiZoom(bool mainWindow, bool initial);
// The size as the current screen size now, saved unless the window is filled.
QFuture<void> recordUserWindowSize(ScreenSizeSettings* settings, QSize size);
// Resizes the window to the screen size (+100 px of height) and shrinks the stored size by
// what the screen did not give.
QFuture<void> restoreSavedWindowSize(ScreenSizeSettings* settings, bool persist = false);
QSize fitSavedSize(QSize stored, QSizeF asked, std::optional<QSizeF> got);
// The size saved for a game's own window in window-sizes.json, read synchronously.
std::optional<QSizeF> savedWindowSize(const QString& windowSizesFile, const QString& gameId);
// window-sizes.json holds two numbers per game: a larger file is refused.
inline constexpr qint64 kMaxWindowSizesBytes = qint64(4) << 20;

// The window set-up of the application root: follows the zoom setting, records the main
// window's size after each size change it did not ask for, and sizes the window after the
// first frame.
class WindowSetup final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(WindowSetup)

 public:
  struct Hooks {
    bool mainWindow = true;
    ScreenSizeSettings* settings = nullptr;
    std::function<bool()> rootShown;            // false once the root is gone
    std::function<bool()> playPageInMainWindow;  // a play page has its window hooks registered
  };

  WindowSetup(Hooks hooks, QObject* parent = nullptr);

  // At the root's start: uiZoomNotifier from the uiZoom setting (1.0 when not set); every
  // later change of it scales the window.
  void start(std::optional<double> zoomSetting);
  // After the root's first frame: minimum size, initial zoom, the main window's saved size.
  QFuture<void> afterFirstFrame();
  // The main window's size recorder, as it runs after its quiet time.
  QFuture<void> recordSize();
  // The quiet time after the last size change (200 ms; tests make it shorter).
  void setRecorderDelay(int ms) { m_recorder.setInterval(ms); }
  bool recorderPending() const { return m_recorder.isActive(); }

 private:
  Hooks m_hooks;
  QTimer m_recorder;
};
