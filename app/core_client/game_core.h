// The play window's view of the engine: the process's GameCore starts CoreSessions and each
// CoreSession is one running game (frames, input, pause and visibility, statistics, built-in
// screens, sound on or off, disposal). NativeGameCore runs games in kavrilo_core; when the
// library could not be loaded the process uses FallbackGameCore, whose PlaceholderSessions
// draw a moving test scene in the application itself so that every screen still works. Which
// one a process uses is decided once, at start-up (loadCore, core_loader.h).
//
// Everything here lives and runs on the UI thread. Sessions are shared: the running-games
// registry owns them, play pages borrow them; dispose() keeps the object alive until done.
// No method of a session throws: a failure of the library (a panic answer, a frame that does
// not match its size) ends only that game, whose statistics then carry the error text.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "core_client/jar_details.h"

// One frame on the application's side: width × height pixels of R, G, B, A bytes, rows from
// the top. It shares the memory it views, which stays valid and unchanged while any FrameImage
// holds it: a session in frame-copy mode copies a new frame only into a buffer that no frame
// handed out shows, so a consumer may keep a frame and read it on another thread.
class FrameImage final {
 public:
  FrameImage() = default;
  FrameImage(int width, int height, QByteArray rgba);
  FrameImage(int width, int height, std::shared_ptr<const void> owner, const uchar* rgba);

  int width() const { return m_width; }
  int height() const { return m_height; }
  const uchar* rgba() const { return m_rgba; }
  qsizetype byteCount() const { return qsizetype(m_width) * m_height * 4; }
  bool isNull() const { return !m_rgba || m_width <= 0 || m_height <= 0; }
  // A copy of the pixels, independent of later frames.
  QByteArray bytes() const;
  QImage toImage() const;

 private:
  int m_width = 0;
  int m_height = 0;
  std::shared_ptr<const void> m_owner;
  const uchar* m_rgba = nullptr;
};

enum class PointerPhase { Down, Move, Up };

struct CoreSessionStats {
  double fps = 0;
  std::optional<int> lastKey;
  std::optional<QString> error;
  bool finished = false;
};

struct UiScreenState {
  int serial = 0;
  QString json;
};

// What starting a game needs of its library entry: the jar path (empty for a game without a
// jar: the library then runs its built-in frame scene) and the game's screen size and frame
// rate settings.
struct SessionGame {
  QString jarPath;
  int width = 240;
  int height = 320;
  int fps = 60;
};

// The result of a jar inspection is JarDetails (core_client/jar_details.h).

class CoreSession : public QObject, public std::enable_shared_from_this<CoreSession> {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CoreSession)

 public:
  explicit CoreSession(QObject* parent = nullptr) : QObject(parent) {}
  ~CoreSession() override = default;

  // Hands onFrame the latest frame (when there is one) before returning, then every new
  // frame, until the connection is disconnected or context is destroyed.
  QMetaObject::Connection subscribeFrames(QObject* context, std::function<void(const FrameImage&)> onFrame);
  const std::optional<FrameImage>& latestFrame() const { return m_latest; }

  virtual void keyDown(int key) = 0;
  virtual void keyUp(int key) = 0;
  virtual void pointer(PointerPhase phase, int x, int y) = 0;
  virtual void resize(int width, int height) = 0;
  virtual void setPaused(bool paused) = 0;
  virtual void setVisible(bool visible) = 0;
  virtual void setSoundOn(bool on) = 0;
  virtual CoreSessionStats stats() = 0;
  // The game's log since the last call (what it printed, its uncaught exceptions, the detail of
  // a failure that ended it); empty where there is none.
  virtual QString takeLog() { return {}; }
  virtual std::optional<UiScreenState> uiScreen(int lastSerial) = 0;
  virtual std::optional<QByteArray> uiImage(int imageId) = 0;
  virtual void uiAction(int action, int first, int second, const std::optional<QString>& text) = 0;
  // Ends the session; completes when it is stopped. Calls after it do nothing useful.
  virtual QFuture<void> dispose() = 0;

 Q_SIGNALS:
  void frameArrived(const FrameImage& frame);

 protected:
  void publishFrame(const FrameImage& frame, bool keepLatest);
  void dropLatestFrame() { m_latest.reset(); }

 private:
  std::optional<FrameImage> m_latest;
};

class GameCore : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(GameCore)

 public:
  explicit GameCore(QObject* parent = nullptr) : QObject(parent) {}
  ~GameCore() override = default;

  // width and height default to the game's settings. Fails with the library's error.
  virtual QFuture<std::shared_ptr<CoreSession>> startSession(const SessionGame& game, std::optional<int> width,
                                                             std::optional<int> height, const QString& rmsFolder) = 0;
  virtual void setDeviceInfo(const QString& deviceId, const QString& model, const QString& osVersion) = 0;
  // Passes a changed dark-mode flag to the engine; never fails.
  virtual void setUiDark(bool dark) = 0;
  // The path wins when both are given. Failures are AppErrors carrying a text (see the
  // implementations).
  virtual QFuture<JarDetails> inspectJar(const std::optional<QString>& path, const std::optional<QByteArray>& bytes) = 0;
  virtual bool isNative() const = 0;
};
