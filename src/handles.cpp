#include "handles.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "bridge_session.h"

namespace kv::bridge {
namespace {

std::atomic<uint64_t> g_lock_order{0};

struct HandleEntry {
  int32_t count;
  std::shared_ptr<SessionCell> cell;
};

struct HandleTable {
  std::shared_mutex lock;
  std::unordered_map<uint64_t, HandleEntry> entries;
  uint64_t next_handle = 1;
};

// Never destroyed: sessions still registered at exit are left to the process's end rather
// than stopped one by one by a static destructor.
HandleTable& table() {
  static HandleTable* t = new HandleTable();
  return *t;
}

}  // namespace

SessionCell::SessionCell(std::unique_ptr<BridgeSession> s)
    : lock_order(g_lock_order.fetch_add(1)), session(std::move(s)) {}

SessionCell::~SessionCell() = default;

CallRef::~CallRef() {
  if (!cell_) return;  // moved from
  release_reference(handle_);
  cell_.reset();
}

uint64_t register_session(std::unique_ptr<BridgeSession> session) {
  auto cell = std::make_shared<SessionCell>(std::move(session));
  HandleTable& t = table();
  std::unique_lock lock(t.lock);
  uint64_t handle;
  do {  // after a wrap, a handle still in use is skipped rather than replaced
    handle = t.next_handle;
    t.next_handle = handle < kLastHandle ? handle + 1 : 1;
  } while (t.entries.contains(handle));
  t.entries.emplace(handle, HandleEntry{1, std::move(cell)});
  return handle;
}

CallRef decode_handle(uint64_t handle) {
  HandleTable& t = table();
  std::shared_lock lock(t.lock);
  auto it = t.entries.find(handle);
  if (it == t.entries.end()) throw std::runtime_error("unknown session handle " + std::to_string(handle));
  return CallRef(handle, it->second.cell);
}

void retain_reference(uint64_t handle) {
  HandleTable& t = table();
  std::unique_lock lock(t.lock);
  if (auto it = t.entries.find(handle); it != t.entries.end()) ++it->second.count;
}

void release_reference(uint64_t handle) {
  std::shared_ptr<SessionCell> last;
  {
    HandleTable& t = table();
    std::unique_lock lock(t.lock);
    auto it = t.entries.find(handle);
    if (it == t.entries.end()) return;
    if (--it->second.count > 0) return;
    last = std::move(it->second.cell);
    t.entries.erase(it);
  }
  // Dropped outside the table lock: it may stop the session and wait for its thread.
  last.reset();
}

size_t live_handle_count() {
  HandleTable& t = table();
  std::shared_lock lock(t.lock);
  return t.entries.size();
}

}  // namespace kv::bridge
