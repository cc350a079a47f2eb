// Zip reading over an immutable, shared byte buffer: the central directory is read once at
// open; entries are looked up by exact name and inflated on demand. Declared sizes are never
// trusted: a read is bounded by the caller's limit, and an entry whose data is damaged (bad
// deflate stream, unsupported method, checksum mismatch, header out of range) reads as absent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "result.h"

namespace kv {

using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;

struct ZipEntryInfo {
  std::string name;
  uint16_t method = 0;  // 0 stored, 8 deflated
  uint16_t flags = 0;
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;  // as declared; not trusted
  uint64_t local_header_offset = 0;
};

class ZipArchive {
 public:
  // Reads the directory; the error text says why the bytes are not a readable archive.
  static Result<ZipArchive> open(SharedBytes bytes);

  const ZipEntryInfo* find(std::string_view name) const;
  // Entries in directory order.
  const std::vector<ZipEntryInfo>& entries() const { return entries_; }

  // Inflates an entry. None when the entry is damaged or more than max_bytes would come out.
  std::optional<std::vector<uint8_t>> read(const ZipEntryInfo& entry, uint64_t max_bytes) const;

 private:
  SharedBytes bytes_;
  std::vector<ZipEntryInfo> entries_;
  std::unordered_map<std::string, size_t> by_name_;  // first entry of a repeated name wins
};

}  // namespace kv
