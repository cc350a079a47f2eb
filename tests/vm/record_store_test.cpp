// Record stores: file names, the store image, saving through the temporary file with the
// previous version kept as backup, recovery and set-aside of damaged files, the record
// operations, the Storage natives with and without a folder, Java programs using RecordStore
// through the machine, and saves that survive the saving process being killed at any instant.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "machine_support.h"
#include "run_support.h"
#include "vm/midp/state.h"
#include "vm/native.h"
#include "vm/midp/record_store.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {
namespace {

// The clock of the saves in these tests, for the names of set-aside files.
constexpr int64_t kNow = 1700000000000;

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Passed as the length limit where a test is not about limits, so that no file is refused for its
// size.
constexpr uint64_t kNoLimit = UINT64_MAX;

// A fresh folder under the test temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string. On failure path_ stays empty, which the check below reports and the destructor looks
    // at.
    std::string pattern = (fs::path(::testing::TempDir()) / "kv-rms-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
    EXPECT_FALSE(path_.empty()) << "mkdtemp failed";
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload does not report a failed removal by throwing, which matters in a
    // destructor. The test for an empty path covers a folder that was never made.
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

void write_file(const fs::path& p, const Bytes& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Gives nullopt for a missing file and for a folder, so a comparison with expected bytes fails
// cleanly. An empty file still gives an empty Bytes, which is a different answer.
std::optional<Bytes> file_of(const fs::path& p) {
  if (!fs::is_regular_file(p)) return std::nullopt;
  return test::file_bytes(p.string());
}

std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // A directory iterator gives names in no particular order, so they are sorted to let tests
  // compare the whole listing with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

// Wall-clock milliseconds since 1970, the same scale as the modified times the tests compare it
// with.
int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Store images byte by byte.
struct ImageBuilder {
  // Each method appends to b and returns the builder, so an image is written as one chain ending
  // in .b. Nothing is checked, which is what lets the tests build malformed images.
  Bytes b;
  ImageBuilder& text(std::string_view s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  ImageBuilder& i32(int32_t v) {
    // Highest byte first, shifting as unsigned so that negative numbers work too: 4 gives 00 00 00
    // 04 and -1 gives FF FF FF FF.
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(uint32_t(v) >> shift));
    return *this;
  }
  // The high half goes first, so the eight bytes are big-endian as a whole and not just within
  // each half.
  ImageBuilder& i64(int64_t v) { return i32(int32_t(uint64_t(v) >> 32)).i32(int32_t(uint64_t(v))); }
  ImageBuilder& bytes(std::initializer_list<uint8_t> v) {
    b.insert(b.end(), v);
    return *this;
  }
};

// Takes the fields as given and derives nothing. A caller that wants a decodable image must keep
// next_id above the highest record id, because decoding refuses an id at or past it.
StoreImage image_with(int32_t next_id, int32_t version, int64_t modified, std::vector<StoreRecord> records) {
  StoreImage im;
  im.next_id = next_id;
  im.version = version;
  im.modified = modified;
  im.records = std::move(records);
  return im;
}

// ---- Names -------------------------------------------------------------------------------------

TEST(RecordFileNames, StemIsTheLowerCaseHexOfTheNamesUtf8Bytes) {
  struct Case {
    std::string_view name, stem;
  };
  constexpr Case kCases[] = {
      {"Ab", "4162"},                      // case kept: A 41, b 62
      {"ab", "6162"},                      // a different file from Ab
      {"\xC4\x90i\xE1\xBB\x83m", "c49069e1bb836d"},  // Điểm: Đ two bytes, ể three
      {"\x01" "F:c/x", "01463a632f78"},   // file-connection names take any character
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(record_file_stem(c.name), c.stem);
    // The three files of one store share the stem and the folder and differ only in the extension,
    // so a save can switch between them by renaming within one folder.
    RecordFilePaths p = record_file_paths("/saves", c.name);
    EXPECT_EQ(p.main, fs::path("/saves/" + std::string(c.stem) + ".rms"));
    EXPECT_EQ(p.temp, fs::path("/saves/" + std::string(c.stem) + ".tmp"));
    EXPECT_EQ(p.backup, fs::path("/saves/" + std::string(c.stem) + ".bak"));
  }
}

TEST(RecordFileNames, OnlyMainFilesWithEvenHexStemsOfValidUtf8AreStores) {
  struct Case {
    std::string_view file;
    // nullopt means the file is no store. That is different from the empty name, which the file
    // ".rms" stands for.
    std::optional<std::string_view> name;
  };
  const Case kCases[] = {
      {"4162.rms", "Ab"},
      {"4A62.rms", "Jb"},                 // upper-case digits are read too
      {"c49069e1bb836d.rms", "\xC4\x90i\xE1\xBB\x83m"},
      {".rms", ""},
      {"4162.tmp", std::nullopt},          // temporary
      {"4162.bak", std::nullopt},          // backup
      {"4162.rms.hong-1700000000000", std::nullopt},  // set aside
      {"4162.RMS", std::nullopt},          // the extension is exact
      {"416.rms", std::nullopt},           // odd number of digits
      {"41g2.rms", std::nullopt},          // not hex
      {"ff.rms", std::nullopt},            // byte FF is no UTF-8
      {"c490.rms\xFF", std::nullopt},      // the file name itself is no UTF-8
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.file));
    auto got = record_name_of_file(c.file);
    // Stops the case when only one side has a name, so reading *c.name below is valid whenever got
    // holds a value.
    ASSERT_EQ(got.has_value(), c.name.has_value());
    if (got) {
      EXPECT_EQ(*got, *c.name);
    }
  }
}

// ---- Store images --------------------------------------------------------------------------------

TEST(StoreImage, EncodesTheHeaderAndRecordsBigEndianInStoreOrder) {
  // The ids run downwards, 3 then 2, to show that records are written in the order they are held
  // and not sorted by id. Next id 4 lies above both, as decoding requires.
  StoreImage im = image_with(4, 3, 0x0102030405060708, {{3, {0xAA}}, {2, {}}});
  Bytes want = ImageBuilder{}
                   .text("VQRS")                // magic
                   .bytes({0, 0, 0, 4})         // next id
                   .bytes({0, 0, 0, 3})         // version
                   .bytes({1, 2, 3, 4, 5, 6, 7, 8})  // modified
                   .bytes({0, 0, 0, 2})         // record count
                   .bytes({0, 0, 0, 3, 0, 0, 0, 1, 0xAA})  // id 3, length 1, data
                   .bytes({0, 0, 0, 2, 0, 0, 0, 0})        // id 2, empty
                   .b;
  EXPECT_EQ(encode_store_image(im), want);
  auto back = decode_store_image(want);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, im);
  // Bytes after the last record are ignored.
  want.insert(want.end(), {9, 9, 9});
  // The three extra bytes do not upset decoding, because the record count decides where reading
  // stops and not the end of the data.
  back = decode_store_image(want);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, im);
}

TEST(StoreImage, MalformedImagesAreBadStoreFiles) {
  // Builds a complete 24-byte header: magic 4, next id 4, version 4, modified 8, count 4. The
  // cases then append records that contradict the next id or the count given here.
  auto header = [](int32_t next_id, int32_t count) {
    return ImageBuilder{}.text("VQRS").i32(next_id).i32(0).i64(0).i32(count);
  };
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case kCases[] = {
      {"empty", {}},
      {"wrong magic", ImageBuilder{}.text("VQRT").i32(1).i32(0).i64(0).i32(0).b},
      {"magic only", ImageBuilder{}.text("VQRS").b},
      {"header cut in modified", ImageBuilder{}.text("VQRS").i32(1).i32(0).i32(0).b},
      {"no count", ImageBuilder{}.text("VQRS").i32(1).i32(0).i64(0).b},
      {"negative count", header(1, -1).b},
      {"count beyond the data", header(5, 3).i32(1).i32(0).b},
      {"record cut in its length", header(2, 1).i32(1).bytes({0, 0}).b},
      {"negative length", header(2, 1).i32(1).i32(-1).b},
      {"length past the end", header(2, 1).i32(1).i32(3).bytes({1, 2}).b},
      {"id 0", header(2, 1).i32(0).i32(0).b},
      {"negative id", header(2, 1).i32(-4).i32(0).b},
      {"id at next id", header(2, 1).i32(2).i32(0).b},
      {"repeated id", header(3, 2).i32(1).i32(0).i32(1).i32(0).b},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto r = decode_store_image(c.bytes);
    // Has to stop the case on an unexpected success, since the next line reads the error, which
    // exists only in a failed result.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "bad store file");
  }
}

// ---- Record operations ---------------------------------------------------------------------------

TEST(StoreOperations, IdsNeverComeBackAndEveryChangeRaisesTheVersion) {
  // An empty store whose next id is 1. The last argument of each operation below is its time, a
  // different number each time, so the modified field shows which call was the last to change the
  // image.
  StoreImage im = image_with(1, 0, 5, {});
  Bytes a = {1, 2, 3}, b = {4, 5, 6};
  EXPECT_EQ(store_add_record(im, a, 10), 1);
  EXPECT_EQ(store_add_record(im, b, 11), 2);
  EXPECT_TRUE(store_delete_record(im, 1, 12));
  EXPECT_EQ(store_add_record(im, {}, 13), 3);
  // Three adds and one delete make version 4. Record 1 is gone, yet its id was not reused, so the
  // third add got id 3 and next_id stands at 4. The modified time is 13, from the last add.
  EXPECT_EQ(im, image_with(4, 4, 13, {{2, b}, {3, {}}}));
  // Counts 16 bytes for the store and 8 for each record besides its data, here 16 + 11 + 8 = 35.
  // This is not the length of the encoded image, whose header alone takes 24 bytes.
  EXPECT_EQ(store_size(im), 16 + (8 + 3) + (8 + 0));

  // A changed record keeps its place; unknown ids change nothing.
  EXPECT_TRUE(store_set_record(im, 2, Bytes{7}, 14));
  // Id 1 was deleted above and id 99 was never given out. Both calls carry time 15, but the image
  // keeps version 5 and time 14 from the successful set before them.
  EXPECT_FALSE(store_set_record(im, 1, Bytes{8}, 15));
  EXPECT_FALSE(store_delete_record(im, 99, 15));
  EXPECT_EQ(im, image_with(4, 5, 14, {{2, {7}}, {3, {}}}));
  ASSERT_NE(store_find_record(im, 3), nullptr);
  EXPECT_EQ(store_find_record(im, 1), nullptr);

  // The last id is never passed: a wrap would hand out used ids again.
  im.next_id = INT32_MAX;
  // With next_id at its maximum the add is refused before anything is touched, so the version
  // stays at 5 as well.
  EXPECT_EQ(store_add_record(im, a, 16), std::nullopt);
  EXPECT_EQ(im.version, 5);
}

TEST(StoreOperations, EnumerationFiltersThenSortsKeepingStoreOrderAmongEquals) {
  StoreImage im;
  // The second byte is the id the record is about to get, because the data is built before the add
  // raises next_id. Ids 1 to 6 thus hold the first bytes 3, 1, 2, 1, 3, 1.
  for (uint8_t first : {3, 1, 2, 1, 3, 1}) store_add_record(im, Bytes{first, uint8_t(im.next_id)}, 0);
  // Compares only the first byte, so records with the same first byte are equal and their order
  // shows whether the sort is stable. It answers 1 when x belongs after y.
  auto by_first = [](std::span<const uint8_t> x, std::span<const uint8_t> y) {
    return x[0] < y[0] ? -1 : x[0] > y[0] ? 1 : 0;
  };
  auto not_three = [](std::span<const uint8_t> x) { return x[0] != 3; };
  EXPECT_EQ(store_enumerate(im, nullptr, nullptr), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  // The ones are ids 2, 4 and 6, the two is id 3 and the threes are ids 1 and 5. Within each group
  // the ids keep their store order.
  EXPECT_EQ(store_enumerate(im, nullptr, by_first), (std::vector<int32_t>{2, 4, 6, 3, 1, 5}));
  // The filter drops the threes, ids 1 and 5, before sorting. The rest comes out in the same order
  // as above.
  EXPECT_EQ(store_enumerate(im, not_three, by_first), (std::vector<int32_t>{2, 4, 6, 3}));
  // Only FOLLOWS moves a record: a comparator answering PRECEDES for everything keeps the order.
  EXPECT_EQ(store_enumerate(im, nullptr, [](auto, auto) { return -1; }), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
}

// ---- Files of a folder ---------------------------------------------------------------------------

TEST(RecordFolder, SavingWritesThroughTheTemporaryFileAndKeepsThePreviousVersionAsBackup) {
  TempFolder dir;
  Bytes first = {1, 2, 3}, second = {4, 5};
  // nullopt means success; a failed save returns its error text. With no earlier version there is
  // nothing to keep, so only the main file appears.
  EXPECT_EQ(save_record_blob(dir.path(), "Ab", first, kNow), std::nullopt);
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"4162.rms"}));
  EXPECT_EQ(file_of(dir / "4162.rms"), first);

  // The second save moves the first version to .bak and puts the new one in its place. The
  // temporary file has become the main file, so no .tmp is left in the listing.
  EXPECT_EQ(save_record_blob(dir.path(), "Ab", second, kNow), std::nullopt);
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"4162.bak", "4162.rms"}));
  EXPECT_EQ(file_of(dir / "4162.rms"), second);
  EXPECT_EQ(file_of(dir / "4162.bak"), first);
  EXPECT_EQ(load_record_blob(dir.path(), "Ab", kNoLimit), second);
  EXPECT_EQ(load_record_backup(dir.path(), "Ab", kNoLimit), first);

  // A temporary file left by a crash is replaced, whatever it held.
  write_file(dir / "4162.tmp", Bytes(100, 0xEE));
  // Saving the first bytes again swaps the roles: the main file holds first and the backup second,
  // so the backup is one save old and not the oldest version.
  EXPECT_EQ(save_record_blob(dir.path(), "Ab", first, kNow), std::nullopt);
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"4162.bak", "4162.rms"}));
  EXPECT_EQ(file_of(dir / "4162.rms"), first);
  EXPECT_EQ(file_of(dir / "4162.bak"), second);
}

TEST(RecordFolder, AFolderUnderAStoresNameIsSetAsideAndSavesGoOn) {
  struct Case {
    const char* what;
    const char* blocker;  // made a non-empty folder before saving
  };
  constexpr Case kCases[] = {
      {"temporary name taken by a folder", "4162.tmp"},
      {"backup name taken by a folder", "4162.bak"},
      {"main name taken by a folder", "4162.rms"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    ASSERT_EQ(save_record_blob(dir.path(), "Ab", Bytes{1}, kNow), std::nullopt);
    // The save above left a plain file under this name, and no folder can be made there until it
    // is gone. The .tmp and .bak names are still free after a single save.
    if (std::string(c.blocker) == "4162.rms") fs::remove(dir / "4162.rms");
    // The inner folder makes the blocker non-empty, so neither a plain remove nor a rename of a
    // file over it could clear the name. It also shows later that the contents survived.
    fs::create_directories(dir / c.blocker / "inside");
    // The set-aside name is the full file name, ".hong-" and the time passed to the save, for
    // example 4162.tmp.hong-1700000000000.
    const fs::path aside = dir / (std::string(c.blocker) + ".hong-" + std::to_string(kNow));
    EXPECT_EQ(save_record_blob(dir.path(), "Ab", Bytes{2}, kNow), std::nullopt);
    EXPECT_TRUE(fs::exists(aside / "inside")) << "set aside whole, never deleted";
    EXPECT_EQ(file_of(dir / "4162.rms"), Bytes{2});
    EXPECT_EQ(load_record_blob(dir.path(), "Ab", kNoLimit), Bytes{2});
    EXPECT_FALSE(fs::exists(dir / "4162.tmp"));
    // And the next save, with the names free again, keeps the previous version as usual.
    EXPECT_EQ(save_record_blob(dir.path(), "Ab", Bytes{3}, kNow), std::nullopt);
    // Bytes 3 over bytes 2 is the ordinary two-version state again, whichever of the three names
    // had been blocked.
    EXPECT_EQ(file_of(dir / "4162.rms"), Bytes{3});
    EXPECT_EQ(file_of(dir / "4162.bak"), Bytes{2});
  }
}

TEST(RecordFolder, AFailedSaveReportsTheSystemsText) {
  // The missing folder is not created by the save; the system's message for a missing path comes
  // back as the error text.
  EXPECT_EQ(save_record_blob("/nonexistent-kv-folder", "Ab", Bytes{1}, kNow),
            std::optional<std::string>("No such file or directory"));
}

TEST(RecordFolder, LoadFallsBackToTheBackupWhenTheMainFileCannotBeRead) {
  TempFolder dir;
  // With neither a main file nor a backup there is nothing to load.
  EXPECT_EQ(load_record_blob(dir.path(), "Ab", kNoLimit), std::nullopt);
  write_file(dir / "4162.bak", {7, 7});
  // Missing, as between the two renames of a save.
  EXPECT_EQ(load_record_blob(dir.path(), "Ab", kNoLimit), (Bytes{7, 7}));
  // Not a plain file.
  fs::create_directory(dir / "4162.rms");
  // A folder under the main name counts as unreadable, so the two backup bytes are given just as
  // when the name is free.
  EXPECT_EQ(load_record_blob(dir.path(), "Ab", kNoLimit), (Bytes{7, 7}));
  fs::remove(dir / "4162.rms");
  // Longer than the reader takes.
  write_file(dir / "4162.rms", Bytes(10, 1));
  // The limit is inclusive: ten bytes are too long for limit 9, so the two-byte backup is given
  // instead, while limit 10 takes the main file.
  EXPECT_EQ(load_record_blob(dir.path(), "Ab", 9), (Bytes{7, 7}));
  EXPECT_EQ(load_record_blob(dir.path(), "Ab", 10), Bytes(10, 1));
  // The limit holds for the backup as well: two bytes against a limit of 1 give nothing.
  EXPECT_EQ(load_record_backup(dir.path(), "Ab", 1), std::nullopt);
}

TEST(RecordFolder, SetAsideRenamesTheDamagedFileAndNeverReplacesAnother) {
  TempFolder dir;
  write_file(dir / "4162.rms", {1});
  write_file(dir / "4162.bak", {2});
  // Returns the new path. Only the main file moves while there is one; the backup stays for a
  // later call.
  auto first = set_aside_record_blob(dir.path(), "Ab", 1700000000123);
  EXPECT_EQ(first, dir / "4162.rms.hong-1700000000123");
  write_file(dir / "4162.rms", {3});
  // The same millisecond again: the earlier set-aside file stays.
  EXPECT_EQ(set_aside_record_blob(dir.path(), "Ab", 1700000000123), dir / "4162.rms.hong-1700000000124");
  // No main file: the backup, whose bytes load gave, goes aside.
  EXPECT_EQ(set_aside_record_blob(dir.path(), "Ab", 1700000000200), dir / "4162.bak.hong-1700000000200");
  // Main file and backup have both gone aside by now, so there is nothing to rename and no path to
  // return.
  EXPECT_EQ(set_aside_record_blob(dir.path(), "Ab", 1700000000300), std::nullopt);
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"4162.bak.hong-1700000000200",
                                                               "4162.rms.hong-1700000000123",
                                                               "4162.rms.hong-1700000000124"}));
  EXPECT_EQ(file_of(dir / "4162.rms.hong-1700000000123"), Bytes{1});
  EXPECT_EQ(file_of(dir / "4162.rms.hong-1700000000124"), Bytes{3});
  EXPECT_EQ(file_of(dir / "4162.bak.hong-1700000000200"), Bytes{2});
  // Set-aside files no longer end in .rms, so the store disappears from the listing although its
  // bytes are still in the folder.
  EXPECT_TRUE(list_record_blobs(dir.path()).empty());
}

TEST(RecordFolder, SizeModifiedListAndDeleteReadOnlyTheMainFile) {
  TempFolder dir;
  // A missing store has size -1, which keeps it apart from an empty one of size 0. Its modified
  // time is 0.
  EXPECT_EQ(record_blob_size(dir.path(), "Ab"), -1);
  EXPECT_EQ(record_blob_modified(dir.path(), "Ab"), 0);
  // Two saves of different lengths leave a five-byte backup beside a three-byte main file, so the
  // size 3 below can only come from the main file.
  ASSERT_EQ(save_record_blob(dir.path(), "Ab", Bytes(5, 0), kNow), std::nullopt);
  ASSERT_EQ(save_record_blob(dir.path(), "Ab", Bytes(3, 0), kNow), std::nullopt);
  EXPECT_EQ(record_blob_size(dir.path(), "Ab"), 3);
  // The time comes from the file system and not from kNow, so it is compared with the present
  // clock, with a minute's leeway.
  EXPECT_NEAR(double(record_blob_modified(dir.path(), "Ab")), double(now_ms()), 60'000.0);

  fs::create_directory(dir / "6364.rms");  // "cd" as a folder
  // The link points at a good main file, yet its size is reported as -1 below: the size is given
  // for plain files only and links are not followed.
  fs::create_symlink(dir / "4162.rms", dir / "6566.rms");  // "ef" as a link
  EXPECT_EQ(record_blob_size(dir.path(), "cd"), -1);
  EXPECT_EQ(record_blob_size(dir.path(), "ef"), -1);
  write_file(dir / "6768.rms", {});
  // Eighty years back lies before 1970, where milliseconds since the epoch would be negative. Such
  // a time is reported as 0, the same as for a missing file.
  fs::last_write_time(dir / "6768.rms", fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 80));
  EXPECT_EQ(record_blob_modified(dir.path(), "gh"), 0);  // before 1970
  write_file(dir / "notes.txt", {1});

  auto listed = list_record_blobs(dir.path());
  std::sort(listed.begin(), listed.end());
  // The listing goes by file name alone: "cd" and "ef" appear although they have no size, while
  // notes.txt and the .bak file of "Ab" do not.
  EXPECT_EQ(listed, (std::vector<std::string>{"Ab", "cd", "ef", "gh"}));
  EXPECT_TRUE(list_record_blobs(dir / "missing").empty());

  // Deleting takes the backup along with the main file. A backup left behind would bring the store
  // back, since loading falls back to it.
  EXPECT_TRUE(delete_record_blob(dir.path(), "Ab"));
  EXPECT_FALSE(fs::exists(dir / "4162.rms"));
  EXPECT_FALSE(fs::exists(dir / "4162.bak"));
  // The result tells whether there was anything to delete, so a second delete answers false. A
  // lone backup, as for "jk" below, is enough for true.
  EXPECT_FALSE(delete_record_blob(dir.path(), "Ab"));
  write_file(dir / "6a6b.bak", {1});  // "jk": only a backup left
  EXPECT_TRUE(delete_record_blob(dir.path(), "jk"));
}

// ---- Recovery on open ----------------------------------------------------------------------------

TEST(RecordRecovery, ADamagedMainFileIsSetAsideAndTheBackupWrittenBackAsTheMainFile) {
  StoreImage good = image_with(2, 5, 1234, {{1, {42}}});
  Bytes good_bytes = encode_store_image(good);
  // Ends in the three data bytes of record 2. Cut by two bytes for the second case, one byte is
  // left where the record's length says three, so decoding fails at the very end.
  Bytes newer = encode_store_image(image_with(3, 6, 1300, {{1, {42}}, {2, {1, 2, 3}}}));
  struct Case {
    const char* what;
    Bytes main;
  };
  const Case kCases[] = {
      {"wrong magic", ImageBuilder{}.text("XXXX").i32(1).i32(0).i64(0).i32(0).b},
      {"cut inside a record", Bytes(newer.begin(), newer.end() - 2)},
      {"empty", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    write_file(dir / "4162.rms", c.main);
    write_file(dir / "4162.bak", good_bytes);
    auto opened = open_store_image(dir.path(), "Ab", 1700000000000, kNoLimit);
    ASSERT_TRUE(opened.ok()) << opened.error();
    // The result has two levels: an error, or a success that may hold no image when no store was
    // found. Both have to be checked before the double dereference below.
    ASSERT_TRUE(opened->has_value());
    EXPECT_EQ(**opened, good);
    EXPECT_EQ(file_of(dir / "4162.rms.hong-1700000000000"), c.main);
    // Recovery leaves the good bytes under both names, so the store has a main file again and
    // still has its backup.
    EXPECT_EQ(file_of(dir / "4162.rms"), good_bytes);
    EXPECT_EQ(file_of(dir / "4162.bak"), good_bytes);
  }
}

TEST(RecordRecovery, DamagedMainAndBackupAreBothSetAsideAndTheStoreIsNotFound) {
  TempFolder dir;
  // Both files are beginnings of the magic, too short to decode. Their different lengths let the
  // checks below tell which file went where.
  write_file(dir / "4162.rms", {'V', 'Q'});
  write_file(dir / "4162.bak", {'V', 'Q', 'R'});
  auto opened = open_store_image(dir.path(), "Ab", 1700000000000, kNoLimit);
  ASSERT_TRUE(opened.ok());
  // Losing both copies counts as "no such store" and not as an error, so a program can create the
  // store again.
  EXPECT_FALSE(opened->has_value());
  EXPECT_EQ(folder_names(dir.path()),
            (std::vector<std::string>{"4162.bak.hong-1700000000000", "4162.rms.hong-1700000000000"}));
  // A store made afresh under the name now replaces neither.
  ASSERT_EQ(save_record_blob(dir.path(), "Ab", encode_store_image(StoreImage{}), kNow), std::nullopt);
  // The second save creates a .bak too, so both names are in use again. kNow is the very
  // millisecond in the set-aside names, the time at which a clash would show.
  ASSERT_EQ(save_record_blob(dir.path(), "Ab", encode_store_image(StoreImage{}), kNow), std::nullopt);
  EXPECT_EQ(file_of(dir / "4162.rms.hong-1700000000000"), (Bytes{'V', 'Q'}));
  EXPECT_EQ(file_of(dir / "4162.bak.hong-1700000000000"), (Bytes{'V', 'Q', 'R'}));

  // Only a damaged backup, the main file missing: that backup goes aside.
  TempFolder lone;
  write_file(lone / "4162.bak", {'V'});
  opened = open_store_image(lone.path(), "Ab", 1700000000000, kNoLimit);
  ASSERT_TRUE(opened.ok());
  EXPECT_FALSE(opened->has_value());
  EXPECT_EQ(folder_names(lone.path()), (std::vector<std::string>{"4162.bak.hong-1700000000000"}));
}

// ---- The Storage natives -------------------------------------------------------------------------

class StorageNatives : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests may use vm without
  // checking it again.
  void SetUp() override {
    vm = test::classlib_machine();
    ASSERT_TRUE(vm);
    vm->threads.emplace_back();
  }
  // Finds the native by class, method name and descriptor, then calls it directly, with no Java
  // code running. An unknown signature fails the test and returns normally instead of
  // dereferencing the end iterator.
  NativeOutcome call(const std::string& signature, std::vector<Value> args) {
    auto it = vm->natives.find("vqx/vm/Storage." + signature);
    EXPECT_NE(it, vm->natives.end()) << signature;
    if (it == vm->natives.end()) return NativeOutcome::make_return();
    CallingThread caller{frames, 0};
    return it->second(*vm, caller, args);
  }
  // No frame refers to the new array, so it is entered in the machine's pinned list before a test
  // allocates its next argument. The str helper does the same for strings.
  Value bytes(const Bytes& b) {
    auto cls = load_class(*vm, "[B");
    ObjId a = alloc_array(*vm, *cls, b.size());
    vm->pinned.push_back(a);
    std::copy(b.begin(), b.end(), heap_entry(vm->heap, a).data.elements<uint8_t>());
    return Value::make_ref(a);
  }
  Value str(std::string_view s) {
    ObjId id = make_string_utf8(*vm, s);
    vm->pinned.push_back(id);
    return Value::make_ref(id);
  }

  std::unique_ptr<Vm> vm;
  std::vector<Frame> frames;
};

TEST_F(StorageNatives, ANullNameGivesTheMissingResultsWithAndWithoutAFolder) {
  TempFolder dir;
  const Value null = Value::make_ref(0);
  // Both passes use the same machine. Memory has to come first, because the folder stays set once
  // the second pass has assigned it.
  for (bool with_folder : {false, true}) {
    SCOPED_TRACE(with_folder ? "folder" : "memory");
    if (with_folder) midp_state(*vm).record_store_folder = dir.path().string();
    // Each native has its own answer for a missing store: a null reference for load and backup,
    // false for delete, -1 for size and 0 for modified.
    EXPECT_EQ(as_ref(*call("load(Ljava/lang/String;)[B", {null}).result), 0u);
    EXPECT_EQ(as_ref(*call("backup(Ljava/lang/String;)[B", {null}).result), 0u);
    EXPECT_EQ(as_int(*call("delete(Ljava/lang/String;)Z", {null}).result), 0);
    EXPECT_EQ(as_long(*call("size(Ljava/lang/String;)J", {null}).result), -1);
    EXPECT_EQ(as_long(*call("modified(Ljava/lang/String;)J", {null}).result), 0);
    NativeOutcome saved = call("save(Ljava/lang/String;[B)V", {null, bytes({1})});
    EXPECT_EQ(saved.kind, NativeOutcome::Return);
    // Null data does nothing either.
    saved = call("save(Ljava/lang/String;[B)V", {str("Ab"), null});
    EXPECT_EQ(saved.kind, NativeOutcome::Return);
    EXPECT_EQ(call("setAside(Ljava/lang/String;)V", {null}).kind, NativeOutcome::Return);
  }
  EXPECT_TRUE(midp_state(*vm).memory_stores.empty());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(StorageNatives, AFailedSaveThrowsIOExceptionWithTheSystemsText) {
  midp_state(*vm).record_store_folder = "/nonexistent-kv-folder";
  NativeOutcome o = call("save(Ljava/lang/String;[B)V", {str("Ab"), bytes({1})});
  // The thrown object is read on the next line, so the test stops here if the native returned
  // normally.
  ASSERT_EQ(o.kind, NativeOutcome::Throw);
  EXPECT_EQ(test::throwable_text(*vm, o.thrown), "java/io/IOException: No such file or directory");
}

// ---- Java programs -------------------------------------------------------------------------------

// The "// expect: " lines of a fixture source, each ended by a newline.
std::string expected_output(const std::string& cls) {
  auto bytes = test::file_bytes(test::source_dir() + "/tests/fixtures/rms/rms/" + cls + ".java");
  std::string source(bytes.begin(), bytes.end()), want;
  // The marker is 11 characters long, hence at + 11 for the start of the text: the line "//
  // expect: a b" adds "a b" and a newline. The order of the lines in the source is the expected
  // order of output.
  for (size_t at = source.find("// expect: "); at != std::string::npos; at = source.find("// expect: ", at + 1)) {
    size_t begin = at + 11, end = source.find('\n', begin);
    want += source.substr(begin, end - begin) + "\n";
  }
  return want;
}

// nullopt leaves the machine without a folder, so its stores stay in memory. The result may be
// null when the fixture machine could not be made, which callers check.
std::unique_ptr<Vm> rms_machine(std::optional<std::string> folder) {
  auto vm = test::fixture_machine("rms");
  if (vm) midp_state(*vm).record_store_folder = std::move(folder);
  return vm;
}

// Runs the fixture class to its end and gives its output.
std::string run_program(Vm& vm, const std::string& cls) {
  // Anything but "finished" fails here with the text run_main gave, before the output is compared.
  EXPECT_EQ(test::run_main(vm, "rms." + cls), "finished");
  return take_log_text(vm);
}

TEST(RecordStoreProgram, StoresPersistInTheirFilesAndComeBackInAnotherMachine) {
  TempFolder dir;
  // "Broken": a main file of another format beside a good backup.
  Bytes damaged = ImageBuilder{}.text("RIFF").i32(1).i32(0).i64(0).i32(0).b;
  Bytes backup = encode_store_image(image_with(2, 5, 1234, {{1, {42}}}));
  // 42726f6b656e is the hex of "Broken". Both files are in place before the machine starts, so the
  // program meets the damage when it opens the store.
  write_file(dir / "42726f6b656e.rms", damaged);
  write_file(dir / "42726f6b656e.bak", backup);

  auto vm = rms_machine(dir.path().string());
  ASSERT_TRUE(vm);
  EXPECT_EQ(run_program(*vm, "Main"), expected_output("Main"));

  // Ids 1 and 2, the first deleted, then 3: the image holds 2 and 3 in that order.
  auto ab = decode_store_image(*file_of(dir / "4162.rms"));
  ASSERT_TRUE(ab.ok()) << ab.error();
  EXPECT_EQ(ab->next_id, 4);
  // Two adds, a delete and a third add are four changes. Next id 4 shows that the deleted id 1 was
  // not handed out again.
  EXPECT_EQ(ab->version, 4);
  EXPECT_EQ(ab->records, (std::vector<StoreRecord>{{2, {4, 5, 6}}, {3, {}}}));
  EXPECT_NEAR(double(ab->modified), double(now_ms()), 60'000.0);
  // The image before the last change is the backup.
  auto before = decode_store_image(*file_of(dir / "4162.bak"));
  ASSERT_TRUE(before.ok());
  // The backup is the image after the delete and before the last add: version 3, holding only
  // record 2.
  EXPECT_EQ(before->version, 3);
  EXPECT_EQ(before->records, (std::vector<StoreRecord>{{2, {4, 5, 6}}}));
  EXPECT_TRUE(fs::is_regular_file(dir / "c49069e1bb836d.rms"));  // Điểm
  // This file holds just the byte written and no store image: the .rms files carry raw blobs, and
  // the image format is a layer above them.
  EXPECT_EQ(file_of(dir / "01463a632f782e747874.rms"), Bytes{1});  // "\1F:c/x.txt"

  // The broken main file was set aside untouched and the backup became the main file.
  std::vector<std::string> aside;
  // The program sets the file aside at its own clock time, which the test cannot know, so the file
  // is found by the part of its name before the time.
  for (const std::string& n : folder_names(dir.path())) {
    if (n.starts_with("42726f6b656e.rms.hong-")) aside.push_back(n);
    EXPECT_FALSE(n.ends_with(".tmp")) << n;
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(file_of(dir / aside[0]), damaged);
  EXPECT_EQ(file_of(dir / "42726f6b656e.rms"), backup);

  // A new machine shares nothing with the first but the folder, so whatever Reopen finds has come
  // from the files.
  auto again = rms_machine(dir.path().string());
  ASSERT_TRUE(again);
  EXPECT_EQ(run_program(*again, "Reopen"), expected_output("Reopen"));
  EXPECT_FALSE(fs::exists(dir / "4162.rms"));
  EXPECT_FALSE(fs::exists(dir / "4162.bak"));
  // The store "Ab" is gone with its backup, but the set-aside file outlives the second program
  // too.
  EXPECT_TRUE(fs::exists(dir / aside[0]));
}

TEST(RecordStoreProgram, WithoutAFolderStoresLiveInTheMachineOnly) {
  auto vm = rms_machine(std::nullopt);
  ASSERT_TRUE(vm);
  EXPECT_EQ(run_program(*vm, "Memory"), expected_output("Memory"));
  ASSERT_EQ(midp_state(*vm).memory_stores.size(), 1u);
  // Memory stores are keyed by the plain name, without hex, and hold the same encoded image a file
  // would, so the same decoder reads them.
  auto image = decode_store_image(midp_state(*vm).memory_stores.at("mem"));
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(image->records, (std::vector<StoreRecord>{{1, {5, 6}}}));

  auto fresh = rms_machine(std::nullopt);
  ASSERT_TRUE(fresh);
  // The memory stores belong to one machine's state, so a second machine in the same process
  // starts with none.
  EXPECT_TRUE(midp_state(*fresh).memory_stores.empty());
}

TEST(RecordStoreProgram, AFolderWhereTheStoresFileBelongsIsSetAsideAndSavesWork) {
  TempFolder dir;
  // The folder is in the way before the program first saves, and its inner folder makes it
  // non-empty, so it cannot simply be replaced.
  fs::create_directories(dir / "5361766564.rms" / "inside");  // "Saved"
  auto vm = rms_machine(dir.path().string());
  ASSERT_TRUE(vm);
  EXPECT_EQ(run_program(*vm, "FolderInTheWay"), expected_output("FolderInTheWay"));
  auto saved = decode_store_image(*file_of(dir / "5361766564.rms"));
  ASSERT_TRUE(saved.ok()) << saved.error();
  // Both records are in the image, so the save that met the folder lost nothing and the later ones
  // went on normally.
  EXPECT_EQ(saved->records, (std::vector<StoreRecord>{{1, {1, 2}}, {2, {3}}}));
  std::vector<std::string> aside;
  for (const std::string& n : folder_names(dir.path())) {
    if (n.starts_with("5361766564.rms.hong-")) aside.push_back(n);
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(fs::is_directory(dir / aside[0] / "inside"));
}

TEST(RecordStoreProgram, CreatingInAMissingFolderFailsWithTheSystemsText) {
  auto vm = rms_machine("/nonexistent-kv-folder");
  ASSERT_TRUE(vm);
  // The text the fixture expects reaches Java through the machine, where
  // AFailedSaveThrowsIOExceptionWithTheSystemsText checks the native alone.
  EXPECT_EQ(run_program(*vm, "NoFolder"), expected_output("NoFolder"));
}

// ---- Killed while saving -------------------------------------------------------------------------

// Generation g of a store: version g and records whose count and sizes follow g, so that the
// image of one generation is never a prefix or a mix of another's.
StoreImage generation(int32_t g) {
  StoreImage im = image_with(1, 0, 1'700'000'000'000 + g, {});
  // Generation 8, for example, has 8 % 7 + 1 = 2 records, of 500 + 296 = 796 and 500 + 397 = 897
  // bytes, filled with 8 and 9. Everything follows from g, so the parent can rebuild what a child
  // wrote.
  for (int32_t k = 0; k <= g % 7; ++k) {
    Bytes data(size_t(500 + (g * 37 + k * 101) % 3000), uint8_t(g + k));
    store_add_record(im, data, im.modified);
  }
  // Set after the adds, because each add raises the version itself. The parent later reads the
  // generation number back from this field.
  im.version = g;
  return im;
}

// The saving child: generation after generation, each announced on the pipe before its save
// (+g) and after it (-g). It runs until killed.
[[noreturn]] void save_forever(const fs::path& folder, int32_t from, int out) {
  for (int32_t g = from;; ++g) {
    // The sign tells the two messages apart, which needs g above 0; the caller starts at current +
    // 1, so at 1 or higher.
    int32_t begin = g, done = -g;
    // Four bytes go into a pipe in one piece, so a kill leaves whole messages. The child leaves by
    // _exit because a normal exit would run the exit handlers and flush the output buffers it
    // inherited from the test process.
    if (::write(out, &begin, sizeof begin) != sizeof begin) ::_exit(3);
    // A returned text means the save failed. Status 4 then tells a failed save from status 3, a
    // broken pipe, in the parent's message.
    if (save_record_blob(folder, "save", encode_store_image(generation(g)), kNow)) ::_exit(4);
    if (::write(out, &done, sizeof done) != sizeof done) ::_exit(3);
  }
}

TEST(RecordCrash, EveryKillWhileSavingLeavesTheOldOrTheNewCompleteStore) {
  TempFolder dir;
  // Generation 0 is complete before the first child starts, so even a kill during the very first
  // save has an old version to fall back on.
  ASSERT_EQ(save_record_blob(dir.path(), "save", encode_store_image(generation(0)), kNow), std::nullopt);
  // The fixed seed repeats the same pauses in each run, though where the kills land still depends
  // on scheduling.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> pause_us(0, 1500);
  int32_t current = 0;
  // Records whether at least one kill fell between the two messages of a save, without which the
  // rounds would have proved little.
  bool killed_mid_save = false;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      save_forever(dir.path(), current + 1, fds[1]);
    }
    ::close(fds[1]);
    int32_t message = 0;
    // Blocks until the first save is announced, so the random pause is measured from a child that
    // is already saving and not from the fork.
    ASSERT_EQ(::read(fds[0], &message, sizeof message), ssize_t(sizeof message));  // the child runs
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Being ended by the signal is the only good ending. A normal exit would mean the child gave
    // up on its own with status 3 or 4.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended with status " << status;

    // Until a finished save is read, the newest complete generation is the one found in the
    // previous round. With current 5 and the messages 6, -6, 7 the loop ends with begun 7 and done
    // 6.
    int32_t begun = message, done = current;
    // Reads what the child had written before it died. The parent closed its own writing end and
    // the child is gone, so the pipe then reports its end instead of blocking.
    while (::read(fds[0], &message, sizeof message) == ssize_t(sizeof message)) {
      if (message > 0) begun = message;
      else done = -message;
    }
    ::close(fds[0]);

    // Opens the store the way a program would after a crash, including the fall back to the backup
    // if the kill fell between the two renames.
    auto opened = open_store_image(dir.path(), "save", now_ms(), kNoLimit);
    ASSERT_TRUE(opened.ok()) << opened.error();
    ASSERT_TRUE(opened->has_value()) << "store lost";
    int32_t found = (*opened)->version;
    // The kill came after a save was announced and before it was reported done. The save may have
    // been complete except for its message, so both generations are right.
    if (begun > done) {
      killed_mid_save = true;
      ASSERT_TRUE(found == done || found == begun) << "found " << found << ", done " << done << ", begun " << begun;
    } else {
      // Here the last announced save was also reported done and no other was begun, so nothing but
      // that generation will do.
      ASSERT_EQ(found, done);
    }
    // A matching version alone would not show a torn file, so the whole image is compared with one
    // built afresh from its number.
    ASSERT_EQ(**opened, generation(found));
    // The next child goes on from what was really found, using the folder as the kill left it,
    // with any leftover temporary file.
    current = found;
  }
  EXPECT_TRUE(killed_mid_save);
  // No main file was ever damaged, so nothing was set aside.
  for (const std::string& n : folder_names(dir.path())) EXPECT_EQ(n.find(".hong-"), std::string::npos) << n;
}

}  // namespace
}  // namespace kv
