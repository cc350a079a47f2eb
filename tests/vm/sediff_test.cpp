// The Java SE-style class library where it departs from Java SE on purpose (reflection,
// BigInteger, regular expressions, buffers, charsets and times), so the Java behaviour suite
// (which the host JDK must also pass) cannot hold these cases: each fixture program prints
// one line per check and the machine's log must equal its "// expect: " lines in order.
#include <gtest/gtest.h>

#include <string>

#include "machine_support.h"
#include "vm/sched.h"
#include "vm/start.h"
#include "vm/vm.h"

namespace kv {
namespace {

std::string expected_lines(const std::string& source_path) {
  auto bytes = test::file_bytes(test::source_dir() + "/tests/fixtures/sediff/" + source_path);
  std::string source(bytes.begin(), bytes.end());
  std::string want;
  for (size_t at = source.find("// expect: "); at != std::string::npos; at = source.find("// expect: ", at + 1)) {
    size_t begin = at + 11, end = source.find('\n', begin);
    want += source.substr(begin, end - begin) + "\n";
  }
  return want;
}

std::string run_fixture(const std::string& main_class) {
  auto vm = test::fixture_machine("sediff");
  if (!vm) return "<no machine>";
  auto started = start_main(*vm, main_class, {});
  if (!started.ok()) return vm_error_text(started.error());
  for (int step = 0; step < 10'000'000; ++step) {
    StepOutcome s = schedule_step(*vm);
    if (s.kind == StepOutcome::Finished) break;
    if (s.kind == StepOutcome::Blocked) return "<blocked>\n" + take_log_text(*vm);
  }
  return take_log_text(*vm);
}

// Exceptions of invoked methods unwrapped, no access checks, the library's texts for
// methods, fields and failures, fields in class-file order, natives called directly.
TEST(JavaSeDifferences, ReflectionAsTheLibraryDefinesIt) {
  EXPECT_EQ(run_fixture("sd.Reflect"), expected_lines("sd/Reflect.java"));
}

// Lenient text, valueOf's eight bytes, hash codes over the shortest form, and results
// refused before they are computed when they would leave Java's range.
TEST(JavaSeDifferences, BigIntegerAsTheLibraryDefinesIt) {
  EXPECT_EQ(run_fixture("sd.Big"), expected_lines("sd/Big.java"));
}

// The syntax the engine refuses or reads differently, and its own texts.
TEST(JavaSeDifferences, RegularExpressionsAsTheLibraryDefinesThem) {
  EXPECT_EQ(run_fixture("sd.Regex"), expected_lines("sd/Regex.java"));
}

// The step budget ends catastrophic backtracking, and find() moves on past an exhausted
// start position.
TEST(JavaSeDifferences, CatastrophicBacktrackingEndsWithinTheStepBudget) {
  EXPECT_EQ(run_fixture("sd.Backtrack"), expected_lines("sd/Backtrack.java"));
}

// One writable heap buffer class, the mark pulled back by limit, three charsets, a lenient
// time parser, and a sub-millisecond timed join that returns.
TEST(JavaSeDifferences, BuffersCharsetsAndTimesAsTheLibraryDefinesThem) {
  EXPECT_EQ(run_fixture("sd.Nio"), expected_lines("sd/Nio.java"));
}

}  // namespace
}  // namespace kv
