/*
 * Drives a MIDlet runner from jar bytes to shutdown and checks what comes out: start errors, log
 * text, queued events, frames and screen updates. The start and life tests mostly run compiled
 * fixtures until they settle, while the event and output tests use an idle runner on a hand-set
 * clock, so timing is exact and needs no sleeping. Host messages and step() put events into the
 * state held by the VM; take_events empties that queue, so each check sees only what was posted
 * since the last one. Device settings are shared between tests and have to be put back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>

#include "midlet_support.h"
#include "vm/midp/device.h"
#include "vm/midp/events.h"
#include "vm/midp/state.h"
#include "zip_bytes.h"

namespace kv::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// A zip archive of stored (uncompressed) entries.
Bytes stored_zip(const std::vector<std::pair<std::string, std::string>>& files) {
  // Local entries go straight into out while their directory records gather in central, because
  // the directory has to follow the last entry. Sizes and counts are cast to 16 or 32 bits
  // unchecked, so this suits small archives only.
  Bytes out, central;
  for (const auto& [name, body] : files) {
    uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    // Read before the local header is appended, so it points at this entry's signature. If
    // {"a.txt", "x"} comes first, it gets offset 0 and the next entry gets 30 header bytes + 5
    // name bytes + 1 body byte = 36.
    uint32_t offset = static_cast<uint32_t>(out.size());
    put32(out, 0x04034b50);                // local header signature
    put16(out, 20);                        // version needed
    put16(out, 0);                         // flags
    put16(out, 0);                         // method: stored
    put32(out, 0);                         // time, date
    put32(out, crc);                       // crc-32
    put32(out, uint32_t(body.size()));     // compressed size
    put32(out, uint32_t(body.size()));     // uncompressed size
    put16(out, uint16_t(name.size()));     // name length
    put16(out, 0);                         // extra length
    append(out, name);
    append(out, body);
    put32(central, 0x02014b50);            // central header signature
    put16(central, 20);                    // version made by
    put16(central, 20);                    // version needed
    put16(central, 0);                     // flags
    put16(central, 0);                     // method: stored
    put32(central, 0);                     // time, date
    put32(central, crc);                   // crc-32
    put32(central, uint32_t(body.size()));  // compressed size
    put32(central, uint32_t(body.size()));  // uncompressed size
    put16(central, uint16_t(name.size()));  // name length
    put16(central, 0);                     // extra length
    put16(central, 0);                     // comment length
    put16(central, 0);                     // disk number
    put16(central, 0);                     // internal attributes
    put32(central, 0);                     // external attributes
    put32(central, offset);                // local header offset
    append(central, name);
  }
  // The directory starts where the entries end, so this must be read before central is appended.
  // For the single entry {"a.txt", "x"} it is 36, and the directory size is 46 + 5 = 51.
  uint32_t central_at = static_cast<uint32_t>(out.size());
  append(out, central);
  put32(out, 0x06054b50);                  // end of central directory signature
  put16(out, 0);                           // this disk
  put16(out, 0);                           // central directory disk
  put16(out, uint16_t(files.size()));      // entries on this disk
  put16(out, uint16_t(files.size()));      // entries in all
  put32(out, uint32_t(central.size()));    // central directory size
  put32(out, central_at);                  // central directory offset
  put16(out, 0);                           // comment length
  return out;
}

// Success gives the word "started", so a jar that is wrongly accepted shows up as an ordinary text
// mismatch in the caller. The runner made in that case is dropped on return.
std::string start_error(Bytes jar) {
  auto r = create_midlet_runner(std::move(jar), 240, 320);
  return r.ok() ? "started" : r.error();
}

// These failures come from create_midlet_runner itself, before a step is taken. The last two jars
// do have a MIDlet-1 entry, but its third comma-separated field is blank or absent, which gives a
// different text from having no entry.
TEST(MidletRunnerStart, UnusableJarsFailWithTheirTexts) {
  struct Case {
    const char* what;
    Bytes jar;
    std::string want;
  };
  const std::string manifest = "META-INF/MANIFEST.MF";
  const Case cases[] = {
      {"no zip", text("not a zip at all"),
       "Không Đọc Được File Jar: file is not a valid jar/zip: not a zip archive: no end of central directory record"},
      {"no manifest", stored_zip({{"a.txt", "x"}}), "Không Đọc Được File Jar: jar has no META-INF/MANIFEST.MF"},
      {"no MIDlet-1", stored_zip({{manifest, "MIDlet-Name: X\n"}}),
       "Không Đọc Được File Jar: manifest has no MIDlet-1 entry (not a J2ME game)"},
      {"entry without class", stored_zip({{manifest, "MIDlet-1: Game, /i.png, \n"}}), "File Jar Không Ghi Lớp MIDlet"},
      {"entry without class field", stored_zip({{manifest, "MIDlet-1: Game\n"}}), "File Jar Không Ghi Lớp MIDlet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(start_error(c.jar), c.want);
  }
}

// Here creation succeeds and the failure appears only after the runner has run. A load error does
// not count as finishing: take_error() has a text while finished() stays false.
TEST(MidletRunnerStart, MidletClassMissingFromTheJarEndsMainAndIsTheError) {
  auto runner = start_fixture("missing");
  ASSERT_TRUE(runner);
  std::string log;
  run_until_settled(*runner, log);
  std::string error = runner->take_error().value_or("");
  // Only the first line is compared. If there is no newline, find gives npos and substr keeps the
  // whole text.
  EXPECT_EQ(error.substr(0, error.find('\n')), "java.lang.ClassNotFoundException: missing.NotThere");
  EXPECT_FALSE(runner->finished());
}

TEST(MidletRunnerStart, BrokenMidletClassesEndMainWithTheLinkageErrorAndTheParsersText) {
  const std::string manifest = "META-INF/MANIFEST.MF";
  // A class file cut short after its version, and an empty one.
  const std::string truncated("\xCA\xFE\xBA\xBE\x00\x00", 6);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string want;
  };
  // The reported position is where the data ran out: byte 6 for the six bytes above, byte 0 for
  // the empty entry. The explicit length in truncated matters, since a plain C string would stop
  // at its first zero byte.
  const Case cases[] = {
      {"truncated", {{manifest, "MIDlet-1: Game, , game.Main\n"}, {"game/Main.class", truncated}},
       "java.lang.ClassFormatError: game/Main: truncated class file at byte 6"},
      {"empty", {{manifest, "MIDlet-1: Game, , game.Main\n"}, {"game/Main.class", ""}},
       "java.lang.ClassFormatError: game/Main: truncated class file at byte 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto made = create_midlet_runner(stored_zip(c.files), 240, 320);
    // Creation accepts the jar although the class bytes are broken; the class is not parsed until
    // the game runs.
    ASSERT_TRUE(made.ok()) << made.error();
    auto runner = std::move(made).value();
    std::string log;
    run_until_settled(*runner, log);
    std::string error = runner->take_error().value_or("");
    EXPECT_EQ(error.substr(0, error.find('\n')), c.want);
  }
}

TEST(MidletRunnerStart, SidesBelowSeventeenBecomeSixteenAndTheFrameIsOpaqueBlack) {
  struct Case {
    uint32_t width, height;
    int32_t want_width, want_height;
  };
  // Each side is clamped on its own to 16 to 8192. So 0 and 5 both become 16, 16 and 17 stay, and
  // 100000 x 20 becomes 8192 x 20 without keeping the proportions.
  constexpr Case cases[] = {{0, 5, 16, 16}, {17, 16, 17, 16}, {240, 320, 240, 320}, {100000, 20, 8192, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    auto runner = start_fixture("hello", c.width, c.height);
    ASSERT_TRUE(runner);
    const MidpState& m = midp_state(runner->vm());
    EXPECT_EQ(m.display_width, c.want_width);
    EXPECT_EQ(m.display_height, c.want_height);
    EXPECT_EQ(m.frame.width, uint32_t(c.want_width));
    EXPECT_EQ(m.frame.height, uint32_t(c.want_height));
    // This has to hold before the colour check, because all_of is true for an empty vector and
    // would then prove nothing.
    ASSERT_EQ(m.frame.pixels.size(), size_t(c.want_width) * size_t(c.want_height));
    EXPECT_TRUE(std::all_of(m.frame.pixels.begin(), m.frame.pixels.end(), [](uint32_t p) { return p == 0xFF000000u; }));
  }
}

TEST(MidletRunnerStart, RecordStoreFolderIsMadeWithItsParents) {
  auto base = std::filesystem::temp_directory_path() / ("kv_midlet_rs_" + std::to_string(::getpid()));
  // Clears what an earlier run with the same process id may have left, so that neither "a" nor "b"
  // exists when the runner is made.
  std::filesystem::remove_all(base);
  std::string folder = (base / "a" / "b").string();
  auto runner = start_fixture("hello", 240, 320, folder);
  ASSERT_TRUE(runner);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(midp_state(runner->vm()).record_store_folder, folder);
  std::filesystem::remove_all(base);

  auto without = start_fixture("hello");
  ASSERT_TRUE(without);
  EXPECT_FALSE(midp_state(without->vm()).record_store_folder);
}

TEST(MidletRunnerStart, ManifestAttributesBecomeAppPropertiesTheLaterOfTwoWinning) {
  auto runner = start_fixture("hello");
  ASSERT_TRUE(runner);
  // The properties are a list of pairs, not a map, so a repeated key could appear twice. That is
  // why the count is checked as well as the value. The reference points into the runner's VM and
  // is valid only while the runner lives.
  const auto& props = midp_state(runner->vm()).app_properties;
  auto count = std::count_if(props.begin(), props.end(), [](const auto& p) { return p.first == "Shared-Key"; });
  EXPECT_EQ(count, 1);
  auto it = std::find_if(props.begin(), props.end(), [](const auto& p) { return p.first == "Shared-Key"; });
  ASSERT_NE(it, props.end());
  EXPECT_EQ(it->second, "second");
  EXPECT_EQ(props.front(), (std::pair<std::string, std::string>("Manifest-Version", "1.0")));
}

TEST(MidletRunnerStart, DeviceSettingsBecomeSystemPropertiesOfNewGamesOnly) {
  store_device_info("  dev-7 ", "Model Z", "10.0.19045");
  set_native_ui(true);
  auto runner = start_fixture("hello");
  // The settings are put back before the first assertion, since a failed ASSERT leaves the test at
  // once and would let them leak into later tests. It also shows that the runner took its values
  // at creation: the checks below still find the old ones.
  set_native_ui(false);
  store_device_info("", "", "");
  ASSERT_TRUE(runner);
  const auto& p = runner->vm().properties;
  EXPECT_EQ(p.at("vqx.device.id"), "dev-7");
  EXPECT_EQ(p.at("vqx.device.model"), "Model Z");
  EXPECT_EQ(p.at("os.name"), "Windows 10.0.19045");
  EXPECT_EQ(p.at("os.version"), "10.0.19045");
  EXPECT_EQ(p.at("vqx.ui.native"), "1");
  EXPECT_EQ(p.at("microedition.platform"), "Kavrilo");

  // A runner made after the reset has no id or native UI key at all, rather than empty values, and
  // its os.name falls back to plain "Windows".
  auto later = start_fixture("hello");
  ASSERT_TRUE(later);
  EXPECT_EQ(later->vm().properties.count("vqx.device.id"), 0u);
  EXPECT_EQ(later->vm().properties.count("vqx.ui.native"), 0u);
  EXPECT_EQ(later->vm().properties.at("os.name"), "Windows");
}

TEST(MidletRunnerLife, StartAppOutputReachesTheLogAndShutdownDestroysThenRunsHooks) {
  auto runner = start_fixture("hello");
  ASSERT_TRUE(runner);
  std::string log;
  run_until_log(*runner, log, "startApp");
  EXPECT_THAT(log, HasSubstr("startApp Hello Game\n"));
  EXPECT_FALSE(runner->finished());
  EXPECT_FALSE(runner->take_error());

  runner->shutdown(2s);
  // The exact match needs the startApp output to have been taken already. It also fixes the order:
  // destroyApp runs first, then the hook. The second call returns nothing because taking the log
  // empties it.
  EXPECT_EQ(runner->take_log(), "destroyApp true\nhook\n");
  EXPECT_EQ(runner->take_log(), "");
}

// Once the MIDlet has declared itself destroyed, shutdown must not call destroyApp again, so the
// hook's line is the only new output. The hook has not run before that, even though finished() is
// already true.
TEST(MidletRunnerLife, NotifyDestroyedFinishesAndShutdownOnlyRunsTheHooks) {
  auto runner = start_fixture("destroy");
  ASSERT_TRUE(runner);
  std::string log;
  run_until_settled(*runner, log);
  EXPECT_TRUE(runner->finished());
  EXPECT_TRUE(midp_state(runner->vm()).destroyed);
  EXPECT_THAT(log, HasSubstr("startApp\n"));
  EXPECT_THAT(log, Not(HasSubstr("after notifyDestroyed")));
  EXPECT_FALSE(runner->take_error());

  runner->shutdown(2s);
  EXPECT_EQ(runner->take_log(), "hook\n");
}

// Unlike notifyDestroyed, System.exit leaves the destroyed flag unset and runs the hook right
// away. The hook's line is therefore in the log before shutdown, which then has nothing to add.
TEST(MidletRunnerLife, SystemExitFinishesAndGetsNoShutdownCall) {
  auto runner = start_fixture("exit");
  ASSERT_TRUE(runner);
  std::string log;
  run_until_settled(*runner, log);
  EXPECT_TRUE(runner->finished());
  EXPECT_FALSE(midp_state(runner->vm()).destroyed);
  EXPECT_EQ(log, "startApp\nhook\n");
  runner->shutdown(2s);
  EXPECT_EQ(runner->take_log(), "");
}

TEST(MidletRunnerLife, StartAppFailureWithoutAScreenIsTheErrorOnEveryCall) {
  auto runner = start_fixture("throws");
  ASSERT_TRUE(runner);
  std::string log;
  run_until_settled(*runner, log);
  EXPECT_EQ(runner->take_error(), "java.lang.IllegalStateException: boom");
  // Despite its name, take_error() does not clear the error, unlike take_log(). A caller that
  // polls it gets the same text again and has to remember what it has already shown.
  EXPECT_EQ(runner->take_error(), "java.lang.IllegalStateException: boom");
  EXPECT_THAT(log, HasSubstr("java.lang.IllegalStateException: boom"));
  EXPECT_FALSE(runner->finished());
}

TEST(MidletRunnerLife, StartFailureOutranksTheMainThreadFailure) {
  ManualClock clock;
  auto runner = idle_runner(clock);
  ASSERT_TRUE(runner);
  EXPECT_FALSE(runner->take_error());
  // main_failure stays set when start_error is added below, so the second answer shows precedence
  // between two present errors and not just the newest value.
  runner->vm().main_failure = "java.lang.Error: main";
  EXPECT_EQ(runner->take_error(), "java.lang.Error: main");
  midp_state(runner->vm()).start_error = "java.lang.Error: start";
  EXPECT_EQ(runner->take_error(), "java.lang.Error: start");
}

// A repeated KeyDown for a held key is swallowed, so the host's own key repeat does not add
// presses. The repeats come from step() alone, measured from the first press.
TEST(MidletRunnerEvents, HeldKeyRepeatsAfter400MsThenEvery80MsUntilReleased) {
  ManualClock clock;
  auto runner = idle_runner(clock);
  ASSERT_TRUE(runner);
  Vm& vm = runner->vm();
  SessionInstant t0 = clock.at;

  runner->handle_message(KeyDown{-5});
  runner->handle_message(KeyDown{-5});  // already held: no second press
  EXPECT_THAT(take_events(vm), ElementsAre(Event{1, -5, 0, 0}));

  struct Tick {
    int ms;
    bool repeats;
  };
  // Repeats fall due at 400, 480, 560 and 640 ms after the press. The ticks at 399 and 479 check
  // the last millisecond before a due time, and 600 lies between two of them.
  constexpr Tick ticks[] = {{399, false}, {400, true}, {479, false}, {480, true}, {560, true}, {600, false}};
  for (const Tick& t : ticks) {
    SCOPED_TRACE(t.ms);
    clock.at = t0 + std::chrono::milliseconds(t.ms);
    runner->step({});
    if (t.repeats) {
      EXPECT_THAT(take_events(vm), ElementsAre(Event{3, -5, 0, 0}));
    } else {
      EXPECT_THAT(take_events(vm), IsEmpty());
    }
  }
  // The idle wake-up is 250 ms after a step, here 600 + 250 = 850, so the repeat due at 640 wins.
  // After the release no repeat is pending, and the step at 2000 gives 2250.
  EXPECT_EQ(runner->next_wakeup(), t0 + 640ms);  // the next repeat comes before the idle wake-up

  runner->handle_message(KeyUp{-5});
  EXPECT_THAT(take_events(vm), ElementsAre(Event{2, -5, 0, 0}));
  clock.at = t0 + 2000ms;
  runner->step({});
  EXPECT_THAT(take_events(vm), IsEmpty());
  EXPECT_EQ(runner->next_wakeup(), t0 + 2250ms);

  runner->handle_message(KeyUp{42});  // never pressed
  // A release is passed on even for a key the runner does not hold; only the press side is
  // filtered.
  EXPECT_THAT(take_events(vm), ElementsAre(Event{2, 42, 0, 0}));
}

TEST(MidletRunnerEvents, HostMessagesBecomeTheirEvents) {
  struct Case {
    const char* what;
    HostMessage message;
    std::vector<Event> want;
  };
  // A typed character becomes a press and a release with the same code. 0xFFFF is the largest
  // value passed on; 0x1F600 produces no event at all, rather than a pair of surrogates. Pointer
  // positions may be negative, as the drag to -1 shows.
  const Case cases[] = {
      {"letter a", TypeChar{U'a'}, {{1, 97, 0, 0}, {2, 97, 0, 0}}},
      {"last BMP character", TypeChar{0xFFFF}, {{1, 0xFFFF, 0, 0}, {2, 0xFFFF, 0, 0}}},
      {"beyond the BMP", TypeChar{0x1F600}, {}},
      {"pointer press", Pointer{PointerKind::Press, 3, 4}, {{4, 3, 4, 0}}},
      {"pointer drag", Pointer{PointerKind::Drag, -1, 9}, {{5, -1, 9, 0}}},
      {"pointer release", Pointer{PointerKind::Release, 7, 8}, {{6, 7, 8, 0}}},
      {"ui action", UiAction{2, 5, 6, std::nullopt}, {{14, 2, 5, 6}}},
      {"sound ended", AudioEnded{12}, {{16, 12, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh runner for each case keeps unread events and held keys from leaking into the next
    // one.
    ManualClock clock;
    auto runner = idle_runner(clock);
    ASSERT_TRUE(runner);
    runner->handle_message(c.message);
    EXPECT_EQ(take_events(runner->vm()), c.want);
    EXPECT_THAT(midp_state(runner->vm()).action_texts, IsEmpty());
  }
}

TEST(MidletRunnerEvents, TypedCharactersAreNeverHeld) {
  ManualClock clock;
  auto runner = idle_runner(clock);
  ASSERT_TRUE(runner);
  runner->handle_message(TypeChar{U'a'});
  take_events(runner->vm());
  // 1000 ms is well past the 400 ms repeat delay, so a key left held would have repeated by this
  // step.
  clock.advance(1000ms);
  runner->step({});
  EXPECT_THAT(take_events(runner->vm()), IsEmpty());
}

TEST(MidletRunnerEvents, UiActionTextsQueueInOrder) {
  ManualClock clock;
  auto runner = idle_runner(clock);
  ASSERT_TRUE(runner);
  runner->handle_message(UiAction{1, 0, 0, std::string("first")});
  runner->handle_message(UiAction{3, 0, 0, std::nullopt});
  runner->handle_message(UiAction{1, 1, 0, std::string("")});
  // Texts travel in a queue of their own, apart from the events. An action without a text adds
  // nothing to it, but an empty text adds an entry, so three actions leave two texts. A reader
  // must keep the two cases apart or later texts would go to the wrong action.
  EXPECT_THAT(midp_state(runner->vm()).action_texts, ElementsAre("first", ""));
  EXPECT_THAT(take_events(runner->vm()), ElementsAre(Event{14, 1, 0, 0}, Event{14, 3, 0, 0}, Event{14, 1, 1, 0}));
}

TEST(MidletRunnerEvents, ResizeClampsAndKeepsOneSizeEventWithTheNewestSize) {
  ManualClock clock;
  auto runner = idle_runner(clock);
  ASSERT_TRUE(runner);
  Vm& vm = runner->vm();
  // Sets the size directly so that the first Resize asks for the current size, which must post no
  // event.
  midp_state(vm).display_width = 240;
  midp_state(vm).display_height = 320;

  runner->handle_message(Resize{240, 320});
  EXPECT_THAT(take_events(vm), IsEmpty());

  runner->handle_message(Resize{10, 10000});
  EXPECT_EQ(midp_state(vm).display_width, 16);
  EXPECT_EQ(midp_state(vm).display_height, 8192);
  runner->handle_message(KeyDown{1});
  runner->handle_message(Resize{300, 200});
  runner->handle_message(Resize{400, 500});
  // The size event from the 10 x 10000 request was still unread, so the later resizes rewrote it
  // in place. That is why it carries 400 x 500 yet stands before the key press, which was posted
  // before those two sizes arrived.
  EXPECT_THAT(take_events(vm), ElementsAre(Event{12, 400, 500, 0}, Event{1, 1, 0, 0}));
  EXPECT_EQ(midp_state(vm).display_width, 400);
  EXPECT_EQ(midp_state(vm).display_height, 500);

  // The largest 32-bit value is clamped as a big unsigned number to 8192; it is not taken for -1,
  // which would end up at 16.
  runner->handle_message(Resize{0, 0xFFFFFFFFu});
  EXPECT_THAT(take_events(vm), ElementsAre(Event{12, 16, 8192, 0}));

  // A size of more pixels than a frame may have is refused: the display keeps its size.
  runner->handle_message(Resize{8192, 8192});
  // Clamping comes before the pixel limit: this becomes 8192 x 8192, or 67,108,864 pixels, and is
  // refused like the request above.
  runner->handle_message(Resize{0xFFFFFFFFu, 0xFFFFFFFFu});
  // 4097 x 4096 is 16,781,312 pixels and is refused, while 4096 x 4096 with 16,777,216 is accepted
  // below. A refused size is dropped whole, leaving both the display fields and the queue
  // untouched.
  runner->handle_message(Resize{4097, 4096});
  EXPECT_THAT(take_events(vm), IsEmpty());
  EXPECT_EQ(midp_state(vm).display_width, 16);
  EXPECT_EQ(midp_state(vm).display_height, 8192);
  runner->handle_message(Resize{4096, 4096});
  EXPECT_THAT(take_events(vm), ElementsAre(Event{12, 4096, 4096, 0}));
}

TEST(MidletRunnerEvents, PausedRunnerTicksRepaintEvery500MsButNeverTwiceUnread) {
  ManualClock clock;
  auto runner = idle_runner(clock);
  ASSERT_TRUE(runner);
  Vm& vm = runner->vm();
  SessionInstant t0 = clock.at;
  runner->set_paused(true);
  EXPECT_TRUE(midp_state(vm).paused);

  // Pausing posts nothing by itself; the first tick is due 500 ms after it. At 499 the idle
  // wake-up would be 749, so next_wakeup() gives the tick at 500.
  clock.at = t0 + 499ms;
  runner->step({});
  EXPECT_THAT(midp_state(vm).events, IsEmpty());
  EXPECT_EQ(runner->next_wakeup(), t0 + 500ms);

  clock.at = t0 + 500ms;
  runner->step({});
  ASSERT_EQ(midp_state(vm).events.size(), 1u);
  EXPECT_EQ(midp_state(vm).events.front().code, 9);
  EXPECT_EQ(runner->next_wakeup(), t0 + 750ms);  // the idle wake-up comes before the next tick

  clock.at = t0 + 1000ms;
  runner->step({});  // the first REPAINT is still unread
  EXPECT_EQ(midp_state(vm).events.size(), 1u);

  // Reading the queue is what allows the next tick to post again; time alone does not, as the
  // skipped tick at 1000 shows.
  take_events(vm);
  clock.at = t0 + 1500ms;
  runner->step({});
  EXPECT_THAT(take_events(vm), ElementsAre(Event{9, 0, 0, 0}));

  runner->set_paused(false);
  EXPECT_FALSE(midp_state(vm).paused);
  // Resuming posts a repaint straight away, without waiting for a step, and ends the ticks. After
  // the step at 5000 only the idle wake-up at 5250 is left.
  EXPECT_THAT(take_events(vm), ElementsAre(Event{9, 0, 0, 0}));
  clock.at = t0 + 5000ms;
  runner->step({});
  EXPECT_THAT(take_events(vm), IsEmpty());
  EXPECT_EQ(runner->next_wakeup(), t0 + 5250ms);
}

TEST(MidletRunnerEvents, RepaintWaitsForTheSessionsNextFrameUnlessThePictureIsHidden) {
  ManualClock clock;
  auto runner = idle_runner(clock);
  ASSERT_TRUE(runner);
  Vm& vm = runner->vm();

  // A frame far off: the repaint is kept back, other events are not, and a second repaint
  // asked for meanwhile is the same one.
  runner->set_next_frame(SessionClock::now() + 1h);
  runner->step({});
  post_host_event(vm, HostEvent{9, 0, 0, 0});
  post_host_event(vm, HostEvent{1, 5, 0, 0});
  post_host_event(vm, HostEvent{9, 0, 0, 0});
  runner->step({});
  // Both repaints are held outside the event queue, so the key press overtakes the first one even
  // though it was posted later.
  ASSERT_EQ(midp_state(vm).events.size(), 1u);
  EXPECT_EQ(midp_state(vm).events.front().code, 1);

  // The frame is due: the repaint is queued once, after what came meanwhile.
  runner->set_next_frame(SessionClock::now());
  runner->step({});
  EXPECT_THAT(take_events(vm), ElementsAre(Event{1, 5, 0, 0}, Event{9, 0, 0, 0}));

  // Hiding the picture lets a kept-back repaint go at once.
  runner->set_next_frame(SessionClock::now() + 1h);
  runner->step({});
  post_host_event(vm, HostEvent{9, 0, 0, 0});
  // The repaint is held back at the moment of posting, with no step in between. The pause below
  // releases it equally directly, since a hidden picture has no frame to wait for.
  EXPECT_THAT(midp_state(vm).events, IsEmpty());
  runner->set_paused(true);
  EXPECT_THAT(take_events(vm), ElementsAre(Event{9, 0, 0, 0}));
}

TEST(MidletRunnerEvents, ResumeWithARepaintUnreadPostsNoSecond) {
  ManualClock clock;
  auto runner = idle_runner(clock);
  ASSERT_TRUE(runner);
  // The first resume posts a repaint and the second finds it unread, so two rounds leave a single
  // event. The pauses themselves add none.
  runner->set_paused(true);
  runner->set_paused(false);
  runner->set_paused(true);
  runner->set_paused(false);
  EXPECT_THAT(take_events(runner->vm()), ElementsAre(Event{9, 0, 0, 0}));
}

TEST(MidletRunnerEvents, DarkModeChangeReachesTheNextStepOnce) {
  ManualClock clock;
  auto runner = idle_runner(clock);
  ASSERT_TRUE(runner);
  bool before = ui_dark();
  // Flipping the flag there and back leaves it at its old value, yet the runner must still report
  // a change. Comparing flag values would miss this. Two changes before one step give one event,
  // and the shared flag ends as the test found it.
  set_ui_dark(!before);
  set_ui_dark(before);
  runner->step({});
  EXPECT_THAT(take_events(runner->vm()), ElementsAre(Event{13, 0, 0, 0}));
  runner->step({});
  EXPECT_THAT(take_events(runner->vm()), IsEmpty());
}

TEST(MidletRunnerOutput, FrameIsCopiedOnlyWhenItsSizeMatchesItsPixels) {
  ManualClock clock;
  auto runner = idle_runner(clock);
  ASSERT_TRUE(runner);
  ScreenFrame& f = midp_state(runner->vm()).frame;
  Framebuffer fb(4, 4);
  EXPECT_TRUE(runner->frame_pending());  // nothing copied yet

  f.width = 3;
  f.height = 2;
  f.pixels.assign(5, 0xFF112233u);  // one short of 3 x 2
  f.counter = 7;
  runner->copy_frame(fb);
  // A frame whose pixel count does not fit its size is skipped but still counts as seen, so it is
  // not offered again. The framebuffer keeps its 4 x 4 size and its black pixels.
  EXPECT_FALSE(runner->frame_pending());
  EXPECT_EQ(fb.width(), 4u);
  EXPECT_EQ(fb.pixels()[0], 0xFF000000u);

  f.pixels.assign(6, 0xFF112233u);
  // A new counter value is what makes a frame pending; replacing the pixels alone would not
  // announce it.
  f.counter = 8;
  EXPECT_TRUE(runner->frame_pending());
  runner->copy_frame(fb);
  EXPECT_FALSE(runner->frame_pending());
  EXPECT_EQ(fb.width(), 3u);
  EXPECT_EQ(fb.height(), 2u);
  EXPECT_THAT(fb.pixels(), ::testing::Each(0xFF112233u));
  // The picture was moved into the framebuffer: a copy without a new picture (a frame given
  // again) leaves it there, and the next flush's picture replaces it.
  runner->copy_frame(fb);
  EXPECT_THAT(fb.pixels(), ::testing::Each(0xFF112233u));
  f.pixels.assign(6, 0xFF445566u);
  f.counter = 9;
  runner->copy_frame(fb);
  EXPECT_THAT(fb.pixels(), ::testing::Each(0xFF445566u));

  f.width = 5;
  f.height = 0;  // no picture at all: left as it is
  // With a height of 0 the size check alone would pass, as 5 x 0 equals the 0 pixels present. An
  // empty picture therefore has to be turned away separately, or the framebuffer would lose its 3
  // x 2 picture.
  f.pixels.clear();
  f.counter = 10;
  runner->copy_frame(fb);
  EXPECT_EQ(fb.width(), 3u);
  EXPECT_FALSE(runner->frame_pending());
}

TEST(MidletRunnerOutput, TakeOperationsHandTheirContentsOverOnce) {
  ManualClock clock;
  auto runner = idle_runner(clock);
  ASSERT_TRUE(runner);
  MidpState& m = midp_state(runner->vm());
  EXPECT_FALSE(runner->take_screen_update());

  m.published_screen = "{\"k\":1}";
  m.pending_ui_images.push_back({3, {1, 2}});
  // This flag decides whether there is an update. After one is taken the text is still published,
  // yet the next call returns nothing.
  m.screen_changed = true;
  auto update = runner->take_screen_update();
  ASSERT_TRUE(update);
  EXPECT_EQ(update->json, "{\"k\":1}");
  ASSERT_EQ(update->images.size(), 1u);
  EXPECT_EQ(update->images[0].first, 3u);
  EXPECT_EQ(update->images[0].second, (std::vector<uint8_t>{1, 2}));
  EXPECT_FALSE(runner->take_screen_update());
  EXPECT_EQ(m.published_screen, "{\"k\":1}");  // the screen stays published

  m.published_screen.reset();  // withdrawn
  m.screen_changed = true;
  update = runner->take_screen_update();
  // Withdrawing a screen is an update too: the result is present but its json is empty, so a
  // caller has to test the two separately. The images went out with the first update and are not
  // sent again.
  ASSERT_TRUE(update);
  EXPECT_FALSE(update->json);
  EXPECT_THAT(update->images, IsEmpty());

  AudioCommand stop;
  stop.kind = AudioCommand::Stop;
  stop.player = 4;
  m.audio_outbox.push_back(stop);
  auto commands = runner->take_audio_commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].player, 4);
  // The commands are moved out of the outbox when taken, so a Stop is not carried out twice.
  EXPECT_THAT(runner->take_audio_commands(), IsEmpty());

  runner->vm().log = "line\n";
  EXPECT_EQ(runner->take_log(), "line\n");
  EXPECT_EQ(runner->take_log(), "");
}

TEST(MidletRunnerOutput, FinishedFollowsTheHaltAndDestroyedFlags) {
  ManualClock clock;
  // Two runners are used so that each flag is shown to be enough without the other.
  auto halted = idle_runner(clock);
  auto destroyed = idle_runner(clock);
  ASSERT_TRUE(halted && destroyed);
  EXPECT_FALSE(halted->finished());
  // An exit code of 0 is still a request to halt: what matters is that a code was set, not its
  // value.
  halted->vm().exit_request = 0;
  midp_state(destroyed->vm()).destroyed = true;
  EXPECT_TRUE(halted->finished());
  EXPECT_TRUE(destroyed->finished());
  EXPECT_EQ(halted->running_games(), 0u);
}

}  // namespace
}  // namespace kv::test
