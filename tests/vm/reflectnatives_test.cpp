// The reflection natives called directly, for what a Java program cannot reach: Method and
// Field objects whose slot or class is broken, reflection classes missing from the library,
// a parameter type whose class does not load, an abstract method reached through an object,
// the shape of the Invoke outcome, and the table rows. The classes come from the sediff
// fixture (tests/fixtures/sediff), with sd/Gone left out of its jar.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "machine_support.h"
#include "run_support.h"
#include "vm/exceptions.h"
#include "vm/heap.h"
#include "vm/javase/se_natives.h"
#include "vm/objects.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv {
namespace {

// Calls the reflection natives as plain C++ functions and compares what they hand back with an
// expected text. start() builds a machine on which sd/Gone cannot load, small helpers make and pin
// the Java objects a native takes, call() runs the native over the shared frames list, and text()
// turns the outcome into one line. Objects belong to the machine that made them, so a test that
// calls start() again must make its objects anew.
class ReflectNatives : public ::testing::Test {
 protected:
  void SetUp() override { start(open_classlib()); }

  // Replaces the whole machine, with boot as the library part of the class path. SetUp() has
  // already run it once when a test calls it with a different library.
  void start(std::vector<ClassPathEntry> boot) {
    auto files = test::jar_files("sediff");
    // sd/Reflect$Thrower still names sd/Gone in the descriptor of its method takes, so the class
    // itself loads while that parameter type does not.
    files.erase("sd/Gone.class");
    vm = test::machine(ClassPath{std::move(boot), {ClassPathEntry::in_memory(std::move(files))}});
    ASSERT_TRUE(vm);
    // call() passes 0 along with the frames, so the thread table needs a record at that index.
    vm->threads.emplace_back();
    frames.clear();
  }

  uint32_t cls(const std::string& name) {
    auto r = load_class(*vm, name);
    EXPECT_TRUE(r.ok()) << name;
    return r.ok() ? *r : 0;
  }

  // Frames a native pushes stay in the fixture's list, where a test can look at them. No
  // interpreter stands around the call, so a Retry or Invoke outcome comes back as it is and
  // nothing acts on it.
  NativeOutcome call(NativeFn fn, std::vector<Value> args) {
    CallingThread caller{frames, 0};
    return fn(*vm, caller, args);
  }

  // A Value held in a C++ local is no root for the collector, so the object is pinned. The fixture
  // does not unpin, and kept objects last as long as the machine.
  Value keep(ObjId o) {
    vm->pinned.push_back(o);
    return Value::make_ref(o);
  }
  Value mirror(const std::string& name) { return keep(class_mirror(*vm, cls(name))); }
  Value str(std::string_view s) { return keep(make_string_utf8(*vm, s)); }
  // No constructor runs: fields keep their defaults, and even an abstract class such as
  // sd/Reflect$Partial gets an instance.
  Value object(const std::string& name) { return keep(alloc_object(*vm, cls(name))); }
  // An empty list gives an array of length zero, not null. The default class suits the argument
  // array of invoke; a parameter type list needs "[Ljava/lang/Class;", because lookup reads
  // another kind of object as no parameters.
  Value refs(const std::vector<Value>& items, const std::string& array_class = "[Ljava/lang/Object;") {
    ObjId a = alloc_array(*vm, cls(array_class), items.size());
    for (size_t k = 0; k < items.size(); ++k) array_store(heap_entry(vm->heap, a).data, uint32_t(k), items[k]);
    return keep(a);
  }
  Value boxed(const std::string& wrapper, Value v) {
    Value b = object(wrapper);
    set_field(*vm, b.ref, field_slot(*vm, cls(wrapper), "value", wrapper == "java/lang/Long" ? "J" : "I"), v);
    return b;
  }

  // The Method object of getMethod0 for a public method (or a declared one).
  Value method(const std::string& owner, std::string_view name, const std::vector<Value>& types, bool public_only = true) {
    NativeOutcome o = call(n_Class_getMethod0, {mirror(owner), str(name), refs(types, "[Ljava/lang/Class;"),
                                                Value::make_int(public_only)});
    EXPECT_EQ(o.kind, NativeOutcome::Return);
    // A failed lookup is recorded but does not stop the test, which goes on with a null Method.
    EXPECT_TRUE(o.result && o.result->ref != 0) << name;
    return keep(o.result ? o.result->ref : 0);
  }

  // The slot is looked up in the object's own runtime class, and name and descriptor must both
  // match the field.
  void set(Value object, std::string_view name, std::string_view descriptor, Value v) {
    set_field(*vm, object.ref, field_slot(*vm, heap_entry(vm->heap, object.ref).cls, name, descriptor), v);
  }

  std::string text(const NativeOutcome& o) {
    switch (o.kind) {
      case NativeOutcome::Throw: {
        std::string d = describe_throwable(*vm, o.thrown);
        // Only the first line of the description is kept, so stack trace lines do not enter the
        // comparison. Without a newline, find gives npos and substr keeps the whole text.
        return "throws " + d.substr(0, d.find('\n'));
      }
      case NativeOutcome::Return:
        if (!o.result) return "void";
        if (!o.result->is_ref()) return value_text(*o.result);
        if (o.result->ref == 0) return "null";
        return "object of " + *vm->classes[heap_entry(vm->heap, o.result->ref).cls].name;
      case NativeOutcome::Retry: return "retry";
      case NativeOutcome::Invoke: {
        std::string out = "invoke " + *vm->classes[o.method->cls].name + "." + *o.method->name + *o.method->descriptor;
        for (const Value& v : o.args) out += " " + value_text(v);
        return out;
      }
      default: return "kind " + std::to_string(int(o.kind));
    }
  }

  std::unique_ptr<Vm> vm;
  std::vector<Frame> frames;
};

TEST_F(ReflectNatives, LookupChecksItsArgumentsAndReadsAnythingButAClassArrayAsNoParameters) {
  const std::string npe = "throws java.lang.NullPointerException";
  Value thrower = mirror("sd/Reflect$Thrower");
  EXPECT_EQ(text(call(n_Class_getMethod0, {Value::make_ref(0), str("fail"), refs({}), Value::make_int(1)})), npe);
  EXPECT_EQ(text(call(n_Class_getMethod0, {thrower, Value::make_ref(0), refs({}), Value::make_int(1)})), npe);
  // The null sits inside the Class[] here, so it is refused as a missing parameter type, unlike a
  // null in place of the whole array.
  EXPECT_EQ(text(call(n_Class_getMethod0, {thrower, str("hidden"), refs({Value::make_ref(0)}, "[Ljava/lang/Class;"),
                                           Value::make_int(0)})),
            npe);
  // A String where the Class[] belongs, or null: the parameter part is "()".
  EXPECT_EQ(text(call(n_Class_getMethod0, {thrower, str("fail"), str("x"), Value::make_int(1)})),
            "object of java/lang/reflect/Method");
  EXPECT_EQ(text(call(n_Class_getMethod0, {thrower, Value::make_ref(str("fail").ref), Value::make_ref(0), Value::make_int(1)})),
            "object of java/lang/reflect/Method");
  // Constructors and initialisers never match, not even as declared methods.
  EXPECT_EQ(text(call(n_Class_getMethod0, {thrower, str("<init>"), refs({}), Value::make_int(0)})), "null");
  // sd/Reflect$Lazy does have a <clinit>, as StaticAccessInitialisesTheClassFirst shows, so null
  // here means it was passed over and not that it was absent.
  EXPECT_EQ(text(call(n_Class_getMethod0, {mirror("sd/Reflect$Lazy"), str("<clinit>"), refs({}), Value::make_int(0)})), "null");
}

TEST_F(ReflectNatives, BrokenMethodAndFieldObjectsAreRefused) {
  Value fail = method("sd/Reflect$Thrower", "fail", {});
  set(fail, "slot", "I", Value::make_int(999));
  // 999 lies past the end of the method list, and -1 below tries the other end of the range.
  EXPECT_EQ(text(call(n_Method_invoke, {fail, object("sd/Reflect$Thrower"), refs({})})),
            "throws java.lang.IllegalArgumentException: bad method");
  set(fail, "slot", "I", Value::make_int(-1));
  EXPECT_EQ(text(call(n_Method_invoke, {fail, object("sd/Reflect$Thrower"), refs({})})),
            "throws java.lang.IllegalArgumentException: bad method");
  set(fail, "clazz", "Ljava/lang/Class;", Value::make_ref(0));
  // The slot is still -1 at this point, so the NullPointerException also shows that the class is
  // checked before the slot.
  EXPECT_EQ(text(call(n_Method_invoke, {fail, object("sd/Reflect$Thrower"), refs({})})),
            "throws java.lang.NullPointerException");
  EXPECT_EQ(text(call(n_Method_invoke, {Value::make_ref(0), Value::make_ref(0), refs({})})),
            "throws java.lang.NullPointerException");

  NativeOutcome fields = call(n_Class_getDeclaredFields0, {mirror("sd/Reflect$Order")});
  ASSERT_EQ(text(fields), "object of [Ljava/lang/reflect/Field;");
  // The caller has to pin the array if it needs it for longer. An entry left on the list would
  // keep the array alive for good.
  EXPECT_TRUE(std::find(vm->pinned.begin(), vm->pinned.end(), fields.result->ref) == vm->pinned.end())
      << "the array is taken off the pinned list";
  // Only the first element is pinned, as it is the one Field the rest of the test uses.
  Value zebra = keep(array_load(heap_entry(vm->heap, fields.result->ref).data, 0).ref);
  EXPECT_EQ(text(call(n_Field_get, {zebra, object("sd/Reflect$Order")})), "object of java/lang/Integer");
  set(zebra, "slot", "I", Value::make_int(3));
  EXPECT_EQ(text(call(n_Field_get, {zebra, object("sd/Reflect$Order")})),
            "throws java.lang.IllegalArgumentException: bad field");
  set(zebra, "clazz", "Ljava/lang/Class;", Value::make_ref(0));
  // As with the Method above, the slot is still bad, so the null class is what gets reported
  // first.
  EXPECT_EQ(text(call(n_Field_get, {zebra, object("sd/Reflect$Order")})), "throws java.lang.NullPointerException");
  EXPECT_EQ(text(call(n_Class_getDeclaredFields0, {Value::make_ref(0)})), "throws java.lang.NullPointerException");
}

TEST_F(ReflectNatives, MissingReflectionClassesAreNoClassDefFoundErrors) {
  // The machine from SetUp() is dropped for one whose library lacks both classes; the sediff
  // fixture still loads on it.
  start({test::classlib_without({"java/lang/reflect/Method.class", "java/lang/reflect/Field.class"})});
  EXPECT_EQ(text(call(n_Class_getMethod0, {mirror("sd/Reflect$Thrower"), str("fail"), refs({}), Value::make_int(1)})),
            "throws java.lang.NoClassDefFoundError: java/lang/reflect/Method");
  EXPECT_EQ(text(call(n_Class_getDeclaredFields0, {mirror("sd/Reflect$Order")})),
            "throws java.lang.NoClassDefFoundError: java/lang/reflect/Field");
  // No match needs no Method class.
  EXPECT_EQ(text(call(n_Class_getMethod0, {mirror("sd/Reflect$Thrower"), str("none"), refs({}), Value::make_int(1)})),
            "null");
}

TEST_F(ReflectNatives, ParameterClassesMustLoadUnlessTheArgumentIsNull) {
  // No Class of sd/Gone exists, so the Method is found by name through a Method of its class.
  Value takes = method("sd/Reflect$Thrower", "fail", {});
  // Used only for the search below, before more objects are made, since loading a class may move
  // the entries of the table.
  const ClassInfo& thrower = vm->classes[cls("sd/Reflect$Thrower")];
  int32_t slot = -1;
  // The slot field of a Method is an index into the class's method list, so the loop position can
  // be written into it unchanged.
  for (size_t k = 0; k < thrower.methods.size(); ++k) {
    if (*thrower.methods[k]->name == "takes") slot = int32_t(k);
  }
  ASSERT_GE(slot, 0);
  set(takes, "slot", "I", Value::make_int(slot));
  Value target = object("sd/Reflect$Thrower");
  // Checking a non-null argument against the parameter type needs sd/Gone itself, and the failed
  // load becomes an IllegalArgumentException. Null fits any reference type, so the next call goes
  // through without loading it.
  EXPECT_EQ(text(call(n_Method_invoke, {takes, target, refs({object("java/lang/Object")})})),
            "throws java.lang.IllegalArgumentException: no class sd/Gone");
  EXPECT_EQ(text(call(n_Method_invoke, {takes, target, refs({Value::make_ref(0)})})),
            "invoke sd/Reflect$Thrower.takes(Lsd/Gone;)V " + value_text(target) + " Ref(ObjId(0))");
}

TEST_F(ReflectNatives, InvokeRunsTheMethodWithWidenedArgumentsAsAFrameAbove) {
  // The Class object of the primitive long, not of java/lang/Long, since the lookup has to build
  // the descriptor (J).
  Value long_class = keep(class_mirror(*vm, *primitive_class(*vm, 'J')));
  Value hidden = method("sd/Reflect$Thrower", "hidden", {long_class}, false);
  Value target = object("sd/Reflect$Thrower");
  EXPECT_EQ(text(call(n_Method_invoke, {hidden, target, refs({boxed("java/lang/Integer", Value::make_int(4))})})),
            "invoke sd/Reflect$Thrower.hidden(J)I " + value_text(target) + " Long(4)");
  // 1 << 40 has all its low 32 bits zero, so a detour through an int would turn it into 0.
  EXPECT_EQ(text(call(n_Method_invoke, {hidden, target, refs({boxed("java/lang/Long", Value::make_long(1LL << 40))})})),
            "invoke sd/Reflect$Thrower.hidden(J)I " + value_text(target) + " Long(1099511627776)");
  EXPECT_TRUE(frames.empty()) << "the invoker pushes the frame, not the native";
}

TEST_F(ReflectNatives, AnAbstractMethodWithoutImplementationIsAnAbstractMethodError) {
  // The Method is the one declared by sd/Reflect$Shape. The receiver's class decides what runs, so
  // the same object leads to an error for Partial and to Square's own sides() for Square.
  Value sides = method("sd/Reflect$Shape", "sides", {});
  // An instance of an abstract class that never implements the method.
  EXPECT_EQ(text(call(n_Method_invoke, {sides, object("sd/Reflect$Partial"), refs({})})),
            "throws java.lang.AbstractMethodError: sd.Reflect$Shape.sides");
  Value square = object("sd/Reflect$Square");
  EXPECT_EQ(text(call(n_Method_invoke, {sides, square, refs({})})), "invoke sd/Reflect$Square.sides()I " + value_text(square));
}

TEST_F(ReflectNatives, StaticAccessInitialisesTheClassFirst) {
  Value value = method("sd/Reflect$Lazy", "value", {});
  // A static method needs no receiver, and a null argument array counts as no arguments. Retry
  // asks for the same native call again once the pushed frame has finished.
  EXPECT_EQ(text(call(n_Method_invoke, {value, Value::make_ref(0), Value::make_ref(0)})), "retry");
  ASSERT_EQ(frames.size(), 1u) << "the class initialiser runs first";
  EXPECT_EQ(*frames.back().method->name, "<clinit>");
}

TEST_F(ReflectNatives, TableRowsResolveToTheNatives) {
  // Row numbers are fixed positions in the table, so a row inserted before them shifts what this
  // test checks.
  for (size_t row : {13u, 15u, 16u, 17u, 18u, 19u, 20u, 21u, 22u}) {
    SCOPED_TRACE(row);
    ASSERT_NE(javase_native_table[row].fn, nullptr);
    // at() throws for a signature that was not registered, which fails the test as a wrong
    // function would.
    EXPECT_EQ(vm->natives.at(std::string(javase_native_table[row].signature)), javase_native_table[row].fn);
  }
  for (size_t row = 16; row <= 21; ++row) EXPECT_EQ(javase_native_table[row].fn, n_Method_invoke);
}

}  // namespace
}  // namespace kv
