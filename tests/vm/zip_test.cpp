/*
 * Builds zip archives byte by byte, including ones whose headers lie, and checks what the reader
 * makes of them. Zip and Entry produce whole archives from a description, while end_record and
 * central_header give loose records for directories too broken for the builder. The bytes go
 * through open_bytes, and entries are then fetched by name with read_name. Two levels of failure
 * are kept apart: a broken directory fails the open with a reason, while a broken entry leaves the
 * archive open and only reads as absent.
 */
#include "zip.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "zip_bytes.h"
#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

namespace kv {
namespace {

using namespace kv::test;




// The cast to uInt limits this to buffers whose size fits in 32 bits. An empty buffer gives 0,
// even if its data pointer is null.
uint32_t crc_of(const Bytes& b) { return static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size()))); }

// One entry as the builder writes it; the optional fields make the central directory lie.
struct Entry {
  std::string name{};
  Bytes data{};
  // Method 8 is deflate and 0 is stored, so an entry is compressed unless the test says otherwise.
  uint16_t method = 8;
  uint16_t flags = 0;
  std::optional<Bytes> payload{};  // written instead of the data compressed by `method`
  // Each of these replaces the computed value when set. Left empty, the builder writes the truth.
  std::optional<uint32_t> crc{}, compressed_size{}, uncompressed_size{}, local_offset{};
  // Written to the local header only; the central directory never mentions it, so the two extra
  // lengths can differ.
  Bytes local_extra{};
  bool descriptor = false;  // flag bit 3: local header zeroed, data descriptor after the data
};

struct Zip {
  std::vector<Entry> entries{};
  std::string comment{};
  bool zip64 = false;  // saturated 32-bit fields, real values in zip64 records and extras

  // Writes the local entries straight to the output while collecting the directory on the side,
  // because directory headers need offsets known only as the entries are laid down. The directory,
  // the optional zip64 records and the end record follow in that order.
  Bytes build() const {
    Bytes out, central;
    for (const Entry& e : entries) {
      // An explicit payload wins over the method. Without one, any method other than 8 gets the
      // data unchanged.
      Bytes payload = e.payload ? *e.payload : e.method == 8 ? deflate_raw(e.data) : e.data;
      // Taken over the uncompressed data even when a payload replaces it, so a bad payload is set
      // against the checksum of the intended data.
      uint32_t crc = e.crc.value_or(crc_of(e.data));
      uint32_t csize = e.compressed_size.value_or(static_cast<uint32_t>(payload.size()));
      uint32_t usize = e.uncompressed_size.value_or(static_cast<uint32_t>(e.data.size()));
      // Must be read before the local header is appended, while the output size is still the
      // position where this entry starts.
      uint32_t offset = e.local_offset.value_or(static_cast<uint32_t>(out.size()));
      uint16_t flags = e.flags | (e.descriptor ? 0x0008 : 0);

      put32(out, 0x04034b50);
      put16(out, 20);
      put16(out, flags);
      put16(out, e.method);
      put32(out, 0);  // time, date
      // With a descriptor the local header says zero for the checksum and both sizes. A reader
      // that trusted it would see an empty entry, so the true values must come from elsewhere.
      put32(out, e.descriptor ? 0 : crc);
      put32(out, e.descriptor ? 0 : csize);
      put32(out, e.descriptor ? 0 : usize);
      put16(out, static_cast<uint32_t>(e.name.size()));
      put16(out, static_cast<uint32_t>(e.local_extra.size()));
      append(out, e.name);
      append(out, e.local_extra);
      append(out, payload);
      if (e.descriptor) {
        put32(out, 0x08074b50);
        put32(out, crc);
        put32(out, csize);
        put32(out, usize);
      }

      Bytes extra;
      if (zip64) {
        // The zip64 extra field has identifier 1 and 24 bytes of content, three 64-bit numbers.
        // Uncompressed size comes first here, the reverse of the order in the header below.
        put16(extra, 0x0001);
        put16(extra, 24);
        put64(extra, usize);
        put64(extra, csize);
        put64(extra, offset);
      }
      put32(central, 0x02014b50);
      put16(central, 20);
      put16(central, 20);
      put16(central, flags);
      put16(central, e.method);
      put32(central, 0);  // time, date
      put32(central, crc);
      // All ones in a 32-bit field tells the reader to take the value from the zip64 extra field
      // instead.
      put32(central, zip64 ? 0xFFFFFFFF : csize);
      put32(central, zip64 ? 0xFFFFFFFF : usize);
      put16(central, static_cast<uint32_t>(e.name.size()));
      put16(central, static_cast<uint32_t>(extra.size()));
      put16(central, 0);  // comment length
      put16(central, 0);  // disk
      put16(central, 0);  // internal attributes
      put32(central, 0);  // external attributes
      put32(central, zip64 ? 0xFFFFFFFF : offset);
      append(central, e.name);
      append(central, extra);
    }
    // Saved before the directory is appended, as the end records must give where it starts.
    uint64_t cd_offset = out.size();
    append(out, central);
    if (zip64) {
      uint64_t record = out.size();
      put32(out, 0x06064b50);
      // The fixed record is 56 bytes, and this length leaves out the 4-byte signature and the
      // 8-byte length itself: 56 - 12 = 44.
      put64(out, 44);  // size of the rest of the record
      put16(out, 45);
      put16(out, 45);
      put32(out, 0);  // this disk
      put32(out, 0);  // directory's disk
      put64(out, entries.size());
      put64(out, entries.size());
      put64(out, central.size());
      put64(out, cd_offset);
      // The zip64 locator is 20 bytes and sits directly before the ordinary end record, where a
      // reader looks for it. It points back to the record above.
      put32(out, 0x07064b50);
      put32(out, 0);
      put64(out, record);
      put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, zip64 ? 0xFFFF : static_cast<uint32_t>(entries.size()));
    put16(out, zip64 ? 0xFFFF : static_cast<uint32_t>(entries.size()));
    put32(out, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(central.size()));
    put32(out, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(cd_offset));
    // The length field has 16 bits, so a comment can be at most 65535 bytes long.
    put16(out, static_cast<uint32_t>(comment.size()));
    append(out, comment);
    return out;
  }
};

Result<ZipArchive> open_bytes(Bytes b) {
  // The archive receives shared ownership of immutable bytes, so the caller's buffer need not
  // outlive it.
  return ZipArchive::open(std::make_shared<const Bytes>(std::move(b)));
}

std::optional<Bytes> read_name(const ZipArchive& zip, std::string_view name,
                               uint64_t max_bytes = 1 << 20) {
  // An unknown name and an entry that cannot be read both come back as nullopt. Tests that care
  // about the difference ask find directly.
  const ZipEntryInfo* info = zip.find(name);
  if (!info) return std::nullopt;
  return zip.read(*info, max_bytes);
}

// An end of central directory record; every field is given so each case states its lie.
Bytes end_record(uint32_t disk, uint32_t dir_disk, uint32_t count, uint32_t dir_size,
                 uint32_t dir_offset, uint32_t comment_len = 0) {
  Bytes b;
  put32(b, 0x06054b50);
  put16(b, disk);
  put16(b, dir_disk);
  put16(b, count);  // entries on this disk
  put16(b, count);  // entries in all
  put32(b, dir_size);
  put32(b, dir_offset);
  // Only the length is written, never comment bytes, so a nonzero value describes a comment that
  // is not there. The record itself is 22 bytes.
  put16(b, comment_len);
  return b;
}

// A central directory header for a name; sizes and offset zero.
Bytes central_header(std::string_view name, uint32_t signature = 0x02014b50,
                     uint32_t name_len_lie = 0) {
  Bytes b;
  put32(b, signature);
  put16(b, 20);  // version made by
  put16(b, 20);  // version needed
  put16(b, 0);   // flags
  put16(b, 0);   // method
  put32(b, 0);   // time, date
  put32(b, 0);   // crc
  put32(b, 0);   // compressed size
  put32(b, 0);   // uncompressed size
  // Zero means no lie, and the true length is used. Without its name the header is 46 bytes, a
  // number the size checks in the directory cases build on.
  put16(b, name_len_lie ? name_len_lie : static_cast<uint32_t>(name.size()));
  put16(b, 0);  // extra length
  put16(b, 0);  // comment length
  put16(b, 0);  // disk
  put16(b, 0);  // internal attributes
  put32(b, 0);  // external attributes
  put32(b, 0);  // local header offset
  append(b, name);
  return b;
}

TEST(ZipArchive, ReadsStoredDeflatedAndEmptyEntriesByExactName) {
  Zip z;
  z.entries = {{.name = "dir/", .data = {}, .method = 0},
               {.name = "dir/a.txt", .data = text("hello hello hello hello"), .method = 8},
               {.name = "B.bin", .data = {0, 1, 2, 255}, .method = 0},
               {.name = "empty", .data = {}, .method = 8}};
  Result<ZipArchive> zip = open_bytes(z.build());
  ASSERT_TRUE(zip) << zip.error();

  std::vector<std::string> names;
  for (const ZipEntryInfo& e : zip->entries()) names.push_back(e.name);
  EXPECT_THAT(names, testing::ElementsAre("dir/", "dir/a.txt", "B.bin", "empty"));

  EXPECT_EQ(read_name(*zip, "dir/a.txt"), text("hello hello hello hello"));
  EXPECT_EQ(read_name(*zip, "B.bin"), (Bytes{0, 1, 2, 255}));
  EXPECT_EQ(read_name(*zip, "empty"), Bytes{});
  // An entry without data reads as empty bytes, which is not the same as the nullopt of an absent
  // one.
  EXPECT_EQ(read_name(*zip, "dir/"), Bytes{});
  // Near misses: other case, missing slash, leading slash, trailing space and the empty name. The
  // match is exact, with no normalising.
  for (std::string_view missing : {"b.bin", "dir", "/dir/a.txt", "dir/a.txt ", ""}) {
    SCOPED_TRACE(missing);
    EXPECT_EQ(zip->find(missing), nullptr);
  }
}

TEST(ZipArchive, FirstOfRepeatedNamesWins) {
  Zip z;
  z.entries = {{.name = "x", .data = text("first")}, {.name = "x", .data = text("second")}};
  Result<ZipArchive> zip = open_bytes(z.build());
  ASSERT_TRUE(zip) << zip.error();
  // The repeated entry is still listed; only the lookup by name settles on the first.
  EXPECT_EQ(zip->entries().size(), 2u);
  EXPECT_EQ(read_name(*zip, "x"), text("first"));
}

TEST(ZipArchive, SizesAndCrcComeFromTheCentralDirectoryWithADataDescriptor) {
  Zip z;
  // The stored entry is the harder one: its data carries no end marker, so its length has to come
  // from the directory. The entry placed last shows that the descriptors do not disturb what
  // follows.
  z.entries = {{.name = "d", .data = text("described later"), .descriptor = true},
               {.name = "s", .data = text("stored"), .method = 0, .descriptor = true},
               {.name = "after", .data = text("next")}};
  Result<ZipArchive> zip = open_bytes(z.build());
  ASSERT_TRUE(zip) << zip.error();
  EXPECT_EQ(read_name(*zip, "d"), text("described later"));
  EXPECT_EQ(read_name(*zip, "s"), text("stored"));
  EXPECT_EQ(read_name(*zip, "after"), text("next"));
}

TEST(ZipArchive, LocalExtraFieldOfItsOwnLengthIsSkipped) {
  Zip z;
  // The directory gives an extra length of 0, so the data start must be worked out from the local
  // header: 30 fixed bytes, 1 for the name and 13 extra put it at 44.
  z.entries = {{.name = "a", .data = text("payload"), .local_extra = Bytes(13, 0xAB)}};
  Result<ZipArchive> zip = open_bytes(z.build());
  ASSERT_TRUE(zip) << zip.error();
  EXPECT_EQ(read_name(*zip, "a"), text("payload"));
}

TEST(ZipArchive, Zip64RecordsAndExtraFieldsAreRead) {
  Zip z;
  z.zip64 = true;
  z.entries = {{.name = "a", .data = text("sixty-four")}, {.name = "b", .data = text("bits"), .method = 0}};
  Result<ZipArchive> zip = open_bytes(z.build());
  ASSERT_TRUE(zip) << zip.error();
  ASSERT_EQ(zip->entries().size(), 2u);
  // The second entry starts after the first one's 30-byte header, 1-byte name and compressed data.
  // Its 32-bit offset field is all ones, so a match proves the offset came from the zip64 extra
  // field.
  EXPECT_EQ(zip->entries()[1].local_header_offset, zip->entries()[0].compressed_size + 30 + 1);
  EXPECT_EQ(read_name(*zip, "a"), text("sixty-four"));
  EXPECT_EQ(read_name(*zip, "b"), text("bits"));
}

TEST(ZipArchive, DataPrependedToTheArchiveShiftsEveryOffset) {
  Zip z;
  z.entries = {{.name = "a", .data = text("first")}, {.name = "b", .data = text("second"), .method = 0}};
  for (size_t prefix : {1, 4, 300}) {
    SCOPED_TRACE(prefix);
    // The offsets in the archive still count from its own first byte. With a prefix of 300, entry
    // "a" claims offset 0 but lies at 300, so the reader has to find the shift itself.
    Bytes b(prefix, 'J');
    append(b, z.build());
    Result<ZipArchive> zip = open_bytes(b);
    ASSERT_TRUE(zip) << zip.error();
    EXPECT_EQ(read_name(*zip, "a"), text("first"));
    EXPECT_EQ(read_name(*zip, "b"), text("second"));
  }
}

TEST(ZipArchive, EndRecordIsFoundBehindTheLongestComment) {
  Zip z;
  z.entries = {{.name = "a", .data = text("x")}};
  // A comment holding a fake end record whose own comment would run past the file.
  Bytes fake = end_record(0, 0, 0, 0, 0, 0xFFFF);
  // The fake record fills the last 22 bytes of a 65535-byte comment, so a search from the end
  // meets it first. It must be passed over to reach the real record 65557 bytes from the end.
  z.comment = std::string(0xFFFF - fake.size(), 'c') + std::string(fake.begin(), fake.end());
  Result<ZipArchive> zip = open_bytes(z.build());
  ASSERT_TRUE(zip) << zip.error();
  EXPECT_EQ(read_name(*zip, "a"), text("x"));

  // One byte of trailing data beyond the longest comment hides the record.
  Bytes longer = z.build();
  // The record now starts 65558 bytes from the end, one more than the 22 + 65535 that a valid
  // archive can need.
  longer.push_back(0);
  Result<ZipArchive> hidden = open_bytes(longer);
  ASSERT_FALSE(hidden);
  EXPECT_EQ(hidden.error(), "not a zip archive: no end of central directory record");
}

TEST(ZipArchive, UnreadableDirectoriesFailToOpenWithTheReason) {
  Bytes one = central_header("a");
  Bytes good_jar = Zip{.entries = {{.name = "a.class", .data = text("abc")}}}.build();

  struct Case {
    const char* what;
    Bytes bytes;
    const char* want;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "not a zip archive: no end of central directory record"});
  // One byte less than the smallest possible end record, which has 22.
  cases.push_back({"shorter than an end record", Bytes(21, 0),
                   "not a zip archive: no end of central directory record"});
  cases.push_back({"text", text(std::string(300, 'z')),
                   "not a zip archive: no end of central directory record"});
  cases.push_back({"cut off at the end", Bytes(good_jar.begin(), good_jar.end() - 5),
                   "not a zip archive: no end of central directory record"});
  {
    // Archive missing its first bytes: the directory's offset now runs past the end.
    Bytes cut(good_jar.begin() + 40, good_jar.end());
    cases.push_back({"cut off at the front", cut,
                     "truncated zip archive: central directory runs past the end of the file"});
  }
  // The file is just the 22-byte end record, so a directory of 46 bytes from offset 0 cannot fit.
  cases.push_back({"directory past the end", end_record(0, 0, 1, 46, 0),
                   "truncated zip archive: central directory runs past the end of the file"});
  // The sum of size and offset, 0x1FFFFFFE0, needs 33 bits, so this also covers the addition
  // itself.
  cases.push_back({"directory offset overflows", end_record(0, 0, 0, 0xFFFFFFF0, 0xFFFFFFF0),
                   "truncated zip archive: central directory runs past the end of the file"});
  {
    Bytes b = one;
    // The header takes 47 bytes and the end record starts there, but the directory claims 51. It
    // still ends within the 69-byte file, so the overlap is the fault reported.
    append(b, end_record(0, 0, 1, static_cast<uint32_t>(one.size()) + 4, 0));
    cases.push_back({"directory overlapping the end record", b,
                     "damaged zip archive: central directory overlaps the end of central directory record"});
  }
  {
    Bytes b = one;
    // Two headers need at least 2 * 46 = 92 bytes and the directory has 47, so the count is
    // refused before any entry is parsed.
    append(b, end_record(0, 0, 2, static_cast<uint32_t>(one.size()), 0));
    cases.push_back({"more entries than the directory can hold", b,
                     "damaged zip archive: central directory is too small for its 2 entries"});
  }
  {
    // The first header names 200 bytes; the directory holds 93.
    Bytes b = central_header("a", 0x02014b50, 200);
    // The padding brings the directory to 93 bytes, just enough for two bare headers of 46. The
    // count is therefore plausible, and the name length is what fails.
    append(b, Bytes(46, 0));
    // The size is evaluated before append changes the buffer, so it covers the directory alone and
    // not the end record.
    append(b, end_record(0, 0, 2, static_cast<uint32_t>(b.size()), 0));
    cases.push_back({"name past the directory", b,
                     "truncated zip archive: central directory entry 0 runs past the end of the directory"});
  }
  {
    Bytes b = one;
    // The signature is off by one in its lowest byte. The first header is intact, so the message
    // must name entry 1, counting from zero.
    append(b, central_header("bb", 0x02014b51));
    append(b, end_record(0, 0, 2, static_cast<uint32_t>(b.size()), 0));
    cases.push_back({"second header's signature", b,
                     "damaged zip archive: central directory entry 1 has a bad signature"});
  }
  {
    Bytes b = one;
    append(b, central_header("b"));
    b.pop_back();  // the second header without its name byte
    append(b, end_record(0, 0, 2, static_cast<uint32_t>(b.size()), 0));
    cases.push_back({"second name cut", b,
                     "truncated zip archive: central directory entry 1 runs past the end of the directory"});
  }
  cases.push_back({"several disks", end_record(1, 1, 0, 0, 0),
                   "unsupported zip archive: it spans several disks"});
  {
    Bytes b;
    put32(b, 0x07064b50);  // zip64 locator
    put32(b, 0);           // disk of the zip64 record
    // The locator starts at offset 0 and a zip64 record takes 56 bytes, so one at offset 4 cannot
    // lie ahead of the locator.
    put64(b, 4);           // zip64 record offset: overlaps the locator
    put32(b, 1);           // disks
    append(b, end_record(0, 0, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF));
    cases.push_back({"zip64 record outside the file", b,
                     "truncated zip archive: zip64 end of central directory record lies outside the file"});
  }
  {
    // The 56 bytes are exactly a record's length and end where the locator begins, so the position
    // is acceptable and only the signature is wrong.
    Bytes b(56, 0);        // zip64 record with no signature
    put32(b, 0x07064b50);  // zip64 locator
    put32(b, 0);           // disk of the zip64 record
    put64(b, 0);           // zip64 record offset
    put32(b, 1);           // disks
    append(b, end_record(0, 0, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF));
    cases.push_back({"zip64 record signature", b,
                     "damaged zip archive: zip64 end of central directory record has a bad signature"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<ZipArchive> zip = open_bytes(c.bytes);
    ASSERT_FALSE(zip);
    EXPECT_EQ(zip.error(), c.want);
  }
}

TEST(ZipArchive, EmptyArchiveOpensWithNoEntries) {
  // A lone end record with zero counts is a valid archive, unlike the records above that promise a
  // directory.
  Result<ZipArchive> zip = open_bytes(end_record(0, 0, 0, 0, 0));
  ASSERT_TRUE(zip) << zip.error();
  EXPECT_TRUE(zip->entries().empty());
}

TEST(ZipArchive, DamagedEntryReadsAsAbsentAndLeavesOthersReadable) {
  Bytes data = text(std::string(1000, 'q') + "tail");
  Bytes deflated = deflate_raw(data);
  // The compressed size is taken from this shortened payload, so the sizes in the headers agree
  // and the stream simply stops before its end.
  Bytes half(deflated.begin(), deflated.begin() + static_cast<long>(deflated.size() / 2));
  struct Case {
    const char* what;
    Entry bad;
    std::vector<std::pair<size_t, uint8_t>> local_patch{};  // bytes of the bad local header
  };
  // The data is 1004 bytes, 1000 plus "tail", so 1005 is one too many and 1003 one too few.
  // Patching bytes 28 and 29 of the local header sets its extra length to 65535, far past the end
  // of the file.
  const std::vector<Case> cases = {
      {"bad deflate data", {.name = "bad", .data = data, .payload = Bytes{0xFF, 0xFF, 0xFF, 0xFF}}},
      {"bad crc", {.name = "bad", .data = data, .crc = crc_of(data) ^ 1}},
      {"bad crc of stored data", {.name = "bad", .data = data, .method = 0, .crc = 7}},
      {"deflate stream cut short", {.name = "bad", .data = data, .payload = half}},
      {"declared size smaller than the stream", {.name = "bad", .data = data, .uncompressed_size = 10}},
      {"declared size larger than the stream", {.name = "bad", .data = data, .uncompressed_size = 1005}},
      {"stored sizes differ",
       {.name = "bad", .data = data, .method = 0, .compressed_size = 1004, .uncompressed_size = 1003}},
      {"compressed size past the end", {.name = "bad", .data = data, .compressed_size = 0x7FFFFFFF}},
      {"local header offset past the end", {.name = "bad", .data = data, .local_offset = 0x7FFFFFF0}},
      {"local header offset inside the other entry", {.name = "bad", .data = data, .local_offset = 3}},
      {"local extra past the end", {.name = "bad", .data = data}, {{28, 0xFF}, {29, 0xFF}}},
      {"local header signature", {.name = "bad", .data = data}, {{0, 'Q'}}},
      {"unsupported method", {.name = "bad", .data = data, .method = 12, .payload = deflated}},
      {"encrypted", {.name = "bad", .data = data, .flags = 0x0001}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Zip z;
    // The damaged entry sits between two good ones, so the checks show that neither neighbour is
    // affected.
    z.entries = {{.name = "before", .data = text("ok 1")}, c.bad, {.name = "after", .data = text("ok 2")}};
    Bytes bytes = z.build();
    // The bad entry's local header follows the first entry: 30 fixed bytes, the name and its
    // compressed data. This holds as long as the first entry uses method 8 and has no extra field
    // or descriptor.
    size_t bad_local = 30 + z.entries[0].name.size() + deflate_raw(z.entries[0].data).size();
    for (auto [at, value] : c.local_patch) bytes[bad_local + at] = value;
    Result<ZipArchive> zip = open_bytes(bytes);
    // Opening must succeed in every case here, because this damage only shows once the entry
    // itself is read.
    ASSERT_TRUE(zip) << zip.error();
    EXPECT_EQ(read_name(*zip, "bad"), std::nullopt);
    EXPECT_EQ(read_name(*zip, "before"), text("ok 1"));
    EXPECT_EQ(read_name(*zip, "after"), text("ok 2"));
  }
}

TEST(ZipArchive, ReadIsBoundedByTheCallersLimit) {
  Bytes data(5000, 'z');
  for (uint16_t method : {0, 8}) {
    SCOPED_TRACE(method);
    Zip z;
    z.entries = {{.name = "a", .data = data, .method = method}};
    Result<ZipArchive> zip = open_bytes(z.build());
    ASSERT_TRUE(zip) << zip.error();
    EXPECT_EQ(read_name(*zip, "a", 5000), data);
    // A limit one byte short gives nothing rather than the first 4999 bytes; partial data is the
    // business of read_prefix.
    EXPECT_EQ(read_name(*zip, "a", 4999), std::nullopt);
  }
}

TEST(ZipArchive, StreamLongerThanTheLimitIsCutAndAbsent) {
  // The directory declares 10 bytes (and the CRC of the whole data); 8 MiB come out.
  Bytes data(8 << 20, 0);
  Zip z;
  // The checksum matches the full 8 MiB, so it cannot be what rejects the entry. The caller's
  // limit of 1 GiB does not either, which leaves the declared 10 bytes.
  z.entries = {{.name = "a", .data = data, .uncompressed_size = 10}};
  Result<ZipArchive> zip = open_bytes(z.build());
  ASSERT_TRUE(zip) << zip.error();
  EXPECT_EQ(read_name(*zip, "a", 1 << 30), std::nullopt);
}

TEST(ZipArchive, PrefixReadsIgnoreClaimedSizesAndCheckWholeEntries) {
  // Each entry holds 100 bytes: a whole read must match the CRC-32, a read that is cut off at
  // the limit has nothing to check.
  Bytes data(100, 'p');
  Bytes head(data.begin(), data.begin() + 40);
  struct Case {
    const char* name;
    Entry entry;
    uint64_t limit;
    std::optional<Bytes> want;
    bool complete;
  };
  // A limit equal to the length, 100, still counts as a whole read. With a limit of 40, the wrong
  // checksum goes unnoticed and the first 40 bytes are returned, marked incomplete.
  const Case cases[] = {
      {"whole, deflated", {.name = "a", .data = data}, 100, data, true},
      {"whole, stored", {.name = "a", .data = data, .method = 0}, 500, data, true},
      {"whole, a claimed size that lies", {.name = "a", .data = data, .uncompressed_size = 3}, 100, data, true},
      {"cut off at the limit", {.name = "a", .data = data}, 40, head, false},
      {"cut off, stored", {.name = "a", .data = data, .method = 0}, 40, head, false},
      {"whole but damaged", {.name = "a", .data = data, .crc = 1}, 100, std::nullopt, false},
      {"cut off and damaged: unseen", {.name = "a", .data = data, .crc = 1}, 40, head, false},
      {"broken deflate data", {.name = "a", .data = data, .payload = Bytes(30, 0xFF)}, 100, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Zip z;
    z.entries = {c.entry};
    Result<ZipArchive> zip = open_bytes(z.build());
    ASSERT_TRUE(zip) << zip.error();
    // The result of find is used without a null check because each case names its entry "a".
    std::optional<ZipArchive::Prefix> got = zip->read_prefix(*zip->find("a"), c.limit);
    // Stops the test if only one side has a value, so both optionals can be dereferenced below.
    // For a rejected entry the loop moves on, and its complete flag in the table is not consulted.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_EQ(got->bytes, *c.want);
    EXPECT_EQ(got->complete, c.complete);
  }
}

}  // namespace
}  // namespace kv
