// The java/lang natives: compiled fixture programs (tests/fixtures/langnatives) run on the
// interpreter and leave their results in static arrays, rendered here as text; the natives
// whose effect is machine state (memory figures, collections, exit, resources, allocation
// limits) are called directly with hand-made arguments.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine_support.h"
#include "vm/exceptions.h"
#include "vm/call_frame.h"
#include "vm/class_path.h"
#include "vm/gc.h"
#include "vm/heap.h"
#include "vm/interp.h"
#include "vm/invoke.h"
#include "vm/javase/core_natives.h"
#include "vm/objects.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {
namespace {

using test::fatal_text;

std::string dotted(std::string s) {
  for (char& c : s) {
    if (c == '/') c = '.';
  }
  return s;
}

// Strings quoted, Class objects as "class <name>", arrays as their class name with the
// elements in braces, throwables as the first line of their description, other objects as
// "<class> instance".
std::string render(Vm& vm, const Value& v) {
  if (v.tag == ValueTag::Int) return std::to_string(v.i);
  if (v.tag == ValueTag::Long) return std::to_string(v.j);
  if (!v.is_ref()) return value_text(v);
  if (v.ref == 0) return "null";
  uint32_t cls = heap_entry(vm.heap, v.ref).cls;
  std::string name = dotted(*vm.classes[cls].name);
  if (cls == vm.string_class) return "\"" + string_text(vm, v.ref) + "\"";
  if (cls == vm.class_class) return "class " + dotted(*vm.classes[class_index_of_mirror(vm, v.ref)].name);
  if (vm.classes[cls].is_array()) {
    std::string out = name + "{";
    uint32_t n = heap_entry(vm.heap, v.ref).data.length();
    for (uint32_t k = 0; k < n; ++k) {
      if (k) out += ",";
      out += render(vm, array_load(heap_entry(vm.heap, v.ref).data, k));
    }
    return out + "}";
  }
  if (is_assignable(vm, cls, vm.throwable_class)) {
    std::string d = describe_throwable(vm, v.ref);
    return d.substr(0, d.find('\n'));
  }
  return name + " instance";
}

// The top line of a throwable's backtrace.
std::string top_frame(Vm& vm, ObjId throwable) {
  Value trace = get_field(vm, throwable, vm.throwable_backtrace_slot);
  if (!trace.is_ref() || trace.ref == 0) return "no backtrace";
  const HeapEntry& e = heap_entry(vm.heap, trace.ref);
  if (e.data.length() == 0) return "empty backtrace";
  return string_text(vm, array_load(e.data, 0).ref);
}

class LangNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    vm = test::fixture_machine("langnatives");
    ASSERT_TRUE(vm);
    vm->threads.emplace_back();
  }

  uint32_t cls(const std::string& name) {
    auto r = load_class(*vm, name);
    EXPECT_TRUE(r.ok()) << name;
    return r.ok() ? *r : 0;
  }

  // Runs the class's static run()V to its end; an uncaught exception fails the test.
  void run(const std::string& class_name) {
    const ClassInfo& info = vm->classes[cls(class_name)];
    auto it = info.method_map.find(member_id(*vm, "run", "()V"));
    ASSERT_NE(it, info.method_map.end()) << class_name;
    std::vector<Frame> frames;
    frames.push_back(make_frame(info.methods[it->second], {}));
    for (int slice = 0; slice < 10'000 && !frames.empty(); ++slice) {
      uint32_t budget = kSliceBudget;
      SliceEnd end = interpret(*vm, 0, frames, budget);
      ASSERT_NE(end, SliceEnd::Blocked);
      if (end == SliceEnd::Finished) break;
    }
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(vm->log, "") << "the game log should stay empty";
  }

  Value static_field(const std::string& class_name, const std::string& name, const std::string& descriptor) {
    uint32_t c = cls(class_name);
    return vm->classes[c].statics[field_slot(*vm, c, name, descriptor)];
  }

  Value out_element(const std::string& class_name, uint32_t index) {
    Value out = static_field(class_name, "out", "[Ljava/lang/Object;");
    return array_load(heap_entry(vm->heap, out.ref).data, index);
  }

  // Every element of the class's static out array, rendered, against the expected texts.
  void expect_out(const std::string& class_name, const std::vector<std::string>& want) {
    Value out = static_field(class_name, "out", "[Ljava/lang/Object;");
    ASSERT_TRUE(out.is_ref() && out.ref != 0);
    ASSERT_EQ(heap_entry(vm->heap, out.ref).data.length(), want.size());
    for (uint32_t k = 0; k < want.size(); ++k) {
      SCOPED_TRACE(class_name + ".out[" + std::to_string(k) + "]");
      EXPECT_EQ(render(*vm, array_load(heap_entry(vm->heap, out.ref).data, k)), want[k]);
    }
  }

  // Calls a native directly on an empty calling thread.
  NativeOutcome call(NativeFn fn, std::vector<Value> args) {
    CallingThread caller{frames, 0};
    return fn(*vm, caller, args);
  }

  // "Return: <rendered result>", "Return" for void, or "Throw: <rendered throwable>".
  std::string outcome_text(const NativeOutcome& o) {
    switch (o.kind) {
      case NativeOutcome::Return: return o.result ? "Return: " + render(*vm, *o.result) : "Return";
      case NativeOutcome::Throw: return "Throw: " + render(*vm, Value::make_ref(o.thrown));
      default: return "kind " + std::to_string(int(o.kind));
    }
  }

  ObjId object() {
    ObjId o = alloc_object(*vm, cls("java/lang/Object"));
    vm->pinned.push_back(o);
    return o;
  }

  Value ref(ObjId id) { return Value::make_ref(id); }
  Value str(std::string_view text) { return ref(make_string_utf8(*vm, text)); }
  Value mirror(uint32_t c) { return ref(class_mirror(*vm, c)); }

  std::unique_ptr<Vm> vm;
  std::vector<Frame> frames;
};

const std::string kBounds = "java.lang.ArrayIndexOutOfBoundsException: arraycopy: last source index out of bounds";
const std::string kMismatch = "java.lang.ArrayStoreException: arraycopy: type mismatch";

TEST_F(LangNatives, ArraycopyMovesOverlappingRangesAndChecksKindsBoundsAndElements) {
  run("ln/Copies");
  expect_out("ln/Copies", {
      "[I{1,1,2,3,4}",                        // 0 to 1 within one array: as through a temporary
      "[I{2,3,4,5,5}",                        // 1 to 0 within one array
      kBounds,                                // srcPos 5 of 3 with length 0: bounds come first
      "[I{1}",                                // srcPos 3 of 3 with length 0: nothing happens
      "java.lang.ArrayStoreException",        // an Object among Strings: no message...
      "[Ljava.lang.String;{\"x\",\"y\"}",     // ...and nothing copied
      kMismatch,                              // int[] into long[]
      kMismatch,                              // a String is not an array
      "java.lang.NullPointerException",       // null source
      kBounds,                                // negative length
      kBounds,                                // srcPos + length past Integer.MAX_VALUE
      "[Ljava.lang.String;{\"p\",null,\"q\"}",  // Object[] of Strings and null into String[]
      "[Ljava.lang.Object;{null,\"m\",\"n\"}",  // String[] into Object[]
      "[J{1099511627776,5}",                  // eight-byte elements
      "[C{98,99,122}",                        // two-byte elements
      "java.lang.ArrayStoreException",        // an int[] into String[]
      "[Ljava.lang.Object;{[I{1},[I{2}}",     // int[][] into Object[]
  });
}

TEST_F(LangNatives, ClassMirrorsLoadInitialiseNameRelateAndInstantiate) {
  // A class file of the game that is no class file at all.
  vm->class_path.app.push_back(ClassPathEntry::in_memory({{"ln/Garbled.class", {0xCA, 0xFE, 0xBA, 0xBE, 0, 0}}}));
  run("ln/Classes");
  expect_out("ln/Classes", {
      "class java.lang.String",
      "class java.lang.String",
      "java.lang.ClassNotFoundException: ln.Missing",
      "class ln.Lazy",
      "\"ran by forName\"",
      "class [Ljava.lang.String;",
      "\"[Ljava.lang.String;\"",
      "\"[I\"",
      "class int",
      "class [Ljava.lang.String;",
      "null",  // component of a non-array
      "null",  // superclass of java/lang/Object
      "null",  // superclass of an interface
      "class ln.Base",
      "java.lang.InstantiationException: ln.NeedsArg",
      "java.lang.InstantiationException: ln.Shape",
      "java.lang.InstantiationException: java.lang.Runnable",
      "java.lang.InstantiationException: [I",
      "\"constructed\"",
      "\"private constructor ran\"",
      "java.lang.IllegalStateException: from constructor",
      "\"initialised first\"",
      "java.lang.NullPointerException",
      "java.lang.ExceptionInInitializerError: java.lang.ArithmeticException: / by zero",
      "java.lang.ClassNotFoundException: ln.Orphan",  // its superclass is in no jar
      "java.lang.ClassNotFoundException: ln/Orphan",  // the name as given
      "java.lang.ClassNotFoundException: ln.Garbled",  // a broken class file
  });
  // A class that is there but cannot load has the loader's error as the cause; a missing one
  // has none.
  auto cause = [&](uint32_t index) {
    ObjId thrown = out_element("ln/Classes", index).ref;
    return render(*vm, get_field(*vm, thrown, field_slot(*vm, vm->throwable_class, "cause", "Ljava/lang/Throwable;")));
  };
  EXPECT_EQ(cause(2), "null");
  EXPECT_EQ(cause(24), "java.lang.NoClassDefFoundError: ln.GoneParent");
  EXPECT_EQ(cause(26).substr(0, 38), "java.lang.ClassFormatError: ln/Garbled");
  // The same mirror every time, and the synthetic int class as the component of int[].
  EXPECT_EQ(out_element("ln/Classes", 0).ref, class_mirror(*vm, vm->string_class));
  EXPECT_EQ(out_element("ln/Classes", 1).ref, class_mirror(*vm, vm->string_class));
  EXPECT_EQ(out_element("ln/Classes", 8).ref, class_mirror(*vm, *primitive_class(*vm, 'I')));

  Value flags = static_field("ln/Classes", "flags", "[Z");
  EXPECT_EQ(render(*vm, flags), "[Z{1,0,1,0,1,0,1,0,1,1,0,1,0}");
}

TEST_F(LangNatives, CloneCopiesArraysAndCloneableInstancesOnly) {
  run("ln/Clones");
  expect_out("ln/Clones", {
      "[I{1,2,3}",
      "\"different\"",
      "java.lang.CloneNotSupportedException: ln.Clones$Plain",
      "\"different\"",
      "[Ljava.lang.Object;{\"seven\",[I{7}}",
      "[Ljava.lang.String;{\"a\",\"b\"}",
      "\"elements shared\"",
  });
}

TEST_F(LangNatives, SystemNativesAnswerHashesPropertiesTracesAndReflectiveArrays) {
  run("ln/Sys");
  expect_out("ln/Sys", {
      "[I{0,1}",
      "\"UTF-8\"",
      "null",
      "java.lang.NullPointerException",
      "java.lang.IllegalStateException: made here",
      "\"same throwable\"",
      "java.lang.IllegalStateException: made here",
      "[J{33554432,1}",
      "\"no class bytes\"",
      "[Ljava.lang.String;{null,null}",
      "[[Ljava.lang.String;{null}",
      "[[Ljava.lang.String;{[Ljava.lang.String;{null},[Ljava.lang.String;{null}}",
      "[J{1,1}",
  });
  // The constructors building the throwable are left out; a later fill starts at its caller.
  EXPECT_EQ(top_frame(*vm, out_element("ln/Sys", 4).ref).rfind("ln.Sys.made(Sys.java:", 0), 0u)
      << top_frame(*vm, out_element("ln/Sys", 4).ref);
  EXPECT_EQ(top_frame(*vm, out_element("ln/Sys", 6).ref).rfind("ln.Sys.refill(Sys.java:", 0), 0u)
      << top_frame(*vm, out_element("ln/Sys", 6).ref);
}

TEST_F(LangNatives, FreeMemoryShrinksWithLiveObjectsDownToTwoMebibytes) {
  Value rt = ref(object());
  uint64_t real = vm->heap.live_objects;
  struct Case {
    uint64_t live;
    int64_t free;
  };
  constexpr std::array<Case, 4> cases = {{
      {0, 33'554'432}, {100, 33'548'032}, {491'520, 2'097'152}, {500'000, 2'097'152},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.live);
    vm->heap.live_objects = c.live;
    NativeOutcome o = call(n_Runtime_freeMemory, {rt});
    EXPECT_EQ(o.result ? as_long(*o.result) : -1, c.free);
  }
  vm->heap.live_objects = real;
  EXPECT_EQ(as_long(*call(n_Runtime_totalMemory, {rt}).result), 33'554'432);
  EXPECT_EQ(outcome_text(call(n_Runtime_freeMemory, {ref(0)})), "Throw: java.lang.NullPointerException");
}

TEST_F(LangNatives, TwoGcRequestsWithinAHundredMillisecondsCollectOnce) {
  Value rt = ref(object());
  auto long_ago = Clock::now() - std::chrono::seconds(1);
  vm->last_gc = long_ago;
  call(n_Runtime_gc, {rt});
  uint64_t baseline = vm->heap.live_objects;
  EXPECT_GT(vm->last_gc, long_ago);

  alloc_object(*vm, cls("java/lang/Object"));  // garbage
  vm->last_gc = long_ago;
  EXPECT_EQ(outcome_text(call(n_Runtime_gc, {rt})), "Return");
  EXPECT_EQ(vm->heap.live_objects, baseline);

  alloc_object(*vm, cls("java/lang/Object"));  // garbage, but too soon after the last collection
  call(n_Runtime_gc, {rt});
  EXPECT_EQ(vm->heap.live_objects, baseline + 1);
}

TEST_F(LangNatives, ExitRecordsTheStatusAndHalts) {
  NativeOutcome o = call(n_Runtime_exit0, {ref(object()), Value::make_int(3)});
  EXPECT_EQ(o.kind, NativeOutcome::Halt);
  EXPECT_EQ(vm->exit_request, 3);
}

TEST_F(LangNatives, ArgumentsOfTheWrongKindAreFatal) {
  Value array = ref(alloc_array(*vm, cls("[I"), 2));
  EXPECT_EQ(fatal_text([&] {
              call(n_System_arraycopy, {array, Value::make_long(0), array, Value::make_int(0), Value::make_int(1)});
            }),
            "expected int, got Long(0)");
  EXPECT_EQ(fatal_text([&] { call(n_Runtime_exit0, {ref(object()), Value::make_float(1)}); }),
            "expected int, got Float(1.0)");
}

TEST_F(LangNatives, ResourcesComeFromTheGameJarOnlyAndNeverAsClassFiles) {
  std::map<std::string, std::vector<uint8_t>> files = {
      {"data/level.bin", {1, 2, 250}},
      {"ln/Game.class", {0xCA, 0xFE}},
  };
  vm = test::machine(ClassPath{open_classlib(), {ClassPathEntry::in_memory(std::move(files))}});
  ASSERT_TRUE(vm);
  struct Case {
    const char* name;
    const char* want;
  };
  constexpr std::array<Case, 5> cases = {{
      {"/data/level.bin", "Return: [B{1,2,-6}"},
      {"data/level.bin", "Return: [B{1,2,-6}"},
      {"data/missing.bin", "Return: null"},
      {"ln/Game.class", "Return: null"},
      {"java/lang/Object.class", "Return: null"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome_text(call(n_Class_getResourceBytes, {str(c.name)})), c.want);
  }
  EXPECT_EQ(outcome_text(call(n_Class_getResourceBytes, {ref(0)})), "Return: null");

  // The copy is an allocation the game sizes, so it meets the heap limit.
  Value name = str("data/level.bin");
  vm->pinned.push_back(name.ref);
  run_collection(*vm, nullptr);  // so that the limit below is measured from live objects only
  vm->heap_byte_limit = vm->heap.live_bytes + 2;
  EXPECT_EQ(outcome_text(call(n_Class_getResourceBytes, {name})), "Throw: java.lang.OutOfMemoryError");
  vm->heap_byte_limit = vm->heap.live_bytes + 3;
  EXPECT_EQ(outcome_text(call(n_Class_getResourceBytes, {name})), "Return: [B{1,2,-6}");
}

TEST_F(LangNatives, NewArrayBuildsTheArrayClassOfItsComponentAndMeetsTheHeapLimit) {
  Value int_class = mirror(*primitive_class(*vm, 'I'));
  EXPECT_EQ(outcome_text(call(n_Array_newArray, {int_class, Value::make_int(3)})), "Return: [I{0,0,0}");
  EXPECT_EQ(outcome_text(call(n_Array_newArray, {mirror(*primitive_class(*vm, 'V')), Value::make_int(1)})),
            "Throw: java.lang.IllegalArgumentException: void");
  EXPECT_EQ(outcome_text(call(n_Array_newArray, {mirror(cls("[I")), Value::make_int(1)})),
            "Return: [[I{null}");
  EXPECT_EQ(outcome_text(call(n_Array_newArray, {ref(0), Value::make_int(1)})),
            "Throw: java.lang.NullPointerException");
  EXPECT_EQ(outcome_text(call(n_Array_newArray, {int_class, Value::make_int(-1)})),
            "Throw: java.lang.NegativeArraySizeException: -1");

  // A class whose name no class path entry holds: its array class cannot be loaded either.
  ClassInfo& stray = vm->classes.emplace_back();
  stray.index = uint32_t(vm->classes.size() - 1);
  stray.name = std::make_shared<const std::string>("ln/Stray");
  EXPECT_EQ(outcome_text(call(n_Array_newArray, {mirror(stray.index), Value::make_int(1)})),
            "Throw: java.lang.IllegalArgumentException: [Lln/Stray;");

  // 200,000,000 ints pass the byte threshold (a collection runs) and then the heap limit.
  vm->gc_byte_threshold = 1;
  EXPECT_EQ(outcome_text(call(n_Array_newArray, {int_class, Value::make_int(200'000'000)})),
            "Throw: java.lang.OutOfMemoryError");
  EXPECT_GE(vm->gc_byte_threshold, 16'777'216u) << "a collection ran and reset the byte threshold";
}

TEST_F(LangNatives, CloneOfAnArrayMeetsTheHeapLimit) {
  Value array = ref(alloc_array(*vm, cls("[J"), 1000));
  vm->pinned.push_back(array.ref);
  run_collection(*vm, nullptr);  // so that the limit below is measured from live objects only
  vm->heap_byte_limit = vm->heap.live_bytes + 7999;
  EXPECT_EQ(outcome_text(call(n_Object_clone, {array})), "Throw: java.lang.OutOfMemoryError");
  vm->heap_byte_limit = vm->heap.live_bytes + 8000;
  EXPECT_EQ(call(n_Object_clone, {array}).kind, NativeOutcome::Return);
}

TEST_F(LangNatives, NullReceiversThrowNullPointerExceptionWithoutMessage) {
  constexpr std::array<NativeFn, 14> receivers = {
      n_Object_getClass,     n_Object_hashCode,       n_Object_clone,       n_Class_getName,
      n_Class_newInstance,   n_Class_isInterface,     n_Class_isArray,      n_Class_getComponentType,
      n_Class_getSuperclass, n_Throwable_fillInStackTrace, n_Runtime_gc,   n_Runtime_totalMemory,
      n_Class_forName,       n_System_getProperty,
  };
  for (size_t k = 0; k < receivers.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(outcome_text(call(receivers[k], {ref(0)})), "Throw: java.lang.NullPointerException");
  }
  EXPECT_EQ(outcome_text(call(n_Class_isInstance, {ref(0), ref(object())})),
            "Throw: java.lang.NullPointerException");
  EXPECT_EQ(outcome_text(call(n_Class_isInstance, {mirror(vm->string_class), ref(0)})), "Return: 0");
  EXPECT_EQ(outcome_text(call(n_System_identityHashCode, {ref(0)})), "Return: 0");
}

}  // namespace
}  // namespace kv
