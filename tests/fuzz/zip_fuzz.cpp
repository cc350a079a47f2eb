// Opens arbitrary bytes as an archive, reads every entry under a small cap, and looks names up
// through a class path made of it: nothing may crash, hang or allocate without bound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vm/class_path.h"
#include "zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint64_t kCap = 1 << 20;
  std::vector<uint8_t> bytes(data, data + size);
  kv::Result<kv::ZipArchive> zip =
      kv::ZipArchive::open(std::make_shared<const std::vector<uint8_t>>(bytes));
  if (!zip) return 0;
  for (const kv::ZipEntryInfo& e : zip->entries()) {
    if (auto out = zip->read(e, kCap); out && out->size() > kCap) __builtin_trap();
  }

  kv::Result<kv::ClassPathEntry> entry = kv::open_jar_bytes(std::move(bytes));
  if (!entry) __builtin_trap();  // the same bytes opened once already
  kv::ClassPath cp;
  cp.app.push_back(*entry);
  cp.boot.push_back(*entry);
  size_t asked = 0;
  for (const kv::ZipEntryInfo& e : zip->entries()) {
    if (++asked > 16) break;  // keeps each input fast; the reads above covered every entry
    std::string_view name = e.name;
    kv::find_resource(cp, name);
    if (name.ends_with(".class")) {
      name.remove_suffix(6);
      kv::find_class_bytes(cp, name);
      kv::is_boot_class(cp, name);
    }
  }
  return 0;
}
