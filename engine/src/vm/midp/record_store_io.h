// The operating-system layer under the record-store files: reading a file with a size bound,
// writing one and flushing it to the disk, flushing a folder's entries, and the facts of a
// path. One implementation per system (record_store_posix.cpp); errors come back as the
// system's own text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv::record_io {

// The bytes of a plain file of at most max_bytes; none when it cannot be opened or read, is
// not a plain file or is longer.
std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& path, uint64_t max_bytes);

// Creates or truncates the file, writes every byte (a write that accepts nothing is the error
// "failed to write whole buffer"), flushes it to the disk and closes it. Returns the failure's
// text, or none.
std::optional<std::string> write_file_synced(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Flushes the folder's entries (the renames of a save) to the disk; best effort, since the
// data itself is already safe by then and some file systems refuse the request.
void sync_folder(const std::filesystem::path& folder);

struct FileFacts {
  bool regular = false;   // a plain file (with follow_links false, a symbolic link is not)
  bool exists = false;    // anything at the path, a dangling symbolic link included
  uint64_t size = 0;
  int64_t modified_ms = 0;  // Unix ms, may be negative
};
FileFacts file_facts(const std::filesystem::path& path, bool follow_links);

}  // namespace kv::record_io
