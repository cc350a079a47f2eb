// invoke_method over hand-built frames: the frame limit on both ways a frame is pushed (a
// Java call and a native's Invoke outcome), synchronized entry, missing natives, what each
// native outcome does to the calling frame, and multi-dimensional arrays; and unbounded
// recursion through Class.newInstance (eg/Recur) ending in StackOverflowError.
#include <gtest/gtest.h>

#include "run_support.h"
#include "vm/exceptions.h"
#include "vm/heap.h"
#include "vm/interp.h"
#include "vm/invoke.h"
#include "vm/objects.h"
#include "vm/text.h"

namespace kv {
namespace {

using test::Bytes;

// What the fake natives return, and the arguments of their last call.
NativeOutcome next_outcome;
// A span only views the call's arguments, so they are copied here and stay readable after
// invoke_method has popped them.
std::vector<Value> seen_args;

// Ignores the machine and the thread: a test steers the native entirely through next_outcome,
// which must be set before invoke_method runs. The outcome is returned by copy, so a repeated call
// gives the same one until the test replaces it.
NativeOutcome fake_native(Vm&, CallingThread&, std::span<const Value> args) {
  seen_args.assign(args.begin(), args.end());
  return next_outcome;
}

// 0: invokestatic #0 | 3: goto itself
const Bytes kCaller = {0xB8, 0x00, 0x00, 0xA7, 0x00, 0x00};
// 0: invokeinterface #0 1 0 | 5: goto itself
const Bytes kInterfaceCaller = {0xB9, 0x00, 0x00, 0x01, 0x00, 0xA7, 0x00, 0x00};
// JVM access flags added together: public 0x0001, static 0x0008, synchronized 0x0020, native
// 0x0100. So 0x0029 is a public static synchronized method and 0x0121 a public synchronized native
// one with a receiver.
constexpr uint16_t kStatic = 0x0009, kStaticNative = 0x0109, kSyncInstance = 0x0021, kSyncStatic = 0x0029,
                   kSyncInstanceNative = 0x0121;

// Each test builds its own frame stack and drives thread 0 through invoke_method directly, mostly
// without running the interpreter. Pcs and stacks can therefore be checked right after a single
// call. A test that leaves frames behind hands them to drop_all.
class Invoke : public ::testing::Test {
 protected:
  void SetUp() override {
    vm = test::edge_machine();
    ASSERT_TRUE(vm);
    cls = test::class_index(*vm, "eg/Base");
    // Thread 0 makes the calls under test; thread 1 exists so that a monitor can be held by
    // somebody else.
    vm->threads.emplace_back();
    vm->threads.emplace_back();
    // The outcome and the recorded arguments are globals that outlive a fixture, so each test
    // starts from a plain return and no arguments.
    next_outcome = NativeOutcome::make_return();
    seen_args.clear();
  }

  // The default body is the single opcode 0xB1, return, so a void callee leaves as soon as it is
  // interpreted.
  MethodRef java(uint16_t access = kStatic, const char* name = "callee", const char* descriptor = "()V",
                 Bytes code = {0xB1}) {
    return test::raw_method(*vm, cls, std::move(code), 4, {}, access, name, descriptor);
  }

  // A native method of eg/Base bound to fake_native.
  MethodRef native(uint16_t access = kStaticNative, const char* descriptor = "(I)V") {
    MethodRef m = java(access, "fake", descriptor);
    // java() always attaches bytecode; a native must have none.
    m->code = nullptr;
    // The key is class, dot, name and descriptor, for example eg/Base.fake(I)V. The same text
    // appears in the UnsatisfiedLinkError when the entry is absent.
    vm->natives[std::string("eg/Base.fake") + descriptor] = fake_native;
    return m;
  }

  // A caller frame whose catch-everything handler at pc 3 (kCaller) spins.
  Frame caller(const Bytes& code = kCaller) {
    // The entry covers pcs 0 up to but excluding 3, jumps to 3 and catches type 0, which means
    // anything. With kInterfaceCaller, pc 3 lies inside the five-byte invoke, so that code suits
    // only outcomes that do not throw.
    return make_frame(test::raw_method(*vm, cls, code, 4, {ExceptionEntry{0, 3, 3, 0}}), {});
  }

  // The class and message of the throwable a handler received as its one stack value.
  std::string caught(const Frame& f) {
    // Entering a handler leaves the throwable alone on the stack, so any other shape means none
    // was caught. Returning a text instead of failing lets the caller's comparison show it.
    if (f.stack.size() != 1 || !f.stack[0].is_ref()) return "no exception";
    return test::throwable_text(*vm, f.stack[0].ref);
  }

  void drop_all(std::vector<Frame>& frames) {
    for (Frame& f : frames) drop_frame(f);
    frames.clear();
  }

  std::unique_ptr<Vm> vm;
  uint32_t cls = 0;
};

TEST_F(Invoke, FrameLimitHoldsForJavaCallsAndForFramesANativeHasInvoked) {
  // Both passes end with the same callee frame on top, so one set of checks serves both. The
  // outcome set below is read only when the target is the native.
  for (bool through_native : {false, true}) {
    SCOPED_TRACE(through_native ? "Invoke outcome of a native" : "Java method");
    MethodRef callee = java();
    MethodRef target = through_native ? native(kStaticNative, "()V") : callee;
    next_outcome = NativeOutcome::make_invoke(callee, {});
    std::vector<Frame> frames;
    // Only this bottom frame has a handler. The frames stacked above it have no exception entries,
    // so an error has to unwind through all of them.
    frames.push_back(caller());
    while (frames.size() < kMaxFrames) frames.push_back(make_frame(java(kStatic, "mid", "()V", kCaller), {}));

    // The limit is tested before the push: with exactly kMaxFrames frames a call still succeeds
    // and leaves kMaxFrames + 1. The next call is the one refused.
    ASSERT_EQ(invoke_method(*vm, 0, frames, target, 0), InvokeResult::Continue);
    ASSERT_EQ(frames.size(), kMaxFrames + 1) << "1499 frames may call once more";
    // The native itself leaves no frame behind; its Invoke outcome puts the callee directly above
    // the caller.
    EXPECT_EQ(frames.back().method, callee.get());

    ASSERT_EQ(invoke_method(*vm, 0, frames, target, 0), InvokeResult::Continue);
    ASSERT_EQ(frames.size(), 1u) << "the error unwinds to the one handler";
    EXPECT_EQ(caught(frames[0]), "java/lang/StackOverflowError");
    EXPECT_EQ(frames[0].pc, 3u);
    drop_all(frames);
  }
}

TEST_F(Invoke, RecursionThroughNewInstanceEndsInStackOverflowError) {
  // A separate machine, without the two bare threads that SetUp added to the fixture's one.
  auto fresh = test::edge_machine();
  ASSERT_TRUE(fresh);
  // The error must be caught inside the Java program, since main has to end normally. The sum for
  // the depth is: kMaxFrames + 1 frames fit, one is main, and the last constructor never counts
  // itself, which leaves kMaxFrames - 1.
  EXPECT_EQ(test::run_main(*fresh, "eg.Recur"), "finished");
  Value caught_text = test::static_value(*fresh, "eg/Recur", "caught", "Ljava/lang/String;");
  ASSERT_TRUE(caught_text.is_ref() && caught_text.ref != 0);
  EXPECT_EQ(string_text(*fresh, caught_text.ref), "StackOverflowError");
  // main, then one constructor frame per level; the deepest constructor that may be pushed
  // fails already at its call of Object.<init>, before it counts itself.
  EXPECT_EQ(test::static_value(*fresh, "eg/Recur", "depth", "I").i, int32_t(kMaxFrames) - 1);
}

TEST_F(Invoke, SynchronizedCallBlocksOnAForeignMonitorAndCountsUpItsOwn) {
  ObjId lock = alloc_object(*vm, cls);
  MethodRef m = java(kSyncInstance, "locked", "(I)V", {0xB1});
  std::vector<Frame> frames;
  frames.push_back(caller());
  ASSERT_TRUE(monitor_enter(*vm, 1, lock, 0));
  // The receiver lies below the int argument, and the count 2 passed to invoke_method includes it.
  frames[0].stack = {Value::make_ref(lock), Value::make_int(7)};

  // A call that finds the monitor taken must leave the caller untouched, because the whole invoke
  // instruction is executed again later.
  EXPECT_EQ(invoke_method(*vm, 0, frames, m, 2), InvokeResult::Blocked);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].stack.size(), 2u) << "nothing popped";
  EXPECT_EQ(frames[0].pc, 0u);
  const ThreadState& st = vm->threads[0].state;
  EXPECT_EQ(st.tag, ThreadState::BlockedOnMonitor);
  EXPECT_EQ(st.object, lock);
  // Zero goes with repeating the invoke, which then enters the monitor itself. The next test
  // expects 1, because there the frame already exists.
  EXPECT_EQ(st.saved_count, 0u);

  ASSERT_TRUE(monitor_exit(*vm, 1, lock));
  // No scheduler runs here, so the test wakes the thread by hand before repeating the call.
  vm->threads[0].state = ThreadState{};
  ASSERT_EQ(invoke_method(*vm, 0, frames, m, 2), InvokeResult::Continue);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].monitor, lock);
  // The new frame now acts as the caller and locks the same object again. The owner stays thread 0
  // and the count rises from 1 to 2 instead of blocking.
  frames[1].stack = {Value::make_ref(lock), Value::make_int(8)};
  ASSERT_EQ(invoke_method(*vm, 0, frames, m, 2), InvokeResult::Continue);
  EXPECT_EQ(vm->monitors[lock].owner, 0u);
  EXPECT_EQ(vm->monitors[lock].count, 2u);

  MethodRef s = java(kSyncStatic, "slocked", "()V");
  ASSERT_EQ(invoke_method(*vm, 0, frames, s, 0), InvokeResult::Continue);
  ObjId mirror = class_mirror(*vm, cls);
  EXPECT_EQ(frames.back().monitor, mirror) << "a static method locks its class's Class object";
  EXPECT_EQ(vm->monitors[mirror].owner, 0u);
  drop_all(frames);
}

// By the time the monitor proves to be taken, the native has already run, so repeating the invoke
// would run it twice. Its argument is therefore popped and the callee's frame pushed at once, and
// the thread waits in that frame.
TEST_F(Invoke, InvokeOutcomeOfASynchronizedMethodPushesItsFrameEvenWhenItMustWait) {
  ObjId lock = alloc_object(*vm, cls);
  ASSERT_TRUE(monitor_enter(*vm, 1, lock, 0));
  MethodRef callee = java(kSyncInstance, "locked", "()V");
  next_outcome = NativeOutcome::make_invoke(callee, {Value::make_ref(lock)});
  std::vector<Frame> frames;
  frames.push_back(caller());
  frames[0].stack = {Value::make_int(1)};
  EXPECT_EQ(invoke_method(*vm, 0, frames, native(), 1), InvokeResult::Blocked);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].monitor, lock);
  EXPECT_TRUE(frames[0].stack.empty());
  EXPECT_EQ(vm->threads[0].state.tag, ThreadState::BlockedOnMonitor);
  EXPECT_EQ(vm->threads[0].state.saved_count, 1u) << "it continues in the new frame once handed the monitor";
  drop_all(frames);
}

TEST_F(Invoke, MissingNativeNamesItsSignatureAndIsLookedUpAgainNextTime) {
  MethodRef m = native();
  vm->natives.erase("eg/Base.fake(I)V");
  std::vector<Frame> frames;
  frames.push_back(caller());
  frames[0].stack = {Value::make_int(1)};
  // Continue, not a failure result: the error is thrown into the Java caller, whose handler takes
  // it.
  ASSERT_EQ(invoke_method(*vm, 0, frames, m, 1), InvokeResult::Continue);
  EXPECT_EQ(caught(frames[0]), "java/lang/UnsatisfiedLinkError: eg/Base.fake(I)V");
  EXPECT_EQ(m->native, nullptr);

  vm->natives["eg/Base.fake(I)V"] = fake_native;
  // Rewinds from the handler to the invoke and replaces the throwable on the stack with a fresh
  // argument.
  frames[0].pc = 0;
  frames[0].stack = {Value::make_int(2)};
  ASSERT_EQ(invoke_method(*vm, 0, frames, m, 1), InvokeResult::Continue);
  // Here 3 is the pc after the three-byte invokestatic, but it is also the handler's address. The
  // bound function pointer checked next is what shows that the lookup succeeded.
  EXPECT_EQ(frames[0].pc, 3u);
  EXPECT_EQ(m->native, fake_native);
  drop_all(frames);
}

TEST_F(Invoke, EachNativeOutcomeActsOnTheCallingFrameAsItsKindSays) {
  struct Case {
    const char* name;
    NativeOutcome outcome;
    // Selects only the caller's bytecode; method and argument count stay the same. The length to
    // skip, 3 or 5, must therefore come from the invoking instruction.
    bool interface_call;
    InvokeResult want_result;
    size_t want_pc;
    const char* want_stack;
    // Set only by a block: the arguments are gone while pc still points at the invoke, so the
    // continuation is stored apart, 0 + 3 or 0 + 5. Park and retry leave it empty because they run
    // the invoke again.
    std::optional<size_t> want_resume;
  } cases[] = {
      {"return without a value", NativeOutcome::make_return(), false, InvokeResult::Continue, 3, "Int(9)", {}},
      {"return after invokeinterface", NativeOutcome::make_return(), true, InvokeResult::Continue, 5, "Int(9)", {}},
      {"return of a value", NativeOutcome::make_int(4), false, InvokeResult::Continue, 3, "Int(9) Int(4)", {}},
      {"yield", NativeOutcome::make_yield(), false, InvokeResult::EndSlice, 3, "Int(9)", {}},
      {"retry keeps the arguments", NativeOutcome::make_retry(), false, InvokeResult::Continue, 0,
       "Int(9) Int(1)", {}},
      {"park keeps the arguments", NativeOutcome::make_park(), false, InvokeResult::Blocked, 0, "Int(9) Int(1)", {}},
      {"block resumes after the call", NativeOutcome::make_block(), false, InvokeResult::Blocked, 0, "Int(9)", 3},
      {"block after invokeinterface", NativeOutcome::make_block(), true, InvokeResult::Blocked, 0, "Int(9)", 5},
      {"halt", NativeOutcome::make_halt(), false, InvokeResult::EndSlice, 0, "Int(9)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh thread per case, so that a blocked state or resume_pc from the previous row cannot
    // leak into this one.
    vm->threads[0] = JavaThread{};
    next_outcome = c.outcome;
    MethodRef m = native();
    std::vector<Frame> frames;
    frames.push_back(caller(c.interface_call ? kInterfaceCaller : kCaller));
    // The 9 belongs to the caller and must survive every outcome; only the 1 above it is the
    // argument.
    frames[0].stack = {Value::make_int(9), Value::make_int(1)};
    EXPECT_EQ(invoke_method(*vm, 0, frames, m, 1), c.want_result);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].pc, c.want_pc);
    std::string stack;
    for (const Value& v : frames[0].stack) stack += (stack.empty() ? "" : " ") + value_text(v);
    EXPECT_EQ(stack, c.want_stack);
    EXPECT_EQ(vm->threads[0].resume_pc, c.want_resume);
    if (c.outcome.kind == NativeOutcome::Retry || c.outcome.kind == NativeOutcome::Park) {
      // Running the invoke again passes the same arguments.
      seen_args.clear();
      invoke_method(*vm, 0, frames, m, 1);
      ASSERT_EQ(seen_args.size(), 1u);
      EXPECT_EQ(seen_args[0].i, 1);
    }
    drop_all(frames);
  }
}

TEST_F(Invoke, SynchronizedNativeLeavesItsMonitorWhateverItReturns) {
  ObjId lock = alloc_object(*vm, cls);
  for (NativeOutcome o : {NativeOutcome::make_return(), NativeOutcome::make_park(),
                          NativeOutcome::make_throw(alloc_object(*vm, cls))}) {
    SCOPED_TRACE(int(o.kind));
    next_outcome = o;
    std::vector<Frame> frames;
    frames.push_back(caller());
    frames[0].stack = {Value::make_ref(lock), Value::make_int(1)};
    // The result is ignored because it differs by outcome. What counts is that the monitor taken
    // on entry has no entry left afterwards, even for park, which will enter it again when the
    // invoke is repeated.
    invoke_method(*vm, 0, frames, native(kSyncInstanceNative), 2);
    EXPECT_EQ(vm->monitors.count(lock), 0u);
    drop_all(frames);
  }
}

TEST_F(Invoke, ResultOverrideReachesTheCallerOfAVoidMethod) {
  // The callee returns nothing, so the 42 can reach the caller only through the override carried
  // by its frame.
  next_outcome = NativeOutcome::make_invoke(java(), {}, Value::make_int(42));
  std::vector<Frame> frames;
  frames.push_back(caller());
  frames[0].stack = {Value::make_int(1)};
  ASSERT_EQ(invoke_method(*vm, 0, frames, native(), 1), InvokeResult::Continue);
  ASSERT_EQ(frames.size(), 2u);
  uint32_t budget = 2;  // the callee's return, then the caller's goto
  EXPECT_EQ(interpret(*vm, 0, frames, budget), SliceEnd::Paused);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].pc, 3u);
  ASSERT_EQ(frames[0].stack.size(), 1u);
  EXPECT_EQ(value_text(frames[0].stack[0]), "Int(42)");
  drop_all(frames);
}

TEST_F(Invoke, DefaultMethodsAreInheritedFromClassVersion52OnAndTheMostSpecificWins) {
  const MemberId greet = member_id(*vm, "greet", "()I");
  struct Case {
    const char* cls;
    const char* want;  // declaring class of the selected method, or "none"
  } cases[] = {
      {"eg/Plain", "eg/Greeter"},      // version 52
      {"eg/Both", "eg/Loud"},          // Loud overrides Greeter's default
      {"bc/OldGreeter", "none"},       // version 46
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    // The lookup starts at the named class; the class stored in the method found tells which type
    // declared it.
    MethodRef m = find_method_cached(*vm, test::class_index(*vm, c.cls), greet);
    EXPECT_EQ(m ? *vm->classes[m->cls].name : "none", c.want);
  }
  auto fresh = test::edge_machine();
  ASSERT_TRUE(fresh);
  EXPECT_EQ(test::run_main(*fresh, "bc.OldGreet"), "main died: java.lang.AbstractMethodError: bc.OldGreeter.greet()I");
}

TEST_F(Invoke, MultiArraysFillOnlyAsManyLevelsAsThereAreCounts) {
  struct Case {
    const char* cls;
    std::vector<int32_t> counts;
    const char* want;  // lengths, depth first; "null" for an absent element
  } cases[] = {
      {"[[I", {3, 0}, "3(0 0 0)"},
      {"[[I", {0, 5}, "0()"},
      {"[[[I", {2, 2}, "2(2(null null) 2(null null))"},
      {"[[I", {2}, "2(null null)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls + std::string(" ") + std::to_string(c.counts.size()));
    std::function<std::string(ObjId, bool)> shape = [&](ObjId a, bool refs) -> std::string {
      if (a == 0) return "null";
      const HeapEntry& e = heap_entry(vm->heap, a);
      std::string out = std::to_string(e.data.length());
      if (!refs) return out;
      out += "(";
      // Looks one level down: an element array holds references itself only if its own element
      // kind is 'L'. Without this, ints would be read as object ids.
      bool inner_refs = vm->classes[vm->classes[e.cls].component].array_element == 'L';
      for (uint32_t i = 0; i < e.data.length(); ++i) {
        out += (i ? " " : "") + shape(e.data.elements<ObjId>()[i], inner_refs);
      }
      return out + ")";
    };
    ObjId a = alloc_multi_array(*vm, test::class_index(*vm, c.cls), c.counts);
    // True is right for the outermost array because each type in the table has at least two
    // dimensions.
    EXPECT_EQ(shape(a, true), c.want);
  }
  EXPECT_EQ(test::fatal_text([&] { alloc_multi_array(*vm, cls, std::vector<int32_t>{1}); }), "not an array class");
}

}  // namespace
}  // namespace kv
