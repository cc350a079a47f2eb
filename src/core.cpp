// The exported entries of kavrilo_core. Each is a thin boundary: it forwards to the bridge
// and lets no C++ exception out (a failure inside a call is already a panic message; the
// catches here only cover the runtime's own book-keeping).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dispatch.h"
#include "handles.h"
#include "kavrilo_core.h"
#include "runtime.h"

namespace {

void report(const char* entry) { std::fprintf(stderr, "kavrilo_core: %s failed unexpectedly\n", entry); }

}  // namespace

extern "C" {

KvSyncResult core_dispatch_sync(int32_t func_id, uint8_t* args, int32_t capacity, int32_t data_len) {
  return kv::bridge::run_sync(func_id, args, capacity, data_len);
}

void core_dispatch_async(int32_t func_id, int64_t reply_port, uint8_t* args, int32_t capacity, int32_t data_len) {
  kv::bridge::run_async(func_id, reply_port, args, capacity, data_len);
}

int32_t core_api_hash(void) { return KV_CORE_API_HASH; }

void game_session_retain(uint64_t handle) {
  try {
    kv::bridge::retain_reference(handle);
  } catch (...) {
    report("game_session_retain");
  }
}

void game_session_release(uint64_t handle) {
  try {
    kv::bridge::release_reference(handle);
  } catch (...) {
    report("game_session_release");
  }
}

void core_deliver_callback_result(int32_t, uint8_t* buffer, int32_t, int32_t) { std::free(buffer); }

uint8_t* core_buffer_new(int32_t len) {
  if (len < 0) return nullptr;
  // Never a null answer for 0 bytes, so that a caller can tell it from a failure.
  return static_cast<uint8_t*>(std::calloc(len > 0 ? static_cast<size_t>(len) : 1, 1));
}

uint8_t* core_buffer_resize(uint8_t* buffer, int32_t old_len, int32_t new_len) {
  if (new_len < 0 || old_len < 0) {
    std::free(buffer);
    return nullptr;
  }
  auto* grown = static_cast<uint8_t*>(std::realloc(buffer, new_len > 0 ? static_cast<size_t>(new_len) : 1));
  if (!grown) {
    std::free(buffer);
    return nullptr;
  }
  if (new_len > old_len) std::memset(grown + old_len, 0, static_cast<size_t>(new_len - old_len));
  return grown;
}

void core_free_sync_result(KvSyncResult result) {
  if (result.len > 0) std::free(result.ptr);
}

intptr_t core_init_port_api(void*) { return 0; }

void core_set_post_function(KvPostFunction post) { kv::bridge::store_post_function(post); }

KvShutdownFunction core_shutdown_callback(void) { return kv::bridge::add_shutdown_listener(); }

}  // extern "C"
