// Whole files read by name: only regular files, never past the limit; pipes, devices and
// folders are refused at once with their texts.
#include "file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kv {
namespace {

namespace fs = std::filesystem;

class FileRead : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "kv-file-XXXXXX").string();
    // mkdtemp fills in the six X's in the string's own buffer, so dir_ can take the name only
    // after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The error_code overload reports failure without throwing, and remove_all deletes a symlink
    // itself without following it.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path file(const std::string& name, const std::string& text) {
    fs::path p = dir_ / name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test reads it.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  fs::path dir_;
};

std::string outcome(const Result<std::vector<uint8_t>>& r) {
  // Contents and failure share one string, so a table's want column can hold either; the prefix
  // tells them apart.
  if (!r) return "error: " + r.error();
  return std::string(r->begin(), r->end());
}

TEST_F(FileRead, ReadsRegularFilesUpToTheLimit) {
  fs::path ten = file("ten", "0123456789");
  fs::path link = dir_ / "link";
  fs::create_symlink(ten, link);
  fs::path empty = file("empty", "");
  struct Case {
    fs::path path;
    uint64_t limit;
    std::string want;
  };
  // The limit is inclusive: ten bytes pass at 10 and fail at 9, and an empty file passes at 0.
  const Case cases[] = {
      {ten, 10, "0123456789"},
      {ten, 100, "0123456789"},
      {ten, 9, "error: file is larger than 9 bytes"},
      {link, 10, "0123456789"},
      {empty, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string() + " limit " + std::to_string(c.limit));
    EXPECT_EQ(outcome(read_regular_file(c.path.string(), c.limit)), c.want);
  }
}

TEST_F(FileRead, RefusesWhatIsNoRegularFileAtOnce) {
  fs::path pipe = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);  // no writer: opening it to read would block
  fs::path to_pipe = dir_ / "to-pipe";
  fs::create_symlink(pipe, to_pipe);
  struct Case {
    std::string path;
    std::string want;
  };
  // A link is judged by what it points to, so to-pipe gets the pipe's text. A read of /dev/zero
  // would have no end.
  const Case cases[] = {
      {pipe.string(), "error: Not a regular file"},
      {to_pipe.string(), "error: Not a regular file"},
      {"/dev/zero", "error: Not a regular file"},
      {"/dev/null", "error: Not a regular file"},
      {dir_.string(), "error: Is a directory"},
      {(dir_ / "missing").string(), "error: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(outcome(read_regular_file(c.path, 1u << 20)), c.want);
  }
}

}  // namespace
}  // namespace kv
