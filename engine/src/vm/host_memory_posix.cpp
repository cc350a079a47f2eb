#include "vm/host_memory.h"

#include "vm/heap.h"  // KV_POOL_POISON: built with AddressSanitizer

#ifdef KV_POOL_POISON
#include <sanitizer/allocator_interface.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kv {

// glibc keeps freed blocks, and the top of each thread's arena, for later allocations; under
// AddressSanitizer its own allocator and quarantine hold them.
void give_back_host_memory() {
#ifdef KV_POOL_POISON
  __sanitizer_purge_allocator();
#elif defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace kv
