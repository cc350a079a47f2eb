// Game slots: a combined jar's menu starts its further games through Class.newInstance, the
// runner counts them, and ending one ends exactly its threads and writes its one log line; the
// manifest reading, the member tests and the owner of a thread as tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midlet_support.h"
#include "vm/invoke.h"
#include "vm/midp/state.h"
#include "vm/objects.h"
#include "vm/sched.h"
#include "vm/midp/slots.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

// Only hands the key over; the game reacts while the runner is stepped, so the tests run it until
// the log shows the effect.
void press(MidletRunner& runner, int32_t key) {
  runner.handle_message(KeyDown{key});
  runner.handle_message(KeyUp{key});
}

// Gives 0 after a failed load, with the failure recorded, so callers need no check of their own.
uint32_t loaded(Vm& vm, const std::string& name) {
  auto r = load_class(vm, name);
  EXPECT_TRUE(r.ok()) << name;
  return r.ok() ? *r : 0;
}

TEST(GameSlots, TheMenuStartsTwoGamesAndEndingOneEndsOnlyItsThreads) {
  auto runner = test::start_fixture("combo");
  ASSERT_TRUE(runner);
  std::string log;
  test::run_until_log(*runner, log, "menu started");
  // run_until_log also returns when its time is up or the runner finishes, so the text itself has
  // to be checked.
  ASSERT_NE(log.find("menu started"), std::string::npos) << log;
  EXPECT_EQ(runner->running_games(), 3u);  // the menu and its two games

  press(*runner, '1');
  test::run_until_log(*runner, log, "g1 quit returned");
  // Both lines are searched as one text: the stop line must be written before the quit call
  // returns, with nothing logged between them.
  EXPECT_NE(log.find("[Bản ghép] Dừng slot g1.Main: tắt 2 luồng, đóng 0 kết nối\ng1 quit returned\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(runner->running_games(), 2u);
  EXPECT_FALSE(runner->finished());

  press(*runner, '5');
  test::run_until_log(*runner, log, "alive");
  // The report must show both g1 values false and both g2 values true: the stop reached g1's
  // threads and left those of the other games running.
  EXPECT_NE(log.find("alive g1 false false g2 true true helper true nested true\n"), std::string::npos) << log;

  // Ending a game that was already ended again changes nothing.
  press(*runner, '1');
  // The log still holds "g1 quit returned" from the first press; without clearing it,
  // run_until_log would return at once and never step the runner.
  log.clear();
  test::run_until_log(*runner, log, "g1 quit returned");
  // Compared whole, not searched, so a second stop line would fail the test.
  EXPECT_EQ(log, "g1 quit returned\n");
  EXPECT_EQ(runner->running_games(), 2u);
  EXPECT_FALSE(runner->finished());

  // The menu's own slot keeps the nested class of the first MIDlet's class, ends its other
  // threads, and the game ends with it.
  press(*runner, '9');
  // Here the runner is expected to finish, so the wait is for that and not for a line of text.
  test::run_until_settled(*runner, log);
  EXPECT_NE(log.find("[Bản ghép] Dừng slot Main: tắt 1 luồng, đóng 0 kết nối\n"), std::string::npos) << log;
  EXPECT_TRUE(runner->finished());
  EXPECT_EQ(runner->running_games(), 1u);  // g2 is still counted: the machine simply ends
}

TEST(GameSlots, AJarOfOneMidletNeverHasASlot) {
  auto runner = test::start_fixture("hello");
  ASSERT_TRUE(runner);
  std::string log;
  test::run_until_log(*runner, log, "startApp");
  // Zero, not one: a jar with a single MIDlet is not counted as a running game at all.
  EXPECT_EQ(runner->running_games(), 0u);
  EXPECT_TRUE(midp_state(runner->vm()).slot_classes.empty());
}

TEST(GameSlots, StoppingASlotThatDoesNotRunDoesNothing) {
  auto runner = test::start_fixture("combo");
  ASSERT_TRUE(runner);
  std::string log;
  test::run_until_log(*runner, log, "menu started");
  Vm& vm = runner->vm();
  // g1 is running, but this object was only allocated here, so finding the slot by its package
  // alone would wrongly end g1.
  ObjId stray = alloc_object(vm, loaded(vm, "g1/Worker"));  // not a MIDlet of a running slot
  const size_t threads_before = vm.threads.size();
  stop_slot(vm, 0, stray);
  // run_until_log has already taken the earlier text, so anything found here would come from
  // stop_slot.
  EXPECT_EQ(take_log_text(vm), "");
  EXPECT_EQ(midp_state(vm).running_slots.size(), 3u);
  EXPECT_EQ(vm.threads.size(), threads_before);
}

TEST(GameSlots, SlotNamesFollowTheMidletNumbers) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<std::string> want;
  };
  // The class is the third comma-separated field, trimmed and with dots turned into slashes.
  // Numbers sort by value: as text, MIDlet-10 would come before MIDlet-2. 4294967296 is 2^32, one
  // past the largest 32-bit number, so its entry is skipped rather than wrapped to 0.
  const Case kCases[] = {
      {"numbers, not manifest order",
       {{"MIDlet-10", "Ten, , t.Ten"}, {"MIDlet-2", "Two, , a.b.Two"}, {"MIDlet-1", "One,,One"}},
       {"One", "a/b/Two", "t/Ten"}},
      {"white space, a plus sign and any case",
       {{"MIDlet- +3 ", "C, i,  c.C  , extra"}, {"midlet-1", "A, i, A"}},
       {"A", "c/C"}},
      {"entries without a class are skipped",
       {{"MIDlet-1", "A, i, "}, {"MIDlet-2", "B, i"}, {"MIDlet-3", "C"}, {"MIDlet-x", "D, i, D"},
        {"MIDlet-4294967296", "E, i, E"}, {"MIDlet-Name", "N, i, N"}, {"MIDlet-4", "F, i, F"}},
       {"F"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The names come from app_properties alone, so a machine without any loaded classes is enough.
    Vm vm;
    midp_state(vm).app_properties = c.properties;
    EXPECT_EQ(slot_names(vm), c.want);
  }
}

TEST(GameSlots, PackagePrefixesKeepTheSlashOrTheWholeName) {
  // Each name is cut after its last slash, and true marks such a package prefix. Main has no
  // slash, so the whole name is kept with false: "a/b/C" gives "a/b/", "x/Y$1" gives "x/".
  EXPECT_EQ(package_prefixes({"a/b/C", "Main", "x/Y$1"}),
            (std::vector<std::pair<std::string, bool>>{{"a/b/", true}, {"Main", false}, {"x/", true}}));
}

TEST(GameSlots, MemberTestsTellTheClassesOfASlot) {
  auto runner = test::start_fixture("combo");
  ASSERT_TRUE(runner);
  Vm& vm = runner->vm();
  // All three share the simple name Main, which the member test requires; the first entry is the
  // menu.
  const std::vector<std::string> names = {"Main", "g1/Main", "g2/Main"};
  const uint32_t main = loaded(vm, "Main");
  const uint32_t g1 = loaded(vm, "g1/Main");

  // A game in a package owns just what lies under its prefix, so g2/Worker and the menu's Main
  // fall outside.
  auto own = slot_member_test(vm, "g1/Main", names, g1);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->prefix, "g1/");
  EXPECT_TRUE(own->belongs("g1/Worker"));
  EXPECT_FALSE(own->belongs("g2/Worker"));
  EXPECT_FALSE(own->belongs("Main"));

  auto first = slot_member_test(vm, "Main", names, main);
  ASSERT_TRUE(first);
  struct Case {
    const char* cls;
    bool belongs;
  };
  // Main has no package to match on, so its slot takes what no other game claims. Left out are the
  // g1/ and g2/ packages, Main itself and its nested classes. MainX belongs: the exclusion is for
  // "Main" and "Main$", not for every name that starts with Main.
  constexpr Case kCases[] = {{"Helper", true}, {"Keys", true}, {"a/b/Other", true}, {"Main", false},
                             {"Main$1", false}, {"MainX", true}, {"g1/Main", false}, {"g2/Ticker", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.cls);
    EXPECT_EQ(first->belongs(c.cls), c.belongs);
  }

  // In these three cases there is no test to return, so the result is empty rather than a test
  // that refuses every class.
  EXPECT_FALSE(slot_member_test(vm, "other/Main", names, main)) << "not a listed MIDlet";
  EXPECT_FALSE(slot_member_test(vm, "Main", {"Main"}, main)) << "one MIDlet";
  EXPECT_FALSE(slot_member_test(vm, "g1/Game", {"Main", "g1/Game"}, g1)) << "does not share the first name";
}

// The owner of a thread from frames laid out by hand.
TEST(GameSlots, AThreadWorksForTheFirstGameClassOnItsStackOrItsThreadObject) {
  auto runner = test::start_fixture("combo");
  ASSERT_TRUE(runner);
  Vm& vm = runner->vm();
  // Finds a method and checks that it has bytecode, since the frames below are built on it.
  auto method = [&](const char* cls, const char* name, const char* descriptor) {
    MethodRef m = find_method(vm, loaded(vm, cls), member_id(vm, name, descriptor));
    EXPECT_TRUE(m && m->code) << cls << "." << name;
    return m;
  };
  const uint32_t worker = loaded(vm, "g1/Worker");
  const uint32_t ticker = loaded(vm, "g1/Ticker");
  MethodRef thread_run = method("java/lang/Thread", "run", "()V");
  MethodRef worker_run = method("g1/Worker", "run", "()V");
  MethodRef vector_add = method("java/util/Vector", "addElement", "(Ljava/lang/Object;)V");
  MethodRef launcher_main = method("javax/microedition/midlet/Launcher", "main", "([Ljava/lang/String;)V");

  // The 0 means no Runnable: this is a plain Thread that says nothing about a game by itself.
  size_t t = spawn_thread(vm, 0, "probe");
  std::vector<Frame> frames;
  // Frames go from the bottom of the stack up: Thread.run, Worker.run, Vector.addElement. Only the
  // middle one is game code, so the platform classes around it must be passed over.
  frames.push_back(make_frame(thread_run, std::vector<Value>{Value::make_ref(vm.threads[t].thread_object)}));
  frames.push_back(make_frame(worker_run, std::vector<Value>{Value::make_ref(0)}));
  frames.push_back(make_frame(vector_add, std::vector<Value>{Value::make_ref(0), Value::make_ref(0)}));
  EXPECT_EQ(thread_owner_class(vm, t, frames), worker) << "a Runnable of g1 inside Vector code";

  std::vector<Frame> platform;
  platform.push_back(make_frame(launcher_main, std::vector<Value>{Value::make_ref(0)}));
  EXPECT_EQ(thread_owner_class(vm, t, platform), std::nullopt) << "platform code at the bottom";

  // Without frames: the class of its Thread object, else of its Runnable.
  const size_t thread_object_slot = vm.thread_target_slot;
  EXPECT_EQ(thread_owner_class(vm, t), std::nullopt) << "a plain Thread without a target";
  // Gives the same thread a Worker as its target; the answer changes from none to g1/Worker, so
  // the target decides once there are no frames.
  set_field(vm, vm.threads[t].thread_object, thread_object_slot, Value::make_ref(alloc_object(vm, worker)));
  EXPECT_EQ(thread_owner_class(vm, t), worker);
  // Here the target is set by spawn_thread itself, the usual way, instead of by writing the field.
  size_t sub = spawn_thread(vm, alloc_object(vm, ticker), "ticker");
  EXPECT_EQ(thread_owner_class(vm, sub), ticker);

  end_thread(vm, sub);
  EXPECT_EQ(thread_owner_class(vm, sub), std::nullopt) << "an ended thread";
  // These frames were built by the test and do not sit on the thread's own stack, so the test
  // drops them itself.
  for (Frame& f : frames) drop_frame(f);
  for (Frame& f : platform) drop_frame(f);
}

}  // namespace
}  // namespace kv
