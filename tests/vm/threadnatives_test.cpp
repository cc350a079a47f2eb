// The thread and monitor natives: Java programs (tests/fixtures/threadnatives) that sleep, join,
// wait, notify and interrupt under the real scheduler, and direct calls for what a program
// cannot see: the deadlines of very long waits, the first frame of a started thread, the
// state codes, the live-thread array, the current stack and the argument checks.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "machine_support.h"
#include "vm/exceptions.h"
#include "vm/heap.h"
#include "vm/invoke.h"
#include "vm/javase/core_natives.h"
#include "vm/objects.h"
#include "vm/sched.h"
#include "vm/start.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh machine. Tests either run a whole Java program with run_main and read
// what it recorded in the statics of tn/Rec, or spawn bare machine threads and call natives
// directly, where no scheduler runs between calls.
class ThreadNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    vm = test::fixture_machine("threadnatives");
    // A fatal failure in SetUp keeps gtest from running the test body, so no test has to check for
    // a null vm.
    ASSERT_TRUE(vm);
  }

  // Yields class index 0 after a failed load. The failure is recorded but not fatal, so the caller
  // carries on with that index.
  uint32_t cls(const std::string& name) {
    auto r = load_class(*vm, name);
    EXPECT_TRUE(r.ok()) << name;
    return r.ok() ? *r : 0;
  }

  // Runs a fixture's main under the scheduler, sleeping while it reports WakeAt; a deadlock or
  // a run past a few seconds fails the test.
  void run_main(const std::string& main_class) {
    auto started = start_main(*vm, main_class, {});
    ASSERT_TRUE(started.ok()) << vm_error_text(started.error());
    const auto give_up = Clock::now() + 5s;
    for (;;) {
      // ASSERT inside a helper only leaves run_main. The calling test still goes on to its own
      // checks, which may then fail as well.
      ASSERT_LT(Clock::now(), give_up) << "the program did not finish";
      StepOutcome o = schedule_step(*vm);
      if (o.kind == StepOutcome::Finished) break;
      ASSERT_NE(o.kind, StepOutcome::Blocked) << "every thread waits for ever";
      // The cap of 20 ms brings the loop back to the give_up check even when the next deadline is
      // far off. Waking early is harmless: with a deadline 50 ms away, schedule_step is simply
      // asked again after 20 and 40 ms.
      if (o.kind == StepOutcome::WakeAt) std::this_thread::sleep_until(std::min(o.at, Clock::now() + 20ms));
    }
    EXPECT_EQ(take_log_text(*vm), "") << "nothing may go uncaught";
  }

  // The result refers into the class's statics, so it shows the value at the time of reading. Both
  // name and descriptor are needed to find the slot.
  const Value& rec_static(const std::string& name, const std::string& descriptor) {
    uint32_t c = cls("tn/Rec");
    return vm->classes[c].statics[field_slot(*vm, c, name, descriptor)];
  }

  // Only the first n elements of the array count; what lies beyond them is unused room and is not
  // reported.
  std::vector<int> events() {
    const HeapEntry& e = heap_entry(vm->heap, rec_static("ev", "[I").ref);
    int n = rec_static("n", "I").i;
    std::vector<int> out;
    for (int k = 0; k < n; ++k) out.push_back(array_load(e.data, uint32_t(k)).i);
    return out;
  }

  // A null reference reads as the text "null", so a Java string with that same content would look
  // alike here.
  std::string rec_text(const std::string& name) {
    ObjId s = rec_static(name, "Ljava/lang/String;").ref;
    return s == 0 ? "null" : string_text(*vm, s);
  }

  // A machine thread of its own for direct calls.
  size_t thread(const std::string& name) { return spawn_thread(*vm, 0, name); }
  ObjId object_of(size_t t) { return vm->threads[t].thread_object; }

  // The native sees the fixture's own frames as the caller's stack, not those of thread t. A Block
  // outcome only leaves its mark in the thread's state: nothing here parks the thread or runs the
  // call again.
  NativeOutcome call(NativeFn fn, size_t t, std::vector<Value> args) {
    CallingThread caller{frames, t};
    return fn(*vm, caller, args);
  }

  // Names come back in the internal form with slashes, as in java/lang/NullPointerException.
  std::string thrown_class(const NativeOutcome& o) {
    if (o.kind != NativeOutcome::Throw) return "no exception";
    return *vm->classes[heap_entry(vm->heap, o.thrown).cls].name;
  }

  // Valid only for a Throw outcome, because o.thrown is read without a look at the kind. An
  // exception without a message gives "null".
  std::string thrown_message(const NativeOutcome& o) {
    Value m = get_field(*vm, o.thrown, vm->throwable_message_slot);
    return m.ref == 0 ? "null" : string_text(*vm, m.ref);
  }

  std::unique_ptr<Vm> vm;
  // Empty unless a test pushes frames itself; the last element is the innermost call.
  std::vector<Frame> frames;
};

TEST_F(ThreadNatives, SleepingWorkerIsJoinedAndJoinsOfDeadOrUnstartedThreadsReturnAtOnce) {
  auto t0 = Clock::now();
  run_main("tn.SleepJoin");
  // Only the lower bound is checked, since a loaded machine may take any longer time.
  EXPECT_GE(Clock::now() - t0, 30ms);
  EXPECT_EQ(events(), (std::vector<int>{1, 2, 3, 0, 4, 5}));
  EXPECT_EQ(rec_text("message"), "timeout value is negative");
  EXPECT_EQ(rec_text("secondMessage"), "timeout value is negative");
}

// The whole order is compared, not just the set of events: 21 must stand alone between 30 and 31,
// and 22 and 23 must follow 31 in that order.
TEST_F(ThreadNatives, NotifyWakesTheLongestWaiterAndNotifyAllTheRestInTurn) {
  run_main("tn.WaitNotify");
  EXPECT_EQ(events(), (std::vector<int>{11, 12, 13, 30, 21, 31, 22, 23, 1}));
}

TEST_F(ThreadNatives, TimedWaitWithoutNotifyReturnsAfterItsTimeout) {
  auto t0 = Clock::now();
  run_main("tn.TimedWait");
  EXPECT_GE(Clock::now() - t0, 50ms);
  EXPECT_EQ(events(), std::vector<int>{1});
}

TEST_F(ThreadNatives, InterruptEndsSleepAndWaitWithInterruptedExceptionAtTheCall) {
  run_main("tn.Interrupts");
  // sleeper: caught, flag clear; waiter: caught holding the monitor, flag clear; the waiter
  // of Long.MAX_VALUE only ends by notify; own flag set before sleep and wait; interrupted()
  // true once.
  EXPECT_EQ(events(), (std::vector<int>{1, 0, 2, 0, 3, 5, 0, 6, 1, 0}));
  EXPECT_EQ(rec_text("message"), "sleep interrupted");
  EXPECT_EQ(rec_text("secondMessage"), "null");
}

TEST_F(ThreadNatives, MonitorRulesSynchronizedRunNativeRunAndActiveCount) {
  run_main("tn.Monitors");
  // wait/notify/notifyAll unowned; activeCount with a daemon; notify of a monitor held by
  // another thread; the synchronized run waits for main to leave its monitor.
  EXPECT_EQ(events(), (std::vector<int>{1, 2, 3, 2, 4, 10, 20, 21, 1}));
}

TEST_F(ThreadNatives, VeryLongSleepWaitAndJoinGetFarFutureDeadlines) {
  size_t self = thread("main");
  // The join target has to be a live thread, or join would return at once instead of blocking.
  size_t other = thread("other");
  ObjId lock = alloc_object(*vm, vm->thread_class);
  // Wait demands that the caller owns the monitor, otherwise it would throw before any deadline is
  // worked out.
  ASSERT_TRUE(monitor_enter(*vm, self, lock, 0));
  // This many milliseconds does not fit a 64-bit count of nanoseconds. A careless sum with the
  // current time could wrap into the past, and the thread would wake immediately.
  const int64_t forever = INT64_MAX;
  struct Case {
    const char* name;
    NativeFn fn;
    std::vector<Value> args;
  };
  const std::vector<Case> cases = {
      {"sleep", n_Thread_sleep, {Value::make_long(forever)}},
      {"wait", n_Object_wait, {Value::make_ref(lock), Value::make_long(forever)}},
      {"join", n_Thread_join, {Value::make_ref(object_of(other)), Value::make_long(forever)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the blocked state left by the previous case. It does not take the monitor back after
    // wait, which is fine because the join that follows needs none.
    vm->threads[self].state = ThreadState{};
    auto before = Clock::now();
    NativeOutcome o = call(c.fn, self, c.args);
    ASSERT_EQ(o.kind, NativeOutcome::Block);
    const ThreadState& st = vm->threads[self].state;
    ASSERT_TRUE(st.deadline);
    // A hundred years is far enough to count as for ever, yet below the roughly 292 years a signed
    // 64-bit nanosecond count can span, so a clamped deadline still passes.
    EXPECT_GT(*st.deadline, before + std::chrono::hours(24 * 365 * 100));
    // A deadline that had wrapped into the past would count as expired here and make the thread
    // runnable.
    wake_timed_threads(*vm, Clock::now());
    EXPECT_NE(vm->threads[self].state.tag, ThreadState::Runnable) << "woke at once";
  }
}

TEST_F(ThreadNatives, StartedThreadGetsAFrameForRunAndASynchronizedRunTakesItsMonitorFirst) {
  size_t self = thread("main");
  struct Case {
    const char* cls;
    bool synchronized_run;
  };
  for (Case c : {Case{"java/lang/Thread", false}, Case{"tn/Monitors$SyncRun", true}}) {
    SCOPED_TRACE(c.cls);
    ObjId obj = alloc_object(*vm, cls(c.cls));
    NativeOutcome o = call(n_Thread_start0, self, {Value::make_ref(obj)});
    ASSERT_EQ(o.kind, NativeOutcome::Return);
    EXPECT_EQ(vm->threads[self].state.tag, ThreadState::Runnable);
    int32_t linked = get_field(*vm, obj, vm->thread_vm_thread_slot).i;
    // The field holds the thread's slot plus one, so that 0 can mean no machine thread: a link of
    // 3 stands for vm->threads[2].
    ASSERT_GT(linked, 0);
    const JavaThread& th = vm->threads[size_t(linked - 1)];
    EXPECT_EQ(th.thread_object, obj);
    ASSERT_EQ(th.frames.size(), 1u);
    const Frame& f = th.frames[0];
    EXPECT_EQ(*f.method->name, "run");
    EXPECT_EQ(f.pc, 0u);
    ASSERT_FALSE(f.locals.empty());
    EXPECT_EQ(f.locals[0].ref, obj);
    if (c.synchronized_run) {
      EXPECT_EQ(f.monitor, obj);
      // The monitor is free, yet start0 does not take it. The new thread begins as if blocked on
      // it, with saved_count 1 as the entry count it will get once it is granted.
      EXPECT_EQ(th.state.tag, ThreadState::BlockedOnMonitor);
      EXPECT_EQ(th.state.saved_count, 1u);
      EXPECT_EQ(th.state.object, obj);
      // This pass also hands free monitors to threads blocked on them, so the thread turns
      // runnable as owner with count 1 before run executes its first instruction.
      wake_timed_threads(*vm, Clock::now());
      EXPECT_EQ(th.state.tag, ThreadState::Runnable);
      EXPECT_EQ(vm->monitors[obj].owner, size_t(linked - 1));
      EXPECT_EQ(vm->monitors[obj].count, 1u);
    } else {
      // 0 is the null reference: the frame of an unsynchronized run has no monitor to give up.
      EXPECT_EQ(f.monitor, 0u);
      EXPECT_EQ(th.state.tag, ThreadState::Runnable);
    }
  }
}

TEST_F(ThreadNatives, StartOfANativeRunEndsTheThreadAtOnce) {
  size_t self = thread("main");
  ObjId obj = alloc_object(*vm, cls("tn/NativeRun"));
  ASSERT_EQ(call(n_Thread_start0, self, {Value::make_ref(obj)}).kind, NativeOutcome::Return);
  // The link is cleared when the thread ends, so the object looks like one without a machine
  // thread.
  EXPECT_EQ(get_field(*vm, obj, vm->thread_vm_thread_slot).i, 0);
  EXPECT_EQ(vm->threads.back().state.tag, ThreadState::Terminated);
  EXPECT_EQ(thread("next"), vm->threads.size() - 1) << "the ended slot is reused";
}

// Unlike the host JDK, a thread joining itself goes on, and an unstarted Thread keeps no flag.
TEST_F(ThreadNatives, SelfJoinAndUnlinkedThreadsNeverBlockOrKeepAFlag) {
  size_t self = thread("main");
  ObjId unlinked = alloc_object(*vm, vm->thread_class);
  // Neither target may block, even with timeout 0, which in Java means waiting without limit. A
  // thread blocked on its own end would never wake.
  for (ObjId target : {object_of(self), unlinked}) {
    NativeOutcome o = call(n_Thread_join, self, {Value::make_ref(target), Value::make_long(0)});
    EXPECT_EQ(o.kind, NativeOutcome::Return);
    EXPECT_EQ(vm->threads[self].state.tag, ThreadState::Runnable);
  }
  EXPECT_EQ(call(n_Thread_interrupt, self, {Value::make_ref(unlinked)}).kind, NativeOutcome::Return);
  EXPECT_EQ(call(n_Thread_isInterrupted, self, {Value::make_ref(unlinked)}).result->i, 0);
  EXPECT_EQ(call(n_Thread_isAlive, self, {Value::make_ref(unlinked)}).result->i, 0);
  // The interrupt of an object without a machine thread must not land on the caller instead.
  EXPECT_FALSE(vm->threads[self].interrupted);
}

// The wanted numbers are the ordinals of Java's Thread.State. Waiting and Joining each map to two
// of them: with a deadline they give 4 (TIMED_WAITING), without one 3 (WAITING).
TEST_F(ThreadNatives, State0MapsEachThreadStateToItsJavaConstant) {
  size_t self = thread("main");
  size_t t = thread("t");
  ObjId obj = object_of(t);
  struct Case {
    ThreadState::Tag tag;
    bool deadline;
    int32_t want;
  };
  constexpr Case cases[] = {
      {ThreadState::Runnable, false, 1},  {ThreadState::Sleeping, true, 4},
      {ThreadState::Waiting, true, 4},    {ThreadState::Waiting, false, 3},
      {ThreadState::Joining, true, 4},    {ThreadState::Joining, false, 3},
      {ThreadState::BlockedOnMonitor, false, 2}, {ThreadState::WaitingForEvent, false, 3},
      {ThreadState::Terminated, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.tag));
    ThreadState st;
    st.tag = c.tag;
    // Only the presence of a deadline matters. That it has already passed changes nothing, as no
    // scheduler runs here to act on it.
    if (c.deadline) st.deadline = Clock::now();
    vm->threads[t].state = st;
    EXPECT_EQ(call(n_Thread_state0, self, {Value::make_ref(obj)}).result->i, c.want);
  }
  ObjId unlinked = alloc_object(*vm, vm->thread_class);
  // Without a link the native cannot tell a thread never started from one that has ended, and
  // answers 5 (TERMINATED) for both.
  EXPECT_EQ(call(n_Thread_state0, self, {Value::make_ref(unlinked)}).result->i, 5);
}

TEST_F(ThreadNatives, LiveThreadsAndActiveCountLeaveOutEndedThreads) {
  size_t self = thread("main");
  size_t a = thread("a");
  size_t b = thread("b");
  vm->threads[b].daemon = true;
  // Fetched before the thread ends, because the slot's next user brings its own thread object.
  ObjId a_obj = object_of(a);
  end_thread(*vm, a);
  size_t c = thread("c");  // reuses a's slot
  EXPECT_EQ(c, a);
  // Leaves an ended slot behind, so a count of slots would be too high. Live are self, c and the
  // daemon b, which makes 3.
  end_thread(*vm, thread("d"));
  EXPECT_EQ(call(n_Thread_activeCount, self, {}).result->i, 3);
  NativeOutcome o = call(n_Thread_liveThreads, self, {});
  ASSERT_EQ(o.kind, NativeOutcome::Return);
  const HeapEntry& e = heap_entry(vm->heap, o.result->ref);
  EXPECT_EQ(*vm->classes[e.cls].name, "[Ljava/lang/Thread;");
  std::vector<ObjId> got;
  for (uint32_t k = 0; k < e.data.length(); ++k) got.push_back(array_load(e.data, k).ref);
  // The array follows slot order, not creation order: c comes before b because it took over the
  // slot of a.
  EXPECT_EQ(got, (std::vector<ObjId>{object_of(self), object_of(c), object_of(b)}));
  EXPECT_NE(object_of(c), a_obj);
}

TEST_F(ThreadNatives, CurrentStackDescribesTheCallersFramesTopFirst) {
  size_t self = thread("main");
  uint32_t rec = cls("tn/Rec");
  uint32_t sleep_join = cls("tn/SleepJoin");
  MethodRef main = vm->classes[sleep_join].methods[vm->classes[sleep_join].method_map.at(
      member_id(*vm, "main", "([Ljava/lang/String;)V"))];
  MethodRef add = vm->classes[rec].methods[vm->classes[rec].method_map.at(member_id(*vm, "add", "(I)V"))];
  Value null_arg = Value::make_ref(0);
  Value zero = Value::make_int(0);
  // Pushed outermost first, so add, the last one, must come out at index 0.
  frames.push_back(make_frame(main, std::span<const Value>(&null_arg, 1)));
  frames.push_back(make_frame(add, std::span<const Value>(&zero, 1)));
  NativeOutcome o = call(n_Thread_currentStack, self, {});
  ASSERT_EQ(o.kind, NativeOutcome::Return);
  const HeapEntry& e = heap_entry(vm->heap, o.result->ref);
  ASSERT_EQ(e.data.length(), 2u);
  // rfind with position 0 tests for a prefix; the text after the parenthesis is left open.
  EXPECT_EQ(string_text(*vm, array_load(e.data, 0).ref).rfind("tn.Rec.add(", 0), 0u);
  EXPECT_EQ(string_text(*vm, array_load(e.data, 1).ref).rfind("tn.SleepJoin.main(", 0), 0u);
  // No scheduler ever returns from these handmade frames, so the test has to drop them itself.
  for (Frame& f : frames) drop_frame(f);
}

TEST_F(ThreadNatives, ArgumentChecksThrowTheSpecifiedExceptions) {
  size_t self = thread("main");
  ObjId unowned = alloc_object(*vm, vm->thread_class);
  const Value null_ref = Value::make_ref(0);
  struct Case {
    const char* name;
    NativeFn fn;
    std::vector<Value> args;
    const char* want_class;
    const char* want_message;
  };
  // The rows also fix the order of checks. A negative wait on an unowned object gives
  // IllegalArgumentException, so the timeout is tested before ownership; a negative join throws
  // even though the target has no machine thread and a valid timeout would return at once.
  const std::vector<Case> cases = {
      // The receiver is checked before the timeout, even one of the wrong kind.
      {"wait null", n_Object_wait, {null_ref, Value::make_int(0)}, "java/lang/NullPointerException", "null"},
      {"notify null", n_Object_notify, {null_ref}, "java/lang/NullPointerException", "null"},
      {"notifyAll null", n_Object_notifyAll, {null_ref}, "java/lang/NullPointerException", "null"},
      {"start0 null", n_Thread_start0, {null_ref}, "java/lang/NullPointerException", "null"},
      {"isAlive null", n_Thread_isAlive, {null_ref}, "java/lang/NullPointerException", "null"},
      {"join null", n_Thread_join, {null_ref, Value::make_int(0)}, "java/lang/NullPointerException", "null"},
      {"interrupt null", n_Thread_interrupt, {null_ref}, "java/lang/NullPointerException", "null"},
      {"isInterrupted null", n_Thread_isInterrupted, {null_ref}, "java/lang/NullPointerException", "null"},
      {"state0 null", n_Thread_state0, {null_ref}, "java/lang/NullPointerException", "null"},
      {"wait negative", n_Object_wait, {Value::make_ref(unowned), Value::make_long(-1)},
       "java/lang/IllegalArgumentException", "timeout value is negative"},
      {"wait unowned", n_Object_wait, {Value::make_ref(unowned), Value::make_long(0)},
       "java/lang/IllegalMonitorStateException", "null"},
      {"notify unowned", n_Object_notify, {Value::make_ref(unowned)}, "java/lang/IllegalMonitorStateException", "null"},
      {"notifyAll unowned", n_Object_notifyAll, {Value::make_ref(unowned)},
       "java/lang/IllegalMonitorStateException", "null"},
      {"sleep negative", n_Thread_sleep, {Value::make_long(INT64_MIN)}, "java/lang/IllegalArgumentException",
       "timeout value is negative"},
      {"join negative", n_Thread_join, {Value::make_ref(unowned), Value::make_long(-5)},
       "java/lang/IllegalArgumentException", "timeout value is negative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NativeOutcome o = call(c.fn, self, c.args);
    EXPECT_EQ(thrown_class(o), c.want_class);
    // Without a throw there is no exception object to read a message from; the class check above
    // has already recorded the failure.
    if (o.kind == NativeOutcome::Throw) {
      EXPECT_EQ(thrown_message(o), c.want_message);
    }
    // A refused call must leave the thread runnable, otherwise it would be parked with an
    // exception still to handle.
    EXPECT_EQ(vm->threads[self].state.tag, ThreadState::Runnable);
  }
}

}  // namespace
}  // namespace kv
