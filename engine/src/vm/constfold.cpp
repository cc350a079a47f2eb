#include "vm/passes.h"

namespace kv {

void constfold_pass(Code&, const std::vector<uint8_t>&, const ClassFile&) {}

}  // namespace kv
