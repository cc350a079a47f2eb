// The display and its event loop, canvases and game canvases, and the Nokia UI classes, driven
// through small Java programs (tests/fixtures/midlet_display) in a machine whose host events
// the tests post and whose flushed frame they read.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vm/idle_run.h"
#include "vm/machine_support.h"
#include "vm/midp/state.h"
#include "vm/run_support.h"
#include "vm/midp/events.h"
#include "vm/sched.h"
#include "vm/start.h"

namespace kv {
namespace {

using test::without_frames;

using namespace std::chrono_literals;

// Each test starts a small program, posts host events to it as numbers, steps the machine until it
// is idle, and compares the log and the published frame with exact expectations. Game owns the
// machine and reads the frame straight from its MIDP state; play() repeats post, run and compare
// for a list of steps. A session keeps its state from step to step: the frame counter adds up,
// while each log holds only what was written since the last run, so steps can't be reordered or
// dropped alone. run_to_end() serves programs that finish by themselves and are judged by their
// log.
constexpr int32_t kKeyPressed = 1, kKeyReleased = 2, kKeyRepeated = 3;
constexpr int32_t kPointerPressed = 4, kPointerDragged = 5, kPointerReleased = 6;
constexpr int32_t kShow = 7, kHide = 8, kRepaint = 9, kSerial = 10, kCommand = 11, kSizeChanged = 12;
constexpr int32_t kTheme = 13, kUiAction = 14, kAudioEnd = 16;

// Colours are 0xAARRGGBB with full alpha, so none of them equals the 0 that Game::pixel() gives
// for a point outside the frame.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

// A machine over the class library and the display fixture, running one of its mains.
class Game {
 public:
  // The display size has to be set before the main starts, because a program may build its canvas
  // at once and takes its size from there: dt.Blank logs "made 240x320" with no event posted. If
  // the machine can't be made, vm_ stays null and started_ false.
  explicit Game(const std::string& main, std::vector<std::string> args = {}) {
    vm_ = test::fixture_machine("midlet_display");
    if (!vm_) return;
    midp_state(*vm_).display_width = 240;
    midp_state(*vm_).display_height = 320;
    started_ = start_main(*vm_, main, args).ok();
  }

  // Assert this before calling anything else: the other methods dereference vm_ without a check.
  bool ok() const { return vm_ && started_; }
  Vm& vm() { return *vm_; }

  // Unused operands go out as 0. The tests look for the effect of an event only after the next
  // run().
  void post(int32_t code, int32_t a = 0, int32_t b = 0, int32_t c = 0) { post_host_event(*vm_, {code, a, b, c}); }

  // Steps the machine until every thread waits for an event or a monitor, or `limit` has
  // passed (sleeping threads are waited for in real time); returns the log written meanwhile.
  std::string run(std::chrono::milliseconds limit = 2000ms) {
    // The log passes through without_frames, so a printed exception is expected as its one line,
    // such as "java.lang.RuntimeException: boom B", with no stack lines below it.
    return without_frames(test::run_until_idle(*vm_, limit));
  }

  const ScreenFrame& frame() const { return midp_state(*vm_).frame; }
  uint32_t pixel(uint32_t x, uint32_t y) const {
    const ScreenFrame& f = frame();
    // Pixels are stored row by row: in a frame 240 wide, (5, 5) is at 5 * 240 + 5 = 1205. Before
    // the first flush, or after a change to a smaller frame, a point may lie outside; the answer
    // is then 0 instead of a read past the end.
    return x < f.width && y < f.height ? f.pixels[size_t(y) * f.width + x] : 0;
  }

 private:
  std::unique_ptr<Vm> vm_;
  bool started_ = false;
};

// Carries only two operands; play() leaves the third at its default of 0.
struct Event {
  int32_t code, a, b;
};

// One step of a session: events posted, then the log and frame expected once the loop waits.
struct Step {
  const char* what;
  std::vector<Event> events;
  std::string log;
  // Counts from the start of the session, not from the step before; a step that paints nothing
  // repeats the previous number.
  uint64_t frames;       // frame counter afterwards
  uint32_t colour;       // frame pixel (0, 0) afterwards
  // The defaults match the size Game sets, so only steps that expect another frame size need to
  // name one.
  uint32_t width = 240;  // frame size afterwards
  uint32_t height = 320;
};

// The checks are EXPECTs, so a failed step doesn't stop the later ones, though these may then fail
// only because the session has drifted. Look at the first failing step name first. A first step
// without events collects what the program does on starting.
void play(Game& game, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    for (const Event& e : step.events) game.post(e.code, e.a, e.b);
    EXPECT_EQ(game.run(), step.log);
    EXPECT_EQ(game.frame().counter, step.frames);
    EXPECT_EQ(game.pixel(0, 0), step.colour);
    EXPECT_EQ(game.frame().width, step.width);
    EXPECT_EQ(game.frame().height, step.height);
  }
}

// Some key codes are cues to the fixture: 100 swaps canvases, 101 throws, 102 asks for three
// repaints and 103 makes the paint throw. The counter follows the paints: 1 at the start, 2 after
// the swap, 3 for the merged repaints, 4 for the paint that throws, 5 after SHOW. In the last step
// the paint is logged after "B hide", so the repaint that SHOW asks for waits until the queued
// HIDE has been handled.
TEST(DisplayCanvas, ShowsPaintsAndRoutesEventsToTheCurrentCanvasOnly) {
  Game game("dt.Lifecycle");
  ASSERT_TRUE(game.ok());
  const std::vector<Step> steps = {
      {"null is ignored and showing A twice notifies once and paints once",
       {},
       "current null\nafter null null\nA show\nshown true false true\nA paint 240x320\n",
       1,
       kRed},
      {"key, pointer and repeat events reach A; a host REPAINT with nothing pending paints nothing",
       {{kKeyPressed, 5, 0},
        {kKeyRepeated, 5, 0},
        {kKeyReleased, 5, 0},
        {kPointerPressed, 10, 20},
        {kPointerDragged, 11, 21},
        {kPointerReleased, 12, 22},
        {kRepaint, 0, 0}},
       "A pressed 5\nA repeated 5\nA released 5\nA pointer pressed 10 20\nA pointer dragged 11 21\n"
       "A pointer released 12 22\n",
       1,
       kRed},
      {"A without a listener ignores commands; key 100 swaps to B",
       {{kCommand, 0, 0}, {kKeyPressed, 100, 0}},
       "A pressed 100\nA hide\nB show\nB paint 240x320\n",
       2,
       kGreen},
      {"a repeat of a key pressed on A goes to the canvas now current",
       {{kKeyRepeated, 100, 0}, {kKeyReleased, 100, 0}},
       "B repeated 100\nB released 100\n",
       2,
       kGreen},
      {"only a command index inside B's list (added once) reaches its listener",
       {{kCommand, 1, 0}, {kCommand, -1, 0}, {kCommand, 0, 0}},
       "command Go on B\n",
       2,
       kGreen},
      {"three repaints in one handler paint once",
       {{kKeyPressed, 102, 0}},
       "B pressed 102\nB paint 240x320\n",
       3,
       kGreen},
      {"an exception of a key handler is printed and the loop goes on",
       {{kKeyPressed, 101, 0}, {kKeyPressed, 7, 0}},
       "B pressed 101\njava.lang.RuntimeException: boom B\nB pressed 7\n",
       3,
       kGreen},
      {"a paint that throws is printed and what it drew is still flushed",
       {{kKeyPressed, 103, 0}},
       "B pressed 103\nB paint 240x320\njava.lang.IllegalStateException: paint B\n",
       4,
       kGreen},
      {"SHOW notifies and repaints, HIDE notifies; theme, UI actions and sound ends do nothing here",
       {{kShow, 0, 0}, {kHide, 0, 0}, {kTheme, 0, 0}, {kUiAction, 1, 2}, {kAudioEnd, 1, 0}, {99, 0, 0}},
       "B show\nB hide\nB paint 240x320\n",
       5,
       kGreen},
  };
  play(game, steps);
}

// The steps build on each other: 480x640 is posted while X is current and changes nothing visible,
// yet it is the size F receives once key 100 shows it. The last step names no size because X is
// back at the default 240x320.
TEST(DisplaySize, OnlyDisplayablesThatHandleSizeChangesFollowTheHost) {
  Game game("dt.Sizes");
  ASSERT_TRUE(game.ok());
  const std::vector<Step> steps = {
      {"start", {}, "X show\nX paint 240x320\n", 1, kBlue},
      {"a size with a zero side is ignored", {{kSizeChanged, 0, 480}, {kSizeChanged, 480, -1}}, "", 1, kBlue},
      {"a canvas without sizeChanged keeps its size", {{kSizeChanged, 480, 640}}, "", 1, kBlue},
      {"a canvas with sizeChanged takes the host size when shown",
       {{kKeyPressed, 100, 0}},
       "X pressed 100\nX hide\nF size 480x640\nF show\nF paint 480x640\n",
       2,
       0xFFFFFF00,
       480,
       640},
      {"and follows it while current",
       {{kSizeChanged, 300, 400}},
       "F size 300x400\nF paint 300x400\n",
       3,
       0xFFFFFF00,
       300,
       400},
      {"going back restores the size the first canvas was made with, without telling it",
       {{kKeyPressed, 100, 0}},
       "F pressed 100\nF hide\nX show\nX paint 240x320\n",
       4,
       kBlue},
  };
  play(game, steps);
}

TEST(DisplaySize, WithNothingShownTheFrameIsBlackAndTakesTheHostSize) {
  Game game("dt.Blank");
  ASSERT_TRUE(game.ok());
  EXPECT_EQ(game.run(), "made 240x320\n");
  EXPECT_EQ(game.frame().counter, 0u);

  game.post(kSizeChanged, 200, 100);
  EXPECT_EQ(game.run(), "");
  EXPECT_EQ(game.frame().counter, 1u);
  EXPECT_EQ(game.frame().width, 200u);
  EXPECT_EQ(game.frame().height, 100u);
  EXPECT_EQ(game.pixel(0, 0), kBlack);
  // (199, 99) is the last pixel of a 200x100 frame, so this shows that the far corner is filled
  // too.
  EXPECT_EQ(game.pixel(199, 99), kBlack);
}

TEST(DisplaySerial, RunnablesRunInOrderOnePerSerialEventAndAFailureStopsOnlyItself) {
  Game game("dt.Serial");
  ASSERT_TRUE(game.ok());
  // No key has been posted yet, so the "S pressed" lines come from events the program itself
  // brings about. Their place between the runs shows that the loop handles other events between
  // two runnables instead of draining the queue in one go.
  EXPECT_EQ(game.run(), "S show\nS paint 240x320\nrun 1\nS pressed 1\nrun 2\njava.lang.RuntimeException: serial 2\n"
                        "S pressed 2\nrun 3\n");
  game.post(kSerial);  // nothing queued: nothing runs
  EXPECT_EQ(game.run(), "");
}

TEST(DisplayPaused, RepaintsWaitAtLeast450MsAndSerialRunnablesWaitForTheResume) {
  Game game("dt.Serial");
  ASSERT_TRUE(game.ok());
  // Drops the start-up log and leaves a paint just behind us, from which the 450 ms are measured.
  game.run();
  ASSERT_EQ(game.frame().counter, 1u);

  midp_state(game.vm()).paused = true;
  game.post(kKeyPressed, 102);  // asks for a repaint: too soon after the last paint
  EXPECT_EQ(game.run(), "S pressed 102\n");
  game.post(kRepaint);
  EXPECT_EQ(game.run(), "");
  EXPECT_EQ(game.frame().counter, 1u);

  // Slightly more than the 450 ms limit. Time alone paints nothing here: the REPAINT posted next
  // is what brings out the repaint held back since key 102.
  std::this_thread::sleep_for(460ms);
  game.post(kRepaint);  // the host's tick while paused
  EXPECT_EQ(game.run(), "S paint 240x320\n");
  EXPECT_EQ(game.frame().counter, 2u);

  game.post(kKeyPressed, 104);
  EXPECT_EQ(game.run(100ms), "S pressed 104\n");
  // No event is posted after this: clearing the flag is enough for the waiting runnable to run.
  midp_state(game.vm()).paused = false;
  EXPECT_EQ(game.run(), "late serial\n");
}

// Key codes with whether they carry a game action (and so are held back from a canvas that
// suppresses game keys).
struct KeyCase {
  int32_t code;
  bool game_key;
};
// 49 to 57 are the digits 1 to 9, which all carry an action; 48, 42, 35 and 65 are 0, *, # and A,
// which don't. The flags must agree with the dt.KeyTable test below, where a code without an
// action shows as "=0/". Keep the array size in step with the list: missing entries would silently
// become key 0 without an action.
constexpr std::array<KeyCase, 20> kKeys = {{{-1, true}, {-2, true}, {-3, true}, {-4, true}, {-5, true},
                                            {49, true}, {50, true}, {51, true}, {52, true}, {53, true},
                                            {54, true}, {55, true}, {56, true}, {57, true}, {-6, false},
                                            {-8, false}, {48, false}, {42, false}, {35, false}, {65, false}}};

TEST(CanvasKeys, ASuppressingGameCanvasGetsOnlyKeysWithoutAGameAction) {
  for (bool suppress : {false, true}) {
    SCOPED_TRACE(suppress ? "suppressing" : "not suppressing");
    Game game("dt.Keys", {suppress ? "true" : "false"});
    ASSERT_TRUE(game.ok());
    game.run();
    for (const KeyCase& k : kKeys) {
      SCOPED_TRACE(k.code);
      game.post(kKeyPressed, k.code);
      game.post(kKeyRepeated, k.code);
      game.post(kKeyReleased, k.code);
      const std::string c = std::to_string(k.code);
      // With suppression on, -5 has an action and yields an empty log, while -6 has none and
      // yields three lines. With it off, every key yields three.
      const bool delivered = !suppress || !k.game_key;
      EXPECT_EQ(game.run(), delivered ? "pressed " + c + "\nrepeated " + c + "\nreleased " + c + "\n" : "");
    }
  }
}

TEST(CanvasKeys, KeyStatesReportAShortPressOnceAndAHeldKeyUntilItsRelease) {
  Game game("dt.Keys", {"true"});
  ASSERT_TRUE(game.ok());
  game.run();
  // Key -7 makes the program print its key states; it has no action, so it gets through
  // suppression and sets no bit. An action n is bit 1 << n: -5 is action 8, so 256, and -1 is
  // action 1, so 2, together 258. A read clears short presses but keeps held keys. In the last
  // step 49 is held (1 << 9 = 512) and 57 was tapped (1 << 12 = 4096), which gives 4608. Each step
  // inherits the keys still held from the one before.
  const std::vector<std::pair<std::vector<Event>, std::string>> steps = {
      {{{kKeyPressed, -7, 0}}, "states 0\n"},
      // A game's getGameAction that throws counts as no action: delivered, no state.
      {{{kKeyPressed, 1000, 0}, {kKeyReleased, 1000, 0}, {kKeyPressed, -7, 0}},
       "pressed 1000\nreleased 1000\nstates 0\n"},
      {{{kKeyPressed, -5, 0}, {kKeyReleased, -5, 0}, {kKeyPressed, -7, 0}, {kKeyPressed, -7, 0}},
       "states 256\nstates 0\n"},
      {{{kKeyPressed, -1, 0}, {kKeyPressed, 53, 0}, {kKeyPressed, -7, 0}, {kKeyPressed, -7, 0}},
       "states 258\nstates 258\n"},
      {{{kKeyReleased, -1, 0}, {kKeyPressed, -7, 0}}, "states 256\n"},
      {{{kKeyReleased, 53, 0}, {kKeyPressed, 49, 0}, {kKeyPressed, 57, 0}, {kKeyReleased, 57, 0},
        {kKeyPressed, -7, 0}},
       "states 4608\n"},
  };
  for (const auto& [events, log] : steps) {
    for (const Event& e : events) game.post(e.code, e.a, e.b);
    EXPECT_EQ(game.run(), log);
  }
}

// Runs a main of the fixture that ends by itself; returns its log, or how it failed.
std::string run_to_end(const std::string& main) {
  auto vm = test::fixture_machine("midlet_display");
  if (!vm) return "no machine";
  midp_state(*vm).display_width = 240;
  midp_state(*vm).display_height = 320;
  std::string how = test::run_main(*vm, main);
  std::string log = without_frames(take_log_text(*vm));
  // Any outcome but "finished" is put in front of the log, so the caller's comparison fails and
  // shows the reason.
  return how == "finished" ? log : how + "\n" + log;
}

TEST(CanvasKeys, KeyTableGameActionsAndTheFixedAnswersOfDisplayAndCanvas) {
  // The first line reads code=action/name. The second fits its reverse for actions 0 to 13, with
  // IAE where no key has the action: action 1 gives -1, action 2 gives -3, action 9 gives 49.
  // Where two keys share an action, the negative code is the answer: action 5 gives -4, not 54.
  EXPECT_EQ(run_to_end("dt.KeyTable"),
            "-1=1/Up -2=6/Down -3=2/Left -4=5/Right -5=8/Select -6=0/Soft1 -7=0/Soft2 -8=0/Clear -20=0/-20 "
            "0=0/0 35=0/# 42=0/* 48=0/0 49=9/1 50=1/2 51=10/3 52=2/4 53=8/5 54=5/6 55=11/7 56=6/8 57=12/9 "
            "65=0/A\n"
            "IAE -1 -3 IAE IAE -4 -2 IAE -5 49 51 55 57 IAE\n"
            "0 ffffff 0 2563eb ffffff 888888 1d46d8 0\n"
            "true 16777216 256 true true 0 0\n"
            "true true true true\n"
            "240x320\n");
}

TEST(CanvasGameCanvas, FlushGraphicsPaintsAtOnceAndTheBufferSurvivesAResize) {
  Game game("dt.Buffer");
  ASSERT_TRUE(game.ok());
  EXPECT_EQ(game.run(), "");
  EXPECT_EQ(game.frame().counter, 1u);
  EXPECT_EQ(game.pixel(0, 0), kWhite);

  // Red was flushed at once; the green drawn afterwards waits for the next flush.
  game.post(kKeyPressed, 1);
  EXPECT_EQ(game.run(), "key 1\n");
  EXPECT_EQ(game.frame().counter, 2u);
  EXPECT_EQ(game.pixel(0, 0), kRed);

  // While paused a flush paints nothing; the host's tick paints once 450 ms have passed.
  midp_state(game.vm()).paused = true;
  game.post(kKeyPressed, 2);
  EXPECT_EQ(game.run(), "key 2\n");
  EXPECT_EQ(game.frame().counter, 2u);
  std::this_thread::sleep_for(460ms);
  game.post(kRepaint);
  game.run();
  // Painting must be back to normal before the resize below, which expects its frame at once.
  midp_state(game.vm()).paused = false;
  EXPECT_EQ(game.frame().counter, 3u);
  EXPECT_EQ(game.pixel(0, 0), kGreen);
  EXPECT_EQ(game.pixel(5, 5), kBlue);

  // After growing, paint shows the old buffer until the game asks for new graphics; the new
  // buffer keeps the old picture in its top-left corner and is white elsewhere.
  game.post(kSizeChanged, 480, 640);
  EXPECT_EQ(game.run(), "G size 480x640\n");
  EXPECT_EQ(game.frame().counter, 4u);
  EXPECT_EQ(game.frame().width, 480u);
  // (239, 319) is the last pixel of the old 240x320 buffer and (300, 400) lies beyond it, so the
  // pair shows where the old picture ends.
  EXPECT_EQ(game.pixel(239, 319), kGreen);
  EXPECT_EQ(game.pixel(300, 400), kWhite);

  game.post(kKeyPressed, 4);
  EXPECT_EQ(game.run(), "key 4\n");
  EXPECT_EQ(game.frame().counter, 5u);
  EXPECT_EQ(game.pixel(5, 5), kBlue);
  EXPECT_EQ(game.pixel(239, 319), kGreen);
  EXPECT_EQ(game.pixel(300, 400), kWhite);
  // This point exists only in the enlarged buffer, so the blue proves that the new graphics draw
  // past the old bounds.
  EXPECT_EQ(game.pixel(405, 605), kBlue);
}

// Flushing copies the buffer to the screen and never calls the game's paint, which here draws
// only once the game allows it: every flushed frame reaches the screen all the same.
TEST(CanvasGameCanvas, FlushGraphicsShowsTheBufferWithoutCallingPaint) {
  Game game("dt.OwnPaint");
  ASSERT_TRUE(game.ok());
  play(game, {
                 {"showing paints once; the game's paint draws nothing yet", {}, "paint false\n", 1, kWhite},
                 {"a flush shows the red buffer", {{kKeyPressed, 1, 0}}, "key 1\n", 2, kRed},
                 {"a region flush shows the blue square", {{kKeyPressed, 2, 0}}, "key 2\n", 3, kBlue},
             });
  // Has to be checked between the two play() calls, before key 3 repaints the canvas green. Red
  // here means the region flush left the rest of the screen as it was. The second call goes on
  // with the same session, hence counter 4.
  EXPECT_EQ(game.pixel(20, 20), kRed);
  play(game, {{"a repaint still calls paint", {{kKeyPressed, 3, 0}}, "key 3\npaint true\n", 4, kGreen}});
}

TEST(NokiaUi, DirectGraphicsFormatsManipulationsShapesAndStubs) {
  // Several values can be worked out by hand. Red at alpha 0x80 over white leaves 255 - 128 = 127,
  // hence ffff7f7f; the short 8f00 has alpha 8, widened to 0x88, which leaves 0x77. In 565, 528a
  // holds 10, 20, 10: 10 * 255 / 31 is 82 (0x52) and 20 * 255 / 63 is 80 (0x50), both rounded
  // down. Grey 76 is 0.299 * 255 for pure red. In the shape lines, | separates rows and # marks a
  // painted pixel.
  EXPECT_EQ(run_to_end("dt.Nokia"),
            "native 4444\n"
            "alpha 128 rgb ff0000\n"
            "triangle ffff7f7f alpha 255 rgb 123456\n"
            "translucent 80ff0000 mutable true\n"
            "shorts 8f00 f00 7c00 fc00\n"
            "565 ffff 528a -> ffffffff ff525052\n"
            "shortdraw ffff7777 ffff0000 ffffffff ffff0000 ff00ff00\n"
            "rot90 ff00ff00 ffffffff / ffff0000 ffffffff src f00 f0\n"
            "ints ff123456 ffffffff ff123456\n"
            "bits ff000000 ffffffff ff000000\n"
            "masked ffff0000 ffffffff ff000000\n"
            "vertical ff000000 ffffffff / ffffffff ff000000\n"
            "beyond ff000000 ffffffff\n"
            "bytes ffff0000 ffffffff ff00ff00 ff0000ff ff808080 ff555555 ffaaaaaa\n"
            "bytemask ffffffff ff404040\n"
            "getbytes a0 e0 grey 0 255 76 255 332 e0\n"
            "outside 80 7f 0 888 ff0000\n"
            "manipulations same same same same same same same same same\n"
            "rotate45 java.lang.IllegalArgumentException\n"
            "fill2 .....|.....|.....|.....|.....\n"
            "point .....|.....|..#..|.....|.....\n"
            "square ......|.###..|.###..|.###..|......|......\n"
            "triangle outline ####|#.#.|##..|#...\n"
            "int format first java.lang.IllegalArgumentException\n"
            "short empty ok\n"
            "short bad java.lang.IllegalArgumentException\n"
            "byte bad java.lang.IllegalArgumentException\n"
            "draw int 565 java.lang.IllegalArgumentException\n"
            "draw byte 3 java.lang.IllegalArgumentException\n"
            "draw null java.lang.NullPointerException\n"
            "graphics null java.lang.NullPointerException\n"
            "image null java.lang.NullPointerException\n"
            "lights 100 ok\n"
            "lights 101 java.lang.IllegalArgumentException\n"
            "lights -1 java.lang.IllegalArgumentException\n"
            "flash -1 java.lang.IllegalArgumentException\n"
            "vibra 100 0 ok\n"
            "vibra 101 java.lang.IllegalArgumentException\n"
            "vibra -1 java.lang.IllegalArgumentException\n"
            "vibra time java.lang.IllegalArgumentException\n"
            "full 240x320 -10 -11\n"
            "full command java.lang.IllegalStateException\n"
            "full listener java.lang.IllegalStateException\n");
}

}  // namespace
}  // namespace kv
