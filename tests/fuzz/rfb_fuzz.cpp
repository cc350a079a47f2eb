// Decodes arbitrary bytes as remote-screen updates: the first four bytes give the framebuffer's
// size, the rest is split into updates at each 0xFE 0xFE pair, all through one decoder and one
// zlib stream. Nothing may crash, hang or allocate past the decoder's limits.
#include <cstddef>
#include <cstdint>
#include <span>

#include "cloud/rfb_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int w = (data[0] << 8 | data[1]) % 700;
  const int h = (data[2] << 8 | data[3]) % 700;
  ZlibInflater inflater;
  RfbDecoder decoder(&inflater);
  decoder.resize(w, h);
  std::span<const uint8_t> rest(data + 4, size - 4);
  while (true) {
    size_t end = 0;
    while (end + 1 < rest.size() && !(rest[end] == 0xFE && rest[end + 1] == 0xFE)) ++end;
    if (end + 1 >= rest.size()) end = rest.size();
    try {
      decoder.decodeUpdate(rest.first(end));
    } catch (const RfbDecodeError&) {
      break;
    } catch (const RfbDataError&) {
      break;
    }
    if (end + 2 > rest.size()) break;
    rest = rest.subspan(end + 2);
  }
  const std::size_t words = std::size_t(decoder.width()) * std::size_t(decoder.height());
  if (decoder.pixels()->size() != words) __builtin_trap();
  for (std::size_t i = 0; i < words; ++i)
    if (decoder.pixels()->words()[i] >> 24 != 0xFF) __builtin_trap();
  return 0;
}
