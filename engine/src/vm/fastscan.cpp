#include "vm/passes.h"

namespace kv {

void fastscan_pass(Code&) {}

}  // namespace kv
