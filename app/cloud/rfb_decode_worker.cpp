/*
 * Decodes screen updates on a detached thread and ties it to a handle on the UI side through one
 * shared channel. Resizes, updates and releases go through a single first-in, first-out inbox, so
 * the worker handles them in the order they were sent. The decoder keeps its own picture, and the
 * worker copies it into whichever target block is free. Results return as queued Qt calls, and the
 * handle then gives the block shown before back to the worker.
 */
#include "cloud/rfb_decode_worker.h"

#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <variant>

#include "cloud/thread_name.h"

namespace {

QString generalDecodeText() { return QStringLiteral("Lỗi Giải Mã Màn Hình"); }

// UI -> worker.
struct Resize {
  int generation;
  int width;
  int height;
  std::array<std::shared_ptr<PixelBlock>, 2> targets;
};
struct Release {
  int generation;
  int index;
};
using Message = std::variant<std::vector<std::uint8_t>, Resize, Release>;

}  // namespace

// Held by shared pointer from both the handle and the detached thread, so it lives until the later
// of the two lets go. The mutex guards the inbox, the stop flag and the receiver.
struct RfbDecodeWorker::Channel {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Message> inbox;
  bool stop = false;
  RfbDecodeWorker* receiver = nullptr;  // cleared, under the mutex, when the handle goes

  void push(Message message) {
    {
      std::lock_guard lock(mutex);
      if (stop) return;
      inbox.push_back(std::move(message));
    }
    // Notified after unlocking, so that the woken worker does not run straight into a mutex still
    // held here.
    wake.notify_one();
  }
  // Worker -> UI, posted to the handle's thread; dropped once the handle is gone (then or later).
  void ready() {
    post([](RfbDecodeWorker* w) { w->onReady(); });
  }
  void published(int generation, int index, int frames, qint64 micros) {
    post([=](RfbDecodeWorker* w) { w->onPublished(generation, index, frames, micros); });
  }
  void decoded(int frames, qint64 micros) {
    post([=](RfbDecodeWorker* w) { w->onDecoded(frames, micros); });
  }
  void failed(const QString& text) {
    post([text](RfbDecodeWorker* w) { w->onFailed(text); });
  }
  void switched(int generation) {
    post([generation](RfbDecodeWorker* w) { w->onSwitched(generation); });
  }
  void exited() {
    post([](RfbDecodeWorker* w) { w->onExit(); });
  }

 private:
  template <typename F>
  void post(F fn) {
    // The lock is held across the posting: the handle's destructor needs the same mutex to clear
    // the receiver, so the object cannot go between the test and invokeMethod. Calls already
    // queued are discarded by Qt when the receiver is destroyed.
    std::lock_guard lock(mutex);
    if (!receiver) return;
    RfbDecodeWorker* r = receiver;
    QMetaObject::invokeMethod(r, [r, fn = std::move(fn)] { fn(r); }, Qt::QueuedConnection);
  }
};

namespace {

void workerMain(std::shared_ptr<RfbDecodeWorker::Channel> channel, RfbWorkerHooks hooks);

}  // namespace

RfbDecodeWorker::RfbDecodeWorker(RfbWorkerOwner* owner, std::function<void(bool)> started)
    : m_owner(owner), m_started(std::move(started)), m_channel(std::make_shared<Channel>()) {
  m_channel->receiver = this;
}

std::unique_ptr<RfbDecodeWorker> RfbDecodeWorker::spawn(RfbWorkerOwner* owner, std::function<void(bool)> started,
                                                        RfbWorkerHooks hooks) {
  std::unique_ptr<RfbDecodeWorker> handle(new RfbDecodeWorker(owner, std::move(started)));
  try {
    // Detached, so that destroying the handle does not wait for a decode in progress. If the
    // thread cannot start, the handle goes at once and the callback is dropped uncalled.
    std::thread(workerMain, handle->m_channel, std::move(hooks)).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  return handle;
}

RfbDecodeWorker::~RfbDecodeWorker() {
  stop();
  // stop() has released the mutex by now; it is not recursive and could not be locked a second
  // time inside.
  std::lock_guard lock(m_channel->mutex);
  m_channel->receiver = nullptr;
}

void RfbDecodeWorker::stop() {
  if (m_stopped) return;
  m_stopped = true;
  // Dropping the callback keeps a stop during startup silent: onExit() later finds an empty
  // function and calls nothing. An update being decoded is not interrupted; the worker sees the
  // flag when it next looks at the inbox.
  m_started = nullptr;
  {
    std::lock_guard lock(m_channel->mutex);
    m_channel->stop = true;
    m_channel->inbox.clear();
  }
  m_channel->wake.notify_one();
}

void RfbDecodeWorker::resize(int width, int height) {
  if (m_stopped || (width == m_width && height == m_height)) return;
  // The generation moves on even for an empty size, for which nothing is sent. Pictures the worker
  // still publishes for the earlier size then fail the generation test in onPublished().
  ++m_generation;
  m_width = width;
  m_height = height;
  m_shown = -1;
  const std::size_t words = std::size_t(width) * std::size_t(height);
  if (words == 0) return;
  std::array<std::shared_ptr<PixelBlock>, 2> pair{std::make_shared<PixelBlock>(words),
                                                  std::make_shared<PixelBlock>(words)};
  m_buffers[m_generation] = pair;
  m_channel->push(Resize{m_generation, width, height, pair});
}

void RfbDecodeWorker::submit(std::vector<std::uint8_t> update) {
  if (m_stopped) return;
  m_channel->push(std::move(update));
}

void RfbDecodeWorker::onReady() {
  if (m_start != Start::Starting) return;
  m_start = Start::Ready;
  if (auto started = std::move(m_started)) started(true);
}

void RfbDecodeWorker::onPublished(int generation, int index, int frames, qint64 micros) {
  if (m_stopped) return;
  // A picture from before a resize still counts its frames, but is reported without a block, since
  // its index belongs to blocks of another size.
  const auto it = m_buffers.find(generation);
  if (generation != m_generation || it == m_buffers.end()) {
    m_owner->onWorkerFrame(frames, micros, nullptr, m_width, m_height);
    return;
  }
  const int old = m_shown;
  m_shown = index;
  // With block 0 shown and block 1 arriving, block 0 is released. The first picture of a
  // generation finds -1 here and releases nothing.
  if (old >= 0 && old != index) m_channel->push(Release{generation, old});
  m_owner->onWorkerFrame(frames, micros, it->second[std::size_t(index)], m_width, m_height);
}

void RfbDecodeWorker::onDecoded(int frames, qint64 micros) {
  if (m_stopped) return;
  m_owner->onWorkerFrame(frames, micros, nullptr, m_width, m_height);
}

void RfbDecodeWorker::onFailed(const QString& text) {
  if (m_stopped) return;
  // Stopped before the owner is told, so that the exit message which follows the failure finds
  // m_stopped set and reports no second one.
  stop();
  m_owner->onWorkerFailed(text);
}

void RfbDecodeWorker::onSwitched(int generation) {
  if (m_stopped) return;
  // The worker has let go of its older targets by now. With generations 1, 2 and 3 held, a switch
  // to 2 erases only 1; generation 3 is still waiting in the inbox.
  m_buffers.erase(m_buffers.begin(), m_buffers.lower_bound(generation));
}

void RfbDecodeWorker::onExit() {
  m_buffers.clear();
  // An end before readiness answers the start callback with false, an end after stop() is silent,
  // and any other end is reported as a general failure.
  if (m_start == Start::Starting) {
    m_start = Start::Failed;
    if (auto started = std::move(m_started)) started(false);
    return;
  }
  if (m_stopped) return;
  stop();
  m_owner->onWorkerFailed(generalDecodeText());
}

namespace {

// The worker's side of the protocol: its decoder, the current generation's two targets and the
// indices of those it may write.
class WorkerLoop {
 public:
  explicit WorkerLoop(std::shared_ptr<RfbDecodeWorker::Channel> channel) : m_channel(std::move(channel)) {}

  // False when the worker must end.
  bool handle(Message& message, const RfbWorkerHooks& hooks) {
    if (auto* update = std::get_if<std::vector<std::uint8_t>>(&message)) {
      if (hooks.beforeDecode) hooks.beforeDecode();
      return decode(*update);
    }
    if (auto* resize = std::get_if<Resize>(&message)) {
      m_generation = resize->generation;
      try {
        m_decoder.resize(resize->width, resize->height);
      } catch (...) {
        return failed(generalDecodeText());
      }
      m_targets = std::move(resize->targets);
      // Indices are taken from the back, so block 0 is written first. Clearing the dirty flag
      // drops an unpublished picture of the size before.
      m_free = {1, 0};
      m_dirty = false;
      m_channel->switched(m_generation);
      return true;
    }
    const auto& release = std::get<Release>(message);
    // Index 0 of an earlier generation says nothing about block 0 of this one, so a late release
    // must not free it.
    if (release.generation != m_generation) return true;
    m_free.push_back(release.index);
    // Catches up on a picture that found no free block. If updates 1 and 2 filled both blocks,
    // update 3 is only counted; the release of block 0 then publishes it with 3 frames and a time
    // of -1.
    if (m_dirty) publish(-1);
    return true;
  }

 private:
  bool decode(const std::vector<std::uint8_t>& update) {
    const auto started = std::chrono::steady_clock::now();
    try {
      m_decoder.decodeUpdate(update);
    } catch (const RfbDecodeError& e) {
      // Only this exception carries text meant for the user; other failures are shown as the
      // general text.
      return failed(QString::fromUtf8(e.what()));
    } catch (...) {
      return failed(generalDecodeText());
    }
    const qint64 micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    ++m_frames;
    m_dirty = true;
    if (!publish(micros)) m_channel->decoded(m_frames, micros);
    return true;
  }

  // Copies the picture into a free target of the current generation when there is one.
  bool publish(qint64 micros) {
    const std::size_t words = m_decoder.pixels()->size();
    // There are no targets before the first Resize, and an update can change the decoder's size by
    // itself. A decoder at 1280 x 720 has 921,600 words and cannot fill blocks of 800 x 600, which
    // have 480,000.
    if (m_free.empty() || !m_targets[0] || m_targets[0]->size() != words) return false;
    const int index = m_free.back();
    m_free.pop_back();
    // A copy, not a swap: the next update changes only parts of the picture and needs the
    // decoder's own pixels intact.
    std::memcpy(m_targets[std::size_t(index)]->words(), m_decoder.pixels()->words(), words * 4);
    m_dirty = false;
    m_channel->published(m_generation, index, m_frames, micros);
    return true;
  }

  bool failed(const QString& text) {
    m_channel->failed(text);
    return false;
  }

  std::shared_ptr<RfbDecodeWorker::Channel> m_channel;
  // Declared before the decoder, which keeps its address, and therefore destroyed after it.
  ZlibInflater m_inflater;
  RfbDecoder m_decoder{&m_inflater};
  int m_generation = 0;
  int m_frames = 0;
  std::array<std::shared_ptr<PixelBlock>, 2> m_targets;
  std::vector<int> m_free;
  bool m_dirty = false;
};

void workerMain(std::shared_ptr<RfbDecodeWorker::Channel> channel, RfbWorkerHooks hooks) {
  nameCurrentThread("rfb-decode");
  // Anything escaping ends the worker the way a crash of its own would: the handle hears of it
  // through the exit message alone.
  try {
    if (hooks.beforeReady) hooks.beforeReady();
    // Built inside the try block: if zlib cannot be set up, the exit message arrives without a
    // ready one and the start callback gets false.
    WorkerLoop loop(channel);
    channel->ready();
    while (true) {
      Message message;
      {
        std::unique_lock lock(channel->mutex);
        // The predicate covers spurious wake-ups and messages pushed before the wait began.
        channel->wake.wait(lock, [&] { return channel->stop || !channel->inbox.empty(); });
        if (channel->stop) break;
        message = std::move(channel->inbox.front());
        channel->inbox.pop_front();
      }
      // Handled with the mutex released, so that the UI thread can go on pushing during a long
      // decode.
      if (!loop.handle(message, hooks)) break;
    }
  } catch (...) {
  }
  // The loop object is gone by now, and with it the decoder and the worker's references to the
  // blocks.
  channel->exited();
}

}  // namespace
