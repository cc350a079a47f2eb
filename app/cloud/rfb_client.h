// One RFB 3.8 session over a tab's screen socket. The client sends its fixed handshake without
// waiting for the server's turns, reads the server's bytes as one stream (WebSocket message
// boundaries mean nothing to it), collects each framebuffer update into one buffer and has it
// decoded: in place on this thread for a paced session (a card preview asks for an update every
// frame interval), in the decode worker for a continuous one (the viewer: frame interval zero,
// continuous updates and fences). It answers fences in step with the worker, sends the user's
// keys and pointer, and notifies `changed` after every state change and new picture.
//
// The reader is a state machine fed by the socket: it runs while bytes are there and stops only
// to wait for the worker's start or the pace of requests. Every length a server sends is checked
// against RfbLimits before anything is allocated for it, and the bytes held for a session
// (unread, and waiting for the worker) are bounded too; a server over a limit ends the session
// with "Dữ Liệu Màn Hình Lạ"; the socket is told the same bound, so it refuses a larger frame or
// message before building it. After a failure nothing more is read and the socket is closed and
// let go of; the close reason and the last picture stay readable. A socket that ended before the
// client attached (a close right after the upgrade) ends the session as soon as it runs. UI thread
// only.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "cloud/rfb_decode_worker.h"
#include "cloud/rfb_decoder.h"

class ScreenSocket;
class TimerHandle;

enum class RfbState { Connecting, Connected, Closed };

struct RfbLimits {
  int maxSide = kRfbMaxSide;
  qint64 maxText = 64 * 1024;  // failure reasons and the desktop name
  qint64 maxUpdateBytes = qint64(128) << 20;
  qint64 maxHeldBytes = qint64(256) << 20;  // unread bytes plus updates the worker has not decoded
  int maxQueuedFences = 64;
};

struct RfbAttachOptions {
  int initialWidth = 0;  // the size the caller expects (0: unknown), for the first request
  int initialHeight = 0;
  int frameIntervalMs = 0;  // 0: continuous updates; else the pace of update requests
};

// The user text for the end of the socket's stream.
QString rfbCloseText(std::optional<int> code, const std::optional<QString>& reason);

class RfbClient final : public QObject, private RfbWorkerOwner {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(RfbClient)

 public:
  explicit RfbClient(QObject* parent = nullptr);
  ~RfbClient() override;

  // Resets every counter and flag and subscribes to the socket, whose bytes are kept until run.
  void attach(std::shared_ptr<ScreenSocket> socket, RfbAttachOptions options = {});
  // The handshake and then the message loop; returns at once, never throws.
  void run();
  // Ends the session from the caller's side: no notification, listeners released, socket closed.
  void close();
  void setPaused(bool paused);
  void sendPointer(int x, int y, bool pressed);
  // Wrapped in Shift_L when the keysym needs shift.
  void sendKey(std::uint32_t keysym, bool down);
  // A press without shift wrapping (auto-repeat).
  void sendKeyDown(std::uint32_t keysym);
  void requestUpdate(int width, int height, bool incremental);
  void setContinuousUpdates(bool enable);
  // Ends the session with the user text (also the decode worker's failures).
  void fail(const QString& text);

  RfbState state() const { return m_state; }
  const std::optional<QString>& closeReason() const { return m_closeReason; }
  int framebufferWidth() const { return m_fbWidth; }
  int framebufferHeight() const { return m_fbHeight; }
  int pictureWidth() const { return m_pictureWidth; }
  int pictureHeight() const { return m_pictureHeight; }
  // The current picture (R, G, B, A per pixel), shared with its writer; none before ServerInit.
  const std::shared_ptr<const PixelBlock>& picture() const { return m_picture; }
  // The picture as an image over the same memory (no copy).
  QImage pictureImage() const;
  int frames() const { return m_frames; }
  qint64 bytesReceived() const { return m_bytesReceived; }
  qint64 decodeMicros() const { return m_decodeMicros; }
  int framesSubmitted() const { return m_framesSubmitted; }
  int framesDone() const { return m_framesDone; }
  bool continuousActive() const { return m_continuousActive; }
  bool decodesInWorker() const { return m_worker && m_worker->start() == RfbDecodeWorker::Start::Ready; }
  int queuedFenceReplies() const { return int(m_fenceReplies.size()); }
  int fencesAnswered() const { return m_fencesAnswered; }

  // For tests: smaller limits, and calls into the decode worker's thread.
  void setLimitsForTesting(const RfbLimits& limits);
  void setWorkerHooksForTesting(RfbWorkerHooks hooks) { m_workerHooks = std::move(hooks); }

 Q_SIGNALS:
  void changed();

 private:
  enum class Step {
    Version,
    SecurityCount,
    SecurityTypes,
    SecurityResult,
    ReasonLength,
    ReasonText,
    ServerInit,
    ServerName,
    MessageType,
    UpdateHead,
    RectHeader,
    ZrleLength,
    RectPayload,
    UpdateDone,
    AfterUpdate,
    ColourMapHead,
    CutTextHead,
    Skip,
    FenceHead,
    FencePayload,
  };
  enum class Wait { None, WorkerStart, Pace };
  struct FenceReply {
    int afterFrames;
    QByteArray message;
  };

  void onBytes(const QByteArray& message);
  void onSocketEnded();
  void pump();
  bool step();
  bool finishUpdate();
  bool afterUpdate();
  void endOfContinuousUpdates();
  void serverFence(std::uint32_t flags, const QByteArray& payload);
  void sendHandshake();
  void send(const QByteArray& message);
  void stopDecoding();
  void dropSocket();
  void onWorkerStarted(bool ready);
  void onClockElapsed(int serial);
  void onWorkerFrame(int frames, qint64 micros, std::shared_ptr<const PixelBlock> picture, int width,
                     int height) override;
  void onWorkerFailed(const QString& text) override;

  // The unread stream.
  QByteArray take(qint64 n);
  void appendTo(std::vector<std::uint8_t>& out, qint64 n);
  void skip(qint64 n);

  std::shared_ptr<ScreenSocket> m_socket;
  RfbLimits m_limits;
  RfbWorkerHooks m_workerHooks;
  int m_initialWidth = 0;
  int m_initialHeight = 0;
  int m_frameIntervalMs = 0;
  bool m_continuous = true;

  RfbState m_state = RfbState::Connecting;
  std::optional<QString> m_closeReason;
  int m_fbWidth = 0;
  int m_fbHeight = 0;
  int m_pictureWidth = 0;
  int m_pictureHeight = 0;
  std::shared_ptr<const PixelBlock> m_picture;
  int m_frames = 0;
  qint64 m_bytesReceived = 0;
  qint64 m_decodeMicros = 0;
  int m_framesSubmitted = 0;
  int m_framesDone = 0;
  bool m_continuousActive = false;
  bool m_continuousConfirmed = false;
  bool m_resumeContinuous = false;
  bool m_paused = false;
  bool m_disposed = false;
  bool m_running = false;
  bool m_pumping = false;

  // The request clock runs one frame interval from the last request; a paced wait keeps the
  // clock it started on (a request sent meanwhile starts a new one).
  std::unique_ptr<TimerHandle> m_requestClock;
  std::unique_ptr<TimerHandle> m_paceTimer;
  int m_clockSerial = 0;
  int m_paceSerial = 0;
  Wait m_wait = Wait::None;

  std::deque<QByteArray> m_chunks;
  qint64 m_chunkOffset = 0;  // into the front chunk
  qint64 m_available = 0;

  Step m_step = Step::Version;
  qint64 m_need = 0;          // bytes the current step reads, or still has to copy or skip
  int m_rectsLeft = 0;
  int m_rectWidth = 0;
  int m_rectHeight = 0;
  std::uint32_t m_fenceFlags = 0;
  std::vector<std::uint8_t> m_update;
  std::deque<qint64> m_workerUpdates;  // sizes of the updates the worker has not decoded yet
  qint64 m_workerBytes = 0;
  std::deque<FenceReply> m_fenceReplies;
  int m_fencesAnswered = 0;

  std::unique_ptr<ZlibInflater> m_inflater;
  std::unique_ptr<RfbDecoder> m_decoder;
  std::unique_ptr<RfbDecodeWorker> m_worker;
};
