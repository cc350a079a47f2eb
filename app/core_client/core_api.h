// One method per bridge function the application uses, each turning its arguments into an
// argument buffer of the library (written in place, grown with core_buffer_resize), a dispatch
// and a decoded result. Synchronous methods return the result or throw CoreError (a panic
// message, an undecodable result); asynchronous methods return a QFuture completed on the UI
// thread when the reply arrives on its port; stream methods open a port for the items and
// return a CoreStream at once. A GameSession argument is retained for the call before its
// handle is written; a disposed one fails before anything is sent.
//
// Records decode the bridge message format of the library's side (src/wire.h); the big byte
// fields of frames stay inside the message they arrived in, without a copy.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "core_client/core_error.h"
#include "core_client/core_lib.h"

struct FrameSize {
  quint32 width = 0;
  quint32 height = 0;
};

// A whole frame: its RGBA bytes are the `size` bytes at `offset` of `message`.
struct FrameData {
  quint32 width = 0;
  quint32 height = 0;
  QByteArray message;
  qsizetype offset = 0;
  qsizetype size = 0;
  quint64 seq = 0;
  const uchar* rgba() const { return reinterpret_cast<const uchar*>(message.constData()) + offset; }
};

struct SessionStats {
  quint64 frames = 0;
  double fps = 0;
  std::optional<qint32> lastKey;
  QString typedText;
  bool visible = true;
  bool running = false;
  std::optional<QString> error;
  bool finished = false;
};

struct JarSummary {
  QString name, vendor, version, profile, configuration;
  QStringList midlets;
  std::optional<QByteArray> icon;
};

struct UiScreen {
  quint32 serial = 0;
  QString json;
};

struct AudioEvent {
  qint32 id = 0;
  int kind = 0;
  qint32 value = 0;
  std::optional<QByteArray> bytes;
};

enum class PointerKind : qint32 { Down = 0, Move = 1, Up = 2 };

// The application's end of one stream: items, a failure (an error or panic message, or the
// stream call's own failure) and the end arrive on the UI thread in the library's order.
// cancel() closes the port; later items are refused by the port and dropped by the library.
class CoreStream final {
 public:
  CoreStream() = default;
  explicit CoreStream(qint64 port) : m_port(port) {}
  qint64 port() const { return m_port; }
  void cancel();
  bool active() const;

 private:
  qint64 m_port = 0;
};

template <class T>
struct StreamHandlers {
  std::function<void(T)> item;
  std::function<void(const CoreError&)> error;
  std::function<void()> done;
};

class CoreArgs;
class CoreReader;

class CoreApi final {
 public:
  CoreApi(std::shared_ptr<CoreBinding> binding, std::shared_ptr<CoreWire> wire);
  ~CoreApi();

  const std::shared_ptr<CoreWire>& wire() const { return m_wire; }
  const std::shared_ptr<CoreBinding>& binding() const { return m_binding; }

  FrameSize gameSessionCopyFrame(GameSession& session, quint64 address, quint32 capacity);
  CoreStream gameSessionFrameEvents(GameSession& session, StreamHandlers<FrameSize> handlers);
  CoreStream gameSessionFrames(GameSession& session, StreamHandlers<FrameData> handlers);
  void gameSessionKeyDown(GameSession& session, qint32 key);
  void gameSessionKeyUp(GameSession& session, qint32 key);
  void gameSessionPointer(GameSession& session, PointerKind kind, qint32 x, qint32 y);
  void gameSessionResize(GameSession& session, quint32 width, quint32 height);
  void gameSessionSetPaused(GameSession& session, bool paused);
  void gameSessionSetVisible(GameSession& session, bool visible);
  QFuture<std::shared_ptr<GameSession>> gameSessionStart(const QString& jarPath, const QString& rmsFolder,
                                                         quint32 width, quint32 height, quint32 fps);
  SessionStats gameSessionStats(GameSession& session);
  QFuture<void> gameSessionStop(GameSession& session);
  QString gameSessionTakeLog(GameSession& session);
  QFuture<void> initApp();
  QFuture<JarSummary> inspectJarBytes(const QByteArray& jar);
  QFuture<JarSummary> inspectJarFile(const QString& path);
  void setDeviceInfo(const QString& deviceId, const QString& model, const QString& osVersion);
  void setUiDark(bool dark);
  void uiAction(GameSession& session, qint32 action, qint32 first, qint32 second, const std::optional<QString>& text);
  std::optional<QByteArray> uiImage(GameSession& session, quint32 imageId);
  std::optional<UiScreen> uiScreen(GameSession& session, quint32 lastSerial);
  void uiSetNative(bool native);
  void vmAudioEnded(GameSession& session, quint32 playerId);
  CoreStream vmAudioEvents(GameSession& session, StreamHandlers<AudioEvent> handlers);
  QFuture<bool> vmAudioSoundfont(const QByteArray& soundFont);

 private:
  friend class CoreArgs;
  template <class T>
  T callSync(qint32 id, const char* name, CoreArgs& args, const std::function<T(CoreReader&)>& decode);
  void callSyncUnit(qint32 id, const char* name, CoreArgs& args);
  // Sends an asynchronous call whose one reply goes to onReply on the UI thread.
  void dispatchAsync(qint32 id, CoreArgs& args, std::function<void(const QByteArray&)> onReply);
  template <class T>
  QFuture<T> callAsync(qint32 id, const char* name, CoreArgs& args, std::function<T(CoreReader&)> decode);
  template <class T>
  CoreStream callStream(qint32 id, const char* name, GameSession& session, StreamHandlers<T> handlers,
                        std::function<T(CoreReader&, const QByteArray&)> decode);

  std::shared_ptr<CoreBinding> m_binding;
  std::shared_ptr<CoreWire> m_wire;
};
