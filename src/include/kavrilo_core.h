/* The C interface of the shared library kavrilo_core, the only symbols it exports.
 *
 * The application loads the library, checks core_api_hash() against the fingerprint its
 * bindings were built with (KV_CORE_API_HASH), stores its post function (core_set_post_function), links
 * the port messaging (core_init_port_api), registers core_shutdown_callback, runs init_app
 * (function id 16, asynchronous) and only then calls the other numbered functions. Every
 * call that passes a session handle is preceded by game_session_retain of that handle; the
 * call gives that reference back when it ends. After GameSession_stop the application
 * releases its own reference once with game_session_release.
 *
 * Arguments, results and stream items are byte strings in the bridge message format; the
 * first byte of every result message is its kind: 0 success, 1 error, 2 stream end,
 * 3 panic (followed by the failure's text). No C++ exception ever leaves an entry; a
 * malformed argument buffer, an unknown handle or an internal failure is a panic message.
 * An unknown function id, or one of the other entry's mode, ends the process.
 *
 * Every entry may be called from any thread, also concurrently, unless noted.
 *
 * Built-in screens. After ui_set_native (id 24) with true, ui_screen (id 23) gives the screen
 * JSON of the shown List, Form, TextBox or Alert ("kind" "list", "form", "textbox" or
 * "alert"), and ui_action (id 21) sends the user's actions back. While a Canvas is shown the
 * text is empty, unless the canvas has commands: then its soft keys are published as
 *   {"kind":"canvas","title":T,"ticker":K,"soft":{"left":L,"right":R,"center":null}}
 * with, while its command menu is open, "menu" after "soft" as for a screen:
 *   "menu":{"focus":F,"choice":false,"selected":-1,"items":[{"t":label,"ct":type},...]}
 * (left "Menu" opens the menu; with the menu open left is "Chọn" and right "Đóng"). The host
 * keeps showing the canvas's frames with these soft keys and the menu over them, and answers
 * with ui_action as on a screen: action 1 with first value 0 (left) or 1 (right) presses a
 * soft key, action 3 with an entry index chooses it (-1 closes the menu); other actions are
 * ignored on a canvas. The soft keys also arrive as key codes -6 and -7. */
#ifndef KAVRILO_CORE_H
#define KAVRILO_CORE_H

#include <stdbool.h>
#include <stdint.h>

#if defined(KV_BUILDING_CORE)
#define KV_EXPORT __attribute__((visibility("default")))
#else
#define KV_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define KV_CORE_API_HASH 979626302

/* The function ids, from the list in kavrilo_functions.h: KV_FN_<name>. */
typedef enum KvCoreFunction {
#define KV_CORE_FUNCTION(id, name, mode, target) KV_FN_##name = id,
#include "kavrilo_functions.h"
#undef KV_CORE_FUNCTION
} KvCoreFunction;

/* The first byte of every result message and stream item. */
typedef enum KvMessageKind {
  KV_MESSAGE_SUCCESS = 0,
  KV_MESSAGE_ERROR = 1,
  KV_MESSAGE_STREAM_END = 2,
  KV_MESSAGE_PANIC = 3
} KvMessageKind;

/* The result of a synchronous call: one result message of exactly len bytes. */
typedef struct KvSyncResult {
  uint8_t* ptr;
  int32_t len;
} KvSyncResult;

/* Posts one message to a port of the application's UI engine; true when accepted. The bytes
 * are valid only during the call: the function copies what it keeps. It must not call back
 * into the library. Called from the library's worker threads, session threads and sound
 * workers, often concurrently. */
typedef bool (*KvPostFunction)(int64_t port, const uint8_t* bytes, int32_t len);

/* Called by the UI engine when it shuts down; see core_shutdown_callback. */
typedef void (*KvShutdownFunction)(void);

/* Runs synchronous function func_id on the calling thread. The argument buffer (from
 * core_buffer_new, capacity bytes, the first data_len of them written; may be NULL when
 * data_len is 0) belongs to the library from this call on and is freed by it. The result
 * buffer belongs to the caller, who frees it with core_free_sync_result. */
KV_EXPORT KvSyncResult core_dispatch_sync(int32_t func_id, uint8_t* args, int32_t capacity,
                                          int32_t data_len);

/* Reads the arguments of asynchronous or stream function func_id on the calling thread,
 * then runs the function on the library's worker pool and posts its one result message to
 * reply_port. The argument buffer is taken over as for core_dispatch_sync. Returns once the
 * job is queued (or its argument failure has been posted as a panic message). */
KV_EXPORT void core_dispatch_async(int32_t func_id, int64_t reply_port, uint8_t* args,
                                   int32_t capacity, int32_t data_len);

/* Always KV_CORE_API_HASH. */
KV_EXPORT int32_t core_api_hash(void);

/* Adds or drops one of the application's references to a session handle. Dropping the last
 * one removes the handle; when no call is using the session any more it is stopped, on the
 * calling thread (which may wait up to 3 s unless GameSession_stop ran before). Unknown
 * handles are ignored. */
KV_EXPORT void game_session_retain(uint64_t handle);
KV_EXPORT void game_session_release(uint64_t handle);

/* No function of this interface takes a callback: the buffer is freed, nothing else. */
KV_EXPORT void core_deliver_callback_result(int32_t call_id, uint8_t* buffer, int32_t capacity,
                                            int32_t data_len);

/* A zero-filled buffer of len bytes, owned by the caller until it is passed to a dispatch
 * entry (or resized). NULL for a negative length or when memory runs out. */
KV_EXPORT uint8_t* core_buffer_new(int32_t len);

/* The buffer with new_len bytes; added bytes are zero. The old address is invalid afterwards
 * (also on NULL: the old buffer is then freed). */
KV_EXPORT uint8_t* core_buffer_resize(uint8_t* buffer, int32_t old_len, int32_t new_len);

/* Frees the buffer of a synchronous result; a length of 0 frees nothing. */
KV_EXPORT void core_free_sync_result(KvSyncResult result);

/* Links the library to the UI engine's port messaging. This build posts through the function
 * given to core_set_post_function alone, so data is accepted as it is. Returns 0. */
KV_EXPORT intptr_t core_init_port_api(void* data);

/* Stores the function through which every asynchronous result and stream item is posted.
 * Called once after loading, before any dispatch. Until then messages are dropped. */
KV_EXPORT void core_set_post_function(KvPostFunction post);

/* Counts one live UI engine and returns the function it calls when it shuts down; when the
 * count returns to 0, the stored post function is replaced by one that discards every
 * message and reports success. */
KV_EXPORT KvShutdownFunction core_shutdown_callback(void);

#ifdef __cplusplus
}
#endif

#endif /* KAVRILO_CORE_H */
