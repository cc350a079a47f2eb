/*
 * Checks the jar inspector against zip archives assembled in memory, so a test can damage one
 * detail and leave the rest well formed. A manifest text and a list of entries pass through the
 * archive builder to become bytes, which the inspector turns into suite fields, MIDlet entries,
 * attributes and an icon, or into an error. Most tests are tables: each row carries a label or
 * path that is traced on failure, the input and the wanted result. Later tests use files on disk,
 * and the last group reads real game jars and is skipped when their folder is not there.
 */
#include "jar.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "zip_bytes.h"
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "test_paths.h"

namespace kv {
namespace {

using namespace kv::test;

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }



// One archive entry; the optional fields make the directory lie about it.
struct Entry {
  std::string name;
  Bytes data;
  // Method 8 makes the builder deflate the data; with other values the bytes go in unchanged.
  // Method 12 therefore gives plain bytes under a label for another compression, which is what the
  // unknown method case needs.
  uint16_t method = 8;
  // Written unchanged to both headers. Bit 0 is the zip mark for an encrypted entry, so a value of
  // 1 declares encryption although the data stays plain.
  uint16_t flags = 0;
  std::optional<uint32_t> recorded_size{};  // uncompressed size claimed by both headers
  // Flips the lowest bit of the checksum in both headers. The headers still agree with each other,
  // so the damage shows only when the data itself is checked.
  bool bad_crc = false;
};

// Local headers with their data, then the central directory and its end record.
Bytes build_zip(const std::vector<Entry>& entries) {
  Bytes out, central;
  for (const Entry& e : entries) {
    Bytes payload = e.method == 8 ? deflate_raw(e.data) : e.data;
    // Zip checksums cover the uncompressed bytes, so this is taken from the data and not from the
    // payload.
    uint32_t crc = static_cast<uint32_t>(crc32(0, e.data.data(), static_cast<uInt>(e.data.size())));
    if (e.bad_crc) crc ^= 1;
    uint32_t usize = e.recorded_size.value_or(static_cast<uint32_t>(e.data.size()));
    // Must be read before the local header is appended: the central record has to point at the
    // first byte of that header.
    uint32_t offset = static_cast<uint32_t>(out.size());
    // The two headers share most of their fields in the same order, so one pass fills both and
    // they cannot disagree by accident. The fields found only in the central record are written
    // where that layout needs them.
    for (Bytes* h : {&out, &central}) {
      bool local = h == &out;
      put32(*h, local ? 0x04034b50 : 0x02014b50);
      if (!local) put16(*h, 20);  // version made by
      put16(*h, 20);              // version needed
      put16(*h, e.flags);
      put16(*h, e.method);
      put32(*h, 0);  // time, date
      put32(*h, crc);
      // The compressed size stays true even when the uncompressed size is a lie, so a reader can
      // still find the end of the payload.
      put32(*h, static_cast<uint32_t>(payload.size()));
      put32(*h, usize);
      put16(*h, static_cast<uint32_t>(e.name.size()));
      put16(*h, 0);  // extra length
      if (!local) {
        put16(*h, 0);  // comment length
        put16(*h, 0);  // disk
        put16(*h, 0);  // internal attributes
        put32(*h, 0);  // external attributes
        put32(*h, offset);
      }
      append(*h, bytes_of(e.name));
    }
    // Only the local header is followed by data. This has to come after the header loop, or the
    // payload would land in front of its own header.
    append(out, payload);
  }
  // Taken before the directory is appended, since the end record must give the position where the
  // directory begins.
  uint32_t dir_offset = static_cast<uint32_t>(out.size());
  append(out, central);
  put32(out, 0x06054b50);
  put16(out, 0);  // this disk
  put16(out, 0);  // directory disk
  // The format wants the entry count twice, for this disk and for the whole archive. With a single
  // disk they are equal.
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, dir_offset);
  put16(out, 0);  // comment length
  return out;
}

// Puts the manifest in front of the other entries and builds the archive. The list is taken by
// value, so the insertion leaves the caller's entries as they were.
Bytes jar(std::string_view manifest, std::vector<Entry> more = {}) {
  more.insert(more.begin(), Entry{"META-INF/MANIFEST.MF", bytes_of(manifest)});
  return build_zip(more);
}

// Only the 8-byte signature is real PNG data; the 17 bytes of text after it make 25 in all. Tests
// that expect this icon back therefore rely on the inspector not decoding the image.
const Bytes kPng = [] {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  append(b, bytes_of("IHDR and the rest"));
  return b;
}();
const Bytes kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 'J', 'F', 'I', 'F'};
const Bytes kGif = bytes_of("GIF89a\x01\x00\x01\x00");

// n is at least the 8 bytes of the signature. Made at its size and then signed: GCC 12 at -O3
// takes growing an 8-byte vector for a copy out of its bounds.
Bytes png_of_size(size_t n) {
  Bytes b(n, 0x42);
  std::copy(kPng.begin(), kPng.begin() + 8, b.begin());
  return b;
}

// Returns the first attribute whose key matches exactly, case included. The marker for a missing
// key keeps it apart from a key that is there with an empty value.
std::string attribute_of(const std::vector<ManifestAttribute>& attrs, std::string_view key) {
  for (const ManifestAttribute& a : attrs) {
    if (a.key == key) return a.value;
  }
  return "<absent>";
}

// ---------------------------------------------------------------------------------------------
// Manifest text

struct ParseCase {
  const char* label;
  std::string_view text;
  std::vector<ManifestAttribute> want;
};

TEST(ParseManifest, ReadsTheMainSectionByTheManifestLineRules) {
  // A continuation line loses one leading space and is joined before trimming: "D: one", " two", "
  // three" give "one" + "two" + " three", so "onetwo three". The byte order mark stands in a
  // literal of its own because the A after it is a hex digit and would be read as part of the last
  // escape.
  const ParseCase cases[] = {
      {"LF line ends", "A: 1\nB: 2\n", {{"A", "1"}, {"B", "2"}}},
      {"CR LF line ends", "A: 1\r\nB: 2\r\n", {{"A", "1"}, {"B", "2"}}},
      {"CR line ends", "A: 1\rB: 2\r", {{"A", "1"}, {"B", "2"}}},
      {"mixed ends, last line unterminated",
       "A: 1\r\nB: 2\rC: 3\nD: 4",
       {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}}},
      {"continuation drops exactly one space", "D: one\n two\n  three\n", {{"D", "onetwo three"}}},
      {"continuation over CR LF", "D: ab\r\n cd\r\n", {{"D", "abcd"}}},
      {"continuation before any attribute", " stray\nA: 1\n", {{"A", "1"}}},
      {"empty lines before the first attribute", "\n\r\n\rA: 1\n", {{"A", "1"}}},
      {"empty line ends the main section", "A: 1\n\nB: 2\n", {{"A", "1"}}},
      {"CR LF empty line ends the main section", "A: 1\r\n\r\nB: 2\r\n", {{"A", "1"}}},
      {"key and joined value trimmed", "Key \t:   v\n w \n", {{"Key", "vw"}}},
      {"Unicode white space trimmed", "K:\u00A0v\u3000\n", {{"K", "v"}}},
      {"split at the first colon", "URL: http://x.y:80/a\n", {{"URL", "http://x.y:80/a"}}},
      {"line without a colon skipped", "garbage\nA: 1\n", {{"A", "1"}}},
      {"doubled names kept in file order", "A: 1\na: 2\nA: 3\n", {{"A", "1"}, {"a", "2"}, {"A", "3"}}},
      {"byte order mark skipped",
       "\xEF\xBB\xBF"
       "A: 1\n",
       {{"A", "1"}}},
      {"empty value and empty key", "A:\n: v\n", {{"A", ""}, {"", "v"}}},
      {"empty text", "", {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(parse_manifest(c.text), c.want);
  }
}

// ---------------------------------------------------------------------------------------------
// What the manifest says

struct InfoCase {
  const char* label;
  std::string_view manifest;
  std::string_view fields;  // name|vendor|version|profile|configuration
  std::vector<MidletEntry> midlets;
};

// Joins the five fields with bars so that one comparison covers them all and an empty field still
// shows its place: a suite with only a name gives "Game||||".
std::string fields_of(const JarInfo& info) {
  return info.name + "|" + info.vendor + "|" + info.version + "|" + info.profile + "|" + info.configuration;
}

TEST(InspectJar, TakesSuiteFieldsAndMidletEntriesFromTheManifest) {
  // An entry is split at its first two commas, so "G,i,a.B,c" leaves "a.B,c" as the class. Numbers
  // are followed upwards from 1 until one is missing: with MIDlet-1 and MIDlet-3 only the first is
  // listed. Where MIDlet-Name is absent or empty, the suite takes the name of the first entry.
  const InfoCase cases[] = {
      {"all fields",
       "Manifest-Version: 1.0\nMIDlet-Name: Suite\nMIDlet-Vendor: V\nMIDlet-Version: 2.1\n"
       "MicroEdition-Profile: MIDP-2.0\nMicroEdition-Configuration: CLDC-1.1\nMIDlet-1: G,/g.png,a.Main\n",
       "Suite|V|2.1|MIDP-2.0|CLDC-1.1",
       {{"G", "/g.png", "a.Main"}}},
      {"three parts trimmed",
       "MIDlet-1:  Game , i.png ,  a.Main \n",
       "Game||||",
       {{"Game", "i.png", "a.Main"}}},
      {"no comma", "MIDlet-1: Solo\n", "Solo||||", {{"Solo", "", ""}}},
      {"two parts", "MIDlet-1: G, i.png\n", "G||||", {{"G", "i.png", ""}}},
      {"four parts: the class keeps the comma", "MIDlet-1: G,i,a.B,c\n", "G||||", {{"G", "i", "a.B,c"}}},
      {"a gap in the numbers ends the list",
       "MIDlet-1: A,,a.A\nMIDlet-3: C,,c.C\n",
       "A||||",
       {{"A", "", "a.A"}}},
      {"number order, not file order",
       "MIDlet-2: B,,b\nMIDlet-1: A,,a\n",
       "A||||",
       {{"A", "", "a"}, {"B", "", "b"}}},
      {"keys in any case",
       "midlet-name: Low\nmidlet-1: A,,a\nMIDLET-VENDOR: V\nmicroedition-profile: P\n",
       "Low|V||P|",
       {{"A", "", "a"}}},
      {"empty MIDlet-Name gives the first entry's name",
       "MIDlet-Name:\nMIDlet-1: A,,a\n",
       "A||||",
       {{"A", "", "a"}}},
      {"doubled names: the first counts",
       "MIDlet-Name: First\nMIDlet-Name: Second\nMIDlet-1: A,,a\nmidlet-1: Z,,z\n",
       "First||||",
       {{"A", "", "a"}}},
      {"continued class name",
       "MIDlet-1: Long,,com.exa\n mple.Main\n",
       "Long||||",
       {{"Long", "", "com.example.Main"}}},
      {"later sections unread",
       "MIDlet-1: A,,a\n\nMIDlet-Name: Later\nMIDlet-2: B,,b\n",
       "A||||",
       {{"A", "", "a"}}},
      {"CR line ends", "MIDlet-1: A,,a\rMIDlet-Vendor: V\r", "A|V|||", {{"A", "", "a"}}},
      {"byte order mark", "\xEF\xBB\xBFMIDlet-1: A,,a\n", "A||||", {{"A", "", "a"}}},
      {"invalid UTF-8 becomes U+FFFD", "MIDlet-1: G\xFFme,,a\n", "G\uFFFDme||||", {{"G\uFFFDme", "", "a"}}},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.label);
    Result<JarInfo, JarError> got = inspect_jar_bytes(jar(c.manifest));
    // The value may be read only after success. A failed assertion leaves the whole test, so the
    // rows after it do not run, while the expectations below let the loop go on.
    ASSERT_TRUE(got.ok()) << jar_error_text(got.error());
    EXPECT_EQ(fields_of(*got), c.fields);
    EXPECT_EQ(got->midlets, c.midlets);
  }
}

// Keys are looked up without regard to case, yet the attribute list must keep both X-Custom and
// x-custom with their own spelling. The Name line after the empty line belongs to a later section
// and must not appear.
TEST(InspectJar, KeepsEveryMainSectionAttributeInFileOrder) {
  Result<JarInfo, JarError> got =
      inspect_jar_bytes(jar("MIDlet-1: A,,a\nX-Custom: 1\nx-custom: 2\n\nName: a.class\n"));
  ASSERT_TRUE(got.ok());
  const std::vector<ManifestAttribute> want = {{"MIDlet-1", "A,,a"}, {"X-Custom", "1"}, {"x-custom", "2"}};
  EXPECT_EQ(got->attributes, want);
}

// ---------------------------------------------------------------------------------------------
// Files that are no game

struct ErrorCase {
  const char* label;
  Bytes jar;
  // The sentence meant for reading, compared with jar_error_text. The form below it names the
  // error kind and, for NotZip, carries the reason in brackets.
  std::string text;
  std::string form;
};

TEST(InspectJar, RefusesFilesThatAreNoGameWithTheirError) {
  const std::string kNoEnd = "not a zip archive: no end of central directory record";
  const std::string kNoManifest = "jar has no META-INF/MANIFEST.MF";
  const std::string kNoMidlet = "manifest has no MIDlet-1 entry (not a J2ME game)";
  const Bytes good = jar("MIDlet-1: A,,a\n", {{"a.class", bytes_of("cafebabe")}});
  Bytes cut_directory = good;
  // The end record is 22 bytes long, so this removes the 10 bytes just before it and leaves the
  // record whole. Its stored offset plus size still give the old end of the directory, which now
  // lies 10 bytes inside the record, hence the overlap error.
  cut_directory.erase(cut_directory.end() - 22 - 10, cut_directory.end() - 22);  // the directory's tail

  // The rows separate three outcomes. Bytes that do not form an archive, or a manifest whose data
  // is damaged, give NotZip; a manifest that is absent, encrypted or of an unknown method gives
  // NoManifest; a readable manifest without MIDlet-1 in its main section gives NoMidlet. Cutting
  // the file in half loses the end record because that record is written last. The rows recording
  // 2 MiB check that a size above the manifest limit does not hide that the data ends early.
  const ErrorCase cases[] = {
      {"empty bytes", {}, "file is not a valid jar/zip: " + kNoEnd, "NotZip(" + kNoEnd + ")"},
      {"plain text", bytes_of("MIDlet-1: A,,a\n"), "file is not a valid jar/zip: " + kNoEnd,
       "NotZip(" + kNoEnd + ")"},
      {"truncated to half", Bytes(good.begin(), good.begin() + good.size() / 2),
       "file is not a valid jar/zip: " + kNoEnd, "NotZip(" + kNoEnd + ")"},
      {"truncated directory", cut_directory,
       "file is not a valid jar/zip: damaged zip archive: central directory overlaps the end of central "
       "directory record",
       "NotZip(damaged zip archive: central directory overlaps the end of central directory record)"},
      {"damaged manifest data",
       build_zip({{"META-INF/MANIFEST.MF", bytes_of("MIDlet-1: A,,a\n"), 8, 0, {}, true}}),
       "file is not a valid jar/zip: damaged entry META-INF/MANIFEST.MF",
       "NotZip(damaged entry META-INF/MANIFEST.MF)"},
      {"deflated manifest shorter than its recorded 2 MiB",
       build_zip({{"META-INF/MANIFEST.MF", bytes_of("MIDlet-1: A,,a\n"), 8, 0, 2u << 20}}),
       "file is not a valid jar/zip: damaged entry META-INF/MANIFEST.MF",
       "NotZip(damaged entry META-INF/MANIFEST.MF)"},
      {"stored manifest shorter than its recorded 2 MiB",
       build_zip({{"META-INF/MANIFEST.MF", bytes_of("MIDlet-1: A,,a\n"), 0, 0, 2u << 20}}),
       "file is not a valid jar/zip: damaged entry META-INF/MANIFEST.MF",
       "NotZip(damaged entry META-INF/MANIFEST.MF)"},
      {"empty archive", build_zip({}), kNoManifest, "NoManifest"},
      {"classes only", build_zip({{"a/Main.class", bytes_of("cafebabe")}}), kNoManifest, "NoManifest"},
      {"manifest folder only", build_zip({{"META-INF/", {}, 0}}), kNoManifest, "NoManifest"},
      {"manifest elsewhere", build_zip({{"MANIFEST.MF", bytes_of("MIDlet-1: A,,a\n")}}), kNoManifest,
       "NoManifest"},
      {"encrypted manifest", build_zip({{"META-INF/MANIFEST.MF", bytes_of("MIDlet-1: A,,a\n"), 0, 1}}),
       kNoManifest, "NoManifest"},
      {"manifest of an unknown method",
       build_zip({{"META-INF/MANIFEST.MF", bytes_of("MIDlet-1: A,,a\n"), 12}}), kNoManifest, "NoManifest"},
      {"no MIDlet attribute", jar("Manifest-Version: 1.0\nMIDlet-Name: X\n"), kNoMidlet, "NoMidlet"},
      {"MIDlet-2 without MIDlet-1", jar("MIDlet-2: B,,b\n"), kNoMidlet, "NoMidlet"},
      {"a leading zero is another key", jar("MIDlet-01: A,,a\n"), kNoMidlet, "NoMidlet"},
      {"MIDlet-1 only in a later section", jar("Manifest-Version: 1.0\n\nMIDlet-1: A,,a\n"), kNoMidlet,
       "NoMidlet"},
      {"empty manifest", jar(""), kNoMidlet, "NoMidlet"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.label);
    Result<JarInfo, JarError> got = inspect_jar_bytes(c.jar);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(jar_error_text(got.error()), c.text);
    EXPECT_EQ(jar_error_form(got.error()), c.form);
  }
}

// With no entry under the usual spelling, the manifest must still be found by a match that ignores
// case.
TEST(InspectJar, FindsAManifestStoredUnderALowerCaseName) {
  Result<JarInfo, JarError> got =
      inspect_jar_bytes(build_zip({{"meta-inf/manifest.mf", bytes_of("MIDlet-1: A,,a\n")}}));
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->name, "A");
}

// The main section comes first, so a long manifest is cut, not refused; the cut is exact.
TEST(InspectJar, ReadsOnlyTheFirstMebibyteOfTheManifest) {
  const std::string head = "MIDlet-1: A,,a\nX-Pad: ";
  const std::string tail = "\nMIDlet-Name: Last\n";
  // Makes the whole text exactly as long as the limit: the head has 22 bytes and the tail 19, so
  // the pad is the limit minus 41.
  const size_t exact_pad = kMaxManifestBytes - head.size() - tail.size();
  const std::string exact = head + std::string(exact_pad, 'p') + tail;
  // The pad alone is twice the limit, so the cut falls inside it and the MIDlet-Name line behind
  // it is not read. The suite name then comes from MIDlet-1, and the X-Pad value keeps the limit
  // minus the 22 bytes of the head.
  const std::string longer = head + std::string(2 * kMaxManifestBytes, 'p') + "\nMIDlet-Name: After\n";

  struct Case {
    const char* label;
    // A reference, so the rows do not copy the long texts. The strings it names must outlive the
    // table.
    const std::string& manifest;
    uint16_t method;
    std::string name;
    size_t pad;
  };
  const Case cases[] = {
      {"exactly the limit, deflated", exact, 8, "Last", exact_pad},
      {"exactly the limit, stored", exact, 0, "Last", exact_pad},
      {"longer, deflated", longer, 8, "A", kMaxManifestBytes - head.size()},
      {"longer, stored", longer, 0, "A", kMaxManifestBytes - head.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Result<JarInfo, JarError> got =
        inspect_jar_bytes(build_zip({{"META-INF/MANIFEST.MF", bytes_of(c.manifest), c.method}}));
    ASSERT_TRUE(got.ok()) << jar_error_text(got.error());
    EXPECT_EQ(got->name, c.name);
    EXPECT_EQ(attribute_of(got->attributes, "X-Pad").size(), c.pad);
  }
}

// ---------------------------------------------------------------------------------------------
// Entry lookup and icons

TEST(ReadJarEntry, PrefersTheExactNameThenTheFirstCaseBlindMatch) {
  // Two names differ only in case, with Big.png stored first. Asking for icons/big.png must give
  // the second entry because it is exact, while ICONS/BIG.PNG matches neither exactly and gets the
  // first in archive order.
  Result<ZipArchive> zip = ZipArchive::open(std::make_shared<const Bytes>(
      build_zip({{"icons/Big.png", kPng}, {"icons/big.png", kPng}, {"res/a.png", kPng}})));
  ASSERT_TRUE(zip.ok());
  struct Case {
    std::string_view path;
    const char* want;  // null: no entry
  };
  // Leading slashes are dropped, even two of them, but a trailing slash is part of the name and
  // finds nothing. An empty path gives no entry either.
  constexpr Case cases[] = {
      {"res/a.png", "res/a.png"},
      {"/res/a.png", "res/a.png"},
      {"//RES/A.PNG", "res/a.png"},
      {"icons/big.png", "icons/big.png"},
      {"ICONS/BIG.PNG", "icons/Big.png"},
      {"res/a.pn", nullptr},
      {"res/a.png/", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ZipEntryInfo* got = read_jar_entry(*zip, c.path);
    if (!c.want) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got->name, c.want);
    }
  }
}

// Stands in for a real JPEG decoder. It accepts input by length alone, 8 bytes, and adds a J to
// the PNG bytes so that a converted icon can be told from one passed through; other lengths count
// as refused.
std::optional<Bytes> fake_jpeg_to_png(std::span<const uint8_t> jpeg) {
  if (jpeg.size() != kJpeg.size()) return std::nullopt;
  Bytes png = kPng;
  png.push_back('J');
  return png;
}

struct IconCase {
  const char* label;
  std::string_view manifest;
  std::vector<Entry> entries;
  std::optional<Bytes> want;
  // When false, the inspector gets an empty JpegToPng and has nothing to convert with. It comes
  // last with a default so that the other rows can leave it out.
  bool converter = true;
};

TEST(InspectJar, GivesThePngIconOrNone) {
  Bytes converted = kPng;
  converted.push_back('J');
  // Keeps the first three bytes, FF D8 FF. The fake converter refuses them because the length is
  // not 8.
  Bytes short_jpeg(kJpeg.begin(), kJpeg.begin() + 3);
  // A MIDlet-Icon with a value decides alone: if its entry is missing, the icons of the MIDlet
  // entries are not tried. When it is absent or empty, the first MIDlet entry that names an icon
  // is used, which may be the second in the list. The limit is inclusive, and it also applies to
  // the recorded size, so 25 real bytes that claim one byte over the limit give no icon.
  const IconCase cases[] = {
      {"MIDlet-Icon", "MIDlet-Icon: i.png\nMIDlet-1: A,,a\n", {{"i.png", kPng}}, kPng},
      {"MIDlet-Icon before the entry's icon",
       "MIDlet-Icon: i.png\nMIDlet-1: A,e.png,a\n",
       {{"i.png", kPng}, {"e.png", kGif}},
       kPng},
      {"empty MIDlet-Icon: the first entry that has an icon",
       "MIDlet-Icon:\nMIDlet-1: A,,a\nMIDlet-2: B,e.png,b\n",
       {{"e.png", kPng}},
       kPng},
      {"entry icon with a leading slash", "MIDlet-1: A,/res/e.png,a\n", {{"res/e.png", kPng}}, kPng},
      {"entry icon in capitals", "MIDlet-1: A,/RES/E.PNG,a\n", {{"res/e.png", kPng}}, kPng},
      {"stored icon", "MIDlet-1: A,e.png,a\n", {{"e.png", kPng, 0}}, kPng},
      {"icon at the size limit",
       "MIDlet-1: A,e.png,a\n",
       {{"e.png", png_of_size(kMaxIconBytes)}},
       png_of_size(kMaxIconBytes)},
      {"JPEG converted to PNG", "MIDlet-1: A,e.jpg,a\n", {{"e.jpg", kJpeg}}, converted},
      {"no icon named", "MIDlet-1: A,,a\n", {{"e.png", kPng}}, std::nullopt},
      {"missing icon entry", "MIDlet-1: A,e.png,a\n", {}, std::nullopt},
      {"missing MIDlet-Icon entry does not fall back",
       "MIDlet-Icon: gone.png\nMIDlet-1: A,e.png,a\n",
       {{"e.png", kPng}},
       std::nullopt},
      {"GIF icon", "MIDlet-1: A,e.gif,a\n", {{"e.gif", kGif}}, std::nullopt},
      {"text as icon", "MIDlet-1: A,e.png,a\n", {{"e.png", bytes_of("not an image")}}, std::nullopt},
      {"PNG signature cut short",
       "MIDlet-1: A,e.png,a\n",
       {{"e.png", Bytes(kPng.begin(), kPng.begin() + 7)}},
       std::nullopt},
      {"icon one byte over the limit",
       "MIDlet-1: A,e.png,a\n",
       {{"e.png", png_of_size(kMaxIconBytes + 1)}},
       std::nullopt},
      {"600 KB icon", "MIDlet-1: A,e.png,a\n", {{"e.png", png_of_size(600 * 1024)}}, std::nullopt},
      {"icon recording a size over the limit",
       "MIDlet-1: A,e.png,a\n",
       {{"e.png", kPng, 8, 0, static_cast<uint32_t>(kMaxIconBytes + 1)}},
       std::nullopt},
      {"damaged icon", "MIDlet-1: A,e.png,a\n", {{"e.png", kPng, 8, 0, {}, true}}, std::nullopt},
      {"JPEG the converter refuses", "MIDlet-1: A,e.jpg,a\n", {{"e.jpg", short_jpeg}}, std::nullopt},
      {"JPEG without a converter", "MIDlet-1: A,e.jpg,a\n", {{"e.jpg", kJpeg}}, std::nullopt, false},
  };
  for (const IconCase& c : cases) {
    SCOPED_TRACE(c.label);
    Result<JarInfo, JarError> got = inspect_jar_bytes(
        jar(c.manifest, c.entries), c.converter ? JpegToPng(fake_jpeg_to_png) : JpegToPng());
    // A missing, damaged or oversized icon must not make the jar fail: each row expects success
    // and differs only in the icon.
    ASSERT_TRUE(got.ok()) << jar_error_text(got.error());
    EXPECT_EQ(got->icon, c.want);
  }
}

// ---------------------------------------------------------------------------------------------
// Files on disk

TEST(InspectJarFile, ReportsTheSystemsTextForFilesItCannotRead) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "kv_jar_test";
  std::filesystem::create_directories(dir);
  const std::filesystem::path text_file = dir / "notes.jar";
  // The stream is a temporary, destroyed at the end of this statement, so the text is written out
  // and the file closed before the inspector opens it.
  std::ofstream(text_file) << "just text";
  struct Case {
    std::string path;
    std::string want;
  };
  // Files that are not files: a named pipe with no writer (opening it would block for ever)
  // and a device that never ends are refused at once, as is a link to the pipe.
  const std::filesystem::path pipe = dir / "pipe.jar";
  const std::filesystem::path link = dir / "link.jar";
  // The folder survives between runs. A pipe left over would make mkfifo fail and an old link
  // would make create_symlink throw, while removing a path that does not exist is no error.
  std::filesystem::remove(pipe);
  std::filesystem::remove(link);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::filesystem::create_symlink(pipe, link);
  // Failures of the file system come back as the system's own wording, and a readable file with
  // bad content gives the same sentence as the in-memory tests. Both arrive as plain strings,
  // since the error type here is not JarError.
  const Case cases[] = {
      {(dir / "missing.jar").string(), "No such file or directory"},
      {dir.string(), "Is a directory"},
      {text_file.string(),
       "file is not a valid jar/zip: not a zip archive: no end of central directory record"},
      {pipe.string(), "Not a regular file"},
      {link.string(), "Not a regular file"},
      {"/dev/zero", "Not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Result<JarInfo, std::string> got = inspect_jar_file(c.path);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), c.want);
  }
}

std::filesystem::path game(const char* file) {
  return std::filesystem::path(test::shared_games_dir()) / file;
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would run on. It ends without a semicolon, which the
// caller supplies.
#define SKIP_WITHOUT_GAMES()                                    \
  if (!std::filesystem::is_directory(test::shared_games_dir())) \
  GTEST_SKIP() << "real game jars not found at " << test::shared_games_dir() << " (set KV_SHARED_GAMES)"

TEST(RealJars, InspectAsTheirManifestsSay) {
  SKIP_WITHOUT_GAMES();
  struct Case {
    const char* file;
    std::string_view fields;  // name|vendor|version|profile|configuration
    MidletEntry midlet;
  };
  const Case cases[] = {
      {"Stars.jar", "Stars|dequeued.cc|0.1|MIDP-2.0|CLDC-1.1", {"Stars", "", "Stars.Stars"}},
      {"Sokoban-preverified.jar",
       "Sokoban|Vendor|1.0|MIDP-1.0|CLDC-1.0",
       {"SokobanGame", "", "org.pemroggame.kelompok3.sokoban.Sokoban"}},
      {"OpenTTY-1.0.jar", "OpenTTY|Mr Lima|1.0|MIDP-2.0|CLDC-1.0", {"OpenTTY", "", "OpenTTY"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Result<JarInfo, std::string> got = inspect_jar_file(game(c.file).string());
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(fields_of(*got), c.fields);
    EXPECT_EQ(got->midlets, std::vector<MidletEntry>{c.midlet});
    // Stops the test before front() is called on an empty list, which would be undefined.
    ASSERT_FALSE(got->attributes.empty());
    // The parentheses around the attribute keep the preprocessor from taking the comma inside the
    // braces as the start of another macro argument.
    EXPECT_EQ(got->attributes.front(), (ManifestAttribute{"Manifest-Version", "1.0"}));
    EXPECT_EQ(got->icon, std::nullopt);
  }
}

TEST(RealJars, SokobanManifestAgreesWithItsDescriptor) {
  SKIP_WITHOUT_GAMES();
  // Binary mode hands the line ends to the parser unchanged, so it meets the same bytes that are
  // on disk.
  std::ifstream in(game("Sokoban-preverified.jad"), std::ios::binary);
  ASSERT_TRUE(in) << "Sokoban-preverified.jad is missing";
  // The parentheses around the first iterator are needed; without them the line would declare a
  // function and not a string.
  const std::string jad_text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The descriptor uses the same "key: value" lines as a manifest, so the manifest parser reads it
  // too.
  const std::vector<ManifestAttribute> jad = parse_manifest(jad_text);
  Result<JarInfo, std::string> got = inspect_jar_file(game("Sokoban-preverified.jar").string());
  ASSERT_TRUE(got.ok()) << got.error();
  for (const char* key : {"MIDlet-1", "MIDlet-Name", "MIDlet-Vendor", "MIDlet-Version",
                          "MicroEdition-Configuration", "MicroEdition-Profile"}) {
    SCOPED_TRACE(key);
    // Without this check a key missing from both sides would pass, since both lookups would return
    // the same marker.
    EXPECT_NE(attribute_of(jad, key), "<absent>");
    EXPECT_EQ(attribute_of(got->attributes, key), attribute_of(jad, key));
  }
  // The descriptor gives the size of the jar in bytes as decimal text, so the file's real size is
  // turned into a string for the comparison.
  EXPECT_EQ(attribute_of(jad, "MIDlet-Jar-Size"),
            std::to_string(std::filesystem::file_size(game("Sokoban-preverified.jar"))));
}

// Covers NoMidlet on a real archive through the file reader: the error text shows that the archive
// opened and its manifest was found before the jar was refused.
TEST(RealJars, ClassesJarWithoutMidletEntryIsNoGame) {
  SKIP_WITHOUT_GAMES();
  Result<JarInfo, std::string> got = inspect_jar_file(game("Sokoban-classes-no-midlet-entry.jar").string());
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "manifest has no MIDlet-1 entry (not a J2ME game)");
}

}  // namespace
}  // namespace kv
