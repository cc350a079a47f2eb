#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "file_read.h"

namespace kv {
namespace {

std::string system_text(int code) { return std::strerror(code); }

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string file_too_large_text(uint64_t max_bytes) {
  return "file is larger than " + std::to_string(max_bytes) + " bytes";
}

Result<std::vector<uint8_t>> read_regular_file(const std::string& path, uint64_t max_bytes) {
  // The name is looked at before it is opened: opening a pipe blocks until a writer comes,
  // and opening some devices does something. The open itself does not block either, and what
  // was opened is looked at again, in case the name was replaced in between.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return err(system_text(errno));
  if (S_ISDIR(st.st_mode)) return err(system_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return err(std::string(kNotRegularFile));
  Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (f.fd < 0) return err(system_text(errno));
  if (::fstat(f.fd, &st) != 0) return err(system_text(errno));
  if (S_ISDIR(st.st_mode)) return err(system_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return err(std::string(kNotRegularFile));
  if (st.st_size < 0 || uint64_t(st.st_size) > max_bytes) return err(file_too_large_text(max_bytes));

  std::vector<uint8_t> bytes(size_t(st.st_size));
  size_t have = 0;
  // The file may grow or shrink while it is read: read to its end, never past the limit.
  for (;;) {
    if (have == bytes.size()) {
      if (bytes.size() >= max_bytes) {
        uint8_t probe;
        ssize_t n = ::read(f.fd, &probe, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return err(system_text(errno));
        if (n > 0) return err(file_too_large_text(max_bytes));
        break;
      }
      bytes.resize(size_t(std::min<uint64_t>(max_bytes, uint64_t(bytes.size()) * 2 + 65536)));
    }
    ssize_t n = ::read(f.fd, bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(system_text(errno));
    }
    if (n == 0) break;
    have += size_t(n);
  }
  bytes.resize(have);
  return bytes;
}

}  // namespace kv
