// Text rendering of one method's bytecode for tests and debugging dumps. One instruction per
// line, "pc: name operands"; branch and switch targets are absolute offsets; constant-pool
// operands read "#index", followed by the resolved constant when a pool is given. Rewritten
// code renders too: a fold shows its value and skip, a fastscan the aload it replaced (from
// the code's fastscan table) and its two exits.
//
// Total on any input: a byte that cannot be decoded ends the listing with a line saying so,
// and a pool entry that cannot be resolved renders as its error text in angle brackets.
#pragma once

#include <string>

#include "classfile.h"

namespace kv {

std::string disassemble(const Code& code, const ConstantPool* pool);

}  // namespace kv
