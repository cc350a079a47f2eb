// The class path of one machine: boot entries (the embedded class library) searched before
// application entries (the game jar). Classes under java/, javax/ and vqx/ come only from the
// boot entries; resources come only from the application entries and never end in ".class".
// Every failed read gives no bytes, the same as a missing entry. No entry yields more than
// kMaxEntryBytes, whatever its archive declares.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "zip.h"

namespace kv {

// Largest entry the class path inflates; larger ones read as absent.
inline constexpr uint64_t kMaxEntryBytes = 64ull * 1024 * 1024;

// Copies of an entry share its archive and its guard; the class path of one machine is used by
// that machine's session thread only, so a read finding the guard taken is a broken invariant.
class ClassPathEntry {
 public:
  static ClassPathEntry in_memory(std::map<std::string, std::vector<uint8_t>> files);
  static ClassPathEntry archive(ZipArchive zip);

  std::optional<std::vector<uint8_t>> read(std::string_view name) const;
  // Names of the entries, in archive (or map) order.
  std::vector<std::string> names() const;

 private:
  struct Archive {
    explicit Archive(ZipArchive z) : zip(std::move(z)) {}
    ZipArchive zip;
    mutable std::mutex guard;  // one reader at a time
  };
  std::shared_ptr<const std::map<std::string, std::vector<uint8_t>, std::less<>>> files_;
  std::shared_ptr<Archive> archive_;
};

struct ClassPath {
  std::vector<ClassPathEntry> boot;
  std::vector<ClassPathEntry> app;
};

bool is_platform_name(std::string_view class_name);

// The embedded class library as one archive entry; a damaged archive is a fatal error.
std::vector<ClassPathEntry> open_classlib();
// The bytes of the embedded archive as built into the library.
std::span<const uint8_t> embedded_classlib_bytes();

// Takes the jar's bytes; the error text is the zip reader's reason the bytes are unreadable.
Result<ClassPathEntry> open_jar_bytes(std::vector<uint8_t> bytes);

std::optional<std::vector<uint8_t>> read_entry(const ClassPathEntry& entry, std::string_view name);
std::optional<std::vector<uint8_t>> find_class_bytes(const ClassPath& cp, std::string_view class_name);
std::optional<std::vector<uint8_t>> find_resource(const ClassPath& cp, std::string_view name);
bool is_boot_class(const ClassPath& cp, std::string_view class_name);

}  // namespace kv
