// The host event queue: posting, taking, REPAINT coalescing and the waiting reader.
#include <gtest/gtest.h>

#include "machine_support.h"
#include "vm/midp/events.h"
#include "vm/sched.h"
#include "vm/start.h"

namespace kv {
namespace {

// Steps the machine until no thread can run; returns the log written meanwhile.
std::string run_until_idle(Vm& vm) {
  std::string log;
  for (int i = 0; i < 10000; ++i) {
    StepOutcome s = schedule_step(vm);
    log += take_log_text(vm);
    if (s.kind != StepOutcome::Ran) break;
  }
  return log;
}

TEST(HostEvents, TheReaderWaitsUntilAnEventIsPostedAndTakesThemInOrder) {
  auto vm = test::fixture_machine("events");
  ASSERT_TRUE(vm);
  ASSERT_TRUE(start_main(*vm, "ev.Loop", {}).ok());

  // Two REPAINTs posted from Java while one is pending give one event.
  EXPECT_EQ(run_until_idle(*vm), "event 9 0 0 0\n");
  ASSERT_TRUE(vm->event_waiter.has_value());
  EXPECT_EQ(vm->threads[*vm->event_waiter].state.tag, ThreadState::WaitingForEvent);
  EXPECT_EQ(schedule_step(*vm).kind, StepOutcome::Blocked);

  post_host_event(*vm, {4, 10, 20, 0});
  EXPECT_FALSE(vm->event_waiter.has_value());
  post_host_event(*vm, {kEventRepaint, 0, 0, 0});
  post_host_event(*vm, {kEventRepaint, 0, 0, 0});  // still pending: dropped
  post_host_event(*vm, {12, 240, 320, 0});
  post_host_event(*vm, {14, 3, 7, 9});  // read into a two-int buffer
  EXPECT_EQ(run_until_idle(*vm), "event 4 10 20 0\nevent 9 0 0 0\nevent 12 240 320 0\nshort 14 3\n");

  post_host_event(*vm, {1, 0, 0, 0});
  EXPECT_EQ(run_until_idle(*vm), "done\n");
  EXPECT_FALSE(vm->main_failure.has_value());
}

}  // namespace
}  // namespace kv
