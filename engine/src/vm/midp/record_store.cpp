#include "vm/midp/record_store.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <unordered_set>

#include "vm/midp/record_store_io.h"
#include "vm/text.h"

namespace kv {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMainExtension = ".rms";
constexpr std::string_view kSetAsideMark = ".hong-";
// Set-aside names are tried from the current millisecond upwards; a folder holding this many
// for one store at one instant is not a game's.
constexpr int kSetAsideTries = 1000;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

fs::path with_suffix(const fs::path& p, std::string_view suffix) {
  fs::path out = p;
  out += std::string(suffix);
  return out;
}

// Writes at a position of a buffer sized beforehand.
size_t put_u32(RecordBytes& out, size_t at, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out[at++] = uint8_t(v >> shift);
  return at;
}

// Big-endian reads that fail instead of running past the end.
struct ImageReader {
  std::span<const uint8_t> bytes;
  size_t at = 0;

  size_t left() const { return bytes.size() - at; }
  std::optional<int32_t> i32() {
    if (left() < 4) return std::nullopt;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | bytes[at++];
    return int32_t(v);
  }
  std::optional<int64_t> i64() {
    auto hi = i32();
    auto lo = i32();
    if (!hi || !lo) return std::nullopt;
    return int64_t((uint64_t(uint32_t(*hi)) << 32) | uint32_t(*lo));
  }
};

// Renames the file (or folder) to <path>.hong-<now_ms>, raising the time until the name is
// free; the new path, or none when the rename failed.
std::optional<fs::path> set_aside_path(const fs::path& folder, const fs::path& damaged, int64_t now_ms) {
  for (int i = 0; i < kSetAsideTries; ++i) {
    // A rename would replace an earlier set-aside file of the same millisecond.
    fs::path target = with_suffix(damaged, std::string(kSetAsideMark) + std::to_string(now_ms + i));
    if (record_io::file_facts(target, false).exists) continue;
    std::error_code ec;
    fs::rename(damaged, target, ec);
    if (ec) return std::nullopt;
    record_io::sync_folder(folder);
    return target;
  }
  return std::nullopt;
}

void change(StoreImage& image, int64_t now_ms) {
  // The version wraps like the Java int it is read into.
  image.version = int32_t(uint32_t(image.version) + 1);
  image.modified = now_ms;
}

StoreRecord* find_mutable(StoreImage& image, int32_t id) {
  for (StoreRecord& r : image.records) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

}  // namespace

// ---- Names -------------------------------------------------------------------------------------

std::string record_file_stem(std::string_view name) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string stem;
  stem.reserve(name.size() * 2);
  for (char c : name) {
    uint8_t b = uint8_t(c);
    stem += kDigits[b >> 4];
    stem += kDigits[b & 15];
  }
  return stem;
}

std::optional<std::string> record_name_of_file(std::string_view file_name) {
  if (!is_valid_utf8(file_name) || !file_name.ends_with(kMainExtension)) return std::nullopt;
  std::string_view stem = file_name.substr(0, file_name.size() - kMainExtension.size());
  if (stem.size() % 2 != 0) return std::nullopt;
  std::string name;
  name.reserve(stem.size() / 2);
  for (size_t i = 0; i < stem.size(); i += 2) {
    int hi = hex_value(stem[i]), lo = hex_value(stem[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    name += char(hi * 16 + lo);
  }
  if (!is_valid_utf8(name)) return std::nullopt;
  return name;
}

RecordFilePaths record_file_paths(const fs::path& folder, std::string_view name) {
  fs::path base = folder / record_file_stem(name);
  return RecordFilePaths{with_suffix(base, ".rms"), with_suffix(base, ".tmp"), with_suffix(base, ".bak")};
}

// ---- Blobs in a folder ---------------------------------------------------------------------------

std::optional<RecordBytes> load_record_blob(const fs::path& folder, std::string_view name, uint64_t max_bytes) {
  RecordFilePaths paths = record_file_paths(folder, name);
  if (auto bytes = record_io::read_file(paths.main, max_bytes)) return bytes;
  // Between the two renames of a save, and after a crash there, only the backup is whole.
  return record_io::read_file(paths.backup, max_bytes);
}

std::optional<RecordBytes> load_record_backup(const fs::path& folder, std::string_view name, uint64_t max_bytes) {
  return record_io::read_file(record_file_paths(folder, name).backup, max_bytes);
}

std::optional<std::string> save_record_blob(const fs::path& folder, std::string_view name,
                                            std::span<const uint8_t> bytes, int64_t now_ms) {
  RecordFilePaths paths = record_file_paths(folder, name);
  // Neither written nor renamed over, a folder under one of the names would fail every save.
  for (const fs::path* p : {&paths.temp, &paths.main, &paths.backup}) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(*p, ec))) set_aside_path(folder, *p, now_ms);
  }
  auto fail = [&](std::string text) {
    std::error_code ignored;
    fs::remove(paths.temp, ignored);
    return std::optional<std::string>(std::move(text));
  };
  // A temporary file is never the only copy of anything: one left by a crash goes first, and
  // with it any link or pipe someone put under its name.
  std::error_code stale;
  fs::remove(paths.temp, stale);
  if (auto error = record_io::write_file_synced(paths.temp, bytes)) return fail(*error);
  std::error_code ec;
  if (record_io::file_facts(paths.main, false).exists) {
    fs::rename(paths.main, paths.backup, ec);
    if (ec) return fail(ec.message());
  }
  // From here until the next rename only the backup holds a whole save, and load reads it.
  fs::rename(paths.temp, paths.main, ec);
  if (ec) return fail(ec.message());
  record_io::sync_folder(folder);
  return std::nullopt;
}

bool delete_record_blob(const fs::path& folder, std::string_view name) {
  RecordFilePaths paths = record_file_paths(folder, name);
  std::error_code ec;
  bool backup_removed = fs::remove(paths.backup, ec);
  bool main_removed = fs::remove(paths.main, ec);
  fs::remove(paths.temp, ec);
  return main_removed || backup_removed;
}

std::vector<std::string> list_record_blobs(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (auto name = record_name_of_file(it->path().filename().native())) names.push_back(std::move(*name));
  }
  return names;
}

int64_t record_blob_size(const fs::path& folder, std::string_view name) {
  record_io::FileFacts facts = record_io::file_facts(record_file_paths(folder, name).main, false);
  return facts.regular ? int64_t(std::min<uint64_t>(facts.size, INT64_MAX)) : -1;
}

int64_t record_blob_modified(const fs::path& folder, std::string_view name) {
  record_io::FileFacts facts = record_io::file_facts(record_file_paths(folder, name).main, true);
  return facts.exists && facts.modified_ms > 0 ? facts.modified_ms : 0;
}

std::optional<fs::path> set_aside_record_blob(const fs::path& folder, std::string_view name, int64_t now_ms) {
  RecordFilePaths paths = record_file_paths(folder, name);
  const fs::path* damaged = &paths.main;
  if (!record_io::file_facts(paths.main, false).exists) {
    if (!record_io::file_facts(paths.backup, false).exists) return std::nullopt;
    damaged = &paths.backup;
  }
  return set_aside_path(folder, *damaged, now_ms);
}

// ---- Store images --------------------------------------------------------------------------------

RecordBytes encode_store_image(const StoreImage& image) {
  size_t total = kStoreHeaderBytes;
  for (const StoreRecord& r : image.records) total += 8 + r.data.size();
  RecordBytes out(total);
  std::memcpy(out.data(), kStoreMagic.data(), kStoreMagic.size());
  size_t at = put_u32(out, kStoreMagic.size(), uint32_t(image.next_id));
  at = put_u32(out, at, uint32_t(image.version));
  at = put_u32(out, at, uint32_t(uint64_t(image.modified) >> 32));
  at = put_u32(out, at, uint32_t(uint64_t(image.modified)));
  at = put_u32(out, at, uint32_t(image.records.size()));
  for (const StoreRecord& r : image.records) {
    at = put_u32(out, at, uint32_t(r.id));
    at = put_u32(out, at, uint32_t(r.data.size()));
    if (!r.data.empty()) std::memcpy(out.data() + at, r.data.data(), r.data.size());
    at += r.data.size();
  }
  return out;
}

Result<StoreImage> decode_store_image(std::span<const uint8_t> bytes) {
  auto bad = [] { return err(std::string(kBadStoreFile)); };
  if (bytes.size() < kStoreMagic.size() || std::memcmp(bytes.data(), kStoreMagic.data(), kStoreMagic.size()) != 0) {
    return bad();
  }
  ImageReader in{bytes, kStoreMagic.size()};
  StoreImage image;
  auto next_id = in.i32();
  auto version = in.i32();
  auto modified = in.i64();
  auto count = in.i32();
  if (!next_id || !version || !modified || !count || *count < 0) return bad();
  image.next_id = *next_id;
  image.version = *version;
  image.modified = *modified;
  // Every record takes at least 8 bytes, so the count cannot ask for more than the data holds.
  if (uint64_t(*count) > in.left() / 8) return bad();
  image.records.reserve(size_t(*count));
  std::unordered_set<int32_t> seen;
  for (int32_t i = 0; i < *count; ++i) {
    auto id = in.i32();
    auto length = in.i32();
    if (!id || !length || *length < 0 || size_t(*length) > in.left()) return bad();
    // No save writes these; a store taking them would hand out an id twice.
    if (*id < 1 || *id >= image.next_id || !seen.insert(*id).second) return bad();
    auto from = bytes.begin() + std::ptrdiff_t(in.at);
    image.records.push_back(StoreRecord{*id, RecordBytes(from, from + *length)});
    in.at += size_t(*length);
  }
  return image;
}

std::optional<int32_t> store_add_record(StoreImage& image, std::span<const uint8_t> data, int64_t now_ms) {
  if (image.next_id < 1 || image.next_id == INT32_MAX) return std::nullopt;
  int32_t id = image.next_id++;
  image.records.push_back(StoreRecord{id, RecordBytes(data.begin(), data.end())});
  change(image, now_ms);
  return id;
}

bool store_set_record(StoreImage& image, int32_t id, std::span<const uint8_t> data, int64_t now_ms) {
  StoreRecord* r = find_mutable(image, id);
  if (!r) return false;
  r->data.assign(data.begin(), data.end());
  change(image, now_ms);
  return true;
}

bool store_delete_record(StoreImage& image, int32_t id, int64_t now_ms) {
  auto it = std::find_if(image.records.begin(), image.records.end(), [&](const StoreRecord& r) { return r.id == id; });
  if (it == image.records.end()) return false;
  image.records.erase(it);
  change(image, now_ms);
  return true;
}

const StoreRecord* store_find_record(const StoreImage& image, int32_t id) {
  for (const StoreRecord& r : image.records) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

int64_t store_size(const StoreImage& image) {
  int64_t size = 16;
  for (const StoreRecord& r : image.records) size += 8 + int64_t(r.data.size());
  return size;
}

std::vector<int32_t> store_enumerate(const StoreImage& image, const RecordFilterFn& filter,
                                     const RecordCompareFn& compare) {
  std::vector<const StoreRecord*> kept;
  for (const StoreRecord& r : image.records) {
    if (!filter || filter(r.data)) kept.push_back(&r);
  }
  if (compare) {
    for (size_t i = 1; i < kept.size(); ++i) {
      for (size_t j = i; j > 0 && compare(kept[j - 1]->data, kept[j]->data) == 1; --j) std::swap(kept[j - 1], kept[j]);
    }
  }
  std::vector<int32_t> ids;
  ids.reserve(kept.size());
  for (const StoreRecord* r : kept) ids.push_back(r->id);
  return ids;
}

Result<std::optional<StoreImage>> open_store_image(const fs::path& folder, std::string_view name, int64_t now_ms,
                                                   uint64_t max_bytes) {
  using Found = std::optional<StoreImage>;
  auto bytes = load_record_blob(folder, name, max_bytes);
  if (!bytes) return Found{};
  if (auto image = decode_store_image(*bytes)) return Found{std::move(*image)};
  auto backup = load_record_backup(folder, name, max_bytes);
  set_aside_record_blob(folder, name, now_ms);
  if (!backup) return Found{};
  auto image = decode_store_image(*backup);
  if (!image) {
    // The backup is damaged too; with the main file gone this sets the backup aside.
    set_aside_record_blob(folder, name, now_ms);
    return Found{};
  }
  if (auto error = save_record_blob(folder, name, encode_store_image(*image), now_ms)) return err(*error);
  return Found{std::move(*image)};
}

}  // namespace kv
