// Reading a whole file that a user, a caller or a game names, which may be anything: only a
// regular file is read. A named pipe, a device or a folder is refused at once, before anything
// could block or stream without end, and no file yields more than the caller's limit. One
// implementation per system (file_read_posix.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "result.h"

namespace kv {

// The refusal texts besides the system's own ("No such file or directory", "Is a directory").
inline constexpr const char* kNotRegularFile = "Not a regular file";
// "file is larger than N bytes".
std::string file_too_large_text(uint64_t max_bytes);

// The file's bytes; the error is the system's text or one of the texts above. A symbolic link
// to a regular file is read.
Result<std::vector<uint8_t>> read_regular_file(const std::string& path, uint64_t max_bytes);

}  // namespace kv
