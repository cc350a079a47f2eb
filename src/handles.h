// The process-wide table of session handles. The application knows a running game only by an
// 8-byte handle; the table maps it to the SessionCell holding the bridge session and to the
// number of references the application holds. A call that passes a handle owns one more
// reference to the cell (a CallRef) from decoding to its end, and gives one application
// reference back when it ends.
//
// Invariants: the table's lock is held only for a lookup or a count change and never while a
// session lock is held, so the two never nest. Every function takes a session's lock shared;
// nothing takes it exclusively. Handles run 1..kLastHandle and then wrap, skipping live ones.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <utility>

namespace kv::bridge {

class BridgeSession;

inline constexpr uint64_t kLastHandle = 2'147'483'600;
// The size hint that follows a new handle: the bytes of the object behind it, for the
// application's accounting of native memory.
inline constexpr int32_t kSessionSizeHint = 168;

struct SessionCell {
  explicit SessionCell(std::unique_ptr<BridgeSession> s);
  ~SessionCell();  // drops the session, which stops it
  std::shared_mutex session_lock;
  uint64_t lock_order;
  std::unique_ptr<BridgeSession> session;
};

// A call's hold on a decoded handle. Its end gives the application's reference back and then
// drops the call's own reference to the cell; the last one drops (and stops) the session.
class CallRef {
 public:
  CallRef(uint64_t handle, std::shared_ptr<SessionCell> cell) : handle_(handle), cell_(std::move(cell)) {}
  CallRef(CallRef&& o) noexcept : handle_(o.handle_), cell_(std::move(o.cell_)) {}
  CallRef& operator=(CallRef&&) = delete;
  ~CallRef();

  uint64_t handle() const { return handle_; }
  // Runs f with the session under its lock in shared mode.
  template <class F>
  decltype(auto) with_session(F&& f) const {
    std::shared_lock lock(cell_->session_lock);
    return f(*cell_->session);
  }

 private:
  uint64_t handle_;
  std::shared_ptr<SessionCell> cell_;
};

uint64_t register_session(std::unique_ptr<BridgeSession> session);
// Throws with the text "unknown session handle N" when the handle is not in the table.
CallRef decode_handle(uint64_t handle);
void retain_reference(uint64_t handle);
void release_reference(uint64_t handle);
// Number of live handles (for tests and the player's diagnostics).
size_t live_handle_count();

}  // namespace kv::bridge
