// Class initialisation and exception delivery: initialiser order from the top down, recursive
// requests, String constants before <clinit>, a thread ended inside an initialiser, handler
// ranges and order, unwinding through a synchronized frame, uncaught reports, and class
// constants that name a missing class. Classes: tests/fixtures/edge (eg/) and badcode (bc/).
#include <gtest/gtest.h>

#include "run_support.h"
#include "vm/exceptions.h"
#include "vm/init.h"
#include "vm/interp.h"
#include "vm/invoke.h"
#include "vm/objects.h"
#include "vm/sched.h"
#include "vm/text.h"

namespace kv {
namespace {

using test::Bytes;

// Each test drives one machine by hand: it holds the frame list itself and passes it to
// init_class, interpret or throw_in_thread, so class states, frames and the log can be checked
// between steps. init_class runs no bytecode. It either answers about the class's state or pushes
// an initialiser frame, which run_out then executes. Class indexes and object references belong to
// the machine they came from and mean nothing after SetUp replaces it.
class Init : public ::testing::Test {
 protected:
  void SetUp() override {
    vm = test::edge_machine();
    ASSERT_TRUE(vm);
    // The tests pass thread index 0 to init_class and interpret, so that record must exist before
    // the first call.
    vm->threads.emplace_back();
  }

  uint32_t cls(const std::string& name) { return test::class_index(*vm, name); }

  // Runs the frames on thread 0 until they are gone; nothing may be left uncaught.
  void run_out(std::vector<Frame>& frames) {
    // The slice cap turns an endless initialiser into a failed check below instead of a hang. The
    // budget is set anew for each slice because interpret counts it down.
    for (int slice = 0; slice < 1000 && !frames.empty(); ++slice) {
      uint32_t budget = kSliceBudget;
      ASSERT_NE(interpret(*vm, 0, frames, budget), SliceEnd::Blocked);
    }
    EXPECT_TRUE(frames.empty());
    // An uncaught exception also empties the frame list, so only the empty log shows that the code
    // ended normally.
    EXPECT_EQ(vm->log, "");
  }

  int32_t int_static(const std::string& c, const std::string& name) {
    return test::static_value(*vm, c, name, "I").i;
  }

  std::unique_ptr<Vm> vm;
};

TEST_F(Init, SuperclassInitialiserRunsFirstThenTheClassOwnThenTheClassIsReady) {
  uint32_t base = cls("eg/Base"), derived = cls("eg/Derived");
  std::vector<Frame> frames;
  // One call pushes one initialiser, even though two are due: the request names Derived, but the
  // single frame is Base's and Derived stays NotInitialised.
  ASSERT_EQ(init_class(*vm, 0, frames, derived).kind, InitResult::ClinitPushed);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames.back().initialising, base);
  EXPECT_EQ(vm->classes[base].init_state, ClassInitState::Initialising);
  EXPECT_EQ(vm->classes[derived].init_state, ClassInitState::NotInitialised);
  run_out(frames);
  EXPECT_EQ(vm->classes[base].init_state, ClassInitState::Initialised);

  // Finishing Base does not continue with Derived by itself; the caller has to repeat the request
  // until it gets Ready.
  ASSERT_EQ(init_class(*vm, 0, frames, derived).kind, InitResult::ClinitPushed);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames.back().initialising, derived);
  run_out(frames);
  EXPECT_EQ(int_static("eg/Derived", "seen"), 2);
  EXPECT_EQ(init_class(*vm, 0, frames, derived).kind, InitResult::Ready);
  EXPECT_TRUE(frames.empty());
}

TEST_F(Init, RequestFromTheInitialisingThreadIsReadyAndSeesTheValuesSetSoFar) {
  uint32_t c = cls("eg/SelfRead");
  std::vector<Frame> frames;
  ASSERT_EQ(init_class(*vm, 0, frames, c).kind, InitResult::ClinitPushed);
  // Index 1 needs its own thread record, since the answer depends on who asks: the same class is
  // InitElsewhere for thread 1 and Ready for thread 0.
  vm->threads.emplace_back();
  std::vector<Frame> other;
  EXPECT_EQ(init_class(*vm, 1, other, c).kind, InitResult::InitElsewhere);
  EXPECT_EQ(init_class(*vm, 0, frames, c).kind, InitResult::Ready);
  EXPECT_EQ(frames.size(), 1u) << "a recursive request pushes nothing";
  run_out(frames);
  EXPECT_EQ(int_static("eg/SelfRead", "seenEarly"), 5);
  // The initialiser read `late` before assigning it and got the default 0, though the field ends
  // as 7.
  EXPECT_EQ(int_static("eg/SelfRead", "seenLate"), 0);
  EXPECT_EQ(int_static("eg/SelfRead", "late"), 7);
}

TEST_F(Init, StringConstantsAreTheInternedTextBeforeTheInitialiserRuns) {
  std::vector<Frame> frames;
  ASSERT_EQ(init_class(*vm, 0, frames, cls("eg/Consts")).kind, InitResult::ClinitPushed);
  // The second initialiser frame is stacked on the first with neither run, so the texts read below
  // can't come from <clinit> code.
  ASSERT_EQ(init_class(*vm, 0, frames, cls("eg/Consts2")).kind, InitResult::ClinitPushed);
  EXPECT_EQ(int_static("eg/Consts", "ready"), 0) << "no initialiser has run yet";
  Value a = test::static_value(*vm, "eg/Consts", "TEXT", "Ljava/lang/String;");
  Value b = test::static_value(*vm, "eg/Consts2", "SAME", "Ljava/lang/String;");
  ASSERT_TRUE(a.is_ref() && a.ref != 0);
  EXPECT_EQ(string_text(*vm, a.ref), "edge constant");
  // Comparing references, not characters, shows that both classes share one String object.
  EXPECT_EQ(a.ref, b.ref);
  EXPECT_EQ(a.ref, intern_string(*vm, test::units(u"edge constant")));
  run_out(frames);
}

TEST_F(Init, ThreadEndedInsideAnInitialiserLeavesTheClassFailedForOtherThreads) {
  uint32_t c = cls("eg/SelfRead");
  size_t a = spawn_thread(*vm, 0, "a");
  size_t b = spawn_thread(*vm, 0, "b");
  std::vector<Frame> frames;
  ASSERT_EQ(init_class(*vm, a, frames, c).kind, InitResult::ClinitPushed);
  // end_thread gets only the thread's index, so the initialiser frame must sit in that thread's
  // own record, not in a local list.
  vm->threads[a].frames = std::move(frames);
  std::vector<Frame> other;
  ASSERT_EQ(init_class(*vm, b, other, c).kind, InitResult::InitElsewhere);

  end_thread(*vm, a);
  EXPECT_EQ(vm->classes[c].init_state, ClassInitState::Failed);
  InitResult r = init_class(*vm, b, other, c);
  ASSERT_EQ(r.kind, InitResult::InitFailed);
  EXPECT_EQ(test::throwable_text(*vm, r.throwable), "java/lang/NoClassDefFoundError: eg.SelfRead");
}

TEST_F(Init, HandlersCoverTheirStartButNotTheirEndAndAreTriedInTableOrder) {
  uint32_t base = cls("eg/Base");
  // A class constant of eg/Base's pool naming java/lang/Object: it catches everything.
  uint16_t object_constant = 0;
  const auto& pool = vm->classes[base].class_file->constant_pool;
  // Index 0 is never a valid constant pool entry, so it can stand for "not found".
  for (uint16_t i = 1; i < pool.size() && !object_constant; ++i) {
    if (auto n = class_name(pool, i); n && *n == "java/lang/Object") object_constant = i;
  }
  // A catch type of 0 means catch-all in the table below, so a failed search would silently change
  // what the second entry tests.
  ASSERT_NE(object_constant, 0);
  const std::vector<ExceptionEntry> table = {
      {0, 5, 20, 0},                 // catch-all over [0, 5)
      {0, 10, 30, object_constant},  // java/lang/Object over [0, 10)
  };
  // At pc 4 both ranges match and the first entry wins, giving 20. At pc 5 the first has ended,
  // giving 30. At pc 10 neither matches, so the frame is unwound and the caller's handler at 7
  // takes over.
  struct Case {
    size_t pc;
    size_t want_frames;
    size_t want_handler;
  } cases[] = {{0, 2, 20}, {4, 2, 20}, {5, 2, 30}, {9, 2, 30}, {10, 1, 7}};
  ObjId lock = alloc_object(*vm, base);
  for (const Case& c : cases) {
    SCOPED_TRACE("pc " + std::to_string(c.pc));
    std::vector<Frame> frames;
    frames.push_back(make_frame(test::raw_method(*vm, base, Bytes(8), 4, {{0, 8, 7, 0}}), {}));
    frames.push_back(make_frame(test::raw_method(*vm, base, Bytes(40), 4, table), {}));
    frames.back().pc = c.pc;
    // Two leftover operands let the later size check prove that the stack was cleared before the
    // exception was pushed.
    frames.back().stack = {Value::make_int(1), Value::make_int(2)};
    ASSERT_TRUE(monitor_enter(*vm, 0, lock, 0));
    frames.back().monitor = lock;  // released only when the frame is unwound

    ObjId e = throw_new(*vm, frames, "java/lang/IllegalStateException");
    throw_in_thread(*vm, 0, frames, e);
    ASSERT_EQ(frames.size(), c.want_frames);
    EXPECT_EQ(frames.back().pc, c.want_handler);
    ASSERT_EQ(frames.back().stack.size(), 1u) << "the handler gets the exception alone";
    EXPECT_EQ(frames.back().stack[0].ref, e);
    // The monitor must be gone exactly when the inner frame was unwound; a handler within that
    // frame keeps it held.
    EXPECT_EQ(vm->monitors.count(lock) == 0, c.want_frames == 1);
    if (c.want_frames == 2) {
      // All cases share the lock, so a hold left from one case would still be there when pc 10
      // expects none.
      ASSERT_TRUE(monitor_exit(*vm, 0, lock));
    }
    for (Frame& f : frames) drop_frame(f);
  }
}

TEST_F(Init, UncaughtExceptionIsLoggedAndSetsTheMainFailureOnlyForMain) {
  for (const char* name : {"worker", "main"}) {
    SCOPED_TRACE(name);
    // A new machine for each name keeps the worker's log text out of the exact comparison for
    // main.
    SetUp();
    size_t t = spawn_thread(*vm, 0, name);
    std::vector<Frame> frames;
    frames.push_back(make_frame(test::raw_method(*vm, cls("eg/Base"), Bytes(4)), {}));
    ObjId e = throw_new(*vm, {}, "java/lang/IllegalStateException", std::string_view("lost"));
    throw_in_thread(*vm, t, frames, e);
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(vm->log, std::string("Exception in thread \"") + name + "\" java.lang.IllegalStateException: lost\n");
    EXPECT_EQ(vm->main_failure.has_value(), std::string(name) == "main");
    if (vm->main_failure) {
      EXPECT_EQ(*vm->main_failure, "java.lang.IllegalStateException: lost");
    }
  }
}

TEST_F(Init, ClassConstantOfAMissingClassThrowsNoClassDefFoundErrorEachTime) {
  auto fresh = test::edge_machine();
  ASSERT_TRUE(fresh);
  EXPECT_EQ(test::run_main(*fresh, "bc.Missing"), "finished");
  // Both fields hold the message of a caught error, so the second shows that a repeated use of the
  // constant fails with the same text.
  for (const char* field : {"first", "second"}) {
    SCOPED_TRACE(field);
    Value v = test::static_value(*fresh, "bc/Missing", field, "Ljava/lang/String;");
    ASSERT_TRUE(v.is_ref() && v.ref != 0);
    EXPECT_EQ(string_text(*fresh, v.ref), "bc.Gone");
  }
}

}  // namespace
}  // namespace kv
