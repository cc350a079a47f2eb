// Real game jars built by other people run in a session: each one starts without an error,
// delivers frames that show a picture (not one flat colour), and takes keys; the commands of
// their canvases are reached through the soft keys. The last frame of each game is written as
// PNG under the build folder so a person can look at it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "midlet.h"
#include "session.h"
#include "test_paths.h"
#include "vm/midp/image_codec.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct LastFrame {
  std::mutex lock;
  std::vector<uint32_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t count = 0;

  void take(const Framebuffer& frame) {
    std::lock_guard<std::mutex> guard(lock);
    pixels = frame.pixels();
    width = frame.width();
    height = frame.height();
    ++count;
  }
  size_t colours() {
    std::lock_guard<std::mutex> guard(lock);
    return std::set<uint32_t>(pixels.begin(), pixels.end()).size();
  }
  std::vector<uint32_t> copy() {
    std::lock_guard<std::mutex> guard(lock);
    return pixels;
  }
};

// A 240 x 320 session of the game at 30 frames per second whose frames go to `frame`.
std::unique_ptr<GameSession> start_game(const std::vector<uint8_t>& jar, std::shared_ptr<LastFrame> frame) {
  auto session = GameSession::spawn(
      [jar](uint32_t w, uint32_t h) -> Result<std::unique_ptr<GameRunner>> {
        auto runner = create_midlet_runner(jar, w, h);
        if (!runner) return Err{runner.error()};
        return std::unique_ptr<GameRunner>(std::move(runner.value()));
      },
      240, 320, 30);
  session->set_frame_sink([frame](const Framebuffer& f) { frame->take(f); });
  return session;
}

// Generous: a loaded machine or a sanitizer build starts a game slowly.
void wait_for_picture(LastFrame& frame) {
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (frame.colours() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
}

class RealGame : public testing::TestWithParam<const char*> {};

TEST_P(RealGame, RunsInASessionAndShowsAPicture) {
  std::string jar_path = test::shared_games_dir() + "/" + GetParam();
  if (!std::filesystem::exists(jar_path)) GTEST_SKIP() << "no shared games folder: " << jar_path;
  std::vector<uint8_t> jar = read_file(jar_path);

  auto frame = std::make_shared<LastFrame>();
  auto session = start_game(jar, frame);

  wait_for_picture(*frame);
  ASSERT_GE(frame->colours(), 2u) << "no picture; log:\n" << session->take_log();
  std::vector<uint32_t> before = frame->copy();

  // Keys reach the game: in Sokoban the player walks (the picture changes); the others must
  // take the same keys and keep running.
  for (int32_t key : {-4, -2, -5, 54}) {
    session->post(KeyDown{key});
    std::this_thread::sleep_for(60ms);
    session->post(KeyUp{key});
    std::this_thread::sleep_for(60ms);
  }
  std::this_thread::sleep_for(500ms);

  SessionStats stats = session->stats();
  EXPECT_TRUE(stats.running) << session->take_log();
  EXPECT_FALSE(stats.error.has_value()) << *stats.error << "\n" << session->take_log();
  EXPECT_EQ(stats.last_key, 54);
  EXPECT_GE(stats.frames_delivered, 1u);

  std::vector<uint32_t> after = frame->copy();
  if (std::string(GetParam()) == "Sokoban-preverified.jar") {
    EXPECT_NE(before, after) << "the keys moved nothing";
  }
  std::filesystem::path out = std::filesystem::path(test::fixtures_dir()).parent_path() / "real-games";
  std::filesystem::create_directories(out);
  if (auto png = encode_png(after, frame->width, frame->height)) {
    std::ofstream(out / (std::string(GetParam()) + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  }
  session->stop();
  EXPECT_FALSE(session->stats().running);
}

// OpenTTY is a terminal built of a Form with a command field: typed characters go into the
// field and the left soft key ("Send") runs the command, which prints its answer into the form.
TEST(SharedGamesOpenTty, TypedCommandRunsAndItsAnswerIsShown) {
  std::string jar_path = test::shared_games_dir() + "/OpenTTY-1.0.jar";
  if (!std::filesystem::exists(jar_path)) GTEST_SKIP() << "no shared games folder: " << jar_path;
  std::vector<uint8_t> jar = read_file(jar_path);
  auto frame = std::make_shared<LastFrame>();
  auto session = start_game(jar, frame);
  wait_for_picture(*frame);
  ASSERT_GE(frame->colours(), 2u) << session->take_log();
  std::this_thread::sleep_for(300ms);
  std::vector<uint32_t> before = frame->copy();

  for (char32_t c : std::u32string(U"help")) session->post(TypeChar{c});
  // The four characters may reach the picture over several frames on a loaded machine: wait
  // for a change, then for the picture to hold still.
  auto typed_deadline = std::chrono::steady_clock::now() + 10s;
  while (frame->copy() == before && std::chrono::steady_clock::now() < typed_deadline) {
    std::this_thread::sleep_for(20ms);
  }
  std::vector<uint32_t> typed = frame->copy();
  for (auto still = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < still;) {
    std::this_thread::sleep_for(300ms);
    std::vector<uint32_t> now = frame->copy();
    if (now == typed) break;
    typed = std::move(now);
  }
  EXPECT_NE(typed, before) << "the typed text did not appear";
  session->post(KeyDown{-6});
  session->post(KeyUp{-6});
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (frame->copy() == typed && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_NE(frame->copy(), typed) << "the command's answer did not appear";
  SessionStats stats = session->stats();
  EXPECT_TRUE(stats.running);
  EXPECT_EQ(stats.typed_text, "help");
  EXPECT_FALSE(stats.error.has_value());
  session->stop();
}

// The soft-key bar painted over the bottom of a canvas with commands, 240 x 320 light palette.
constexpr uint32_t kSoftLine = 0xFFDCE9E0, kSoftBg = 0xFFFFFFFF;
constexpr uint32_t kBarTop = 296;

void press(GameSession& session, int32_t key) {
  session.post(KeyDown{key});
  std::this_thread::sleep_for(40ms);
  session.post(KeyUp{key});
  std::this_thread::sleep_for(40ms);
}

// Waits until the frame differs from `from`, then until it holds still for a moment.
std::vector<uint32_t> next_picture(LastFrame& frame, const std::vector<uint32_t>& from) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (frame.copy() == from && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(200ms);
  return frame.copy();
}

// The picture above the soft-key bar, and the bar.
std::vector<uint32_t> above_bar(const std::vector<uint32_t>& pixels) {
  return {pixels.begin(), pixels.begin() + std::min<size_t>(pixels.size(), 240 * kBarTop)};
}
std::vector<uint32_t> bar(const std::vector<uint32_t>& pixels) {
  return {pixels.begin() + std::min<size_t>(pixels.size(), 240 * kBarTop), pixels.end()};
}

// Waits until the bar shows the labels it has in `closed` again, that is until the menu has
// closed, and returns that frame.
std::vector<uint32_t> menu_closed(LastFrame& frame, const std::vector<uint32_t>& closed) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (bar(frame.copy()) != bar(closed) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(200ms);
  return frame.copy();
}

// Pixels of the bar's row band [x0, x1) that are neither its background nor its top line: text.
size_t bar_ink(const std::vector<uint32_t>& pixels, uint32_t x0, uint32_t x1) {
  size_t n = 0;
  for (uint32_t y = kBarTop + 1; y < 320; ++y)
    for (uint32_t x = x0; x < x1; ++x) n += pixels[size_t(y) * 240 + x] != kSoftBg;
  return n;
}

// Sokoban puts Undo on the right soft key and its six other commands behind "Menu" in
// priority order: Start Over, Next Level, Previous Level, Change Level, Show Scores, Exit.
TEST(SharedGamesSokoban, TheCommandMenuOpensAndNextLevelShowsTheNextLevel) {
  std::string jar_path = test::shared_games_dir() + "/Sokoban-preverified.jar";
  if (!std::filesystem::exists(jar_path)) GTEST_SKIP() << "no shared games folder: " << jar_path;
  auto frame = std::make_shared<LastFrame>();
  auto session = start_game(read_file(jar_path), frame);
  wait_for_picture(*frame);
  ASSERT_GE(frame->colours(), 2u) << session->take_log();
  std::vector<uint32_t> level1 = next_picture(*frame, {});
  ASSERT_EQ(level1.size(), 240u * 320u);
  EXPECT_EQ(level1[size_t(kBarTop) * 240 + 120], kSoftLine);
  EXPECT_GT(bar_ink(level1, 0, 80), 0u);     // "Menu"
  EXPECT_GT(bar_ink(level1, 160, 240), 0u);  // "Undo"

  press(*session, -6);
  std::vector<uint32_t> menu = next_picture(*frame, level1);
  EXPECT_NE(above_bar(menu), above_bar(level1)) << "no menu over the level";
  EXPECT_NE(bar(menu), bar(level1)) << "the soft keys do not serve the menu";
  press(*session, -2);
  press(*session, -5);
  std::vector<uint32_t> level2 = menu_closed(*frame, level1);
  EXPECT_EQ(bar(level2), bar(level1));
  EXPECT_NE(above_bar(level2), above_bar(level1)) << "the level did not change";
  EXPECT_NE(above_bar(level2), above_bar(menu));

  // Previous Level, third in the menu, brings back the first level's picture.
  press(*session, -6);
  press(*session, -2);
  press(*session, -2);
  press(*session, -5);
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (frame->copy() != level1 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(frame->copy(), level1) << session->take_log();
  SessionStats stats = session->stats();
  EXPECT_TRUE(stats.running);
  EXPECT_FALSE(stats.error.has_value());
  session->stop();
}

// Stars puts Exit on the right soft key and Options and About behind "Menu"; Exit ends it.
TEST(SharedGamesStars, ShowsItsSoftKeysAndItsExitEndsTheMidlet) {
  std::string jar_path = test::shared_games_dir() + "/Stars.jar";
  if (!std::filesystem::exists(jar_path)) GTEST_SKIP() << "no shared games folder: " << jar_path;
  auto frame = std::make_shared<LastFrame>();
  auto session = start_game(read_file(jar_path), frame);
  wait_for_picture(*frame);
  ASSERT_GE(frame->colours(), 2u) << session->take_log();
  std::vector<uint32_t> shown = frame->copy();
  ASSERT_EQ(shown.size(), 240u * 320u);
  EXPECT_EQ(shown[size_t(kBarTop) * 240 + 120], kSoftLine);
  EXPECT_GT(bar_ink(shown, 0, 80), 0u);     // "Menu"
  EXPECT_GT(bar_ink(shown, 160, 240), 0u);  // "Exit"
  EXPECT_EQ(bar_ink(shown, 80, 160), 0u);

  press(*session, -7);
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!session->stats().finished && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  SessionStats stats = session->stats();
  EXPECT_TRUE(stats.finished) << session->take_log();
  EXPECT_FALSE(stats.running);
  EXPECT_FALSE(stats.error.has_value());
  session->stop();
}

INSTANTIATE_TEST_SUITE_P(SharedGames, RealGame,
                         testing::Values("Stars.jar", "Sokoban-preverified.jar", "OpenTTY-1.0.jar"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find_first_of(".-"));
                         });

}  // namespace
}  // namespace kv
