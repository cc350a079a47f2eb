#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "vm/midp/record_store_io.h"

namespace kv::record_io {
namespace {

std::string error_text(int code) { return std::strerror(code); }

// Closes on every path out; the result of an explicit close() is still read where it matters.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

}  // namespace

std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& path, uint64_t max_bytes) {
  // Non-blocking, so a FIFO placed under the name cannot stall the session thread.
  Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (f.fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (st.st_size < 0 || uint64_t(st.st_size) > max_bytes) return std::nullopt;
  std::vector<uint8_t> bytes(size_t(st.st_size));
  size_t have = 0;
  // The file may change under us: read to its end, never beyond the bound.
  for (;;) {
    if (have == bytes.size()) {
      if (bytes.size() >= max_bytes) {
        uint8_t probe;
        ssize_t n = ::read(f.fd, &probe, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 0) return std::nullopt;
        break;
      }
      bytes.resize(size_t(std::min<uint64_t>(max_bytes, uint64_t(bytes.size()) * 2 + 4096)));
    }
    ssize_t n = ::read(f.fd, bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    have += size_t(n);
  }
  bytes.resize(have);
  return bytes;
}

std::optional<std::string> write_file_synced(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  Fd f{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600)};
  if (f.fd < 0) return error_text(errno);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(f.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return error_text(errno);
    }
    if (n == 0) return std::string("failed to write whole buffer");
    done += size_t(n);
  }
  if (::fsync(f.fd) != 0) return error_text(errno);
  // A failed close may be a late write error; the file must not count as saved then.
  if (::close(f.release()) != 0) return error_text(errno);
  return std::nullopt;
}

void sync_folder(const std::filesystem::path& folder) {
  Fd f{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (f.fd >= 0) (void)::fsync(f.fd);
}

FileFacts file_facts(const std::filesystem::path& path, bool follow_links) {
  struct stat st {};
  int r = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (r != 0) {
    // A dangling link still occupies the name.
    struct stat lst {};
    return FileFacts{false, ::lstat(path.c_str(), &lst) == 0, 0, 0};
  }
  FileFacts facts;
  facts.exists = true;
  facts.regular = S_ISREG(st.st_mode);
  facts.size = st.st_size < 0 ? 0 : uint64_t(st.st_size);
  facts.modified_ms = int64_t(st.st_mtim.tv_sec) * 1000 + int64_t(st.st_mtim.tv_nsec) / 1'000'000;
  return facts;
}

}  // namespace kv::record_io
