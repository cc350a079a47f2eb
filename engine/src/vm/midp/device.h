// Process-wide device settings that the application hands to the core once and every game
// reads: the device texts (identity, model, system version), the host-drawn screen switch and
// the dark-mode switch with its change counter. One copy per process, shared by all sessions.
// The device texts are kept consistent by a readers-writer lock; the two switches and the
// counter are single atomics, so a session sees a change at its next read. A runner reads the
// device texts and the screen switch once, when it is made; the counter once per step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

struct DeviceInfo {
  std::string id;       // vqx.device.id
  std::string model;    // vqx.device.model
  std::string version;  // os.version, and the source of os.name
};

// Stores the three texts trimmed of white space, replacing earlier ones.
void store_device_info(std::string_view id, std::string_view model, std::string_view version);
std::optional<DeviceInfo> device_info();

void set_native_ui(bool on);
bool native_ui();

// Raises the change counter only when the flag actually changes value.
void set_ui_dark(bool dark);
bool ui_dark();
uint64_t ui_dark_changes();

// os.name for a system version text: "Windows" for none, a leading quoted name, the text
// itself when it already starts with "windows" (any case), else "Windows " + the text.
std::string os_name_for(std::string_view version);

using PropertyList = std::vector<std::pair<std::string, std::string>>;

// The device's system properties in the order they are set: vqx.device.id, vqx.device.model
// (each only when not empty), os.name (always), os.version (when not empty), vqx.ui.native
// "1" (only while host-drawn screens are on).
PropertyList device_properties(const std::optional<DeviceInfo>& info, bool native_ui);
// device_properties of the process-wide state, read under the lock.
PropertyList build_device_properties();

}  // namespace kv
