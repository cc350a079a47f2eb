// The high-level screens and items of the class library (List, Form, TextBox, Alert and the
// form items) and the alert and item parts of the display, driven through small Java programs
// (tests/fixtures/midlet_screens): argument checks and element bookkeeping run to the end of a
// main; repaint requests and alert time-outs run in the event loop, stepped by COMMAND events.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vm/class.h"
#include "vm/idle_run.h"
#include "vm/machine_support.h"
#include "vm/midp/events.h"
#include "vm/midp/state.h"
#include "vm/objects.h"
#include "vm/run_support.h"
#include "vm/sched.h"
#include "vm/start.h"

namespace kv {
namespace {

using test::without_frames;

using namespace std::chrono_literals;

constexpr int32_t kCommand = 11;

std::unique_ptr<Vm> screens_machine() {
  auto vm = test::fixture_machine("midlet_screens");
  if (vm) {
    midp_state(*vm).display_width = 240;
    midp_state(*vm).display_height = 320;
  }
  return vm;
}

// A machine running one main of the fixture in its event loop.
class Game {
 public:
  explicit Game(const std::string& main, std::vector<std::string> args = {}) {
    vm_ = screens_machine();
    started_ = vm_ && start_main(*vm_, main, args).ok();
  }

  bool ok() const { return started_; }

  void command() { post_host_event(*vm_, {kCommand, 0, 0, 0}); }

  // Steps the machine until every thread waits for an event, or `limit` has passed (sleeping
  // threads are waited for in real time); returns the log written meanwhile.
  std::string run(std::chrono::milliseconds limit = 2000ms) {
    return without_frames(test::run_until_idle(*vm_, limit));
  }

  uint64_t frames() const { return midp_state(*vm_).frame.counter; }

 private:
  std::unique_ptr<Vm> vm_;
  bool started_ = false;
};

struct Check {
  const char* name;
  const char* want;
};

// Element texts, "*" after the selected ones, then "#" and getSelectedIndex(); "|" between
// the states after each operation; exception names stand for the exception thrown.
constexpr std::array kListChecks = std::to_array<Check>({
    {"list.type0", "!IllegalArgumentException"},
    {"list.type4", "!IllegalArgumentException"},
    {"list.nullStrings", "!NullPointerException"},
    {"list.imageCount", "!IllegalArgumentException"},
    {"list.nullElement", "!NullPointerException"},
    // Deleting the selected element selects the one now at its place (or the new last one).
    {"list.exclusive", "a*,b,c #0 | b*,c #0 | z,b*,c #1 | z,b* #1 | z,b* #1"},
    // Only the first element of an empty non-multiple list is selected for it.
    {"list.exclusiveFromEmpty", " #-1 | x* #0 | y,x* #1 | y* #0 |  #-1 size 0"},
    {"list.multiple", "a,b,c #-1 | a,b*,c* #-1 | a,c* #-1 | a,c #-1"},
    // Implicit: the focus is the selection; inserting at or before it moves it up, deleting
    // before it or at the end moves it down.
    {"list.implicitFocus",
     "a*,b,c #0 | a,b,c* #2 | a,b,c* #2 | z,a,b,c* #3 | z,a,b,y,c* #4 | z,a,b,y,c*,x #4 | a,b,y,c*,x #3 | "
     "a,b,y,c* #3 | a,b,c* #2 | a,b* #1 |  #-1 | q* #0"},
    {"list.bounds",
     "IndexOutOfBoundsException IndexOutOfBoundsException NullPointerException NullPointerException "
     "IndexOutOfBoundsException IndexOutOfBoundsException IndexOutOfBoundsException NullPointerException "
     "IndexOutOfBoundsException IndexOutOfBoundsException IndexOutOfBoundsException a*,b,c #0"},
    {"list.set", "a,B*,c #1"},
    {"list.getFlags", "1 TFFFF 2 TFT IllegalArgumentException"},
    {"list.setFlags", "a,b*,c #1 | a*,b,c #0 | a*,b,c* #-1 | a,b,c* #2 |  #-1 IllegalArgumentException"},
    {"list.fonts", "true true 0 2 IllegalArgumentException IllegalArgumentException 2"},
    {"list.selectCommand", "'' 1 0"},
});

constexpr std::array kFormChecks = std::to_array<Check>({
    // An owned item is refused by every form, its own included, until it is deleted.
    {"form.owner", "0 IllegalStateException IllegalStateException IllegalStateException 0 0 1"},
    {"form.nulls",
     "NullPointerException NullPointerException NullPointerException NullPointerException NullPointerException 1"},
    {"form.appendTexts", "0 null hi 1 null true 0 null"},
    // A refused insert leaves the item free to be inserted afterwards.
    {"form.insert", "ba IllegalStateException IndexOutOfBoundsException IndexOutOfBoundsException bac"},
    // The replaced item is free again; the item already at the index may be put back; an item
    // at another index of the same form is refused like one of another form.
    {"form.set",
     "cb 1 cb IllegalStateException IllegalStateException IndexOutOfBoundsException c 2"},
    {"form.deleteAll", "0 01 0"},
    {"form.ctorTwice", "!IllegalStateException"},
    {"form.bounds", "IndexOutOfBoundsException IndexOutOfBoundsException IndexOutOfBoundsException"},
    {"form.currentItem", "NullPointerException IllegalStateException true true"},
});

constexpr std::array kTextChecks = std::to_array<Check>({
    {"textbox.max0", "!IllegalArgumentException"},
    {"textbox.maxNegative", "!IllegalArgumentException"},
    // A text box cuts what does not fit; the constraints are never checked.
    {"textbox.edits",
     "abcdefghij 10 10 2 [] XYhello XYhello12 XY3456hell X456hell StringIndexOutOfBoundsException "
     "StringIndexOutOfBoundsException StringIndexOutOfBoundsException NullPointerException X456hell"},
    {"textbox.maxSize", "3 abc IllegalArgumentException 3 abc 12345678"},
    {"textbox.chars", "3 abc qr [] yz ArrayIndexOutOfBoundsException ArrayIndexOutOfBoundsException yz"},
    {"textbox.constraints", "abc 123456"},
    {"textfield.max0", "!IllegalArgumentException"},
    {"textfield.ctorTooLong", "!IllegalArgumentException"},
    // A text field refuses what does not fit and keeps its text; a smaller maximum cuts.
    {"textfield.edits",
     "IllegalArgumentException abcdefghij IllegalArgumentException abcdefghij IllegalArgumentException "
     "abcdefghij efghij efghijXY 8 8 4 efgh IllegalArgumentException 4 [] 5"},
    {"textfield.unchecked", "letters 20003"},
});

constexpr std::array kOtherChecks = std::to_array<Check>({
    {"alert.timeout",
     "2000 2000 IllegalArgumentException IllegalArgumentException IllegalArgumentException 2000 -2 1"},
    {"alert.fields", "a text null null s true true b OK 4 0"},
    {"alert.setCurrentArgs", "NullPointerException NullPointerException IllegalArgumentException true"},
    {"alertType", "5 false"},
    {"gauge.values", "10 10 true 0 5/5 5/50 2 false -7 0/10"},
    {"gauge.unchecked", "5/-20"},
    {"choice.type0", "!IllegalArgumentException"},
    {"choice.typeImplicit", "!IllegalArgumentException"},
    {"choice.type5", "!IllegalArgumentException"},
    {"choice.nullStrings", "!NullPointerException"},
    {"choice.imageCount", "!IllegalArgumentException"},
    // The last true flag wins; deleting or inserting never selects.
    {"choice.exclusive", "a*,b,c #0 | a,b,c* #2 | a,b,c* #2 | a,b,c* #2 | a,b #-1 | a,b,d #-1 | x #-1 | w,y* #1"},
    {"choice.popup", "a,b*,c #1 | null true null"},
    {"choice.multiple", "a*,b,c* #-1 2 TFTT | a,b,c* #-1 IllegalArgumentException IllegalArgumentException"},
    {"choice.bounds",
     "NullPointerException NullPointerException IndexOutOfBoundsException IndexOutOfBoundsException "
     "IndexOutOfBoundsException IndexOutOfBoundsException IndexOutOfBoundsException a*,b,c #0"},
    {"choice.stubs", "0 true"},
    {"spacer",
     "IllegalArgumentException IllegalArgumentException IllegalArgumentException IllegalStateException "
     "IllegalStateException IllegalStateException 3x4 null"},
    {"stringItem", "null null 0 true 2 true x"},
    {"imageItem", "0 3 other 1 202 null"},
    {"item.sizes", "-1 -1 0 0 -5 70 7fffffff"},
    {"item.commandNull", "!NullPointerException"},
    // Only an owned item with a listener notifies, and only when asked, never from a setter.
    {"item.notify", "| changed t"},
    {"ticker", "NullPointerException NullPointerException news null true more null new"},
});

void expect_checks(std::span<const Check> checks) {
  auto vm = screens_machine();
  ASSERT_TRUE(vm);
  std::vector<std::string> args;
  for (const Check& c : checks) args.push_back(c.name);
  auto started = start_main(*vm, "sc.Checks", args);
  ASSERT_TRUE(started.ok());
  std::string how;
  for (int step = 0; step < 1'000'000 && how.empty(); ++step) {
    StepOutcome out = schedule_step(*vm);
    if (out.kind == StepOutcome::Finished) how = "finished";
    else if (out.kind != StepOutcome::Ran && out.kind != StepOutcome::WakeAt) how = "stuck";
  }
  ASSERT_EQ(how, "finished");
  std::map<std::string, std::string> got;
  std::istringstream in(without_frames(take_log_text(*vm)));
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (eq != std::string::npos) got[line.substr(0, eq)] = line.substr(eq + 1);
  }
  for (const Check& c : checks) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(got[c.name], c.want);
  }
}

TEST(ScreensList, ConstructorChecksAndElementSelectionAndFocusPerListType) { expect_checks(kListChecks); }

TEST(ScreensForm, AnItemBelongsToOneFormOnceAndNullsAndBadIndexesAreRefused) { expect_checks(kFormChecks); }

TEST(ScreensText, TextBoxesCutToTheMaximumWhileTextFieldsRefuse) { expect_checks(kTextChecks); }

TEST(ScreensItems, AlertGaugeChoiceGroupSpacerAndTickerChecksAndStubs) { expect_checks(kOtherChecks); }

// Which changes ask for a repaint: those of the current screen and of the items of the
// current form, and every ticker change; listeners, fonts, fit policy, alternative texts,
// indicators and time-outs do not, nor do changes of hidden screens or detached items.
struct Change {
  const char* name;
  bool repaints;
};
constexpr std::array kChanges = std::to_array<Change>({
    {"list.append", true},         {"list.set", true},
    {"list.insert", true},         {"list.delete", true},
    {"list.select", true},         {"list.flags", true},
    {"list.refill", true},         {"list.title", true},
    {"list.ticker", true},         {"ticker.text", true},
    {"list.command", true},        {"list.removeCommand", true},
    {"list.quiet", false},         {"hidden.screens", false},
    {"ticker.unused", true},       {"show.form", true},
    {"item.text", true},           {"item.label", true},
    {"item.layout", true},         {"item.command", true},
    {"item.defaultCommand", true}, {"item.removeCommand", true},
    {"item.textField", true},      {"item.textField.max", true},
    {"item.gauge", true},          {"item.gauge.max", true},
    {"item.choice", true},         {"item.choice.select", true},
    {"item.image", true},          {"item.spacer", true},
    {"item.quiet", false},         {"form.append", true},
    {"form.insert", true},         {"form.set", true},
    {"form.delete", true},         {"item.detached", false},
    {"form.quiet", false},         {"show.box", true},
    {"box.text", true},            {"box.insert", true},
    {"box.delete", true},          {"box.max", true},
    {"box.constraints", true},     {"show.alert", true},
    {"alert.text", true},          {"alert.image", true},
    {"alert.type", true},          {"alert.quiet", false},
    {"show.same", true},           {"show.item", true},
});

TEST(ScreensRepaint, ChangesOfTheShownScreenAndItsItemsAskForOneRepaint) {
  Game game("sc.Repaints");
  ASSERT_TRUE(game.ok());
  EXPECT_EQ(game.run(), "");
  ASSERT_EQ(game.frames(), 1u);
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.name);
    const uint64_t before = game.frames();
    game.command();
    EXPECT_EQ(game.run(), std::string(c.name) + "\n");
    EXPECT_EQ(game.frames(), before + (c.repaints ? 1 : 0));
  }
}

TEST(AlertTimeout, TheDefaultTimeOutReturnsToTheNextDisplayableAfterTwoSeconds) {
  Game game("sc.Alerts");
  ASSERT_TRUE(game.ok());
  ASSERT_EQ(game.run(), "C show\n");
  game.command();
  EXPECT_EQ(game.run(1800ms), "command Next on C\nC hide\nstep 0 timers 1\n");
  EXPECT_EQ(game.run(1000ms), "C show\n");

  // The rest use short time-outs; each step is one COMMAND on what is current.
  const std::vector<std::pair<const char*, std::string>> steps = {
      {"two user commands: no timer", "command Next on C\nC hide\nstep 1 timers 0\n"},
      {"FOREVER: no timer", "command Next on A2\nstep 2 timers 0\n"},
      {"an alert over an alert returns to the first one's next",
       "command Next on A3\nstep 3 timers 1\nC show\n"},
  };
  for (const auto& [what, log] : steps) {
    SCOPED_TRACE(what);
    game.command();
    EXPECT_EQ(game.run(), log);
  }
}

TEST(AlertTimeout, OnlyTheTimerOfTheLatestShowActs) {
  Game game("sc.Alerts", {"4"});
  ASSERT_TRUE(game.ok());
  ASSERT_EQ(game.run(), "C show\n");
  // Step 4: shown with 300 ms, left, shown again with 600 ms; the first timer finds it current
  // but shown again, and does nothing.
  game.command();
  EXPECT_EQ(game.run(450ms), "command Next on C\nC hide\nC show\nC hide\nstep 4 timers 2\n");
  EXPECT_EQ(game.run(), "C show\n");

  // Step 5: shown again with two user commands, so without a timer: the first show's timer
  // must not act either.
  game.command();
  EXPECT_EQ(game.run(600ms), "command Next on C\nC hide\nC show\nC hide\nstep 5 timers 1\n");

  // Step 6: with a listener and no user command, the time-out sends DISMISS_COMMAND and the
  // alert stays current until the listener moves on.
  game.command();
  EXPECT_EQ(game.run(), "command Next on A6\nstep 6 timers 1\ncommand OK on A7\ncurrent A7\nC show\nstep 7 timers 0\n");
}

TEST(AlertTimeout, AnAlertShownFirstThingStaysAfterItsTimeOut) {
  Game game("sc.AlertFirst");
  ASSERT_TRUE(game.ok());
  EXPECT_EQ(game.run(), "after time-out true\n");
  EXPECT_EQ(game.frames(), 1u);
}

// Reads the package-private state that the screen painter relies on from the objects that
// sc.Peeks leaves in its static fields.
class Peek {
 public:
  explicit Peek(Vm& vm) : vm_(vm) {}

  ObjId object(const char* name, const char* descriptor) {
    Value v = test::static_value(vm_, "sc/Peeks", name, descriptor);
    return v.is_ref() ? v.ref : 0;
  }
  Value field(ObjId obj, const char* cls, const char* name, const char* descriptor) {
    return get_field(vm_, obj, field_slot(vm_, test::class_index(vm_, cls), name, descriptor));
  }
  int32_t vector_size(ObjId v) { return v ? field(v, "java/util/Vector", "elementCount", "I").i : -1; }

  // "commands <count or -1 without a vector> default <One, Two or null>" of an item.
  std::string item(const char* name) {
    ObjId it = object(name, "Ljavax/microedition/lcdui/StringItem;");
    ObjId cmds = field(it, kItem, "commands", "Ljava/util/Vector;").ref;
    return "commands " + std::to_string(vector_size(cmds)) + " default " +
           command_name(field(it, kItem, "defaultCommand", "Ljavax/microedition/lcdui/Command;").ref);
  }
  std::string command_name(ObjId c) {
    if (c == 0) return "null";
    if (c == object("c1", kCommandType)) return "One";
    if (c == object("c2", kCommandType)) return "Two";
    if (c == test::static_value(vm_, "javax/microedition/lcdui/List", "SELECT_COMMAND", kCommandType).ref)
      return "SELECT";
    return "other";
  }

  static constexpr const char* kItem = "javax/microedition/lcdui/Item";
  static constexpr const char* kCommandType = "Ljavax/microedition/lcdui/Command;";

 private:
  Vm& vm_;
};

TEST(ScreensFields, ItemCommandsListSelectCommandFocusAndAlertReturnsAsThePainterReadsThem) {
  auto vm = screens_machine();
  ASSERT_TRUE(vm);
  ASSERT_EQ(test::run_main(*vm, "sc.Peeks"), "finished");
  Peek peek(*vm);

  const std::array<std::pair<const char*, const char*>, 6> items = {{
      {"none", "commands -1 default null"},
      {"twice", "commands 2 default null"},
      {"dflt", "commands 2 default Two"},
      {"dfltRemoved", "commands 0 default null"},
      {"dfltCleared", "commands 1 default null"},
      {"removedOther", "commands 1 default One"},
  }};
  for (const auto& [name, want] : items) {
    SCOPED_TRACE(name);
    EXPECT_EQ(peek.item(name), want);
  }

  // A select command other than SELECT_COMMAND is also one of the list's commands; only an
  // implicit list takes one; removing it clears it.
  constexpr const char* kList = "javax/microedition/lcdui/List";
  constexpr const char* kDisplayable = "javax/microedition/lcdui/Displayable";
  const std::array<std::pair<const char*, const char*>, 4> lists = {{
      {"implicit", "SELECT 1"},
      {"exclusive", "SELECT 0"},
      {"cleared", "null 0"},
      {"replaced", "null 0"},
  }};
  for (const auto& [name, want] : lists) {
    SCOPED_TRACE(name);
    ObjId l = peek.object(name, "Ljavax/microedition/lcdui/List;");
    ObjId select = peek.field(l, kList, "selectCommand", Peek::kCommandType).ref;
    ObjId cmds = peek.field(l, kDisplayable, "commands", "Ljava/util/Vector;").ref;
    EXPECT_EQ(peek.command_name(select) + " " + std::to_string(peek.vector_size(cmds)), want);
  }

  // setCurrentItem focuses the item; inside a choice group that is not a pop-up, its selected
  // element or element 0.
  constexpr const char* kForm = "javax/microedition/lcdui/Form";
  const std::array<std::pair<const char*, int32_t>, 4> forms = {{
      {"plain", -1}, {"exclusiveForm", 2}, {"popupForm", -1}, {"multipleForm", 0}}};
  for (const auto& [name, elem] : forms) {
    SCOPED_TRACE(name);
    ObjId f = peek.object(name, "Ljavax/microedition/lcdui/Form;");
    EXPECT_EQ(peek.field(f, kForm, "focusElem", "I").i, elem);
    EXPECT_EQ(peek.field(f, kForm, "focusItem", "Ljavax/microedition/lcdui/Item;").ref,
              peek.object((std::string(name) + "Focus").c_str(), "Ljavax/microedition/lcdui/Item;"));
  }

  // Where each alert returns to, and the frame snapshot taken when it was shown.
  constexpr const char* kAlert = "javax/microedition/lcdui/Alert";
  // The first was shown over the last form, the second over the first, which it replaced.
  const ObjId canvas = peek.object("canvas", "Lsc/Probe;");
  const ObjId form = peek.object("multipleForm", "Ljavax/microedition/lcdui/Form;");
  const std::array<std::pair<const char*, ObjId>, 3> alerts = {{
      {"first", form}, {"over", canvas}, {"second", canvas}}};
  for (const auto& [name, next] : alerts) {
    SCOPED_TRACE(name);
    ObjId a = peek.object(name, "Ljavax/microedition/lcdui/Alert;");
    EXPECT_EQ(peek.field(a, kAlert, "next", "Ljavax/microedition/lcdui/Displayable;").ref, next);
    EXPECT_EQ(peek.field(a, kAlert, "bgW", "I").i, 240);
    EXPECT_EQ(peek.field(a, kAlert, "bgH", "I").i, 320);
    EXPECT_EQ(heap_entry(vm->heap, peek.field(a, kAlert, "bg", "[I").ref).data.length(), 240u * 320u);
    EXPECT_EQ(peek.field(a, kAlert, "shown", "I").i, 1);
  }
}

}  // namespace
}  // namespace kv
