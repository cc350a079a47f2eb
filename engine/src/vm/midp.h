// What the machine keeps for the MIDP platform and its natives. The platform's natives and
// state are filled in by the MIDP layer; the machine only creates the state empty and enters
// the rows into its native map between the core and the Java SE tables.
#pragma once

#include <vector>

#include "vm/native.h"

namespace kv {

struct MidpState {};

// The MIDP native rows in their fixed order. Only allocates; cannot fail.
std::vector<NativeEntry> register_midp_natives();

}  // namespace kv
