// kvload: loads every class of a game jar over the embedded class library and prints what
// loaded, with superclass and member counts, or why a class did not load.
//   kvload <game.jar>
// Exit status: 0 all classes loaded, 1 some failed, 2 bad arguments, an unreadable jar (also a
// pipe, a device or a folder) or a failure of the tool itself.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "file_read.h"
#include "jar.h"
#include "vm/class.h"
#include "vm/class_path.h"
#include "vm/fatal.h"
#include "vm/vm.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kvload <game.jar>\n");
    return 2;
  }
  // Only a regular file of a jar's size: a pipe or a device must not block or fill the memory.
  auto bytes = kv::read_regular_file(argv[1], kv::kMaxJarFileBytes);
  if (!bytes) {
    std::fprintf(stderr, "kvload: cannot read %s: %s\n", argv[1], bytes.error().c_str());
    return 2;
  }
  try {
    auto jar = kv::open_jar_bytes(std::move(bytes).value());
    if (!jar) {
      std::fprintf(stderr, "kvload: %s: %s\n", argv[1], jar.error().c_str());
      return 2;
    }
    kv::Vm vm;
    vm.class_path.boot = kv::open_classlib();
    vm.class_path.app.push_back(*jar);

    int loaded = 0, failed = 0;
    for (const std::string& entry : jar->names()) {
      constexpr std::string_view kSuffix = ".class";
      if (entry.size() <= kSuffix.size() || !entry.ends_with(kSuffix)) continue;
      std::string name = entry.substr(0, entry.size() - kSuffix.size());
      auto r = kv::load_class(vm, name);
      if (!r) {
        std::printf("failed  %s: %s\n", name.c_str(), kv::load_error_debug(r.error()).c_str());
        ++failed;
        continue;
      }
      const kv::ClassInfo& c = vm.classes[*r];
      std::string super = c.super ? *vm.classes[*c.super].name : "-";
      std::printf("loaded  %s  super %s, %zu interfaces, %zu fields, %zu methods\n", name.c_str(),
                  super.c_str(), c.interfaces.size(), c.fields.size(), c.methods.size());
      ++loaded;
    }
    std::printf("%d classes of the jar loaded, %d failed; %zu classes in the machine\n", loaded, failed,
                vm.classes.size());
    return failed ? 1 : 0;
  } catch (const kv::FatalError& e) {
    std::fprintf(stderr, "kvload: fatal machine error: %s\n", e.what());
    return 2;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "kvload: out of memory\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvload: %s\n", e.what());
    return 2;
  }
}
