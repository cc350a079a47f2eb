// The scheduler over hand-built threads: what a step reports, round-robin order, monitor
// hand-over after an owner ends or leaves, timed waits and joins, slot reuse and the
// collection a step triggers. Threads run raw methods that spin or take a monitor.
#include <gtest/gtest.h>

#include <thread>

#include "run_support.h"
#include "vm/invoke.h"
#include "vm/objects.h"
#include "vm/sched.h"
#include "vm/text.h"

namespace kv {
namespace {

using test::Bytes;

// Drives schedule_step one step at a time over threads whose states the tests write by hand, then
// checks the outcome kind and the thread and monitor records. The raw methods never return: a goto
// with offset zero keeps a thread busy, so it stays runnable after its slice unless it blocks on a
// monitor. The fixture builds a fresh machine, thread() adds a record with one frame, and
// last_ran() works out from the round-robin position which thread had the slice.
const Bytes kSpin = {0xA7, 0x00, 0x00};  // goto itself
// 0: aload_0 | 1: monitorenter | 2: goto itself
const Bytes kEnterThenSpin = {0x2A, 0xC2, 0xA7, 0x00, 0x00};

class Scheduler : public ::testing::Test {
 protected:
  // Tests with a table of cases call this again to get a new machine for each case, which makes
  // thread indices, object ids and references from the previous case stale.
  void SetUp() override {
    vm = test::classlib_machine();
    ASSERT_TRUE(vm);
    object_class = test::class_index(*vm, "java/lang/Object");
  }

  // A new thread running `code` with `local0` as its first local.
  size_t thread(const Bytes& code = kSpin, Value local0 = Value::top(), const char* name = "t") {
    // spawn_thread leaves the record without frames, and such a thread is not chosen. The frame
    // pushed next is what makes it able to run.
    size_t t = spawn_thread(*vm, 0, name);
    vm->threads[t].frames.push_back(make_frame(test::raw_method(*vm, object_class, code), {}));
    // raw_method gives four locals by default, so index 0 exists although the method takes no
    // arguments.
    vm->threads[t].frames.back().locals[0] = local0;
    return t;
  }

  // The thread whose slice the last Ran step ran.
  size_t last_ran() const { return (vm->next_thread + vm->threads.size() - 1) % vm->threads.size(); }

  std::unique_ptr<Vm> vm;
  uint32_t object_class = 0;
};

TEST_F(Scheduler, FinishesWithNoThreadsOrWithOnlyADaemonEvenWhileItSleeps) {
  EXPECT_EQ(schedule_step(*vm).kind, StepOutcome::Finished);
  size_t d = thread();
  vm->threads[d].daemon = true;
  vm->threads[d].state.tag = ThreadState::Sleeping;
  vm->threads[d].state.deadline = Clock::now() + std::chrono::hours(1);
  // The daemon would wake in an hour, yet the answer is Finished and not WakeAt, since no other
  // kind of thread is left.
  EXPECT_EQ(schedule_step(*vm).kind, StepOutcome::Finished);
}

TEST_F(Scheduler, RoundRobinRunsANewThreadBeforeEitherOldOneRunsTwiceMore) {
  thread();
  thread();
  std::vector<size_t> order;
  for (int k = 0; k < 6; ++k) {
    // The position has already wrapped to 0 after threads 0 and 1 ran, so the new thread 2 waits
    // for both of them: the order goes on 0, 1, 2.
    if (k == 2) thread();
    ASSERT_EQ(schedule_step(*vm).kind, StepOutcome::Ran);
    order.push_back(last_ran());
  }
  EXPECT_EQ(order, (std::vector<size_t>{0, 1, 0, 1, 2, 0}));
}

TEST_F(Scheduler, SleeperGivesWakeAtTheEarliestDeadlineAndRunsOnceItHasPassed) {
  size_t late = thread();
  size_t soon = thread();
  // One instant serves both deadlines, so that the wake time can be compared for exact equality
  // below.
  const Instant now = Clock::now();
  for (auto [t, ms] : {std::pair{late, 500}, std::pair{soon, 20}}) {
    vm->threads[t].state.tag = ThreadState::Sleeping;
    vm->threads[t].state.deadline = now + std::chrono::milliseconds(ms);
  }
  vm->threads[soon].daemon = true;  // a daemon's deadline counts as well
  StepOutcome out = schedule_step(*vm);
  ASSERT_EQ(out.kind, StepOutcome::WakeAt);
  EXPECT_EQ(out.at, now + std::chrono::milliseconds(20));
  std::this_thread::sleep_until(out.at);
  ASSERT_EQ(schedule_step(*vm).kind, StepOutcome::Ran);
  EXPECT_EQ(last_ran(), soon);
  // The deadlines lie 480 ms apart, which is the room this check has between waking from the real
  // sleep and running the step.
  EXPECT_EQ(vm->threads[late].state.tag, ThreadState::Sleeping);
}

TEST_F(Scheduler, WaitWithoutTimeoutAndNoOtherThreadIsBlocked) {
  ObjId lock = alloc_object(*vm, object_class);
  size_t t = thread();
  vm->threads[t].state.tag = ThreadState::Waiting;
  vm->threads[t].state.object = lock;
  vm->threads[t].state.saved_count = 1;
  // A waiting thread is recorded twice, in its own state and in the monitor's wait set, and a
  // hand-built wait has to fill in both.
  vm->monitors[lock].wait_set.push_back(t);
  // With no deadline there is no time to wake at, and no other thread could notify, so the answer
  // is Blocked.
  EXPECT_EQ(schedule_step(*vm).kind, StepOutcome::Blocked);
  EXPECT_EQ(vm->threads[t].state.tag, ThreadState::Waiting);
}

TEST_F(Scheduler, AnOwnerThatEndsFreesItsMonitorForTheBlockedThreadAtTheNextStep) {
  ObjId lock = alloc_object(*vm, object_class);
  size_t owner = spawn_thread(*vm, 0, "owner");  // no frames: never chosen
  ASSERT_TRUE(monitor_enter(*vm, owner, lock, 0));
  // The second entry raises the count to 2, so the end of the thread has to free the monitor
  // whatever the count is.
  ASSERT_TRUE(monitor_enter(*vm, owner, lock, 0));
  size_t waiter = thread(kEnterThenSpin, Value::make_ref(lock));

  // The slice runs aload_0, then stops at monitorenter. The step still reports Ran although the
  // thread ends it blocked.
  ASSERT_EQ(schedule_step(*vm).kind, StepOutcome::Ran);
  const JavaThread& w = vm->threads[waiter];
  EXPECT_EQ(w.state.tag, ThreadState::BlockedOnMonitor);
  EXPECT_EQ(w.state.object, lock);
  EXPECT_EQ(w.frames.back().pc, 1u) << "monitorenter runs again later";
  ASSERT_EQ(w.frames.back().stack.size(), 1u) << "the reference stays on the stack";

  end_thread(*vm, owner);
  EXPECT_EQ(vm->monitors.count(lock), 0u) << "a free monitor without waiters is removed";
  // monitorenter is run again from pc 1 with the reference that stayed on the stack. It now
  // succeeds, pops it and moves on to the goto at pc 2.
  ASSERT_EQ(schedule_step(*vm).kind, StepOutcome::Ran);
  EXPECT_EQ(w.state.tag, ThreadState::Runnable);
  EXPECT_EQ(w.frames.back().pc, 2u);
  EXPECT_TRUE(w.frames.back().stack.empty());
  ASSERT_EQ(vm->monitors.count(lock), 1u);
  EXPECT_EQ(vm->monitors[lock].owner, waiter);
  // The waiter starts its own count; nothing of the former owner's 2 carries over.
  EXPECT_EQ(vm->monitors[lock].count, 1u);
}

TEST_F(Scheduler, TimedOutWaiterStaysBlockedUntilTheOwnerLeavesThenGetsItsOldCount) {
  ObjId lock = alloc_object(*vm, object_class);
  size_t waiter = thread();
  size_t owner = thread();
  ASSERT_TRUE(monitor_enter(*vm, owner, lock, 0));
  ThreadState& st = vm->threads[waiter].state;
  st.tag = ThreadState::Waiting;
  st.object = lock;
  st.saved_count = 3;
  // Already past, so the first step finds the wait timed out without any real sleeping.
  st.deadline = Clock::now() - std::chrono::milliseconds(1);
  vm->monitors[lock].wait_set.push_back(waiter);

  ASSERT_EQ(schedule_step(*vm).kind, StepOutcome::Ran);
  EXPECT_EQ(last_ran(), owner);
  // The timeout ends the wait but does not give the monitor, so the waiter moves from the wait set
  // to waiting for the owner to leave.
  EXPECT_EQ(st.tag, ThreadState::BlockedOnMonitor);
  EXPECT_EQ(st.saved_count, 3u);
  EXPECT_TRUE(vm->monitors[lock].wait_set.empty());
  EXPECT_EQ(vm->monitors[lock].owner, owner);

  ASSERT_TRUE(monitor_exit(*vm, owner, lock));
  ASSERT_EQ(schedule_step(*vm).kind, StepOutcome::Ran);
  EXPECT_EQ(vm->threads[waiter].state.tag, ThreadState::Runnable);
  EXPECT_EQ(vm->monitors[lock].owner, waiter);
  // The full count from before the wait comes back at once, so three exits are needed to free the
  // monitor again.
  EXPECT_EQ(vm->monitors[lock].count, 3u);
}

TEST_F(Scheduler, JoinerWakesWhenItsTargetEndsAtItsDeadlineOrWhenTheTargetIsBeyondTheTable) {
  struct Case {
    const char* name;
    bool end_target;
    bool deadline_passed;
    bool target_beyond;
    // The two flags tell who wakes the joiner: end_thread does it at once, while a passed deadline
    // or a missing target is noticed only by the next step.
    bool runnable_before_step;
    bool runnable_after_step;
  } cases[] = {
      {"target ends", true, false, false, true, true},
      {"deadline passes", false, true, false, false, true},
      {"target beyond the table", false, false, true, false, true},
      {"live target, no deadline", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    size_t joiner = thread();
    size_t target = thread();
    // A sleeping target cannot take the slice, so Ran can only mean the joiner ran. In the last
    // case its deadline is what makes the answer WakeAt.
    vm->threads[target].state.tag = ThreadState::Sleeping;
    vm->threads[target].state.deadline = Clock::now() + std::chrono::hours(1);
    ThreadState& st = vm->threads[joiner].state;
    st.tag = ThreadState::Joining;
    // The table holds two threads, so 99 names no record and the join counts as over.
    st.target_thread = c.target_beyond ? 99 : target;
    if (c.deadline_passed) st.deadline = Clock::now() - std::chrono::milliseconds(1);
    if (c.end_target) end_thread(*vm, target);
    EXPECT_EQ(st.tag == ThreadState::Runnable, c.runnable_before_step);
    StepOutcome out = schedule_step(*vm);
    EXPECT_EQ(vm->threads[joiner].state.tag == ThreadState::Runnable, c.runnable_after_step);
    EXPECT_EQ(out.kind, c.runnable_after_step ? StepOutcome::Ran : StepOutcome::WakeAt);
  }
}

TEST_F(Scheduler, SpawnAfterAnEndReusesTheIndexWithAFreshRecordPriorityFiveAndTheName) {
  size_t first = thread(kSpin, Value::top(), "first");
  thread(kSpin, Value::top(), "second");
  ObjId old_object = vm->threads[first].thread_object;
  // Set so that the check on the new record shows the flag was cleared and not merely never set.
  vm->threads[first].interrupted = true;
  end_thread(*vm, first);
  // The field holds the thread index plus one, with 0 for no thread. Index 0 is therefore stored
  // as 1, which the last check of this test relies on.
  EXPECT_EQ(get_field(*vm, old_object, vm->thread_vm_thread_slot).i, 0);
  EXPECT_EQ(vm->threads[first].state.tag, ThreadState::Terminated);

  size_t again = spawn_thread(*vm, 0, "again");
  EXPECT_EQ(again, first);
  EXPECT_TRUE(vm->free_threads.empty());
  const JavaThread& th = vm->threads[again];
  EXPECT_EQ(th.state.tag, ThreadState::Runnable);
  EXPECT_TRUE(th.frames.empty());
  EXPECT_FALSE(th.interrupted);
  EXPECT_FALSE(th.resume_pc);
  ASSERT_NE(th.thread_object, old_object);
  EXPECT_EQ(string_text(*vm, get_field(*vm, th.thread_object, vm->thread_name_slot).ref), "again");
  EXPECT_EQ(get_field(*vm, th.thread_object, vm->thread_priority_slot).i, 5);
  EXPECT_EQ(get_field(*vm, th.thread_object, vm->thread_vm_thread_slot).i, static_cast<int32_t>(again + 1));
}

TEST_F(Scheduler, StepCollectsPastTheObjectThresholdAndSetsItToTwiceTheSurvivorsOrTheFloor) {
  struct Case {
    const char* name;
    int kept;
    int dropped;
  } cases[] = {{"few survivors", 0, 50'001}, {"many survivors", 30'000, 25'000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Objects made while the machine started. A collection may free some of them too, so the lower
    // bound below counts only the pinned ones.
    const uint64_t base = vm->heap.live_objects;
    for (int k = 0; k < c.kept; ++k) vm->pinned.push_back(alloc_object(*vm, object_class));
    for (int k = 0; k < c.dropped; ++k) alloc_object(*vm, object_class);
    // Checks that allocating did not itself collect, so the step is what crosses the threshold.
    ASSERT_GT(vm->heap.live_objects, 50'000u);
    // No thread exists, yet the step still collects, so its outcome does not matter here.
    schedule_step(*vm);
    EXPECT_LE(vm->heap.live_objects, base + c.kept) << "the dropped objects are freed";
    EXPECT_GE(vm->heap.live_objects, uint64_t(c.kept));
    // With 30,000 pinned survivors the threshold becomes at least 60,000; with few survivors twice
    // their number is small and the floor of 50,000 applies.
    EXPECT_EQ(vm->gc_object_threshold, std::max<uint64_t>(2 * vm->heap.live_objects, 50'000));
  }
}

TEST_F(Scheduler, AThreadIndexOutsideTheTableIsFatal) {
  thread();
  // One thread exists, so 0 is the only valid index. Both entry points must refuse 5 before
  // touching a record.
  EXPECT_EQ(test::fatal_text([&] { end_thread(*vm, 5); }), "thread index out of range: 5");
  EXPECT_EQ(test::fatal_text([&] { run_thread_slice(*vm, 5); }), "thread index out of range: 5");
}

}  // namespace
}  // namespace kv
