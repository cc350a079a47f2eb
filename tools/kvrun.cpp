// kvrun: runs a Java program's main on the machine, over the embedded class library and the
// given application entries, and writes the game log (System.out and System.err) to standard
// output as it grows. A test tool for the machine.
//   kvrun -cp <jar or folder>[:<more>] <MainClass> [args...]
// Exit status: 0 normal end; the status of System.exit when one was requested; 1 when the
// thread "main" died of an uncaught exception or every thread is blocked for ever; 2 with a
// message on standard error for bad arguments, a load failure or a fatal machine error.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "vm/class_path.h"
#include "vm/fatal.h"
#include "vm/sched.h"
#include "vm/start.h"
#include "vm/vm.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool add_entry(kv::ClassPath& cp, const std::string& item) {
  std::error_code ec;
  if (fs::is_directory(item, ec)) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (auto& it : fs::recursive_directory_iterator(item)) {
      if (it.is_regular_file()) files[fs::relative(it.path(), item).generic_string()] = read_file(it.path());
    }
    cp.app.push_back(kv::ClassPathEntry::in_memory(std::move(files)));
    return true;
  }
  if (!fs::is_regular_file(item, ec)) {
    std::fprintf(stderr, "kvrun: no such jar or folder: %s\n", item.c_str());
    return false;
  }
  auto jar = kv::open_jar_bytes(read_file(item));
  if (!jar) {
    std::fprintf(stderr, "kvrun: %s: %s\n", item.c_str(), jar.error().c_str());
    return false;
  }
  cp.app.push_back(*jar);
  return true;
}

void flush_log(kv::Vm& vm) {
  std::string text = kv::take_log_text(vm);
  if (!text.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::string(argv[1]) != "-cp") {
    std::fprintf(stderr, "usage: kvrun -cp <jar or folder>[:<more>] <MainClass> [args...]\n");
    return 2;
  }
  kv::ClassPath cp;
  std::string list = argv[2];
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(start, end - start);
    if (!item.empty() && !add_entry(cp, item)) return 2;
    start = end + 1;
  }
  std::vector<std::string> args(argv + 4, argv + argc);
  try {
    cp.boot = kv::open_classlib();
    auto made = kv::create_vm(std::move(cp));
    if (!made) {
      std::fprintf(stderr, "kvrun: %s\n", kv::vm_error_text(made.error()).c_str());
      return 2;
    }
    kv::Vm& vm = **made;
    if (auto started = kv::start_main(vm, argv[3], args); !started) {
      flush_log(vm);
      std::fprintf(stderr, "kvrun: %s\n", kv::vm_error_text(started.error()).c_str());
      return 2;
    }
    for (;;) {
      kv::StepOutcome step = kv::schedule_step(vm);
      flush_log(vm);
      if (step.kind == kv::StepOutcome::Finished) break;
      if (step.kind == kv::StepOutcome::WakeAt) {
        std::this_thread::sleep_until(step.at);
      } else if (step.kind == kv::StepOutcome::Blocked) {
        std::fprintf(stderr, "kvrun: every thread is blocked for ever\n");
        return 1;
      }
    }
    flush_log(vm);
    if (vm.exit_request) return *vm.exit_request;
    return vm.main_failure ? 1 : 0;
  } catch (const kv::FatalError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "kvrun: fatal machine error: %s\n", e.what());
    return 2;
  }
}
