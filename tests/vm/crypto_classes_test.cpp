// The javax.crypto, java.security and javax.net.ssl classes where their texts and rules are
// the library's own (so the Java behaviour suite, which the host JDK must also pass, cannot
// hold them): the fixture program prints one line per check and the machine's log must equal
// the "// expect: " lines of its source.
#include <gtest/gtest.h>

#include <string>

#include "machine_support.h"
#include "vm/sched.h"
#include "vm/start.h"
#include "vm/vm.h"

namespace kv {
namespace {

std::string expected_lines(const std::string& source_path) {
  auto bytes = test::file_bytes(test::source_dir() + "/tests/fixtures/" + source_path);
  std::string source(bytes.begin(), bytes.end());
  std::string want;
  for (size_t at = source.find("// expect: "); at != std::string::npos; at = source.find("// expect: ", at + 1)) {
    size_t begin = at + 11, end = source.find('\n', begin);
    want += source.substr(begin, end - begin) + "\n";
  }
  return want;
}

std::string run_fixture(const std::string& jar, const std::string& main_class) {
  auto vm = test::fixture_machine(jar);
  if (!vm) return "<no machine>";
  auto started = start_main(*vm, main_class, {});
  if (!started.ok()) return vm_error_text(started.error());
  for (int step = 0; step < 10'000'000; ++step) {
    StepOutcome s = schedule_step(*vm);
    if (s.kind == StepOutcome::Finished) break;
    if (s.kind == StepOutcome::Blocked) return "<blocked>\n" + take_log_text(*vm);
  }
  std::string log = take_log_text(*vm);
  if (vm->main_failure) log += "main died: " + *vm->main_failure;
  return log;
}

// Transformations, modes, paddings, keys and IVs with their exact texts; GCM sizes, tags and
// the refusal to encrypt twice under one key and IV; Mac and MessageDigest names; SecureRandom
// values that no seed decides; key stores, certificates and their factory; SSL contexts, trust
// manager factories, the cipher-suite list and the default verifier.
TEST(CryptoClasses, BehaveAsTheLibraryDefines) {
  EXPECT_EQ(run_fixture("crypto", "cr.Main"), expected_lines("crypto/cr/Main.java"));
}

}  // namespace
}  // namespace kv
