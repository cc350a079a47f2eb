// A client of libkavrilo_core.so that drives it the way the application does: through dlopen
// and its exported entries only, with a post function that files every message under its port
// in arrival order. One Core per process (the library's state is process-wide).
#pragma once

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kavrilo_core.h"
#include "wire.h"

namespace kv::test {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// A posted message and its place in the order of all messages of the process.
struct Posted {
  uint64_t order = 0;
  Bytes bytes;
};

class Mailbox {
 public:
  static Mailbox& get() {
    static Mailbox* m = new Mailbox();
    return *m;
  }
  static bool post(int64_t port, const uint8_t* bytes, int32_t len) { return get().put(port, bytes, len); }

  int64_t new_port() {
    std::lock_guard lock(mutex_);
    return next_port_++;
  }
  // Later posts to the port are refused.
  void close(int64_t port) {
    std::lock_guard lock(mutex_);
    closed_.insert(port);
    boxes_.erase(port);
  }
  std::optional<Posted> next(int64_t port, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, timeout, [&] { return !boxes_[port].empty(); })) return std::nullopt;
    Posted p = std::move(boxes_[port].front());
    boxes_[port].pop_front();
    return p;
  }
  size_t pending(int64_t port) {
    std::lock_guard lock(mutex_);
    return boxes_[port].size();
  }

 private:
  bool put(int64_t port, const uint8_t* bytes, int32_t len) {
    {
      std::lock_guard lock(mutex_);
      if (closed_.contains(port)) return false;
      boxes_[port].push_back(Posted{++order_, Bytes(bytes, bytes + len)});
    }
    arrived_.notify_all();
    return true;
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::map<int64_t, std::deque<Posted>> boxes_;
  std::set<int64_t> closed_;
  int64_t next_port_ = 1000;
  uint64_t order_ = 0;
};

struct Core {
  decltype(&core_dispatch_sync) dispatch_sync;
  decltype(&core_dispatch_async) dispatch_async;
  decltype(&core_api_hash) api_hash;
  decltype(&game_session_retain) retain;
  decltype(&game_session_release) release;
  decltype(&core_buffer_new) buffer_new;
  decltype(&core_buffer_resize) buffer_resize;
  decltype(&core_free_sync_result) free_sync_result;
  decltype(&core_init_port_api) init_port_api;
  decltype(&core_set_post_function) set_post_function;
  decltype(&core_shutdown_callback) shutdown_callback;

  // Loads the library and sets it up in the application's order, ending with init_app.
  static Core& get() {
    static Core* c = load();
    return *c;
  }

  // A library-owned copy of the argument bytes, as the application's writer makes it.
  uint8_t* buffer(const Bytes& args) const {
    uint8_t* b = buffer_new(static_cast<int32_t>(args.size()));
    if (!args.empty()) std::memcpy(b, args.data(), args.size());
    return b;
  }

  Bytes sync(int32_t id, const Bytes& args) const {
    auto n = static_cast<int32_t>(args.size());
    KvSyncResult r = dispatch_sync(id, buffer(args), n, n);
    Bytes out(r.ptr, r.ptr + r.len);
    free_sync_result(r);
    return out;
  }
  // Retains the handle first, as every call that passes one must.
  Bytes sync_on(uint64_t handle, int32_t id, const Bytes& rest = {}) const {
    retain(handle);
    return sync(id, with_handle(handle, rest));
  }

  // Posts to a new reply port; the port is returned for waiting.
  int64_t async(int32_t id, const Bytes& args) const {
    int64_t port = Mailbox::get().new_port();
    auto n = static_cast<int32_t>(args.size());
    dispatch_async(id, port, buffer(args), n, n);
    return port;
  }
  int64_t async_on(uint64_t handle, int32_t id, const Bytes& rest = {}) const {
    retain(handle);
    return async(id, with_handle(handle, rest));
  }
  Bytes wait(int64_t port) const {
    auto p = Mailbox::get().next(port);
    if (!p) throw std::runtime_error("no message on port " + std::to_string(port));
    return p->bytes;
  }

  static Bytes with_handle(uint64_t handle, const Bytes& rest) {
    wire::Writer w;
    w.u64(handle);
    Bytes out = w.take();
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  }

 private:
  static Core* load() {
    void* lib = dlopen(KV_CORE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib) throw std::runtime_error(dlerror());
    auto* c = new Core();
    auto sym = [&](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(lib, name));
      if (!slot) throw std::runtime_error(std::string("missing export ") + name);
    };
    sym(c->dispatch_sync, "core_dispatch_sync");
    sym(c->dispatch_async, "core_dispatch_async");
    sym(c->api_hash, "core_api_hash");
    sym(c->retain, "game_session_retain");
    sym(c->release, "game_session_release");
    sym(c->buffer_new, "core_buffer_new");
    sym(c->buffer_resize, "core_buffer_resize");
    sym(c->free_sync_result, "core_free_sync_result");
    sym(c->init_port_api, "core_init_port_api");
    sym(c->set_post_function, "core_set_post_function");
    sym(c->shutdown_callback, "core_shutdown_callback");
    if (c->api_hash() != KV_CORE_API_HASH) throw std::runtime_error("fingerprint differs");
    c->set_post_function(&Mailbox::post);
    c->init_port_api(nullptr);
    c->shutdown_callback();
    Bytes done = c->wait(c->async(KV_FN_init_app, {}));
    if (done != Bytes{0}) throw std::runtime_error("init_app failed");
    return c;
  }
};

// Argument bytes built with the library's own writer.
template <class F>
Bytes args(F&& fill) {
  wire::Writer w;
  fill(w);
  return w.take();
}

// The answer of a function that returns nothing: the success kind alone.
inline const Bytes kUnit = {KV_MESSAGE_SUCCESS};

inline Core& core() { return Core::get(); }

// The session's game log since the last take (empty when the call fails).
inline std::string take_log(uint64_t handle) {
  Bytes m = core().sync_on(handle, KV_FN_GameSession_take_log);
  wire::Reader r(m, "log");
  if (r.byte("kind") != KV_MESSAGE_SUCCESS) return {};
  return r.text("log");
}

// Collects the game log until it holds the text (at most 10 s).
inline std::string log_until(uint64_t handle, const std::string& text, std::string& log) {
  for (int i = 0; i < 400 && log.find(text) == std::string::npos; ++i) {
    log += take_log(handle);
    if (log.find(text) == std::string::npos) std::this_thread::sleep_for(25ms);
  }
  return log;
}

}  // namespace kv::test
