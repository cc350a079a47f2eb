// The load-time passes that class loading runs over each method's code, and the per-game
// compatibility patch applied to each newly loaded class.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "classfile.h"
#include "vm/class.h"

namespace kv {

struct Vm;

// Rewrites array-search loops into one pseudo-instruction and records them in code.fastscan.
void fastscan_pass(Code& code);
// Folds constant expressions; `original` is the method's untouched bytecode.
void constfold_pass(Code& code, const std::vector<uint8_t>& original, const ClassFile& cf);
// Decides whether a method's results may be memoised; null when not.
std::shared_ptr<MemoState> memo_analysis(const ClassFile& cf, const std::vector<FieldInfo>& fields,
                                         const Member& method, std::string_view descriptor);
// Applies the compatibility patch of the one patched game class, if this is it.
void apply_compat_patch(Vm& vm, uint32_t cls);

}  // namespace kv
