#include "vm/passes.h"

namespace kv {

void apply_compat_patch(Vm&, uint32_t) {}

}  // namespace kv
