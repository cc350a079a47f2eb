// The GameCore of a process whose kavrilo_core could not be loaded. Its sessions are
// PlaceholderSessions: a test scene drawn in the application (a checkerboard field, a road
// with moving dashes, a bouncing block, a player square moved by the arrow keys or the
// pointer, and bars with two soft keys), so that the play window works without the engine.
// Jars are read by the application itself through the reader the game library installs.
#pragma once

#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

#include <functional>

#include "base/async.h"
#include "core_client/game_core.h"

class PlaceholderSession final : public CoreSession {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PlaceholderSession)

 public:
  using Clock = std::function<qint64()>;  // milliseconds since the session was made

  // The timer fires every round(1000 / clamp(fps, 1, 60)) ms. clock replaces the session's
  // stopwatch (tests fix the time); without a timer the scene moves only on tick().
  PlaceholderSession(int width, int height, int fps, Clock clock = {}, bool startTimer = true);
  ~PlaceholderSession() override;

  void keyDown(int key) override;
  void keyUp(int key) override;
  void pointer(PointerPhase phase, int x, int y) override;
  void resize(int width, int height) override;
  void setPaused(bool paused) override { m_paused = paused; }
  void setVisible(bool visible) override { m_visible = visible; }
  void setSoundOn(bool) override {}
  CoreSessionStats stats() override;
  std::optional<UiScreenState> uiScreen(int) override { return std::nullopt; }
  std::optional<QByteArray> uiImage(int) override { return std::nullopt; }
  void uiAction(int, int, int, const std::optional<QString>&) override {}
  QFuture<void> dispose() override;

  // One timer firing.
  void tick();
  int intervalMs() const { return m_interval; }
  int width() const { return m_width; }
  int height() const { return m_height; }
  double playerX() const { return m_playerX; }
  double playerY() const { return m_playerY; }
  double flash() const { return m_flash; }
  const QByteArray& framebuffer() const { return m_frame; }

 private:
  qint64 now() const;
  void draw(double t);
  void fill(int x, int y, int w, int h, quint32 argb);

  int m_width;
  int m_height;
  QByteArray m_frame;
  QSet<int> m_held;
  std::optional<int> m_lastKey;
  double m_playerX;
  double m_playerY;
  double m_blockX = 0;
  double m_blockDir = 1;
  double m_flash = 0;
  bool m_visible = true;
  bool m_paused = false;
  bool m_closed = false;
  Clock m_clock;
  QElapsedTimer m_stopwatch;
  qint64 m_lastTick = 0;
  quint64 m_frames = 0;
  double m_fps = 0;
  int m_framesInWindow = 0;
  qint64 m_windowStart = 0;
  int m_interval;
  QTimer m_timer;
};

class FallbackGameCore final : public GameCore {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(FallbackGameCore)

 public:
  // Reads a jar's bytes into its details, throwing an AppError with the user's text.
  using JarReader = std::function<JarDetails(const QByteArray&)>;

  explicit FallbackGameCore(QObject* parent = nullptr);

  QFuture<std::shared_ptr<CoreSession>> startSession(const SessionGame& game, std::optional<int> width,
                                                     std::optional<int> height, const QString& rmsFolder) override;
  // Nothing relies on device information or the theme without the engine.
  void setDeviceInfo(const QString&, const QString&, const QString&) override {}
  void setUiDark(bool) override {}
  // Reads the file off the UI thread when only a path is given; without either the failure
  // is "Cần Đường Dẫn Hoặc Nội Dung File".
  QFuture<JarDetails> inspectJar(const std::optional<QString>& path, const std::optional<QByteArray>& bytes) override;
  bool isNative() const override { return false; }

  // Installed by the game library (its own zip and manifest reading).
  void setJarReader(JarReader reader) { m_reader = std::move(reader); }

 private:
  JarReader m_reader;
};
