// The proof of a method's code, made on its first run: following every path from the entry
// and every exception handler, each instruction's operand bytes lie inside the code, its local
// indices below max_locals, its operand stack holds what it pops with the kinds it reads, and
// the depth stays within max_stack. Code that passes runs on the interpreter's unchecked
// handlers; anything else (subroutines, fastscan, unknown kinds, a depth that differs where
// paths meet) simply keeps the checked ones, with all their error texts.
#pragma once

#include <string_view>

#include "classfile.h"

namespace kv {

// Fills code.proven_depths (the operand-stack depth before each reachable instruction, or
// kUnreached) when the code is proven; leaves it empty otherwise. Marks the code tried.
inline constexpr uint16_t kUnreached = 0xFFFF;
void prove_code(const ClassFile& cf, const Code& code, std::string_view descriptor, bool is_static);

struct MethodInfo;
// The proof of a method's code on its first run, unless VQX_NO_PROOF is set.
void prove_on_first_run(const ClassFile* cf, const MethodInfo& method, const Code& code);

}  // namespace kv
