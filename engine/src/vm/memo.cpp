#include "vm/passes.h"

namespace kv {

std::shared_ptr<MemoState> memo_analysis(const ClassFile&, const std::vector<FieldInfo>&,
                                         const Member&, std::string_view) {
  return nullptr;
}

}  // namespace kv
