// A stand-in for libkavrilo_core.so with the same exports, for the failures the real library
// never shows: another fingerprint, missing entries, panic answers, frames whose bytes do not
// match their size. Built three times: complete, without core_api_hash (KV_FAKE_NO_HASH) and
// without game_session_retain (KV_FAKE_NO_RETAIN). The test steers it through the extra
// exports fake_core_*, looked up in the already loaded library.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kavrilo_core.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum Mode : int32_t {
  kHealthy = 0,
  kWrongFingerprint = 1,
  kPanicSessionCalls = 2,  // every call that passes a handle answers with a panic
  kBadFrames = 3,          // frame items and copies of impossible sizes
  kPanicInit = 4,          // init_app answers with a panic
};

// Entries of the call log besides function ids.
constexpr int32_t kRelease = 1000;
#ifndef KV_FAKE_NO_RETAIN
constexpr int32_t kRetain = 1001;
#endif

std::mutex g_lock;
KvPostFunction g_post = nullptr;
int32_t g_mode = kHealthy;
std::map<uint64_t, int32_t> g_refs;
std::map<int32_t, std::vector<uint8_t>> g_args;
std::vector<int32_t> g_calls;

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put64(Bytes& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
Bytes panic(const std::string& text) {
  Bytes b{KV_MESSAGE_PANIC};
  put32(b, uint32_t(text.size()));
  b.insert(b.end(), text.begin(), text.end());
  return b;
}
void post(int64_t port, const Bytes& b) {
  if (g_post) g_post(port, b.data(), int32_t(b.size()));
}

// From the one list: the functions whose first argument is a session handle.
bool passesHandle(int32_t id) {
  switch (id) {
#define SESSION true
#define NONE false
#define KV_CORE_FUNCTION(fid, name, mode, target) \
  case fid:                                       \
    return target;
#include "kavrilo_functions.h"
#undef KV_CORE_FUNCTION
#undef SESSION
#undef NONE
  }
  return false;
}

// The arguments are kept for the test and the buffer freed, as the library does.
Bytes take(int32_t id, uint8_t* args, int32_t len) {
  Bytes a(args, args + (len > 0 ? len : 0));
  std::free(args);
  std::lock_guard lock(g_lock);
  g_args[id] = a;
  g_calls.push_back(id);
  if (a.size() >= 8 && passesHandle(id)) {
    uint64_t h;
    std::memcpy(&h, a.data(), 8);
    --g_refs[h];  // the call gives back the reference retained for it
  }
  return a;
}

int64_t sinkPort(const Bytes& a) {
  if (a.size() < 12) return -1;
  uint32_t n;
  std::memcpy(&n, a.data() + 8, 4);
  if (a.size() < 12 + n) return -1;
  return std::stoll(std::string(a.begin() + 12, a.begin() + 12 + n));
}

}  // namespace

FAKE_EXPORT void fake_core_set_mode(int32_t mode) { g_mode = mode; }
FAKE_EXPORT int32_t fake_core_references(uint64_t handle) {
  std::lock_guard lock(g_lock);
  return g_refs[handle];
}
// The bytes of the last call of id (up to cap); the whole length is returned.
FAKE_EXPORT int32_t fake_core_last_args(int32_t id, uint8_t* out, int32_t cap) {
  std::lock_guard lock(g_lock);
  const Bytes& a = g_args[id];
  std::memcpy(out, a.data(), std::min<size_t>(a.size(), size_t(cap)));
  return int32_t(a.size());
}
// The ids of every call so far, retains and releases included (up to cap); the count is returned.
FAKE_EXPORT int32_t fake_core_call_log(int32_t* out, int32_t cap) {
  std::lock_guard lock(g_lock);
  for (size_t i = 0; i < g_calls.size() && i < size_t(cap); ++i) out[i] = g_calls[i];
  return int32_t(g_calls.size());
}
FAKE_EXPORT void fake_core_reset() {
  std::lock_guard lock(g_lock);
  g_calls.clear();
  g_args.clear();
  g_refs.clear();
  g_mode = kHealthy;
}
FAKE_EXPORT int32_t fake_core_calls(int32_t id) {
  std::lock_guard lock(g_lock);
  int32_t n = 0;
  for (int32_t c : g_calls) n += c == id;
  return n;
}

#ifndef KV_FAKE_NO_HASH
FAKE_EXPORT int32_t core_api_hash(void) { return g_mode == kWrongFingerprint ? 12345 : KV_CORE_API_HASH; }
#endif

#ifndef KV_FAKE_NO_RETAIN
FAKE_EXPORT void game_session_retain(uint64_t handle) {
  std::lock_guard lock(g_lock);
  ++g_refs[handle];
  g_calls.push_back(kRetain);
}
#endif
FAKE_EXPORT void game_session_release(uint64_t handle) {
  std::lock_guard lock(g_lock);
  --g_refs[handle];
  g_calls.push_back(kRelease);
}

FAKE_EXPORT KvSyncResult core_dispatch_sync(int32_t id, uint8_t* args, int32_t, int32_t len) {
  Bytes a = take(id, args, len);
  Bytes out{KV_MESSAGE_SUCCESS};
  if (g_mode == kPanicSessionCalls && passesHandle(id)) {
    out = panic("fake panic of call " + std::to_string(id));
  } else if (id == KV_FN_GameSession_copy_frame) {
    put32(out, g_mode == kBadFrames ? 100000 : 0);
    put32(out, g_mode == kBadFrames ? 1 : 0);
  } else if (id == KV_FN_GameSession_stats) {
    put64(out, 0);
    put32(out, 0);  // fps 0.0f
    out.push_back(0);
    put32(out, 0);
    out.insert(out.end(), {1, 1, 0, 0});
  } else if (id == KV_FN_GameSession_take_log) {
    put32(out, 0);
  } else if (id == KV_FN_ui_image || id == KV_FN_ui_screen) {
    out.push_back(0);
  }
  auto* p = static_cast<uint8_t*>(std::malloc(out.size()));
  std::memcpy(p, out.data(), out.size());
  return KvSyncResult{p, int32_t(out.size())};
}

FAKE_EXPORT void core_dispatch_async(int32_t id, int64_t port, uint8_t* args, int32_t, int32_t len) {
  Bytes a = take(id, args, len);
  if ((g_mode == kPanicSessionCalls && passesHandle(id)) || (g_mode == kPanicInit && id == KV_FN_init_app)) {
    post(port, panic("fake panic of call " + std::to_string(id)));
    return;
  }
  Bytes out{KV_MESSAGE_SUCCESS};
  if (id == KV_FN_GameSession_start) {
    {
      std::lock_guard lock(g_lock);
      g_refs[7] = 1;
    }
    put64(out, 7);
    put32(out, 168);
  } else if (id == KV_FN_vm_audio_soundfont) {
    out.push_back(1);
  } else if ((id == KV_FN_GameSession_frame_events || id == KV_FN_GameSession_frames) && g_mode == kBadFrames) {
    Bytes item{KV_MESSAGE_SUCCESS};
    put32(item, id == KV_FN_GameSession_frame_events ? 100000 : 2);
    put32(item, id == KV_FN_GameSession_frame_events ? 1 : 2);
    if (id == KV_FN_GameSession_frames) {
      put32(item, 3);  // 2 x 2 pixels need 16 bytes
      item.insert(item.end(), {1, 2, 3});
      put64(item, 1);
    }
    post(sinkPort(a), item);
  }
  post(port, out);
}

FAKE_EXPORT void core_deliver_callback_result(int32_t, uint8_t* buffer, int32_t, int32_t) { std::free(buffer); }
FAKE_EXPORT uint8_t* core_buffer_new(int32_t len) { return len < 0 ? nullptr : static_cast<uint8_t*>(std::calloc(size_t(len) + 1, 1)); }
FAKE_EXPORT uint8_t* core_buffer_resize(uint8_t* buffer, int32_t old_len, int32_t new_len) {
  auto* p = static_cast<uint8_t*>(std::realloc(buffer, size_t(new_len) + 1));
  if (p && new_len > old_len) std::memset(p + old_len, 0, size_t(new_len - old_len));
  return p;
}
FAKE_EXPORT void core_free_sync_result(KvSyncResult r) {
  if (r.len) std::free(r.ptr);
}
FAKE_EXPORT intptr_t core_init_port_api(void*) { return 0; }
FAKE_EXPORT void core_set_post_function(KvPostFunction p) { g_post = p; }
namespace {
void noShutdown() {}
}  // namespace
FAKE_EXPORT KvShutdownFunction core_shutdown_callback(void) { return &noShutdown; }
