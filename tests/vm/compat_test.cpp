// The compatibility patch: the one recognised class adds an element only once, says so once
// on standard error, and every class that differs from it in one respect is left alone.
#include <gtest/gtest.h>

#include <string>

#include "run_support.h"
#include "vm/passes.h"
#include "vm/switches.h"

namespace kv {
namespace {

// Runs one Vector driver program against several variants of a class and compares both what the
// program logs and what the machine writes to standard error. Each variant comes from its own jar
// and gets its own machine, so no state passes between cases. The patched variant must give the
// smaller sizes and exactly this line; the others must give the plain sizes and silence.
constexpr char kPatchedLine[] =
    "[vqx] vá tương thích: IlIlllI/llIlIllIIlllIIlI.addElement chỉ thêm khi chưa có (danh sách hiệu ứng thêm trùng "
    "của bản mod)\n";

// The class library, the Vector driver and one variant of the recognised class.
std::unique_ptr<Vm> variant_machine(const std::string& variant) {
  std::vector<ClassPathEntry> app = {ClassPathEntry::in_memory(test::jar_files("passes")),
                                     ClassPathEntry::in_memory(test::jar_files("compat_" + variant))};
  return test::machine(ClassPath{open_classlib(), std::move(app)});
}

struct Outcome {
  std::string log;
  std::string standard_error;
};

Outcome drive(const std::string& variant, const std::string& cls) {
  auto vm = variant_machine(variant);
  // The empty Outcome matches no expected log, so a machine that could not be built fails the
  // comparison.
  if (!vm) return {};
  // Capturing begins once the machine exists, so the text covers loading and running the program.
  testing::internal::CaptureStderr();
  std::string how;
  {
    auto started = start_main(*vm, "px.VectorDriver", {cls});
    how = started ? "" : vm_error_text(started.error());
    // Stops at the first step that is not Ran. The cap of 10,000 ends a program that does not
    // finish, which then shows as an incomplete log.
    for (int step = 0; started && step < 10'000 && schedule_step(*vm).kind == StepOutcome::Ran; ++step) {
    }
  }
  // A start error is added to the log, so it appears in the failed comparison.
  Outcome out{take_log_text(*vm) + how, testing::internal::GetCapturedStderr()};
  return out;
}

// The sizes tell the two behaviours apart: adding the same element twice leaves 2 here and 1 when
// patched, and each later size differs by one.
constexpr char kUnchanged[] = "same twice 2\nanother 3\ninserted 4\nset 4 true\nplain 2\n";

class CompatPatch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (EngineSwitches::no_compat()) GTEST_SKIP() << "VQX_NO_COMPAT is set";
    if (kCompatClassName != "IlIlllI/llIlIllIIlllIIlI") GTEST_SKIP() << "the build names another class";
  }
};

TEST_F(CompatPatch, TheRecognisedClassAddsAnElementOnceAndSaysSoOnce) {
  Outcome o = drive("match", "IlIlllI.llIlIllIIlllIIlI");
  // insertElementAt and setElementAt keep their plain behaviour; other Vectors are untouched.
  EXPECT_EQ(o.log, "same twice 1\nanother 2\ninserted 3\nset 3 true\nplain 2\n");
  EXPECT_EQ(o.standard_error, kPatchedLine);
}

TEST_F(CompatPatch, TheLineIsWrittenOncePerMachineThatLoadsTheClass) {
  for (int machine = 0; machine < 2; ++machine) {
    SCOPED_TRACE(machine);
    auto vm = variant_machine("match");
    ASSERT_TRUE(vm);
    testing::internal::CaptureStderr();
    test::class_index(*vm, "IlIlllI/llIlIllIIlllIIlI");
    // The class is loaded already, so this call must not repeat the line.
    test::class_index(*vm, "IlIlllI/llIlIllIIlllIIlI");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kPatchedLine);
  }
}

TEST_F(CompatPatch, ClassesThatDifferInOneRespectAreLoadedUnchanged) {
  struct Case {
    const char* variant;
    const char* cls;
    const char* difference;
  };
  constexpr Case kCases[] = {
      {"match", "IlIlllI.llIlIllIIlllIIll", "another simple name"},
      {"stack", "IlIlllI.llIlIllIIlllIIlI", "a superclass other than java/util/Vector"},
      {"nomethod", "IlIlllI.llIlIllIIlllIIlI", "no a(Graphics) method"},
      {"instance", "IlIlllI.llIlIllIIlllIIlI", "instance fields a and b"},
      {"own", "IlIlllI.llIlIllIIlllIIlI", "its own addElement"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.difference);
    Outcome o = drive(c.variant, c.cls);
    EXPECT_EQ(o.log, kUnchanged);
    EXPECT_EQ(o.standard_error, "");
  }
}

}  // namespace
}  // namespace kv
