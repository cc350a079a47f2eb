/*
 * Holds the device texts and the two switches in one process-wide object and builds from them the
 * system properties a game sees. Texts are trimmed, then replaced together under the exclusive
 * lock; readers copy them or build the list under the shared lock. The switches are atomics
 * outside that lock.
 */
#include "vm/midp/device.h"

#include <array>
#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace kv {
namespace {

struct DeviceState {
  std::shared_mutex lock;
  std::optional<DeviceInfo> info;  // guarded by lock
  std::atomic<bool> native_ui{false};
  std::atomic<bool> dark{false};
  std::atomic<uint64_t> dark_changes{0};
};

// A function-local static is made on first use, and the language makes that safe when several
// threads arrive together.
DeviceState& state() {
  static DeviceState s;
  return s;
}

// The UTF-8 forms of the Unicode White_Space characters beyond ASCII.
constexpr std::array<std::string_view, 18> kWideSpaces = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
    "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F",
};
constexpr std::string_view kIdeographicSpace = "\u3000";

// The range from tab to carriage return covers codes 9 to 13.
bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Returns the byte length of one white-space character at the front, 0 for none, which ends the
// loop in trimmed. Whole UTF-8 sequences are matched, so U+00A0 gives 2 and U+2003 gives 3.
size_t leading_space(std::string_view s) {
  if (s.empty()) return 0;
  if (ascii_space(s.front())) return 1;
  if (s.starts_with(kIdeographicSpace)) return kIdeographicSpace.size();
  for (std::string_view w : kWideSpaces) {
    if (s.starts_with(w)) return w.size();
  }
  return 0;
}

size_t trailing_space(std::string_view s) {
  if (s.empty()) return 0;
  if (ascii_space(s.back())) return 1;
  if (s.ends_with(kIdeographicSpace)) return kIdeographicSpace.size();
  for (std::string_view w : kWideSpaces) {
    if (s.ends_with(w)) return w.size();
  }
  return 0;
}

std::string trimmed(std::string_view s) {
  while (size_t n = leading_space(s)) s.remove_prefix(n);
  while (size_t n = trailing_space(s)) s.remove_suffix(n);
  return std::string(s);
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only s is folded, so the prefix must be given in lower case.
bool starts_with_ascii_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(s[i]) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

void store_device_info(std::string_view id, std::string_view model, std::string_view version) {
  // Trimming allocates, so it is done before the lock is taken and the lock covers only the move.
  DeviceInfo info{trimmed(id), trimmed(model), trimmed(version)};
  std::unique_lock guard(state().lock);
  state().info = std::move(info);
}

// Returns a copy, so the caller holds nothing guarded once the lock is released; empty until the
// first store.
std::optional<DeviceInfo> device_info() {
  std::shared_lock guard(state().lock);
  return state().info;
}

void set_native_ui(bool on) { state().native_ui.store(on, std::memory_order_relaxed); }
bool native_ui() { return state().native_ui.load(std::memory_order_relaxed); }

void set_ui_dark(bool dark) {
  // The exchange yields the old value in one step, so when two threads set the same new value only
  // one of them raises the counter.
  if (state().dark.exchange(dark) != dark) state().dark_changes.fetch_add(1);
}
bool ui_dark() { return state().dark.load(); }
uint64_t ui_dark_changes() { return state().dark_changes.load(); }

std::string os_name_for(std::string_view version) {
  if (version.empty()) return "Windows";
  if (version.front() == '"') {
    size_t close = version.find('"', 1);
    // Text "Windows 11" in quotes followed by a build number gives Windows 11. Without a closing
    // quote the text falls through to the rules below.
    if (close != std::string_view::npos) return trimmed(version.substr(1, close - 1));
  }
  if (starts_with_ascii_ci(version, "windows")) return std::string(version);
  return "Windows " + std::string(version);
}

PropertyList device_properties(const std::optional<DeviceInfo>& info, bool native_ui) {
  static const DeviceInfo kNone;
  // Missing info acts as three empty texts, which leaves os.name as "Windows".
  const DeviceInfo& d = info ? *info : kNone;
  PropertyList out;
  if (!d.id.empty()) out.emplace_back("vqx.device.id", d.id);
  if (!d.model.empty()) out.emplace_back("vqx.device.model", d.model);
  out.emplace_back("os.name", os_name_for(d.version));
  if (!d.version.empty()) out.emplace_back("os.version", d.version);
  if (native_ui) out.emplace_back("vqx.ui.native", "1");
  return out;
}

PropertyList build_device_properties() {
  std::shared_lock guard(state().lock);
  // Reads the info directly, because device_info would lock the same shared mutex again on this
  // thread, which the standard does not allow.
  return device_properties(state().info, native_ui());
}

}  // namespace kv
