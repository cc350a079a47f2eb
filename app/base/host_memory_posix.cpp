#include "base/host_memory.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_APP_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KV_APP_ADDRESS_SANITIZER 1
#endif

#ifdef KV_APP_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

// glibc keeps freed blocks and the top of each thread's arena for later allocations; under
// AddressSanitizer its own allocator and quarantine hold them.
void giveBackFreedMemory() {
#ifdef KV_APP_ADDRESS_SANITIZER
  __sanitizer_purge_allocator();
#elif defined(__GLIBC__)
  malloc_trim(0);
#endif
}
