// Zip reading over an immutable, shared byte buffer: the central directory is read once at
// open; entries are looked up by exact name and inflated on demand. Declared sizes are never
// trusted: a read is bounded by the caller's limit, and an entry whose data is damaged (bad
// deflate stream, unsupported method, checksum mismatch, header out of range) reads as absent.
// Every offset and length taken from the archive is checked against the buffer before use, and
// the directory's entry count is bounded by the bytes the directory occupies, so no allocation
// is larger than the archive itself.
#pragma once

#include <cstdint>
#include <functional>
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
  uint16_t flags = 0;   // bit 0 encrypted, bit 3 sizes and CRC in a data descriptor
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

  // Inflates an entry. None when the entry is damaged, encrypted, of an unsupported method,
  // when its data does not match the directory's size and CRC-32, or when more than max_bytes
  // would come out. Sizes and CRC always come from the central directory, so entries written
  // with a data descriptor read like any other.
  std::optional<std::vector<uint8_t>> read(const ZipEntryInfo& entry, uint64_t max_bytes) const;
  // The first `limit` bytes of an entry that records more than that. Its CRC-32 covers the
  // whole entry and cannot be checked, so only damage inside the head is seen: none when the
  // entry is damaged, encrypted, of an unsupported method or yields fewer bytes.
  std::optional<std::vector<uint8_t>> read_head(const ZipEntryInfo& entry, uint64_t limit) const;

  // At most `limit` bytes of an entry, whatever sizes its headers claim: complete when the
  // entry's data ended within the limit, and then it must match the directory's CRC-32; else
  // its first `limit` bytes, which no checksum covers. None when the entry is damaged,
  // encrypted or of an unsupported method.
  struct Prefix {
    std::vector<uint8_t> bytes;
    bool complete = false;
  };
  std::optional<Prefix> read_prefix(const ZipEntryInfo& entry, uint64_t limit) const;

 private:
  SharedBytes bytes_;
  std::vector<ZipEntryInfo> entries_;
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  // First entry of a repeated name wins.
  std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> by_name_;
};

}  // namespace kv
