#include "vm/midp.h"

namespace kv {

std::vector<NativeEntry> register_midp_natives() { return {}; }

}  // namespace kv
