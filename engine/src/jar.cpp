/*
 * Reads a game's description out of a jar held in memory. Control runs from the file or byte forms
 * into inspect_jar, which opens the archive, finds and decodes the manifest, parses it into
 * attributes, derives the MIDlet list and the descriptive fields from them, and looks for an icon
 * last. The order matters, since each stage uses the result of the one before. Archive and
 * manifest failures end the inspection with an error, while an icon that cannot be had just stays
 * unset.
 */
#include "jar.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <system_error>
#include <unordered_map>

#include "file_read.h"
#include "vm/text.h"

namespace kv {
namespace {

constexpr std::string_view kManifestName = "META-INF/MANIFEST.MF";
// Bit 0 of a zip entry's general purpose flags; the other flag bits are not looked at here.
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint8_t kPngSignature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Only A to Z change, whatever the locale, so bytes of multi-byte UTF-8 characters pass through
// untouched.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Length of the Unicode White_Space character that `s` begins (or, with at_end, ends) with; 0
// for none. The text is valid UTF-8 here, so matching the encoded forms is enough.
size_t space_length(std::string_view s, bool at_end) {
  // Entries differ in length, from one byte for a tab to three for U+3000, which is why the caller
  // is given a byte count to remove. No encoded form here is the start or end of another, so the
  // order of the table does not matter.
  static constexpr std::string_view kSpaces[] = {
      " ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u0085", "\u00A0", "\u1680",
      "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
      "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
  for (std::string_view sp : kSpaces) {
    if (at_end ? s.ends_with(sp) : s.starts_with(sp)) return sp.size();
  }
  return 0;
}

// Returns a view into the caller's text, not a copy, so the result must be stored as a string
// before that text goes away. Text of nothing but white space becomes empty, which ends both
// loops.
std::string_view trim(std::string_view s) {
  while (size_t n = space_length(s, false)) s.remove_prefix(n);
  while (size_t n = space_length(s, true)) s.remove_suffix(n);
  return s;
}

// First attribute of that key, ASCII case aside; null when there is none.
const std::string* attribute(const std::vector<ManifestAttribute>& attributes, std::string_view key) {
  for (const ManifestAttribute& a : attributes) {
    if (ascii_iequal(a.key, key)) return &a.value;
  }
  return nullptr;
}

// A missing attribute and one with an empty value look the same to the caller, and inspect_jar
// gives both the same fallback.
std::string attribute_or_empty(const std::vector<ManifestAttribute>& attributes, std::string_view key) {
  const std::string* v = attribute(attributes, key);
  return v ? *v : std::string();
}

// Name, icon path and class: the class keeps any further commas.
MidletEntry split_midlet(std::string_view value) {
  // "Chess, /i.png, a.Main" gives name "Chess", icon "/i.png" and class "a.Main". With fewer
  // commas the remaining fields stay empty, and it is still an entry.
  MidletEntry e;
  size_t first = value.find(',');
  e.name = trim(value.substr(0, first));
  if (first == std::string_view::npos) return e;
  value.remove_prefix(first + 1);
  size_t second = value.find(',');
  e.icon = trim(value.substr(0, second));
  if (second == std::string_view::npos) return e;
  e.class_name = trim(value.substr(second + 1));
  return e;
}

// MIDlet-1, MIDlet-2, ... up to the first missing number. The keys are indexed once, so a
// manifest of many numbered entries costs linear time, not quadratic.
std::vector<MidletEntry> midlet_entries(const std::vector<ManifestAttribute>& attributes) {
  // The map points at values inside the attributes vector, which must therefore stay unchanged
  // until the entries are built.
  std::unordered_map<std::string, const std::string*> numbered;
  for (const ManifestAttribute& a : attributes) {
    // The length test demands something after the seven-character prefix. Keys such as MIDlet-Name
    // are indexed too, but the numbered lookups below never ask for them.
    if (a.key.size() > 7 && ascii_iequal(std::string_view(a.key).substr(0, 7), "midlet-")) {
      numbered.emplace(ascii_lowered(a.key), &a.value);  // the first in file order stays
    }
  }
  std::vector<MidletEntry> out;
  // With MIDlet-1, MIDlet-2 and MIDlet-4 present, the loop stops at 3 and returns two entries.
  // Numbers are matched as text, so MIDlet-01 does not count as MIDlet-1.
  for (size_t n = 1;; ++n) {
    auto it = numbered.find("midlet-" + std::to_string(n));
    if (it == numbered.end()) break;
    out.push_back(split_midlet(*it->second));
  }
  return out;
}

bool begins_with(const std::vector<uint8_t>& bytes, std::span<const uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Gives PNG bytes as they are and passes a JPEG through the converter; other formats give none.
// Only the leading signature is checked, so a PNG that is damaged further on is still returned.
std::optional<std::vector<uint8_t>> icon_png(const ZipArchive& zip, std::string_view path,
                                             const JpegToPng& jpeg_to_png) {
  const ZipEntryInfo* entry = read_jar_entry(zip, path);
  if (!entry) return std::nullopt;
  std::optional<std::vector<uint8_t>> bytes = zip.read(*entry, kMaxIconBytes);
  if (!bytes) return std::nullopt;
  if (begins_with(*bytes, kPngSignature)) return bytes;
  static constexpr uint8_t kJpegStart[] = {0xFF, 0xD8, 0xFF};
  // An empty std::function tests false, so this check also prevents calling a converter that was
  // not supplied.
  if (!begins_with(*bytes, kJpegStart) || !jpeg_to_png) return std::nullopt;
  std::optional<std::vector<uint8_t>> png = jpeg_to_png(*bytes);
  // The converter comes from the caller, so its output has to show the PNG signature too; that
  // keeps the promise that a stored icon is a PNG file.
  if (!png || !begins_with(*png, kPngSignature)) return std::nullopt;
  return png;
}

}  // namespace

std::string jar_error_text(const JarError& error) {
  switch (error.kind) {
    case JarError::Kind::NotZip:
      return "file is not a valid jar/zip: " + error.reason;
    case JarError::Kind::NoManifest:
      return "jar has no META-INF/MANIFEST.MF";
    case JarError::Kind::NoMidlet:
      return "manifest has no MIDlet-1 entry (not a J2ME game)";
  }
  return {};
}

std::string jar_error_form(const JarError& error) {
  switch (error.kind) {
    case JarError::Kind::NotZip:
      return "NotZip(" + error.reason + ")";
    case JarError::Kind::NoManifest:
      return "NoManifest";
    case JarError::Kind::NoMidlet:
      return "NoMidlet";
  }
  // Reached only if kind holds a value outside the enumeration.
  return {};
}

std::vector<ManifestAttribute> parse_manifest(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte order mark is no key
  std::vector<ManifestAttribute> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    if (end == std::string_view::npos) {
      pos = text.size();
    } else {
      // Steps over CR LF as one line end. Counting it as two would produce an empty line after the
      // first attribute and end the main section there.
      pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    if (line.empty()) {
      // Blank lines ahead of the first attribute are skipped; only one that follows an attribute
      // closes the section.
      if (!out.empty()) break;  // the end of the main section
      continue;
    }
    if (line.front() == ' ') {
      // Only the one marker space is removed, so further spaces belong to the value. A
      // continuation with no attribute before it is dropped.
      if (!out.empty()) out.back().value.append(line.substr(1));
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // The split is at the first colon, so a value may contain more of them. The value is kept
    // untrimmed for now because continuation lines may still be added to it.
    out.push_back({std::string(trim(line.substr(0, colon))), std::string(line.substr(colon + 1))});
  }
  // Trimming waits until the values are whole: "Space " continued by "Game" must become "Space
  // Game", and trimming line by line would lose the space between them.
  for (ManifestAttribute& a : out) a.value = std::string(trim(a.value));
  return out;
}

const ZipEntryInfo* read_jar_entry(const ZipArchive& archive, std::string_view name) {
  while (name.starts_with('/')) name.remove_prefix(1);
  // The exact name wins even when an entry differing only in case comes earlier in the archive;
  // the linear scan runs only when that lookup fails.
  if (const ZipEntryInfo* exact = archive.find(name)) return exact;
  for (const ZipEntryInfo& e : archive.entries()) {
    if (ascii_iequal(e.name, name)) return &e;
  }
  return nullptr;
}

Result<JarInfo, JarError> inspect_jar(SharedBytes jar, const JpegToPng& jpeg_to_png) {
  // A null pointer is treated as an empty file, so the zip reader decides the outcome and nothing
  // below has to test for null.
  if (!jar) jar = std::make_shared<const std::vector<uint8_t>>();
  Result<ZipArchive> opened = ZipArchive::open(jar);
  if (!opened) return Err{JarError{JarError::Kind::NotZip, opened.error()}};
  const ZipArchive& zip = *opened;

  const ZipEntryInfo* manifest = read_jar_entry(zip, kManifestName);
  // An entry that no reader could open (encrypted, unknown method) counts as absent; one that
  // opens but does not read back is a damaged archive.
  if (!manifest || (manifest->flags & kFlagEncrypted) ||
      (manifest->method != kMethodStored && manifest->method != kMethodDeflated)) {
    return Err{JarError{JarError::Kind::NoManifest, {}}};
  }
  // A manifest over the limit is read only up to it instead of being refused, so a huge one still
  // yields its first attributes.
  std::optional<std::vector<uint8_t>> raw = manifest->uncompressed_size > kMaxManifestBytes
                                                ? zip.read_head(*manifest, kMaxManifestBytes)
                                                : zip.read(*manifest, kMaxManifestBytes);
  if (!raw) return Err{JarError{JarError::Kind::NotZip, "damaged entry " + manifest->name}};

  JarInfo info;
  // The bytes are made valid UTF-8 before parsing because trim matches encoded characters. This
  // also covers a character cut in half at the read limit.
  info.attributes =
      parse_manifest(utf8_lossy(std::string_view(reinterpret_cast<const char*>(raw->data()), raw->size())));
  // The attributes own copies of their text, so the raw manifest, up to a mebibyte, can be freed
  // before the icon is read.
  raw.reset();
  info.midlets = midlet_entries(info.attributes);
  if (info.midlets.empty()) return Err{JarError{JarError::Kind::NoMidlet, {}}};

  info.name = attribute_or_empty(info.attributes, "MIDlet-Name");
  // midlets is known not to be empty here, so front is valid; the name it gives may itself be
  // empty.
  if (info.name.empty()) info.name = info.midlets.front().name;
  info.vendor = attribute_or_empty(info.attributes, "MIDlet-Vendor");
  info.version = attribute_or_empty(info.attributes, "MIDlet-Version");
  info.profile = attribute_or_empty(info.attributes, "MicroEdition-Profile");
  info.configuration = attribute_or_empty(info.attributes, "MicroEdition-Configuration");

  std::string icon_path = attribute_or_empty(info.attributes, "MIDlet-Icon");
  if (icon_path.empty()) {
    // Without a suite icon, the first MIDlet that names one supplies the path. This goes by the
    // path alone: if the chosen entry turns out to be missing or unusable, no other MIDlet's icon
    // is tried.
    auto with_icon = std::find_if(info.midlets.begin(), info.midlets.end(),
                                  [](const MidletEntry& m) { return !m.icon.empty(); });
    if (with_icon != info.midlets.end()) icon_path = with_icon->icon;
  }
  if (!icon_path.empty()) info.icon = icon_png(zip, icon_path, jpeg_to_png);
  return info;
}

Result<JarInfo, JarError> inspect_jar_bytes(std::vector<uint8_t> jar, const JpegToPng& jpeg_to_png) {
  return inspect_jar(std::make_shared<const std::vector<uint8_t>>(std::move(jar)), jpeg_to_png);
}

// Brings read failures and inspection failures down to one plain text, so callers of this form
// cannot tell the kinds apart except by wording.
Result<JarInfo, std::string> inspect_jar_file(const std::string& path, const JpegToPng& jpeg_to_png) {
  Result<std::vector<uint8_t>> bytes = read_regular_file(path, kMaxJarFileBytes);
  if (!bytes) return err(bytes.error());
  Result<JarInfo, JarError> info = inspect_jar_bytes(std::move(bytes).value(), jpeg_to_png);
  if (!info) return err(jar_error_text(info.error()));
  return std::move(info).value();
}

}  // namespace kv
