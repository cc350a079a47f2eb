#include "font_warmup.h"

#include <fontconfig/fontconfig.h>

#if defined(__SANITIZE_ADDRESS__)
#define KV_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_LEAK_CHECKED 1
#endif
#endif
#ifdef KV_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include <thread>

void StartFontConfigWarmUp() {
  std::thread([] {
    // The configuration lives as long as the process; fontconfig keeps part of it where the leak
    // checker cannot see it, and a process that ends while it is being read leaves it half made.
#ifdef KV_LEAK_CHECKED
    __lsan_disable();
#endif
    FcInit();
#ifdef KV_LEAK_CHECKED
    __lsan_enable();
#endif
  }).detach();
}
