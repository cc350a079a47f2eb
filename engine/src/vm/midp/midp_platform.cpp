/*
 * Connects MIDP state to the machine core: each machine gets its own MidpState, whose hooks send
 * thread ends to the socket code, new objects to slot tracking, and slot midlets to the garbage
 * collector as roots.
 */
#include "vm/midp/midp_platform.h"

#include "vm/javase/core_natives.h"
#include "vm/javase/se_natives.h"
#include "vm/midp/slots.h"
#include "vm/midp/state.h"

namespace kv {

namespace {

std::unique_ptr<PlatformState> make_midp_state() { return std::make_unique<MidpState>(); }

}  // namespace

const Platform& midp_platform() {
  static const Platform platform{{core_natives, midp_natives, javase_native_table}, make_midp_state};
  return platform;
}

const MidpState& midp_state(const Vm& vm) {
  static const MidpState empty;
  // The cast is unchecked, so the machine must come from midp_platform().
  return vm.platform_state ? static_cast<const MidpState&>(*vm.platform_state) : empty;
}

void MidpState::thread_ended(Vm& vm, size_t thread) { midp_thread_ended(vm, thread); }

void MidpState::instance_made(Vm& vm, uint32_t cls, ObjId object) { mark_slot_started(vm, cls, object); }

void MidpState::add_roots(std::vector<ObjId>& roots) const {
  for (const auto& [cls, midlet] : slot_map) {
    if (midlet != 0) roots.push_back(midlet);
  }
}

}  // namespace kv
