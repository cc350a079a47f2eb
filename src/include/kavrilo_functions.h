/* The numbered functions of kavrilo_core: the one list from which the library's dispatch
 * table, the application's bindings, kvplay and the tests take their ids, names and modes.
 * Include it with
 *   KV_CORE_FUNCTION(id, name, mode, target)
 * defined (kavrilo_core.h does, for the enum KvCoreFunction). mode is SYNC (runs on the
 * calling thread through core_dispatch_sync), ASYNC (one result posted to the reply port
 * through core_dispatch_async) or STREAM (through core_dispatch_async: one message per item to
 * the stream sink among its arguments, then the stream's end); target is SESSION when the first
 * argument is a session handle, NONE otherwise. Ids 25 and 27 are not used. Any change here
 * changes KV_CORE_API_HASH. */
#ifndef KV_CORE_FUNCTION
#error "define KV_CORE_FUNCTION(id, name, mode, target) before including kavrilo_functions.h"
#endif

KV_CORE_FUNCTION(1, GameSession_copy_frame, SYNC, SESSION)
KV_CORE_FUNCTION(2, GameSession_frame_events, STREAM, SESSION)
KV_CORE_FUNCTION(3, GameSession_frames, STREAM, SESSION)
KV_CORE_FUNCTION(4, GameSession_jar_path, SYNC, SESSION)
KV_CORE_FUNCTION(5, GameSession_key_down, SYNC, SESSION)
KV_CORE_FUNCTION(6, GameSession_key_up, SYNC, SESSION)
KV_CORE_FUNCTION(7, GameSession_pointer, SYNC, SESSION)
KV_CORE_FUNCTION(8, GameSession_resize, SYNC, SESSION)
KV_CORE_FUNCTION(9, GameSession_set_paused, SYNC, SESSION)
KV_CORE_FUNCTION(10, GameSession_set_visible, SYNC, SESSION)
KV_CORE_FUNCTION(11, GameSession_start, ASYNC, NONE)
KV_CORE_FUNCTION(12, GameSession_stats, SYNC, SESSION)
KV_CORE_FUNCTION(13, GameSession_stop, ASYNC, SESSION)
KV_CORE_FUNCTION(14, GameSession_take_log, SYNC, SESSION)
KV_CORE_FUNCTION(15, GameSession_type_char, SYNC, SESSION)
KV_CORE_FUNCTION(16, init_app, ASYNC, NONE)
KV_CORE_FUNCTION(17, inspect_jar_bytes, ASYNC, NONE)
KV_CORE_FUNCTION(18, inspect_jar_file, ASYNC, NONE)
KV_CORE_FUNCTION(19, set_device_info, SYNC, NONE)
KV_CORE_FUNCTION(20, set_ui_dark, SYNC, NONE)
KV_CORE_FUNCTION(21, ui_action, SYNC, SESSION)
KV_CORE_FUNCTION(22, ui_image, SYNC, SESSION)
KV_CORE_FUNCTION(23, ui_screen, SYNC, SESSION)
KV_CORE_FUNCTION(24, ui_set_native, SYNC, NONE)
KV_CORE_FUNCTION(26, ui_slots, SYNC, SESSION)
KV_CORE_FUNCTION(28, vm_audio_ended, SYNC, SESSION)
KV_CORE_FUNCTION(29, vm_audio_events, STREAM, SESSION)
KV_CORE_FUNCTION(30, vm_audio_soundfont, ASYNC, NONE)
