// What the MIDP platform keeps in a machine and its natives (the machine's PlatformState), and
// the game slots of a combined jar among it (slots.h). The machine core knows it only as a
// PlatformState; the MIDP code reaches it through midp_state.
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

#include "vm/midp/host.h"
#include "vm/native.h"
#include "vm/platform.h"
#include "vm/vm.h"

namespace kv {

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

struct MidpState final : PlatformState {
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

  // Further games of a combined jar (slots.h), by the class index of their MIDlet class:
  // classes recognised as slot MIDlet classes, the slots running (their number is the
  // running-games count), and each running slot's newest MIDlet object (a collection root).
  std::set<uint32_t> slot_classes;
  std::set<uint32_t> running_slots;
  std::map<uint32_t, ObjId> slot_map;

  void thread_ended(Vm& vm, size_t thread) override;
  void instance_made(Vm& vm, uint32_t cls, ObjId object) override;
  void add_roots(std::vector<ObjId>& roots) const override;
};

// The MIDP state of the machine. A machine built by hand, without a platform, is given an
// empty one on first use; read through a const machine that has none, the state is empty.
inline MidpState& midp_state(Vm& vm) {
  if (!vm.platform_state) [[unlikely]] vm.platform_state = std::make_unique<MidpState>();
  return static_cast<MidpState&>(*vm.platform_state);
}
const MidpState& midp_state(const Vm& vm);

// The MIDP native table in its fixed row order; a row without a function is not built yet.
inline constexpr size_t kMidpNativeCount = 53;
extern const std::array<NativeRow, kMidpNativeCount> midp_natives;

// Forgets what the platform keeps for a thread that ends: a connection it was still opening
// or closing is dropped and its socket slot freed.
void midp_thread_ended(Vm& vm, size_t thread);
// Closes a socket slot and frees it.
void close_socket(Vm& vm, size_t slot);
// Closes every socket opened by a thread that worked for one of the classes (a game slot being
// stopped); how many were closed.
size_t close_sockets_of(Vm& vm, const std::set<uint32_t>& owner_classes);

}  // namespace kv
