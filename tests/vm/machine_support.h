// Helpers of the machine-record, text and exception tests: machines over the embedded class
// library (optionally with a fixture jar, or with library entries left out), and the text of a
// fatal machine error.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "test_paths.h"
#include "vm/class_path.h"
#include "vm/fatal.h"
#include "vm/midp/midp_platform.h"
#include "vm/vm.h"

namespace kv::test {

inline std::string fatal_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const FatalError& e) {
    return e.text();
  }
  return "no fatal error";
}

// A plain instance of class 0 with the given number of null fields.
inline ObjId new_instance(Heap& heap, size_t fields) {
  return heap_alloc(heap, 0, ObjectData::instance(std::vector<Value>(fields, Value::make_ref(0))));
}

inline std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The embedded class library as one in-memory entry without the named entries.
inline ClassPathEntry classlib_without(const std::set<std::string>& left_out) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const ClassPathEntry& entry : open_classlib()) {
    for (const std::string& name : entry.names()) {
      if (left_out.count(name)) continue;
      if (auto bytes = entry.read(name)) files[name] = std::move(*bytes);
    }
  }
  return ClassPathEntry::in_memory(std::move(files));
}

inline std::unique_ptr<Vm> machine(ClassPath cp) {
  auto r = create_vm(std::move(cp), midp_platform());
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : vm_error_text(r.error()));
  return r.ok() ? std::move(r).value() : nullptr;
}

inline std::unique_ptr<Vm> classlib_machine() { return machine(ClassPath{open_classlib(), {}}); }

// The class library and one fixture jar compiled from tests/fixtures/<name>.
inline std::unique_ptr<Vm> fixture_machine(const std::string& name) {
  auto jar = open_jar_bytes(file_bytes(fixtures_dir() + "/" + name + ".jar"));
  EXPECT_TRUE(jar.ok()) << jar.error();
  if (!jar.ok()) return nullptr;
  return machine(ClassPath{open_classlib(), {*jar}});
}

inline std::u16string u16(std::span<const uint16_t> units) { return {units.begin(), units.end()}; }

inline std::vector<uint16_t> units(std::u16string_view s) { return {s.begin(), s.end()}; }

}  // namespace kv::test
