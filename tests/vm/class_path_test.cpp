#include "vm/class_path.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "zip_bytes.h"
#include <zlib.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vm/class.h"
#include "vm/fatal.h"
#include "vm/vm.h"

namespace kv {
namespace {

using namespace kv::test;




// With both optional members left empty the entry is an honest one. Setting either makes the jar
// disagree with the data in a chosen way while its structure stays readable.
struct JarFile {
  std::string name;
  Bytes data;
  std::optional<uint32_t> declared_size{};  // what the directory claims, when it lies
  std::optional<Bytes> payload{};           // deflate data written instead of the real one
};

// A jar of deflated entries, laid out as the class library's archive step writes them.
Bytes make_jar(const std::vector<JarFile>& files) {
  // out takes the local headers and the packed data, central the directory. They grow side by side
  // because a directory record needs the offset of its local header, and they are joined after the
  // last entry.
  Bytes out, central;
  for (const JarFile& f : files) {
    Bytes packed = f.payload ? *f.payload : deflate_raw(f.data, 1);
    // Computed from the real data even when payload replaces the stream, so a substituted stream
    // does not change what the headers claim.
    uint32_t crc = static_cast<uint32_t>(crc32(0, f.data.data(), static_cast<uInt>(f.data.size())));
    uint32_t size = f.declared_size.value_or(static_cast<uint32_t>(f.data.size()));
    // Taken before the local header is appended, so it is the position where that header starts,
    // as the directory requires.
    uint32_t offset = static_cast<uint32_t>(out.size());
    // Both headers hold the same fields in the same order, with a few more in the directory, so
    // one pass writes each field to both and they cannot drift apart. Before the name this gives
    // 30 bytes for the local header and 46 for the directory record.
    for (Bytes* b : {&out, &central}) {
      bool local = b == &out;
      put32(*b, local ? 0x04034b50 : 0x02014b50);
      if (!local) put16(*b, 20);  // version made by
      put16(*b, 20);              // version needed
      put16(*b, 0);               // flags
      put16(*b, 8);               // deflated
      put32(*b, 0);               // time, date
      put32(*b, crc);
      // The true length of what is written, even for a substituted stream. Only the uncompressed
      // size can be made to lie.
      put32(*b, static_cast<uint32_t>(packed.size()));
      put32(*b, size);
      put16(*b, static_cast<uint32_t>(f.name.size()));
      put16(*b, 0);  // extra length
      // These fields exist in the directory record alone and belong between the extra length and
      // the name.
      if (!local) {
        put16(*b, 0);  // comment length
        put16(*b, 0);  // disk
        put16(*b, 0);  // internal attributes
        put32(*b, 0);  // external attributes
        put32(*b, offset);
      }
      b->insert(b->end(), f.name.begin(), f.name.end());
    }
    // Directly after the local header and name, as the extra field has length 0.
    out.insert(out.end(), packed.begin(), packed.end());
  }
  // Must be read before the directory is appended, since it is the position where the directory
  // begins.
  uint32_t cd_offset = static_cast<uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  // The end record, 22 bytes with an empty comment. A reader starts from it to find the directory.
  // The number of entries appears twice, once for this disk and once in total.
  put32(out, 0x06054b50);
  put32(out, 0);  // disks
  put16(out, static_cast<uint32_t>(files.size()));
  put16(out, static_cast<uint32_t>(files.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, cd_offset);
  put16(out, 0);  // comment length
  return out;
}

ClassPathEntry jar_entry(const std::vector<JarFile>& files) {
  Result<ClassPathEntry> e = open_jar_bytes(make_jar(files));
  // googletest evaluates the streamed text only when the check fails, so error() is not called on
  // a good result.
  EXPECT_TRUE(e) << e.error();
  return std::move(*e);
}

std::optional<std::string> as_text(const std::optional<Bytes>& b) {
  // Keeps an absent entry apart from an empty one, which becomes an empty string.
  if (!b) return std::nullopt;
  return std::string(b->begin(), b->end());
}

// A stand-in class library and a game jar that tries to shadow and extend it.
ClassPath game_class_path() {
  // Four class names are on both sides with different contents, and the jar adds an Extra class to
  // each of those four packages. javaxgame/Main begins like a platform package but lacks the slash
  // after javax.
  ClassPath cp;
  cp.boot.push_back(ClassPathEntry::in_memory({
      {"java/lang/String.class", text("lib String")},
      {"javax/microedition/lcdui/Canvas.class", text("lib Canvas")},
      {"vqx/vm/Runtime.class", text("lib Runtime")},
      {"com/nokia/mid/ui/FullCanvas.class", text("lib FullCanvas")},
      {"lib.txt", text("lib resource")},
  }));
  cp.app.push_back(jar_entry({
      {"java/lang/String.class", text("game String")},
      {"java/lang/Extra.class", text("game Extra")},
      {"javax/microedition/lcdui/Canvas.class", text("game Canvas")},
      {"javax/microedition/lcdui/Extra.class", text("game javax Extra")},
      {"vqx/vm/Runtime.class", text("game Runtime")},
      {"vqx/vm/Extra.class", text("game vqx Extra")},
      {"com/nokia/mid/ui/FullCanvas.class", text("game FullCanvas")},
      {"com/nokia/mid/ui/Extra.class", text("game nokia Extra")},
      {"javaxgame/Main.class", text("game javaxgame")},
      {"Main.class", text("game Main")},
      {"icon.png", text("game icon")},
      {"a/B.class", text("game B")},
  }));
  return cp;
}

TEST(ClassPath, PlatformClassesComeOnlyFromTheClassLibrary) {
  ClassPath cp = game_class_path();
  struct Case {
    const char* name;
    std::optional<std::string> want;
  };
  // The Extra rows tell two rules apart. In a platform package the jar's class is not found even
  // though the library has none of that name, while in com/nokia/mid/ui the search goes on to the
  // jar.
  const Case cases[] = {
      {"java/lang/String", "lib String"},
      {"javax/microedition/lcdui/Canvas", "lib Canvas"},
      {"vqx/vm/Runtime", "lib Runtime"},
      {"java/lang/Extra", std::nullopt},
      {"javax/microedition/lcdui/Extra", std::nullopt},
      {"vqx/vm/Extra", std::nullopt},
      // Outside the platform packages the class library still comes first.
      {"com/nokia/mid/ui/FullCanvas", "lib FullCanvas"},
      {"com/nokia/mid/ui/Extra", "game nokia Extra"},
      {"javaxgame/Main", "game javaxgame"},
      {"Main", "game Main"},
      {"Missing", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Class names are given without the ending; the lookup finds the entry named with .class.
    EXPECT_EQ(as_text(find_class_bytes(cp, c.name)), c.want);
  }
}

TEST(ClassPath, PlatformNamesAreTheJavaJavaxAndVqxPackages) {
  // The slash after the package counts: java and javax alone are not platform names, nor are
  // javaxgame/Main and vqxa/B. Case counts as well, so Java/lang/Object is an ordinary name.
  const std::pair<const char*, bool> cases[] = {
      {"java/lang/Object", true}, {"javax/microedition/midlet/MIDlet", true},
      {"vqx/vm/Runtime", true},   {"java", false},
      {"javax", false},           {"javaxgame/Main", false},
      {"vqxa/B", false},          {"com/nokia/mid/ui/FullCanvas", false},
      {"Java/lang/Object", false}, {"", false},
  };
  for (const auto& [name, want] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(is_platform_name(name), want);
  }
}

TEST(ClassPath, ResourcesComeFromTheGameJarWithoutLeadingSlashesAndNeverAsClassFiles) {
  ClassPath cp = game_class_path();
  struct Case {
    const char* name;
    std::optional<std::string> want;
  };
  // However many slashes lead, they are dropped, so //icon.png finds icon.png, and / leaves an
  // empty name that matches nothing. The .class names are in the jar and are refused all the same.
  // Case has to match.
  const Case cases[] = {
      {"icon.png", "game icon"}, {"/icon.png", "game icon"}, {"//icon.png", "game icon"},
      {"/a/B.class", std::nullopt}, {"a/B.class", std::nullopt}, {"Main.class", std::nullopt},
      {"lib.txt", std::nullopt},  // only in the class library
      {"/lib.txt", std::nullopt}, {"icon.PNG", std::nullopt}, {"/", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(as_text(find_resource(cp, c.name)), c.want);
  }
}

TEST(ClassPath, IsBootClassAsksOnlyTheClassLibrary) {
  ClassPath cp = game_class_path();
  EXPECT_TRUE(is_boot_class(cp, "java/lang/String"));
  EXPECT_TRUE(is_boot_class(cp, "com/nokia/mid/ui/FullCanvas"));
  EXPECT_FALSE(is_boot_class(cp, "Main"));
  // The question is whether the library holds the class, not whether the name is a platform one,
  // which this name is.
  EXPECT_FALSE(is_boot_class(cp, "java/lang/Extra"));
}

TEST(ClassPath, EarlierEntriesWinWithinBootAndApp) {
  ClassPath cp;
  cp.boot.push_back(ClassPathEntry::in_memory({{"p/A.class", text("boot 1")}}));
  cp.boot.push_back(ClassPathEntry::in_memory({{"p/A.class", text("boot 2")}, {"p/B.class", text("boot 2 B")}}));
  cp.app.push_back(jar_entry({{"C.class", text("app 1")}}));
  cp.app.push_back(jar_entry({{"C.class", text("app 2")}, {"r", text("app 2 r")}}));
  // The search stops at the first entry that has the name. B and r are missing from the first
  // entry of their list and are found in the second.
  EXPECT_EQ(as_text(find_class_bytes(cp, "p/A")), "boot 1");
  EXPECT_EQ(as_text(find_class_bytes(cp, "p/B")), "boot 2 B");
  EXPECT_EQ(as_text(find_class_bytes(cp, "C")), "app 1");
  EXPECT_EQ(as_text(find_resource(cp, "r")), "app 2 r");
}

TEST(ClassPath, DamagedGameEntryIsAbsentAndOthersStayReadable) {
  ClassPath cp;
  // The directory of this jar is in order, so opening it succeeds. The damage shows when an entry
  // is inflated, and is confined to that entry.
  cp.app.push_back(jar_entry({
      {"Good.class", text("good")},
      // 0xFF opens a final block of the reserved type: the stream is invalid from its first byte.
      {"Bad.class", text("bad"), std::nullopt, Bytes{0xFF, 0x00, 0x00}},
      {"bad.png", text("bad"), std::nullopt, Bytes{0xFF}},
      {"good.png", text("fine")},
  }));
  EXPECT_EQ(as_text(find_class_bytes(cp, "Good")), "good");
  EXPECT_EQ(find_class_bytes(cp, "Bad"), std::nullopt);
  EXPECT_EQ(find_resource(cp, "bad.png"), std::nullopt);
  EXPECT_EQ(as_text(find_resource(cp, "good.png")), "fine");
}

// A class the jar lists but cannot give is absent, as a missing one is.
TEST(ClassPath, ADamagedClassEntryIsNotFound) {
  // A default Vm with its class path filled is enough, as both loads end without bytes to parse.
  Vm vm;
  vm.class_path.boot = open_classlib();
  vm.class_path.app.push_back(jar_entry({
      {"game/Bad.class", text("bad"), std::nullopt, Bytes{0xFF, 0x00, 0x00}},
      {"java/lang/Bad.class", text("bad"), std::nullopt, Bytes{0xFF, 0x00, 0x00}},
  }));
  auto bad = load_class(vm, "game/Bad");
  ASSERT_FALSE(bad);
  EXPECT_EQ(load_error_debug(bad.error()), "NotFound(\"game/Bad\")");
  // A platform name is never taken from the game jar, damaged or not.
  auto platform = load_class(vm, "java/lang/Bad");
  ASSERT_FALSE(platform);
  EXPECT_EQ(load_error_debug(platform.error()), "NotFound(\"java/lang/Bad\")");
}

TEST(ClassPath, EntriesAboveSixtyFourMebibytesAreAbsent) {
  // The limit itself and one byte above it, the two sides of the boundary.
  Bytes exact(kMaxEntryBytes, 0);
  Bytes over(kMaxEntryBytes + 1, 0);
  // Packed once here and handed over as payloads, since make_jar would otherwise deflate each of
  // these large entries again.
  Bytes packed_exact = deflate_raw(exact, 1);
  Bytes packed_over = deflate_raw(over, 1);
  ClassPathEntry jar = jar_entry({
      {"exact.bin", exact, std::nullopt, packed_exact},
      {"over.bin", over, std::nullopt, packed_over},
      // Declares exactly the ceiling, inflates to one byte more.
      {"lying.bin", over, static_cast<uint32_t>(kMaxEntryBytes), packed_over},
      // Declares 10 bytes, inflates to much more.
      {"small-lie.bin", exact, 10u, packed_exact},
  });
  std::optional<Bytes> read = read_entry(jar, "exact.bin");
  ASSERT_TRUE(read);
  // The limit is inclusive: an entry of exactly kMaxEntryBytes is read in full.
  EXPECT_EQ(read->size(), kMaxEntryBytes);
  EXPECT_EQ(read_entry(jar, "over.bin"), std::nullopt);
  // The declared size is within the limit, so checking that alone would let this entry through.
  // What comes out of inflating has to be bounded too.
  EXPECT_EQ(read_entry(jar, "lying.bin"), std::nullopt);
  // The inflated data would fit under the limit but not in the 10 bytes declared, so the declared
  // size is binding as well.
  EXPECT_EQ(read_entry(jar, "small-lie.bin"), std::nullopt);
}

TEST(ClassPath, InMemoryEntriesAreReadByExactName) {
  ClassPathEntry e = ClassPathEntry::in_memory({{"a/B.class", text("b")}, {"c", {}}});
  EXPECT_EQ(as_text(read_entry(e, "a/B.class")), "b");
  // An entry that is there but empty gives empty bytes, not an absent result.
  EXPECT_EQ(read_entry(e, "c"), Bytes{});
  EXPECT_EQ(read_entry(e, "a/b.class"), std::nullopt);
  // Leading slashes are dropped by find_resource; at this level the name is taken as it stands.
  EXPECT_EQ(read_entry(e, "/a/B.class"), std::nullopt);
  EXPECT_THAT(e.names(), testing::ElementsAre("a/B.class", "c"));
}

TEST(ClassPath, JarThatIsNotAZipFailsWithTheReadersText) {
  Result<ClassPathEntry> e = open_jar_bytes(text("PK but not really a zip archive"));
  ASSERT_FALSE(e);
  // The text begins with PK, but a zip is recognised by its end record, and there is none.
  EXPECT_EQ(e.error(), "not a zip archive: no end of central directory record");
}

TEST(ClassPath, EmbeddedClassLibraryOpensAndHoldsObject) {
  EXPECT_FALSE(embedded_classlib_bytes().empty());
  ClassPath cp;
  cp.boot = open_classlib();
  // Fatal on failure, because the checks below index the first element.
  ASSERT_EQ(cp.boot.size(), 1u);
  std::optional<Bytes> object = find_class_bytes(cp, "java/lang/Object");
  ASSERT_TRUE(object);
  ASSERT_GE(object->size(), 4u);
  // 0xCAFEBABE is the number at the start of each Java class file. The size check before it keeps
  // the four-byte range within the data.
  EXPECT_EQ(Bytes(object->begin(), object->begin() + 4), (Bytes{0xCA, 0xFE, 0xBA, 0xBE}));
  EXPECT_TRUE(is_boot_class(cp, "java/lang/Object"));
  EXPECT_FALSE(is_boot_class(cp, "GameMain"));
  // The class library carries no manifest and serves no resources.
  EXPECT_THAT(cp.boot[0].names(), testing::Not(testing::Contains("META-INF/MANIFEST.MF")));
  EXPECT_THAT(cp.boot[0].names(), testing::Contains("java/lang/Object.class"));
  // Absent for two reasons: resources are looked up in the app entries, which are empty here, and
  // a name ending in .class is refused anyway.
  EXPECT_EQ(find_resource(cp, "java/lang/Object.class"), std::nullopt);
}

TEST(ClassPath, EveryEmbeddedClassReadsAndIsAClassFile) {
  std::vector<ClassPathEntry> boot = open_classlib();
  for (const std::string& name : boot[0].names()) {
    SCOPED_TRACE(name);
    std::optional<Bytes> bytes = read_entry(boot[0], name);
    ASSERT_TRUE(bytes);
    // Names ending in a slash are directories and must read as empty. Anything else has to be a
    // class file, so a stray resource in the library fails here.
    if (name.ends_with("/")) {
      EXPECT_TRUE(bytes->empty());
    } else {
      EXPECT_TRUE(name.ends_with(".class"));
      ASSERT_GE(bytes->size(), 4u);
      EXPECT_EQ(Bytes(bytes->begin(), bytes->begin() + 4), (Bytes{0xCA, 0xFE, 0xBA, 0xBE}));
    }
  }
}

// Every package of the class library with its number of classes (nested classes counted as
// classes of their own). The packages that other work is still filling hold at most their
// number until then.
TEST(ClassPath, EmbeddedClassLibraryHoldsEveryPackageWithItsClassCount) {
  // Keyed by the exact package, without its subpackages: java/util and java/util/regex are counted
  // apart. Adding or removing a class, nested ones included, means changing the number here.
  const std::map<std::string, size_t> packages = {
      {"java/lang", 70}, {"java/lang/reflect", 6}, {"java/util", 49}, {"java/util/concurrent", 1},
      {"java/util/regex", 12}, {"java/io", 30}, {"java/net", 19}, {"java/nio", 12},
      {"java/nio/charset", 3}, {"java/math", 1}, {"java/security", 14}, {"java/security/cert", 5},
      {"java/security/spec", 2}, {"java/time", 2}, {"java/awt", 1}, {"javax/crypto", 10},
      {"javax/crypto/spec", 3}, {"javax/net", 1}, {"javax/net/ssl", 12}, {"vqx/vm", 33},
      {"javax/microedition/midlet", 4}, {"javax/microedition/lcdui", 35},
      {"javax/microedition/lcdui/game", 5}, {"javax/microedition/media", 9},
      {"javax/microedition/media/control", 2}, {"javax/microedition/media/protocol", 3},
      {"javax/microedition/rms", 11}, {"javax/microedition/io", 11}, {"javax/microedition/io/file", 5},
      {"javax/microedition/pki", 1}, {"javax/microedition/util", 1}, {"javax/wireless/messaging", 3},
      {"com/nokia/mid/ui", 5}, {"android/content", 2}, {"android/provider", 2},
  };
  // Ciphers and TLS.
  const std::set<std::string> still_filling = {
      "java/security", "java/security/cert", "java/security/spec", "javax/crypto", "javax/crypto/spec",
      "javax/net",     "javax/net/ssl",
  };
  std::map<std::string, size_t> found;
  for (const std::string& name : open_classlib()[0].names()) {
    if (!name.ends_with(".class")) continue;
    // Cuts at the last slash, so java/util/regex/Pattern.class counts for java/util/regex. A class
    // outside a package has no slash, keeps its whole name as the key and is reported by the next
    // loop as unlisted.
    found[name.substr(0, name.rfind('/'))]++;
  }
  // The two loops look in opposite directions: this one reports packages that are in the library
  // but not in the table, the next one wrong counts and packages that are listed but not there.
  for (const auto& [package, count] : found) {
    SCOPED_TRACE(package);
    EXPECT_EQ(packages.count(package), 1u) << "a package the class library does not list";
  }
  for (const auto& [package, count] : packages) {
    SCOPED_TRACE(package);
    if (still_filling.count(package)) {
      // Indexing a package that was not found adds it with a count of 0. That passes here, but in
      // the exact comparison below it fails, as no listed count is 0.
      EXPECT_LE(found[package], count);
    } else {
      EXPECT_EQ(found[package], count);
    }
  }
}

}  // namespace
}  // namespace kv
