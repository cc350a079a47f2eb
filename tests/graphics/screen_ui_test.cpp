// The built-in screens: the screen JSON published for each kind (against goldens in
// tests/golden/screens), host actions applied to the Java objects, the texts bound to their
// actions, and the painter with keys and the pointer when the host draws no screens. The
// screens are the scenes of tests/fixtures/midlet_ui, run in a machine whose events the tests
// post and whose published state and flushed frame they read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "midlet.h"
#include "vm/midp/device.h"
#include "vm/idle_run.h"
#include "vm/machine_support.h"
#include "vm/midp/events.h"
#include "vm/midp/state.h"
#include "vm/midp/text_draw.h"
#include "vm/sched.h"
#include "vm/start.h"

namespace kv {
namespace {

using test::without_frames;

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int32_t kKeyPressed = 1, kKeyReleased = 2, kKeyRepeated = 3;
constexpr int32_t kPointerPressed = 4, kPointerDragged = 5, kPointerReleased = 6;
constexpr int32_t kTheme = 13;
constexpr int32_t kUiSoft = 1, kUiSelect = 2, kUiMenu = 3, kUiText = 4, kUiChoice = 5, kUiGauge = 6;
constexpr int32_t kUiFocus = 7, kUiItem = 8, kUiAlert = 9;

std::string golden_path(const std::string& name) {
  return test::source_dir() + "/tests/golden/screens/" + name + ".json";
}

// The golden text without its final line feed; KV_UPDATE_GOLDENS=1 rewrites it instead.
std::string golden(const std::string& name, const std::string& actual) {
  if (const char* update = std::getenv("KV_UPDATE_GOLDENS"); update && std::string(update) == "1") {
    std::ofstream(golden_path(name), std::ios::binary) << actual << "\n";
    return actual;
  }
  std::ifstream in(golden_path(name), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// A machine over the class library and the screen fixture showing one scene.
class Screens {
 public:
  explicit Screens(std::vector<std::string> args, bool native = true, int32_t w = 240, int32_t h = 320) {
    vm_ = test::fixture_machine("midlet_ui");
    if (!vm_) return;
    midp_state(*vm_).display_width = w;
    midp_state(*vm_).display_height = h;
    set_system_property(*vm_, "vqx.ui.native", native ? "1" : "0");
    started_ = start_main(*vm_, "ui.Show", args).ok();
  }

  bool ok() const { return vm_ && started_; }
  Vm& vm() { return *vm_; }
  MidpState& midp() { return midp_state(*vm_); }

  void post(int32_t code, int32_t a = 0, int32_t b = 0) { post_host_event(*vm_, {code, a, b, 0}); }
  void action(int32_t code, int32_t a = 0, int32_t b = 0, std::optional<std::string> text = std::nullopt) {
    post_ui_action(*vm_, code, a, b, std::move(text));
  }
  void key(int32_t code) {
    post(kKeyPressed, code);
    post(kKeyReleased, code);
  }
  void tap(int32_t x, int32_t y) {
    post(kPointerPressed, x, y);
    post(kPointerReleased, x, y);
  }

  // Steps the machine until every thread waits or `limit` has passed; returns the log.
  std::string run(std::chrono::milliseconds limit = 2000ms) {
    return without_frames(test::run_until_idle(*vm_, limit));
  }

  // What the session would take as one update: whether one is pending, then clears it.
  bool take_change() {
    bool changed = midp().screen_changed;
    midp().screen_changed = false;
    return changed;
  }
  std::string json() { return midp().published_screen.value_or("<none>"); }
  size_t take_images() {
    size_t n = midp().pending_ui_images.size();
    midp().pending_ui_images.clear();
    return n;
  }

  uint32_t pixel(uint32_t x, uint32_t y) const {
    const ScreenFrame& f = midp_state(*vm_).frame;
    return x < f.width && y < f.height ? f.pixels[size_t(y) * f.width + x] : 0;
  }

 private:
  std::unique_ptr<Vm> vm_;
  bool started_ = false;
};

// ---- the screen JSON

struct GoldenCase {
  const char* golden;
  std::vector<std::string> args;
  std::vector<std::array<int32_t, 3>> actions;  // applied before the JSON is read
};

TEST(ScreenJson, EachKindIsPublishedAsItsGolden) {
  const GoldenCase cases[] = {
      {"list_exclusive", {"list_exclusive"}, {}},
      {"list_multiple", {"list_multiple"}, {}},
      {"list_multiple_menu", {"list_multiple"}, {{kUiSoft, 0, 0}}},
      {"list_implicit", {"list_implicit"}, {}},
      {"list_empty", {"list_empty"}, {}},
      {"form", {"form"}, {}},
      {"form_popup_menu", {"form"}, {{kUiFocus, 5, -1}, {kUiSoft, 2, 0}}},
      {"form_item_menu", {"form"}, {{kUiSoft, 0, 0}}},
      {"form_plain", {"form_plain"}, {}},
      {"textbox", {"textbox"}, {}},
      {"alert_timeout", {"alert_timeout", "over", "list_implicit"}, {}},
      {"alert_commands", {"alert_commands"}, {}},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.golden);
    Screens s(c.args);
    ASSERT_TRUE(s.ok());
    s.run(200ms);
    for (const auto& a : c.actions) {
      s.action(a[0], a[1], a[2]);
      s.run(200ms);
    }
    EXPECT_EQ(s.json(), golden(c.golden, s.json()));
  }
}

TEST(ScreenJson, OnlyRealChangesRaiseAnUpdateAndEachImageIsSentOnce) {
  Screens s({"form"});
  ASSERT_TRUE(s.ok());
  s.run(200ms);
  EXPECT_TRUE(s.take_change());
  EXPECT_EQ(s.take_images(), 1u);  // the icon, named by two items under one id
  EXPECT_THAT(s.json(), HasSubstr("\"t\":\"Nam\",\"img\":1,"));
  EXPECT_THAT(s.json(), HasSubstr("\"k\":\"image\",\"img\":1,"));

  s.post(kTheme);  // repaints and republishes the same text
  s.run(200ms);
  EXPECT_FALSE(s.take_change());
  s.action(99);  // an unknown action only repaints
  s.run(200ms);
  EXPECT_FALSE(s.take_change());

  s.action(kUiChoice, 4, 1);
  s.run(200ms);
  EXPECT_TRUE(s.take_change());
  EXPECT_EQ(s.take_images(), 0u);
  EXPECT_THAT(s.json(), HasSubstr("{\"t\":\"Nam\",\"img\":1,\"sel\":false},{\"t\":\"Nữ\",\"img\":0,\"sel\":true}"));
}

TEST(ScreenJson, AnImageTooLargeToSendStillGetsAnId) {
  Screens s({"list_big"});
  ASSERT_TRUE(s.ok());
  s.run(200ms);
  EXPECT_THAT(s.json(), HasSubstr("{\"t\":\"Rộng\",\"img\":1,\"sel\":true},{\"t\":\"Nhỏ\",\"img\":2,"));
  ASSERT_EQ(s.midp().pending_ui_images.size(), 1u);
  EXPECT_EQ(s.midp().pending_ui_images[0].first, 2);
  const std::vector<uint8_t>& png = s.midp().pending_ui_images[0].second;
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
}

TEST(ScreenJson, ACanvasWithdrawsTheScreenAndLatePublicationsAreDropped) {
  Screens s({"form_text"});
  ASSERT_TRUE(s.ok());
  s.run(200ms);
  ASSERT_TRUE(s.take_change());
  s.action(kUiSoft, 1);  // the right soft key: "Canvas"
  EXPECT_EQ(s.run(200ms), "command Canvas on Nhập\n");
  EXPECT_TRUE(s.take_change());
  EXPECT_EQ(s.json(), "<none>");
  EXPECT_EQ(s.midp().screen_kind, 0);
  s.key(100);
  EXPECT_EQ(s.run(200ms), "canvas key 100\n");
  EXPECT_TRUE(s.take_change());
  EXPECT_THAT(s.json(), HasSubstr("\"kind\":\"form\""));
  EXPECT_EQ(s.midp().screen_kind, 1);
}

// ---- host actions

struct ActionStep {
  const char* what;
  int32_t code, a, b;
  std::optional<std::string> text;
  std::string log;
  std::vector<std::string> json;  // texts the published JSON then holds
};

void apply(Screens& s, const std::vector<ActionStep>& steps) {
  for (const ActionStep& step : steps) {
    SCOPED_TRACE(step.what);
    s.action(step.code, step.a, step.b, step.text);
    EXPECT_EQ(s.run(500ms), step.log);
    for (const std::string& part : step.json) EXPECT_THAT(s.json(), HasSubstr(part));
  }
}

TEST(ScreenActions, FormActionsChangeItemsAndNotifyOnlyOnChange) {
  Screens s({"form"});
  ASSERT_TRUE(s.ok());
  s.run(200ms);
  apply(s, {
      {"a text is cut to the field's size", kUiText, 2, 0, "12345", "state Tuổi 123\n",
       {"\"text\":\"123\",\"max\":3", "\"focusItem\":2,\"focusElem\":-1"}},
      {"the same text again notifies nothing", kUiText, 2, 0, "123", "", {}},
      {"a text for an item that is no text field is dropped", kUiText, 0, 0, "x", "", {"\"text\":\"Nguyễn\""}},
      {"a choice selects its element", kUiChoice, 4, 1, {}, "state Giới 01\n", {"\"focusItem\":4,\"focusElem\":1"}},
      {"a choice notifies also without change", kUiChoice, 4, 1, {}, "state Giới 01\n", {}},
      {"a pop-up choice is focused without element", kUiChoice, 5, 1, {}, "state Thành phố 01\n",
       {"\"focusItem\":5,\"focusElem\":-1", "{\"t\":\"HCM\",\"img\":0,\"sel\":true}"}},
      {"an element out of range is ignored", kUiChoice, 5, 2, {}, "", {}},
      {"a gauge value is clamped", kUiGauge, 3, 15, {}, "state Âm lượng 10\n", {"\"value\":10,\"max\":10"}},
      {"the same gauge value notifies nothing", kUiGauge, 3, 10, {}, "", {}},
      {"a gauge that is not interactive is left alone", kUiGauge, 8, 1, {}, "", {"\"value\":2,\"max\":-1"}},
      {"focus stores any element", kUiFocus, 3, 7, {}, "", {"\"focusItem\":3,\"focusElem\":7"}},
      {"an item with one command runs it", kUiItem, 1, 0, {}, "item command Mở on null\n",
       {"\"focusItem\":1,\"focusElem\":-1"}},
      {"an item without commands does nothing", kUiItem, 0, 0, {}, "", {}},
      {"a menu entry without a menu closes nothing", kUiMenu, 0, 0, {}, "", {}},
      {"the left soft key opens the command menu", kUiSoft, 0, 0, {}, "", {"\"menu\":{\"focus\":0,\"choice\":false"}},
      {"a menu entry is chosen", kUiMenu, 1, 0, {}, "item command Mở on null\n", {"\"soft\":{\"left\":\"Menu\""}},
      {"the right soft key runs the negative command", kUiSoft, 1, 0, {}, "command Thoát on Hồ sơ \"A\\B\"\n\x01\x1f\t\n", {}},
      {"alert buttons mean nothing on a form", kUiAlert, 0, 0, {}, "", {}},
  });
}

TEST(ScreenActions, ListTextBoxAndAlertActions) {
  {
    Screens s({"list_exclusive"});
    ASSERT_TRUE(s.ok());
    s.run(200ms);
    apply(s, {
        {"select marks an exclusive element", kUiSelect, 2, 0, {}, "",
         {"\"focus\":2", "{\"t\":\"Vàng\",\"img\":0,\"sel\":true}"}},
        {"select out of range is ignored", kUiSelect, 3, 0, {}, "", {"\"focus\":2"}},
        {"left soft key", kUiSoft, 0, 0, {}, "command Chọn màu on Màu\n", {}},
        {"right soft key", kUiSoft, 1, 0, {}, "command Quay lại on Màu\n", {}},
    });
  }
  {
    Screens s({"list_implicit"});
    ASSERT_TRUE(s.ok());
    s.run(200ms);
    apply(s, {
        {"select on an implicit list sends its select command", kUiSelect, 0, 0, {}, "command Mở on Tệp\n", {"\"focus\":0"}},
        {"the centre soft key is the select key", kUiSoft, 2, 0, {}, "command Mở on Tệp\n", {}},
    });
  }
  {
    Screens s({"textbox"});
    ASSERT_TRUE(s.ok());
    s.run(200ms);
    apply(s, {
        {"a text box text is cut to its size", kUiText, -1, 0, "abcdefgh", "", {"\"text\":\"abcde\""}},
        {"a text edit without a text empties it", kUiText, -1, 0, {}, "", {"\"text\":\"\""}},
        {"left soft key", kUiSoft, 0, 0, {}, "command Chạy on Lệnh\n", {}},
    });
  }
  {
    Screens s({"alert_commands"});
    ASSERT_TRUE(s.ok());
    s.run(200ms);
    apply(s, {
        {"a button runs its command", kUiAlert, 1, 0, {}, "command Không on Xoá?\n", {}},
        {"a plain dismissal goes to the listener", kUiAlert, -1, 0, {}, "command OK on Xoá?\n", {}},
    });
  }
  {
    Screens s({"alert_bare", "over", "list_implicit"});
    ASSERT_TRUE(s.ok());
    s.run(200ms);
    EXPECT_THAT(s.json(), HasSubstr("\"kind\":\"alert\""));
    apply(s, {{"without a listener a dismissal returns to the next screen", kUiAlert, -1, 0, {}, "",
               {"\"kind\":\"list\",\"title\":\"Tệp\""}}});
  }
}

TEST(ScreenActions, AnAlertTimesOutToItsListenerOrTheScreenBelow) {
  Screens s({"alert_timeout", "over", "list_implicit"});
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s.run(100ms), "");
  EXPECT_EQ(s.run(700ms), "command OK on Chú ý\n");
  EXPECT_THAT(s.json(), HasSubstr("\"kind\":\"alert\""));
}

TEST(ScreenActionTexts, ATextBelongsToItsOwnActionOnly) {
  Screens s({"form_text"});
  ASSERT_TRUE(s.ok());
  s.run(200ms);
  s.action(kUiSoft, 1);  // to the canvas
  EXPECT_EQ(s.run(200ms), "command Canvas on Nhập\n");
  s.action(kUiText, 0, 0, "stale");  // never applied: a canvas is current
  s.action(kUiSoft, 0, 0, "junk");   // an action that takes no text
  s.key(100);
  EXPECT_EQ(s.run(200ms), "canvas key 100\n");
  s.action(kUiText, 0, 0, std::nullopt);
  EXPECT_EQ(s.run(200ms), "");
  EXPECT_THAT(s.json(), HasSubstr("{\"label\":\"Tên\",\"cmd\":false,\"k\":\"text\",\"text\":\"\","));
  s.action(kUiText, 1, 0, "7.5");
  s.action(kUiText, 0, 0, "An");
  EXPECT_EQ(s.run(200ms), "state Số 7.5\nstate Tên An\n");
  EXPECT_TRUE(s.midp().action_texts.empty());
}

TEST(ScreenActionTexts, StaleTextsDoNotPileUpWhileNoScreenTakesThem) {
  Screens s({"form_text"});
  ASSERT_TRUE(s.ok());
  s.run(200ms);
  s.action(kUiSoft, 1);
  s.run(200ms);
  for (int i = 0; i < 50; ++i) {
    s.action(kUiText, 0, 0, "x" + std::to_string(i));
    s.run(20ms);
  }
  EXPECT_LE(s.midp().action_texts.size(), 2u);  // the newest may still be in use
}

// ---- keys on published screens

TEST(ScreenKeys, KeysMoveFocusTypeTextAndDriveTheMenu) {
  {
    Screens s({"list_exclusive"});
    ASSERT_TRUE(s.ok());
    s.run(200ms);
    const std::pair<int32_t, const char*> steps[] = {
        {-2, "\"focus\":1"}, {'8', "\"focus\":2"}, {'8', "\"focus\":0"}, {-1, "\"focus\":2"},
        {'5', "{\"t\":\"Vàng\",\"img\":0,\"sel\":true}"},
    };
    for (const auto& [code, want] : steps) {
      SCOPED_TRACE(code);
      s.key(code);
      s.run(200ms);
      EXPECT_THAT(s.json(), HasSubstr(want));
    }
  }
  {
    Screens s({"form_text"});
    ASSERT_TRUE(s.ok());
    s.run(200ms);
    for (int32_t code : std::initializer_list<int32_t>{'2', 'a', -2, '-', '1', '.', '5', '.', 'x', '9', -8}) s.key(code);
    EXPECT_EQ(s.run(500ms),
              "state Tên 2\nstate Tên 2a\nstate Số -\nstate Số -1\nstate Số -1.\nstate Số -1.5\nstate Số -1.\n");
    EXPECT_THAT(s.json(), HasSubstr("\"focusItem\":1,\"focusElem\":-1"));
  }
  {
    Screens s({"textbox"});
    ASSERT_TRUE(s.ok());
    s.run(200ms);
    for (int32_t code : std::initializer_list<int32_t>{'a', '1', '2', '3', -8}) s.key(code);
    s.run(300ms);
    EXPECT_THAT(s.json(), HasSubstr("\"text\":\"lsa1\""));
  }
  {
    Screens s({"list_multiple"});
    ASSERT_TRUE(s.ok());
    s.run(200ms);
    s.key(-6);
    s.run(200ms);
    EXPECT_THAT(s.json(), HasSubstr("\"menu\":{\"focus\":0,"));
    s.key('2');  // moves up with wrap-around instead of choosing
    s.key('3');  // no third entry
    s.run(200ms);
    EXPECT_THAT(s.json(), HasSubstr("\"menu\":{\"focus\":1,"));
    s.key('1');
    EXPECT_EQ(s.run(200ms), "command Xong on Nhiều\n");
    EXPECT_THAT(s.json(), Not(HasSubstr("\"menu\"")));
    s.post(kKeyPressed, -5);  // a held fire key toggles once
    s.post(kKeyRepeated, -5);
    s.post(kKeyRepeated, -5);
    s.post(kKeyReleased, -5);
    s.run(200ms);
    EXPECT_THAT(s.json(), HasSubstr("{\"t\":\"A\",\"img\":0,\"sel\":true}"));
  }
}

// ---- the painter

constexpr uint32_t kBg = 0xFFF3FBF5, kSelBg = 0xFFE8F6ED, kSoftBg = 0xFFFFFFFF, kSoftLine = 0xFFDCE9E0;
constexpr uint32_t kTickerBg = 0xFFE3F3E8, kAccent = 0xFF16A34A, kBox = 0xFFFFFFFF, kDarkBg = 0xFF121614;
// The light background under the light DIM veil (0x66000000).
constexpr uint32_t kDimmedBg = 0xFF929793;

// On 240 x 320: fh 16, pad 8, soft bar 24, ticker 20; list rows of 24 from y 20.
TEST(ScreenPainter, PaintsTheListAndFollowsKeysAndThePointer) {
  Screens s({"list_exclusive"}, false);
  ASSERT_TRUE(s.ok());
  s.run(200ms);
  EXPECT_EQ(s.json(), "<none>");
  EXPECT_EQ(s.pixel(238, 2), kTickerBg);
  EXPECT_EQ(s.pixel(120, 296), kSoftLine);
  EXPECT_EQ(s.pixel(2, 318), kSoftBg);
  auto row_tiled = [&](int row) { return s.pixel(200, 20 + 24 * row + 12) == kSelBg; };
  EXPECT_TRUE(row_tiled(0));
  EXPECT_EQ(s.pixel(200, 20 + 24 + 12), kBg);
  EXPECT_EQ(s.pixel(20, 20 + 24 * 2 + 12), kBox);  // radio mark of an unselected element

  s.key(-2);
  s.run(200ms);
  EXPECT_FALSE(row_tiled(0));
  EXPECT_TRUE(row_tiled(1));

  // A drag of 5 pixels is still a tap: element 2 is focused and selected.
  s.post(kPointerPressed, 100, 20 + 48 + 10);
  s.post(kPointerDragged, 100, 20 + 48 + 15);
  s.post(kPointerReleased, 100, 20 + 48 + 15);
  s.run(200ms);
  EXPECT_TRUE(row_tiled(2));
  EXPECT_EQ(s.pixel(20, 20 + 24 * 2 + 12), kAccent);  // its radio dot

  s.tap(10, 310);  // left third of the soft bar
  EXPECT_EQ(s.run(200ms), "command Chọn màu on Màu\n");
  s.tap(230, 310);
  EXPECT_EQ(s.run(200ms), "command Quay lại on Màu\n");
}

TEST(ScreenPainter, TheMenuDimsTheScreenAndIsChosenByTap) {
  Screens s({"list_multiple"}, false);
  ASSERT_TRUE(s.ok());
  s.run(200ms);
  EXPECT_EQ(s.pixel(235, 100), kBg);
  s.key(-6);
  s.run(200ms);
  EXPECT_EQ(s.pixel(235, 100), kDimmedBg);
  // Menu box: 2 rows of 24 with an inset of 6, its bottom 4 above the soft bar (y 232..291).
  EXPECT_EQ(s.pixel(12, 250), kSelBg);
  EXPECT_EQ(s.pixel(12, 274), kBox);
  s.key(-2);
  s.run(200ms);
  EXPECT_EQ(s.pixel(12, 250), kBox);
  EXPECT_EQ(s.pixel(12, 274), kSelBg);
  s.tap(100, 250);
  EXPECT_EQ(s.run(200ms), "command Xong on Nhiều\n");
  EXPECT_EQ(s.pixel(235, 100), kBg);
  s.key(-6);
  s.tap(100, 100);  // outside the box: closes
  s.run(200ms);
  EXPECT_EQ(s.pixel(235, 100), kBg);
}

TEST(ScreenPainter, DarkModeRepaintsOnTheThemeEvent) {
  Screens s({"form"}, false);
  ASSERT_TRUE(s.ok());
  s.run(200ms);
  EXPECT_EQ(s.pixel(236, 290), kBg);
  set_ui_dark(true);
  s.post(kTheme);
  s.run(200ms);
  set_ui_dark(false);
  EXPECT_EQ(s.pixel(236, 290), kDarkBg);
}

TEST(ScreenPainter, FormTapsFocusAndActivateRows) {
  Screens s({"form"}, false);
  ASSERT_TRUE(s.ok());
  s.run(200ms);
  // Rows from y 4: "Tên" label 20, text 16, gap 4; link 16 (y 44), gap 4; "Tuổi" label 20 (y 64),
  // field 28 (y 84), gap 4; "Âm lượng" label 20 (y 116), gauge 24 (y 136).
  // The tap's x maps onto 0..10 over the form width less three paddings: (200 - 8) * 10 / 195.
  s.tap(200, 136 + 12);
  EXPECT_EQ(s.run(200ms), "state Âm lượng 9\n");
  s.key(-3);
  EXPECT_EQ(s.run(200ms), "state Âm lượng 8\n");
  s.tap(20, 44 + 8);
  EXPECT_EQ(s.run(200ms), "item command Mở on null\n");
}

TEST(ScreenPainter, AlertsDrawOverTheSnapshotAndDismissByTap) {
  Screens s({"alert_bare", "over", "list_implicit"}, false);
  ASSERT_TRUE(s.ok());
  s.run(200ms);
  EXPECT_EQ(s.pixel(120, 148), kBox);  // inside the dialog
  EXPECT_NE(s.pixel(2, 2), kBg);       // the veil over the snapshot
  s.tap(120, 148);
  s.run(200ms);
  EXPECT_EQ(s.pixel(2, 2), kBg);  // the list again
}

// A tab is blank space up to the next multiple of four spaces' width, never a box: row 2
// ("\tZ") is row 1 ("Z") moved right by one tab stop. Rows of 24 from y 0, text from x 12.
TEST(ScreenPainter, ATabIsSpaceUpToTheNextTabStop) {
  Screens s({"list_tab"}, false);
  ASSERT_TRUE(s.ok());
  s.run(200ms);
  const int32_t stop = 4 * text_width(" ", 16, false);
  ASSERT_GT(stop, 0);
  int ink = 0;
  for (uint32_t dy = 2; dy < 22; ++dy) {
    for (uint32_t x = 12; x < 12 + 40; ++x) {
      uint32_t z = s.pixel(x, 24 + dy);
      ink += z != kBg;
      ASSERT_EQ(s.pixel(x + uint32_t(stop), 48 + dy), z) << x << "," << dy;
    }
    for (uint32_t x = 12; x < 12 + uint32_t(stop); ++x) ASSERT_EQ(s.pixel(x, 48 + dy), kBg) << x << "," << dy;
  }
  EXPECT_GT(ink, 10);
}

// ---- the commands of a canvas

constexpr uint32_t kGreen = 0xFF00A000, kRed = 0xFFFF0000;

TEST(CanvasCommands, ACanvasWithoutCommandsGetsTheSoftKeysInKeyPressed) {
  for (bool native : {true, false}) {
    SCOPED_TRACE(native ? "host draws screens" : "painted here");
    Screens s({"canvas_bare"}, native);
    ASSERT_TRUE(s.ok());
    s.run(200ms);
    s.key(-6);
    s.key(-7);
    EXPECT_EQ(s.run(200ms), "pressed -6\nreleased -6\npressed -7\nreleased -7\n");
    EXPECT_EQ(s.json(), "<none>");
    EXPECT_EQ(s.pixel(120, 296), kGreen);  // no soft-key bar over the picture
    EXPECT_EQ(s.pixel(120, 316), kRed);
  }
}

TEST(CanvasCommands, OneCommandPerSoftKeyIsFiredDirectly) {
  for (bool native : {true, false}) {
    SCOPED_TRACE(native ? "host draws screens" : "painted here");
    Screens one({"canvas_exit"}, native);
    ASSERT_TRUE(one.ok());
    one.run(200ms);
    one.key(-7);
    EXPECT_EQ(one.run(200ms), "command Thoát on Một\n");
    one.key(-6);  // no command on the left: the game has the key
    EXPECT_EQ(one.run(200ms), "pressed -6\nreleased -6\n");
    one.post(kKeyPressed, -7);
    one.post(kKeyRepeated, -7);
    one.post(kKeyReleased, -7);
    EXPECT_EQ(one.run(200ms), "command Thoát on Một\n");  // a held soft key fires once

    Screens two({"canvas_two"}, native);
    ASSERT_TRUE(two.ok());
    two.run(200ms);
    two.key(-6);
    two.key(-7);
    EXPECT_EQ(two.run(200ms), "command Chơi on Hai\ncommand Lưu on Hai\n");
    two.key(-5);
    EXPECT_EQ(two.run(200ms), "pressed -5\nreleased -5\n");
  }
}

// On 240 x 320 the soft-key bar covers y 296..319 of the picture; the menu of three entries is
// a box of 3 rows of 24 with an inset of 6, its bottom 4 above the bar (y 208..291).
TEST(CanvasCommands, MoreCommandsGiveTheMenuOverACopyOfThePicture) {
  Screens s({"canvas_menu"}, false);
  ASSERT_TRUE(s.ok());
  s.run(200ms);
  EXPECT_EQ(s.json(), "<none>");
  EXPECT_EQ(s.pixel(120, 296), kSoftLine);
  EXPECT_EQ(s.pixel(120, 316), kSoftBg);  // over the game's red band
  EXPECT_EQ(s.pixel(235, 100), kGreen);

  s.key(-6);
  EXPECT_EQ(s.run(200ms), "");
  EXPECT_NE(s.pixel(235, 100), kGreen);  // the veil
  EXPECT_EQ(s.pixel(12, 226), kSelBg);   // first entry highlighted
  s.key(-2);
  s.key(-5);
  EXPECT_EQ(s.run(200ms), "command Màn trước on Nhiều\n");
  // The game painted only once: what it drew is still there, without the veil.
  EXPECT_EQ(s.pixel(235, 100), kGreen);
  s.key(101);
  EXPECT_EQ(s.run(200ms), "pressed 101\nreleased 101\n");
  EXPECT_EQ(s.pixel(120, 316), kSoftBg);

  s.key(-6);
  s.key('3');  // the third entry
  EXPECT_EQ(s.run(200ms), "command Thoát on Nhiều\n");
  s.key(-6);
  s.key(-8);  // closes the menu
  s.key(-7);  // the right soft key: the negative command
  EXPECT_EQ(s.run(200ms), "command Đi lại on Nhiều\n");
  s.key(-6);
  s.post(kKeyPressed, -1);
  s.post(kKeyRepeated, -1);  // held keys move the highlight and never reach the game
  s.post(kKeyReleased, -1);
  s.key(-6);  // chooses the highlighted entry: up from the first wraps to the last, then one up
  EXPECT_EQ(s.run(200ms), "command Màn trước on Nhiều\n");
}

TEST(CanvasCommands, TapsOnTheBarAndTheMenuAreTakenOthersReachTheGame) {
  Screens s({"canvas_menu"}, false);
  ASSERT_TRUE(s.ok());
  s.run(200ms);
  s.tap(100, 100);
  EXPECT_EQ(s.run(200ms), "pointer pressed 100 100\npointer released 100 100\n");
  s.tap(230, 310);
  EXPECT_EQ(s.run(200ms), "command Đi lại on Nhiều\n");
  s.tap(10, 310);  // opens the menu
  EXPECT_EQ(s.run(200ms), "");
  s.tap(100, 208 + 6 + 24 + 12);  // its second entry
  EXPECT_EQ(s.run(200ms), "command Màn trước on Nhiều\n");
  s.tap(10, 310);
  s.tap(230, 100);  // outside the box: closes
  EXPECT_EQ(s.run(200ms), "");
  EXPECT_EQ(s.pixel(235, 100), kGreen);
}

TEST(CanvasCommands, TheHostGetsTheSoftKeysAsJsonAndAnswersWithActions) {
  Screens s({"canvas_menu"});
  ASSERT_TRUE(s.ok());
  s.run(200ms);
  EXPECT_TRUE(s.take_change());
  EXPECT_EQ(s.json(), golden("canvas_menu", s.json()));
  EXPECT_EQ(s.pixel(120, 316), kRed);  // the host draws the bar itself
  s.action(kUiSoft, 0);
  EXPECT_EQ(s.run(200ms), "");
  EXPECT_EQ(s.json(), golden("canvas_menu_open", s.json()));
  s.action(kUiMenu, 0);
  EXPECT_EQ(s.run(200ms), "command Màn sau on Nhiều\n");
  EXPECT_THAT(s.json(), HasSubstr("\"soft\":{\"left\":\"Menu\",\"right\":\"Đi lại\",\"center\":null}}"));
  s.action(kUiSoft, 1);
  EXPECT_EQ(s.run(200ms), "command Đi lại on Nhiều\n");
  s.action(kUiSelect, 0);
  s.action(kUiAlert, 0);
  EXPECT_EQ(s.run(200ms), "");
  s.take_change();
  s.post(kTheme);
  s.run(200ms);
  EXPECT_FALSE(s.take_change());
}

TEST(CanvasCommands, ACommandForACanvasTheGameLeftIsVoid) {
  Screens s({"canvas_leave"});
  ASSERT_TRUE(s.ok());
  s.run(200ms);
  // Both presses are taken while the canvas is still shown; the first command leaves it.
  s.key(-7);
  s.key(-7);
  EXPECT_EQ(s.run(200ms), "command Form on Rời\n");
  EXPECT_THAT(s.json(), HasSubstr("\"kind\":\"form\""));
}

}  // namespace
}  // namespace kv
