// Memory the process has freed but its allocator still keeps: after a connection that was made
// to hold a lot (a hostile server's flood) ends, its peak is handed back rather than kept for
// the rest of the run.
#pragma once

// Hands the allocator's free memory back to the system, as far as the allocator can. It walks
// the heap: call it after rare, large releases, not in a loop.
void giveBackFreedMemory();
