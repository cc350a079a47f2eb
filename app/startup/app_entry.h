/* The interface between the runner program `kavrilo` and the application image `libapp.so`.
 *
 * The runner loads data/libapp.so beside its own executable (by absolute path, never from the
 * current folder), looks up the one export `kv_app_entry` and checks the version and size of
 * the table it answers. Runner and application live in one process and share one Qt: the
 * runner owns the QApplication, the top-level window and the event loop; the application owns
 * everything inside the window (its root widget) and all of its own state.
 *
 * Everything here happens on the UI thread (the thread of the QApplication). No function of
 * either table may be called from another thread, and none of them may let a C++ exception
 * escape.
 *
 * Lifecycle, in this order:
 *   1. The runner creates the QApplication and its top-level window (hidden) with the window
 *      channel "vqx/window" open.
 *   2. `start` (once). From here on the application may call `invoke_method`; the runner may
 *      deliver channel messages to `handle_message`.
 *   3. At any later time (or inside `start`) the application hands over its root widget with
 *      `set_root_widget` (once); the runner puts it into the window, which is shown with its
 *      first painted frame. Until then the window stays hidden: an application that decides
 *      to end instead (it handed its file to a running main window) calls `exit_process`.
 *   4. The event loop ends: the user closed the window (the application may veto a close with
 *      an event filter on `root->window()` for QEvent::Close), another process closed it, or
 *      the application called `exit_process`.
 *   5. The runner answers every call still pending (error "closed"), then calls `stop` (once,
 *      only when `start` succeeded). After `stop` returns the runner destroys the window and
 *      the root widget in it, and the process exits. The library is never unloaded.
 *
 * Channel messages are bytes in the channel codec of app/startup/channel/channel_codec.h:
 * a method call is the method name (text value) followed by one argument value; a reply is
 * one kind byte (0 success + value, 1 error + code, message, details) or no byte at all
 * (the method is not implemented).
 */
#ifndef KAVRILO_APP_ENTRY_H
#define KAVRILO_APP_ENTRY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raised on every change that an older runner or application could not handle. Both tables
 * carry it; the runner refuses an application whose table has another version. */
#define KV_APP_ENTRY_VERSION 1u

/* The name of the application's one export, of type KvAppEntryFn. */
#define KV_APP_ENTRY_SYMBOL "kv_app_entry"

/* The channel between the application and its window. */
#define KV_WINDOW_CHANNEL "vqx/window"

/* Receives the reply envelope of one method call. `envelope` belongs to the runner and is
 * valid only during the call (copy what you keep); `length` 0 means "not implemented". */
typedef void (*KvReplyFn)(void* reply_context, const uint8_t* envelope, size_t length);

/* What the runner offers the application. The table and `runner` stay valid from `start`
 * until `stop` returns. */
typedef struct KvRunnerApi {
  uint32_t version; /* KV_APP_ENTRY_VERSION */
  uint32_t size;    /* sizeof(KvRunnerApi) of the runner; fields are only ever appended */
  void* runner;     /* opaque; the first argument of every function below */

  /* Calls `method` of `channel` (UTF-8, NUL-terminated; only KV_WINDOW_CHANNEL exists).
   * `call` is a method-call envelope owned by the caller and read only during this call.
   * `reply` is called exactly once with the reply envelope, on the UI thread: most methods
   * answer before invoke_method returns; "pickJar" answers after its dialog closes. A call
   * still pending when the event loop ends is answered with the error "closed" before `stop`.
   * An unknown channel or method answers "not implemented" (an empty envelope); a malformed
   * call envelope answers the error "bad_envelope". */
  void (*invoke_method)(void* runner, const char* channel, const uint8_t* call, size_t call_length,
                        KvReplyFn reply, void* reply_context);

  /* Hands over the application's root widget: a `QWidget*` without parent, created on the UI
   * thread. The runner makes it the only child of the top-level window, filling its client
   * area, and shows the window. Ownership passes to the window (the application may still
   * delete the widget itself; Qt then takes it out of the window). Only the first non-null
   * widget is taken. */
  void (*set_root_widget)(void* runner, void* qwidget);

  /* Ends the event loop; the process then exits with `exit_code` after `stop`. Safe inside
   * `start` (the loop then never runs) and inside nested event loops (they end too). */
  void (*exit_process)(void* runner, int32_t exit_code);
} KvRunnerApi;

/* What the application offers the runner. The table is static: it stays valid for the life of
 * the process. */
typedef struct KvAppApi {
  uint32_t version; /* KV_APP_ENTRY_VERSION */
  uint32_t size;    /* sizeof(KvAppApi) of the application */

  /* Called once, after the window and its channel exist. `argv` holds the process's command
   * line after the program name (argv[1..] of the process, unchanged bytes, UTF-8 on this
   * system), `argc` entries, NUL-terminated; the array and the texts belong to the runner and
   * stay valid until `stop` returns. `runner` stays valid until `stop` returns. Answers 0 when
   * the application started (it calls set_root_widget or exit_process now or later); any
   * other value is a failure: the runner reports it and exits with status 1 without calling
   * `stop`. */
  int32_t (*start)(const KvRunnerApi* runner, int32_t argc, const char* const* argv);

  /* A message the runner sends on `channel` without expecting an answer: a method-call
   * envelope ("userResized" bool, "openWith" text, "dropFiles" list of texts). `message`
   * belongs to the runner and is valid only during the call. Never called before `start`
   * returned 0 or after `stop`. */
  void (*handle_message)(const char* channel, const uint8_t* message, size_t length);

  /* Called once when the event loop has ended, before the window and the root widget are
   * destroyed: stop games, remove the heartbeat, release services. No channel call is
   * answered after this point. */
  void (*stop)(void);
} KvAppApi;

/* The application's export: answers its static table. */
typedef const KvAppApi* (*KvAppEntryFn)(void);

#if defined(_WIN32)
#define KV_APP_EXPORT __declspec(dllexport)
#else
#define KV_APP_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
}
#endif

#endif /* KAVRILO_APP_ENTRY_H */
