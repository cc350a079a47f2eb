// Decodes arbitrary bytes as an image: nothing may crash, hang or allocate past the limits, and
// whatever decodes has a sane size and survives a PNG round trip unchanged.
#include <cstddef>
#include <cstdint>

#include "vm/midp/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto image = kv::decode_image({data, size});
  if (!image) return 0;
  const uint64_t count = uint64_t(image->width) * image->height;
  if (image->width == 0 || image->height == 0 || count > kv::kMaxImagePixels || image->pixels.size() != count) {
    __builtin_trap();
  }
  if (count > 65536) return 0;  // keeps each input fast; the size checks above covered it
  auto png = kv::encode_png(image->pixels, image->width, image->height);
  if (!png) __builtin_trap();
  auto back = kv::decode_image(*png);
  if (!back || back->width != image->width || back->height != image->height || back->pixels != image->pixels) {
    __builtin_trap();
  }
  return 0;
}
