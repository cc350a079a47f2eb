// Jar inspection: what a game jar's manifest says (suite name, vendor, version, profile,
// configuration, MIDlet entries, every main-section attribute, the suite's icon as PNG) or why
// the file is no game. Everything is read from the jar bytes in memory; only the manifest and
// the icon are inflated, each under a fixed limit, so a hostile archive costs at most
// kMaxManifestBytes plus kMaxIconBytes beyond the archive itself. Only three faults fail an
// inspection (no archive, no manifest, no MIDlet-1); every lesser defect is tolerated.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result.h"
#include "zip.h"

namespace kv {

// Bytes of the manifest that are read; the rest of a longer one is ignored (the main section
// comes first).
inline constexpr uint64_t kMaxManifestBytes = 0x100000;
// Largest icon entry, as its directory records it, that is read at all.
inline constexpr uint64_t kMaxIconBytes = 0x80000;
// Largest jar file inspect_jar_file reads into memory.
inline constexpr uint64_t kMaxJarFileBytes = 256ull * 1024 * 1024;

struct ManifestAttribute {
  std::string key;
  std::string value;
  bool operator==(const ManifestAttribute&) const = default;
};

struct MidletEntry {
  std::string name;
  std::string icon;        // path inside the jar, may be empty
  std::string class_name;  // may be empty: the runner refuses to start such an entry
  bool operator==(const MidletEntry&) const = default;
};

struct JarInfo {
  std::string name;  // MIDlet-Name, or the first MIDlet's name when that is missing or empty
  std::string vendor;
  std::string version;
  std::string profile;                        // MicroEdition-Profile
  std::string configuration;                  // MicroEdition-Configuration
  std::vector<MidletEntry> midlets;           // MIDlet-1, MIDlet-2, ... up to the first gap; never empty
  std::vector<ManifestAttribute> attributes;  // main section in file order, duplicates kept
  std::optional<std::vector<uint8_t>> icon;   // always a PNG file
};

struct JarError {
  enum class Kind { NotZip, NoManifest, NoMidlet };
  Kind kind;
  std::string reason;  // NotZip only: the zip reader's or the manifest read's text
};

// The text shown to users and returned by the bridge, e.g. "jar has no META-INF/MANIFEST.MF".
std::string jar_error_text(const JarError& error);
// The short form used in logs: NotZip(reason), NoManifest, NoMidlet.
std::string jar_error_form(const JarError& error);

// Turns a JPEG file into a PNG file, or none when it cannot be decoded or encoded. The image
// module supplies it; without one a JPEG icon gives no icon.
using JpegToPng = std::function<std::optional<std::vector<uint8_t>>(std::span<const uint8_t>)>;

Result<JarInfo, JarError> inspect_jar(SharedBytes jar, const JpegToPng& jpeg_to_png = {});
Result<JarInfo, JarError> inspect_jar_bytes(std::vector<uint8_t> jar, const JpegToPng& jpeg_to_png = {});
// Reads the whole file first, when it is a regular file of at most kMaxJarFileBytes; a read
// failure is the operating system's text ("No such file or directory", "Is a directory"), a
// pipe or device "Not a regular file", a jar that is no game the jar_error_text.
Result<JarInfo, std::string> inspect_jar_file(const std::string& path, const JpegToPng& jpeg_to_png = {});

// The attributes of a manifest's main section. Lines end at CR LF, LF or CR; a line starting
// with one space continues the previous value; keys and values are trimmed of white space.
// The application's fallback inspection has a reader of its own (parseManifest in
// app/library/jar_inspection.h) because its rules differ: there a repeated name replaces the
// earlier value, here duplicates are kept and the first one counts.
std::vector<ManifestAttribute> parse_manifest(std::string_view text);

// The entry a jar path names: the exact name without its leading slashes, else the first entry
// in archive order that equals it when ASCII letters are compared without case. Every lookup
// of the inspection goes through it.
const ZipEntryInfo* read_jar_entry(const ZipArchive& archive, std::string_view name);

}  // namespace kv
