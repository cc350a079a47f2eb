#pragma once
// What the host's allocator keeps of memory the machine has freed. The heap calls it after a
// collection that left far less alive than the heap's peak, so that a game past an
// OutOfMemoryError does not keep its peak for the rest of the session.

namespace kv {

// Hands the allocator's free memory back to the system, as far as the allocator can.
void give_back_host_memory();

}  // namespace kv
