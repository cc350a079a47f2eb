// The load-time passes that class loading runs over each method's code (fastscan, then
// constfold; the memo pass is memo.h), the fastscan pseudo-instruction that runs what fastscan
// recognised, and the per-game compatibility patch applied to each newly loaded class.
// Both passes rewrite bytecode in place without changing its length, so instruction offsets,
// branch offsets, the exception table and the line numbers stay valid; they only ever write
// the pseudo-instructions 0xFB-0xFE, and nothing else of a method changes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "classfile.h"
#include "vm/class.h"

namespace kv {

struct Vm;
struct Frame;

// Rewrites the first byte of every recognised array-search loop into 0xFE and replaces the
// code's fastscan table with one entry per loop, in increasing pc order. VQX_NO_FASTSCAN
// (present) leaves the code as it is.
void fastscan_pass(Code& code);
// The loop that starts at `offset`, when the bytes there have the one recognised shape.
// `starts` marks the offsets that begin an instruction.
std::optional<FastScanEntry> fastscan_match(const Code& code, const std::vector<bool>& starts, size_t offset);

// The fastscan pseudo-instruction at the top frame's pc: runs the whole loop when the values
// fit its shape (then the frame continues at the found or exhausted pc), otherwise runs the
// aload it replaced. False when the code has no entry for the pc (the caller throws
// VerifyError "opcode 0xfe").
bool fastscan_execute(Vm& vm, Frame& frame);

// Folds runs of int constants and int arithmetic into one pseudo-instruction at the run's
// first byte; `original` is the method's bytecode before any pass ran. VQX_NO_CONSTFOLD
// (present) leaves the code as it is.
void constfold_pass(Code& code, const std::vector<uint8_t>& original, const ClassFile& cf);

// The one game class the compatibility patch recognises: its 7-letter package (a constant of
// the build) and its simple name.
extern const std::string_view kCompatClassName;

// Makes the recognised class's addElement(Object) add only absent elements, through its
// dispatch cache, and says so once on standard error; any other class is left untouched.
// VQX_NO_COMPAT (present) switches it off.
void apply_compat_patch(Vm& vm, uint32_t cls);

}  // namespace kv
