#include "font_warmup.h"

#include <fontconfig/fontconfig.h>

#include <thread>

void StartFontConfigWarmUp() {
  std::thread([] { FcInit(); }).detach();
}
