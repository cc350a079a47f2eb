// The class library's formatter and java.io classes where they depart from Java SE on purpose,
// so the Java behaviour suite (which the host JDK must also pass) cannot hold them: fixture
// programs print one line per check and the machine's log must equal the "// expect: " lines
// at the end of their sources.
#include <gtest/gtest.h>

#include <string>

#include "machine_support.h"
#include "vm/sched.h"
#include "vm/start.h"
#include "vm/vm.h"

namespace kv {
namespace {

std::string expected_lines(const std::string& source_path) {
  auto bytes = test::file_bytes(test::source_dir() + "/tests/fixtures/fmt/" + source_path);
  std::string source(bytes.begin(), bytes.end());
  std::string want;
  for (size_t at = source.find("// expect: "); at != std::string::npos; at = source.find("// expect: ", at + 1)) {
    size_t begin = at + 11, end = source.find('\n', begin);
    want += source.substr(begin, end - begin) + "\n";
  }
  return want;
}

std::string run_fixture(const std::string& main_class) {
  auto vm = test::fixture_machine("fmt");
  if (!vm) return "<no machine>";
  auto started = start_main(*vm, main_class, {});
  if (!started.ok()) return vm_error_text(started.error());
  for (int step = 0; step < 1'000'000; ++step) {
    StepOutcome s = schedule_step(*vm);
    if (s.kind == StepOutcome::Finished) break;
    if (s.kind == StepOutcome::Blocked) return "<blocked>\n" + take_log_text(*vm);
  }
  return take_log_text(*vm);
}

// Every floating conversion is fixed-point, a value that rounds to zero has no sign, rounding
// is half up on the scaled double, argument and syntax errors are IllegalArgumentExceptions
// with the specifier's text, and past a long's range the digits of the exact binary value
// are printed instead of a clamped long.
TEST(FmtProgram, FormatsAsTheLibraryDefinesWhereJavaSeDiffers) {
  EXPECT_EQ(run_fixture("fmt.Main"), expected_lines("fmt/Main.java"));
}

// ASCII is coded as Latin-1, UTF-8 decoding keeps the byte that breaks a sequence and passes
// overlong forms but not code points above U+10FFFF, and there is no file system.
TEST(FmtProgram, IoClassesNarrowJavaSeAsTheLibraryDefines) {
  EXPECT_EQ(run_fixture("fmt.Io"), expected_lines("fmt/Io.java"));
}

// A Date prints "EEE MMM dd HH:mm:ss zzz yyyy" in the default zone; a Calendar keeps its own
// shorter form.
TEST(FmtProgram, DatesPrintTheStandardFormAndCalendarsTheirOwn) {
  EXPECT_EQ(run_fixture("fmt.Dates"), expected_lines("fmt/Dates.java"));
}

}  // namespace
}  // namespace kv
