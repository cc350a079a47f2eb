// Record-store files and store images: the named byte blobs that keep a game's saves in its
// record-store folder, and the image in which the class library's RecordStore writes a whole
// store into one blob. No machine state: the Storage natives and host tools call it with a
// folder and a name.
// Invariants kept on disk, for a blob named N (stem = lower-case hex of N's UTF-8 bytes):
// - a save never leaves <stem>.rms half-written: the new bytes go to <stem>.tmp and are flushed
//   to the disk first, the previous main file becomes <stem>.bak, and only then is the new file
//   renamed into place; so at every instant the main file, or while it is missing the backup
//   file, holds one complete save, the newest or the one before it;
// - nothing here deletes a file that could hold a game's data except delete_record_blob: a file
//   that cannot be decoded is renamed aside (its name, ".hong-" and the Unix time in ms).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace kv {

using RecordBytes = std::vector<uint8_t>;

// ---- Names -------------------------------------------------------------------------------------

// "Ab" gives "4162": two lower-case hex digits per UTF-8 byte; any text is a valid name.
std::string record_file_stem(std::string_view name);
// The blob name of a folder entry: a valid UTF-8 name ending ".rms" whose stem is an even
// number of hex digits (either case) spelling valid UTF-8; none for anything else (temporary,
// backup and set-aside files among them).
std::optional<std::string> record_name_of_file(std::string_view file_name);

struct RecordFilePaths {
  std::filesystem::path main;    // <stem>.rms
  std::filesystem::path temp;    // <stem>.tmp
  std::filesystem::path backup;  // <stem>.bak
};
RecordFilePaths record_file_paths(const std::filesystem::path& folder, std::string_view name);

// ---- Blobs in a folder ---------------------------------------------------------------------------

// Reads stop at max_bytes: a longer file counts as unreadable, so a stray huge file never
// becomes an allocation of its size.
// The main file's bytes, or when it cannot be read the backup file's; none when neither can.
std::optional<RecordBytes> load_record_blob(const std::filesystem::path& folder, std::string_view name,
                                            uint64_t max_bytes);
std::optional<RecordBytes> load_record_backup(const std::filesystem::path& folder, std::string_view name,
                                              uint64_t max_bytes);
// Writes the blob through the temporary file and keeps the previous main file as the backup.
// A folder found under the temporary, main or backup name, which would make every save fail,
// is first set aside like a damaged file (<name>.hong-<now_ms>). Returns the system's text of
// the first failure (the temporary file is then removed), or none.
std::optional<std::string> save_record_blob(const std::filesystem::path& folder, std::string_view name,
                                            std::span<const uint8_t> bytes, int64_t now_ms);
// Removes the backup file, then the main file (and a temporary file left by a crash); true when
// the main file was removed, or else the backup file.
bool delete_record_blob(const std::filesystem::path& folder, std::string_view name);
// The blob names in the folder's reading order; empty when the folder cannot be read.
std::vector<std::string> list_record_blobs(const std::filesystem::path& folder);
// Size of the main file; -1 when it is missing or not a plain file (folder, symbolic link).
int64_t record_blob_size(const std::filesystem::path& folder, std::string_view name);
// Last-write time of the main file in Unix ms; 0 when missing or before 1970.
int64_t record_blob_modified(const std::filesystem::path& folder, std::string_view name);
// Renames the main file to <main>.hong-<now_ms>; when there is no main file, the backup file
// (whose bytes load_record_blob then gave) to <backup>.hong-<now_ms>. A name already taken is
// never replaced: the time is raised until the name is free. Returns the new path, none when
// nothing was renamed; failures are otherwise ignored.
std::optional<std::filesystem::path> set_aside_record_blob(const std::filesystem::path& folder,
                                                           std::string_view name, int64_t now_ms);

// ---- Store images --------------------------------------------------------------------------------

// Big-endian: "VQRS", nextId i32, version i32, modified i64, n i32, then n times id i32,
// length i32 and the bytes. Bytes after the last record are ignored.
inline constexpr std::string_view kStoreMagic = "VQRS";
inline constexpr size_t kStoreHeaderBytes = 24;
inline constexpr std::string_view kBadStoreFile = "bad store file";
// What getSizeAvailable reports; no limit is enforced below the heap's.
inline constexpr int32_t kStoreSizeAvailable = 4'194'304;

struct StoreRecord {
  int32_t id = 0;
  RecordBytes data;
  bool operator==(const StoreRecord&) const = default;
};

struct StoreImage {
  int32_t next_id = 1;
  int32_t version = 0;
  int64_t modified = 0;
  std::vector<StoreRecord> records;  // store order: order of adding, a changed record keeps its place
  bool operator==(const StoreImage&) const = default;
};

RecordBytes encode_store_image(const StoreImage& image);
// Fails with "bad store file" on a wrong magic, on running out of bytes, and on what no save
// ever writes: a negative count or length, an id below 1, at or above nextId, or repeated.
Result<StoreImage> decode_store_image(std::span<const uint8_t> bytes);

// The record operations of a store, as RecordStore performs them on its open store. Each
// change raises the version by 1 and sets modified to now; ids are never reused.
// add: none when the ids are used up (nextId at INT32_MAX).
std::optional<int32_t> store_add_record(StoreImage& image, std::span<const uint8_t> data, int64_t now_ms);
bool store_set_record(StoreImage& image, int32_t id, std::span<const uint8_t> data, int64_t now_ms);
bool store_delete_record(StoreImage& image, int32_t id, int64_t now_ms);
const StoreRecord* store_find_record(const StoreImage& image, int32_t id);
// getSize: 16 + the sum over records of 8 + length.
int64_t store_size(const StoreImage& image);

// The ids of an enumeration: those the filter accepts (all without one) in store order, then,
// with a comparator, sorted stably by insertion: a record moves before its left neighbour only
// while compare(neighbour, record) is FOLLOWS (1).
using RecordFilterFn = std::function<bool(std::span<const uint8_t>)>;
using RecordCompareFn = std::function<int(std::span<const uint8_t>, std::span<const uint8_t>)>;
std::vector<int32_t> store_enumerate(const StoreImage& image, const RecordFilterFn& filter,
                                     const RecordCompareFn& compare);

// Opening a store from its folder, with the recovery RecordStore.openRecordStore performs:
// load (main, else backup); when the bytes do not decode, set the main file aside and take the
// backup, writing it back as the main file; when that fails to decode too, set it aside as
// well. None means not found; an error is the text of a failed rewrite.
Result<std::optional<StoreImage>> open_store_image(const std::filesystem::path& folder, std::string_view name,
                                                   int64_t now_ms, uint64_t max_bytes);

}  // namespace kv
