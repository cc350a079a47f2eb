/*
 * Keeps the window's size, the UI zoom and the stored screen size in step. A zoom change goes
 * through applyUiZoom, which resizes the window and remembers in WindowState what the screen cut
 * off. A raised resize count goes the other way: in the main window it starts WindowSetup's timer,
 * and recordSize then writes the view's size back to the settings. WindowSetup::start has to run
 * before afterFirstFrame, because it puts the chosen zoom into the notifier that the first
 * applyUiZoom reads.
 */
#include "startup/window_geometry.h"

#include <QCoreApplication>
#include <QFile>

#include <cmath>

#include "base/async.h"
#include "base/file_ops.h"
#include "base/json_file_store.h"
#include "startup/ui_zoom.h"
#include "startup/window_channel.h"

namespace {


// The play window's window-size rule: rounded, width 400..8192, height 300..8192.
QSize clampRecordedSize(QSizeF size) {
  return QSize(qBound(400, int(std::lround(size.width())), 8192), qBound(300, int(std::lround(size.height())), 8192));
}

}  // namespace

WindowState& WindowState::instance() {
  // Never deleted, so it can still be used while other static objects are destroyed.
  static WindowState* state = new WindowState();
  return *state;
}

double WindowState::uiZoom() const { return uiZoomNotifier().value(); }

void WindowState::raiseWindowResizeCount() {
  ++m_resizeCount;
  Q_EMIT windowResizeCountChanged(m_resizeCount);
}

void WindowState::noteUserResized(bool maximized) {
  m_maximized = maximized;
  raiseWindowResizeCount();
}

void WindowState::reset() {
  // Both zooms go back before the notifier does, so a connected applyUiZoom finds nothing to
  // change and sends no resize.
  m_currentZoom = m_appliedZoom = 1.0;
  uiZoomNotifier().setValue(1.0);
  m_maximized = false;
  m_resizeCount = 0;
  m_viewSize = {};
  m_zoomShortfall.reset();
}

QSizeF displayLogicalSize() {
  const WindowState& s = WindowState::instance();
  const QSizeF view = s.viewLogicalSize();
  // Without a view size provider the result is negative, which recordSize turns away.
  return view / s.currentUiZoom();
}

QFuture<void> applyMinWindowSize(bool mainWindow) { return setWindowMinSize(400, mainWindow ? 300 + 58 + 42 : 300 + 58); }

QFuture<void> applyUiZoom(bool mainWindow, bool initial) {
  WindowState& s = WindowState::instance();
  const double z = s.uiZoom();
  if (z == s.appliedZoom()) return readyFuture();
  const double old = s.appliedZoom();
  s.setAppliedZoom(z);
  s.setCurrentUiZoom(z);
  applyMinWindowSize(mainWindow);
  // A maximised window keeps its size, but its logical size has changed with the zoom, so this
  // counts as a resize.
  if (s.windowMaximized()) {
    s.raiseWindowResizeCount();
    return readyFuture();
  }
  // The content's size in the application's logical px; after a zoom the screen cut short,
  // and no resize since, the size the window was meant to keep.
  QSizeF logical = s.viewLogicalSize() / old;
  // Example: 800 × 600 at zoom 2 asks for 1600 × 1200 and gets 1600 × 1000, so got is 800 × 500.
  // Back at zoom 1 the view still measures 800 × 500, and 800 × 600 is asked for again.
  if (const std::optional<WindowState::ZoomShortfall>& cut = s.zoomShortfall();
      cut && std::abs(cut->got.width() - logical.width()) <= 2 && std::abs(cut->got.height() - logical.height()) <= 2)
    logical = cut->meant;
  s.setZoomShortfall(std::nullopt);
  const QSizeF asked = logical * z;
  return invokeSetSize(true, asked.width(), asked.height()).then(uiThreadContext(), [asked, logical, z, initial](const std::optional<QSizeF>& got) {
    if (!got) return;
    WindowState& state = WindowState::instance();
    const bool cutShort = std::abs(got->width() - asked.width()) > 2 || std::abs(got->height() - asked.height()) > 2;
    // Another zoom may have been applied while the answer was under way; this shortfall would then
    // be measured at the wrong zoom.
    if (cutShort && state.appliedZoom() == z) state.setZoomShortfall(WindowState::ZoomShortfall{logical, *got / z});
    if (cutShort && !initial) state.raiseWindowResizeCount();
  });
}

QFuture<void> recordUserWindowSize(ScreenSizeSettings* settings, QSize size) {
  // Takes effect in this process at once; it is saved only after the answer, and only if no other
  // size was set meanwhile.
  settings->setScreenSize(size, false);
  return isWindowFilled().then(uiThreadContext(), [settings, size](bool filled) {
    if (!filled && settings->screenSize() == size) settings->setScreenSize(size, true);
  });
}

// Example: stored 800 × 600, asked 800 × 700, got 800 × 650: 50 px are lost, so the height becomes
// 550. Losses of up to 2 px are ignored.
QSize fitSavedSize(QSize stored, QSizeF asked, std::optional<QSizeF> got) {
  if (!got) return stored;
  QSize fitted = stored;
  const double lostWidth = asked.width() - got->width();
  const double lostHeight = asked.height() - got->height();
  if (lostWidth > 2) fitted.setWidth(qMax(400, int(std::floor(stored.width() - lostWidth))));
  if (lostHeight > 2) fitted.setHeight(qMax(300, int(std::floor(stored.height() - lostHeight))));
  return fitted;
}

QFuture<void> restoreSavedWindowSize(ScreenSizeSettings* settings, bool persist) {
  const std::optional<QSize> s = settings->screenSize();
  if (!s) return readyFuture();
  const QSizeF asked(s->width(), s->height() + 100);
  return setWindowSize(asked.width(), asked.height(), true).then(uiThreadContext(), [settings, persist, s, asked](const std::optional<QSizeF>& got) {
    const QSize fitted = fitSavedSize(*s, asked, got);
    if (fitted != *s && settings->screenSize() == s) settings->setScreenSize(fitted, persist);
  });
}

std::optional<QSizeF> savedWindowSize(const QString& windowSizesFile, const QString& gameId) {
  if (windowSizesFile.isEmpty()) return std::nullopt;
  // Read as every data file is: a pipe or a device under the name is refused without waiting.
  QByteArray bytes;
  try {
    if (!pathExists(windowSizesFile)) return std::nullopt;
    bytes = readDataFile(windowSizesFile, kMaxWindowSizesBytes);
  } catch (const FileSystemError&) {
    return std::nullopt;
  }
  // The same JSON library as its writer (play/window_sizes.cpp).
  const Json sizes = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
  // Malformed JSON does not throw here: it parses to a discarded value, which is not an object
  // either.
  if (!sizes.is_object()) return std::nullopt;
  const auto entry = sizes.find(gameId.toStdString());
  if (entry == sizes.end() || !entry->is_array() || entry->size() != 2) return std::nullopt;
  const Json& width = (*entry)[0];
  const Json& height = (*entry)[1];
  if (!width.is_number() || !height.is_number()) return std::nullopt;
  return QSizeF(width.get<double>(), height.get<double>());
}

WindowSetup::WindowSetup(Hooks hooks, QObject* parent) : QObject(parent), m_hooks(std::move(hooks)) {
  m_recorder.setSingleShot(true);
  m_recorder.setInterval(200);
  connect(&m_recorder, &QTimer::timeout, this, [this] { recordSize(); });
}

void WindowSetup::start(std::optional<double> zoomSetting) {
  WindowState& s = WindowState::instance();
  s.setCurrentUiZoom(1.0);
  uiZoomNotifier().setValue(zoomSetting.value_or(1.0));
  const bool mainWindow = m_hooks.mainWindow;
  // Connected after the notifier got its first value, so the initial zoom waits for
  // afterFirstFrame.
  connect(&uiZoomNotifier(), &UiZoomNotifier::changed, this, [mainWindow] { applyUiZoom(mainWindow, false); });
  // Each start restarts the 200 ms, so a drag with many size changes is recorded once, after the
  // last.
  if (mainWindow) connect(&s, &WindowState::windowResizeCountChanged, this, [this] { m_recorder.start(); });
}

QFuture<void> WindowSetup::afterFirstFrame() {
  // Needed even though applyUiZoom sets the minimum too: at an unchanged zoom that returns early.
  applyMinWindowSize(m_hooks.mainWindow);
  QFuture<void> zoomed = applyUiZoom(m_hooks.mainWindow, true);
  if (!m_hooks.mainWindow || !m_hooks.settings) return zoomed;
  return restoreSavedWindowSize(m_hooks.settings);
}

QFuture<void> WindowSetup::recordSize() {
  const QSizeF size = displayLogicalSize();
  if (m_hooks.rootShown && !m_hooks.rootShown()) return readyFuture();
  if (size.width() <= 0 || size.height() <= 0) return readyFuture();
  if (m_hooks.playPageInMainWindow && m_hooks.playPageInMainWindow()) return readyFuture();
  if (!m_hooks.settings || !m_hooks.settings->screenSize()) return readyFuture();
  // Takes off the 100 px that restoreSavedWindowSize adds: 800 × 700 is recorded as 800 × 600.
  return recordUserWindowSize(m_hooks.settings, clampRecordedSize(QSizeF(size.width(), size.height() - 100)));
}
