// A game of ours fetches a page over HTTP while it plays headless through kvplay: a server on
// loopback answers, the game's log shows the page's first line, and the last frame has that
// line drawn in black on white. The server's address reaches the game through its manifest,
// written into a copy of the fixture jar.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <png.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "test_paths.h"

namespace {

namespace fs = std::filesystem;

// Answers every request with one small page until stopped.
class PageServer {
 public:
  PageServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~PageServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string got;
      char buf[1024];
      while (got.find("\r\n\r\n") == std::string::npos && !stop_) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 20) <= 0) continue;
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, size_t(n));
      }
      std::string page = "Xin chao kavrilo\nsecond line\n";
      std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page;
      (void)::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }

  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string run_output(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

TEST(KvPlayNet, GameFetchesAPageAndDrawsItsFirstLine) {
  PageServer server;
  fs::path dir = fs::temp_directory_path() / ("kv-fetch-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy(fs::path(KV_FIXTURES) / "midlet_fetch", dir / "jar", fs::copy_options::recursive);
  {
    std::ofstream manifest(dir / "jar" / "META-INF" / "MANIFEST.MF", std::ios::app);
    manifest << "Fetch-Url: http://127.0.0.1:" << server.port() << "/page\n";
  }
  std::string jar = (dir / "fetch.jar").string();
  ASSERT_EQ(std::system(("'" KV_MKJAR "' '" + (dir / "jar").string() + "' '" + jar + "'").c_str()), 0);
  std::string out = run_output("'" KV_KVPLAY "' --core '" KV_CORE_LIBRARY "' --size 128x64 --seconds 3 --out '" +
                               (dir / "frames").string() + "' '" + jar + "'");
  EXPECT_NE(out.find("first line 200: Xin chao kavrilo\n"), std::string::npos) << out;

  fs::path last;
  for (const auto& e : fs::directory_iterator(dir / "frames")) {
    if (last.empty() || e.path().filename() > last.filename()) last = e.path();
  }
  ASSERT_FALSE(last.empty());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, last.c_str()));
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr));
  // Text in the top rows, white elsewhere: some dark pixels near the top, none at the bottom.
  auto dark_in_rows = [&](uint32_t from, uint32_t to) {
    size_t dark = 0;
    for (uint32_t y = from; y < to && y < image.height; ++y) {
      for (uint32_t x = 0; x < image.width; ++x) {
        const uint8_t* p = &px[(size_t(y) * image.width + x) * 4];
        if (p[0] < 80 && p[1] < 80 && p[2] < 80) ++dark;
      }
    }
    return dark;
  };
  EXPECT_EQ(image.width, 128u);
  EXPECT_GT(dark_in_rows(0, 24), 20u);
  EXPECT_EQ(dark_in_rows(40, 64), 0u);
  fs::remove_all(dir);
}

}  // namespace
