// The decode worker of a continuous remote-screen session: a thread "rfb-decode" with its own
// RfbDecoder and zlib stream, fed update buffers (moved, never copied) through a message queue,
// handing pictures back through two pixel blocks per size generation. The blocks are shared
// (the UI side's map and the worker's targets each hold a reference); a small protocol gives each
// block one writer at a time: after a resize both belong to the worker, a published block belongs
// to the UI while it is the one shown, and returns to the worker with the release sent when the
// UI shows the other one. So the picture shown is never written, and at most one decoded picture
// waits for a free block (only the newest is published). Every message that concerns blocks
// carries its generation, so messages crossing a resize are told apart.
//
// The handle lives on the UI thread; the worker answers only by posting to it, and nothing it
// posts arrives once the handle is gone.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "cloud/rfb_decoder.h"

// What the worker reports to (the remote-screen client).
class RfbWorkerOwner {
 public:
  virtual ~RfbWorkerOwner() = default;
  // frames: updates the worker decoded so far; micros: the last decoding's time, -1 for a picture
  // published later without one; picture: the block now shown, or none (counted, not shown).
  virtual void onWorkerFrame(int frames, qint64 micros, std::shared_ptr<const PixelBlock> picture, int width,
                             int height) = 0;
  virtual void onWorkerFailed(const QString& text) = 0;
};

// Calls on the worker thread, for tests: beforeReady before the worker reports itself ready,
// beforeDecode before each update. A throw from either ends the worker as a crash would.
struct RfbWorkerHooks {
  std::function<void()> beforeReady;
  std::function<void()> beforeDecode;
};

class RfbDecodeWorker final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(RfbDecodeWorker)

 public:
  enum class Start { Starting, Ready, Failed };

  // Starts the thread; null when it cannot be started. `started` is called once from the event
  // loop: true when the worker is ready, false when it ended first (the owner then decodes in
  // place; no failure is reported).
  static std::unique_ptr<RfbDecodeWorker> spawn(RfbWorkerOwner* owner, std::function<void(bool)> started,
                                                RfbWorkerHooks hooks = {});
  ~RfbDecodeWorker() override;

  Start start() const { return m_start; }
  // A new generation of blocks when the size differs (none for an empty size). Throws
  // std::bad_alloc when the blocks cannot be had.
  void resize(int width, int height);
  void submit(std::vector<std::uint8_t> update);
  // Ends the worker; later calls do nothing, and nothing is reported after it.
  void stop();

  // For tests.
  int generation() const { return m_generation; }
  int shownIndex() const { return m_shown; }
  int generationsHeld() const { return int(m_buffers.size()); }

  // The queue between the two sides (defined with the worker).
  struct Channel;

 private:
  RfbDecodeWorker(RfbWorkerOwner* owner, std::function<void(bool)> started);
  void onReady();
  void onPublished(int generation, int index, int frames, qint64 micros);
  void onDecoded(int frames, qint64 micros);
  void onFailed(const QString& text);
  void onSwitched(int generation);
  void onExit();

  RfbWorkerOwner* m_owner;
  std::function<void(bool)> m_started;
  std::shared_ptr<Channel> m_channel;
  Start m_start = Start::Starting;
  bool m_stopped = false;
  int m_generation = 0;
  int m_width = 0;
  int m_height = 0;
  std::map<int, std::array<std::shared_ptr<PixelBlock>, 2>> m_buffers;
  int m_shown = -1;
};
