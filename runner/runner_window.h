// The one top-level window of a runner process. It hosts the application's root widget as its
// only child (filling the client area), stays hidden until that widget has drawn its first
// frame, applies the minimum size the application asks for, and turns the user's resizes,
// files dropped on it and files handed over by a second launch into channel events. A drop
// gives the local files' paths and, for an address that is no local file, its text, in the
// order of the drop; the drag reaches the window wherever the root widget leaves it. Sizes are
// Qt's logical pixels, which the device pixel ratio of each screen scales.
//
// Programmatic resizes (the channel's setSize, a screen change) never count as the user's:
// the window remembers the size it was given, and size changes on the way to it (the window
// manager restoring a maximised window first, say) send nothing.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "command_line.h"

class QVBoxLayout;

class RunnerWindow final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(RunnerWindow)

 public:
  // Sends an event of the window channel ("userResized", "openWith", "dropFiles").
  using EventSink = std::function<void(const QString& method, const QVariant& argument)>;

  explicit RunnerWindow(const RunnerCommandLine& commandLine, QWidget* parent = nullptr);
  ~RunnerWindow() override;

  // Events go out only while a sink is set (the channel is open).
  void SetEventSink(EventSink sink);
  bool HasEventSink() const { return bool(m_sink); }

  // Takes the application's root widget and shows the window.
  void SetRootWidget(QWidget* root);
  QWidget* RootWidget() const { return m_root; }

  // The last client size the window reported or was given, in logical px.
  QSize LastClientSize() const { return m_lastClientSize; }

  // Resizes the client area to `client` logical px (restoring a maximised window first); with
  // `onScreen` the window is also moved and shrunk into the work area of its screen. Sends no
  // "userResized". The size is never below 1 px a side nor below the minimum client size
  // (the window system hides a window asked to have no area). Nothing when the window is
  // minimised or got no area.
  struct SizeResult {
    double width = 0;
    double height = 0;
    bool maximized = false;
  };
  std::optional<SizeResult> SetClientSizeProgrammatically(QSize client, bool onScreen);

  // The minimum client size in logical px; nothing set unless both sides are above 0.
  void SetMinimumClientSize(double width, double height);
  QSize MinimumClientSize() const;

  // Fits an outer rectangle (position and size of the frame) into the work area of the
  // window's screen: shrunk to it, then pushed inside. False when there is no screen.
  bool ClampToWorkArea(QPoint& framePos, QSize& frameSize) const;

  // A file handed over by a second launch: sends "openWith"; false when the channel is not
  // open (the sender then opens its own window).
  bool TakeHandOver(const QString& path);

  // Restores the window when minimised and brings it to the front with the keyboard focus.
  void BringToForeground();
  void SetTopmost(bool on);
  bool IsTopmost() const;
  bool IsFilled() const;

  // Called once when the window was first drawn on screen.
  void SetFirstFrameCallback(std::function<void()> callback) { m_firstFrame = std::move(callback); }
  // Called when the window closed (quit on close).
  void SetClosedCallback(std::function<void()> callback) { m_closed = std::move(callback); }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ScheduleSizeCheck();
  void CheckSize();
  void ApplyMinimumSize();
  QSize AtLeastMinimum(QSize client) const;
  void Send(const QString& method, const QVariant& argument);

  EventSink m_sink;
  QVBoxLayout* m_layout = nullptr;
  QPointer<QWidget> m_root;
  QSize m_lastClientSize;
  QSize m_minimumClient;           // (0, 0): none
  std::optional<QSize> m_resizingTo;  // a programmatic restore still settling
  QTimer m_settleTimer;
  bool m_programmatic = false;
  bool m_sizeCheckQueued = false;
  bool m_firstFrameSeen = false;
  bool m_topmost = false;
  std::function<void()> m_firstFrame;
  std::function<void()> m_closed;
};

// The program's own icon (drawn, in the usual sizes).
QIcon RunnerIcon();
