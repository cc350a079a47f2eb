// Where the text module finds faces for the characters that the embedded faces lack: the
// system's fonts, asked through the platform's font service. One implementation per system
// (font_files_posix.cpp, over fontconfig). Every function may be called from any thread;
// each answer is the same for the life of the process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv {

// A face inside a font file (a collection holds several, by index).
struct FontFile {
  std::string path;
  int32_t index = 0;
  bool operator==(const FontFile&) const = default;
};

// The faces tried first, in order, for the weight: a fixed choice, so that text looks the same
// on every machine that has them. Faces the system does not have are left out.
std::vector<FontFile> preferred_fallback_fonts(bool bold);

// Some face of the system that has the code point, best match for the weight first; none when
// no face has it.
std::optional<FontFile> fallback_font_for(uint32_t code_point, bool bold);

}  // namespace kv
