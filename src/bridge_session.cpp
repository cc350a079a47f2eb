/*
 * Starts an engine session from a jar or the frame scene and carries its frames and sound to
 * stream sinks. Frames go out in one of two ways: pixels are swapped into a shared front frame and
 * only the size is posted, for a later copy call, or each frame is posted whole with a sequence
 * number. Both ways use the engine's one frame sink. Audio commands enter a channel set up at the
 * start, and the first audio stream takes its receiver.
 */
#include "bridge_session.h"

#include <algorithm>
#include <cstring>

#include "file_read.h"
#include "frame_scene.h"
#include "jar.h"
#include "midlet.h"

namespace kv::bridge {
namespace {

const char kJarUnreadable[] = "Không Đọc Được File Jar: ";

void write_frame_size(wire::Writer& out, uint32_t width, uint32_t height) {
  out.u32(width);
  out.u32(height);
}

}  // namespace

// A side of 0 becomes 16 and one of 10000 becomes 8192.
uint32_t clamp_session_side(uint32_t side) { return std::clamp(side, kMinSessionSide, kMaxSessionSide); }

Result<std::unique_ptr<GameRunner>> make_runner(const std::string& jar_path, const std::string& record_store_folder,
                                                uint32_t width, uint32_t height) {
  if (jar_path.empty()) return std::unique_ptr<GameRunner>(create_frame_scene(width, height));
  auto jar = read_regular_file(jar_path, kMaxJarFileBytes);
  if (!jar) return err(kJarUnreadable + jar.error());
  // An empty folder name is passed on as no folder at all, not as an empty path.
  std::optional<std::string> folder;
  if (!record_store_folder.empty()) folder = record_store_folder;
  auto runner = create_midlet_runner(std::move(jar.value()), width, height, std::move(folder));
  if (!runner) return err(runner.error());
  return std::unique_ptr<GameRunner>(std::move(runner.value()));
}

std::unique_ptr<BridgeSession> BridgeSession::start(std::string jar_path, std::string record_store_folder,
                                                    uint32_t width, uint32_t height, uint32_t fps) {
  std::unique_ptr<BridgeSession> s(new BridgeSession());
  // Copied here because the factory below moves jar_path away.
  s->jar_path_ = jar_path;
  width = clamp_session_side(width);
  height = clamp_session_side(height);
  // The factory owns both strings, since it runs on the session thread and may do so after start
  // has returned.
  RunnerFactory factory = [path = std::move(jar_path), folder = std::move(record_store_folder)](uint32_t w, uint32_t h) {
    return make_runner(path, folder, w, h);
  };
  s->engine_ = GameSession::spawn(std::move(factory), width, height, fps);
  auto channel = make_audio_channel();
  // The sink keeps its own copy of the sender because channel ends with this function.
  s->engine_->set_audio_sink([sender = channel.sender](std::vector<AudioCommand> commands) {
    for (auto& c : commands) sender->send(std::move(c));
  });
  s->audio_receiver_.emplace(std::move(channel.receiver));
  // The counter and front frame can follow the spawn: only the session's own methods hand them
  // out, and no caller has the session yet.
  s->frame_counter_ = std::make_shared<std::atomic<uint64_t>>(0);
  s->shared_frame_ = std::make_shared<SharedFrame>();
  return s;
}

FrameSink make_frame_notify_sink(std::shared_ptr<SharedFrame> front, StreamSink sink) {
  // The sink's own lock and back buffer are shared by the copies std::function makes.
  struct NotifySink {
    std::shared_ptr<SharedFrame> front;
    StreamSink sink;
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<uint8_t>> back = std::make_shared<std::vector<uint8_t>>();

    void operator()(const Framebuffer& frame) const {
      // Held until the size is posted, so overlapping calls cannot mix their pixels in the back
      // buffer or post sizes out of order.
      std::lock_guard own(*lock);
      frame_to_rgba_into(frame, *back);
      {
        // The slow conversion is already done, so a reader of the front frame waits only for the
        // swap. Pixels and size change under the same lock and so always match. The old front
        // buffer becomes the next back buffer.
        std::lock_guard guard(front->lock);
        front->rgba.swap(*back);  // the vectors, not their bytes
        front->width = static_cast<int32_t>(frame.width());
        front->height = static_cast<int32_t>(frame.height());
      }
      // Posted after the swap and outside the front lock, so a receiver that copies at once finds
      // this frame or a newer one.
      wire::Writer message(wire::MessageKind::Success);
      write_frame_size(message, frame.width(), frame.height());
      sink.post(message.data());  // a refused item changes nothing else
    }
  };
  return NotifySink{std::move(front), std::move(sink)};
}

FrameSink make_frame_push_sink(std::shared_ptr<std::atomic<uint64_t>> counter, StreamSink sink) {
  return [counter = std::move(counter), sink = std::move(sink)](const Framebuffer& frame) {
    // fetch_add returns the old value, so the first frame is number 1. The counter belongs to the
    // session, so numbering goes on when a new sink is installed.
    uint64_t seq = counter->fetch_add(1) + 1;
    std::vector<uint8_t> rgba = frame_to_rgba(frame);
    wire::Writer message;
    // The 21 is 1 + 4 + 4 + 4 + 8; a 240 x 320 frame takes 307200 + 21 = 307221 bytes.
    message.reserve(rgba.size() + 21);  // kind, width, height, length, sequence
    message.byte(static_cast<uint8_t>(wire::MessageKind::Success));
    message.u32(frame.width());
    message.u32(frame.height());
    message.bytes(rgba);
    message.u64(seq);
    sink.post(message.data());
  };
}

FrameSize copy_front_frame(SharedFrame& front, uint8_t* dest, uint32_t capacity) {
  std::lock_guard guard(front.lock);
  // A buffer that is too small is left untouched, with no partial copy; the caller can work out
  // the needed bytes from the returned size. Before the first frame that size is 0 x 0.
  if (dest && !front.rgba.empty() && front.rgba.size() <= capacity)
    std::memcpy(dest, front.rgba.data(), front.rgba.size());
  return {static_cast<uint32_t>(front.width), static_cast<uint32_t>(front.height)};
}

void BridgeSession::stream_frame_sizes(StreamSink sink) {
  engine_->set_frame_sink(make_frame_notify_sink(shared_frame_, std::move(sink)));
}

void BridgeSession::stream_frames(StreamSink sink) {
  engine_->set_frame_sink(make_frame_push_sink(frame_counter_, std::move(sink)));
}

FrameSize BridgeSession::copy_frame(uint8_t* dest, uint32_t capacity) {
  return copy_front_frame(*shared_frame_, dest, capacity);
}

void BridgeSession::stream_audio(StreamSink sink) {
  std::optional<AudioReceiver> receiver;
  {
    // Of two simultaneous calls only one can take the receiver; the worker is started after the
    // lock is released.
    std::lock_guard guard(audio_lock_);
    if (audio_receiver_) {
      receiver.emplace(std::move(*audio_receiver_));
      // Moving from an optional's value leaves it engaged, so without the reset a second call
      // would start a worker on a moved-from receiver.
      audio_receiver_.reset();
    }
  }
  // Already taken: the sink is dropped here, and its stream gets only its end.
  if (receiver) start_audio_worker(std::move(*receiver), std::move(sink));
}

void BridgeSession::type_char(const std::string& text) {
  if (auto cp = wire::first_code_point(text)) engine_->post(TypeChar{*cp});
}

void BridgeSession::stop() {
  // Cleared first so that the frame stream's end does not wait for the engine's stop call.
  engine_->set_frame_sink(nullptr);
  engine_->stop();
}

}  // namespace kv::bridge
