// The load-time proof of a method's code: following every path from the entry and every
// exception handler, each instruction's operand bytes lie inside the code, its local indices
// below max_locals, its operand stack holds what it pops with the kinds it reads, and the
// depth stays within max_stack. Code that passes runs on the interpreter's unchecked handlers;
// anything else (subroutines, fastscan, unknown kinds, a depth that differs where paths meet)
// simply keeps the checked ones, with all their error texts.
#pragma once

#include <string_view>

#include "classfile.h"

namespace kv {

// Fills code.proven_depths (the operand-stack depth before each reachable instruction, or
// kUnreached) when the code is proven; leaves it empty otherwise.
inline constexpr uint16_t kUnreached = 0xFFFF;
void prove_code(const ClassFile& cf, Code& code, std::string_view descriptor, bool is_static);

}  // namespace kv
