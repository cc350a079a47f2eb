// What the machine keeps for the MIDP platform and its natives. The platform's natives and
// state are filled in by the MIDP layer; the machine only creates the state empty and enters
// the rows into its native map between the core and the Java SE tables.
#pragma once

#include <cstddef>
#include <vector>

#include "vm/native.h"

namespace kv {

struct MidpState {};

// The MIDP native rows in their fixed order. Only allocates; cannot fail.
std::vector<NativeEntry> register_midp_natives();

struct Vm;
// Forgets what the platform keeps for a thread that ends (its pending connection attempt).
void midp_thread_ended(Vm& vm, size_t thread);

}  // namespace kv
