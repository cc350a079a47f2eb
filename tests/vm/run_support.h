// Helpers of the scheduler, invocation, initialisation and bad-bytecode tests: machines over
// the class library with the compiled edge fixture (eg/) and the hand-assembled classes
// (bc/, optionally with one class patched byte by byte), methods built from raw bytes, the
// text of a throwable, and a program run to its end with the way it ended as text.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine_support.h"
#include "vm/fatal.h"
#include "vm/heap.h"
#include "vm/objects.h"
#include "vm/opcodes.h"
#include "vm/sched.h"
#include "vm/start.h"
#include "vm/text.h"
#include "vm/vm.h"

namespace kv::test {

using Bytes = std::vector<uint8_t>;

// The files of a fixture jar, for patching before it goes on a class path.
inline std::map<std::string, Bytes> jar_files(const std::string& name) {
  std::map<std::string, Bytes> files;
  auto jar = open_jar_bytes(file_bytes(fixtures_dir() + "/" + name + ".jar"));
  EXPECT_TRUE(jar.ok()) << name << ": " << (jar.ok() ? "" : jar.error());
  if (!jar.ok()) return files;
  for (const std::string& n : jar->names()) {
    if (auto bytes = jar->read(n)) files[n] = std::move(*bytes);
  }
  return files;
}

// Replaces the one occurrence of `from` in the bytes by `to` (of the same length).
inline void patch_bytes(Bytes& bytes, const Bytes& from, const Bytes& to) {
  ASSERT_EQ(from.size(), to.size());
  auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  ASSERT_NE(at, bytes.end()) << "pattern not found";
  ASSERT_EQ(std::search(at + 1, bytes.end(), from.begin(), from.end()), bytes.end()) << "pattern not unique";
  std::copy(to.begin(), to.end(), at);
}

// The class library, the edge fixture and the hand-assembled classes.
inline std::unique_ptr<Vm> edge_machine(std::map<std::string, Bytes> badcode = jar_files("badcode")) {
  std::vector<ClassPathEntry> app = {ClassPathEntry::in_memory(jar_files("edge")),
                                     ClassPathEntry::in_memory(std::move(badcode))};
  return machine(ClassPath{open_classlib(), std::move(app)});
}

// A method of class `cls` whose code is the given bytes.
inline MethodRef raw_method(Vm& vm, uint32_t cls, Bytes code, uint16_t max_locals = 4,
                            std::vector<ExceptionEntry> handlers = {}, uint16_t access = 0x0009,
                            const char* name = "raw", const char* descriptor = "()V") {
  auto m = std::make_shared<MethodInfo>();
  m->name = std::make_shared<const std::string>(name);
  m->descriptor = std::make_shared<const std::string>(descriptor);
  m->cls = cls;
  m->access_flags = access;
  m->member = member_id(vm, name, descriptor);
  auto c = std::make_shared<Code>();
  c->code = std::move(code);
  c->max_stack = 4;
  c->max_locals = max_locals;
  c->exception_table = std::move(handlers);
  seal_code(*c);
  m->code = c;
  return m;
}

inline uint32_t class_index(Vm& vm, const std::string& name) {
  auto r = load_class(vm, name);
  EXPECT_TRUE(r.ok()) << name;
  return r.ok() ? *r : 0;
}

inline Value static_value(Vm& vm, const std::string& cls, const std::string& name, const std::string& descriptor) {
  uint32_t c = class_index(vm, cls);
  return vm.classes[c].statics[field_slot(vm, c, name, descriptor)];
}

// A throwable's internal class name, then ": " and its message when it has one.
inline std::string throwable_text(Vm& vm, ObjId x) {
  std::string out = *vm.classes[heap_entry(vm.heap, x).cls].name;
  Value message = get_field(vm, x, vm.throwable_message_slot);
  if (message.is_ref() && message.ref != 0) out += ": " + string_text(vm, message.ref);
  return out;
}

// Runs a class's main until the machine finishes: "finished", "main died: " and the uncaught
// throwable's description, "fatal: " and a fatal machine error's text, or why it stopped.
inline std::string run_main(Vm& vm, const std::string& cls) {
  try {
    auto started = start_main(vm, cls, {});
    if (!started) return "not started: " + vm_error_text(started.error());
    for (int step = 0; step < 100'000; ++step) {
      StepOutcome out = schedule_step(vm);
      if (out.kind == StepOutcome::Finished) {
        if (!vm.main_failure) return "finished";
        return "main died: " + vm.main_failure->substr(0, vm.main_failure->find('\n'));
      }
      if (out.kind != StepOutcome::Ran) return "stuck";
    }
    return "still running";
  } catch (const FatalError& e) {
    return "fatal: " + e.text();
  }
}

}  // namespace kv::test
