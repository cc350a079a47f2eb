// The Generic Connection Framework as games meet it: Connector's dispatch by scheme, the file
// connections kept as blobs of the record-store natives (with a record-store folder and in
// memory alike), the messaging connection that never sends, and the Android shims. Small Java
// programs (tests/fixtures/midlet_io) print one line per probe; the tests compare the lines
// and look at what the programs left in the folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vm/idle_run.h"
#include "vm/machine_support.h"
#include "vm/midp/state.h"
#include "vm/start.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fresh folder under the test temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::path(::testing::TempDir()) / "kv-io-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
    EXPECT_FALSE(path_.empty()) << "mkdtemp failed";
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::unique_ptr<Vm> io_machine(std::optional<std::string> folder = std::nullopt) {
  auto vm = test::fixture_machine("midlet_io");
  if (vm) midp_state(*vm).record_store_folder = std::move(folder);
  return vm;
}

// Runs io.<cls> to its end; the log, then "died: " and the uncaught throwable when it failed.
std::string run_program(Vm& vm, const std::string& cls, std::vector<std::string> args = {}) {
  auto started = start_main(vm, "io." + cls, args);
  if (!started.ok()) return "not started: " + vm_error_text(started.error());
  std::string log = test::without_frames(test::run_until_idle(vm, 2000ms));
  if (vm.main_failure) log += "died: " + *vm.main_failure;
  return log;
}

// The record-store file stem of a blob name: its UTF-8 bytes in lower-case hexadecimal.
std::string stem_of(const std::string& name) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : name) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// U+0001 "F:", before the path of every file-connection blob.
constexpr char kPrefix[] = "\001F:";

// The record-store files whose names are file-connection blobs, as paths.
std::vector<std::string> stored_paths(const fs::path& folder) {
  std::vector<std::string> paths;
  for (const std::string& name : folder_names(folder)) {
    const std::string prefix = stem_of(kPrefix);
    if (name.rfind(prefix, 0) != 0 || !name.ends_with(".rms")) continue;
    std::string path;
    for (size_t i = prefix.size(); i + 1 < name.size() - 4; i += 2)
      path += char(std::stoi(name.substr(i, 2), nullptr, 16));
    paths.push_back(path);
  }
  return paths;
}

TEST(IoConnector, DispatchesBySchemeAndRefusesTheKindsNotBuilt) {
  auto vm = io_machine();
  ASSERT_TRUE(vm);
  EXPECT_EQ(run_program(*vm, "Dispatch"),
            "null: java.lang.IllegalArgumentException: null URL\n"
            "nocolon: java.lang.IllegalArgumentException: nocolon\n"
            ":x: java.lang.IllegalArgumentException: :x\n"
            "socket://example.com: java.lang.IllegalArgumentException: socket://example.com\n"
            "HTTP://example.com/: vqx.vm.HttpConn\n"
            "https://example.com/: vqx.vm.HttpsConn\n"
            "Socket://:5000: java.io.IOException: server socket not supported\n"
            "ssl://example.com:443: javax.microedition.io.ConnectionNotFoundException: ssl://example.com:443\n"
            "datagram://:5000: javax.microedition.io.ConnectionNotFoundException: datagram://:5000\n"
            "sms://+84901234567: vqx.vm.SmsConn\n"
            "SMS:5550000: vqx.vm.SmsConn\n"
            "file:///e/d.bin: vqx.vm.FileConn\n"
            "FILE:///e/d.bin: vqx.vm.FileConn\n"
            "data back: 1234abcd Tiếng Việt\n"
            "stream back: 20\n"
            "overwritten from the start: xy\n"
            // sms is the one kind without streams.
            "input stream of sms: java.lang.IllegalArgumentException: sms://1\n"
            "output stream of sms: java.lang.IllegalArgumentException: sms://1\n"
            "input stream of a missing file: java.io.IOException: File Does Not Exist: file:///e/missing\n"
            // c = class, i = interface, in the order Connector ... file.IllegalModeException.
            "loaded: ciciiiiiiiiiiccc\n"
            "modes: 1 2 3\n");
}

TEST(SmsConnection, MessagesAreMadeButSendingAndReceivingFailAtOnce) {
  auto vm = io_machine();
  ASSERT_TRUE(vm);
  EXPECT_EQ(run_program(*vm, "Sms"),
            "address: sms://+84901234567:5000\n"
            "timestamp: null\n"
            "empty text: null\n"
            "filled: sms://5550000 Xin chào\n"
            "binary kind: true sms://1\n"
            "segments: 1\n"
            "send: java.io.IOException: Không Hỗ Trợ Gửi SMS\n"
            "receive: java.io.IOException: Không Hỗ Trợ Nhận SMS\n"
            "closed twice: ok\n");
}

TEST(ShimSettings, TheAndroidIdIsTheDeviceIdPropertyAndNothingElseIsKnown) {
  struct Case {
    const char* what;
    std::optional<std::string> id;
    const char* id_text;
  };
  const std::array<Case, 2> cases = {{
      {"with a device id", "kv-device-7", "kv-device-7"},
      {"without one", std::nullopt, "null"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto vm = io_machine();
    ASSERT_TRUE(vm);
    if (c.id) {
      vm->properties["vqx.device.id"] = *c.id;
    } else {
      vm->properties.erase("vqx.device.id");
    }
    EXPECT_EQ(run_program(*vm, "Shim"), std::string("one context: true true\n"
                                                    "one resolver: true\n"
                                                    "id: ") +
                                            c.id_text + "\nid through the resolver: " + c.id_text +
                                            "\n"
                                            "other name: null\n"
                                            "null name: null\n");
  }
}

TEST(FilePaths, UrlsAreUnescapedThenNormalisedAndEscapedAgainOnTheWayOut) {
  auto vm = io_machine();
  ASSERT_TRUE(vm);
  // Each line: getURL | getName | getPath | toString, for the URLs of io.Paths in order.
  EXPECT_EQ(run_program(*vm, "Paths"),
            "file:///e/data.bin | data.bin | /e/ | file:///e/data.bin\n"
            "file:/// |  | / | file:///\n"
            "file:///e/ |  | /e/ | file:///e/\n"
            "file:///e | e | / | file:///e\n"
            "file:///e/save/ | save/ | /e/ | file:///e/save/\n"
            "file:///etc/passwd | passwd | /etc/ | file:///etc/passwd\n"
            // ".." as the last segment names a directory; "." does not.
            "file:///e/ |  | /e/ | file:///e/\n"
            "file:///e/a | a | /e/ | file:///e/a\n"
            "file:///e/a/b/ | b/ | /e/a/ | file:///e/a/b/\n"
            "file:///e/win/x.txt | x.txt | /e/win/ | file:///e/win/x.txt\n"
            "file://host/e/x | x | /e/ | file://host/e/x\n"
            "file://host/ |  | / | file://host/\n"
            "file:///e/rel | rel | /e/ | file:///e/rel\n"
            // Escaped dots are unescaped before the path is normalised.
            "file:///x | x | / | file:///x\n"
            // A '%' without two hex digits stays, and is escaped on the way out.
            "file:///e/a%20b%C3%A1%25zz%254 | a bá%zz%4 | /e/ | file:///e/a%20b%C3%A1%25zz%254\n"
            // A run of bytes that is not whole UTF-8 decodes with U+FFFD.
            "file:///e/%C3%A1%EF%BF%BD | á\uFFFD | /e/ | file:///e/%C3%A1%EF%BF%BD\n"
            "file:///e/Ti%E1%BA%BFng%20Vi%E1%BB%87t%231%3F.txt | Tiếng Việt#1?.txt | /e/ | "
            "file:///e/Ti%E1%BA%BFng%20Vi%E1%BB%87t%231%3F.txt\n"
            // A surrogate pair is one character of four UTF-8 bytes.
            "file:///e/%F0%9F%98%80%3C%22%3E | \U0001F600<\"> | /e/ | file:///e/%F0%9F%98%80%3C%22%3E\n"
            "file:///e/%F0%9F%98%80 | \U0001F600 | /e/ | file:///e/%F0%9F%98%80\n");
}

constexpr char kFilesLog[] =
    "roots: [c/,e/]\n"
    "new file: false false -1 false\n"
    "before close: true 0\n"
    "after close: 10 0123456789\n"
    "write after close: java.io.IOException: Stream Closed\n"
    "modified: true\n"
    "snapshot and now: 0123456789 01234567AB\n"
    "flush then close: 01234567ABCD\n"
    "offset past the end: abcXY\n"
    "offset inside: a-cXY\n"
    "truncated: 2 a-\n"
    "truncate pushes first: a-z\n"
    "negative offset: java.lang.IllegalArgumentException: Negative Offset\n"
    "negative truncate: java.lang.IllegalArgumentException: Negative Offset\n"
    "implicit directory: true true true true false\n"
    "file size of a directory: java.io.IOException: Is A Directory: file:///e/save\n"
    "read a directory: java.io.IOException: Is A Directory: file:///e/save/\n"
    "write a directory: java.io.IOException: Is A Directory: file:///e/save\n"
    "read a missing file: java.io.IOException: File Does Not Exist: file:///e/nope\n"
    "truncate a directory: java.io.IOException: Is A Directory: file:///e/save/\n"
    "truncate a missing file: java.io.IOException: File Does Not Exist: file:///e/nope\n"
    "create an existing file: java.io.IOException: Already Exists: file:///e/save/game.dat\n"
    "create over a directory: java.io.IOException: Already Exists: file:///e/save\n"
    "create a directory URL: java.io.IOException: URL Is A Directory: file:///e/new/\n"
    "created: true 0\n"
    "made directory: true true 0\n"
    "mkdir again: java.io.IOException: Already Exists: file:///e/x/\n"
    "mkdir over a file: java.io.IOException: Already Exists: file:///e/save/game.dat/\n"
    "mkdir a root: java.io.IOException: Already Exists: file:///c/\n"
    // Every name directly under "/" is a root directory.
    "create at the top: java.io.IOException: Already Exists: file:///top.txt\n"
    "list /: [alpha/,c/,Data/,e/]\n"
    "list /e/: [b.bin,empty.txt,Notes.TXT,save/,x/]\n"
    "list /e with hidden: [.secret,b.bin,empty.txt,Notes.TXT,save/,x/]\n"
    "list *.txt: [empty.txt,Notes.TXT]\n"
    "list e*t*: [empty.txt]\n"
    "list of an empty directory: []\n"
    "list with a path: java.lang.IllegalArgumentException: Filter Has Path: a/b\n"
    "list a file: java.io.IOException: Not A Directory: file:///e/save/game.dat\n"
    "list a missing directory: java.io.IOException: Directory Does Not Exist: file:///e/none/\n"
    "list without a filter: java.lang.NullPointerException\n"
    "hidden: true true false [b.bin,empty.txt,save/,x/]\n"
    "shown again: [b.bin,empty.txt,Notes.TXT,save/,x/]\n"
    // Attributes belong to the path, so a second connection sees them too.
    "locked: false false false\n"
    "read a locked file: java.io.IOException: Not Readable: file:///e/b.bin\n"
    "write a locked file: java.io.IOException: Read Only: file:///e/b.bin\n"
    "truncate a locked file: java.io.IOException: Read Only: file:///e/b.bin\n"
    "unlocked: true true\n"
    "attributes of a missing file: java.io.IOException: Does Not Exist: file:///e/ghost\n"
    "missing file: false false\n"
    "directory sizes: 12 19 -1\n"
    "directory size of a file: java.io.IOException: Not A Directory: file:///e/save/game.dat\n"
    "used: 22 2147483648 true\n"
    "delete /e/: java.io.IOException: Cannot Delete Root: file:///e/\n"
    "delete /: java.io.IOException: Cannot Delete Root: file:///\n"
    "delete a full directory: java.io.IOException: Directory Not Empty: file:///e/save\n"
    "delete a missing file: java.io.IOException: Does Not Exist: file:///e/zz\n"
    "deleted directory: false [b.bin,empty.txt,Notes.TXT,save/]\n"
    "write to a deleted file's stream: java.io.IOException: Stream Closed\n"
    "deleted file: false\n"
    "rename to an existing name: java.io.IOException: Already Exists: /e/save/deep\n"
    "rename to 'a/b': java.lang.IllegalArgumentException: Bad Name: a/b\n"
    "rename to 'a\\b': java.lang.IllegalArgumentException: Bad Name: a\\b\n"
    "rename to '': java.lang.IllegalArgumentException: Bad Name: \n"
    "rename to '/': java.lang.IllegalArgumentException: Bad Name: /\n"
    // A blob named so could never be opened again: every path is normalised.
    "rename to '..': java.lang.IllegalArgumentException: Bad Name: ..\n"
    "rename to '.': java.lang.IllegalArgumentException: Bad Name: .\n"
    "rename a root: java.io.IOException: Cannot Rename Root\n"
    "rename a missing directory: java.io.IOException: Does Not Exist: file:///e/none/\n"
    // The open stream's "!" is written before the blob moves.
    "renamed file: file:///e/save/slot1.dat 01234567AB!D false\n"
    "renamed directory: file:///e/saves/ false [deep/,slot1.dat] true\n"
    // The hidden bit moved with the directory's file instead of staying at the old path.
    "nothing inherited: false\n"
    "into a directory: file:///e/saves/\n"
    "onto a file: file:///e/saves/slot1.dat 12\n"
    "from a file: java.io.IOException: Not A Directory: file:///e/saves/slot1.dat\n"
    "up twice: file:///e/\n"
    "up past the top: file:///\n"
    "to a missing name: java.lang.IllegalArgumentException: Does Not Exist: /e/saves/missing\n"
    "to a path: java.lang.IllegalArgumentException: Bad Name: deep/d.bin\n"
    "to a file named as a directory: java.lang.IllegalArgumentException: Does Not Exist: /e/saves/slot1.dat/\n"
    "closed: false file:///e/closing.txt closing.txt /e/\n"
    "exists after close: javax.microedition.io.file.ConnectionClosedException: Connection Closed\n"
    "list after close: javax.microedition.io.file.ConnectionClosedException: Connection Closed\n"
    "stream after close: kept\n"
    "one byte short: 0\n"
    "full buffer: 1048577\n"
    // The record-store listing hides every file blob.
    "record stores: null\n";

// What io.Files leaves behind: renamed and deleted paths are gone, not copied.
const std::vector<std::string> kFilesLeft = {
    "/Data/z.bin",    "/alpha/q",     "/e/.secret",         "/e/Notes.TXT",        "/e/b.bin",
    "/e/closing.txt", "/e/empty.txt", "/e/save/deep/d.bin", "/e/saves/deep/d.bin", "/e/saves/slot1.dat",
};

TEST(FileConnection, OperationsGiveTheSameResultsWithAFolderAndInMemory) {
  TempFolder dir;
  {
    SCOPED_TRACE("folder");
    auto vm = io_machine(dir.path().string());
    ASSERT_TRUE(vm);
    EXPECT_EQ(run_program(*vm, "Files", {"folder"}), kFilesLog);
    std::vector<std::string> paths = stored_paths(dir.path());
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, kFilesLeft);
    EXPECT_EQ(test::file_bytes((dir.path() / (stem_of(std::string(kPrefix) + "/e/saves/slot1.dat") + ".rms")).string()),
              std::vector<uint8_t>({'0', '1', '2', '3', '4', '5', '6', '7', 'A', 'B', '!', 'D'}));
  }
  {
    SCOPED_TRACE("memory");
    auto vm = io_machine();
    ASSERT_TRUE(vm);
    EXPECT_EQ(run_program(*vm, "Files", {"memory"}), kFilesLog);
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : midp_state(*vm).memory_stores) {
      ASSERT_EQ(name.rfind(kPrefix, 0), 0u) << name;
      paths.push_back(name.substr(3));
    }
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, kFilesLeft);
  }
}

TEST(FileConnection, NoPathLeavesTheVirtualRoot) {
  TempFolder dir;
  const fs::path store = dir.path() / "store";
  fs::create_directory(store);
  std::ofstream(dir.path() / "outside.txt") << "secret";
  auto vm = io_machine(store.string());
  ASSERT_TRUE(vm);
  // A name directly under "/" is a root directory, which no stream can write.
  EXPECT_EQ(run_program(*vm, "Escape"),
            "file:///outside.txt true true\n"
            "file:///outside.txt true true\n"
            "file:///outside.txt true true\n"
            "file:///outside.txt true true\n"
            "file:///e/outside.txt false false\n"
            "file:///e/outside.txt false false\n"
            "file://../e/outside.txt false false\n"
            "java.io.IOException: Is A Directory: file:///outside.txt\n"
            "file:/// [c/,e/]\n"
            "mine\n");
  EXPECT_EQ(stored_paths(store), std::vector<std::string>{"/e/outside.txt"});
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"outside.txt", "store"}));
  auto outside = test::file_bytes((dir.path() / "outside.txt").string());
  EXPECT_EQ(std::string(outside.begin(), outside.end()), "secret");
}

}  // namespace
}  // namespace kv
