// The bodies of the numbered functions (one wire_ function per id: read the arguments in
// table order, run the operation, write the result) and the table that selects them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "bridge_session.h"
#include "vm/midp/device.h"
#include "vm/midp/image_codec.h"
#include "dispatch.h"
#include "handles.h"
#include "jar.h"
#include "runtime.h"
#include "wire.h"

namespace kv::bridge {
namespace {

using wire::MessageKind;
using wire::Writer;

// The argument buffer of one call: the library's from the entry on, freed by finish() or,
// on a failure, when the call's arguments are dropped.
class Args {
 public:
  Args(std::string_view name, uint8_t* buffer, int32_t capacity, int32_t data_len)
      : buffer_(buffer),
        in_({buffer, checked_length(name, buffer, capacity, data_len)}, "arguments of " + std::string(name)) {}
  ~Args() { std::free(buffer_); }
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;

  wire::Reader& in() { return in_; }
  CallRef handle() { return decode_handle(in_.u64("session handle")); }
  StreamSink sink() { return StreamSink(in_.port("stream sink")); }
  // All arguments read: the position must be the data length; the buffer goes now.
  void finish() {
    in_.finish();
    std::free(buffer_);
    buffer_ = nullptr;
  }

 private:
  static size_t checked_length(std::string_view name, const uint8_t* buffer, int32_t capacity, int32_t data_len) {
    if (data_len < 0 || data_len > capacity || (data_len > 0 && !buffer))
      throw std::runtime_error("arguments of " + std::string(name) + ": data length " + std::to_string(data_len) +
                               " does not fit a buffer of capacity " + std::to_string(capacity));
    return static_cast<size_t>(data_len);
  }

  uint8_t* buffer_;
  wire::Reader in_;
};

// The text of a failure caught at a call's boundary.
std::string failure_text() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unexpected failure without a message";
  }
}

Writer panic_message(const std::string& text) {
  Writer w(MessageKind::Panic);
  w.text(text);
  return w;
}

void write_stats(Writer& out, const SessionStats& s) {
  out.u64(s.frames_delivered);
  out.f32(s.frames_per_second);
  out.presence(s.last_key.has_value());
  if (s.last_key) out.i32(*s.last_key);
  out.text(s.typed_text);
  out.boolean(s.visible);
  out.boolean(s.running);
  out.presence(s.error.has_value());
  if (s.error) out.text(*s.error);
  out.boolean(s.finished);
}

void write_jar_summary(Writer& out, const JarInfo& info) {
  out.text(info.name);
  out.text(info.vendor);
  out.text(info.version);
  out.text(info.profile);
  out.text(info.configuration);
  out.i32(static_cast<int32_t>(info.midlets.size()));
  for (const auto& m : info.midlets) out.text(m.name);
  out.presence(info.icon.has_value());
  if (info.icon) out.bytes(*info.icon);
}

PointerKind pointer_kind(int32_t k) {
  if (k < 0 || k > 2)
    throw std::runtime_error("internal error: entered unreachable code: Invalid variant for PointerKind: " +
                             std::to_string(k));
  return static_cast<PointerKind>(k);
}

// ---- synchronous functions --------------------------------------------------------------

using SyncFn = void (*)(Args&, Writer&);

void wire_GameSession_copy_frame(Args& a, Writer& out) {
  CallRef call = a.handle();
  int64_t dest = a.in().i64("destination address");
  uint32_t capacity = a.in().u32("capacity");
  a.finish();
  FrameSize size = call.with_session([&](BridgeSession& s) {
    return s.copy_frame(reinterpret_cast<uint8_t*>(static_cast<intptr_t>(dest)), capacity);
  });
  out.u32(size.width);
  out.u32(size.height);
}

void wire_GameSession_jar_path(Args& a, Writer& out) {
  CallRef call = a.handle();
  a.finish();
  call.with_session([&](BridgeSession& s) { out.text(s.jar_path()); });
}

// Every function that only posts one message to the session.
template <class Read>
void post_message(Args& a, Read read) {
  CallRef call = a.handle();
  HostMessage m = read(a.in());
  a.finish();
  call.with_session([&](BridgeSession& s) { s.engine().post(std::move(m)); });
}

void wire_GameSession_key_down(Args& a, Writer&) {
  post_message(a, [](wire::Reader& in) -> HostMessage { return KeyDown{in.i32("key code")}; });
}

void wire_GameSession_key_up(Args& a, Writer&) {
  post_message(a, [](wire::Reader& in) -> HostMessage { return KeyUp{in.i32("key code")}; });
}

void wire_GameSession_pointer(Args& a, Writer&) {
  post_message(a, [](wire::Reader& in) -> HostMessage {
    PointerKind kind = pointer_kind(in.i32("pointer kind"));
    int32_t x = in.i32("x");
    int32_t y = in.i32("y");
    return Pointer{kind, x, y};
  });
}

void wire_GameSession_resize(Args& a, Writer&) {
  post_message(a, [](wire::Reader& in) -> HostMessage {
    uint32_t w = in.u32("width");
    uint32_t h = in.u32("height");
    return Resize{clamp_session_side(w), clamp_session_side(h)};
  });
}

void wire_GameSession_set_paused(Args& a, Writer&) {
  CallRef call = a.handle();
  bool paused = a.in().boolean("paused");
  a.finish();
  call.with_session([&](BridgeSession& s) { s.engine().set_paused(paused); });
}

void wire_GameSession_set_visible(Args& a, Writer&) {
  CallRef call = a.handle();
  bool visible = a.in().boolean("visible");
  a.finish();
  call.with_session([&](BridgeSession& s) { s.engine().set_visible(visible); });
}

void wire_GameSession_stats(Args& a, Writer& out) {
  CallRef call = a.handle();
  a.finish();
  SessionStats stats = call.with_session([&](BridgeSession& s) { return s.engine().stats(); });
  write_stats(out, stats);
}

void wire_GameSession_take_log(Args& a, Writer& out) {
  CallRef call = a.handle();
  a.finish();
  std::string log = call.with_session([&](BridgeSession& s) { return s.engine().take_log(); });
  out.text(log);
}

void wire_GameSession_type_char(Args& a, Writer&) {
  CallRef call = a.handle();
  std::string text = a.in().text("text");
  a.finish();
  call.with_session([&](BridgeSession& s) { s.type_char(text); });
}

void wire_set_device_info(Args& a, Writer&) {
  std::string first = a.in().text("device id");
  std::string second = a.in().text("device model");
  std::string third = a.in().text("system version");
  a.finish();
  store_device_info(first, second, third);
}

void wire_set_ui_dark(Args& a, Writer&) {
  bool dark = a.in().boolean("dark");
  a.finish();
  set_ui_dark(dark);
}

void wire_ui_action(Args& a, Writer&) {
  post_message(a, [](wire::Reader& in) -> HostMessage {
    UiAction m;
    m.action = in.i32("action");
    m.first = in.i32("first value");
    m.second = in.i32("second value");
    if (in.presence("text")) m.text = in.text("text");
    return m;
  });
}

void wire_ui_image(Args& a, Writer& out) {
  CallRef call = a.handle();
  uint32_t id = a.in().u32("image id");
  a.finish();
  auto png = call.with_session([&](BridgeSession& s) { return s.engine().ui_image(id); });
  out.presence(png.has_value());
  if (png) out.bytes(*png);
}

void wire_ui_screen(Args& a, Writer& out) {
  CallRef call = a.handle();
  uint32_t serial = a.in().u32("last serial");
  a.finish();
  auto screen = call.with_session([&](BridgeSession& s) { return s.engine().ui_screen(serial); });
  out.presence(screen.has_value());
  if (screen) {
    out.u32(screen->serial);
    out.text(screen->json);
  }
}

void wire_ui_set_native(Args& a, Writer&) {
  bool native = a.in().boolean("native");
  a.finish();
  set_native_ui(native);
}

void wire_ui_slots(Args& a, Writer& out) {
  CallRef call = a.handle();
  a.finish();
  out.u32(call.with_session([&](BridgeSession& s) { return s.engine().running_games(); }));
}

void wire_vm_audio_ended(Args& a, Writer&) {
  post_message(a, [](wire::Reader& in) -> HostMessage { return AudioEnded{in.u32("player id")}; });
}

// ---- asynchronous and stream functions ----------------------------------------------------

// What runs on a worker: the body, with the session locked when the call has a handle.
struct Job {
  std::optional<CallRef> call;
  std::function<void(BridgeSession*, Writer&)> body;
};

using AsyncFn = Job (*)(Args&);

Job on_session(CallRef call, std::function<void(BridgeSession&, Writer&)> body) {
  return Job{std::move(call), [body = std::move(body)](BridgeSession* s, Writer& out) { body(*s, out); }};
}

Job wire_GameSession_frame_events(Args& a) {
  CallRef call = a.handle();
  StreamSink sink = a.sink();
  a.finish();
  return on_session(std::move(call), [sink](BridgeSession& s, Writer&) { s.stream_frame_sizes(sink); });
}

Job wire_GameSession_frames(Args& a) {
  CallRef call = a.handle();
  StreamSink sink = a.sink();
  a.finish();
  return on_session(std::move(call), [sink](BridgeSession& s, Writer&) { s.stream_frames(sink); });
}

Job wire_vm_audio_events(Args& a) {
  CallRef call = a.handle();
  StreamSink sink = a.sink();
  a.finish();
  return on_session(std::move(call), [sink](BridgeSession& s, Writer&) { s.stream_audio(sink); });
}

Job wire_GameSession_start(Args& a) {
  std::string jar = a.in().text("jar path");
  std::string folder = a.in().text("record-store folder");
  uint32_t width = a.in().u32("width");
  uint32_t height = a.in().u32("height");
  uint32_t fps = a.in().u32("frames per second");
  a.finish();
  return Job{std::nullopt, [=](BridgeSession*, Writer& out) {
               uint64_t handle = register_session(BridgeSession::start(jar, folder, width, height, fps));
               out.u64(handle);
               out.i32(kSessionSizeHint);
             }};
}

Job wire_GameSession_stop(Args& a) {
  CallRef call = a.handle();
  a.finish();
  return on_session(std::move(call), [](BridgeSession& s, Writer&) { s.stop(); });
}

Job wire_init_app(Args& a) {
  a.finish();
  return Job{std::nullopt, [](BridgeSession*, Writer&) { mark_app_initialised(); }};
}

// A JPEG icon crosses the bridge as PNG, like every other icon.
std::optional<std::vector<uint8_t>> jpeg_to_png(std::span<const uint8_t> jpeg) {
  auto image = decode_image(jpeg);
  if (!image) return std::nullopt;
  return encode_png(image->pixels, image->width, image->height);
}

void write_inspection(Writer& out, const Result<JarInfo, std::string>& r) {
  if (r) {
    write_jar_summary(out, r.value());
  } else {
    out = Writer(MessageKind::Error);
    out.text(r.error());
  }
}

Job wire_inspect_jar_bytes(Args& a) {
  auto bytes = std::make_shared<std::vector<uint8_t>>(a.in().bytes("jar"));
  a.finish();
  return Job{std::nullopt, [bytes](BridgeSession*, Writer& out) {
               auto r = inspect_jar_bytes(std::move(*bytes), jpeg_to_png);
               if (r) write_inspection(out, r.value());
               else write_inspection(out, err(jar_error_text(r.error())));
             }};
}

Job wire_inspect_jar_file(Args& a) {
  std::string path = a.in().text("path");
  a.finish();
  return Job{std::nullopt, [path](BridgeSession*, Writer& out) { write_inspection(out, inspect_jar_file(path, jpeg_to_png)); }};
}

Job wire_vm_audio_soundfont(Args& a) {
  auto bytes = std::make_shared<std::vector<uint8_t>>(a.in().bytes("SoundFont"));
  a.finish();
  return Job{std::nullopt,
             [bytes](BridgeSession*, Writer& out) { out.boolean(install_soundfont(std::move(*bytes))); }};
}

// ---- the table -----------------------------------------------------------------------------

struct Row {
  int32_t id;
  const char* name;
  SyncFn sync;       // synchronous functions
  AsyncFn async;     // asynchronous and stream functions
  bool handle_first;  // the first argument is a session handle
};

// SYNC functions have a synchronous body, ASYNC and STREAM ones an asynchronous one.
#define KV_SYNC_BODY_SYNC(name) wire_##name
#define KV_SYNC_BODY_ASYNC(name) nullptr
#define KV_SYNC_BODY_STREAM(name) nullptr
#define KV_ASYNC_BODY_SYNC(name) nullptr
#define KV_ASYNC_BODY_ASYNC(name) wire_##name
#define KV_ASYNC_BODY_STREAM(name) wire_##name
#define KV_HANDLE_FIRST_SESSION true
#define KV_HANDLE_FIRST_NONE false
constexpr Row kRows[] = {
#define KV_CORE_FUNCTION(id, name, mode, target) \
  {id, #name, KV_SYNC_BODY_##mode(name), KV_ASYNC_BODY_##mode(name), KV_HANDLE_FIRST_##target},
#include "kavrilo_functions.h"
#undef KV_CORE_FUNCTION
};

// A call refused before its arguments were read (a data length that does not fit its
// buffer) still carries the reference the caller retained for its handle: when the buffer
// holds the handle's bytes, that reference is given back, or the session could never go.
void give_back_unread_handle(const Row& row, const uint8_t* buffer, int32_t capacity) {
  if (!row.handle_first || !buffer || capacity < 8) return;
  uint64_t handle = 0;
  for (int i = 7; i >= 0; --i) handle = handle << 8 | buffer[i];
  try {
    release_reference(handle);
  } catch (...) {
    // Nothing may leave the entry; the call's own answer is the panic.
  }
}

// An id the entry does not list is a caller's programming error that the fingerprint check
// rules out; it is not a failure of one call, so no guard answers it.
[[noreturn]] void unreachable_function() {
  std::fputs("internal error: entered unreachable code\n", stderr);
  std::abort();
}

const Row& row_of(int32_t id, bool sync) {
  for (const Row& r : kRows)
    if (r.id == id && (sync ? r.sync != nullptr : r.async != nullptr)) return r;
  unreachable_function();
}

KvSyncResult to_record(const std::vector<uint8_t>& message) {
  auto* p = static_cast<uint8_t*>(std::malloc(message.size()));
  if (!p) return {nullptr, 0};
  std::memcpy(p, message.data(), message.size());
  return {p, static_cast<int32_t>(message.size())};
}

void run_job(Job& job, int64_t port) {
  Writer out(MessageKind::Success);
  try {
    if (job.call) job.call->with_session([&](BridgeSession& s) { job.body(&s, out); });
    else job.body(nullptr, out);
    job.body = nullptr;  // drops what the body kept, such as a stream sink's copy
    job.call.reset();    // gives the call's reference back before the result goes out
  } catch (...) {
    std::string text = failure_text();
    job.body = nullptr;
    job.call.reset();
    out = panic_message(text);
  }
  post_to_port(port, out.data());
}

}  // namespace

KvSyncResult run_sync(int32_t id, uint8_t* args, int32_t capacity, int32_t data_len) {
  ensure_runtime();
  const Row& row = row_of(id, true);
  try {
    Writer out(MessageKind::Success);
    {
      Args a(row.name, args, capacity, data_len);
      args = nullptr;
      row.sync(a, out);
    }
    return to_record(out.data());
  } catch (...) {
    if (args) {  // the failure came before the reader took the buffer
      give_back_unread_handle(row, args, capacity);
      std::free(args);
    }
    try {
      return to_record(panic_message(failure_text()).data());
    } catch (...) {
      return {nullptr, 0};
    }
  }
}

void run_async(int32_t id, int64_t reply_port, uint8_t* args, int32_t capacity, int32_t data_len) {
  ensure_runtime();
  const Row& row = row_of(id, false);
  try {
    std::shared_ptr<Job> job;
    {
      Args a(row.name, args, capacity, data_len);
      args = nullptr;
      job = std::make_shared<Job>(row.async(a));
    }
    queue_job([job, reply_port] { run_job(*job, reply_port); });
  } catch (...) {
    if (args) {
      give_back_unread_handle(row, args, capacity);
      std::free(args);
    }
    try {
      post_to_port(reply_port, panic_message(failure_text()).data());
    } catch (...) {
      // Not even the panic message could be built; the call is dropped.
    }
  }
}

}  // namespace kv::bridge
