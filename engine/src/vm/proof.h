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

// The locals that the instruction at pc or anything after it may load as a reference (aload)
// before writing them, as a row of code.live_words bits (bit i of word i / 64 for local i),
// for a frame of proven code; null when that is not known (code not proven, pc not an
// instruction the proof reached, or a method too large to analyse), and then every local
// counts as live. A reference in a local whose bit is clear can never be loaded again: the
// collector passes it over. Worked out once per code, on the first call.
const uint64_t* live_locals_at(const Code& code, size_t pc);

struct MethodInfo;
// The proof of a method's code on its first run, unless VQX_NO_PROOF is set.
void prove_on_first_run(const ClassFile* cf, const MethodInfo& method, const Code& code);

}  // namespace kv
