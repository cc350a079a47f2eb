// Built-in screens through the bridge, exactly as the application drives them: host-drawn
// screens switched on, ui_screen polled with the last serial seen, each image fetched once
// with ui_image, the user's choices sent with ui_action. The game is tests/fixtures/midlet_ui.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "core_client.h"
#include "test_paths.h"

namespace kv::test {
namespace {

using testing::HasSubstr;

constexpr int32_t kUiSoft = 1, kUiSelect = 2, kUiText = 4;

struct Screen {
  uint32_t serial = 0;
  std::string json;
};

// One poll: none when nothing changed since `serial`.
std::optional<Screen> poll(uint64_t h, uint32_t serial) {
  Bytes m = core().sync_on(h, KV_FN_ui_screen, args([&](wire::Writer& a) { a.u32(serial); }));
  wire::Reader r(m, "ui_screen");
  EXPECT_EQ(r.byte("kind"), 0);
  if (!r.presence("screen")) return std::nullopt;
  Screen s;
  s.serial = r.u32("serial");
  s.json = r.text("json");
  r.finish();
  return s;
}

// Polls until the screen changes from `last`, as the play window does.
Screen next_screen(uint64_t h, const Screen& last) {
  // Generous: a loaded machine or a sanitizer build starts the game slowly.
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < give_up) {
    if (auto s = poll(h, last.serial)) return *s;
    std::this_thread::sleep_for(10ms);
  }
  ADD_FAILURE() << "no new screen after serial " << last.serial;
  return last;
}

std::optional<Bytes> image(uint64_t h, uint32_t id) {
  Bytes m = core().sync_on(h, KV_FN_ui_image, args([&](wire::Writer& a) { a.u32(id); }));
  wire::Reader r(m, "ui_image");
  EXPECT_EQ(r.byte("kind"), 0);
  if (!r.presence("png")) return std::nullopt;
  Bytes png = r.bytes("png");
  r.finish();
  return png;
}

Bytes action(uint64_t h, int32_t code, int32_t a, int32_t b, std::optional<std::string> text = std::nullopt) {
  return core().sync_on(h, KV_FN_ui_action, args([&](wire::Writer& w) {
    w.i32(code);
    w.i32(a);
    w.i32(b);
    w.presence(text.has_value());
    if (text) w.text(*text);
  }));
}

TEST(ScreenBridge, ScreensArePolledImagesFetchedOnceAndActionsReachTheGame) {
  EXPECT_EQ(core().sync(KV_FN_ui_set_native, args([](wire::Writer& a) { a.boolean(true); })), kUnit);
  Bytes started = core().wait(core().async(KV_FN_GameSession_start, args([](wire::Writer& a) {
    a.text(fixtures_dir() + "/midlet_ui.jar");
    a.text("");
    a.u32(240);
    a.u32(320);
    a.u32(60);
  })));
  wire::Reader sr(started, "start");
  ASSERT_EQ(sr.byte("kind"), 0);
  const uint64_t h = sr.u64("handle");

  // A slow start may first publish an update without a screen (the display withdrawing the
  // JSON before the first List is shown); the play window simply polls on.
  Screen list = next_screen(h, {});
  while (list.json.empty() && !testing::Test::HasFailure()) list = next_screen(h, list);
  // The switch is read when the session makes its game; later sessions of this process draw
  // their own screens again.
  EXPECT_EQ(core().sync(KV_FN_ui_set_native, args([](wire::Writer& a) { a.boolean(false); })), kUnit);
  EXPECT_EQ(list.json,
            "{\"kind\":\"list\",\"title\":\"Tệp\",\"ticker\":null,\"soft\":{\"left\":null,\"right\":\"Thoát\","
            "\"center\":\"Chọn\"},\"type\":3,\"focus\":0,\"items\":[{\"t\":\"Mở\",\"img\":1,\"sel\":true},"
            "{\"t\":\"Form\",\"img\":0,\"sel\":false},{\"t\":\"Canvas\",\"img\":0,\"sel\":false}]}");
  EXPECT_EQ(poll(h, list.serial), std::nullopt);
  std::optional<Bytes> png = image(h, 1);
  ASSERT_TRUE(png);
  ASSERT_GE(png->size(), 24u);
  EXPECT_EQ(Bytes(png->begin(), png->begin() + 4), (Bytes{0x89, 'P', 'N', 'G'}));
  EXPECT_EQ(Bytes(png->begin() + 16, png->begin() + 24), (Bytes{0, 0, 0, 4, 0, 0, 0, 3}));  // 4 x 3
  EXPECT_EQ(image(h, 2), std::nullopt);

  std::string log;
  EXPECT_EQ(action(h, kUiSelect, 1, 0), kUnit);
  EXPECT_THAT(log_until(h, "command Form on Tệp", log), HasSubstr("command Form on Tệp"));
  Screen form = next_screen(h, list);
  EXPECT_GT(form.serial, list.serial);
  EXPECT_THAT(form.json, HasSubstr("\"kind\":\"form\",\"title\":\"Nhập\""));

  EXPECT_EQ(action(h, kUiText, 0, 0, "xin chào"), kUnit);
  EXPECT_THAT(log_until(h, "state Tên xin chào", log), HasSubstr("state Tên xin chào"));
  Screen typed = next_screen(h, form);
  EXPECT_THAT(typed.json, HasSubstr("\"text\":\"xin chào\",\"max\":8"));

  EXPECT_EQ(action(h, kUiSoft, 0, 0), kUnit);
  EXPECT_THAT(log_until(h, "command Gửi on Nhập", log), HasSubstr("command Gửi on Nhập"));
  EXPECT_EQ(action(h, kUiSoft, 1, 0), kUnit);
  EXPECT_THAT(log_until(h, "command Canvas on Nhập", log), HasSubstr("command Canvas on Nhập"));
  Screen canvas = next_screen(h, typed);
  EXPECT_EQ(canvas.json, "");
  EXPECT_EQ(image(h, 1), png);  // images stay fetchable for the session's life

  EXPECT_EQ(core().wait(core().async_on(h, KV_FN_GameSession_stop)), kUnit);
  core().release(h);
}

}  // namespace
}  // namespace kv::test
