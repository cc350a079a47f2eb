// What the machine keeps for the MIDP platform and its natives. The platform's natives and
// state are filled in by the MIDP layer; the machine only creates the state empty and enters
// the rows into its native map between the core and the Java SE tables.
// Record stores: with a record-store folder every store is a file set in it (record_store.h);
// without one they live in memory_stores and end with the machine, never touching the disk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vm/native.h"

namespace kv {

// One event from outside the game (key, pointer, size, action...); unused fields are 0.
struct HostEvent {
  int32_t code = 0;
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
  // Not seen by Java: the key of the action text that came with a UI_ACTION, 0 for none.
  uint64_t text_key = 0;
};

// One sound request of the game, queued for the host in the order made.
struct AudioCommand {
  enum Kind : uint8_t { Open, Play, Stop, Close, Volume, Seek, Tone };
  Kind kind = Open;
  int32_t player = 0;  // every kind but Tone
  std::vector<uint8_t> bytes;  // Open: a copy of the game's data
  uint8_t content = 0;         // Open: 0 MIDI, 1 WAV, 2 tone sequence, 3 other
  int32_t value = 0;           // Play: loop count; Volume: 0..100; Seek: milliseconds
  int32_t note = 0, duration = 0, volume = 0;  // Tone, as the game passed them
};

// The game's last flushed picture: 0xAARRGGBB words, row after row.
struct ScreenFrame {
  std::vector<uint32_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t counter = 0;  // raised by every flush
};

// Field slots of Graphics and Image that the drawing natives read, resolved by name on the
// first call that needs them and kept for the life of the machine (raster.h).
struct DrawFieldSlots {
  bool resolved = false;
  size_t graphics_pixels = 0, graphics_width = 0, graphics_tx = 0, graphics_ty = 0;
  size_t graphics_cx = 0, graphics_cy = 0, graphics_cw = 0, graphics_ch = 0, graphics_color = 0;
  size_t image_pixels = 0, image_width = 0, image_height = 0;
};

// Who opened a socket slot: the class its thread worked for (slots.h), so that stopping a
// game slot closes that game's connections.
struct SocketOwner {
  bool in_use = false;
  uint32_t owner_class = 0;
};

// The machine's socket slots (midp/net.h); made on the first connect.
struct SocketTable;
struct SocketTableDelete {
  void operator()(SocketTable* table) const;
};

struct MidpState {
  // Display size the game sees; the runner sets it at start and on resize (16..8192).
  int32_t display_width = 16;
  int32_t display_height = 16;
  bool paused = false;     // the session's window is hidden
  bool destroyed = false;  // the MIDlet called notifyDestroyed; never cleared
  std::optional<std::string> start_error;  // the first text stored stays
  // Manifest attributes in order; a later attribute of the same name replaced the earlier.
  std::vector<std::pair<std::string, std::string>> app_properties;
  std::vector<std::string> platform_requests;  // only grows
  ScreenFrame frame;
  DrawFieldSlots draw_slots;

  // Built-in screen state handed to the host.
  std::optional<std::string> published_screen;
  uint8_t screen_kind = 0;  // 0..4
  std::optional<std::string> screen_title;
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> pending_ui_images;
  bool screen_changed = false;
  std::deque<std::string> action_texts;
  uint64_t action_text_first_key = 1;  // key of action_texts.front(); see midp/screen.h

  std::vector<AudioCommand> audio_outbox;
  uint32_t player_counter = 0;

  // Pending host events, oldest first; grows as needed so no event is lost. The thread that
  // waits for one is the machine's event_waiter.
  std::deque<HostEvent> events;
  bool repaint_pending = false;  // a REPAINT is queued (or held) and not yet taken
  // Repaints follow the session's frame clock: while hold_repaints is set a REPAINT is kept
  // back (repaint_held) instead of queued, and the runner queues it when the next frame is
  // due, so a game that asks for a repaint after every short sleep is painted once a frame.
  bool hold_repaints = false;
  bool repaint_held = false;

  // Set once by the runner when it makes the machine; never changed while Java code runs.
  std::optional<std::string> record_store_folder;
  // Blob name (UTF-8) -> bytes, for a session without a folder.
  std::map<std::string, std::vector<uint8_t>> memory_stores;

  // One entry per socket slot, in slot order.
  std::vector<SocketOwner> socket_owners;
  std::unique_ptr<SocketTable, SocketTableDelete> sockets;
};

// The MIDP native table in its fixed row order; a row without a function is not built yet.
inline constexpr size_t kMidpNativeCount = 53;
extern const std::array<NativeRow, kMidpNativeCount> midp_natives;

// The MIDP native rows in their fixed order. Only allocates; cannot fail.
std::vector<NativeEntry> register_midp_natives();

struct Vm;
// Forgets what the platform keeps for a thread that ends: a connection it was still opening
// or closing is dropped and its socket slot freed.
void midp_thread_ended(Vm& vm, size_t thread);
// Closes a socket slot and frees it.
void close_socket(Vm& vm, size_t slot);
// Closes every socket opened by a thread that worked for one of the classes (a game slot being
// stopped); how many were closed.
size_t close_sockets_of(Vm& vm, const std::set<uint32_t>& owner_classes);

}  // namespace kv
