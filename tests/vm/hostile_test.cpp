// Programs that take memory without end, under a small heap limit: objects, arrays, exceptions
// and native strings end in a catchable OutOfMemoryError after which dropped memory is usable
// again; frames end in StackOverflowError or OutOfMemoryError; the machine can be cut off;
// threads deadlocked in class initialisation are reported instead of spinning.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "run_support.h"
#include "vm/gc.h"
#include "vm/invoke.h"

namespace kv {
namespace {

constexpr uint64_t kSmallHeap = 8ull << 20;

std::unique_ptr<Vm> hostile_machine() {
  auto jar = open_jar_bytes(test::file_bytes(test::fixtures_dir() + "/hostile.jar"));
  EXPECT_TRUE(jar.ok()) << (jar.ok() ? "" : jar.error());
  if (!jar.ok()) return nullptr;
  auto vm = test::machine(ClassPath{open_classlib(), {*jar}});
  if (vm) vm->heap_byte_limit = kSmallHeap;
  return vm;
}

// Runs a static ()V method on a thread of its own until the machine has nothing left to run.
std::string run_static(Vm& vm, const std::string& cls, const std::string& name) {
  try {
    uint32_t c = test::class_index(vm, cls);
    MethodRef m = find_method(vm, c, member_id(vm, name, "()V"));
    if (!m) return "no method";
    size_t t = spawn_thread(vm, 0, "main");
    push_frame(vm.threads[t].frames, make_frame(m, {}));
    for (int step = 0; step < 1'000'000; ++step) {
      StepOutcome out = schedule_step(vm);
      if (out.kind == StepOutcome::Finished) return vm.main_failure ? "main died: " + *vm.main_failure : "finished";
      if (out.kind != StepOutcome::Ran) return "stuck";
    }
    return "still running";
  } catch (const FatalError& e) {
    return "fatal: " + e.text();
  }
}

int32_t int_static(Vm& vm, const char* name) { return test::static_value(vm, "hx/Flood", name, "I").i; }

std::string caught(Vm& vm) {
  Value v = test::static_value(vm, "hx/Flood", "caught", "Ljava/lang/String;");
  return v.ref == 0 ? "nothing" : string_text(vm, v.ref);
}

bool recovered(Vm& vm) { return test::static_value(vm, "hx/Flood", "recovered", "Z").i == 1; }

TEST(HeapLimit, FloodsEndInACatchableOutOfMemoryErrorAndDroppedMemoryIsUsableAgain) {
  struct Case {
    const char* method;
    const char* count;  // the static that counts what was kept
    int32_t at_least;
  };
  const Case cases[] = {
      // 8 MiB of 80-byte nodes: about a hundred thousand before the limit.
      {"objects", "nodes", 80'000},
      // A mebibyte at a time: the last collections leave nearly the whole limit live.
      {"arraysPastHalf", "arrays", 6},
      {"catchAndRetry", "arrays", 50},
      // Exceptions and their backtraces, made by the machine without an allocating instruction.
      {"exceptions", "nodes", 5'000},
      // Strings made by a native and kept.
      {"nativeStrings", "nodes", 20'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    auto vm = hostile_machine();
    ASSERT_TRUE(vm);
    EXPECT_EQ(run_static(*vm, "hx/Flood", c.method), "finished");
    if (std::string(c.method) != "catchAndRetry") {
      EXPECT_EQ(caught(*vm), "java.lang.OutOfMemoryError");
    }
    EXPECT_GE(int_static(*vm, c.count), c.at_least);
    EXPECT_TRUE(recovered(*vm));
    // The heap never held much more than its limit: unchecked allocations stop at a sixteenth
    // above it, and what one instruction adds between two checks is small.
    EXPECT_LE(vm->heap.live_bytes, kSmallHeap + kSmallHeap / 16 + (1u << 20));
  }
}

TEST(HeapLimit, AMultiDimensionalArrayCountsEveryArrayItMakes) {
  auto vm = hostile_machine();
  ASSERT_TRUE(vm);
  EXPECT_EQ(run_static(*vm, "hx/Flood", "manyInnerArrays"), "finished");
  // 1.8 million arrays of 56 bytes and more: past the 64 MiB limit before anything is made.
  EXPECT_EQ(caught(*vm), "java.lang.OutOfMemoryError");
  EXPECT_TRUE(recovered(*vm));
  EXPECT_LT(vm->heap.live_bytes, kSmallHeap / 2);
}

TEST(HeapLimit, PastTheLimitARoomTestCollectsWhateverTheThreshold) {
  auto vm = hostile_machine();
  ASSERT_TRUE(vm);
  uint32_t bytes = test::class_index(*vm, "[B");
  std::vector<Frame> none;
  // Live data above half the limit puts the threshold past the limit.
  vm->pinned.push_back(alloc_array(*vm, bytes, size_t(kSmallHeap * 20 / 32)));
  run_collection(*vm, nullptr);
  EXPECT_GT(vm->gc_byte_threshold, vm->heap_byte_limit);
  ObjId garbage = alloc_array(*vm, bytes, size_t(kSmallHeap * 10 / 32));
  ASSERT_NE(garbage, 0u);
  // 20 + 10 + 5 of 32 parts pass the limit but not the threshold: the garbage must go first.
  EXPECT_TRUE(ensure_heap_room(*vm, kSmallHeap * 5 / 32, &none));
  EXPECT_LT(vm->heap.live_bytes, kSmallHeap * 21 / 32);
  // What is really live still counts.
  EXPECT_FALSE(ensure_heap_room(*vm, kSmallHeap * 15 / 32, &none));
}

TEST(FrameLimit, HugeFramesEndInStackOverflowErrorAfterAFewFrames) {
  auto vm = test::edge_machine();
  ASSERT_TRUE(vm);
  EXPECT_EQ(test::run_main(*vm, "bc.HugeFrames"), "finished");
  Value why = test::static_value(*vm, "bc/HugeFrames", "caught", "Ljava/lang/String;");
  ASSERT_NE(why.ref, 0u);
  EXPECT_EQ(string_text(*vm, why.ref), "java.lang.StackOverflowError");
  // Each frame counts 131,078 slots: the thread's 1,048,576 hold seven of them.
  EXPECT_EQ(test::static_value(*vm, "bc/HugeFrames", "depth", "I").i, 7);
}

TEST(FrameLimit, SmallFramesStillStopAtTheFrameCount) {
  auto vm = hostile_machine();
  ASSERT_TRUE(vm);
  EXPECT_EQ(run_static(*vm, "hx/Flood", "recursion"), "finished");
  EXPECT_EQ(caught(*vm), "java.lang.StackOverflowError");
  EXPECT_EQ(int_static(*vm, "depth"), int32_t(kMaxFrames));
}

TEST(FrameLimit, TheFramesOfAllThreadsTogetherEndInOutOfMemoryError) {
  auto vm = hostile_machine();
  ASSERT_TRUE(vm);
  // A sleeping thread's frames count all but 1,000 slots of the machine's frame memory (its
  // one frame is told so; push_frame itself tests no limit).
  uint32_t object = test::class_index(*vm, "java/lang/Object");
  size_t t = spawn_thread(*vm, 0, "hog");
  vm->threads[t].daemon = true;
  vm->threads[t].state.tag = ThreadState::Sleeping;
  vm->threads[t].state.deadline = Instant::max();
  push_frame(vm->threads[t].frames, make_frame(test::raw_method(*vm, object, {0xB1}), {}));
  vm->threads[t].frames.back().depth_slots = kMaxMachineFrameSlots - 1000;
  EXPECT_THAT(run_static(*vm, "hx/Flood", "recursion"),
              ::testing::StartsWith("main died: java.lang.OutOfMemoryError\n\tat hx.Flood.down"));
}

TEST(CutOff, AMachineCutOffUnwindsAtItsNextCallOrAllocation) {
  auto vm = hostile_machine();
  ASSERT_TRUE(vm);
  std::atomic<bool> flag{false};
  vm->cut_off = &flag;
  uint32_t c = test::class_index(*vm, "hx/Flood");
  size_t t = spawn_thread(*vm, 0, "main");
  push_frame(vm->threads[t].frames, make_frame(find_method(*vm, c, member_id(*vm, "recursion", "()V")), {}));
  EXPECT_EQ(schedule_step(*vm).kind, StepOutcome::Ran);
  flag = true;
  EXPECT_THROW(schedule_step(*vm), MachineCutOff);
  // A machine built on a thread bound to a session's flag takes that flag.
  bind_thread_cut_off(&flag);
  auto bound = test::classlib_machine();
  bind_thread_cut_off(nullptr);
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->cut_off, &flag);
  EXPECT_EQ(test::classlib_machine()->cut_off, nullptr);
}

TEST(InitDeadlock, ThreadsWaitingForEachOthersClassesAreReportedAndParked) {
  auto vm = hostile_machine();
  ASSERT_TRUE(vm);
  // Both threads park: nothing is left to run, and nothing spins.
  EXPECT_EQ(test::run_main(*vm, "hx.Deadlock"), "stuck");
  std::string log = take_log_text(*vm);
  EXPECT_NE(log.find("Deadlock in class initialisation: thread \"main\" waits for class hx.Deadlock$B, which thread "
                     "\"other\" is initialising\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Deadlock in class initialisation: thread \"other\" waits for class hx.Deadlock$A, which "
                     "thread \"main\" is initialising\n"),
            std::string::npos)
      << log;
  for (const JavaThread& th : vm->threads) {
    if (th.state.tag != ThreadState::Terminated) {
      EXPECT_EQ(th.state.tag, ThreadState::Waiting);
    }
  }
  EXPECT_EQ(schedule_step(*vm).kind, StepOutcome::Blocked);
}

}  // namespace
}  // namespace kv
