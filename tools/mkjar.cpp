// kv_mkjar: writes a folder tree as a zip archive with the same bytes on every run:
// entries sorted by name, one stored entry per folder, every file deflated, fixed times,
// no extra fields. Used to build the embedded class library.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The year sits in bits 9 and up as years since 1980, the month in bits 5 to 8 and the day in the
// low five. Month and day count from 1, so the earliest valid date is 0x0021, not 0.
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr uint16_t kDosTime = 0;

// Zip fields are little-endian, so the low byte goes first: 0x0800 is written as 00 08. Bits above
// the low 16 are dropped.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Negative window bits give a bare deflate stream without the zlib header and checksum, as zip
// requires. An empty result means failure, since even empty input deflates to a few bytes.
std::vector<uint8_t> deflate_raw(const std::vector<uint8_t>& in) {
  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // Sizing by deflateBound lets a single Z_FINISH call consume the whole input, so no output loop
  // is needed.
  std::vector<uint8_t> out(deflateBound(&zs, in.size()) + 16);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) return {};
  return out;
}

struct Entry {
  std::string name;
  bool folder;
  fs::path path;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kv_mkjar <folder> <out.jar>\n");
    return 2;
  }
  fs::path root = argv[1];
  std::vector<Entry> entries;
  for (auto& it : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(it.path(), root).generic_string();
    // The trailing slash is what marks a folder in a zip name.
    if (it.is_directory()) entries.push_back({rel + "/", true, it.path()});
    else if (it.is_regular_file()) entries.push_back({rel, false, it.path()});
  }
  // Directory iteration order is unspecified, so this sort is what makes the output repeatable. It
  // also puts a folder before its contents, as "a/" is a prefix of "a/b".
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });

  std::vector<uint8_t> out, central;
  for (const Entry& e : entries) {
    std::vector<uint8_t> data, stored;
    if (!e.folder) {
      std::ifstream f(e.path, std::ios::binary);
      data.assign(std::istreambuf_iterator<char>(f), {});
      stored = deflate_raw(data);
      if (stored.empty() && !data.empty()) {
        std::fprintf(stderr, "kv_mkjar: deflate failed for %s\n", e.name.c_str());
        return 1;
      }
    }
    // The checksum covers the uncompressed bytes; for folders and empty files it is 0.
    uint32_t crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    uint16_t method = e.folder ? 0 : 8;
    // Taken before the local header is appended, so the central record points at that header's
    // first byte.
    uint32_t offset = static_cast<uint32_t>(out.size());

    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0x0800);  // names are UTF-8
    put16(out, method);
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, crc);
    put32(out, static_cast<uint32_t>(stored.size()));
    put32(out, static_cast<uint32_t>(data.size()));
    put16(out, static_cast<uint32_t>(e.name.size()));
    put16(out, 0);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), stored.begin(), stored.end());

    // The central record repeats the local values and must agree with them. It collects in its own
    // buffer because it has to follow all the file data.
    put32(central, 0x02014b50);
    put16(central, 20);
    put16(central, 20);
    put16(central, 0x0800);
    put16(central, method);
    put16(central, kDosTime);
    put16(central, kDosDate);
    put32(central, crc);
    put32(central, static_cast<uint32_t>(stored.size()));
    put32(central, static_cast<uint32_t>(data.size()));
    put16(central, static_cast<uint32_t>(e.name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    // 0x10 is the DOS directory attribute.
    put32(central, e.folder ? 0x10 : 0);
    put32(central, offset);
    central.insert(central.end(), e.name.begin(), e.name.end());
  }
  // Must be read before the central records are appended, as the end record stores where they
  // start.
  uint32_t cd_offset = static_cast<uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, cd_offset);
  put16(out, 0);

  std::ofstream f(argv[2], std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return f ? 0 : 1;
}
