/*
 * Finds the bytes of classes and resources by asking class path entries in list order and taking
 * the first that answers. An entry is backed either by a shared map or by a shared zip archive,
 * and both lookups end in ClassPathEntry::read. Class lookups go through the boot list before the
 * application list, while resource lookups see the application list alone. The boot list is built
 * from an archive linked into the binary.
 */
#include "vm/class_path.h"

#include <algorithm>

#include "vm/fatal.h"

extern "C" const unsigned char kv_classlib_jar_start[];
extern "C" const unsigned char kv_classlib_jar_end[];

namespace kv {
namespace {

std::string class_entry_name(std::string_view class_name) {
  std::string name(class_name);
  name += ".class";
  return name;
}

std::optional<std::vector<uint8_t>> first_hit(const std::vector<ClassPathEntry>& entries,
                                              std::string_view name) {
  for (const ClassPathEntry& e : entries) {
    // Tests the optional, not the size: a zero-length entry is a hit and ends the search, while
    // one that fails to read is passed over for the next.
    if (auto bytes = e.read(name)) return bytes;
  }
  return std::nullopt;
}

}  // namespace

ClassPathEntry ClassPathEntry::in_memory(std::map<std::string, std::vector<uint8_t>> files) {
  ClassPathEntry e;
  // The file contents are moved, but map keys are const and so are copied. std::less<> lets read
  // look up a string_view without building a string.
  e.files_ = std::make_shared<const std::map<std::string, std::vector<uint8_t>, std::less<>>>(
      std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
  return e;
}

ClassPathEntry ClassPathEntry::archive(ZipArchive zip) {
  ClassPathEntry e;
  e.archive_ = std::make_shared<Archive>(std::move(zip));
  return e;
}

std::optional<std::vector<uint8_t>> ClassPathEntry::read(std::string_view name) const {
  if (files_) {
    auto it = files_->find(name);
    if (it == files_->end()) return std::nullopt;
    return it->second;
  }
  if (!archive_) return std::nullopt;
  // Never waits: a guard already held ends in fatal, even when the holder is a copy of this entry.
  std::unique_lock lock(archive_->guard, std::try_to_lock);
  if (!lock.owns_lock()) fatal("class path archive is read by one reader at a time");
  const ZipEntryInfo* info = archive_->zip.find(name);
  if (!info || info->uncompressed_size > kMaxEntryBytes) return std::nullopt;
  // The limit is passed again because the size tested above is only what the archive declares.
  return archive_->zip.read(*info, kMaxEntryBytes);
}

std::vector<std::string> ClassPathEntry::names() const {
  std::vector<std::string> out;
  if (files_) {
    for (const auto& [name, bytes] : *files_) out.push_back(name);
  } else if (archive_) {
    for (const ZipEntryInfo& info : archive_->zip.entries()) out.push_back(info.name);
  }
  return out;
}

bool is_platform_name(std::string_view class_name) {
  // The slash is part of each prefix, so "javagame/Main" is not a platform name.
  return class_name.starts_with("java/") || class_name.starts_with("javax/") ||
         class_name.starts_with("vqx/");
}

std::span<const uint8_t> embedded_classlib_bytes() {
  return {kv_classlib_jar_start, kv_classlib_jar_end};
}

std::vector<ClassPathEntry> open_classlib() {
  std::span<const uint8_t> blob = embedded_classlib_bytes();
  Result<ClassPathEntry> entry = open_jar_bytes(std::vector<uint8_t>(blob.begin(), blob.end()));
  if (!entry) fatal("embedded classlib.jar is valid: " + entry.error());
  std::vector<ClassPathEntry> boot;
  boot.push_back(std::move(*entry));
  return boot;
}

Result<ClassPathEntry> open_jar_bytes(std::vector<uint8_t> bytes) {
  Result<ZipArchive> zip =
      ZipArchive::open(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
  if (!zip) return err(zip.error());
  return ClassPathEntry::archive(std::move(*zip));
}

std::optional<std::vector<uint8_t>> read_entry(const ClassPathEntry& entry, std::string_view name) {
  return entry.read(name);
}

std::optional<std::vector<uint8_t>> find_class_bytes(const ClassPath& cp, std::string_view class_name) {
  std::string name = class_entry_name(class_name);
  if (auto bytes = first_hit(cp.boot, name)) return bytes;
  // A platform class missing from boot stops here, so a java/lang/Foo in the application jar is
  // never found.
  if (is_platform_name(class_name)) return std::nullopt;
  return first_hit(cp.app, name);
}

std::optional<std::vector<uint8_t>> find_resource(const ClassPath& cp, std::string_view name) {
  while (name.starts_with('/')) name.remove_prefix(1);
  if (name.size() >= 6 && name.ends_with(".class")) return std::nullopt;
  return first_hit(cp.app, name);
}

bool is_boot_class(const ClassPath& cp, std::string_view class_name) {
  // Reads the whole entry and drops the bytes, so an unreadable boot class counts as absent.
  return first_hit(cp.boot, class_entry_name(class_name)).has_value();
}

}  // namespace kv
