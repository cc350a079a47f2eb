#include "zip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace kv {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;

constexpr uint64_t kEndSize = 22;
constexpr uint64_t kZip64LocatorSize = 20;
constexpr uint64_t kZip64EndSize = 56;
constexpr uint64_t kCentralSize = 46;
constexpr uint64_t kLocalSize = 30;
constexpr uint64_t kMaxComment = 0xFFFF;
constexpr uint16_t kZip64ExtraId = 0x0001;

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;

// Raw deflate never expands data by more than this ratio; the first output buffer is sized
// from it so a lying declared size cannot claim memory the stream could never fill.
constexpr uint64_t kMaxDeflateRatio = 1032;

// True when [offset, offset + length) lies inside a buffer of `size` bytes, without overflow.
bool fits(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) { return get16(p) | (static_cast<uint32_t>(get16(p + 2)) << 16); }
uint64_t get64(const uint8_t* p) { return get32(p) | (static_cast<uint64_t>(get32(p + 4)) << 32); }

uint32_t crc_of(const std::vector<uint8_t>& data) {
  return static_cast<uint32_t>(crc32_z(0, data.data(), data.size()));
}

// The directory's location as the end records give it.
struct Directory {
  uint64_t entries = 0;
  uint64_t size = 0;
  uint64_t offset = 0;
  uint64_t end = 0;  // where the end records begin; the directory must stop before it
  uint64_t shift = 0;  // length of data prepended to the archive
};

// The end of central directory record sits in the last 22 + 65535 bytes; a signature found
// inside a comment is skipped because its own comment length would run past the file.
std::optional<uint64_t> find_end_record(const std::vector<uint8_t>& b) {
  if (b.size() < kEndSize) return std::nullopt;
  uint64_t last = b.size() - kEndSize;
  uint64_t first = last > kMaxComment ? last - kMaxComment : 0;
  for (uint64_t pos = last + 1; pos-- > first;) {
    const uint8_t* p = b.data() + pos;
    if (get32(p) == kEndSignature && pos + kEndSize + get16(p + 20) <= b.size()) return pos;
  }
  return std::nullopt;
}

Result<Directory> read_end_records(const std::vector<uint8_t>& b) {
  std::optional<uint64_t> end_pos = find_end_record(b);
  if (!end_pos) return err("not a zip archive: no end of central directory record");
  const uint8_t* e = b.data() + *end_pos;
  uint32_t disk = get16(e + 4);
  uint32_t dir_disk = get16(e + 6);
  Directory dir{get16(e + 10), get32(e + 12), get32(e + 16), *end_pos, 0};

  // Only saturated fields call for the zip64 records, as writers emit them just then.
  bool saturated = get16(e + 8) == 0xFFFF || dir.entries == 0xFFFF || dir.size == 0xFFFFFFFF ||
                   dir.offset == 0xFFFFFFFF || disk == 0xFFFF || dir_disk == 0xFFFF;
  if (saturated && *end_pos >= kZip64LocatorSize &&
      get32(b.data() + *end_pos - kZip64LocatorSize) == kZip64LocatorSignature) {
    uint64_t locator = *end_pos - kZip64LocatorSize;
    uint64_t record = get64(b.data() + locator + 8);
    if (!fits(record, kZip64EndSize, locator)) {
      return err("truncated zip archive: zip64 end of central directory record lies outside the file");
    }
    const uint8_t* z = b.data() + record;
    if (get32(z) != kZip64EndSignature) {
      return err("damaged zip archive: zip64 end of central directory record has a bad signature");
    }
    disk = get32(z + 16);
    dir_disk = get32(z + 20);
    dir = Directory{get64(z + 32), get64(z + 40), get64(z + 48), record, 0};
  }
  if (disk != 0 || dir_disk != 0) return err("unsupported zip archive: it spans several disks");
  if (!fits(dir.offset, dir.size, b.size())) {
    return err("truncated zip archive: central directory runs past the end of the file");
  }
  if (dir.offset + dir.size > dir.end) {
    return err("damaged zip archive: central directory overlaps the end of central directory record");
  }
  // Bytes put in front of an archive (a wrapper header, a self-extractor) shift every offset
  // by the same amount; the directory then ends where the end records begin.
  uint64_t gap = dir.end - (dir.offset + dir.size);
  if (gap > 0 && dir.entries > 0 && fits(dir.offset, 4, b.size()) &&
      get32(b.data() + dir.offset) != kCentralSignature &&
      get32(b.data() + dir.offset + gap) == kCentralSignature) {
    dir.offset += gap;
    dir.shift = gap;
  }
  if (dir.entries > dir.size / kCentralSize) {
    return err("damaged zip archive: central directory is too small for its " +
               std::to_string(dir.entries) + " entries");
  }
  return dir;
}

// Replaces the saturated 32-bit fields by the values of a zip64 extra field, in the order the
// format fixes. A missing or short field leaves them saturated, which no read accepts.
void apply_zip64_extra(ZipEntryInfo& info, const uint8_t* extra, uint64_t length) {
  uint64_t pos = 0;
  while (length - pos >= 4) {
    uint16_t id = get16(extra + pos);
    uint16_t size = get16(extra + pos + 2);
    pos += 4;
    if (size > length - pos) return;
    if (id == kZip64ExtraId) {
      const uint8_t* f = extra + pos;
      uint64_t left = size;
      for (uint64_t* field : {&info.uncompressed_size, &info.compressed_size, &info.local_header_offset}) {
        if (*field != 0xFFFFFFFF) continue;
        if (left < 8) return;
        *field = get64(f);
        f += 8;
        left -= 8;
      }
      return;
    }
    pos += size;
  }
}

std::optional<std::vector<uint8_t>> inflate_raw(const uint8_t* data, uint64_t size, uint64_t want) {
  z_stream zs{};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return std::nullopt;
  // One byte beyond the declared size is room enough to see that the stream lies.
  const uint64_t cap = want + 1;
  std::vector<uint8_t> out(std::min(cap, size * kMaxDeflateRatio + 64));
  uint64_t produced = 0;
  uint64_t in_left = size;
  int rc = Z_OK;
  for (;;) {
    if (produced == out.size()) {
      if (out.size() == cap) break;
      out.resize(std::min(cap, out.size() * 2));
    }
    if (zs.avail_in == 0 && in_left > 0) {
      uInt chunk = static_cast<uInt>(std::min<uint64_t>(in_left, UINT_MAX));
      zs.next_in = const_cast<Bytef*>(data + (size - in_left));
      zs.avail_in = chunk;
      in_left -= chunk;
    }
    uInt room = static_cast<uInt>(std::min<uint64_t>(out.size() - produced, UINT_MAX));
    zs.next_out = out.data() + produced;
    zs.avail_out = room;
    rc = inflate(&zs, Z_NO_FLUSH);
    produced += room - zs.avail_out;
    if (rc == Z_STREAM_END) break;
    // A buffer error with output room left means the input ran out mid-stream.
    if (rc == Z_BUF_ERROR && zs.avail_out == 0) continue;
    if (rc != Z_OK) break;
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END || produced != want) return std::nullopt;
  out.resize(produced);
  return out;
}

}  // namespace

Result<ZipArchive> ZipArchive::open(SharedBytes bytes) {
  if (!bytes) bytes = std::make_shared<const std::vector<uint8_t>>();
  const std::vector<uint8_t>& b = *bytes;
  Result<Directory> found = read_end_records(b);
  if (!found) return err(found.error());
  const Directory& dir = *found;

  ZipArchive zip;
  zip.entries_.reserve(dir.entries);
  const uint8_t* base = b.data() + dir.offset;
  uint64_t pos = 0;
  for (uint64_t i = 0; i < dir.entries; ++i) {
    if (!fits(pos, kCentralSize, dir.size)) {
      return err("truncated zip archive: central directory entry " + std::to_string(i) +
                 " runs past the end of the directory");
    }
    const uint8_t* c = base + pos;
    if (get32(c) != kCentralSignature) {
      return err("damaged zip archive: central directory entry " + std::to_string(i) +
                 " has a bad signature");
    }
    uint64_t name_len = get16(c + 28);
    uint64_t extra_len = get16(c + 30);
    uint64_t comment_len = get16(c + 32);
    if (!fits(pos + kCentralSize, name_len + extra_len + comment_len, dir.size)) {
      return err("truncated zip archive: central directory entry " + std::to_string(i) +
                 " runs past the end of the directory");
    }
    ZipEntryInfo info;
    info.name.assign(reinterpret_cast<const char*>(c + kCentralSize), name_len);
    info.flags = get16(c + 8);
    info.method = get16(c + 10);
    info.crc32 = get32(c + 16);
    info.compressed_size = get32(c + 20);
    info.uncompressed_size = get32(c + 24);
    info.local_header_offset = get32(c + 42);
    apply_zip64_extra(info, c + kCentralSize + name_len, extra_len);
    info.local_header_offset += dir.shift;  // a saturated offset stays out of range
    zip.by_name_.emplace(info.name, zip.entries_.size());
    zip.entries_.push_back(std::move(info));
    pos += kCentralSize + name_len + extra_len + comment_len;
  }
  zip.bytes_ = std::move(bytes);
  return zip;
}

const ZipEntryInfo* ZipArchive::find(std::string_view name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &entries_[it->second];
}

std::optional<std::vector<uint8_t>> ZipArchive::read(const ZipEntryInfo& entry,
                                                     uint64_t max_bytes) const {
  if (!bytes_) return std::nullopt;
  const std::vector<uint8_t>& b = *bytes_;
  if (entry.flags & kFlagEncrypted) return std::nullopt;
  if (entry.uncompressed_size > max_bytes) return std::nullopt;

  // The local header is consulted only for its own length; sizes, method and CRC come from
  // the central directory, which is right even when a data descriptor follows the data.
  if (!fits(entry.local_header_offset, kLocalSize, b.size())) return std::nullopt;
  const uint8_t* local = b.data() + entry.local_header_offset;
  if (get32(local) != kLocalSignature) return std::nullopt;
  uint64_t header = kLocalSize + get16(local + 26) + get16(local + 28);
  if (!fits(entry.local_header_offset, header, b.size())) return std::nullopt;
  uint64_t data_offset = entry.local_header_offset + header;
  if (!fits(data_offset, entry.compressed_size, b.size())) return std::nullopt;
  const uint8_t* data = b.data() + data_offset;

  std::optional<std::vector<uint8_t>> out;
  if (entry.method == kMethodStored) {
    if (entry.compressed_size != entry.uncompressed_size) return std::nullopt;
    out.emplace(data, data + entry.compressed_size);
  } else if (entry.method == kMethodDeflated) {
    out = inflate_raw(data, entry.compressed_size, entry.uncompressed_size);
  }
  if (!out || crc_of(*out) != entry.crc32) return std::nullopt;
  return out;
}

std::optional<std::vector<uint8_t>> ZipArchive::read_head(const ZipEntryInfo& e, uint64_t limit) const {
  if (e.method == kMethodStored && e.compressed_size != e.uncompressed_size) return std::nullopt;
  std::optional<Prefix> head = read_prefix(e, limit);
  if (!head || head->bytes.size() < limit) return std::nullopt;
  return std::move(head->bytes);
}

std::optional<ZipArchive::Prefix> ZipArchive::read_prefix(const ZipEntryInfo& e, uint64_t limit) const {
  if (!bytes_) return std::nullopt;
  const std::vector<uint8_t>& b = *bytes_;
  if (e.flags & kFlagEncrypted) return std::nullopt;
  if (!fits(e.local_header_offset, kLocalSize, b.size())) return std::nullopt;
  const uint8_t* local = b.data() + e.local_header_offset;
  if (get32(local) != kLocalSignature) return std::nullopt;
  uint64_t header = kLocalSize + get16(local + 26) + get16(local + 28);
  if (!fits(e.local_header_offset, header, b.size())) return std::nullopt;
  uint64_t data_offset = e.local_header_offset + header;
  if (!fits(data_offset, e.compressed_size, b.size())) return std::nullopt;
  const uint8_t* data = b.data() + data_offset;

  Prefix out;
  if (e.method == kMethodStored) {
    out.bytes.assign(data, data + std::min(limit, e.compressed_size));
    out.complete = e.compressed_size <= limit;
  } else if (e.method == kMethodDeflated) {
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return std::nullopt;
    // One byte beyond the limit tells an entry longer than the limit from one of exactly it.
    const uint64_t cap = limit + 1;
    out.bytes.resize(std::min(cap, e.compressed_size * kMaxDeflateRatio + 64));
    uint64_t in_left = e.compressed_size;
    uint64_t produced = 0;
    int rc = Z_OK;
    while (produced < cap) {
      if (produced == out.bytes.size()) out.bytes.resize(std::min(cap, out.bytes.size() * 2));
      if (zs.avail_in == 0 && in_left > 0) {
        uInt chunk = static_cast<uInt>(std::min<uint64_t>(in_left, UINT_MAX));
        zs.next_in = const_cast<Bytef*>(data + (e.compressed_size - in_left));
        zs.avail_in = chunk;
        in_left -= chunk;
      }
      uInt room = static_cast<uInt>(std::min<uint64_t>(out.bytes.size() - produced, UINT_MAX));
      zs.next_out = out.bytes.data() + produced;
      zs.avail_out = room;
      rc = inflate(&zs, Z_NO_FLUSH);
      produced += room - zs.avail_out;
      if (rc != Z_OK) break;  // the end of the stream, or damage
    }
    inflateEnd(&zs);
    out.complete = rc == Z_STREAM_END && produced <= limit;
    if (!out.complete && produced <= limit) return std::nullopt;  // broken or cut-off data
    out.bytes.resize(std::min(produced, limit));
  } else {
    return std::nullopt;
  }
  if (out.complete && crc_of(out.bytes) != e.crc32) return std::nullopt;
  return out;
}

}  // namespace kv
