// Bytecode no Java compiler emits, assembled with Jasmin (tests/fixtures/badcode) and loaded
// through the class loader and its load-time passes: each program ends in a Java exception
// or a fatal machine error with its fixed text, never a crash; invoke instructions of the
// wrong kind throw their errors; and a fatal error ends only the machine it happened in.
#include <gtest/gtest.h>

#include "run_support.h"
#include "vm/heap.h"
#include "vm/text.h"

namespace kv {
namespace {

using test::Bytes;

// bc/Patched's main is sipush 12345 | pop | return (5 bytes); cases replace the first four
// bytes with the instruction under test.
const Bytes kPatchSite = {0x11, 0x30, 0x39, 0x57};

struct BadCase {
  const char* cls;
  Bytes patch;  // empty: run the class as assembled
  const char* want;
};

TEST(BadBytecode, EndsInAJavaErrorOrAFatalMachineErrorWithItsText) {
  const BadCase cases[] = {
      {"bc.Patched", {0xCB, 0x00, 0x00, 0x00}, "main died: java.lang.VerifyError: opcode 0xcb"},
      {"bc.Patched", {0xA7, 0x00, 0x64, 0x00}, "fatal: pc out of range: 100 of code length 5 at bc/Patched.main([Ljava/lang/String;)V"},  // goto +100
      {"bc.Patched", {0xA7, 0xFF, 0x9C, 0x00}, "fatal: pc out of range: -100 of code length 5 at bc/Patched.main([Ljava/lang/String;)V"},  // goto -100
      {"bc.Patched", {0xA7, 0x00, 0x05, 0x00}, "fatal: pc out of range: 5 of code length 5 at bc/Patched.main([Ljava/lang/String;)V"},  // just past the end
      {"bc.Patched", {0x00, 0x00, 0x00, 0x00}, "finished"},  // the unpatched shape is sound
      {"bc.Underflow", {}, "fatal: operand stack underflow at bc/Underflow.main([Ljava/lang/String;)V"},
      {"bc.IaddRef", {}, "fatal: expected int, got Ref(ObjId(0)) at bc/IaddRef.main([Ljava/lang/String;)V"},
      {"bc.FaddInt", {}, "fatal: expected float, got Int(2) at bc/FaddInt.main([Ljava/lang/String;)V"},
      {"bc.LocalRange", {}, "fatal: local index out of range: 200 of 1 at bc/LocalRange.main([Ljava/lang/String;)V"},
      {"bc.GetfieldInt", {}, "fatal: expected reference, got Int(1) at bc/GetfieldInt.main([Ljava/lang/String;)V"},
      {"bc.MissingValue", {}, "fatal: operand stack underflow at bc/MissingValue.get()I"},
      {"bc.RetInt", {}, "fatal: ret on non-address Int(0) at bc/RetInt.main([Ljava/lang/String;)V"},
      {"bc.RetUnset", {}, "fatal: ret on non-address Top at bc/RetUnset.main([Ljava/lang/String;)V"},
      {"bc.StaticOfInstance", {}, "main died: java.lang.IncompatibleClassChangeError: bc.Target.bar"},
      {"bc.VirtualOfStatic", {}, "main died: java.lang.IncompatibleClassChangeError: bc.Target.sbar"},
      {"bc.NotAFlyer", {}, "main died: java.lang.AbstractMethodError: bc.Bird.fly(I)V"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + (c.patch.empty() ? "" : " patched"));
    auto files = test::jar_files("badcode");
    if (!c.patch.empty()) test::patch_bytes(files.at("bc/Patched.class"), kPatchSite, c.patch);
    auto vm = test::edge_machine(std::move(files));
    ASSERT_TRUE(vm);
    EXPECT_EQ(test::run_main(*vm, c.cls), c.want);
  }
}

TEST(BadBytecode, AthrowOfAPlainObjectIsDeliveredLikeAnyThrowable) {
  auto vm = test::edge_machine();
  ASSERT_TRUE(vm);
  EXPECT_EQ(test::run_main(*vm, "bc.ThrowObject"), "finished");
  Value caught = test::static_value(*vm, "bc/ThrowObject", "caught", "Ljava/lang/Object;");
  ASSERT_TRUE(caught.is_ref() && caught.ref != 0);
  EXPECT_EQ(*vm->classes[heap_entry(vm->heap, caught.ref).cls].name, "java/lang/Object");
}

TEST(BadBytecode, AFatalErrorEndsOnlyItsMachineAndTheNextOneRunsNormally) {
  auto broken = test::edge_machine();
  ASSERT_TRUE(broken);
  EXPECT_EQ(test::run_main(*broken, "bc.Underflow"), "fatal: operand stack underflow at bc/Underflow.main([Ljava/lang/String;)V");

  auto good = test::edge_machine();
  ASSERT_TRUE(good);
  EXPECT_EQ(test::run_main(*good, "eg.Hello"), "finished");
  EXPECT_EQ(take_log_text(*good), "hello again\n");
  broken.reset();  // the abandoned machine still comes apart cleanly
  EXPECT_EQ(test::run_main(*good, "eg.Recur"), "finished");
}

}  // namespace
}  // namespace kv
