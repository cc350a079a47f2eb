// Golden pictures of the whole drawing stack: each scene of the MIDlet in
// tests/fixtures/midlet_golden runs in its own MIDlet runner, and the first frame it publishes is
// compared pixel by pixel with tests/golden/draw/<scene>.png. With KV_UPDATE_GOLDENS=1 the test
// writes those pictures instead (look at every one before checking it in); a mismatch leaves the
// frame it got in <build>/tests/golden-actual/<scene>.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framebuffer.h"
#include "midlet.h"
#include "test_paths.h"
#include "vm/midp/image_codec.h"
#include "vm/midp/state.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Scene {
  const char* name;
  uint32_t width, height;
  int tolerance;  // per channel; text leaves room for the rasteriser's rounding, shapes none
};

void PrintTo(const Scene& s, std::ostream* out) { *out << s.name; }

constexpr Scene kScenes[] = {
    {"lines", 96, 96, 0},    {"rects", 96, 96, 0},           {"arcs", 128, 96, 0},     {"triangles", 96, 96, 0},
    {"clip", 96, 96, 0},     {"transforms", 128, 96, 0},     {"anchors", 120, 160, 0}, {"rgb", 96, 96, 0},
    {"fonts", 128, 132, 24}, {"text_anchors", 160, 160, 24}, {"layers", 96, 96, 0},
    // Scripts the embedded faces lack, drawn from the fallback faces the install script installs.
    {"cyrillic", 160, 68, 24}, {"greek", 160, 68, 24}, {"cjk", 160, 68, 24}, {"mixed", 200, 36, 24},
};

std::vector<uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool write_png(const fs::path& path, const Framebuffer& frame) {
  auto png = encode_png(frame.pixels(), frame.width(), frame.height());
  if (!png) return false;
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  return bool(out);
}

fs::path golden_path(const Scene& s) {
  return fs::path(source_dir()) / "tests/golden/draw" / (std::string(s.name) + ".png");
}

fs::path actual_path(const Scene& s) {
  return fs::path(fixtures_dir()).parent_path() / "golden-actual" / (std::string(s.name) + ".png");
}

// Runs the scene until its first complete picture is in the frame. The MIDlet logs
// "painted <scene>" at the end of its paint and the display flushes right after, so the
// picture has arrived once both the line and a flush are seen; the log keeps everything else
// the machine printed. None (with the log) when the runner fails, ends or takes too long.
std::optional<Framebuffer> draw_scene(const Scene& s, std::string& log) {
  auto made = create_midlet_runner(read_bytes(fs::path(fixtures_dir()) / "midlet_golden.jar"), s.width, s.height);
  if (!made.ok()) {
    log += made.error();
    return std::nullopt;
  }
  std::unique_ptr<MidletRunner> runner = std::move(made).value();
  set_system_property(runner->vm(), "golden.scene", s.name);
  const std::string painted = std::string("painted ") + s.name + "\n";
  auto give_up = SessionClock::now() + 30s;
  while (SessionClock::now() < give_up && !runner->finished()) {
    runner->step({});
    log += runner->take_log();
    if (auto error = runner->take_error()) {
      log += *error;
      return std::nullopt;
    }
    if (log.find(painted) != std::string::npos && midp_state(runner->vm()).frame.counter > 0) {
      Framebuffer frame(1, 1);
      runner->copy_frame(frame);
      for (size_t at; (at = log.find(painted)) != std::string::npos;) log.erase(at, painted.size());
      return frame;
    }
    auto wake = runner->next_wakeup().value_or(SessionClock::now());
    std::this_thread::sleep_until(std::min(wake, SessionClock::now() + 2ms));
  }
  log += "\n(no picture)";
  return std::nullopt;
}

std::string hex(uint32_t v) {
  std::ostringstream out;
  out << "0x" << std::hex << std::uppercase << v;
  return out.str();
}

// The pixels whose channels differ by more than the tolerance: their count and the first few.
struct Mismatch {
  size_t count = 0;
  std::string first;
};

Mismatch compare(const DecodedImage& want, const Framebuffer& got, int tolerance) {
  Mismatch m;
  for (uint32_t y = 0; y < want.height; ++y) {
    for (uint32_t x = 0; x < want.width; ++x) {
      uint32_t w = want.pixels[size_t(y) * want.width + x];
      uint32_t g = got.pixels()[size_t(y) * got.width() + x];
      bool close = true;
      for (int shift = 0; shift < 32; shift += 8) {
        int a = int((w >> shift) & 0xFF), b = int((g >> shift) & 0xFF);
        close = close && std::abs(a - b) <= tolerance;
      }
      if (close) continue;
      if (m.count++ < 8)
        m.first += "\n  (" + std::to_string(x) + ", " + std::to_string(y) + "): want " + hex(w) + ", got " + hex(g);
    }
  }
  return m;
}

class GoldenScene : public testing::TestWithParam<Scene> {};

TEST_P(GoldenScene, FrameEqualsItsCheckedInPicture) {
  const Scene& s = GetParam();
  std::string log;
  std::optional<Framebuffer> frame = draw_scene(s, log);
  ASSERT_TRUE(frame) << "scene " << s.name << " drew no picture; log:\n" << log;
  ASSERT_EQ(frame->width(), s.width);
  ASSERT_EQ(frame->height(), s.height);
  EXPECT_EQ(log, "") << "the scene printed more than its painted line";

  const char* update = std::getenv("KV_UPDATE_GOLDENS");
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(write_png(golden_path(s), *frame)) << "cannot write " << golden_path(s);
    std::cout << "wrote " << golden_path(s).string() << "\n";
    return;
  }

  std::vector<uint8_t> bytes = read_bytes(golden_path(s));
  std::optional<DecodedImage> want = bytes.empty() ? std::nullopt : decode_image(bytes);
  if (!want) {
    write_png(actual_path(s), *frame);
    FAIL() << "no usable golden picture " << golden_path(s).string() << "; run the test with KV_UPDATE_GOLDENS=1 "
           << "to make it (the frame drawn now is in " << actual_path(s).string() << ")";
  }
  if (want->width != frame->width() || want->height != frame->height()) {
    write_png(actual_path(s), *frame);
    FAIL() << "golden picture is " << want->width << "x" << want->height << ", the frame " << frame->width() << "x"
           << frame->height() << "; frame written to " << actual_path(s).string();
  }
  Mismatch m = compare(*want, *frame, s.tolerance);
  if (m.count == 0) return;
  write_png(actual_path(s), *frame);
  ADD_FAILURE() << m.count << " pixels differ from " << golden_path(s).string() << " by more than " << s.tolerance
                << " per channel; frame written to " << actual_path(s).string() << "; first:" << m.first;
}

// The transforms scene checked against the transform rule itself rather than a stored picture,
// so a golden made from a faulty copy could not pass: every pixel of the whole image (at
// (4, 4) of its cell) and of its right half (at (4, 26)) comes from the source pixel (u, v)
// that the rule names. The source is 16 x 10 quarters, red, green, blue, yellow, with black at
// (0, 0).
uint32_t quarters_pixel(int32_t u, int32_t v) {
  if (u == 0 && v == 0) return 0xFF000000;
  if (v < 5) return u < 8 ? 0xFFE02020 : 0xFF20A020;
  return u < 8 ? 0xFF2040E0 : 0xFFE0C000;
}

// The transform rule for a placed pixel (px, py) of an sw x sh region: the turned transforms
// read (py, px) instead of (px, py), then u counts from the right and v from the bottom where
// flipped.
struct TransformRule {
  const char* name;
  bool turned, flip_u, flip_v;
};
constexpr TransformRule kTransformRules[] = {
    {"TRANS_NONE", false, false, false},         {"TRANS_MIRROR_ROT180", false, false, true},
    {"TRANS_MIRROR", false, true, false},        {"TRANS_ROT180", false, true, true},
    {"TRANS_MIRROR_ROT270", true, false, false}, {"TRANS_ROT90", true, false, true},
    {"TRANS_ROT270", true, true, false},         {"TRANS_MIRROR_ROT90", true, true, true},
};

TEST(GoldenTransforms, EveryPlacedPixelComesFromTheSourcePixelTheTransformNames) {
  std::string log;
  std::optional<Framebuffer> frame = draw_scene({"transforms", 128, 96, 0}, log);
  ASSERT_TRUE(frame) << log;
  EXPECT_EQ(log, "");
  struct Region {
    int32_t sx, sw, top;
  };
  constexpr Region kRegions[] = {{0, 16, 4}, {8, 8, 26}};
  for (int t = 0; t < 8; ++t) {
    const TransformRule& rule = kTransformRules[t];
    for (const Region& r : kRegions) {
      SCOPED_TRACE(testing::Message() << rule.name << ", region from x " << r.sx);
      const int32_t sh = 10;
      const int32_t placed_w = rule.turned ? sh : r.sw, placed_h = rule.turned ? r.sw : sh;
      const int32_t left = 32 * (t % 4) + 4, top = 48 * (t / 4) + r.top;
      int wrong = 0;
      for (int32_t py = 0; py < placed_h; ++py) {
        for (int32_t px = 0; px < placed_w; ++px) {
          int32_t u = rule.turned ? py : px, v = rule.turned ? px : py;
          if (rule.flip_u) u = r.sw - 1 - u;
          if (rule.flip_v) v = sh - 1 - v;
          uint32_t want = quarters_pixel(r.sx + u, v);
          uint32_t got = frame->pixels()[size_t(top + py) * frame->width() + size_t(left + px)];
          if (got != want && wrong++ < 4)
            ADD_FAILURE() << "(" << px << ", " << py << "): want " << hex(want) << ", got " << hex(got);
        }
      }
      // Just past the block the cell is still white.
      EXPECT_EQ(frame->pixels()[size_t(top) * frame->width() + size_t(left + placed_w)], 0xFFFFFFFFu);
      EXPECT_EQ(frame->pixels()[size_t(top + placed_h) * frame->width() + size_t(left)], 0xFFFFFFFFu);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenScene, testing::ValuesIn(kScenes),
                         [](const testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv::test
