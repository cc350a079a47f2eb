// The MIDP platform as the machine core sees it: the native tables of a MIDP machine and the
// state it keeps in each one. A machine for a game is made with create_vm(class path,
// midp_platform()).
#pragma once

#include "vm/platform.h"

namespace kv {

// The core, MIDP and Java SE tables in that order, and an empty MidpState per machine.
const Platform& midp_platform();

}  // namespace kv
