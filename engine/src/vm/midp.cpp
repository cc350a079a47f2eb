/*
 * Supplies an empty native table and does nothing when threads end.
 */
#include "vm/midp.h"

namespace kv {

std::vector<NativeEntry> register_midp_natives() { return {}; }

void midp_thread_ended(Vm&, size_t) {}

}  // namespace kv
