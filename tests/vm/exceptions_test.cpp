// Exceptions made by the machine: classes and messages, backtraces and frame lines,
// descriptions, tracing into the log, and class mirrors and arrays.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "machine_support.h"
#include "vm/exceptions.h"
#include "vm/call_frame.h"
#include "vm/heap.h"
#include "vm/objects.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {
namespace {

using test::fatal_text;

// Gives each test a fresh machine, so classes loaded, slots overwritten or log text written by one
// test cannot reach another. The helpers build frames by hand from the fixture's real methods; no
// bytecode has to run to reach a given pc.
class Exceptions : public ::testing::Test {
 protected:
  void SetUp() override {
    vm = test::fixture_machine("traces");
    // A fatal failure in SetUp keeps the test body from running, so the tests can use vm without
    // checking it.
    ASSERT_TRUE(vm);
  }

  // Takes the slash form of the name and returns the index into vm->classes. A failed load is
  // recorded as a test failure and gives 0, so the caller carries on with index 0.
  uint32_t cls(const std::string& name) {
    auto r = load_class(*vm, name);
    EXPECT_TRUE(r.ok()) << name;
    return r.ok() ? *r : 0;
  }

  // Looks the method up by name and descriptor together, since overloads such as the constructors
  // share a name. A miss is recorded and returns null, which frame() would then dereference.
  MethodRef method(const std::string& cls_name, const std::string& name, const std::string& descriptor) {
    const ClassInfo& info = vm->classes[cls(cls_name)];
    auto it = info.method_map.find(member_id(*vm, name, descriptor));
    EXPECT_NE(it, info.method_map.end()) << cls_name << "." << name << descriptor;
    return it == info.method_map.end() ? nullptr : info.methods[it->second];
  }

  Frame frame(MethodRef m, size_t pc, std::vector<Value> locals = {}) {
    Frame f;
    // The raw pointers must be taken before m is moved into owner, since m can no longer be used
    // to reach the method afterwards. The owner then keeps the method alive for as long as the
    // frame exists.
    f.code = m->code.get();
    f.method = m.get();
    f.owner = std::move(m);
    f.pc = pc;
    f.locals = std::move(locals);
    return f;
  }

  // Game.run stopped at the first instruction of its source line.
  Frame game_run_at_line(uint16_t line, ObjId self = 0) {
    // Local 0 is the receiver, so self becomes the `this` of run. If the fixture's source moves
    // and the line has no entry, the test fails but still gets a frame at pc 0.
    MethodRef run = method("fx/Game", "run", "()V");
    for (const LineNumber& e : run->code->line_numbers) {
      if (e.line_number == line) return frame(run, e.start_pc, {Value::make_ref(self)});
    }
    ADD_FAILURE() << "no line " << line;
    return frame(run, 0);
  }

  Value field(ObjId x, size_t slot) { return get_field(*vm, x, slot); }
  std::string class_name_of(ObjId x) { return *vm->classes[heap_entry(vm->heap, x).cls].name; }

  // Also checks that the array is a String[], so an empty result still proves that an array was
  // made. Order is kept: element 0 is the top frame.
  std::vector<std::string> backtrace_lines(ObjId array) {
    const HeapEntry& e = heap_entry(vm->heap, array);
    EXPECT_EQ(e.cls, vm->string_array_class);
    std::vector<std::string> out;
    for (uint32_t k = 0; k < e.data.length(); ++k) out.push_back(string_text(*vm, e.data.elements<ObjId>()[k]));
    return out;
  }

  std::unique_ptr<Vm> vm;
  // Left empty, which turns tracing off. An empty optional is not the same as a filter holding
  // some text.
  const std::optional<std::string> no_filter;
};

TEST_F(Exceptions, ThrowNewSetsMessageAndBacktraceWithoutRunningAConstructor) {
  std::vector<Frame> frames;
  frames.push_back(game_run_at_line(10));
  ObjId x = throw_new_traced(*vm, frames, "java/lang/ArithmeticException", "/ by zero", no_filter);
  EXPECT_EQ(class_name_of(x), "java/lang/ArithmeticException");
  EXPECT_EQ(string_text(*vm, field(x, vm->throwable_message_slot).ref), "/ by zero");
  EXPECT_EQ(backtrace_lines(field(x, vm->throwable_backtrace_slot).ref),
            std::vector<std::string>{"fx.Game.run(Game.java:10)"});
  // The stored message and backtrace are separate fields; the description joins them, turns the
  // slashes of the class name into dots and puts each backtrace line after a newline, a tab and
  // "at".
  EXPECT_EQ(describe_throwable(*vm, x), "java.lang.ArithmeticException: / by zero\n\tat fx.Game.run(Game.java:10)");
  EXPECT_TRUE(vm->log.empty());
}

TEST_F(Exceptions, AClassThatCannotCarryTheExceptionFallsBackToError) {
  // Missing, not a Throwable (its instance has no message field), and an array class.
  for (const char* requested : {"java/lang/NoSuchThing", "java/lang/Object", "fx/Game", "[I"}) {
    SCOPED_TRACE(requested);
    // With no frames the backtrace adds no lines, so the description is just the fallback class
    // and the message, which must survive the change of class.
    ObjId x = throw_new_traced(*vm, {}, requested, "kept", no_filter);
    EXPECT_EQ(class_name_of(x), "java/lang/Error");
    EXPECT_EQ(describe_throwable(*vm, x), "java.lang.Error: kept");
  }
}

TEST_F(Exceptions, EmptyMessageIsAMessageAndAbsentMessageStaysNull) {
  ObjId empty = throw_new_traced(*vm, {}, "java/lang/IllegalStateException", "", no_filter);
  Value m = field(empty, vm->throwable_message_slot);
  ASSERT_TRUE(m.is_ref());
  // Has to be fatal, since the next line reads the characters of this string and needs a real
  // object.
  ASSERT_NE(m.ref, 0u);
  EXPECT_TRUE(string_chars(*vm, m.ref).empty());
  // The colon and space are printed even when the message has no characters. They are left out
  // only in the null case below.
  EXPECT_EQ(describe_throwable(*vm, empty), "java.lang.IllegalStateException: ");

  std::vector<Frame> frames;
  frames.push_back(game_run_at_line(9));
  ObjId absent = throw_new_traced(*vm, frames, "java/lang/IllegalStateException", std::nullopt, no_filter);
  EXPECT_EQ(field(absent, vm->throwable_message_slot).ref, 0u);
  EXPECT_EQ(describe_throwable(*vm, absent), "java.lang.IllegalStateException\n\tat fx.Game.run(Game.java:9)");
}

TEST_F(Exceptions, TracingLogsExceptionsWhoseRequestedNameContainsTheFilter) {
  std::vector<Frame> frames;
  frames.push_back(game_run_at_line(8));
  struct Case {
    std::optional<std::string> filter;
    const char* requested;
    std::string want_log;
  };
  // The filter is searched for in the requested name alone. "Error" logs nothing for NoSuchThing
  // although the object made is a java.lang.Error, while "NoSuch" logs that same Error.
  const Case cases[] = {
      {"Exception", "java/lang/ArithmeticException",
       "[ngoại lệ] java.lang.ArithmeticException\n\tat fx.Game.run(Game.java:8)\n"},
      {"Error", "java/lang/ArithmeticException", ""},
      {std::nullopt, "java/lang/ArithmeticException", ""},
      // The requested name decides, and the fallback class is what is described.
      {"NoSuch", "java/lang/NoSuchThing", "[ngoại lệ] java.lang.Error\n\tat fx.Game.run(Game.java:8)\n"},
      {"Error", "java/lang/NoSuchThing", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter.value_or("(none)") + " " + c.requested);
    // Tracing appends to the machine's log, so text from the case before would otherwise be
    // compared again.
    vm->log.clear();
    throw_new_traced(*vm, frames, c.requested, std::nullopt, c.filter);
    EXPECT_EQ(vm->log, c.want_log);
  }
}

TEST_F(Exceptions, AClassLibraryWithoutErrorIsFatalWhenTheFallbackIsNeeded) {
  // The machine itself can still be made without Error; the class is missed only once a throw has
  // to fall back to it. The requested class must therefore be one that does not exist.
  auto bare = test::machine(ClassPath{{test::classlib_without({"java/lang/Error.class"})}, {}});
  ASSERT_TRUE(bare);
  EXPECT_EQ(fatal_text([&] { throw_new_traced(*bare, {}, "java/lang/NoSuchThing", std::nullopt, no_filter); }),
            "java/lang/Error in classlib: NotFound(\"java/lang/Error\")");
}

TEST_F(Exceptions, FrameLineComesFromTheLastEntryAtOrBeforeThePc) {
  MethodRef run = method("fx/Game", "run", "()V");
  const auto& lines = run->code->line_numbers;
  ASSERT_GE(lines.size(), 3u);
  for (size_t k = 0; k < lines.size(); ++k) {
    SCOPED_TRACE(k);
    // An entry covers the pcs from its start to one before the next entry's start, and the last
    // one runs to the end of the code. Testing both ends catches a lookup that is off by one at
    // either border. This relies on the fixture's table being in ascending order.
    size_t end = k + 1 < lines.size() ? lines[k + 1].start_pc : run->code->code.size();
    std::string want = "fx.Game.run(Game.java:" + std::to_string(lines[k].line_number) + ")";
    EXPECT_EQ(frame_description(vm->classes, frame(run, lines[k].start_pc)), want);
    EXPECT_EQ(frame_description(vm->classes, frame(run, end - 1)), want);
  }
  EXPECT_EQ(frame_description(vm->classes, game_run_at_line(9)), "fx.Game.run(Game.java:9)");
}

// A class table built by hand: line tables and source files that javac does not write.
TEST(FrameDescription, SourcePartFollowsTheSourceFileAndTheLineFound) {
  struct Case {
    const char* name;
    const char* source_file;  // null: no SourceFile attribute
    std::vector<LineNumber> lines;
    size_t pc;
    const char* want;
  };
  const Case cases[] = {
      {"line found", "Game.java", {{0, 12}, {5, 13}}, 7, "com.x.Game.run(Game.java:13)"},
      {"pc on an entry", "Game.java", {{0, 12}, {5, 13}}, 5, "com.x.Game.run(Game.java:13)"},
      {"table out of order", "Game.java", {{5, 13}, {0, 12}}, 3, "com.x.Game.run(Game.java:12)"},
      {"equal start pcs: the later wins", "Game.java", {{2, 20}, {2, 21}, {9, 30}}, 4,
       "com.x.Game.run(Game.java:21)"},
      {"pc before every entry", "Game.java", {{3, 12}}, 1, "com.x.Game.run(Game.java)"},
      {"no line table", "Game.java", {}, 0, "com.x.Game.run(Game.java)"},
      {"lines but no source file", nullptr, {{0, 12}}, 4, "com.x.Game.run(Unknown Source)"},
      {"nothing", nullptr, {}, 0, "com.x.Game.run(Unknown Source)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Slot 0 stays blank and the class sits at index 1, matching m->cls below.
    ClassTable classes(2);
    classes[1].name = std::make_shared<const std::string>("com/x/Game");
    if (c.source_file) classes[1].source_file = std::make_shared<const std::string>(c.source_file);
    auto code = std::make_shared<Code>();
    code->line_numbers = c.lines;
    auto m = std::make_shared<MethodInfo>();
    m->name = std::make_shared<const std::string>("run");
    m->cls = 1;
    m->code = code;
    // Only method and pc are set, so the line table has to be reached through the method. The
    // pointer is raw: m must outlive the frame.
    Frame f;
    f.method = m.get();
    f.pc = c.pc;
    EXPECT_EQ(frame_description(classes, f), c.want);
  }
}

TEST_F(Exceptions, BacktraceLeavesOutOnlyTheThrowablesOwnConstructors) {
  ObjId game = alloc_object(*vm, cls("fx/Game"));
  ObjId x = alloc_object(*vm, cls("java/lang/IllegalStateException"));
  ObjId other = alloc_object(*vm, cls("java/lang/IllegalStateException"));
  // Frames are pushed from the bottom up, so the last one is the top of the stack. Each
  // constructor frame carries the object under construction as local 0, which is what ties it to a
  // throwable or not.
  auto frames_with = [&](ObjId constructing) {
    std::vector<Frame> frames;
    frames.push_back(game_run_at_line(10, game));
    // new IllegalStateException("boom") runs the constructors up to Throwable's.
    frames.push_back(frame(method("java/lang/IllegalStateException", "<init>", "(Ljava/lang/String;)V"), 2,
                           {Value::make_ref(constructing), Value::make_ref(0)}));
    frames.push_back(frame(method("java/lang/RuntimeException", "<init>", "(Ljava/lang/String;)V"), 2,
                           {Value::make_ref(constructing), Value::make_ref(0)}));
    frames.push_back(frame(method("java/lang/Throwable", "<init>", "(Ljava/lang/String;)V"), 1,
                           {Value::make_ref(constructing), Value::make_ref(0)}));
    return frames;
  };

  auto own = frames_with(x);
  // The three constructor frames on top have x as their receiver and are dropped, which leaves the
  // line that created the exception.
  EXPECT_EQ(backtrace_lines(build_backtrace(*vm, own, x)), std::vector<std::string>{"fx.Game.run(Game.java:10)"});

  // Without a throwable nothing is left out, top first.
  auto all = backtrace_lines(build_backtrace(*vm, own, 0));
  ASSERT_EQ(all.size(), 4u);
  EXPECT_TRUE(all[0].starts_with("java.lang.Throwable.<init>(Throwable.java")) << all[0];
  EXPECT_TRUE(all[1].starts_with("java.lang.RuntimeException.<init>(")) << all[1];
  EXPECT_EQ(all[3], "fx.Game.run(Game.java:10)");

  // Constructors running on another object stay.
  auto foreign = frames_with(other);
  // Class and method names match here, and only the receiver differs. All four frames staying
  // shows that identity decides, not the class.
  EXPECT_EQ(backtrace_lines(build_backtrace(*vm, foreign, x)).size(), 4u);

  // An <init> frame without locals is not the throwable's.
  std::vector<Frame> no_locals;
  no_locals.push_back(game_run_at_line(10, game));
  // With no local 0 there is no receiver to compare with x, so both frames stay.
  no_locals.push_back(frame(method("java/lang/Throwable", "<init>", "()V"), 0));
  EXPECT_EQ(backtrace_lines(build_backtrace(*vm, no_locals, x)).size(), 2u);

  // Only the top run is skipped: the throwable's <init> below a foreign frame stays.
  std::vector<Frame> buried;
  buried.push_back(frame(method("java/lang/Throwable", "<init>", "()V"), 0, {Value::make_ref(x)}));
  buried.push_back(game_run_at_line(10, game));
  EXPECT_EQ(backtrace_lines(build_backtrace(*vm, buried, x)).size(), 2u);

  // No frames still gives a String[] of length 0 rather than null; backtrace_lines checks the
  // class of the array.
  std::vector<Frame> none;
  EXPECT_TRUE(backtrace_lines(build_backtrace(*vm, none, x)).empty());
}

TEST_F(Exceptions, DescriptionSkipsNullBacktraceElementsAndIgnoresANonArrayBacktrace) {
  ObjId x = throw_new_traced(*vm, {}, "java/lang/Error", "m", no_filter);
  // Element 1 is never filled and stays null, so the description has to step over a gap between
  // two real lines.
  ObjId lines = alloc_array(*vm, vm->string_array_class, 3);
  // The right side of an assignment is evaluated first, so the string is allocated before the
  // element's address is taken and the allocation cannot leave that address stale.
  heap_entry(vm->heap, lines).data.elements<ObjId>()[0] = make_string_utf8(*vm, "a.B.c(B.java:1)");
  heap_entry(vm->heap, lines).data.elements<ObjId>()[2] = make_string_utf8(*vm, "a.B.d(B.java:2)");
  set_field(*vm, x, vm->throwable_backtrace_slot, Value::make_ref(lines));
  EXPECT_EQ(describe_throwable(*vm, x), "java.lang.Error: m\n\tat a.B.c(B.java:1)\n\tat a.B.d(B.java:2)");

  // A string is a valid reference of the wrong kind: the description falls back to the class and
  // message alone. A byte array given as the throwable itself is fatal instead, as it has no
  // fields to read.
  set_field(*vm, x, vm->throwable_backtrace_slot, Value::make_ref(make_string_utf8(*vm, "not an array")));
  EXPECT_EQ(describe_throwable(*vm, x), "java.lang.Error: m");

  ObjId array = alloc_array(*vm, vm->byte_array_class, 1);
  EXPECT_EQ(fatal_text([&] { describe_throwable(*vm, array); }), "field access on array");
}

TEST_F(Exceptions, ClassMirrorIsMadeOnceAndLeadsBackToItsClass) {
  uint32_t game = cls("fx/Game");
  // The first call makes the mirror and records it in the class's entry, and later calls return
  // that one. The way back goes through a field of the mirror that holds the class index as an
  // int.
  ObjId mirror = class_mirror(*vm, game);
  EXPECT_EQ(class_mirror(*vm, game), mirror);
  EXPECT_EQ(vm->classes[game].mirror, mirror);
  EXPECT_EQ(heap_entry(vm->heap, mirror).cls, vm->class_class);
  EXPECT_EQ(class_index_of_mirror(*vm, mirror), game);

  ObjId string_mirror = class_mirror(*vm, vm->string_class);
  EXPECT_NE(string_mirror, mirror);
  EXPECT_EQ(class_index_of_mirror(*vm, string_mirror), vm->string_class);

  // Spoils the index with a value of another type, which must stop the machine rather than be
  // converted. The mirror is unusable from here on, so this step comes last.
  set_field(*vm, mirror, vm->class_vm_class_slot, Value::make_long(1));
  EXPECT_EQ(fatal_text([&] { class_index_of_mirror(*vm, mirror); }), "expected int, got Long(1)");
}

TEST_F(Exceptions, ArraysTakeTheirElementKindFromTheArrayClass) {
  struct Case {
    const char* cls;
    DataKind kind;
  };
  constexpr Case cases[] = {
      {"[Z", DataKind::Boolean}, {"[B", DataKind::Byte},   {"[C", DataKind::Char},
      {"[S", DataKind::Short},   {"[I", DataKind::Int},    {"[J", DataKind::Long},
      {"[F", DataKind::Float},   {"[D", DataKind::Double}, {"[Ljava/lang/String;", DataKind::Ref},
      {"[[I", DataKind::Ref},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    uint32_t array_cls = cls(c.cls);
    ObjId a = alloc_array(*vm, array_cls, 3);
    const HeapEntry& e = heap_entry(vm->heap, a);
    EXPECT_EQ(e.cls, array_cls);
    EXPECT_EQ(e.data.kind(), c.kind);
    EXPECT_EQ(e.data.length(), 3u);
  }
  EXPECT_EQ(fatal_text([&] { alloc_array(*vm, vm->string_class, 1); }), "not an array class");
  // An instance of fx/Game has a single field slot, so 0 is the only valid index. The message
  // gives the slot asked for and then the number of slots.
  EXPECT_EQ(fatal_text([&] { get_field(*vm, alloc_object(*vm, cls("fx/Game")), 99); }),
            "field slot out of range: 99 of 1");
}

}  // namespace
}  // namespace kv
