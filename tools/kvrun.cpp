// kvrun: runs a Java program's main on the machine, over the embedded class library and the
// given application entries, and writes the game log (System.out and System.err) to standard
// output as it grows. A test tool for the machine.
//   kvrun -cp <jar or folder>[:<more>] <MainClass> [args...]
// Exit status: 0 normal end; the status of System.exit when one was requested; 1 when the
// thread "main" died of an uncaught exception or every thread is blocked for ever; 2 with a
// message on standard error for bad arguments, a load failure or a fatal machine error.
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "file_read.h"
#include "jar.h"
#include "vm/class_path.h"
#include "vm/fatal.h"
#include "vm/midp/midp_platform.h"
#include "vm/sched.h"
#include "vm/start.h"
#include "vm/vm.h"

namespace fs = std::filesystem;

namespace {

// A folder on the class path is read whole into memory, at most this much of it.
constexpr uint64_t kMaxFolderBytes = kv::kMaxJarFileBytes;

// The regular files under a folder (pipes, devices and sockets in it are passed over).
bool add_folder(kv::ClassPath& cp, const std::string& item) {
  std::map<std::string, std::vector<uint8_t>> files;
  uint64_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(item, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    auto bytes = kv::read_regular_file(it->path().string(), kv::kMaxEntryBytes);
    if (!bytes) {
      std::fprintf(stderr, "kvrun: %s: %s\n", it->path().c_str(), bytes.error().c_str());
      return false;
    }
    total += bytes->size();
    if (total > kMaxFolderBytes) {
      std::fprintf(stderr, "kvrun: %s: %s\n", item.c_str(), kv::file_too_large_text(kMaxFolderBytes).c_str());
      return false;
    }
    files[fs::relative(it->path(), item).generic_string()] = std::move(bytes).value();
  }
  if (ec) {
    std::fprintf(stderr, "kvrun: %s: %s\n", item.c_str(), ec.message().c_str());
    return false;
  }
  cp.app.push_back(kv::ClassPathEntry::in_memory(std::move(files)));
  return true;
}

bool add_entry(kv::ClassPath& cp, const std::string& item) {
  std::error_code ec;
  if (fs::is_directory(item, ec)) return add_folder(cp, item);
  // Only a regular file is read as a jar: a pipe or a device must not block or fill memory.
  auto bytes = kv::read_regular_file(item, kv::kMaxJarFileBytes);
  if (!bytes) {
    std::fprintf(stderr, "kvrun: cannot read the jar %s: %s\n", item.c_str(), bytes.error().c_str());
    return false;
  }
  auto jar = kv::open_jar_bytes(std::move(bytes).value());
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

// Runs the program to its end; the exit status as main returns it.
int run(kv::ClassPath cp, const char* main_class, const std::vector<std::string>& args) {
  cp.boot = kv::open_classlib();
  auto made = kv::create_vm(std::move(cp), kv::midp_platform());
  if (!made) {
    std::fprintf(stderr, "kvrun: %s\n", kv::vm_error_text(made.error()).c_str());
    return 2;
  }
  kv::Vm& vm = **made;
  if (auto started = kv::start_main(vm, main_class, args); !started) {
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
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::string(argv[1]) != "-cp") {
    std::fprintf(stderr, "usage: kvrun -cp <jar or folder>[:<more>] <MainClass> [args...]\n");
    return 2;
  }
  // No failure of the tool itself ends it with an uncaught exception.
  try {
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
    return run(std::move(cp), argv[3], args);
  } catch (const kv::FatalError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "kvrun: fatal machine error: %s\n", e.what());
    return 2;
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "kvrun: out of memory\n");
    return 2;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "kvrun: %s\n", e.what());
    return 2;
  }
}
